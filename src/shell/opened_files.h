#pragma once
// Set files named on the command line, and the hand-over from a later launch.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class Host;

// True when the last path component has the extension "vrno" or "dedudozi" (ASCII case-insensitive).
bool is_set_file(std::string_view path);
// This process's working folder, or "" when it cannot be learnt (paths then stay as given).
std::string working_folder();
// The process arguments without the program's own path, keeping set files in
// order; relative paths are resolved against `cwd`, this launch's working folder.
std::vector<std::string> collect_opened_files(int argc, char** argv, const std::string& cwd);
// The set files of a later launch's arguments (first argument dropped); relative
// paths are resolved against that launch's working folder.
std::vector<std::string> forwarded_set_files(const std::vector<std::string>& args, const std::string& cwd);
// The single-instance callback: brings the window forward and sends
// "open-set-files" when the later launch named at least one set file.
void on_second_instance(Host& host, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quarrow
