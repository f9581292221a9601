#include "updater/program_path.h"

#include <unistd.h>

#include "platform/fs.h"

namespace quarrow {

Result<std::filesystem::path> resolve_program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(io_error_text(ec));
  return path;
}

Result<void> exec_program(const std::filesystem::path& program, const std::string& argv0) {
  std::string name = argv0;
  char* argv[] = {name.data(), nullptr};
  ::execv(program.c_str(), argv);
  return fail(io_error_text(errno));
}

}  // namespace quarrow
