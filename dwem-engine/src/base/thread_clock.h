// The CPU time the calling thread has run, for work ceilings that hold
// whatever else the machine runs.
#pragma once

#include <cstdint>

namespace dwem {

// Nanoseconds of CPU time this thread has run (user and system), from an
// arbitrary origin; costs a system call.
std::uint64_t thread_cpu_ns();

// Nanoseconds of a monotonic clock, from an arbitrary origin; cheap (no
// system call), so that it can tell when the thread's CPU time is worth
// reading again: a thread runs no more CPU time than passes.
std::uint64_t monotonic_ns();

}  // namespace dwem
