#pragma once
// Large buffers backed by huge pages. On the machines this runs on, the first
// touch of fresh memory costs far more than copying into it, page by page; a
// buffer of megabytes is asked to use 2 MiB pages so it faults a few times
// instead of thousands.
#include <cstddef>

namespace quarrow {

// Buffers below this size keep ordinary pages.
inline constexpr std::size_t k_large_buffer_bytes = std::size_t{1} << 20;
inline constexpr std::size_t k_huge_page_bytes = std::size_t{2} << 20;

// A byte count of at least `bytes` whose allocation, with the allocator's own
// header, fills whole huge pages: the kernel places such a mapping on a
// huge-page boundary, so none of it is left to ordinary pages.
std::size_t huge_page_room(std::size_t bytes);

// Advises the kernel to back the pages of [data, data + size) with huge pages
// where it can. Only memory not yet touched benefits; failures are ignored.
void prefer_huge_pages(void* data, std::size_t size);

// Reserves room for `size` elements in an empty string or vector, backed by
// huge pages when that room is large, before anything is written to it.
template <class Container>
void reserve_large(Container& container, std::size_t size) {
  std::size_t bytes = size * sizeof(*container.data());
  container.reserve(bytes < k_large_buffer_bytes ? size : huge_page_room(bytes) / sizeof(*container.data()));
  prefer_huge_pages(container.data(), container.capacity() * sizeof(*container.data()));
}

}  // namespace quarrow
