#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quarrow::memory {

namespace {
// glibc raises its mmap threshold each time a mapped block is freed, up to
// 32 MiB, after which every audio buffer comes from the heap and stays there.
// Fixing both thresholds keeps large buffers mapped and returned on free.
constexpr int k_mmap_threshold = 128 * 1024;
constexpr int k_trim_threshold = 256 * 1024;
// Each thread that allocates would otherwise get an arena of its own, and each
// arena keeps what its thread freed (a sample installation's bursts of calls
// leave about half a MiB so). Worker threads share one arena beside the main
// thread's; their large buffers are mapped on their own anyway.
constexpr int k_arena_max = 2;
}  // namespace

void return_freed_memory_promptly() {
  mallopt(M_MMAP_THRESHOLD, k_mmap_threshold);
  mallopt(M_TRIM_THRESHOLD, k_trim_threshold);
  mallopt(M_ARENA_MAX, k_arena_max);
}

void release_read_only_pages(const void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + size) & ~(page - 1);
  if (last <= first) return;
  // Advice only: a failure leaves the pages mapped, which is harmless.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace quarrow::memory
