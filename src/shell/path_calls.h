#pragma once
// The path facility's folder lookup: where the program keeps its files, so that
// the page can name the real folder (it follows XDG_DATA_HOME).
#include <string>

#include "platform/json.h"
#include "platform/result.h"

namespace quarrow {

// path|resolve_directory {directory: "appData"}: the data folder's path.
Result<std::string> resolve_directory(const Json& args);

}  // namespace quarrow
