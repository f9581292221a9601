// The shell's own command: take_opened_files.
#include "shell/command_table.h"
#include "platform/fs.h"

namespace quarrow {

void register_shell_commands(CommandTable& table) {
  table.add("take_opened_files", CommandKind::Sync, [](AppContext& ctx, const CommandBody&) -> std::optional<CommandReply> {
    Json list = Json::array();
    for (const auto& path : ctx.opened.take()) list.push_back(sanitize_utf8(path));
    return CommandReply::of(std::move(list));
  });
}

}  // namespace quarrow
