#include "platform/zip_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quarrow {
namespace {

constexpr std::uint32_t k_end_signature = 0x06054b50;
constexpr std::uint32_t k_zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t k_zip64_end_signature = 0x06064b50;
constexpr std::uint32_t k_directory_signature = 0x02014b50;
constexpr std::uint32_t k_local_signature = 0x04034b50;
constexpr std::size_t k_end_size = 22;
constexpr std::size_t k_directory_record_size = 46;
constexpr std::size_t k_local_header_size = 30;
constexpr std::size_t k_max_comment = 0xFFFF;
// A bigger directory is left to the zip library, which reads it whole too.
constexpr std::uint64_t k_max_directory_bytes = 256ull << 20;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16); }
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

bool read_at(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// The directory's place from the end record (and its zip64 form where the
// end record's fields are saturated).
std::optional<Directory> find_directory(int fd, std::uint64_t file_size) {
  std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, k_end_size + k_max_comment));
  if (tail_size < k_end_size) return std::nullopt;
  std::uint64_t tail_start = file_size - tail_size;
  std::vector<std::uint8_t> tail(tail_size);
  if (!read_at(fd, tail_start, tail.data(), tail.size())) return std::nullopt;
  for (std::size_t at = tail_size - k_end_size + 1; at-- > 0;) {
    const std::uint8_t* end = tail.data() + at;
    if (u32(end) != k_end_signature) continue;
    Directory directory{u32(end + 16), u32(end + 12), u16(end + 10)};
    bool saturated = directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF;
    std::uint64_t end_offset = tail_start + at;
    if (saturated && end_offset >= 20) {
      std::uint8_t locator[20];
      std::uint8_t zip64_end[56];
      if (read_at(fd, end_offset - 20, locator, sizeof locator) && u32(locator) == k_zip64_locator_signature &&
          read_at(fd, u64(locator + 8), zip64_end, sizeof zip64_end) && u32(zip64_end) == k_zip64_end_signature) {
        directory = Directory{u64(zip64_end + 48), u64(zip64_end + 40), u64(zip64_end + 32)};
      }
    }
    return directory;
  }
  return std::nullopt;
}

struct Range {
  std::uint64_t start;
  std::uint64_t end;
};

// Sizes and offset of one directory record, with their zip64 values where the
// record's own fields are saturated.
struct RecordPlace {
  std::uint64_t compressed;
  std::uint64_t local_offset;
};

RecordPlace record_place(const std::uint8_t* record, const std::uint8_t* extra, std::size_t extra_size) {
  RecordPlace place{u32(record + 20), u32(record + 42)};
  const bool wide_size = u32(record + 24) == 0xFFFFFFFF;
  const bool wide_compressed = place.compressed == 0xFFFFFFFF;
  const bool wide_offset = place.local_offset == 0xFFFFFFFF;
  for (std::size_t at = 0; at + 4 <= extra_size;) {
    std::uint16_t id = u16(extra + at);
    std::size_t size = u16(extra + at + 2);
    if (at + 4 + size > extra_size) break;
    if (id == 0x0001) {
      const std::uint8_t* field = extra + at + 4;
      std::size_t left = size;
      auto take = [&](bool wide, std::uint64_t& value) {
        if (!wide || left < 8) return;
        value = u64(field);
        field += 8;
        left -= 8;
      };
      std::uint64_t uncompressed = 0;
      take(wide_size, uncompressed);
      take(wide_compressed, place.compressed);
      take(wide_offset, place.local_offset);
    }
    at += 4 + size;
  }
  return place;
}

// Where an entry's bytes lie: its local header, name, extra field and data.
Range entry_range(int fd, const RecordPlace& place) {
  std::uint8_t local[k_local_header_size];
  std::uint64_t header = k_local_header_size;
  if (read_at(fd, place.local_offset, local, sizeof local) && u32(local) == k_local_signature) {
    header += u16(local + 26) + static_cast<std::uint64_t>(u16(local + 28));
  }
  std::uint64_t end = place.local_offset + header;
  end = place.compressed > UINT64_MAX - end ? UINT64_MAX : end + place.compressed;
  return {place.local_offset, end};
}

// Directory records read between two questions whether to stop.
constexpr std::uint64_t k_records_between_stop_checks = 4096;
// The directory is read in parts of this size, a stop being seen between
// them: a directory of a million records is some 90 MB.
constexpr std::size_t k_directory_part = 1 << 20;
// A record with the longest name, extra field and comment still fits in a part.
static_assert(k_directory_part >= k_directory_record_size + 3 * 0xFFFF);

// The directory's bytes, a part at a time: a window that slides over it,
// never holding more than a part and the record that straddles its end.
class DirectoryWindow {
 public:
  DirectoryWindow(int fd, const Directory& directory)
      : fd_(fd), next_(directory.offset), end_(directory.offset + directory.size) {}

  // The next `size` bytes, reading the next part when they are not all in
  // the window; none when the directory ends first or cannot be read.
  const std::uint8_t* peek(std::size_t size) {
    if (held_ - at_ < size && !refill()) return nullptr;
    return held_ - at_ >= size ? bytes_.get() + at_ : nullptr;
  }
  void skip(std::size_t size) { at_ += size; }

 private:
  bool refill() {
    const std::size_t kept = held_ - at_;
    std::copy(bytes_.get() + at_, bytes_.get() + held_, bytes_.get());
    at_ = 0;
    held_ = kept;
    const std::size_t room = k_directory_part - held_;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, end_ - next_));
    if (wanted == 0 || !read_at(fd_, next_, bytes_.get() + held_, wanted)) return false;
    next_ += wanted;
    held_ += wanted;
    return true;
  }

  int fd_;
  std::uint64_t next_;
  std::uint64_t end_;
  // Never filled with zeros first: every byte is read before it is looked at.
  std::unique_ptr<std::uint8_t[]> bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(k_directory_part);
  std::size_t at_ = 0;
  std::size_t held_ = 0;
};

std::optional<std::vector<Range>> entry_ranges(int fd, const Directory& directory, std::uint64_t file_size,
                                               const StopCheck& stop) {
  if (directory.size > k_max_directory_bytes || directory.offset > file_size || directory.size > file_size - directory.offset)
    return std::nullopt;
  DirectoryWindow window(fd, directory);
  std::vector<Range> ranges;
  for (std::uint64_t i = 0; i < directory.entries; ++i) {
    if (i % k_records_between_stop_checks == 0 && work_is_stopped(stop)) return std::nullopt;
    const std::uint8_t* record = window.peek(k_directory_record_size);
    if (!record || u32(record) != k_directory_signature) break;
    std::size_t name_size = u16(record + 28), extra_size = u16(record + 30), comment_size = u16(record + 32);
    std::size_t record_size = k_directory_record_size + name_size + extra_size + comment_size;
    record = window.peek(record_size);
    if (!record) break;
    const std::uint8_t* extra = record + k_directory_record_size + name_size;
    ranges.push_back(entry_range(fd, record_place(record, extra, extra_size)));
    window.skip(record_size);
  }
  return ranges;
}

}  // namespace

bool zip_entries_overlap(int fd, const StopCheck& stop) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) return false;
  auto file_size = static_cast<std::uint64_t>(info.st_size);
  auto directory = find_directory(fd, file_size);
  if (!directory) return false;
  auto ranges = entry_ranges(fd, *directory, file_size, stop);
  if (!ranges) return false;
  std::sort(ranges->begin(), ranges->end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::uint64_t reached = 0;
  for (std::size_t i = 0; i < ranges->size(); ++i) {
    if (i > 0 && (*ranges)[i].start < reached) return true;
    reached = std::max(reached, (*ranges)[i].end);
  }
  return false;
}

bool starts_like_a_zip(int fd) {
  std::uint8_t signature[4];
  return read_at(fd, 0, signature, sizeof signature) && u32(signature) == k_local_signature;
}

}  // namespace quarrow
