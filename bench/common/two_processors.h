// Benchmarks that claim a figure "on 2 cores" pin themselves, and so the
// programs they start, to the first two processors they may use.
#pragma once

#include <sched.h>

inline void pin_to_two_processors() {
  cpu_set_t usable, two;
  CPU_ZERO(&two);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return;
  int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  }
  if (kept == 2) sched_setaffinity(0, sizeof two, &two);
}
