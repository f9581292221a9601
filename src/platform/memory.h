// How the core hands memory back to the system. The core handles large,
// short-lived buffers (audio, backups, set files); once they are freed the
// idle window should not keep holding them.
#pragma once

#include <cstddef>

namespace quarrow::memory {

// Large allocations get pages of their own and the heap is trimmed on free,
// instead of the allocator keeping freed megabytes for later reuse; threads
// share arenas. Call once at start, before other threads run.
void return_freed_memory_promptly();

// Drops this process's mapping of the whole pages inside [data, data + size)
// of read-only data compiled into the executable (a large page file after it
// was served). The bytes stay valid: the next read maps them in again from
// the page cache.
void release_read_only_pages(const void* data, std::size_t size);

}  // namespace quarrow::memory
