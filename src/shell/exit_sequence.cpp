#include "shell/exit_sequence.h"

#include "db/sql_facility.h"
#include "platform/thread_pool.h"

namespace quarrow {

void run_exit_sequence(AppContext& context) {
  runtime_pool().wait_idle();
  context.sql.close_all();
}

}  // namespace quarrow
