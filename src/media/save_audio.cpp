/*
 * Copies archived audio to a chosen file, picking the form from the destination's ending first and
 * the archived name's second. The archived file is read and any conversion finished before the
 * destination is touched, so a failure in either writes nothing.
 */
#include "media/save_audio.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "media/audio_archive.h"
#include "media/mp3.h"
#include "platform/fs.h"

namespace quarrow {
namespace {

bool ends_with_wav(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::ranges::transform(tail, tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".wav";
}

}  // namespace

Result<std::uint64_t> save_audio_as(std::string_view name, const std::filesystem::path& dest) {
  auto resolved = resolve_archived_audio(name);
  if (!resolved) return fail(resolved.error());
  auto stored = read_archived_file(resolved->path);
  if (!stored) return fail("음성 파일을 찾을 수 없습니다.");

  // output is only a view into stored or converted, so both must live until the write is done.
  Bytes converted;
  std::span<const std::uint8_t> output;
  if (ends_with_wav(dest.string())) {
    output = *stored;
  } else if (name.ends_with(".wav")) {
    auto mp3 = wav_to_mp3(*stored);
    if (!mp3) return fail(mp3.error());
    converted = std::move(*mp3);
    output = converted;
  } else {
    // Data without a leading ID3 tag, such as Ogg, passes through unchanged.
    output = strip_id3_tags(*stored);
  }

  if (auto written = write_file_atomic(dest, output); !written) {
    return fail("파일을 저장하지 못했습니다: " + written.error());
  }
  return output.size();
}

}  // namespace quarrow
