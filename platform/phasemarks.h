// Phase marks for measuring a run from outside: with the environment setting
// OVX_PHASE_MARKS=FILE, every MarkPhase appends one line to FILE:
//   <phase> <monotonic seconds> <user CPU seconds> <system CPU seconds> <minor faults>
// (the monotonic clock is the system-wide CLOCK_MONOTONIC, so a parent process can
// set the marks against its own start and end of the run; the CPU times and faults
// are the process's own so far). Without the setting a mark costs one test.
#pragma once

void MarkPhase(const char* phase);
