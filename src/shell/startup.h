#pragma once
// The start-up routine: staged-restore swap, migration checksum repair, backdrop.
// Runs once before the page's first request; never stops the start.
#include <cstdint>
#include <optional>
#include <string>

namespace quarrow {

struct StartupReport {
  // A message for the learner about this start, shown by the page; none when all went as asked.
  std::optional<std::string> notice;
};

StartupReport setup_app();

// The system backdrop a window gets on a given Windows build: the attribute
// and its 4-byte value, or none for builds before Windows 11. This platform
// has no such call; the decision is kept so the window code has one place to ask.
struct BackdropAttribute {
  std::uint32_t attribute = 0;
  std::uint32_t value = 0;
  bool operator==(const BackdropAttribute&) const = default;
};
std::optional<BackdropAttribute> backdrop_for_build(std::uint32_t build);

}  // namespace quarrow
