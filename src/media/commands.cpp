// Commands of this module, registered with the dispatcher.
#include <string>

#include "media/audio_archive.h"
#include "media/audio_name.h"
#include "media/save_audio.h"
#include "shell/command_table.h"

namespace quarrow {
namespace {

struct RawAudioTexts {
  const char* not_raw;    // the call carried JSON arguments instead of bytes
  const char* wrong_kind; // the bytes are not of the expected kind
  const char* store_failed_prefix = "";  // put before the system's text when storing fails
};

// `save_recording` and `archive_sample_audio` differ only in the kind they
// accept and in their texts.
CommandReply archive_raw_body(const CommandBody& body, std::string_view kind, RawAudioTexts texts) {
  if (!body.is_bytes()) return CommandReply::failure(texts.not_raw);
  const Bytes& bytes = body.bytes();
  if (sniff_audio_extension(bytes) != kind) return CommandReply::failure(texts.wrong_kind);
  return reply_from(archive_audio_bytes(bytes, texts.store_failed_prefix));
}

}  // namespace

void register_media_commands(CommandTable& table) {
  table.add("read_audio", CommandKind::Async, [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> {
    auto name = Args(body, "read_audio").required<std::string>("name");
    if (!name) return CommandReply::failure(name.error());
    return reply_from(read_archived_audio(*name));
  });
  table.add("save_recording", CommandKind::Async, [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> {
    return archive_raw_body(body, "wav", {"녹음 데이터가 전달되지 않았습니다.", "녹음 형식이 올바르지 않습니다.",
                                          "녹음을 저장하지 못했습니다: "});
  });
  table.add("archive_sample_audio", CommandKind::Async,
            [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> {
              return archive_raw_body(body, "mp3",
                                      {"샘플 음성이 전달되지 않았습니다.", "샘플 음성 형식이 올바르지 않습니다."});
            });
  table.add("save_audio_as", CommandKind::Async, [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> {
    Args args(body, "save_audio_as");
    auto name = args.required<std::string>("name");
    if (!name) return CommandReply::failure(name.error());
    auto dest = args.required_path("dest");
    if (!dest) return CommandReply::failure(dest.error());
    return reply_from(save_audio_as(*name, std::filesystem::path(*dest)));
  });
}

}  // namespace quarrow
