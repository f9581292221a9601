#pragma once
// quarrow-headless: the same start-up routine, dispatcher and SQL facility with no
// window, speaking JSON lines on standard input and output.
#include <istream>
#include <ostream>

namespace quarrow {

// Runs until end of input (exit status 0) or a committed restore.
int run_headless(int argc, char** argv);

}  // namespace quarrow
