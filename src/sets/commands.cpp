// Commands of this module, registered with the dispatcher.
#include <string>

#include "media/audio_archive.h"
#include "sets/csv_writer.h"
#include "sets/set_file_reader.h"
#include "sets/set_file_writer.h"
#include "shell/command_table.h"

namespace quarrow {
namespace {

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
  if (auto dest = args.check_path("req", request->dest); !dest) return CommandReply::failure(dest.error());
  auto archive_dir = audio_archive_dir();
  if (!archive_dir) return CommandReply::failure(archive_dir.error());
  return reply_from(write_set_file(*request, *archive_dir));
}

CommandReply write_text(const CommandBody& body) {
  Args args(body, "write_text");
  auto dest = args.required<std::string>("dest");
  if (!dest) return CommandReply::failure(dest.error());
  auto text = args.required<std::string>("text");
  if (!text) return CommandReply::failure(text.error());
  auto path = csv_destination(*dest);
  if (!path) return CommandReply::failure(path.error());
  return reply_from(write_csv_file(*path, *text));
}

}  // namespace

void register_sets_commands(CommandTable& table) {
  table.add("package_read", CommandKind::Async,
            [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> { return package_read(body); });
  table.add("package_write", CommandKind::Async,
            [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> { return package_write(body); });
  table.add("write_text", CommandKind::Async,
            [](AppContext&, const CommandBody& body) -> std::optional<CommandReply> { return write_text(body); });
}

}  // namespace quarrow
