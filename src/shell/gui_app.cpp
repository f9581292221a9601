#include "shell/gui_app.h"

namespace quarrow {
int run(int, char**) { return 0; }
}  // namespace quarrow
