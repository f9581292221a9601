// Restore figures: the prepare of a backup archive in the program's own
// layout (a study database with many practice entries, many recordings),
// against `unzip -q` and `sync -f` of the same archive on the same disk, in
// one run. The prepare is timed whole and up to the moment its checks begin,
// so that its staging (unpack and flush) and its checks are told apart. Built and run by
// bench/restore.sh against a build folder's libraries.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backup/archive_writer.h"
#include "backup/restore.h"
#include "migrated_database.h"
#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void stop(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}


// The message SQLite allocates is not freed here, because stop ends the process as soon as there
// is one.
void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) stop(message ? message : "sql failed");
}

// Practice entries much like a learner's: an essay of a few hundred words each.
void add_practice_entries(const fs::path& database, int entries) {
  // The passage and the entries name their parent row by the literal id 1, so this expects a
  // database whose test and passage tables are still empty.
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) stop("could not open the database");
  // One transaction around all inserts spares a separate commit for each statement. It has to be
  // closed before the VACUUM, which SQLite refuses inside a transaction.
  exec(db, "BEGIN");
  exec(db, "INSERT INTO test (title, kind) VALUES ('Writing practice', 'writing')");
  exec(db, "INSERT INTO passage (test_id, ord, body_html) VALUES (1, 1, '<p>Do you agree or disagree?</p>')");
  // The recursive query counts from 1 up to entries, one row each: with 3 it yields 1, 2, 3. Its
  // first row does not depend on the limit, so 0 still inserts one entry. The blobs are drawn anew
  // for each row, and hex doubles them to 240 and 400 characters, so no two bodies are alike.
  exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(entries) +
               ") INSERT INTO practice_entry (passage_id, body, word_count, duration_sec) "
               "SELECT 1, 'In my opinion ' || hex(randomblob(120)) || ' the author makes a persuasive case because "
               "the evidence supports the claim that communities benefit from shared spaces. ' || "
               "hex(randomblob(200)), 320, 1800 FROM n");
  exec(db, "COMMIT");
  exec(db, "VACUUM");
  sqlite3_close(db);
}

void add_recordings(const fs::path& raw, int count, std::size_t bytes) {
  fs::create_directories(raw);
  // The fixed seed gives the same recordings in every run of the program. Random bytes hardly
  // compress, so the archive stays about as large as the recordings together.
  std::mt19937_64 random(7);
  std::string body(bytes, '\0');
  for (int i = 0; i < count; ++i) {
    for (auto& c : body) c = static_cast<char>(random());
    // The explicit length 12 keeps the four zero bytes, at which a plain C string would end. Both
    // min calls cover recordings shorter than the header: with 5 bytes, only RIFF and one zero
    // byte are written.
    body.replace(0, std::min<std::size_t>(12, bytes), std::string("RIFF\0\0\0\0WAVE", 12).substr(0, std::min<std::size_t>(12, bytes)));
    char name[64];
    // The index is padded to 32 hex digits, so recording 10 ends in 0a.wav and the whole name
    // takes 40 characters.
    std::snprintf(name, sizeof name, "aud-%032x.wav", i);
    std::ofstream(raw / name, std::ios::binary) << body;
  }
}

void snapshot(const fs::path& database, const fs::path& target) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) stop("could not open the database");
  // VACUUM INTO writes a compact copy as a new database and fails when the target already holds
  // data, so the work folder must not contain an earlier snapshot.
  exec(db, "VACUUM INTO '" + target.string() + "'");
  sqlite3_close(db);
}

// Sorts its own copy, so the caller's rounds keep their order. An even count gives the upper of
// the two middle values: index 2 of 4. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double run_timed(const std::string& command) {
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) stop("failed: " + command);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) stop("usage: restore_bench <work folder> <recordings> <recording bytes> <entries> <rounds>");
  const fs::path work = argv[1];
  const int recordings = std::atoi(argv[2]);
  const auto recording_bytes = static_cast<std::size_t>(std::atoll(argv[3]));
  const int entries = std::atoi(argv[4]);
  // At least one round, because median reads an element of each list.
  const int rounds = std::max(1, std::atoi(argv[5]));
  // Set before anything looks up a folder, so that the database and recordings are made under the
  // work folder and not in the user's own data.
  setenv("HOME", (work / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);

  make_migrated_database();
  const fs::path data = *quarrow::app_data_dir();
  add_practice_entries(data / "vrno.db", entries);
  add_recordings(data / "raw", recordings, recording_bytes);
  const fs::path snapshot_file = work / "manual.db", archive = work / "backup.zip";
  snapshot(data / "vrno.db", snapshot_file);
  const auto database_bytes = fs::file_size(snapshot_file);  // the archive's writer removes the snapshot
  auto written = quarrow::backup::write_backup_zip(snapshot_file, archive, data / "raw", "0.4.0");
  if (!written) stop("could not write the archive: " + written.error());
  std::printf("archive: %d recordings of %zu bytes, %d practice entries, database %.1f MiB, archive %.1f MiB\n",
              recordings, recording_bytes, entries, static_cast<double>(database_bytes) / (1 << 20),
              static_cast<double>(fs::file_size(archive)) / (1 << 20));

  const fs::path restore_data = work / "restore", unzipped = work / "unzipped";
  fs::create_directories(restore_data);
  std::vector<double> baseline, staging, checks, prepare;  // seconds
  for (int round = 0; round < rounds; ++round) {
    // sync -f flushes the file system that holds the folder, so the baseline includes the writing
    // to disk and not just filling the page cache.
    baseline.push_back(run_timed("unzip -q -d '" + unzipped.string() + "' '" + archive.string() + "' && sync -f '" +
                                 unzipped.string() + "'"));
    // Each round must unpack into an absent folder; unzip would otherwise stop to ask about
    // overwriting.
    fs::remove_all(unzipped);

    // The staging's end is the moment the checks begin.
    Clock::time_point staged_at;
    // The callback stores the time in a local of this round, which is read only after prepare has
    // returned.
    quarrow::backup::RestoreSteps steps({quarrow::backup::k_staged_check_time_limit, [&] { staged_at = Clock::now(); }});
    const auto start = Clock::now();
    auto prepared = steps.prepare(restore_data, archive);
    // Read before the cancel, so that its cost stays out of the figures.
    const auto end = Clock::now();
    if (!prepared) stop("the prepare failed: " + prepared.error());
    (void)steps.cancel(restore_data);
    prepare.push_back(std::chrono::duration<double>(end - start).count());
    staging.push_back(std::chrono::duration<double>(staged_at - start).count());
    checks.push_back(std::chrono::duration<double>(end - staged_at).count());
    std::printf("round %d: unzip + sync %.3f s, staging %.3f s, prepare %.3f s\n", round + 1, baseline.back(),
                staging.back(), prepare.back());
  }
  // Each median is taken on its own, so staging and checks need not add up to prepare. Rounds of
  // 1+5, 2+1 and 3+3 seconds give medians 2 and 3, but 6 for the whole.
  const double b = median(baseline), s = median(staging), c = median(checks), p = median(prepare);
  std::printf("median of %d rounds: unzip -q + sync -f %.3f s; prepare %.3f s = staging %.3f s + checks %.3f s\n",
              rounds, b, p, s, c);
  // The ratio is only printed; a missed target does not change the exit status.
  std::printf("staging / (unzip + sync) = %.2fx (target <= 3x, the checks' own time aside)\n", s / b);
  return 0;
}
