/*
 * Checks how audio bytes get into the archive folder "raw" and back out: stored once under a name
 * made from their content, written elsewhere until whole, then found and read by that name. The
 * archive calls mostly take no folder, yet the results are looked up under the TempHome's data
 * directory, so each test creates its TempHome before anything else. Comparing the full folder
 * listing after a call shows both what was stored and that nothing else was left. Failures are
 * compared by their exact text, since different causes must stay distinguishable.
 */
#include "media/audio_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "media_fixtures.h"
#include "platform/fs.h"
#include "support/temp_home.h"

namespace quarrow::testing {
namespace {

// Lists whatever lies in "raw", not just audio names, so a stray working file makes a comparison
// fail. The folder must exist, because directory_iterator throws otherwise.
std::vector<std::string> raw_names(const TempHome& home) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(home.data_dir() / "raw")) {
    names.push_back(item.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted to compare as a list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AudioArchiveTest, StoresOnceUnderTheContentName) {
  TempHome home;
  std::string audio = fake_audio("ogg", 5000, 1);
  auto name = archive_audio_bytes(byte_span(audio));
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, archived_audio_name(byte_span(audio), "ogg"));
  auto path = home.data_dir() / "raw" / *name;
  EXPECT_EQ(file_text(path), audio);

  // Writing a new file and renaming it over the old one would give the path another inode. An
  // equal st_ino shows that the second call left the stored file in place.
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  auto again = archive_audio_bytes(byte_span(audio));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *name);
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  EXPECT_EQ(second.st_ino, first.st_ino);
  EXPECT_EQ(raw_names(home), std::vector<std::string>{*name});
}

TEST(AudioArchiveTest, ReplacesTheLeftoverOfAnInterruptedWrite) {
  TempHome home;
  std::string audio = fake_audio("wav", 8000, 2);
  std::string name = archived_audio_name(byte_span(audio), "wav");
  std::filesystem::create_directories(home.data_dir() / "raw");
  // The first 4096 of 8000 bytes lie under the final name, so a file merely having the right name
  // must not count as already stored.
  std::ofstream(home.data_dir() / "raw" / name, std::ios::binary) << audio.substr(0, 4096);
  ASSERT_EQ(archive_audio_bytes(byte_span(audio)).value_or(""), name);
  EXPECT_EQ(file_text(home.data_dir() / "raw" / name), audio);
  EXPECT_EQ(raw_names(home), std::vector<std::string>{name});
}

// Files archived one after another are each whole under their names at once,
// with no temporary file left; their folder's flush is left for the next
// database write, which makes the names durable.
TEST(AudioArchiveTest, ArchivedFilesAreWholeAndShareOneFolderFlush) {
  TempHome home;
  std::vector<std::string> names;
  // Seeds 10 to 14 give sizes 3010 to 3014 and different bytes, so there are five separate names.
  for (unsigned seed = 10; seed < 15; ++seed) {
    std::string audio = fake_audio("mp3", 3000 + seed, seed);
    auto name = archive_audio_bytes(byte_span(audio));
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(file_text(home.data_dir() / "raw" / *name), audio);
    names.push_back(*name);
  }
  // The names were collected in the order of archiving, which has nothing to do with their order
  // as hashes.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(raw_names(home), names);
  EXPECT_TRUE(flush_pending_folders());

  // The folder gone before its flush: the next write hears of it.
  ASSERT_TRUE(archive_audio_bytes(byte_span(fake_audio("mp3", 4000, 20))));
  std::filesystem::remove_all(home.data_dir() / "raw");
  EXPECT_EQ(flush_pending_folders().error(), "파일이나 폴더가 없습니다.");
  // The failure is reported once: the second flush succeeds, so a lost folder does not stay
  // pending and fail later writes.
  EXPECT_TRUE(flush_pending_folders());
}

// The archive folder holds archived files only: a file being written lies in
// the sibling folder "raw-incoming" until it is whole and takes its name.
TEST(AudioArchiveTest, FilesAreWrittenBesideTheArchiveFolderAndLeftoversCleared) {
  TempHome home;
  const std::filesystem::path raw = home.data_dir() / "raw", incoming = home.data_dir() / "raw-incoming";
  EXPECT_EQ(audio_incoming_dir(raw), incoming);
  // Appending an empty path adds a trailing separator, which leaves the path with an empty
  // filename. The sibling folder must come out the same.
  EXPECT_EQ(audio_incoming_dir(raw / ""), incoming);
  // Created up front because raw_names runs below before anything is committed and needs the
  // folder to be there.
  std::filesystem::create_directories(raw);
  std::string audio = fake_audio("wav", 6000, 7);
  std::string name = archived_audio_name(byte_span(audio), "wav");
  {
    ArchiveFileWriter writer(raw);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.write(byte_span(audio)));
    // Before the commit the bytes are already written, but they may show up only in the sibling
    // folder, as exactly one file.
    EXPECT_EQ(raw_names(home), std::vector<std::string>{});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(incoming), {}), 1);
    ASSERT_TRUE(writer.commit(name));
  }
  EXPECT_EQ(raw_names(home), std::vector<std::string>{name});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(incoming), {}), 0);

  // The cleanup goes by the pattern of the name. In "raw" the file with 16 hex digits goes while
  // "incoming.notes.part" stays; the sibling folder is emptied, including a pins folder that still
  // has a file in it.
  std::ofstream(raw / "incoming.0123456789abcdef.part") << "an older version's leftover";
  std::ofstream(raw / "incoming.notes.part") << "no name the program writes";
  std::ofstream(incoming / "incoming.0123456789abcdef.part") << "cut short";
  std::filesystem::create_directories(incoming / "archive.0123456789abcdef.pins");
  std::ofstream(incoming / "archive.0123456789abcdef.pins" / name) << "an archive's hold";
  remove_stale_audio_temp_files(raw);
  // The archived name starts with "aud-" and so sorts before "incoming.notes.part".
  EXPECT_EQ(raw_names(home), (std::vector<std::string>{name, "incoming.notes.part"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(incoming), {}), 0);
  EXPECT_EQ(file_text(raw / name), audio);
}

TEST(AudioArchiveTest, KindIsCheckedBeforeSize) {
  TempHome home;
  const std::size_t limit = k_max_archived_audio_bytes;
  // One byte over the limit with a valid "ID3" start gives the length error. Spoiling the first
  // byte of the same oversized data gives the format error instead, which proves the order of the
  // two checks.
  std::string audio = fake_audio("mp3", limit + 1, 3);
  EXPECT_EQ(archive_audio_bytes(byte_span(audio)).error(), "음성 파일이 너무 깁니다.");
  audio[0] = 'x';
  EXPECT_EQ(archive_audio_bytes(byte_span(audio)).error(), "음성 파일 형식이 올바르지 않습니다.");
  EXPECT_EQ(archive_audio_bytes(byte_span("ab")).error(), "음성 파일 형식이 올바르지 않습니다.");

  // Restores the "ID3" start and cuts the data to exactly the limit, which is still accepted.
  audio[0] = 'I';
  audio.resize(limit);
  auto name = archive_audio_bytes(byte_span(audio));
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(std::filesystem::file_size(home.data_dir() / "raw" / *name), limit);
  EXPECT_EQ(raw_names(home), std::vector<std::string>{*name});
}

TEST(AudioArchiveTest, ArchiveFolderFailuresAreTheSystemsText) {
  TempHome home;
  std::filesystem::create_directories(home.data_dir());
  // A regular file takes the folder's name, so the folder can be neither created nor entered.
  std::ofstream(home.data_dir() / "raw") << "a file where the folder belongs";
  auto stored = archive_audio_bytes(byte_span(fake_audio("mp3", 100, 4)));
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "경로 중간에 폴더가 아닌 파일이 있습니다.");
}

TEST(AudioArchiveTest, ResolvesAndReadsArchivedNames) {
  TempHome home;
  std::string audio = fake_audio("mp3", 3000, 5);
  std::string name = archive_audio_bytes(byte_span(audio)).value();
  auto resolved = resolve_archived_audio(name);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, home.data_dir() / "raw" / name);
  EXPECT_EQ(resolved->mime_type, "audio/mpeg");
  auto bytes = read_archived_audio(name);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), audio);

  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // A valid name here has 40 characters: "aud-", 32 hex digits and ".mp3". Cutting at 39 leaves
  // ".mp" and adding "3" gives ".mp33". The "../raw/" form would lead to the real file if it were
  // joined to the folder, so it has to be refused as a name.
  for (const std::string& bad : {upper, name.substr(0, 39), name + "3", std::string("../raw/") + name}) {
    EXPECT_EQ(resolve_archived_audio(bad).error(), "보관된 음성 파일 이름이 아닙니다.") << bad;
    EXPECT_EQ(read_archived_audio(bad).error(), "보관된 음성 파일 이름이 아닙니다.") << bad;
  }
  // Resolving checks only the form of the name and takes the type from its extension, so it
  // succeeds for a file that was never stored. Reading is what reports the absence.
  std::string absent = archived_audio_name(byte_span("other"), "wav");
  EXPECT_EQ(read_archived_audio(absent).error(), "보관된 음성을 찾을 수 없습니다: " + absent);
  EXPECT_EQ(resolve_archived_audio(absent)->mime_type, "audio/wav");
}

}  // namespace
}  // namespace quarrow::testing
