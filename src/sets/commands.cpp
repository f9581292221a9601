// Commands of this module, registered with the dispatcher.
#include "shell/command_table.h"

namespace quarrow {

void register_sets_commands(CommandTable& table) { (void)table; }

}  // namespace quarrow
