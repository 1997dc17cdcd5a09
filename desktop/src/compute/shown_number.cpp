#include "compute/shown_number.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "num/number_text.h"

namespace qelmor {

namespace {

using dwem::is_ascii_digit;

constexpr int kShown = 6;  // significant digits
// The digits after the shown ones that decide the rounding; beyond them a
// text cannot be nearer a halfway point than half a unit in a double's last
// place without these reading 499999999 or 500000000.
constexpr int kDeciding = 9;
constexpr int kKept = kShown + kDeciding;
// A sign and the longest layout of six digits: in exponent form (which any
// exponent within +-300 takes) or positional.
constexpr std::size_t kRoom = 1 + std::max(dwem::laid_out_number_size(kShown, 300, kShown),
                                           dwem::laid_out_number_size(kShown, kShown - 1, kShown));


}  // namespace

std::optional<std::string> shown_number(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;

  // The whole part and the fraction.
  const char* const whole = p;
  while (p != end && is_ascii_digit(*p)) ++p;
  const char* const whole_end = p;
  const bool point = p != end && *p == '.';
  if (point) ++p;
  const char* const fraction = p;
  while (p != end && is_ascii_digit(*p)) ++p;
  const char* const fraction_end = p;

  // The significant digits, the first kKept of them (the rest read as
  // zeros), after the zeros that lead, which may run past the point.
  const char* first = whole;
  while (first != whole_end && *first == '0') ++first;
  int leading = static_cast<int>(first - whole);
  const bool in_whole = first != whole_end;
  if (!in_whole) {
    first = fraction;
    while (first != fraction_end && *first == '0') ++first;
    leading += static_cast<int>(first - fraction);
  }
  char digits[kKept];
  std::memset(digits, '0', kKept);
  int kept = 0;
  const auto keep = [&](const char* from, const char* to) {
    for (; from != to && kept < kKept; ++from) digits[kept++] = *from;
  };
  if (in_whole) {
    keep(first, whole_end);
    keep(fraction, fraction_end);
  } else {
    keep(first, fraction_end);
  }
  const bool any = whole_end != whole || fraction_end != fraction;
  int exponent = 0;
  const bool exponent_form = p != end && (*p == 'e' || *p == 'E');
  if (exponent_form) {
    ++p;
    const bool minus = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const char* const from = p;
    for (; p != end && is_ascii_digit(*p) && p - from < 4; ++p) exponent = 10 * exponent + (*p - '0');
    if (p == from) return std::nullopt;
    if (minus) exponent = -exponent;
  }
  if (p != end || !any || kept == 0 || (!point && !exponent_form)) return std::nullopt;
  // The exponent of the first significant digit.
  int e = static_cast<int>(whole_end - whole) - 1 - leading + exponent;
  if (e < -300 || e > 300) return std::nullopt;

  const char* const deciding = digits + kShown;
  if (std::memcmp(deciding, "499999999", kDeciding) == 0 || std::memcmp(deciding, "500000000", kDeciding) == 0) {
    return std::nullopt;
  }
  if (*deciding >= '5') {
    int k = kShown - 1;
    for (; k >= 0 && digits[k] == '9'; --k) digits[k] = '0';
    if (k >= 0) {
      ++digits[k];
    } else {
      digits[0] = '1';  // 999999.5 shows as 1e+06
      ++e;
    }
  }
  int shown = kShown;
  while (shown > 1 && digits[shown - 1] == '0') --shown;

  // Python's general format: positional from 1e-4 up to 10 ** the digits
  // shown, else an exponent of at least two digits.
  char out[kRoom];
  char* at = out;
  if (negative) *at++ = '-';
  at = dwem::lay_out_number(at, std::string_view(digits, static_cast<std::size_t>(shown)), e, kShown, false);
  return std::string(out, at);
}

}  // namespace qelmor
