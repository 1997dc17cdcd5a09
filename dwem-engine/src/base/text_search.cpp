// The two-way search of Crochemore and Perrin. The needle is cut once at a
// critical position, where its local period is its period; each alignment
// compares the right half left to right, then the left half right to left.
// A mismatch in the right half shifts past the bytes that matched; a full
// right half followed by a mismatch shifts by the period. For a needle that
// repeats its period throughout, the bytes of the period already matched are
// remembered across such a shift, so no text byte is compared more than
// twice. Before each fresh alignment, memchr skips to the next place where
// the text has the needle's byte at the cut: the scan that makes a short
// needle cheap.
#include "base/text_search.h"

#include <algorithm>
#include <cstring>

namespace dwem {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

struct Suffix {
  std::size_t start;
  std::size_t period;
};

// The start of the needle's greatest suffix in byte order (the smallest when
// kReversed) and that suffix's period, in one pass: a challenger suffix is
// compared with the best one found so far, offset by offset.
template <bool kReversed>
Suffix greatest_suffix(std::string_view needle) {
  const unsigned char* x = bytes(needle);
  const std::size_t m = needle.size();
  std::size_t best = 0, challenger = 1, offset = 0, period = 1;
  while (challenger + offset < m) {
    const unsigned char a = x[challenger + offset];
    const unsigned char b = x[best + offset];
    if (a == b) {
      if (offset + 1 == period) {
        challenger += period;
        offset = 0;
      } else {
        ++offset;
      }
    } else if (kReversed ? a > b : a < b) {
      // The challenger loses here; every start up to this byte loses too.
      challenger += offset + 1;
      offset = 0;
      period = challenger - best;
    } else {
      best = challenger;
      challenger = best + 1;
      offset = 0;
      period = 1;
    }
  }
  return {best, period};
}

}  // namespace

TextSearch::TextSearch(std::string_view needle) : needle_(needle) {
  const std::size_t m = needle.size();
  if (m < 2) return;
  const Suffix by_order = greatest_suffix<false>(needle);
  const Suffix by_reverse = greatest_suffix<true>(needle);
  const Suffix& critical = by_order.start >= by_reverse.start ? by_order : by_reverse;
  split_ = critical.start;
  // The left half recurs one period later: the whole needle has that period.
  periodic_ = std::memcmp(needle.data(), needle.data() + critical.period, split_) == 0;
  period_ = periodic_ ? critical.period : std::max(split_, m - split_) + 1;
}

std::size_t TextSearch::find(std::string_view text, std::size_t from) const {
  const std::size_t m = needle_.size();
  if (from > text.size() || text.size() - from < m) return kNone;
  if (m == 0) return from;
  if (m == 1) {
    const void* hit = std::memchr(text.data() + from, needle_[0], text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : kNone;
  }
  return periodic_ ? find_periodic(text, from) : find_aperiodic(text, from);
}

namespace {

// Moves alignment j of a needle of m bytes to the first one at or after it
// whose byte at the cut equals the needle's there (none in between can
// match); false when no such alignment leaves room for the needle.
bool skip_to_cut(const unsigned char* y, std::size_t n, std::size_t m, std::size_t cut, unsigned char at_cut,
                 std::size_t& j) {
  if (j > n - m) return false;
  const void* hit = std::memchr(y + j + cut, at_cut, n - m - j + 1);
  if (!hit) return false;
  j = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - y) - cut;
  return true;
}

}  // namespace

std::size_t TextSearch::find_aperiodic(std::string_view text, std::size_t j) const {
  const unsigned char* x = bytes(needle_);
  const unsigned char* y = bytes(text);
  const std::size_t m = needle_.size();
  const std::size_t n = text.size();
  while (skip_to_cut(y, n, m, split_, x[split_], j)) {
    std::size_t i = split_ + 1;
    while (i < m && x[i] == y[i + j]) ++i;
    if (i < m) {
      j += i - split_ + 1;
      continue;
    }
    i = split_;
    while (i > 0 && x[i - 1] == y[i - 1 + j]) --i;
    if (i == 0) return j;
    j += period_;
  }
  return kNone;
}

std::size_t TextSearch::find_periodic(std::string_view text, std::size_t j) const {
  const unsigned char* x = bytes(needle_);
  const unsigned char* y = bytes(text);
  const std::size_t m = needle_.size();
  const std::size_t n = text.size();
  std::size_t memory = 0;  // bytes at the needle's start known to match at j
  for (;;) {
    if (memory == 0) {
      if (!skip_to_cut(y, n, m, split_, x[split_], j)) return kNone;
    } else if (j > n - m) {
      return kNone;
    }
    std::size_t i = std::max(split_, memory);
    while (i < m && x[i] == y[i + j]) ++i;
    if (i < m) {
      j += i - split_ + 1;
      memory = 0;
      continue;
    }
    i = split_;
    while (i > memory && x[i - 1] == y[i - 1 + j]) --i;
    if (i <= memory) return j;
    j += period_;
    memory = m - period_;
  }
}

}  // namespace dwem
