// Commands of this module, registered with the dispatcher.
#include "db/checksums.h"
#include "shell/command_table.h"

namespace quarrow {

void register_db_commands(CommandTable& table) {
  table.add("migration_checksums", CommandKind::Sync, [](AppContext&, const CommandBody&) -> std::optional<CommandReply> {
    return CommandReply::of_json_text(migration_checksums_json());
  });
}

}  // namespace quarrow
