// DWEM_REGEX_CLOCK_SCALE, read once as the test program starts: a factor on
// the regular expressions' clock, on top of any scale a test sets. A run at
// 0.25 and one at 4 show that every answer a test expects near the ceiling
// holds on a machine four times slower or faster.
#include <cstdlib>

#include "py/regex/regex.h"

namespace {

const bool kClockFactorRead = [] {
  if (const char* factor = std::getenv("DWEM_REGEX_CLOCK_SCALE"); factor != nullptr && *factor != '\0')
    dwem::re_set_clock_factor(std::strtod(factor, nullptr));
  return true;
}();

}  // namespace
