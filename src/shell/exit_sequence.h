#pragma once
#include <chrono>

#include "shell/app_context.h"

namespace quarrow {

// What the exit gives, in all, to work that may wait on something outside the
// program (keyring prompts, tools, network reads) before it leaves it running.
inline constexpr std::chrono::seconds k_exit_grace{2};

// Of that, what statements on the databases get to end by themselves before
// the exit interrupts them.
inline constexpr std::chrono::milliseconds k_statement_grace{500};

// Ends the process's work in order: long file work (a restore's staging) is
// told to stop, AI jobs end, queued saves and statements get a moment, then
// running statements are interrupted, saves finish, other running work gets
// the rest of the shared grace time, the databases close. False when some
// work was still running at the end (the process must then leave
// without waiting for it: see leave_if_work_left).
bool run_exit_sequence(AppContext& context);

// When the exit sequence left work running, flushes the standard streams and
// ends the process at once with `status`: destroying the pool that runs that
// work would wait for it. Otherwise returns.
void leave_if_work_left(int status);

}  // namespace quarrow
