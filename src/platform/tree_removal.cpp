/*
 * Deletes a tree depth first, working from open folder descriptors rather than full paths.
 * remove_tree opens the parent and hands the name to remove_entry, which calls remove_contents for
 * a folder, and that calls remove_entry again for what is inside. A stop ends the whole walk at
 * once, while a failure is remembered and the other entries are still tried.
 */
#include "platform/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarrow {
namespace {

// The folders this program removes nest three deep; far deeper is no tree of ours.
constexpr int k_deepest = 16;

struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) ::closedir(dir);
  }
};

bool is_dot_entry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

TreeRemoval remove_entry(int parent, const char* name, int depth, const StopCheck& stop);

// Removes everything in the open folder `folder` (the descriptor is taken over).
TreeRemoval remove_contents(int folder, int depth, const StopCheck& stop) {
  DirCloser listing{::fdopendir(folder)};
  // On success the listing owns the descriptor and closes it; only after a failure must it be
  // closed here.
  if (!listing.dir) {
    ::close(folder);
    return TreeRemoval::Failed;
  }
  TreeRemoval outcome = TreeRemoval::Removed;
  // Entries are removed while the folder is read; the listing goes on past them.
  while (dirent* entry = ::readdir(listing.dir)) {
    if (is_dot_entry(entry->d_name)) continue;
    TreeRemoval removed = remove_entry(::dirfd(listing.dir), entry->d_name, depth, stop);
    if (removed == TreeRemoval::Stopped) return removed;
    if (removed == TreeRemoval::Failed) outcome = removed;
  }
  return outcome;
}

TreeRemoval remove_entry(int parent, const char* name, int depth, const StopCheck& stop) {
  if (work_is_stopped(stop)) return TreeRemoval::Stopped;
  // Tried as a file first, which also removes a link itself and not its target. A name already
  // gone counts as removed.
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return TreeRemoval::Removed;
  // Systems report a folder with either of these codes. EPERM can also be a true refusal; for a
  // file, the open below then fails.
  if (errno != EISDIR && errno != EPERM) return TreeRemoval::Failed;
  // The top folder has depth 0, so depths 0 to 15 are opened. This bounds both the recursion and
  // the descriptors held open, one for each level.
  if (depth >= k_deepest) return TreeRemoval::Failed;
  // O_NOFOLLOW refuses a link that took the folder's name since the call above.
  int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return errno == ENOENT ? TreeRemoval::Removed : TreeRemoval::Failed;
  TreeRemoval contents = remove_contents(folder, depth + 1, stop);
  if (contents != TreeRemoval::Removed) return contents;
  if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return TreeRemoval::Removed;
  return TreeRemoval::Failed;
}

}  // namespace

TreeRemoval remove_tree(const std::filesystem::path& folder, const StopCheck& stop) {
  // A bare name has no parent path, so it is looked up in the current folder.
  const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : ".";
  int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return errno == ENOENT ? TreeRemoval::Removed : TreeRemoval::Failed;
  TreeRemoval removed = remove_entry(parent_fd, folder.filename().c_str(), 0, stop);
  ::close(parent_fd);
  return removed;
}

}  // namespace quarrow
