// Commands of this module, registered with the dispatcher.
#include "shell/command_table.h"

namespace quarrow {

void register_backup_commands(CommandTable& table) { (void)table; }

}  // namespace quarrow
