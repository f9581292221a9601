#include "backup/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <memory>
#include <optional>
#include <vector>

#include "backup/database_copy.h"
#include "backup/database_header.h"
#include "backup/file_copy.h"
#include "backup/snapshots.h"
#include "backup/staging_folder.h"
#include "db/checksums.h"
#include "db/connection.h"
#include "db/outside_database.h"
#include "db/migrations.h"
#include "db/own_schema.h"
#include "db/row_counters.h"
#include "media/audio_name.h"
#include "platform/disk_full.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/program_end.h"
#include "platform/stoppable_zip.h"
#include "platform/zip_layout.h"
#include "platform/zip_text.h"

namespace quarrow::backup {
namespace {

constexpr std::string_view k_database_name = "vrno.db";
constexpr std::string_view k_copy_failed_text = "백업 파일을 복사하지 못했습니다: ";
constexpr std::string_view k_cannot_open_text = "백업 파일을 열 수 없습니다: ";
constexpr std::string_view k_not_a_backup_text = "lintaVARNO 백업 파일(.zip 또는 .db)이 아닙니다.";
constexpr std::string_view k_cannot_unpack_text = "백업 파일을 풀지 못했습니다: ";
constexpr std::string_view k_damaged_text = "백업 파일이 손상되었습니다: ";
constexpr std::string_view k_recordings_unreadable_text = "백업 옆의 녹음 폴더를 읽지 못했습니다: ";
constexpr std::string_view k_recording_copy_failed_text = "백업의 녹음을 복사하지 못했습니다: ";
// A checksum is 48 bytes and a description a short name: a bookkeeping value
// beyond this was not written by this program.
constexpr int k_bookkeeping_value_limit = 4096;

// The learner's words for an archive the zip library refuses, by its error
// code; the library's own words go to standard error.
std::string archive_refusal(int zip_code, std::string_view library_text) {
  std::cerr << "backup archive refused: " << library_text << "\n";
  return std::string(is_zip_unsupported(zip_code) ? k_cannot_unpack_text : k_damaged_text) + zip_cause_text(zip_code);
}

std::string archive_refusal(int zip_code) { return archive_refusal(zip_code, zip_error_text(zip_code)); }

std::string archive_refusal(zip_error_t* error) {
  return archive_refusal(zip_error_code_zip(error), zip_error_strerror(error));
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchiveFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct PlannedEntry {
  zip_uint64_t index;
  fs::path target;  // relative to staging
  zip_uint64_t size;
};

bool is_link_entry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The room the entries take on the staging folder's file system, each in
// whole blocks, with a margin for what the checks of the staged copy write
// beside it (its journal while it migrates): a tenth more and 64 MiB.
constexpr std::uint64_t k_free_space_margin = 64ull << 20;

std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

template <class Files, class SizeOf>
bool files_fit(const Files& files, SizeOf size_of, const fs::path& staging) {
  struct statvfs info {};
  if (::statvfs(staging.c_str(), &info) != 0) return true;  // the writes themselves tell a full disk
  const std::uint64_t block = info.f_frsize ? info.f_frsize : 4096;
  std::uint64_t needed = 0;
  for (const auto& file : files) needed = add_capped(needed, add_capped(size_of(file), block - 1) / block * block);
  needed = add_capped(add_capped(needed, needed / 10), k_free_space_margin);
  return needed <= static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Long loops over an archive's entries ask whether to stop this often.
constexpr zip_int64_t k_entries_between_stop_checks = 4096;

// The entries to unpack, each target once: a later entry of a name replaces
// an earlier one, so only the last of them is unpacked. Stops early (with
// what it has) once the work is stopped.
std::vector<PlannedEntry> plan_entries(zip_t* archive, const StopCheck& stop) {
  std::vector<PlannedEntry> planned;
  std::map<fs::path, std::size_t> slot_of_target;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (i % k_entries_between_stop_checks == 0 && work_is_stopped(stop)) break;
    auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!name) continue;
    auto target = staged_entry_target(name);
    if (!target || is_link_entry(archive, index)) continue;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) continue;
    PlannedEntry entry{index, *target, stat.size};
    auto [slot, added] = slot_of_target.emplace(entry.target, planned.size());
    if (added) planned.push_back(std::move(entry));
    else planned[slot->second] = std::move(entry);
  }
  return planned;
}

// Reads up to `size` bytes from the start of an entry; the count read, or -1.
zip_int64_t read_entry_start(zip_file_t* file, unsigned char* buffer, zip_uint64_t size) {
  zip_uint64_t done = 0;
  while (done < size) {
    zip_int64_t n = zip_fread(file, buffer + done, size - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<zip_uint64_t>(n);
  }
  return static_cast<zip_int64_t>(done);
}

// The database entry must be a database exactly as large as its own header
// records: an entry that declares more (a database followed by gigabytes of
// anything) would fill the disk with bytes that no database reads.
Result<void> check_database_entry(zip_t* archive, const PlannedEntry& entry) {
  ArchiveFile file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return fail(archive_refusal(zip_get_error(archive)));
  DatabaseHeader header{};
  zip_int64_t read = read_entry_start(file.get(), header.data(), header.size());
  if (read < 0) return fail(archive_refusal(zip_file_get_error(file.get())));
  if (read < 16 || !has_sqlite_magic(header)) return fail(std::string(k_no_study_data_text));
  auto recorded = read == static_cast<zip_int64_t>(header.size()) ? recorded_database_size(header) : std::nullopt;
  if (!recorded || *recorded != entry.size) return fail(std::string(k_database_size_text));
  return ok();
}

// Refuses, before anything is written, an archive without an honest database
// entry or one whose entries would not fit on the disk.
Result<void> check_planned_entries(zip_t* archive, const std::vector<PlannedEntry>& planned, const fs::path& staging) {
  auto database = std::find_if(planned.begin(), planned.end(),
                               [](const PlannedEntry& entry) { return entry.target == k_database_name; });
  if (database == planned.end()) return fail(std::string(k_no_study_data_text));
  if (auto honest = check_database_entry(archive, *database); !honest) return honest;
  if (!files_fit(planned, [](const PlannedEntry& entry) { return entry.size; }, staging))
    return fail(std::string(k_no_space_text));
  return ok();
}

// One buffer for every chunk an unpack or a copy moves: made once, and never
// filled with zeros first, since every byte of it is written before it is read.
class ChunkBuffer {
 public:
  static constexpr std::size_t k_size = 1 << 20;
  char* data() { return bytes_.get(); }

 private:
  std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(k_size);
};

Result<void> write_all(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    ssize_t written = ::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return fail(std::string(k_cannot_unpack_text) + io_error_text(errno));
    done += static_cast<std::size_t>(written);
  }
  return ok();
}

// Copies the entry's data to `fd`. An entry that inflates beyond its
// recorded size is refused, so the free-space check made before stays true.
// The copy stops between chunks once the work is stopped.
Result<void> copy_entry_data(zip_file_t* file, std::uint64_t recorded_size, int fd, ChunkBuffer& buffer,
                             const StopCheck& stop) {
  std::uint64_t total = 0;
  for (;;) {
    if (work_is_stopped(stop)) return fail(std::string(k_program_ending_text));
    zip_int64_t n = zip_fread(file, buffer.data(), ChunkBuffer::k_size);
    if (n < 0) return fail(archive_refusal(zip_file_get_error(file)));
    if (n == 0) return {};
    total += static_cast<std::uint64_t>(n);
    if (total > recorded_size) return fail(archive_refusal(ZIP_ER_INCONS));
    if (auto written = write_all(fd, buffer.data(), static_cast<std::size_t>(n)); !written) return written;
  }
}

// Unpacks one entry into a new file at its target. The file is not flushed
// here: the staging folder is made durable as a whole once everything is in
// it, and nothing relies on it before its mark is written.
Result<void> unpack_entry(zip_t* archive, const PlannedEntry& entry, const fs::path& target, ChunkBuffer& buffer,
                          const StopCheck& stop) {
  ArchiveFile file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return fail(archive_refusal(zip_get_error(archive)));
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return fail(io_error_text(errno));
  Result<void> copied = copy_entry_data(file.get(), entry.size, fd, buffer, stop);
  if (::close(fd) != 0 && copied) copied = fail(std::string(k_cannot_unpack_text) + io_error_text(errno));
  if (!copied) ::unlink(target.c_str());
  return copied;
}

// A file that is no zip at all is no backup; a zip whose directory is cut
// off or does not agree with its entries is a damaged one.
std::string archive_open_failure_text(int open_error, bool zip_signature) {
  if (open_error == ZIP_ER_NOZIP && !zip_signature) return std::string(k_not_a_backup_text);
  // A zip cut short has lost its directory at the end.
  return archive_refusal(open_error == ZIP_ER_NOZIP ? ZIP_ER_EOF : open_error, zip_error_text(open_error));
}

// Opens the source as a backup archive and checks its layout, before
// anything is staged.
Result<Archive> open_backup_archive(const fs::path& source, const StopCheck& stop) {
  auto opened = open_regular_file(source);
  if (!opened && opened.error().not_regular()) return fail(std::string(k_not_a_backup_text));
  if (!opened) return fail(std::string(k_cannot_open_text) + io_error_text(opened.error().system_error));
  // Entries sharing their bytes would each be unpacked again. Checked first:
  // the zip library takes the descriptor over.
  const bool overlap = zip_entries_overlap(*opened, stop);
  if (overlap || work_is_stopped(stop)) {
    ::close(*opened);
    if (!overlap) return fail(std::string(k_program_ending_text));
    return fail(archive_refusal(ZIP_ER_INCONS, "entries share their bytes"));
  }
  const bool zip_signature = starts_like_a_zip(*opened);
  auto archive = open_stoppable_zip(*opened, stop);
  if (!archive) {
    if (work_is_stopped(stop)) return fail(std::string(k_program_ending_text));
    return fail(archive_open_failure_text(archive.error(), zip_signature));
  }
  return Archive(*archive);
}

Result<void> unpack_archive(zip_t* archive, const fs::path& staging, const StopCheck& stop) {
  auto planned = plan_entries(archive, stop);
  if (work_is_stopped(stop)) return fail(std::string(k_program_ending_text));
  if (auto checked = check_planned_entries(archive, planned, staging); !checked) return checked;
  ChunkBuffer buffer;
  for (const auto& entry : planned) {
    auto unpacked = unpack_entry(archive, entry, staging / entry.target, buffer, stop);
    if (!unpacked) return unpacked;
  }
  return {};
}

// Flushes everything staged at once, then the folders that name it: one
// flush of the file system instead of one for each of thousands of files.
Result<void> make_durable(const fs::path& staging) {
  int folder = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return fail(std::string(k_cannot_unpack_text) + io_error_text(errno));
  const int flushed = ::syncfs(folder);
  const int error = errno;
  ::close(folder);
  if (flushed != 0) return fail(std::string(k_cannot_unpack_text) + io_error_text(error));
  for (const fs::path& path : {staging / k_audio_folder, staging})
    if (auto synced = fsync_path(path); !synced) return fail(std::string(k_cannot_unpack_text) + synced.error());
  return ok();
}

std::string damaged_database_text() { return std::string(k_damaged_text) + "학습 데이터베이스의 내용을 읽을 수 없습니다."; }

Result<void> check_before_use(sqlite3* db, std::string_view unreadable_text);

// The learner's words for a raw database that could not be copied; SQLite's
// own words, which may name the staging folder, go to standard error.
std::string copy_refusal(const CopyFailure& failure) {
  // The check that refused the source has told its reasons already.
  if (failure.cause != CopyFailure::Cause::Refused)
    std::cerr << "could not copy the backup's database: " << failure.detail << "\n";
  switch (failure.cause) {
    case CopyFailure::Cause::Refused:
      return failure.detail;
    case CopyFailure::Cause::DamagedSource:
      return damaged_database_text();
    case CopyFailure::Cause::DiskFull:
      return std::string(k_copy_failed_text) + kDiskFullText;
    case CopyFailure::Cause::TimedOut:
      return std::string(k_check_too_long_text);
    case CopyFailure::Cause::Other:
      break;
  }
  return std::string(k_copy_failed_text) + "파일을 읽거나 쓰는 중에 오류가 났습니다.";
}

// A recording kept beside a snapshot, to be staged with it.
struct RecordingFile {
  fs::path path;
  std::uint64_t size;
};

// The recordings in "녹음" beside a raw database source (automatic snapshots
// keep the learner's recordings there): its regular files with a recording's
// name. No such folder means none; a folder that cannot be read is an error,
// so that no restore goes ahead without recordings it was to bring back.
Result<std::vector<RecordingFile>> recordings_beside(const fs::path& source) {
  std::vector<RecordingFile> found;
  const fs::path folder = source.parent_path() / k_recordings_folder_name;
  if (source.parent_path().empty() || !has_entry(folder)) return found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_recording_name(path_text(it->path().filename()))) continue;
    auto type = it->symlink_status(ec).type();
    if (ec || type != fs::file_type::regular) continue;
    auto size = it->file_size(ec);
    if (ec) break;
    found.push_back({it->path(), size});
  }
  if (ec) return fail(std::string(k_recordings_unreadable_text) + io_error_text(ec));
  return found;
}

// The bytes a raw copy writes for its database: no more than the file and
// its write-ahead log hold.
std::uint64_t database_bytes(const fs::path& source) {
  std::error_code ec;
  std::uint64_t bytes = fs::file_size(source, ec);
  if (ec) bytes = 0;
  fs::path log = source;
  log += "-wal";
  std::uint64_t log_bytes = fs::file_size(log, ec);
  return add_capped(bytes, ec ? 0 : log_bytes);
}

// Copies the recordings into the staging folder's "raw"; one that cannot be
// copied fails the whole copy, with its name and the cause.
Result<void> stage_recordings(const std::vector<RecordingFile>& recordings, const fs::path& staging,
                              const StopCheck& stop) {
  for (const auto& recording : recordings) {
    const fs::path name = recording.path.filename();
    auto copied = copy_file_into(recording.path, staging / k_audio_folder / name, stop);
    if (!copied) return fail(std::string(k_recording_copy_failed_text) + path_text(name) + ": " + copied.error());
  }
  return ok();
}

Result<void> copy_raw_database(const fs::path& source, const fs::path& staging, const StopCheck& stop) {
  auto recordings = recordings_beside(source);
  if (!recordings) return fail(recordings.error());
  // Everything that will be written is counted against the free space first.
  std::vector<std::uint64_t> sizes{database_bytes(source)};
  for (const auto& recording : *recordings) sizes.push_back(recording.size);
  if (!files_fit(sizes, [](std::uint64_t size) { return size; }, staging))
    return fail(std::string(k_copy_failed_text) + kDiskFullText);
  // The copy runs the statements of the source's schema table: they are judged first.
  auto check = [](sqlite3* db) { return check_before_use(db, damaged_database_text()); };
  auto copied = copy_database_readonly(source, staging / k_database_name, stop, check);
  if (!copied) return fail(copy_refusal(copied.error()));
  return stage_recordings(*recordings, staging, stop);
}

// A fresh token for each prepare: 128 random bits as 32 lower-case hex digits.
std::string new_prepare_token() {
  std::random_device random;
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return std::string(text);
}

bool is_prepare_token(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The token in the staging folder's mark; empty when there is none.
std::string prepared_mark(const fs::path& staging) {
  auto mark = read_file(staging / k_prepared_mark);
  return mark && is_prepare_token(*mark) ? *mark : std::string();
}

// The check of the page, made here too so that no caller of the core can
// stage another program's database: the bookkeeping table must record this
// program's migrations, every one of which succeeded.
Result<void> check_recorded_migrations(sqlite3* db) {
  if (!bookkeeping_rows_succeeded(db)) return fail(std::string(k_not_this_app_text));
  auto recorded = read_recorded_migrations(db);
  if (!recorded) return fail(std::string(k_not_this_app_text));
  switch (classify_recorded_migrations(*recorded)) {
    case MigrationOrigin::Shipped:
      return ok();
    case MigrationOrigin::Newer:
      return fail(std::string(k_newer_backup_text));
    case MigrationOrigin::Foreign:
      break;
  }
  return fail(std::string(k_foreign_backup_text));
}

// The refusal of a copy that a check cannot read; SQLite's own words go to standard error.
std::unexpected<std::string> unreadable(std::string_view text, const std::string& cause) {
  std::cerr << "could not read the backup's database: " << cause << "\n";
  return fail(std::string(text));
}

// A backup's database holds tables and indexes alone, as this program's own
// migrations make them; anything that would run code of the file's is refused.
Result<void> check_no_schema_code(sqlite3* db, std::string_view unreadable_text) {
  auto code = schema_code_object(db);
  if (!code) return unreadable(unreadable_text, code.error());
  if (*code) {
    std::cerr << "the backup's database holds " << **code << "\n";
    return fail(std::string(k_schema_code_text));
  }
  return ok();
}

// The refusal for the versions a copy records, as the check of its
// bookkeeping will make it once its checksums are repaired: a copy that
// records none, or a version this program does not ship, is not judged by
// its schema.
std::optional<std::string> refusal_of_versions(const std::vector<std::int64_t>& versions) {
  switch (classify_recorded_versions(versions)) {
    case MigrationOrigin::Shipped:
      return std::nullopt;
    case MigrationOrigin::Newer:
      return std::string(k_newer_backup_text);
    case MigrationOrigin::Foreign:
      break;
  }
  return std::string(k_foreign_backup_text);
}

// The copy's schema is exactly the one this program's migrations make for the
// versions its bookkeeping records: the same tables, columns, constraints and
// indexes, so that none of its own CHECK, DEFAULT or index expressions runs.
Result<void> check_own_schema(sqlite3* db, std::string_view unreadable_text) {
  if (!bookkeeping_rows_succeeded(db)) return fail(std::string(k_not_this_app_text));
  auto versions = recorded_versions(db);
  if (!versions) return unreadable(unreadable_text, versions.error());
  if (auto refusal = refusal_of_versions(*versions)) return fail(*refusal);
  auto expected = migrated_schema(migrations_of_versions(database_migrations(), *versions));
  if (!expected) {
    std::cerr << "could not build this program's schema: " << expected.error() << "\n";
    return fail(std::string(k_not_this_app_text));
  }
  auto difference = schema_difference(db, *expected);
  if (!difference) return unreadable(unreadable_text, difference.error());
  if (*difference) {
    std::cerr << "the backup's database differs from this program's schema in " << **difference << "\n";
    return fail(std::string(k_own_schema_text));
  }
  return ok();
}

// A table's counter leaves room for at least this many new rows. No honest
// study database comes anywhere near 2^32 rows short of SQLite's largest row
// number; a copy that does would soon refuse every new row of that table.
constexpr std::int64_t k_least_rows_left = std::int64_t{1} << 32;

// Every AUTOINCREMENT table of the copy can still number new rows.
Result<void> check_row_counters(sqlite3* db, std::string_view unreadable_text) {
  auto counters = autoincrement_counters(db);
  if (!counters) return unreadable(unreadable_text, counters.error());
  for (const auto& counter : *counters) {
    if (rows_left(counter) >= k_least_rows_left) continue;
    std::cerr << "the backup's table " << counter.table << " can number " << rows_left(counter) << " more rows\n";
    return fail(std::string(k_counters_exhausted_text));
  }
  return ok();
}

// The checks that read the copy's file alone, before anything of it runs: a
// quick_check or an update would run its constraints, a copy its schema's
// statements. What cannot be read is refused with `unreadable_text`.
Result<void> check_before_use(sqlite3* db, std::string_view unreadable_text) {
  if (auto clean = check_no_schema_code(db, unreadable_text); !clean) return clean;
  // Before anything reads a bookkeeping value, so that none of megabytes is.
  auto fit = bookkeeping_values_fit(db, k_bookkeeping_value_limit);
  if (!fit) return unreadable(unreadable_text, fit.error());
  if (!*fit) return fail(std::string(k_foreign_backup_text));
  if (auto own = check_own_schema(db, unreadable_text); !own) return own;
  // Only now is every AUTOINCREMENT table one of this program's own.
  return check_row_counters(db, unreadable_text);
}

// After its migrations the copy is what a fresh database of this program is.
Result<void> check_migrated_schema(sqlite3* db) {
  auto expected = migrated_schema(database_migrations());
  auto difference = expected ? schema_difference(db, *expected) : fail(expected.error());
  if (!difference || *difference) {
    std::cerr << "the backup's migrated database is not this program's schema: "
              << (difference ? **difference : difference.error()) << "\n";
    return fail(std::string(k_does_not_open_text));
  }
  return ok();
}

// The checks on the staged copy, in order, on one connection whose statements
// stop at the deadline; none of the copy's own triggers or views run.
Result<void> run_staged_checks(sqlite3* db) {
  if (auto judged = check_before_use(db, k_not_this_app_text); !judged) return judged;
  if (!passes_quick_check(db)) return fail(std::string(k_not_this_app_text));
  if (auto repaired = repair_migration_checksums(db); !repaired) {
    std::cerr << "could not repair the backup's migration checksums: " << repaired.error() << "\n";
  }
  if (auto checked = check_recorded_migrations(db); !checked) return checked;
  if (auto migrated = migrate_database_copy(db, database_migrations()); !migrated) {
    std::cerr << "the backup's database does not load: " << migrated.error() << "\n";
    // A full disk is no fault of the backup.
    if (migrated.error().disk_full()) return fail(kDiskFullText);
    return fail(std::string(k_does_not_open_text));
  }
  return check_migrated_schema(db);
}

// The staged copy becomes the study database at the next start, which loads
// it with its pending migrations: a copy that cannot be loaded so is refused
// now, while the learner's own database is still in place. The migrations run
// on the staged copy itself, so the swap puts in the very file that loaded.
// The checks have a time of their own, from when they begin: `base`, and
// longer the larger the copy (database_time_limit).
Result<void> check_staged_database(const fs::path& database, std::chrono::milliseconds base, const StopCheck& stop) {
  std::error_code ec;
  const std::uint64_t bytes = fs::file_size(database, ec);
  const StatementStop when{std::chrono::steady_clock::now() + database_time_limit(ec ? 0 : bytes, base), stop};
  auto opened = open_outside_database(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &when);
  if (!opened) {
    std::cerr << "could not open the backup's database: " << opened.error() << "\n";
    return fail(std::string(k_not_this_app_text));
  }
  auto checked = run_staged_checks(opened->get());
  // Whatever step the deadline cut short, that is the reason to tell.
  if (!checked && std::chrono::steady_clock::now() >= when.deadline) return fail(std::string(k_check_too_long_text));
  return checked;
}

// Stages and checks the copy, then marks it with `token`.
Result<fs::path> stage_checked_copy(const fs::path& data_dir, const fs::path& source, const std::string& token,
                                    const PrepareTiming& timing, const StopCheck& stop) {
  fs::path staging = data_dir / k_restore_staging;
  auto database = stage_restore(source, staging, stop);
  if (!database) return database;
  if (timing.after_staging) timing.after_staging();
  if (auto checked = check_staged_database(*database, timing.check_time_limit, stop); !checked) {
    (void)discard_staging(staging);
    return fail(checked.error());
  }
  if (auto marked = write_file_atomic(staging / k_prepared_mark, token); !marked) {
    (void)discard_staging(staging);
    return fail(marked.error());
  }
  return database;
}

// Whether the copy a commit left is still fit to become the study database;
// the start opens it as a file from outside: nothing of its own runs.
bool is_fit_staged_copy(const fs::path& database, bool check_migrations) {
  if (!has_sqlite_header(database)) return false;
  auto opened = open_outside_database(database, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!opened || !check_no_schema_code(opened->get(), k_not_this_app_text)) return false;
  return !check_migrations || (passes_quick_check(opened->get()) && check_recorded_migrations(opened->get()));
}

// An earlier build wrote the one byte "1" as its marker. Its learner did
// confirm, but that build let a later prepare replace the confirmed copy, so
// the copy is applied only when a prepare marked it and it passes the checks
// a prepare makes now.
bool is_checked_earlier_copy(const fs::path& staging) {
  return !prepared_mark(staging).empty() && is_fit_staged_copy(staging / k_database_name, true);
}

void remove_marker(const fs::path& data_dir) { ::unlink((data_dir / k_restore_marker).c_str()); }

}  // namespace

std::optional<fs::path> staged_entry_target(std::string_view entry_name) {
  if (entry_name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string name(entry_name);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name == k_database_name) return fs::path(k_database_name);
  constexpr std::string_view audio_prefix = "raw/";
  if (!name.starts_with(audio_prefix)) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(audio_prefix.size());
  if (!parse_archived_audio_name(rest)) return std::nullopt;
  return fs::path(k_audio_folder) / std::string(rest);
}

Result<fs::path> stage_restore(const fs::path& source, const fs::path& staging, const StopCheck& stop) {
  const bool raw_database = has_sqlite_header(source);
  std::optional<Archive> archive;
  if (!raw_database) {
    auto opened = open_backup_archive(source, stop);
    if (!opened) {
      // A refused source leaves no staging folder, as if it had been cleared first.
      (void)discard_staging(staging);
      return fail(opened.error());
    }
    archive = std::move(*opened);
  }
  if (auto made = make_fresh_staging(staging); !made) {
    (void)discard_staging(staging);
    return fail(made.error());
  }

  Result<void> staged =
      raw_database ? copy_raw_database(source, staging, stop) : unpack_archive(archive->get(), staging, stop);
  if (staged) staged = make_durable(staging);
  if (!staged) {
    // Nothing of a refused backup may stay where a commit could find it.
    (void)discard_staging(staging);
    return fail(staged.error());
  }
  fs::path database = staging / k_database_name;
  if (!has_sqlite_header(database)) {
    (void)discard_staging(staging);
    return fail(std::string(k_no_study_data_text));
  }
  return database;
}

// Holds a step's claim; the state it leaves is Idle unless told otherwise.
class RestoreSteps::Step {
 public:
  explicit Step(RestoreSteps& steps) : steps_(steps) {}
  ~Step() { steps_.finish(next_); }
  void leave_committed() { next_ = State::Committed; }

 private:
  RestoreSteps& steps_;
  State next_ = State::Idle;
};

RestoreSteps::RestoreSteps(PrepareTiming timing) : timing_(std::move(timing)) {}

Result<void> RestoreSteps::claim(std::unique_lock<std::mutex>&, bool preparing) {
  if (state_ == State::Busy) return fail(std::string(k_restore_busy_text));
  if (state_ == State::Committed) return fail(std::string(k_restore_committed_text));
  state_ = State::Busy;
  preparing_ = preparing;
  if (preparing) cancel_requested_ = false;
  return ok();
}

Result<void> RestoreSteps::begin(bool preparing) {
  std::unique_lock lock(mutex_);
  return claim(lock, preparing);
}

void RestoreSteps::finish(State next) {
  std::lock_guard lock(mutex_);
  state_ = next;
  preparing_ = false;
  step_ended_.notify_all();
}

Result<fs::path> RestoreSteps::prepare(const fs::path& data_dir, const fs::path& source) {
  if (auto begun = begin(true); !begun) return fail(begun.error());
  Step step(*this);
  // A marker left from an earlier attempt must never swap in this new copy unconfirmed.
  remove_marker(data_dir);
  prepared_token_.clear();
  std::string token = new_prepare_token();
  const StopCheck stop = [this] { return cancel_requested_.load(); };
  auto database = stage_checked_copy(data_dir, source, token, timing_, stop);
  // Stopped, whatever step it was at: nothing of it stays.
  if (work_is_stopped(stop)) {
    (void)discard_staging(data_dir / k_restore_staging);
    return fail(std::string(program_is_ending() ? k_program_ending_text : k_prepare_cancelled_text));
  }
  if (database) prepared_token_ = token;
  return database;
}

Result<void> RestoreSteps::commit(const fs::path& data_dir, const std::function<Result<void>()>& restart) {
  if (auto begun = begin(false); !begun) return begun;
  fs::path staging = data_dir / k_restore_staging;
  {
    Step step(*this);
    if (prepared_token_.empty() || !has_sqlite_header(staging / k_database_name) ||
        prepared_mark(staging) != prepared_token_)
      return fail(std::string(k_nothing_staged_text));
    if (auto written = write_file_atomic(data_dir / k_restore_marker, prepared_token_); !written) return written;
    step.leave_committed();
  }
  auto restarted = restart();
  if (!restarted) {
    remove_marker(data_dir);
    (void)fsync_path(data_dir);
    finish(State::Idle);
    return restarted;
  }
  return ok();
}

namespace {
// How long a cancel waits for the prepare it stops before it answers all the same.
constexpr std::chrono::milliseconds k_cancel_wait{1500};
}  // namespace

Result<void> RestoreSteps::cancel(const fs::path& data_dir) {
  {
    std::unique_lock lock(mutex_);
    if (state_ == State::Busy && preparing_) {
      // A prepare under way stops at its next chunk, file or statement. One
      // held up in a call that cannot be stopped (a flush of the disk) sees
      // the cancel when it returns, and then answers that it was cancelled
      // and discards what it staged itself: the cancel does not wait for it.
      cancel_requested_ = true;
      if (!step_ended_.wait_for(lock, k_cancel_wait, [this] { return state_ != State::Busy; })) return ok();
    }
    if (auto claimed = claim(lock, false); !claimed) return claimed;
  }
  Step step(*this);
  prepared_token_.clear();
  remove_marker(data_dir);
  (void)discard_staging(data_dir / k_restore_staging);
  return ok();
}

CommittedRestore committed_restore(const fs::path& data_dir) {
  fs::path marker_path = data_dir / k_restore_marker;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(marker_path, ec))) return CommittedRestore::None;
  fs::path staging = data_dir / k_restore_staging;
  auto marker = read_file(marker_path);
  if (!marker) return CommittedRestore::Unconfirmed;
  if (*marker == "1") return is_checked_earlier_copy(staging) ? CommittedRestore::Confirmed : CommittedRestore::Unconfirmed;
  if (!is_prepare_token(*marker) || prepared_mark(staging) != *marker) return CommittedRestore::Unconfirmed;
  // Nothing but the swap's own rename takes the database out of a marked staging folder.
  if (!fs::exists(fs::symlink_status(staging / k_database_name, ec))) return CommittedRestore::AlreadyMoved;
  return is_fit_staged_copy(staging / k_database_name, false) ? CommittedRestore::Confirmed : CommittedRestore::Unconfirmed;
}

}  // namespace quarrow::backup
