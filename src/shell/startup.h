#pragma once
// The start-up routine: staged-restore swap, migration checksum repair, backdrop.
// Runs once before the page's first request; never stops the start.
namespace quarrow {

void setup_app();

}  // namespace quarrow
