#pragma once
// Raw bytes: audio, archives, bodies of calls that are not JSON.
#include <cstdint>
#include <vector>

namespace quarrow {

using Bytes = std::vector<std::uint8_t>;

}  // namespace quarrow
