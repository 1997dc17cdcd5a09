// The meter that runs inside a match: the clock that holds each operation
// to its ceiling, PCRE2's callouts, which charge the steps that their
// numbers and the compiled forms say (instrument.cpp placed them), the
// watch of PCRE2's cost for RE2, and the count of the start positions a
// search tries.
#include "py/regex/meter.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>

#include "base/saturating.h"
#include "base/thread_clock.h"
#include "base/word_lanes.h"
#include "py/regex/callouts.h"

namespace dwem {

using namespace meter_detail;

// The header states a search's own charge in eighths.
static_assert(StepMeter::kSearchEighths == kSearchSteps * kEighths);

namespace {

constexpr std::uint64_t kStepsBase = 50'000'000;
// A pass that tries each item a few times at each byte is answered.
constexpr std::uint64_t kLinearPasses = 4;
// Whatever the text, no operation runs longer than this many nanoseconds
// of CPU and, for each byte of its text, a hundred more or a few for each
// byte of the pattern, whichever is more: a few seconds of the costliest of
// them, so that a linear pass of a hundred nanoseconds a byte (a search with
// its callouts at every byte, a count of sixty lazy passes at every start)
// fits over the largest text, and a pass of a long pattern (a tokenizer of
// many alternatives) fits too. Under the
// sanitizers the same work takes longer: the JIT's code runs as fast, what
// it calls out to several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kSlowdown = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint64_t kSlowdown = 2;
#else
constexpr std::uint64_t kSlowdown = 1;
#endif
#else
constexpr std::uint64_t kSlowdown = 1;
#endif
constexpr std::uint64_t kCeilingNs = 3'000'000'000 * kSlowdown;
constexpr std::uint64_t kCeilingNsPerByte = 100 * kSlowdown;
constexpr std::uint64_t kCeilingNsPerPatternByte = 4 * kSlowdown;
constexpr std::uint64_t kCeilingNsPerMatch = 2'000 * kSlowdown;
// The meter looks at the clock every this many callouts (a look reads a
// coarse monotonic clock, about 20 ns), and before a scan once the
// scans since the last look may have read kScanRoom bytes (all the text
// after each, or up to a byte ahead that no scan of the pattern reads, or
// the run the watch read); other looks (between RE2's
// searches) read it every this many (a search weighs several); the thread's
// CPU time is read once this many nanoseconds have passed since the last
// reading.
constexpr std::uint32_t kCalloutsPerLook = 256;  // a power of two
static_assert((kCalloutsPerLook & (kCalloutsPerLook - 1)) == 0);
constexpr std::uint64_t kScanRoom = std::uint64_t{4} << 20;
// A scan is taken to read up to the first byte at least kLinesAhead bytes
// ahead that no scan reads; a line break, or one byte, is looked for
// kLineWindow bytes further at most, a blank or a set of bytes kBlankWindow.
constexpr std::size_t kLinesAhead = 1024;
constexpr std::size_t kLineWindow = std::size_t{1} << 16;
constexpr std::size_t kBlankWindow = 256;
constexpr std::uint32_t kClockLooks = 64;
// The next callout looks where the match has read this many bytes beyond
// all that its start position's callouts saw: what ran unseen may have
// taken a millisecond.
constexpr std::uint64_t kLookBytes = 1 << 16;
constexpr std::uint64_t kClockReadingNs = 5'000'000;
// The interpreter keeps every way back in a frame that holds the offsets of
// all groups, copied whole, on pages it may have to fault in: an item then
// takes about a step more for every group.
constexpr std::uint64_t kGroupsPerInterpretedStep = 1;
// What each engine would cost an operation that PCRE2 runs, in PCRE2's
// steps (about an instruction each). PCRE2: its steps, and for each callout
// some sixty more, which the callout takes to save the match's state and
// call out, beyond the steps it charges. RE2: a base (its searches' first
// DFA states), a few steps for each byte its DFA reads where no match is
// under way, a few dozen for each byte of every match, the one under way and
// those found (its DFA reads a match forward and back, often in more than
// one window, and the match's groups are found again), and about a thousand
// for each search (up to three searches of RE2's and PCRE2's for one match,
// each with its start). PCRE2's cost past RE2's hands the operation to RE2
// (see StepMeter::watch): a bounded scan tries its gap at every start
// position ([^\n]{0,100}! spends a few hundred steps a byte, a quoted text
// before a word it lacks, "[^"]*zebra, a callout a byte), and a lazy match
// calls out at every byte, where RE2 reads each byte once or twice; short
// matches (a word at a time) and counts under a repetition, which PCRE2's
// JIT runs in its own loops ((?:[ab]{1,20})*c), keep PCRE2.
constexpr std::uint64_t kHandOverBase = 1'000'000;
constexpr std::uint64_t kHandOverPerStart = 4;
constexpr std::uint64_t kHandOverPerMatchByte = 32;
constexpr std::uint64_t kHandOverPerSearch = 1024;
constexpr std::uint64_t kHandOverPerCallout = 64;
// A callout spends at least kCalloutSteps of the budget, and up to this
// many times as much of what the watch allows.
constexpr std::uint64_t kCalloutWatchScale = 1 + (kHandOverPerCallout + kCalloutSteps - 1) / kCalloutSteps;
// A template's expansion for one match reads each of its pieces twice, to
// size and to write them, a step and a half each time.
constexpr std::uint64_t kTemplatePieceSteps = 3;

// Each byte that a start position reads beyond the furthest it had read is
// granted this many passes over the pattern's items: work that reads far
// ahead from every start (a look-ahead to the line's end, a tempered token, a
// run of words up to the word sought) does the work of a scan of those bytes,
// where a blow-up reads the same few bytes in many ways.
constexpr std::uint64_t kReachPasses = 2;
constexpr std::size_t kReadAheadBytes = 16;

// The eighths of a step that an item takes on the JIT (1) or on the
// interpreter (more with every few capture groups).
std::uint64_t item_scale(const CompiledForms& forms, bool interpreted) {
  return interpreted ? 1 + forms.group_count / kGroupsPerInterpretedStep : 1;
}

std::uint64_t budget(const CompiledForms& forms, std::size_t text_size, bool interpreted) {
  const std::uint64_t pass = saturating_mul(forms.linear, item_scale(forms, interpreted));
  return saturating_add(kStepsBase, saturating_mul(kLinearPasses, saturating_mul(pass, text_size)));
}

// How many of the n bytes at p are a or b, read eight at a time: a search
// of a first code unit passes over the others as fast.
std::size_t count_bytes(const unsigned char* p, std::size_t n, unsigned char a, unsigned char b) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kLow7 = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t as = kOnes * a, bs = kOnes * b;
  // 1 in each byte of x that is zero, 0 in the others.
  auto zeros = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7) >> 7; };
  const bool one = a == b;
  std::size_t count = 0, i = 0;
  while (n - i >= 8) {
    // Each byte of `sums` counts up to 255.
    const std::size_t words = std::min<std::size_t>((n - i) / 8, 255);
    std::uint64_t sums = 0;
    for (std::size_t w = 0; w < words; ++w, i += 8) {
      std::uint64_t x;
      std::memcpy(&x, p + i, 8);
      sums += one ? zeros(x ^ as) : zeros(x ^ as) | zeros(x ^ bs);
    }
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FF;
    sums = (sums & kEven) + ((sums >> 8) & kEven);
    count += (sums * 0x0001000100010001) >> 48;
  }
  for (; i < n; ++i) count += static_cast<std::size_t>((p[i] == a) | (p[i] == b));
  return count;
}

}  // namespace

std::size_t StartPositions::tried(std::string_view text, std::size_t from, std::size_t to) const {
  std::size_t count = 0;
  switch (kind) {
    case Kind::Every: return to - from;
    case Kind::Anchored: return 0;
    case Kind::ByByte:
      if (units) {
        const auto [a, b] = *units;
        return count_bytes(reinterpret_cast<const unsigned char*>(text.data()) + from, to - from,
                           static_cast<unsigned char>(a), static_cast<unsigned char>(b));
      }
      for (std::size_t i = from; i < to; ++i) count += bytes[static_cast<unsigned char>(text[i])];
      return count;
    case Kind::AfterByte:
      if (from == 0 && to > 0) ++count;
      for (std::size_t i = from == 0 ? 1 : from; i < to; ++i) count += bytes[static_cast<unsigned char>(text[i - 1])];
      return count;
  }
  return to - from;
}

namespace {

std::uint64_t scaled(std::uint64_t ns, double scale) {
  const double product = static_cast<double>(ns) * scale;
  return product >= 0x1p63 ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(product);
}

// How far apart two positions of a text are: its length is far below 2^63,
// so that their difference's sign tells (fewer instructions than comparing
// them first).
std::uint64_t distance(std::size_t a, std::size_t b) {
  const auto d = static_cast<std::int64_t>(a - b);
  return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

// Where the run of `byte` in p[i, n) ends: read eight at a time where the
// first that differs can be told from the bits.
std::size_t run_end(const unsigned char* p, std::size_t i, std::size_t n, unsigned char byte) {
  const std::uint64_t bytes = lanes_of(byte);
  for (; n - i >= 8; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (x != bytes) return i + static_cast<std::size_t>(std::countr_zero(x ^ bytes)) / 8;
  }
  while (i < n && p[i] == byte) ++i;
  return i;
}

// The same past a block of the byte: by memcmp against one, a fraction of an
// instruction a byte.
[[gnu::noinline]] std::size_t long_run_end(const unsigned char* p, std::size_t i, std::size_t n,
                                           unsigned char byte) {
  constexpr std::size_t kBlock = 256;
  unsigned char block[kBlock];
  std::memset(block, byte, kBlock);
  while (n - i >= kBlock && std::memcmp(p + i, block, kBlock) == 0) i += kBlock;
  return run_end(p, i, n, byte);
}

// Where the run of `byte` from p on ends, before n bytes: most runs are
// short, and a long one (a watched y* over megabytes) goes on by blocks.
std::size_t run_length(const unsigned char* p, std::size_t n, unsigned char byte) {
  constexpr std::size_t kShort = 256;
  const std::size_t i = run_end(p, 0, std::min(n, kShort), byte);
  return i == kShort && n > kShort ? long_run_end(p, i, n, byte) : i;
}

// Where a watched scan from `at` ends, over the bytes that `bytes` marks
// kRuns; `kCounts`: adds to `begun` how many of them may begin what follows.
// Byte by byte, but past a few dozen bytes a run of one byte (y* over
// megabytes) is read at once.
template <bool kCounts>
std::size_t scan_run_end(const unsigned char* text, std::size_t at, std::size_t size,
                         const std::array<std::uint8_t, 256>& bytes, std::size_t& begun) {
  constexpr std::size_t kShortScan = 32;
  const std::size_t near = std::min(size, at + kShortScan);
  std::size_t end = at;
  for (std::uint8_t b; end < near && ((b = bytes[text[end]]) & ScanCharge::kRuns) != 0; ++end)
    if (kCounts) begun += b >> 1;
  if (end < near || end == size || (bytes[text[end]] & ScanCharge::kRuns) == 0) return end;
  const std::size_t run = run_length(text + end, size - end, text[end]);
  if (kCounts) begun += run * (bytes[text[end]] >> 1);
  end += run;
  for (std::uint8_t b; end < size && ((b = bytes[text[end]]) & ScanCharge::kRuns) != 0; ++end)
    if (kCounts) begun += b >> 1;
  return end;
}

}  // namespace

WorkClock::WorkClock(std::size_t text_size, std::size_t pattern_size, double scale)
    : ceiling_ns_(scaled(saturating_add(kCeilingNs,
                                        saturating_mul(std::max(kCeilingNsPerByte,
                                                                saturating_mul(kCeilingNsPerPatternByte, pattern_size)),
                                                       text_size)),
                         scale)),
      match_ns_(scaled(kCeilingNsPerMatch, scale)),
      countdown_(kClockLooks) {}

bool WorkClock::look() {
  countdown_ = kClockLooks;
  ++looks_;
  const std::uint64_t now = coarse_monotonic_ns();
  if (!begun_) {
    // The work before the first look is a few hundred callouts at most.
    begun_ = true;
    started_ns_ = thread_cpu_ns();
    next_reading_ = now + kClockReadingNs;
    return true;
  }
  if (now < next_reading_) return spent_ns_ <= ceiling_ns_;
  // The thread ran no longer than has passed: the ceiling is not read again
  // before it could be met.
  spent_ns_ = thread_cpu_ns() - started_ns_;
  if (spent_ns_ > ceiling_ns_) return false;
  next_reading_ = now + std::min(kClockReadingNs, ceiling_ns_ - spent_ns_);
  return true;
}

bool WorkClock::ran_a_quarter() {
  if (!begun_) {
    look();
    return false;
  }
  spent_ns_ = thread_cpu_ns() - started_ns_;
  return spent_ns_ >= ceiling_ns_ / 4;
}

// While the watch looks, the steps in a callout's number where it is one
// after an item, counted or not, of a short charge; kLongCharge for the
// others. One load tells it.
constexpr std::array<std::uint8_t, 256> kWatchedSteps = [] {
  std::array<std::uint8_t, 256> steps{};
  for (std::uint32_t number = 0; number < steps.size(); ++number) {
    const bool after_item = number >> kKindShift == kAfterItem || number >> kKindShift == kAfterCounted;
    steps[number] = static_cast<std::uint8_t>(after_item ? number & kLongCharge : kLongCharge);
  }
  return steps;
}();

StepMeter::StepMeter(const CompiledForms& forms, std::size_t text_size, bool interpreted, WorkClock& clock)
    : forms_(&forms),
      clock_(&clock),
      per_byte_(std::min<std::uint64_t>(forms.per_byte, UINT32_MAX)),
      reference_byte_eighths_(forms.reference_byte_eighths),
      left_(saturating_mul(kEighths, budget(forms, text_size, interpreted))),
      budget_(left_),
      callouts_end_(kCalloutsPerLook),
      to_turn_(kCalloutsPerLook),
      scan_room_(kScanRoom),
      watched_steps_(kWatchedSteps) {
  set_form(0, interpreted);
}

std::uint64_t StepMeter::charged_steps() const {
  const std::uint64_t eighths = budget_ - (left_ + reserve_) + spent_grants_ + (counted_given_ - granted_) +
                                (reach_given_ - reach_lapsed_ - reach_left_);
  return eighths / kEighths;
}

void StepMeter::close_grants(bool counted) {
  reach_lapsed_ += reach_left_;
  reach_left_ = 0;
  if (!counted) return;
  spent_grants_ += counted_given_ - granted_;
  counted_given_ = granted_ = 0;
}

void StepMeter::set_form(std::size_t prefix, bool interpreted) {
  prefix_ = prefix;
  const std::uint64_t scale = item_scale(*forms_, interpreted);
  item_eighths_ = kEighths * scale;
  callout_eighths_ = kEighths * kCalloutSteps + copied_groups_eighths(*forms_, interpreted);
  static_assert(std::tuple_size_v<decltype(short_charges_)> == kLongCharge + 1);
  for (std::uint64_t steps = 0; steps < short_charges_.size(); ++steps)
    short_charges_[steps] = item_eighths_ * steps + callout_eighths_;
  unseen_eighths_ = saturating_mul(forms_->unseen_at_start, scale);
  each_start_eighths_ = saturating_add(saturating_mul(forms_->each_start, item_eighths_), callout_eighths_);
  start_grant_ = grant();
  set_reach(reach_grant());
}

std::uint64_t StepMeter::grant() const {
  if (watching_) return 0;
  const CountedPasses& counted = forms_->counted;
  return saturating_add(saturating_add(saturating_mul(counted.items, item_eighths_),
                                       saturating_mul(counted.callouts, callout_eighths_)),
                        saturating_mul(counted.bytes, per_byte_));
}

std::uint64_t StepMeter::reach_grant() const {
  if (watching_) return 0;
  return std::min<std::uint64_t>(saturating_mul(kReachPasses, saturating_mul(forms_->linear, item_eighths_)),
                                 UINT32_MAX);
}

void StepMeter::set_reach(std::uint64_t eighths) {
  reach_eighths_ = eighths;
  start_reach_ = kReadAheadBytes * eighths;
  far_step_ = eighths != 0 ? kReadAheadBytes : kNoReach;
}

void StepMeter::watch(std::size_t origin, std::uint64_t start_steps) {
  watching_ = true;
  watch_base_ = std::max(kHandOverBase, start_steps);
  hand_over_ = false;
  left_ += reserve_;
  reserve_ = 0;
  watched_from_ = left_;
  origin_ = started_ = reached_ = origin;
  reach_start_ = SIZE_MAX;
  found_bytes_ = searches_ = 0;
  found_end_ = 0;
  watch_callouts_ = callouts();
  close_grants();
  start_grant_ = 0;
  set_reach(0);
  far_ = SIZE_MAX;
  // The first look comes at the base.
  past_checkpoint(0, false);
}

void StepMeter::stop_watching() {
  watching_ = false;
  hand_over_ = false;
  left_ += reserve_;
  reserve_ = 0;
  start_grant_ = grant();
  set_reach(reach_grant());
}

bool StepMeter::past_checkpoint(std::uint64_t eighths, bool may_hand_over) {
  std::uint64_t total = left_ + reserve_;
  if (eighths > total || !clock_->within()) {
    left_ = reserve_ = 0;
    return false;
  }
  total -= eighths;
  left_ = total;
  reserve_ = 0;
  if (!watching_) return true;
  // The bytes the operation's start positions have moved over, and those
  // the match under way has read beyond (one long match reads on from a
  // single start).
  if (start_ != SIZE_MAX) {
    started_ = std::max(started_, start_);
    if (std::max(start_, last_) > reached_) {
      reached_ = std::max(start_, last_);
      reach_start_ = start_;
    }
  }
  const std::uint64_t work =
      saturating_add(watched_from_ - total, saturating_mul(kEighths * kHandOverPerCallout, callouts() - watch_callouts_));
  const std::uint64_t starts = started_ > origin_ ? started_ - origin_ : 0;
  // The match under way reads from its start on, or from the end of the
  // last match found (counted in found_bytes_). While it goes on from the
  // start position that read furthest, it counts twice: a hand-over drops
  // PCRE2's work on it, and RE2 reads it again. Where later start positions
  // read the same bytes again ((\w+) zzz over a long word), RE2, which reads
  // them once, is the one to take it.
  const std::size_t from = std::max(started_, found_end_);
  const std::uint64_t way = reached_ > from ? reached_ - from : 0;
  const std::uint64_t matched = start_ == reach_start_ ? 2 * way : way;
  const std::uint64_t allowed =
      kEighths * saturating_add(saturating_add(watch_base_, saturating_mul(kHandOverPerStart, starts)),
                                saturating_add(saturating_mul(kHandOverPerMatchByte, matched + found_bytes_),
                                               saturating_mul(kHandOverPerSearch, searches_)));
  if (work > allowed) {
    if (may_hand_over) {
      hand_over_ = true;
      return false;
    }
    // A search's or a template's charge: the next callout looks again.
    left_ = 0;
    reserve_ = total;
    return true;
  }
  // The next look comes before the callouts under way can pass what the
  // watch allows.
  if ((allowed - work) / kCalloutWatchScale < total) {
    left_ = (allowed - work) / kCalloutWatchScale;
    reserve_ = total - left_;
  }
  return true;
}

// The common callout, after an item, is charged inline; the others and a
// long charge add theirs out of line.
namespace {

// Whether every scan of the forms stops at some byte that none reads.
bool scans_stop(const CompiledForms& forms) { return forms.scan_stops.any(); }

}  // namespace

StepMeter::Callout StepMeter::callout_for(const CompiledForms& forms) {
  if (scans_stop(forms)) return forms.counted.callouts > 0 ? &callout<true, true> : &callout<false, true>;
  return forms.counted.callouts > 0 ? &callout<true, false> : &callout<false, false>;
}

StepMeter::Callout StepMeter::callout_function() const {
  return watching_ ? &watched_callout : callout_for(*forms_);
}

inline bool StepMeter::short_scan(const pcre2_callout_block& block, bool rereads) const {
  return (!rereads || !watching_) && (block.callout_number & kLongCharge) != kLongCharge;
}

template <bool kGrants, bool kUncommon>
[[gnu::always_inline]] inline int StepMeter::charge_item(const pcre2_callout_block& block, std::size_t at,
                                                         std::uint64_t added) {
  const std::uint64_t moved = distance(at, last_);
  last_ = at;
  const std::uint32_t number = block.callout_number;
  const std::uint64_t steps = number & kLongCharge;
  // A text, the per-byte cost and an item's eighths each stay below 2^32,
  // the steps below 2^5 and a callout's own eighths below 2^20: no overflow.
  std::uint64_t eighths = saturating_add(short_charges_[steps] + per_byte_ * moved, added);
  if (kUncommon && (number >= kBeforeBackReference << kKindShift || steps == kLongCharge))
    eighths = saturating_add(eighths, more_eighths(block, moved == 0));
  // A counted repetition of one item spends what its start position was
  // granted for it first.
  if (kGrants && granted_ != 0 && number >> kKindShift == kAfterCounted && pay_from(granted_, eighths)) return 0;
  // Then what reading ahead has earned.
  return charge_past_reach(eighths);
}

// The scan may read to the text's end, unseen: where the scans since the
// clock's last look may have read more than kScanRoom bytes, it looks again.
// So scans of a few bytes, the most common, look as rarely as other
// callouts, and one over a long text at every scan, unless a line break or a
// blank ahead bounds it or the watch read it.
bool StepMeter::scan_within(std::uint64_t read) {
  if (read <= scan_room_) {
    scan_room_ -= read;
    return true;
  }
  scan_room_ = kScanRoom;
  return clock_->look();
}

void StepMeter::find_line(const pcre2_callout_block& block) {
  // A byte a little ahead that no scan of the pattern reads (a blank, a
  // line break, or for \s* any other): a scan before it stops there at the
  // latest. Words and short lines are passed over a few at a time, so that
  // the scans look for one once in many. It is looked for a window at a
  // time, each past the last, as the start positions move on: no byte is
  // read twice, and a run of bytes that the scans read, longer than the
  // window, is read as the text's end.
  const std::bitset<256>& stops = forms_->scan_stops;
  const std::size_t size = block.subject_length;
  const std::size_t from = std::min(block.current_position + kLinesAhead, size);
  const PCRE2_UCHAR* const text = block.subject;
  const bool blanks = stops[' '], lines = stops['\n'];
  // One byte is found by memchr over a long window; a set of them byte by
  // byte over a short one, where one of them is common (\S after \s*).
  const bool one = !blanks && !lines && stops.count() == 1;
  const std::size_t window = std::min(size - from, lines || one ? kLineWindow : kBlankWindow);
  const void* found = nullptr;
  if (blanks) found = std::memchr(text + from, ' ', std::min(window, kBlankWindow));
  if (found == nullptr && lines) found = std::memchr(text + from, '\n', window);
  if (!blanks && !lines) {
    if (one) {
      std::size_t byte = 0;
      while (!stops[byte]) ++byte;
      found = std::memchr(text + from, static_cast<int>(byte), window);
    } else {
      const PCRE2_UCHAR* const end = text + from + window;
      for (const PCRE2_UCHAR* p = text + from; p < end; ++p)
        if (stops[*p]) {
          found = p;
          break;
        }
    }
  }
  if (found != nullptr) {
    line_end_ = static_cast<std::size_t>(static_cast<const PCRE2_UCHAR*>(found) - text);
    line_stop_ = line_end_ + 1;
  } else {
    line_end_ = size;
    line_stop_ = from + window + 1;
  }
}

template <bool kGrants, bool kLines>
int StepMeter::other_callout(const pcre2_callout_block* block, StepMeter* meter) {
  // The commonest of the other kinds, charged here or reached by a jump: at
  // each start, the items up to the next callout, whatever the match under
  // way has read (the counted passes among them run unseen); a scan; a back
  // reference.
  switch (block->callout_number >> kKindShift) {
    case kEachStart: return meter->charge(meter->each_start_eighths_);
    case kBeforeScan: return scan_callout<kGrants, true, kLines>(block, meter);
    case kBeforeLoneScan: return scan_callout<kGrants, false, kLines>(block, meter);
    case kBeforeBackReference: return before_reference<kGrants>(block, meter);
    default: return uncommon_callout<kGrants>(block, meter);
  }
}

template <bool kGrants, bool kLines>
int StepMeter::callout(pcre2_callout_block* block, void* data) {
  StepMeter& meter = *static_cast<StepMeter*>(data);
  const std::uint32_t number = block->callout_number;
  std::size_t start = block->start_match;
  // PCRE2 writes the block's fields one by one just before the call: a
  // load of two at once, which the compiler would make of the loads of
  // both positions, cannot take them from those writes and waits for both
  // to land.
  asm("" : "+r"(start));
  const std::size_t at = block->current_position;
  // The count of callouts, which the watch keeps anyway, tells when to look
  // at the clock. The clock's turn and the callouts of other kinds are
  // decided out of line, so that the common one calls nothing and saves no
  // registers.
  if (--meter.to_turn_ == 0) [[unlikely]]
    return uncommon_callout<kGrants>(block, &meter);
  // Where no counted passes are granted, one comparison tells the common
  // callout: after an item, with its charge in its number. (A callout after
  // a counted repetition, if any, is charged the same out of line.)
  constexpr std::uint32_t kCommonBelow = kGrants ? kBeforeBackReference << kKindShift : kLongCharge;
  if (number >= kCommonBelow) [[unlikely]]
    return other_callout<kGrants, kLines>(block, &meter);
  if (kGrants && (number & kLongCharge) == kLongCharge) [[unlikely]]
    return uncommon_callout<kGrants>(block, &meter);
  // A new start position: what the match moved over and read ahead counts
  // from there. The JIT does not flag the first callout of a start, so the
  // start itself tells.
  if (start != meter.start_) [[unlikely]] {
    // A meter that grants counted passes sets up more at a new start than
    // the common path has registers for.
    if constexpr (kGrants) return uncommon_item<kGrants>(block, &meter);
    meter.begin_start(start, kGrants);
  }
  if (at > meter.far_) [[unlikely]]
    meter.read_ahead(at);
  return meter.charge_item<kGrants, false>(*block, at);
}

int StepMeter::watched_callout(pcre2_callout_block* block, void* data) {
  StepMeter& meter = *static_cast<StepMeter*>(data);
  const std::uint32_t number = block->callout_number;
  std::size_t start = block->start_match;
  asm("" : "+r"(start));  // as in callout()
  const std::size_t at = block->current_position;
  if (--meter.to_turn_ == 0) [[unlikely]]
    return uncommon_callout<false>(block, &meter);
  // The watch grants neither counted passes nor reads ahead (watch() closed
  // them, and a start position is granted none): a callout after a counted
  // repetition charges as one after any item, nothing is paid from a grant,
  // and a new start position moves only where the match stands.
  const std::uint32_t steps = meter.watched_steps_[number];  // PCRE2's numbers are below 256
  if (steps == kLongCharge) [[unlikely]] {
    // A scan that later start positions read again is the watch's to see.
    if (number >> kKindShift == kBeforeScan) return watched_scan(block, &meter);
    return other_callout<false, false>(block, &meter);
  }
  if (start != meter.start_) [[unlikely]]
    meter.start_ = meter.last_ = start;
  const std::uint64_t moved = distance(at, meter.last_);
  meter.last_ = at;
  return meter.charge(meter.short_charges_[steps] + meter.per_byte_ * moved);
}

template <bool kGrants>
int StepMeter::uncommon_callout(const pcre2_callout_block* block, StepMeter* meter) {
  // Each way on is a tail call, so that none saves registers.
  if (meter->to_turn_ == 0) return clock_turn<kGrants>(block, meter);
  return other_kinds<kGrants>(block, meter);
}

template <bool kGrants>
int StepMeter::clock_turn(const pcre2_callout_block* block, StepMeter* meter) {
  meter->to_turn_ = kCalloutsPerLook;
  meter->callouts_end_ += kCalloutsPerLook;
  meter->scan_room_ = kScanRoom;
  if (!meter->clock_->look()) return PCRE2_ERROR_MATCHLIMIT;
  return other_kinds<kGrants>(block, meter);
}

template <bool kGrants>
int StepMeter::other_kinds(const pcre2_callout_block* block, StepMeter* meter) {
  const std::uint32_t number = block->callout_number;
  if (number < kAtStart << kKindShift) return uncommon_item<kGrants>(block, meter);
  // At each start, the items up to the next callout, whatever the match
  // under way has read: the counted passes among them run unseen.
  if (number >= kEachStart << kKindShift) return meter->charge(meter->each_start_eighths_);
  const bool lines = scans_stop(*meter->forms_);
  if (number >= kBeforeLoneScan << kKindShift)
    return lines ? scan_callout<kGrants, false, true>(block, meter) : scan_callout<kGrants, false, false>(block, meter);
  if (number >= kBeforeScan << kKindShift)
    return lines ? scan_callout<kGrants, true, true>(block, meter) : scan_callout<kGrants, true, false>(block, meter);
  return meter->charge_start(*block);
}

template <bool kGrants, bool kRereads, bool kLines>
int StepMeter::scan_callout(const pcre2_callout_block* block, StepMeter* meter) {
  // scan_within() on its common path, which one comparison with the short
  // charge's leaves: the rest, out of line, looks at the room again. Past
  // the line break found last, what it may read wraps past the room, and
  // the next is found out of line.
  const std::size_t at = block->current_position;
  const std::uint64_t read = (kLines ? meter->line_end_ : block->subject_length) - at;
  if (read > meter->scan_room_ || !meter->short_scan(*block, kRereads)) [[unlikely]] {
    if (kLines && at >= meter->line_stop_) return meter->charge_scan_off_line(*block, kGrants, kRereads);
    return meter->charge_scan(*block, kGrants, kRereads, read);
  }
  meter->scan_room_ -= read;
  return meter->charge_scan_looked<false>(*block, kGrants, kRereads);
}

template <bool kGrants>
[[gnu::always_inline]] inline std::size_t StepMeter::reach(const pcre2_callout_block& block) {
  // Loaded alone, as in the callout itself.
  std::size_t start = block.start_match;
  asm("" : "+r"(start));
  if (start != start_) begin_start(start, kGrants);
  const std::size_t at = block.current_position;
  if (at > far_) read_ahead(at);
  return at;
}

template <bool kGrants>
int StepMeter::before_reference(const pcre2_callout_block* block, StepMeter* meter) {
  if ((block->callout_number & kLongCharge) == kLongCharge) return uncommon_item<kGrants>(block, meter);
  const std::uint64_t compared = meter->reference_eighths(*block);
  const std::size_t at = meter->reach<kGrants>(*block);
  return meter->charge_item<kGrants, false>(*block, at, compared);
}

template <bool kGrants>
int StepMeter::uncommon_item(const pcre2_callout_block* block, StepMeter* meter) {
  return meter->charge_item<kGrants, true>(*block, meter->reach<kGrants>(*block));
}

int StepMeter::overspent(std::uint64_t eighths) {
  return past_checkpoint(eighths, true) ? 0 : refusal();
}

int StepMeter::charge_start(const pcre2_callout_block& block) {
  // A pass over the pattern, PCRE2's own steps, and a scan to the end of
  // the text, which PCRE2's steps do not count.
  const std::uint64_t rest = block.subject_length - block.current_position;
  started_ = std::max(started_, block.start_match);
  const std::uint64_t items = forms_->weight + limit_at_a_start(forms_->weight);
  return charge(saturating_add(saturating_mul(item_eighths_, items), callout_eighths_ + kEighths * rest));
}

int StepMeter::charge_scan_off_line(const pcre2_callout_block& block, bool grants, bool rereads) {
  find_line(block);
  return charge_scan(block, grants, rereads, line_end_ - block.current_position);
}

int StepMeter::charge_scan(const pcre2_callout_block& block, bool grants, bool rereads, std::uint64_t read) {
  // The watch reads the scan's bytes itself, and counts those toward the
  // clock's look.
  if (watching_ && rereads) return charge_scan_looked<true>(block, grants, rereads);
  if (!scan_within(read)) return PCRE2_ERROR_MATCHLIMIT;
  if (short_scan(block, rereads)) return charge_scan_looked<false>(block, grants, rereads);
  return charge_scan_looked<true>(block, grants, rereads);
}

int StepMeter::watched_scan(const pcre2_callout_block* block, StepMeter* meter) {
  // As charge_scan() charges it where nothing is granted: no start position
  // is granted reads ahead, nor a new one anything to fold.
  if (block->start_match != meter->start_) meter->start_ = meter->last_ = block->start_match;
  const std::size_t at = block->current_position;
  const std::uint64_t moved = distance(at, meter->last_);
  meter->last_ = at;
  const std::size_t place = block->pattern_position - meter->prefix_;
  std::uint64_t steps = block->callout_number & kLongCharge;
  if (steps == kLongCharge) steps = meter->long_charge(place);
  std::size_t end = 0;
  const std::uint64_t eighths =
      saturating_add(meter->long_scan_eighths(moved, steps), meter->watched_scan_eighths(*block, place, steps, end));
  // Over a long text the scans after most start positions read a few bytes
  // each, where all the text after them would call for a look at each.
  if (!meter->scan_within(end - at)) return PCRE2_ERROR_MATCHLIMIT;
  meter->last_ = end;
  return meter->charge(eighths);
}

inline std::uint64_t StepMeter::long_scan_eighths(std::uint64_t moved, std::uint64_t steps) const {
  return saturating_add(callout_eighths_ + kEighths * kScanSteps + saturating_mul(per_byte_, moved),
                        saturating_mul(item_eighths_, steps));
}

template <bool kFull>
[[gnu::always_inline]] inline int StepMeter::charge_scan_looked(const pcre2_callout_block& block, bool grants,
                                                                bool rereads) {
  if (block.start_match != start_) begin_start(block.start_match, grants);
  const std::size_t at = block.current_position;
  if (at > far_) read_ahead(at);
  const std::uint64_t moved = distance(at, last_);
  last_ = at;
  std::uint64_t steps = block.callout_number & kLongCharge;
  std::size_t place = 0;
  if (kFull) {
    place = block.pattern_position - prefix_;
    if (steps == kLongCharge) steps = long_charge(place);
  }
  // A short charge has the bounds of charge_item's: no overflow.
  std::uint64_t eighths = kFull ? long_scan_eighths(moved, steps)
                                : short_charges_[steps] + kEighths * kScanSteps + per_byte_ * moved;
  // Scans that read the text once in all, as RE2 would, are not watched.
  if (kFull && watching_ && rereads) {
    std::size_t end = 0;
    eighths = saturating_add(eighths, watched_scan_eighths(block, place, steps, end));
    if (!scan_within(end - at)) return PCRE2_ERROR_MATCHLIMIT;
    if (end > far_) read_ahead(end);
    last_ = end;
  }
  return charge_past_reach(eighths);
}

inline std::uint64_t StepMeter::watched_scan_eighths(const pcre2_callout_block& block, std::size_t place,
                                                    std::uint64_t steps, std::size_t& scan_end) {
  const std::size_t at = block.current_position, size = block.subject_length;
  const PCRE2_UCHAR* text = block.subject;
  // Most patterns hold one scan, found once.
  const ScanCharge* scan = last_scan_;
  if (scan == nullptr || scan->at != place) {
    const std::vector<ScanCharge>& scans = forms_->scans;
    const auto found = std::lower_bound(scans.begin(), scans.end(), place,
                                        [](const ScanCharge& c, std::size_t a) { return c.at < a; });
    scan = found != scans.end() && found->at == place ? &*found : nullptr;
    if (scan != nullptr) last_scan_ = scan;
  }
  // The commonest: it stops at once (y* before z), where it reads a byte,
  // and what follows may begin there at most: it gives nothing back.
  if (scan != nullptr && (at == size || (scan->bytes[text[at]] & ScanCharge::kRuns) == 0)) {
    scan_end = at;
    const std::uint64_t tried = saturating_add(item_eighths_, scan->byte_eighths);
    return scan->first == 256 ? saturating_add(tried, kEighths * kGiveBackSteps) : tried;
  }
  // How far the repetition may read, as far as its bytes go on, and how
  // many of those bytes, and of the one it stops at, may begin what follows
  // it: it gives each back to try that once more, its first item and up to
  // the next callout. Not found: to the text's end, every byte.
  std::size_t end = size;
  std::uint64_t byte_eighths = per_byte_;
  std::size_t begun = SIZE_MAX;  // every byte, until counted
  if (scan != nullptr) {
    byte_eighths = scan->byte_eighths;
    const std::array<std::uint8_t, 256>& bytes = scan->bytes;
    if (scan->stop < 0 && scan->first == 256) {
      // Only its run: what follows may begin at every byte.
      std::size_t unused = 0;
      end = scan_run_end<false>(text, at, size, bytes, unused);
    } else if (scan->stop < 0) {
      // Its run and the bytes that may begin what follows, read at once.
      std::size_t runs_begun = 0;
      end = scan_run_end<true>(text, at, size, bytes, runs_begun);
      if (end < size) runs_begun += bytes[text[end]] >> 1;
      begun = runs_begun;
    } else {
      if (scan->stop < 256) {
        const void* found = std::memchr(text + at, scan->stop, size - at);
        if (found != nullptr) end = static_cast<std::size_t>(static_cast<const PCRE2_UCHAR*>(found) - text);
      }
      const std::size_t tried_end = std::min(end + 1, size);
      if (scan->first >= 0 && scan->first < 256) {
        const auto first = static_cast<unsigned char>(scan->first);
        begun = count_bytes(text + at, tried_end - at, first, first);
      } else if (scan->first < 0) {
        begun = 0;
        for (std::size_t i = at; i < tried_end; ++i) begun += bytes[text[i]] >> 1;
      }
    }
  }
  // Where what follows may begin at any byte, the JIT steps back and tries
  // it at each.
  std::uint64_t per_position = saturating_add(item_eighths_, byte_eighths);
  if (begun == SIZE_MAX) {
    begun = end - at + 1;
    per_position = saturating_add(per_position, kEighths * kGiveBackSteps);
  }
  scan_end = end;
  // The items after it once are charged already.
  return saturating_add(saturating_mul(per_position, end - at + 1),
                        saturating_mul(saturating_mul(item_eighths_, steps), begun > 0 ? begun - 1 : 0));
}

inline void StepMeter::begin_start(std::size_t start, bool grants) {
  start_ = last_ = start;
  // A start position is granted its first few bytes at once, without
  // counting how far it reads: most matches and tries read no further, and
  // one that reads a few bytes in a few passes (lazy fields of twenty bytes,
  // each byte a callout) does linear work, however heavy. Where nothing is
  // granted for reading ahead, no callout counts it. What the last start
  // position left of its grant lapses.
  far_ = start + far_step_;
  close_grants(grants);
  reach_left_ = start_reach_;
  reach_given_ += start_reach_;
  if (grants) counted_given_ = granted_ = start_grant_;
}

inline void StepMeter::read_ahead(std::size_t at) {
  // What ran unseen may have read far ahead (the runs of a loop's passes):
  // the next callout looks at the clock. (The watch, which counts the
  // callouts, grants no reads ahead.)
  if (at - far_ >= kLookBytes) {
    // The count goes on to a multiple of kCalloutsPerLook, where the turn is.
    callouts_end_ = (callouts() | (kCalloutsPerLook - 1)) + 1;
    to_turn_ = 1;
  }
  // Granted a few bytes beyond, so that a match that reads a byte at a time
  // (a lazy repetition) earns its grant at one callout in several: as many
  // bytes as the first that earn nothing.
  at += kReadAheadBytes;
  const std::uint64_t earned = (at - far_) * reach_eighths_;
  reach_left_ = saturating_add(reach_left_, earned);
  reach_given_ += earned;
  far_ = at;
}

std::size_t StepMeter::affordable_positions() const {
  return unseen_eighths_ == 0 ? SIZE_MAX : (left_ + reserve_) / unseen_eighths_;
}

bool StepMeter::charge_template(std::size_t pieces) {
  return spend_unwatched(saturating_mul(kEighths * kTemplatePieceSteps, pieces));
}

inline std::uint64_t StepMeter::more_eighths(const pcre2_callout_block& block, bool stayed) {
  const std::uint64_t steps = block.callout_number & kLongCharge;
  std::uint64_t eighths = 0;
  if (steps == kLongCharge) eighths = saturating_mul(item_eighths_, long_charge(block.pattern_position - prefix_) - steps);
  const std::size_t at = block.current_position;
  switch (block.callout_number >> kKindShift) {
    case kBeforeCall:
      // Before each call the JIT looks back over the calls entered at the
      // same position, to catch a recursion that never moves on.
      calls_here_ = stayed && at == calls_at_ ? calls_here_ + 1 : 1;
      calls_at_ = at;
      return saturating_add(eighths,
                            saturating_mul(item_eighths_, saturating_add(forms_->weight, kCallSteps + calls_here_)));
    case kBeforeBackReference: return saturating_add(eighths, reference_eighths(block));
    default: return eighths;
  }
}

inline std::uint64_t StepMeter::reference_eighths(const pcre2_callout_block& block) const {
  // An unset group's offsets are both PCRE2_UNSET, the largest; a group
  // that ends before it starts (\K in a look-ahead) holds nothing, its
  // length negative as a signed one (offsets are far below 2^63).
  std::int64_t longest = 0;
  const PCRE2_SIZE* const end = block.offset_vector + 2 * std::size_t{block.capture_top};
  for (const PCRE2_SIZE* group = block.offset_vector + 2; group < end; group += 2)
    longest = std::max(longest, static_cast<std::int64_t>(group[1] - group[0]));
  const std::uint64_t compared =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(longest), block.subject_length - block.current_position);
  return kEighths * kBackReferenceSteps + reference_byte_eighths_ * compared;
}

std::uint64_t StepMeter::long_charge(std::size_t at) const {
  const std::vector<LongCharge>& charges = forms_->long_charges;
  auto found = std::lower_bound(charges.begin(), charges.end(), at,
                                [](const LongCharge& c, std::size_t a) { return c.at < a; });
  return found != charges.end() && found->at == at ? found->steps : kLongCharge;
}


std::uint32_t start_match_limit(const CompiledForms& forms) {
  switch (forms.counting) {
    case Counting::Items: return UINT32_MAX;
    case Counting::None: return kMatchLimit;
    case Counting::Starts: break;
  }
  return limit_at_a_start(forms.weight);
}

}  // namespace dwem
