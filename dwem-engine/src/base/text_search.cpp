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
#include <bit>
#include <cstdint>
#include <cstring>

namespace dwem {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::uint64_t word_at(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The first i in [from, to) where a[i] and b[i] differ, or to; eight bytes a
// step (the first byte of a word is its lowest).
std::size_t first_difference(const unsigned char* a, const unsigned char* b, std::size_t from, std::size_t to) {
  std::size_t i = from;
  for (; to - i >= 8; i += 8)
    if (const std::uint64_t d = word_at(a + i) ^ word_at(b + i)) return i + std::countr_zero(d) / 8;
  while (i < to && a[i] == b[i]) ++i;
  return i;
}

// Scanning down from `from` to `low`: the i whose byte before it, a[i - 1],
// differs from b[i - 1], or low when a and b agree on [low, from).
std::size_t last_difference(const unsigned char* a, const unsigned char* b, std::size_t from, std::size_t low) {
  std::size_t i = from;
  for (; i - low >= 8; i -= 8)
    if (const std::uint64_t d = word_at(a + i - 8) ^ word_at(b + i - 8)) return i - std::countl_zero(d) / 8;
  while (i > low && a[i - 1] == b[i - 1]) --i;
  return i;
}

struct Suffix {
  std::size_t start;
  std::size_t period;
};

// The start of the needle's greatest suffix in byte order (the smallest when
// kReversed) and that suffix's period, in one pass: a challenger suffix is
// compared with the best one found so far, offset by offset. The needle from
// the best start up to the byte compared repeats the period, so a run of
// equal bytes is one where each byte equals the one a period before it, and
// is skipped a word at a time.
template <bool kReversed>
Suffix greatest_suffix(std::string_view needle) {
  const unsigned char* x = bytes(needle);
  const std::size_t m = needle.size();
  std::size_t best = 0, challenger = 1, offset = 0, period = 1;
  while (challenger + offset < m) {
    const std::size_t at = challenger + offset;
    const std::size_t run = first_difference(x + period, x, at - period, m - period) + period - at;
    if (run > 0) {
      offset += run;
      challenger += offset / period * period;
      offset %= period;
      continue;
    }
    const unsigned char a = x[at];
    const unsigned char b = x[best + offset];
    if (kReversed ? a > b : a < b) {
      // The challenger loses here; every start up to this byte loses too.
      challenger = at + 1;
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
  if (y[j + cut] == at_cut) return true;  // dense cut bytes need no call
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
    const std::size_t i = first_difference(x, y + j, split_ + 1, m);
    if (i < m) {
      j += i - split_ + 1;
      continue;
    }
    if (last_difference(x, y + j, split_, 0) == 0) return j;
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
    const std::size_t i = first_difference(x, y + j, std::max(split_, memory), m);
    if (i < m) {
      j += i - split_ + 1;
      memory = 0;
      continue;
    }
    if (last_difference(x, y + j, split_, std::min(memory, split_)) <= memory) return j;
    j += period_;
    memory = m - period_;
  }
}

}  // namespace dwem
