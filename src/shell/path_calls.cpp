/*
 * Answers the page's folder lookup: "appData" is the one name accepted, and a bad argument or a
 * failed lookup of the data folder comes back as an error.
 */
#include "shell/path_calls.h"

#include "platform/folders.h"
#include "platform/fs.h"

namespace quarrow {

Result<std::string> resolve_directory(const Json& args) {
  const Json* directory = args.is_object() && args.contains("directory") ? &args["directory"] : nullptr;
  if (!directory || !directory->is_string()) return fail(std::string("missing required key directory"));
  if (directory->get<std::string>() != "appData") return fail("unknown directory " + directory->dump());
  auto data = app_data_dir();
  if (!data) return fail(data.error());
  return path_text(*data);
}

}  // namespace quarrow
