#pragma once
// Figures of a running process from /proc/<pid>/status.
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace quarrow::testing {

// A size line such as "VmSize:" or "VmHWM:" in bytes; 0 when it cannot be read.
inline std::uint64_t process_status_bytes(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  while (status >> name) {
    if (name == key) {
      std::uint64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

}  // namespace quarrow::testing
