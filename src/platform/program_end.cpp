/*
 * One process-wide atomic flag, set and never cleared, stops long work; relaxed loads suffice
 * because no other data depends on it.
 */
#include "platform/program_end.h"

#include <atomic>

namespace quarrow {
namespace {

std::atomic<bool> ending{false};

}  // namespace

void announce_program_end() { ending.store(true); }

bool program_is_ending() { return ending.load(std::memory_order_relaxed); }

bool work_is_stopped(const StopCheck& stop) { return program_is_ending() || (stop && stop()); }

}  // namespace quarrow
