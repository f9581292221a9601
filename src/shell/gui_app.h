#pragma once
namespace quarrow {
// The window program: single-instance guard, window with the page, event loop.
int run(int argc, char** argv);
// Start-up and restart stages on standard error, for the benchmarks in bench/
// (only with QUARROW_BENCH_PAINT set): "STAGE <name> <ms since the epoch>".
void mark_stage(const char* stage);
}  // namespace quarrow
