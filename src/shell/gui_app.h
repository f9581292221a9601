#pragma once
namespace quarrow {
// The window program: single-instance guard, window with the page, event loop.
int run(int argc, char** argv);
}  // namespace quarrow
