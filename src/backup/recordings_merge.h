#pragma once
// The staged recordings of a restore join the audio archive ("raw") at the
// swap. Archived names stand for their bytes (the first digits of their
// SHA-256), so a name "raw" holds already is the same recording: it stays,
// unless its bytes no longer match its name (cut short, zeroed) and the
// staged copy's do, which then takes its place. "raw" may lead to another
// file system than the staging: a recording is then copied and flushed
// there, as a move across disks does.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace quarrow::backup {

namespace fs = std::filesystem;

class RecordingsMerge {
 public:
  RecordingsMerge(fs::path staged_raw, fs::path raw);

  // Puts every staged recording into "raw" as told above and flushes "raw";
  // the learner's words for the first that cannot be put there, which stops
  // the merge. A staged file that was moved is gone from the staging; one
  // that was copied stays there, to go with it.
  Result<void> run();

  // Removes again what run() added under names "raw" did not hold, for a
  // swap that is given up. Damaged files it replaced keep their whole copy.
  void take_back();

 private:
  Result<void> put(const fs::path& staged, const fs::path& target);

  fs::path staged_raw_;
  fs::path raw_;
  std::vector<fs::path> added_;
};

// True when the file's bytes are the ones its archived name stands for.
// Names that are not archived names cannot be judged and count as whole.
bool holds_named_bytes(const fs::path& file);

}  // namespace quarrow::backup
