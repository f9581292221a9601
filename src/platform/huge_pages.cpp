#include "platform/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quarrow {

namespace {

// Room left for the allocator's header in the mapping of a large block.
constexpr std::size_t k_allocator_slack = 4096;

}  // namespace

std::size_t huge_page_room(std::size_t bytes) {
  std::size_t pages = (bytes + k_allocator_slack + k_huge_page_bytes - 1) / k_huge_page_bytes;
  return pages * k_huge_page_bytes - k_allocator_slack;
}

void prefer_huge_pages(void* data, std::size_t size) {
  if (!data || size < k_large_buffer_bytes) return;
  // A large allocation is a mapping of its own, which the kernel places on a
  // huge-page boundary: advising it from its first page lets that page be huge too.
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) & ~(page - 1);
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace quarrow
