#pragma once
// Removal of a folder tree one entry at a time, so that work which clears
// thousands of files can stop between any two of them.
#include <filesystem>

#include "platform/program_end.h"

namespace quarrow {

enum class TreeRemoval {
  Removed,  // nothing of the tree is left (or there was none)
  Stopped,  // the program ended or `stop` said so; what is left stays
  Failed,   // an entry could not be removed; the others were
};

// Removes `folder` and everything in it. Links are removed, never followed,
// so nothing outside the tree is touched; a tree deeper than any this
// program makes is left (Failed). Asks between entries whether to stop.
TreeRemoval remove_tree(const std::filesystem::path& folder, const StopCheck& stop = {});

}  // namespace quarrow
