/*
 * Reads two clocks as nanosecond counts, the CPU time of the calling thread and a cheap monotonic
 * time, each from the system's own call and 0 where a checked call fails.
 */
#include "base/thread_clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace dwem {

std::uint64_t thread_cpu_ns() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  auto ticks = [](const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) * 100;  // 100 ns ticks
#else
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
#endif
}

std::uint64_t coarse_monotonic_ns() {
#ifdef _WIN32
  // Milliseconds to nanoseconds; the count advances only with the system timer, so close calls can
  // return equal values.
  return GetTickCount64() * 1'000'000;
#else
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
#endif
}

}  // namespace dwem
