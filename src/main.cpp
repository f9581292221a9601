/*
 * Passes the process arguments to quarrow::run and exits with its result.
 */
#include "shell/gui_app.h"

int main(int argc, char** argv) { return quarrow::run(argc, argv); }
