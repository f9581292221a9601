/*
 * Receives an archive from libzip through a source callback and stores it in the caller's
 * descriptor with positioned writes. The library's side gathers bytes into blocks and queues them,
 * and one writer thread takes them in order. The mutex guards the queue, the spare buffers, the
 * byte count, the stop flag and the write error; the block being gathered and the positions belong
 * to the library's side. ZIP_SOURCE_BEGIN_WRITE must come before any write because it starts the
 * thread, and commit or rollback joins it. A failed disk write is reported by a later write or by
 * the commit.
 */
#include "platform/zip_file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/zip_text.h"

namespace quarrow {
namespace {

constexpr std::size_t k_block_bytes = 1u << 20;
// Checked before a block is added, so the queue can pass it by one block: with 3.5 MiB waiting,
// another block is still let in.
constexpr std::size_t k_max_queued_bytes = 4 * k_block_bytes;

struct Block {
  std::uint64_t offset = 0;
  std::vector<char> bytes;
};

}  // namespace

// The library writes sequentially, except that after each entry it seeks back
// to rewrite that entry's header. Writes gather in a block; a rewrite that
// falls inside the block being gathered is made in memory, any other write
// position starts a new block. Full blocks go to the writer thread.
struct ZipFileSink::State {
  int fd = -1;
  zip_error_t error{};

  Block gathering;
  std::uint64_t position = 0;
  std::uint64_t end = 0;

  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable room;
  std::deque<Block> queue;
  std::vector<std::vector<char>> spare;  // written blocks, kept so their memory is not faulted in again
  // Includes the block being written, since it is lowered after the write.
  std::size_t queued_bytes = 0;
  bool stopping = false;
  int write_errno = 0;
  std::thread writer;

  // The thread uses this State, so it is joined before the members go; destroying a joinable
  // std::thread would end the program.
  ~State() {
    stop_writer();
    zip_error_fini(&error);
  }

  void write_blocks() {
    for (;;) {
      Block block;
      {
        std::unique_lock lock(mutex);
        work.wait(lock, [&] { return stopping || !queue.empty(); });
        // A stop with blocks still queued does not end the loop, so stop_writer also drains the
        // queue.
        if (queue.empty()) return;
        block = std::move(queue.front());
        queue.pop_front();
      }
      // Written without the lock, so the library's side can queue the next block meanwhile.
      int failed = write_fully(block);
      std::lock_guard lock(mutex);
      queued_bytes -= block.bytes.size();
      if (failed && !write_errno) write_errno = failed;
      block.bytes.clear();
      spare.push_back(std::move(block.bytes));
      room.notify_all();
    }
  }

  int write_fully(const Block& block) {
    std::size_t done = 0;
    while (done < block.bytes.size()) {
      // pwrite may take less than asked: after 300,000 of 1,048,576 bytes, the next round writes
      // 748,576 at offset + 300,000.
      ssize_t n = ::pwrite(fd, block.bytes.data() + done, block.bytes.size() - done,
                           static_cast<off_t>(block.offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      done += static_cast<std::size_t>(n);
    }
    // Start writing to the disk now, so the final flush has little left to wait for.
    ::sync_file_range(fd, static_cast<off_t>(block.offset), static_cast<off_t>(block.bytes.size()),
                      SYNC_FILE_RANGE_WRITE);
    return 0;
  }

  int pending_error() {
    std::lock_guard lock(mutex);
    return write_errno;
  }

  void hand_over_block() {
    if (gathering.bytes.empty()) return;
    std::unique_lock lock(mutex);
    // An error also ends the wait; the next write or the commit reports it.
    room.wait(lock, [&] { return queued_bytes < k_max_queued_bytes || write_errno; });
    queued_bytes += gathering.bytes.size();
    queue.push_back(std::move(gathering));
    // Leaves an empty block at offset 0 in place of the moved one; a spare buffer, cleared but
    // keeping its capacity, then saves an allocation.
    gathering = Block{};
    if (!spare.empty()) {
      gathering.bytes = std::move(spare.back());
      spare.pop_back();
    }
    work.notify_one();
  }

  void stop_writer() {
    // Not joinable before begin_write or after an earlier stop, so the destructor can call this
    // after a commit.
    if (!writer.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    work.notify_all();
    writer.join();
  }

  zip_int64_t fail_with(int zip_code, int system_errno) {
    zip_error_set(&error, zip_code, system_errno);
    return -1;
  }

  zip_int64_t begin_write() {
    if (::ftruncate(fd, 0) != 0) return fail_with(ZIP_ER_WRITE, errno);
    position = end = 0;
    // Cleared before the thread starts: left true by an earlier stop, it would let the thread
    // return at the first empty queue.
    stopping = false;
    writer = std::thread([this] { write_blocks(); });
    return 0;
  }

  // With 1,000 bytes gathered from offset 0, a 30-byte rewrite at 0 is copied in place and end
  // stays 1,000; after a seek to 1,000 the next write appends. A write that starts before the
  // block or crosses its end from inside goes to a new block. Blocks are written in queue order,
  // so the later bytes win where two overlap.
  zip_int64_t write(const char* data, std::size_t size) {
    if (int failed = pending_error()) return fail_with(ZIP_ER_WRITE, failed);
    std::uint64_t block_end = gathering.offset + gathering.bytes.size();
    if (!gathering.bytes.empty() && position >= gathering.offset && position + size <= block_end) {
      std::memcpy(gathering.bytes.data() + (position - gathering.offset), data, size);
    } else {
      if (!gathering.bytes.empty() && position != block_end) hand_over_block();
      if (gathering.bytes.empty()) {
        gathering.offset = position;
        gathering.bytes.reserve(k_block_bytes);
      }
      gathering.bytes.insert(gathering.bytes.end(), data, data + size);
      if (gathering.bytes.size() >= k_block_bytes) hand_over_block();
    }
    position += size;
    end = std::max(end, position);
    return static_cast<zip_int64_t>(size);
  }

  zip_int64_t seek_write(const zip_source_args_seek_t& args) {
    std::int64_t base = args.whence == SEEK_SET ? 0 : args.whence == SEEK_CUR ? static_cast<std::int64_t>(position)
                                                                             : static_cast<std::int64_t>(end);
    // With end at 1,000, SEEK_END and an offset of -30 give 970. A negative target is refused
    // before the unsigned cast could turn it into a huge position.
    std::int64_t target = base + args.offset;
    if (target < 0) return fail_with(ZIP_ER_INVAL, 0);
    position = static_cast<std::uint64_t>(target);
    return 0;
  }

  // Everything written and on the disk, or the first error.
  zip_int64_t commit_write() {
    // The last partial block is queued before the stop, the join makes the error check final, and
    // fsync then covers every block's writes.
    hand_over_block();
    stop_writer();
    if (int failed = pending_error()) return fail_with(ZIP_ER_WRITE, failed);
    if (::fsync(fd) != 0) return fail_with(ZIP_ER_WRITE, errno);
    return 0;
  }

  zip_int64_t rollback_write() {
    // Drops the bytes not yet queued; queued blocks are still written before the join.
    gathering = Block{};
    stop_writer();
    return 0;
  }
};

namespace {

zip_int64_t sink_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& state = *static_cast<ZipFileSink::State*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT: {
      // A new, empty archive: nothing is ever read back.
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE;
      stat->size = 0;
      return sizeof(zip_stat_t);
    }
    // Nothing to do: the descriptor is the caller's, and ZipFileSink owns the State, so freeing
    // the source must not delete it.
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_REMOVE:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      return state.begin_write();
    case ZIP_SOURCE_WRITE:
      return state.write(static_cast<const char*>(data), static_cast<std::size_t>(length));
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(state.position);
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &state.error);
      if (!args) return -1;
      return state.seek_write(*args);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      return state.commit_write();
    case ZIP_SOURCE_ROLLBACK_WRITE:
      return state.rollback_write();
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&state.error, data, length);
    default:
      zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

ZipFileSink::ZipFileSink(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipFileSink::~ZipFileSink() = default;

std::unique_ptr<ZipFileSink> ZipFileSink::writing_to(int fd) {
  auto state = std::make_unique<State>();
  state->fd = fd;
  zip_error_init(&state->error);
  return std::unique_ptr<ZipFileSink>(new ZipFileSink(std::move(state)));
}

Result<zip_t*> ZipFileSink::open_archive() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* output = zip_source_function_create(sink_callback, state_.get(), &error);
  zip_t* archive = output ? zip_open_from_source(output, ZIP_TRUNCATE, &error) : nullptr;
  if (!archive) {
    std::string text = zip_cause_text(&error);
    zip_error_fini(&error);
    // A successful open takes over the source; after a failed one it is still ours to free.
    if (output) zip_source_free(output);
    return fail(text);
  }
  zip_error_fini(&error);
  return archive;
}

}  // namespace quarrow
