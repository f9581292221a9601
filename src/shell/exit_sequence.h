#pragma once
#include "shell/app_context.h"

namespace quarrow {

// Ends the process's work in order: running commands finish, AI jobs end, the database closes.
void run_exit_sequence(AppContext& context);

}  // namespace quarrow
