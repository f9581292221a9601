#pragma once
// The program's end as long file work sees it: the exit sequence announces the
// end first, and work that copies or unpacks many files or bytes (a restore's
// staging) checks between its chunks and stops, so that the program ends in
// its time limit instead of waiting for the work to run its course.
#include <functional>
#include <string_view>

namespace quarrow {

// What work cut short by the end answers; nobody reads it but a log.
inline constexpr std::string_view k_program_ending_text = "앱이 종료되는 중이라 작업을 멈췄습니다.";

// From now on program_is_ending() is true. Called by the exit sequence.
void announce_program_end();

// True once announce_program_end has been called; cheap enough for every chunk.
bool program_is_ending();

// What long work asks between its chunks besides the program's end (a
// learner's cancel, say): true once the work is to stop. May be empty.
using StopCheck = std::function<bool()>;

// True when the program is ending or `stop` says so.
bool work_is_stopped(const StopCheck& stop);

}  // namespace quarrow
