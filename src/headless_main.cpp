/*
 * Passes the process arguments to quarrow::run_headless and exits with its result.
 */
#include "shell/headless_host.h"

int main(int argc, char** argv) { return quarrow::run_headless(argc, argv); }
