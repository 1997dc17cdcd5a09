// Substring search. A scan finds the places where the text holds the
// needle's rarest byte (by a fixed table of how common each byte is in
// text) with memchr, checks the next rarest byte there, and only then
// compares the whole needle: in prose that skips past the blanks and common
// letters that a scan for the first byte stops at. Where that byte is dense
// in the text, or the needle nearly matches at its places ('qqqqqqqe' in a
// run of 'q'), the scan would stop or compare the needle at every byte; once
// that work outgrows the text passed, the two-way search of Crochemore and
// Perrin takes over, so that the whole stays linear.
//
// The two-way search cuts the needle once at a critical position, where its
// local period is its period; each alignment compares the right half left
// to right, then the left half right to left. A mismatch in the right half
// shifts past the bytes that matched; a full right half followed by a
// mismatch shifts by the period. For a needle that repeats its period
// throughout, the bytes of the period already matched are remembered across
// such a shift, so no text byte is compared more than twice. Before each
// fresh alignment, memchr skips to the next place where the text has the
// needle's byte at the cut.
#include "base/text_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/same_text.h"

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

// The critical factorisation: the needle's right half starts at `split`,
// and `period` is the needle's period when `periodic`, else the shift after
// a mismatch in the left half.
struct Cut {
  std::size_t split = 0;
  std::size_t period = 1;
  bool periodic = false;
};

// For a needle of one byte or more.
Cut critical_cut(std::string_view needle) {
  const Suffix by_order = greatest_suffix<false>(needle);
  const Suffix by_reverse = greatest_suffix<true>(needle);
  const Suffix& critical = by_order.start >= by_reverse.start ? by_order : by_reverse;
  Cut cut;
  cut.split = critical.start;
  // The left half recurs one period later: the whole needle has that period.
  cut.periodic = std::memcmp(needle.data(), needle.data() + critical.period, cut.split) == 0;
  cut.period = cut.periodic ? critical.period : std::max(cut.split, needle.size() - cut.split) + 1;
  return cut;
}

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

std::size_t find_aperiodic(std::string_view needle, const Cut& cut, std::string_view text, std::size_t j) {
  const unsigned char* x = bytes(needle);
  const unsigned char* y = bytes(text);
  const std::size_t m = needle.size();
  const std::size_t n = text.size();
  while (skip_to_cut(y, n, m, cut.split, x[cut.split], j)) {
    const std::size_t i = first_difference(x, y + j, cut.split + 1, m);
    if (i < m) {
      j += i - cut.split + 1;
      continue;
    }
    if (last_difference(x, y + j, cut.split, 0) == 0) return j;
    j += cut.period;
  }
  return kNone;
}

std::size_t find_periodic(std::string_view needle, const Cut& cut, std::string_view text, std::size_t j) {
  const unsigned char* x = bytes(needle);
  const unsigned char* y = bytes(text);
  const std::size_t m = needle.size();
  const std::size_t n = text.size();
  std::size_t memory = 0;  // bytes at the needle's start known to match at j
  for (;;) {
    if (memory == 0) {
      if (!skip_to_cut(y, n, m, cut.split, x[cut.split], j)) return kNone;
    } else if (j > n - m) {
      return kNone;
    }
    const std::size_t i = first_difference(x, y + j, std::max(cut.split, memory), m);
    if (i < m) {
      j += i - cut.split + 1;
      memory = 0;
      continue;
    }
    if (last_difference(x, y + j, cut.split, std::min(memory, cut.split)) <= memory) return j;
    j += cut.period;
    memory = m - cut.period;
  }
}

// The first occurrence at or after alignment j of a needle of one byte or
// more, in time linear in the text and the needle.
std::size_t find_two_way(std::string_view needle, std::string_view text, std::size_t j) {
  const Cut cut = critical_cut(needle);
  return cut.periodic ? find_periodic(needle, cut, text, j) : find_aperiodic(needle, cut, text, j);
}

// Bytes from the most common in the texts searched here (English prose,
// numbers, program text) to the least; a byte not listed is rarer still.
constexpr std::string_view kMostCommonFirst =
    " etaoinsrhldcu\nmfpgwyb,.vk01T2SAIC53-\"MPB94867()'EDRNHLWFGO:;/_=xU\tjYVK<>q*z[]{}+X&#%J!?QZ@$|\\^`~\r";

// How common each byte is, higher for more common. A UTF-8 lead byte counts
// as common as 'm' and a continuation byte as 'v': a text with accented
// letters has many, but its lead bytes come from a few values.
constexpr std::array<unsigned char, 256> byte_commonness() {
  std::array<unsigned char, 256> out{};
  const auto of = [](char c) { return static_cast<unsigned char>(kMostCommonFirst.size() - kMostCommonFirst.find(c)); };
  for (int b = 0x80; b < 0xc0; ++b) out[b] = of('v');
  for (int b = 0xc2; b < 0xf5; ++b) out[b] = of('m');
  for (char c : kMostCommonFirst) out[static_cast<unsigned char>(c)] = of(c);
  return out;
}

constexpr std::array<unsigned char, 256> kCommonness = byte_commonness();

}  // namespace

TextSearch::TextSearch(std::string_view needle) : needle_(needle) {
  const unsigned char* x = bytes(needle);
  const std::size_t m = needle.size();
  // A long needle's rare bytes are looked for at its two ends only, so that
  // making one costs no more than making a short one; any byte would find
  // the same occurrences.
  constexpr std::size_t kEnd = 128;
  const auto each_place = [&](auto visit) {
    const std::size_t head = m <= 2 * kEnd ? m : kEnd;
    for (std::size_t i = 0; i < head; ++i) visit(i);
    for (std::size_t i = std::max(head, m - kEnd); i < m; ++i) visit(i);
  };
  int least = 256;
  each_place([&](std::size_t i) {
    if (kCommonness[x[i]] < least) {
      least = kCommonness[x[i]];
      rare_ = i;
    }
  });
  // Of equally rare bytes the last is taken: the farther from the rarest, the
  // less its byte tells of the other's.
  least = 256;
  each_place([&](std::size_t i) {
    if (i != rare_ && kCommonness[x[i]] <= least) {
      least = kCommonness[x[i]];
      second_ = i;
    }
  });
}

std::size_t TextSearch::find(std::string_view text, std::size_t from) const {
  const std::size_t m = needle_.size();
  if (from > text.size() || text.size() - from < m) return kNone;
  if (m == 0) return from;
  const unsigned char* x = bytes(needle_);
  const unsigned char* y = bytes(text);
  if (m == 1) {
    const void* hit = std::memchr(y + from, x[0], text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - y) : kNone;
  }
  // The rarest byte's place in the text for alignment `from`, and one past
  // its place for the last alignment.
  const unsigned char* at = y + from + rare_;
  const unsigned char* const end = y + text.size() - m + rare_ + 1;
  // The work done at places that held no occurrence, in bytes compared: a
  // memchr call's worth for each, and the whole needle where both checked
  // bytes matched. It stays well below the text passed unless the rarest byte
  // is dense in this text or the needle nearly matches there; past twice the
  // text passed and some slack (enough for the cut), the two-way search goes
  // on from the next alignment.
  constexpr std::size_t kPlaceCost = 8;
  const std::size_t slack = 4 * m + 256;
  std::size_t spent = 0;
  while ((at = static_cast<const unsigned char*>(std::memchr(at, x[rare_], static_cast<std::size_t>(end - at))))) {
    const auto j = static_cast<std::size_t>(at - y) - rare_;
    if (y[j + second_] == x[second_]) {
      // Up to 16 bytes are compared in place: when occurrences are close, a
      // call costs more than the comparison.
      if (m <= 16 ? same_bytes(text.data() + j, needle_.data(), m) : std::memcmp(y + j, x, m) == 0) return j;
      spent += m;
    }
    spent += kPlaceCost;
    if (spent > 2 * (j - from) + slack) return find_two_way(needle_, text, j + 1);
    ++at;
  }
  return kNone;
}

std::size_t find_text_two_way(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size() || text.size() - from < needle.size()) return kNone;
  return needle.empty() ? from : find_two_way(needle, text, from);
}

}  // namespace dwem
