#include "shell/startup.h"

namespace quarrow {

void setup_app() {}

}  // namespace quarrow
