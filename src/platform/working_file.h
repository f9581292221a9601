#pragma once
// A file written beside the name it is for, which takes that name only when
// whole. While it is written it holds an advisory lock (flock) on itself, so
// that a clean-up of abandoned working files, in this process or in another,
// leaves it alone; the lock goes with the process, so a stopped write's file
// is free to remove.
#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace quarrow {

class WorkingFile {
 public:
  // Creates a new, empty working file, open for writing, at a name
  // unique_temp_sibling (platform/fs.h) gives for `base` and `suffix`.
  // `final_path` is the name it is for: one longer than its folder takes is
  // refused (ENAMETOOLONG) before anything is created. The error is the
  // system's error code.
  static std::expected<WorkingFile, int> create(const std::filesystem::path& final_path,
                                                const std::filesystem::path& base, std::string_view suffix);
  // Removes the file unless it took its final name, then lets the lock go.
  ~WorkingFile();
  WorkingFile(WorkingFile&& other) noexcept;
  WorkingFile& operator=(WorkingFile&&) = delete;
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Whether placing the file flushes its folder at once, or leaves that to
  // the caller, who places many and flushes the folder once.
  enum class FolderFlush { Now, ByCaller };

  // Flushes the file, renames it over `final_path` and flushes the folder
  // (unless told otherwise); the lock is held until the working file goes.
  Result<void> place_at(const std::filesystem::path& final_path, FolderFlush flush = FolderFlush::Now);

 private:
  WorkingFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::filesystem::path path_;
  bool placed_ = false;
};

// Removes `name` in the open folder when it is a regular file with no second
// name that no write holds; the lock is taken, without waiting, while it is
// removed. True when it was removed.
bool remove_if_abandoned(int folder_fd, const char* name);

// Removes the working files for `base` and `suffix` that no write holds any
// more: regular files with no second name, whose names have the shape
// WorkingFile::create gives for these two. Working files of other names,
// files of any other shape, links and folders stay, and so does a file that
// cannot be locked at all.
void remove_abandoned_working_files(const std::filesystem::path& base, std::string_view suffix);

}  // namespace quarrow
