#pragma once
// The application icon built into the program, for every window and the task bar.

namespace quarrow {

// Makes the built-in icon PNGs the default icon of the program's windows. A
// picture that cannot be decoded is reported on standard error and left out.
void use_built_in_window_icon();

}  // namespace quarrow
