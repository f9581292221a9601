/*
 * Feeds a file to the zip library as an entry that is already deflated. The library drives it
 * through one callback: open, repeated reads, close, and a stat that can be asked before or after
 * the data. Each read pulls chunks from the descriptor through zlib straight into the library's
 * buffer, while the checksum and both byte counts build up in the shared state. Only when the
 * deflate stream has ended does stat report those totals.
 */
#include "backup/deflated_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace quarrow::backup {
namespace {

constexpr std::size_t k_read_bytes = 1u << 20;

struct DeflatedFile {
  std::string path;
  std::uint64_t expected_size = 0;
  int fd = -1;
  z_stream stream{};
  bool stream_ready = false;
  bool input_done = false;
  bool finished = false;
  std::uint64_t total_in = 0;
  std::uint64_t total_out = 0;
  uLong crc = 0;
  std::vector<Bytef> input;
  zip_error_t error{};

  ~DeflatedFile() {
    close_all();
    zip_error_fini(&error);
  }

  zip_int64_t fail_with(int zip_code, int system_errno) {
    zip_error_set(&error, zip_code, system_errno);
    return -1;
  }

  void close_all() {
    // Clearing the flag and the descriptor makes this repeatable: it runs on the library's close
    // and again from the destructor.
    if (stream_ready) deflateEnd(&stream);
    stream_ready = false;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  zip_int64_t open() {
    auto opened = open_regular_file(path);
    if (!opened) return fail_with(ZIP_ER_OPEN, opened.error().not_regular() ? EISDIR : opened.error().system_error);
    fd = *opened;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    stream = z_stream{};
    // Negative window bits give a raw deflate stream, as a zip entry holds it, without zlib's
    // header and trailer. The CRC is therefore kept separately, over the plain bytes.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return fail_with(ZIP_ER_ZLIB, 0);
    }
    stream_ready = true;
    input.resize(k_read_bytes);
    input_done = finished = false;
    total_in = total_out = 0;
    crc = crc32(0, nullptr, 0);
    return 0;
  }

  bool refill() {
    ssize_t n;
    do n = ::read(fd, input.data(), input.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    // Only an empty read marks the end. A file of 2.5 MiB, if each read fills what it can, takes
    // reads of 1, 1 and 0.5 MiB and then one of 0.
    if (n == 0) input_done = true;
    crc = crc32(crc, input.data(), static_cast<uInt>(n));
    total_in += static_cast<std::uint64_t>(n);
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(n);
    return true;
  }

  zip_int64_t read(void* data, zip_uint64_t length) {
    stream.next_out = static_cast<Bytef*>(data);
    stream.avail_out = static_cast<uInt>(std::min<zip_uint64_t>(length, UINT32_MAX));
    // zlib counts in 32 bits, so a larger request is answered in part and the library asks again
    // for the rest.
    const uInt wanted = stream.avail_out;
    while (stream.avail_out > 0 && !finished) {
      if (stream.avail_in == 0 && !input_done && !refill()) return fail_with(ZIP_ER_READ, errno);
      // With small buffers, finishing can take several calls; input_done stays set, so each goes
      // on with Z_FINISH until Z_STREAM_END.
      int rc = deflate(&stream, input_done ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_END) finished = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) return fail_with(ZIP_ER_ZLIB, 0);
    }
    // Zero for a non-empty request means the stream has ended, which tells the library to stop
    // reading.
    zip_int64_t produced = wanted - stream.avail_out;
    total_out += static_cast<std::uint64_t>(produced);
    return produced;
  }

  zip_int64_t stat(zip_stat_t* out) {
    zip_stat_init(out);
    out->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    out->comp_method = ZIP_CM_DEFLATE;
    out->encryption_method = ZIP_EM_NONE;
    // Once finished, the bytes really read replace the size taken at creation, so a file that grew
    // or shrank meanwhile is still described correctly.
    out->size = finished ? total_in : expected_size;
    if (finished) {
      out->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
      out->crc = static_cast<zip_uint32_t>(crc);
      out->comp_size = total_out;
    }
    return sizeof(zip_stat_t);
  }
};

zip_int64_t deflated_file_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* file = static_cast<DeflatedFile*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_OPEN:
      return file->open();
    case ZIP_SOURCE_READ:
      return file->read(data, length);
    case ZIP_SOURCE_CLOSE:
      file->close_all();
      return 0;
    case ZIP_SOURCE_STAT:
      if (length < sizeof(zip_stat_t)) return file->fail_with(ZIP_ER_INVAL, 0);
      return file->stat(static_cast<zip_stat_t*>(data));
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&file->error, data, length);
    case ZIP_SOURCE_FREE:
      delete file;
      return 0;
    default:
      return file->fail_with(ZIP_ER_OPNOTSUPP, 0);
  }
}

}  // namespace

zip_source_t* deflated_file_source(zip_t* archive, const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    zip_error_set(zip_get_error(archive), ZIP_ER_OPEN, errno);
    return nullptr;
  }
  auto* file = new DeflatedFile;
  file->path = path.native();
  file->expected_size = static_cast<std::uint64_t>(st.st_size);
  zip_error_init(&file->error);
  zip_source_t* source = zip_source_function(archive, deflated_file_callback, file);
  // A source that was made owns the file and deletes it on ZIP_SOURCE_FREE; without one, it is
  // still ours to delete.
  if (!source) delete file;
  return source;
}

}  // namespace quarrow::backup
