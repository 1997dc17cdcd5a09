// The CPU time the calling thread has run, for work ceilings that hold
// whatever else the machine runs.
#pragma once

#include <cstdint>

namespace dwem {

// Nanoseconds of CPU time this thread has run (user and system), from an
// arbitrary origin; costs a system call.
std::uint64_t thread_cpu_ns();

// Nanoseconds of a monotonic clock that moves in steps of a few
// milliseconds, from an arbitrary origin; the cheapest to read (neither a
// system call nor the time-stamp counter: about 20 ns, where the precise
// clock took 70 and the thread's CPU time 1.5 to 4 us on a virtual
// machine), so that it can tell often when the thread's CPU time is worth
// reading again: a thread runs no more CPU time than passes.
std::uint64_t coarse_monotonic_ns();

}  // namespace dwem
