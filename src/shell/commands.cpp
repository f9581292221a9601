// The shell's own commands: take_opened_files and startup_notice.
#include "shell/command_table.h"
#include "platform/fs.h"

namespace quarrow {

void register_shell_commands(CommandTable& table) {
  table.add("take_opened_files", CommandKind::Sync, [](AppContext& ctx, const CommandBody&) -> std::optional<CommandReply> {
    Json list = Json::array();
    for (const auto& path : ctx.opened.take()) list.push_back(sanitize_utf8(path));
    return CommandReply::of(std::move(list));
  });
  // Kept for the whole run: the page asks once per load.
  table.add("startup_notice", CommandKind::Sync, [](AppContext& ctx, const CommandBody&) -> std::optional<CommandReply> {
    return CommandReply::of(ctx.startup_notice ? Json(*ctx.startup_notice) : Json(nullptr));
  });
}

}  // namespace quarrow
