// Commands of this module, registered with the dispatcher.
#include <string>

#include "media/audio_archive.h"
#include "platform/fs.h"
#include "sets/csv_writer.h"
#include "sets/set_file_reader.h"
#include "sets/set_file_writer.h"
#include "shell/command_table.h"

namespace quarrow {
namespace {

// Each step returns its own failure, so the set file is not read until the path and the archive
// folder are both known.
CommandReply package_read(const CommandBody& body) {
  auto path = Args(body, "package_read").required_path("path");
  if (!path) return CommandReply::failure(path.error());
  auto archive_dir = audio_archive_dir();
  if (!archive_dir) return CommandReply::failure(archive_dir.error());
  auto contents = read_set_file(*path, *archive_dir);
  if (!contents) return CommandReply::failure(contents.error());
  return CommandReply::of(to_json(*contents));
}

CommandReply package_write(const CommandBody& body) {
  Args args(body, "package_write");
  auto request = args.required<WriteRequest>("req");
  if (!request) return CommandReply::failure(request.error());
  // The destination sits inside the request object, so its path is checked separately, under the
  // argument name "req", before anything is written.
  if (auto dest = args.check_path("req", request->dest); !dest) return CommandReply::failure(dest.error());
  auto archive_dir = audio_archive_dir();
  if (!archive_dir) return CommandReply::failure(archive_dir.error());
  return reply_from(write_set_file(*request, *archive_dir));
}

// The raw form of `write_text`'s body: the destination's UTF-8 bytes, one NUL
// byte, then the text's UTF-8 bytes. A path holds no NUL, so the first one
// ends it, and a large text travels without being escaped into JSON.
struct TextWrite {
  std::string dest;
  // A view, not a copy: it points into the request body in the raw form and into write_text's
  // json_text in the JSON form, and either must outlive it.
  std::string_view text;
};

// For "/a/x.csv", a NUL and "hi", the NUL is at index 8 and the text starts at 9. A NUL in last
// place gives an empty text, and further NULs stay in the text. The UTF-8 check here covers the
// text part.
Result<TextWrite> text_write_from_raw(const Args& args, const Bytes& body) {
  std::string_view raw(reinterpret_cast<const char*>(body.data()), body.size());
  const auto end_of_dest = raw.find('\0');
  if (end_of_dest == std::string_view::npos)
    return fail(args.invalid("dest", "a raw body is the destination, a NUL byte and the text"));
  std::string_view text = raw.substr(end_of_dest + 1);
  if (!is_valid_utf8(text)) return fail(args.invalid("text", "the text is not valid UTF-8"));
  return TextWrite{std::string(raw.substr(0, end_of_dest)), text};
}

CommandReply write_text(const CommandBody& body) {
  Args args(body, "write_text");
  // Declared outside the branches because request.text still points into it when the file is
  // written.
  std::string json_text;
  TextWrite request;
  if (body.is_bytes()) {
    auto raw = text_write_from_raw(args, body.bytes());
    if (!raw) return CommandReply::failure(raw.error());
    request = std::move(*raw);
  } else {
    auto dest = args.required<std::string>("dest");
    if (!dest) return CommandReply::failure(dest.error());
    auto text = args.required<std::string>("text");
    if (!text) return CommandReply::failure(text.error());
    request.dest = std::move(*dest);
    // Moved to its final place before the view is taken; a view of the local result would dangle
    // after this branch.
    json_text = std::move(*text);
    request.text = json_text;
  }
  // Both body forms meet here, so the destination rule holds for each of them.
  auto path = csv_destination(request.dest);
  if (!path) return CommandReply::failure(path.error());
  return reply_from(write_csv_file(*path, request.text));
}

}  // namespace

// The handlers ignore the AppContext and always return a filled optional, so each command's reply
// is complete when its handler returns.
void register_sets_commands(CommandTable& table) {
  table.add("package_read", CommandKind::Async,
            [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> { return package_read(body); });
  table.add("package_write", CommandKind::Async,
            [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> { return package_write(body); });
  table.add("write_text", CommandKind::Async,
            [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> { return write_text(body); });
}

}  // namespace quarrow
