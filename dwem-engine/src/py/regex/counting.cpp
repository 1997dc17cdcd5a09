// The counting of a match's work: the items of a pattern, the callouts that
// instrument it and what each one charges, and the meter that holds an
// operation to its budget.
#include "py/regex/counting.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/saturating.h"
#include "base/thread_clock.h"
#include "base/word_lanes.h"
#include "py/regex/translate.h"

namespace dwem {

namespace {

using ByteSet = std::bitset<256>;

// PCRE2's own default limit at one start position, for forms whose meter
// does not see every item: a catastrophic backtracker such as (a+)+$ meets
// it within a fraction of a second.
constexpr std::uint32_t kMatchLimit = 10'000'000;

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
// A step is about the time of an item tried. A callout takes about five; a
// call of a group, which keeps a frame on the match's stack until it
// returns, about sixteen; a pass of a repeated group, which saves its
// captures and a way back, about sixteen; a pass of a lazy repetition of an
// item, which tries what follows before each pass, about eight; a back
// reference about eight, and an eighth for each byte it compares (twelve
// without regard to case); a search about thirty-two to start, and to hand
// back its match. A repeated back reference takes about eight for each byte
// it moves over (sixteen without regard to case).
constexpr std::uint64_t kCalloutSteps = 5;
constexpr std::uint64_t kCallSteps = 16;
constexpr std::uint64_t kSearchSteps = 32;
// A scan's callout finds its place among the scans and reads its bytes
// twice, to find how far they go and where what follows may begin: about as
// much as a search's start, beyond a byte's cost for each.
constexpr std::uint64_t kScanSteps = 32;
// The JIT steps back over a byte a scan gives back, and restores its state
// to try what follows there, in about two dozen instructions.
constexpr std::uint64_t kGiveBackSteps = 24;
constexpr std::uint64_t kGroupPassSteps = 16;
constexpr std::uint64_t kLazyPassSteps = 8;
constexpr std::uint64_t kBackReferenceSteps = 8;
constexpr std::uint64_t kBackReferenceByteSteps = 8;
constexpr std::uint64_t kCaselessReferenceByteEighths = 12 * 8;
constexpr std::uint64_t kCaselessReferencePassSteps = 16;
// A line break of any kind is tried against several sequences.
constexpr std::uint64_t kLineBreakSteps = 3;
constexpr std::uint64_t kEighths = 8;
static_assert(StepMeter::kSearchEighths == kSearchSteps * kEighths);
// A byte that a repetition of one item moves over, in the JIT's own loop.
constexpr std::uint64_t kMovedByteEighths = 8;
// A start position may run this many steps unseen before its first callout;
// a pattern that can run more carries a callout at its start. There a code
// point compared takes an eighth of a step, and trying the next alternative
// half of one.
constexpr std::uint64_t kUnseenAtStart = 128;
constexpr std::uint64_t kCodePointEighths = 1;
constexpr std::uint64_t kAlternativeEighths = 4;
// PCRE2 walks the members of a class beyond U+00FF one by one for each
// character: this many take about a step.
constexpr std::uint64_t kWideMembersPerStep = 2;
// At each callout the JIT copies the offsets of every capture group out for
// the callout to read: beyond the first few, each takes about a step and a
// half. The interpreter keeps every way back in a frame that holds the
// offsets of all groups, copied whole, on pages it may have to fault in: an
// item then takes about a step more for every group.
constexpr std::uint64_t kGroupsInACallout = 16;
constexpr std::uint64_t kCopiedGroupEighths = 12;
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

// A callout's number holds its kind and, below kLongCharge, the steps of
// the items after it; a longer charge is looked up by the callout's place.
// PCRE2 numbers callouts up to 255.
// The two kinds after an item come first, so that one comparison tells the
// common callouts from the others.
enum CalloutKind : std::uint32_t {
  kAfterItem = 0,            // after an item that may repeat, a group of alternatives, an alternative
  kAfterCounted = 1,         // after a counted repetition of one item, paid from its start position's grant first
  kBeforeBackReference = 2,  // compares as many bytes as its group holds
  kBeforeCall = 3,           // enters a group elsewhere in the pattern, which may never return
  kAtStart = 4,              // each start position of a pattern too large for callouts by item
  kBeforeScan = 5,           // before a greedy repetition of one item, which may read far and give it all back
  kBeforeLoneScan = 6,       // before one whose bytes no later start position scans again
  kEachStart = 7,            // each start position of a pattern whose counted repetitions run unseen
};
constexpr std::uint32_t kKindShift = 5;
constexpr std::uint32_t kLongCharge = (1u << kKindShift) - 1;

// RE2 writes a counted repetition out as that many copies of its item, and
// refuses more than 1,000 (also as the product of nested counts): a start
// position is granted the work of this many passes at most for each one. A
// pass moves over one code point, of up to four bytes.
constexpr std::uint64_t kMostCountedPasses = 1000;
constexpr std::uint64_t kMostCodePointBytes = 4;

// Each byte that a start position reads beyond the furthest it had read is
// granted this many passes over the pattern's items: work that reads far
// ahead from every start (a look-ahead to the line's end, a tempered token, a
// run of words up to the word sought) does the work of a scan of those bytes,
// where a blow-up reads the same few bytes in many ways.
constexpr std::uint64_t kReachPasses = 2;
constexpr std::size_t kReadAheadBytes = 16;

// PCRE2's own limit at each start position of a pattern counted at its
// starts (`weight` its length): about as many of its steps as the pattern has
// bytes, and never fewer than a short match needs. The callout at the start
// charges them all.
std::uint32_t limit_at_a_start(std::uint64_t weight) {
  constexpr std::uint64_t kLeastAtAStart = 10'000;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(weight, kLeastAtAStart, kMatchLimit));
}

// The eighths of a step that an item takes on the JIT (1) or on the
// interpreter (more with every few capture groups).
std::uint64_t item_scale(const CompiledForms& forms, bool interpreted) {
  return interpreted ? 1 + forms.group_count / kGroupsPerInterpretedStep : 1;
}

// What a callout adds for the capture groups the JIT copies out at it.
std::uint64_t copied_groups_eighths(const CompiledForms& forms, bool interpreted) {
  if (interpreted || forms.group_count <= kGroupsInACallout) return 0;
  return kCopiedGroupEighths * (forms.group_count - kGroupsInACallout);
}

std::uint64_t budget(const CompiledForms& forms, std::size_t text_size, bool interpreted) {
  const std::uint64_t pass = saturating_mul(forms.linear, item_scale(forms, interpreted));
  return saturating_add(kStepsBase, saturating_mul(kLinearPasses, saturating_mul(pass, text_size)));
}

// --- Items -----------------------------------------------------------------

using re_tree::Kind;
using re_tree::Node;
using Role = TextItem::Role;

enum class ItemKind {
  Step,         // one step at most: a code point, a class, a position, a setting of flags
  Opens,        // a group, an assertion or a condition begins
  Alternative,  // "|"
  Closes,       // ")"
  Call,         // a call of a group
  Counted,      // anything else: a repetition, a group's end repeated, a reference, a verb
};

ItemKind item_kind(const TextItem& item) {
  switch (item.role) {
    case Role::Or: return ItemKind::Alternative;
    case Role::Open: return ItemKind::Opens;
    case Role::Close: return item.repeat != nullptr ? ItemKind::Counted : ItemKind::Closes;
    case Role::Atom: break;
  }
  switch (item.node->kind) {
    case Kind::Call: return ItemKind::Call;
    case Kind::BackReference: return ItemKind::Counted;
    case Kind::Verb:
      if (item.node->verb != re_tree::VerbKind::Keep) return ItemKind::Counted;
      break;
    default: break;
  }
  return item.repeat != nullptr ? ItemKind::Counted : ItemKind::Step;
}

bool is_leaf(const TextItem& item, Kind kind) { return item.role == Role::Atom && item.node->kind == kind; }

// An opening after which a failure inside jumps past the group: an
// assertion, or a condition.
bool is_assertion(const TextItem& item) {
  if (item.role != Role::Open) return false;
  if (item.node->kind == Kind::Conditional) return true;
  switch (item.node->group) {
    case re_tree::GroupKind::LookAhead:
    case re_tree::GroupKind::NegativeLookAhead:
    case re_tree::GroupKind::LookBehind:
    case re_tree::GroupKind::NegativeLookBehind:
    case re_tree::GroupKind::NonAtomicLookAhead:
    case re_tree::GroupKind::NonAtomicLookBehind: return true;
    default: return false;
  }
}

// The steps of one try of a class: one, and one more for every few members
// beyond U+00FF (code points and ranges that reach there, and properties),
// which PCRE2 walks one by one. \R weighs as a small class.
std::uint64_t class_steps(const TextItem& item) {
  if (!is_leaf(item, Kind::Class)) return 1;
  const Node& node = *item.node;
  if (!node.bracketed) return node.parts.size() == 1 && node.parts[0].set == 'R' ? kLineBreakSteps : 1;
  std::uint64_t wide = 0;
  for (const re_tree::ClassPart& part : node.parts) {
    if ((part.kind == re_tree::ClassPart::Kind::Range && part.high >= 0x100) ||
        part.kind == re_tree::ClassPart::Kind::Property)
      ++wide;
  }
  return 1 + wide / kWideMembersPerStep;
}

// The least count of the item's repetition, 1 where it has none or may
// repeat no times.
std::uint64_t least_repetitions(const TextItem& item) {
  return item.repeat != nullptr ? std::max<std::uint64_t>(item.repeat->min, 1) : 1;
}

// Whether the repetition gives its passes back one at a time, lazily:
// marked so, or greedy under (?U).
bool is_lazy(const TextItem& item) {
  if (item.repeat == nullptr || item.greed == re_tree::Greed::Possessive) return false;
  return (item.greed == re_tree::Greed::Lazy) != item.repeat->flags.ungreedy;
}

// The counts of a repetition written {m} or {m,n}, greedy or lazy; none for
// another quantifier, one without an upper count, or a possessive one,
// which gives nothing back.
struct Counts {
  std::uint64_t least;
  std::uint64_t most;
};
std::optional<Counts> counts_of(const TextItem& item) {
  const Node* repeat = item.repeat;
  if (repeat == nullptr || !repeat->braced || repeat->max == re_tree::kUnbounded ||
      item.greed == re_tree::Greed::Possessive)
    return std::nullopt;
  return Counts{repeat->min, repeat->max};
}

// Whether the item is a code point, a dot or a class: one step a pass.
bool is_one_code_point(const TextItem& item) {
  return item.role == Role::Atom &&
         (item.node->kind == Kind::Literal || item.node->kind == Kind::Class || item.node->kind == Kind::Any);
}

// The counts of a counted repetition of one code point that can give back
// passes, as "[^\n]{0,50}" or "a{2,5}?": each time the match enters it, it
// tries what follows it at most once for each count from the least to the
// most. None for anything else.
std::optional<Counts> counted_one_item(const TextItem& item) {
  if (!is_one_code_point(item)) return std::nullopt;
  const std::optional<Counts> counts = counts_of(item);
  if (!counts || counts->most <= counts->least) return std::nullopt;
  return counts;
}

// An item after which a repetition still stands at the pattern's start,
// where PCRE2 passes over what a later start would read again ((?m)^.*,
// (?>a*),x): a setting of flags, a position at the start of the text, a
// line or a word, or the opening of an atomic or a non-capturing group.
bool is_start_anchor(const TextItem& item) {
  if (item.role == Role::Open)
    return item.node->kind == Kind::Group &&
           (item.node->group == re_tree::GroupKind::Atomic || item.node->group == re_tree::GroupKind::NonCapture);
  if (item.role != Role::Atom || item.repeat != nullptr) return false;
  const Node& node = *item.node;
  switch (node.kind) {
    case Kind::Setting: return true;
    case Kind::Anchor: return node.anchor != re_tree::AnchorKind::LineEnd && node.anchor != re_tree::AnchorKind::TextEnd;
    case Kind::Boundary: return !node.negated;
    default: return false;
  }
}

// Whether a start position tries the item for about an eighth of a step: a
// code point (however it is written), a dot, "^", "$", "(" or ")".
bool is_one_byte_item(const TextItem& item) {
  if (item.repeat != nullptr) return false;
  switch (item.role) {
    case Role::Atom:
      switch (item.node->kind) {
        case Kind::Literal:
        case Kind::Any: return true;
        case Kind::Anchor:
          return item.node->anchor == re_tree::AnchorKind::LineStart || item.node->anchor == re_tree::AnchorKind::LineEnd;
        default: return false;
      }
    case Role::Open: return item.node->kind == Kind::Group && item.node->group == re_tree::GroupKind::Capture && item.node->name.empty();
    case Role::Close: return true;
    case Role::Or: return false;
  }
  return false;
}

// The bytes of the code points that an item may match, or more; none where
// this reading does not know them. \w, \d and \s know only ASCII, and the
// bytes of every code point beyond it are 0x80 and up, so a class that
// holds any of those, or leaves them out, goes on over all of them. The
// letters an item holds stand for both their cases, as under (?i); those a
// class leaves out, only for themselves (k and s also match code points
// beyond ASCII under (?i): U+212A KELVIN SIGN, U+017F LONG S).
std::optional<ByteSet> item_bytes(const re_tree::Node& node) {
  ByteSet bytes;
  const bool negated = node.kind == Kind::Class && node.negated;
  bool wide = false;
  auto add_range = [&](char32_t from, char32_t to) {
    if (to >= 0x80) wide = true;
    for (char32_t c = from; c <= std::min<char32_t>(to, 0x7F); ++c) {
      bytes.set(c);
      if (!negated && is_ascii_letter(c)) {
        bytes.set(c ^ 0x20);
        wide = true;
      }
    }
  };
  // The members of \w, \d, \s or their complements; false for another set.
  auto add_set = [&](char set) {
    const ByteSet before = bytes;
    bytes.reset();
    switch (set | 0x20) {
      case 'w': add_range('a', 'z'), add_range('A', 'Z'), add_range('0', '9'), add_range('_', '_'); break;
      case 'd': add_range('0', '9'); break;
      case 's': add_range('\t', '\r'), add_range(' ', ' '); break;
      default: return false;
    }
    if (set >= 'A' && set <= 'Z') bytes = ~bytes;
    bytes |= before;
    return true;
  };
  switch (node.kind) {
    case Kind::Any:
      bytes.set();
      if (!node.flags.dotall) bytes.reset('\n');
      return bytes;
    case Kind::Literal:
      if (node.code_point >= 0x80) return std::nullopt;
      add_range(node.code_point, node.code_point);
      break;
    case Kind::Class: {
      if (!node.bracketed) {
        // \w, \d and \s know only ASCII, whatever the case.
        if (node.parts.size() != 1 || !add_set(node.parts[0].set)) return std::nullopt;
        return bytes;
      }
      for (const re_tree::ClassPart& part : node.parts) {
        switch (part.kind) {
          case re_tree::ClassPart::Kind::Range: add_range(part.low, part.high); break;
          case re_tree::ClassPart::Kind::Set:
            if (!add_set(part.set)) return std::nullopt;
            break;
          default: return std::nullopt;
        }
      }
      if (negated) {
        bytes = ~bytes;
        wide = true;
      }
      break;
    }
    default: return std::nullopt;
  }
  if (wide)
    for (unsigned c = 0x80; c < 256; ++c) bytes.set(c);
  return bytes;
}

}  // namespace

std::optional<ByteSet> scanned_bytes(const TextItem& item) {
  // From zero only: its callout then runs where one after it would, once
  // at each try, where one before x+ would run at every try of x, which
  // fails at most of them (a+|b+|c+ tries each at every position).
  if (!is_one_code_point(item) || item.repeat == nullptr || item.repeat->min != 0 ||
      item.repeat->max != re_tree::kUnbounded || item.greed != re_tree::Greed::Greedy || is_lazy(item))
    return std::nullopt;
  return item_bytes(*item.node);
}

namespace {

// --- Instrumenting ---------------------------------------------------------

// The work a start position may do unseen in counted repetitions that carry
// no callout at each pass: at most this many ways through them, each trying
// the pattern's items once, and at most this many steps in all (a few
// microseconds), so that the clock, looked at from one start to the next,
// is looked at often enough.
constexpr std::uint64_t kMostSilentWays = 4096;
constexpr std::uint64_t kMostSilentSteps = 1 << 17;

// The repetitions of one item whose passes need no callout of their own,
// where PCRE2's cost is not watched: a count fixed at one number, which
// never gives a pass back, and a counted repetition ([^\n]{0,60},
// .{0,60}?) that no repeated group encloses, while the ways through all
// such repetitions at one start stay few. A start position then does
// bounded work between callouts; the callout at each pass would cost the
// JIT many times what trying the next item does. None in a pattern with
// calls, which may enter a repetition again from anywhere.
std::vector<bool> silent_repetitions(const std::vector<TextItem>& items, const std::vector<std::uint64_t>& weights) {
  std::vector<bool> silent(items.size(), false);
  if (std::any_of(items.begin(), items.end(), [](const TextItem& item) { return is_leaf(item, Kind::Call); }))
    return silent;
  // Whether each group is repeated, by its opening.
  std::vector<bool> repeated(items.size(), false);
  std::vector<std::size_t> open;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (items[k].role == Role::Open) open.push_back(k);
    if (items[k].role == Role::Close && !open.empty()) {
      repeated[open.back()] = items[k].repeat != nullptr;
      open.pop_back();
    }
  }
  // The ways through the counted repetitions: multiplied along a sequence,
  // added over alternatives.
  struct Ways {
    std::uint64_t alternatives = 0, sequence = 1;
    bool repeated = false;
  };
  std::vector<Ways> groups{Ways{}};
  std::size_t enclosing_repeats = 0;
  bool any = false;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const TextItem& item = items[k];
    switch (item.role) {
      case Role::Open:
        groups.push_back(Ways{0, 1, repeated[k]});
        enclosing_repeats += repeated[k] ? 1 : 0;
        break;
      case Role::Or:
        groups.back().alternatives = saturating_add(groups.back().alternatives, groups.back().sequence);
        groups.back().sequence = 1;
        break;
      case Role::Close:
        if (groups.size() > 1) {
          const Ways done = groups.back();
          groups.pop_back();
          enclosing_repeats -= done.repeated ? 1 : 0;
          groups.back().sequence = saturating_mul(groups.back().sequence, saturating_add(done.alternatives, done.sequence));
        }
        break;
      case Role::Atom:
        if (!is_one_code_point(item) || item.repeat == nullptr || item.repeat->max == re_tree::kUnbounded) break;
        if (item.repeat->min == item.repeat->max) {
          silent[k] = any = true;
        } else if (const std::optional<Counts> counts = counted_one_item(item); counts && enclosing_repeats == 0) {
          silent[k] = any = true;
          groups.back().sequence = saturating_mul(groups.back().sequence, counts->most - counts->least + 1);
        }
        break;
    }
  }
  const std::uint64_t ways = saturating_add(groups.front().alternatives, groups.front().sequence);
  std::uint64_t weight = 0;
  for (const std::uint64_t w : weights) weight = saturating_add(weight, w);
  if (!any || ways > kMostSilentWays || saturating_mul(ways, weight) > kMostSilentSteps)
    std::fill(silent.begin(), silent.end(), false);
  return silent;
}

struct Callout {
  std::size_t item;  // it stands just before or just after this item
  bool after;
  CalloutKind kind;
  std::uint64_t extra = 0;  // steps of its own beyond the items after it
  // After a counted repetition of one item: the times it can run at one
  // start position, as RE2 would write the repetition out (its counts and
  // those of the counted groups around it).
  std::uint64_t passes = 0;
  // Before a scan: the bytes it goes on over, and what reading one costs.
  ByteSet scanned{};
  std::uint64_t scanned_byte_eighths = 0;
  ByteSet next{};  // the bytes that may begin what follows it
  // The first item of its charge.
  std::size_t from() const { return after ? item + 1 : item; }
};

bool is_scan(const Callout& c) { return c.kind == kBeforeScan || c.kind == kBeforeLoneScan; }

// T with its callouts, and what the meter needs to know of it.
struct Instrumented {
  std::string text;
  std::uint64_t weight = 1;
  std::uint64_t per_byte = kMovedByteEighths;
  std::uint64_t linear = 1;
  std::uint64_t unseen_at_start = 0;
  std::uint64_t reference_byte_eighths = 1;
  std::vector<LongCharge> long_charges;
  std::vector<ScanCharge> scans;
  CountedPasses counted;
  std::size_t callouts = 0;
  std::uint64_t each_start = 0;
  bool gives_back = false;
  ByteSet scan_stops;
};

// An open group while the items are read.
struct OpenGroup {
  std::size_t callouts_at_open;         // callouts placed before the group
  std::size_t callouts_at_alternative;  // and before its current alternative
  std::uint64_t weight_at_open;         // the items' weight before it
  bool assertion = false;
  bool alternatives = false;
  std::size_t open = 0;  // its opening item
};

// By item: whether the match ends once it has matched, only the ends of
// groups that neither repeat nor look around, and of their alternatives,
// standing after it. A repetition of one item there (a+|b+, \w+) reads its
// run once and the match is found; nothing fails after it to make it give
// bytes back. Read backwards once: an alternative's end goes on at its
// group's end.
std::vector<bool> ends_the_match(const std::vector<TextItem>& items) {
  std::vector<bool> ends(items.size() + 1, false);  // from the item after each on
  ends[items.size()] = true;
  std::vector<std::size_t> closes;  // of the groups around, innermost last
  for (std::size_t j = items.size(); j-- > 0;) {
    const TextItem& item = items[j];
    switch (item.role) {
      case Role::Close: {
        const Node& group = *item.node;
        ends[j] = ends[j + 1] && item.repeat == nullptr && group.kind == Kind::Group &&
                  !re_tree::is_look_around(group.group);
        closes.push_back(j);
        break;
      }
      case Role::Open:
        if (!closes.empty()) closes.pop_back();
        break;
      case Role::Or: ends[j] = closes.empty() ? true : ends[closes.back()]; break;
      case Role::Atom: break;
    }
  }
  // Shifted: after item k stands item k + 1.
  ends.erase(ends.begin());
  return ends;
}

// Whether start positions may scan the bytes of the scan at item k more than
// once: where the code point just before it (past the openings of groups)
// cannot be one of them, each scan there begins past the end of the last
// ("[^"]*, \{[^{}]*), and the scans read the text once in all.
bool rereads_scan(const std::vector<TextItem>& items, std::size_t k, const ByteSet& scanned) {
  while (k > 0 && items[k - 1].role == Role::Open && items[k - 1].node->kind == Kind::Group &&
         !re_tree::is_look_around(items[k - 1].node->group))
    --k;
  if (k == 0) return true;
  const TextItem& before = items[k - 1];
  if (!is_one_code_point(before) || before.repeat != nullptr) return true;
  const std::optional<ByteSet> bytes = item_bytes(*before.node);
  return !bytes || (*bytes & scanned).any();
}

// The ways one pass of the group between `open` and `close` may go: the
// choices of its alternatives and repetitions, multiplied along a sequence
// and added over alternatives; past kMostSilentWays, more than that.
std::uint64_t pass_ways(const std::vector<TextItem>& items, std::size_t open, std::size_t close) {
  constexpr std::uint64_t kMany = kMostSilentWays + 1;
  // A repetition of what goes one way: once for each count; of what goes
  // more, more than a few unless it runs once at most.
  auto repeated = [&](std::uint64_t ways, const Node& repeat) -> std::uint64_t {
    if (repeat.max == re_tree::kUnbounded) return kMany;
    if (ways == 1) return repeat.max - repeat.min + 1;
    return repeat.max <= 1 ? saturating_add(ways, repeat.min == 0 ? 1 : 0) : kMany;
  };
  struct Ways {
    std::uint64_t alternatives = 0, sequence = 1;
  };
  std::vector<Ways> groups{Ways{}};
  for (std::size_t k = open + 1; k < close; ++k) {
    const TextItem& item = items[k];
    switch (item.role) {
      case Role::Open: groups.push_back(Ways{}); break;
      case Role::Or:
        groups.back().alternatives = saturating_add(groups.back().alternatives, groups.back().sequence);
        groups.back().sequence = 1;
        break;
      case Role::Close: {
        if (groups.size() < 2) return kMany;
        const Ways done = groups.back();
        groups.pop_back();
        std::uint64_t ways = saturating_add(done.alternatives, done.sequence);
        if (item.repeat != nullptr) ways = repeated(ways, *item.repeat);
        groups.back().sequence = saturating_mul(groups.back().sequence, ways);
        break;
      }
      case Role::Atom:
        if (item.repeat != nullptr && item.greed != re_tree::Greed::Possessive)
          groups.back().sequence = saturating_mul(groups.back().sequence,
                                                  is_one_code_point(item) ? repeated(1, *item.repeat) : kMany);
        break;
    }
    if (groups.back().sequence > kMostSilentWays) return kMany;
  }
  return std::min(saturating_add(groups.front().alternatives, groups.front().sequence), kMany);
}

// Whether a group repeated at least twice needs a callout at each pass's
// start. The callout after a repetition runs where the repetition ends,
// which covers every way its passes are tried where one pass may end it;
// below its least count no way ends it, and the passes there may be tried
// in ways that multiply ((?:a|a){41} over forty a's: 2^40, none reaching
// the callout after it).
bool needs_pass_callout(const std::vector<TextItem>& items, std::size_t open, std::size_t close) {
  const Node* repeat = items[close].repeat;
  if (repeat == nullptr || repeat->min < 2 || items[open].node->kind != Kind::Group ||
      re_tree::is_look_around(items[open].node->group))
    return false;
  const std::uint64_t ways = pass_ways(items, open, close);
  std::uint64_t below = 1;
  for (std::uint64_t pass = 1; pass < repeat->min && below <= kMostSilentWays; ++pass)
    below = saturating_mul(below, ways);
  return below > kMostSilentWays;
}

// Whether the reference at item k is to groups that hold a few code points
// at most ((\w)\1, (a|bc)\1), and is not repeated: it then compares a few
// bytes, one way, a step of its own with no callout before or after it. The
// most code points its groups hold; none for any other item.
constexpr std::size_t kShortGroupCodePoints = 16;
std::optional<std::size_t> short_reference(const std::vector<TextItem>& items, std::size_t k) {
  const TextItem& reference = items[k];
  if (!is_leaf(reference, Kind::BackReference) || reference.repeat != nullptr || reference.node->capture == 0)
    return std::nullopt;
  // The code points of the group opening at `open`, where it holds few.
  auto held = [&](std::size_t open) -> std::optional<std::size_t> {
    std::size_t depth = 0, code_points = 0;
    for (std::size_t j = open + 1; j < items.size(); ++j) {
      const TextItem& item = items[j];
      switch (item.role) {
        case Role::Open: ++depth; break;
        case Role::Or: break;
        case Role::Close:
          if (item.repeat != nullptr) return std::nullopt;
          if (depth-- == 0) return code_points;
          break;
        case Role::Atom:
          if (item.repeat != nullptr) return std::nullopt;
          if (is_one_code_point(item)) {
            if (++code_points > kShortGroupCodePoints) return std::nullopt;
          } else if (item.node->kind != Kind::Anchor && item.node->kind != Kind::Boundary) {
            return std::nullopt;
          }
          break;
      }
    }
    return std::nullopt;
  };
  std::optional<std::size_t> most;
  for (std::size_t j = 0; j < items.size(); ++j) {
    const Node& node = *items[j].node;
    if (items[j].role != Role::Open || node.kind != Kind::Group || node.group != re_tree::GroupKind::Capture ||
        node.capture != reference.node->capture)
      continue;
    const std::optional<std::size_t> code_points = held(j);
    if (!code_points) return std::nullopt;
    most = std::max(most.value_or(0), *code_points);
  }
  return most;
}

// Where a lazy repetition of one item without an upper count (.*?zebra,
// .+?,) carries its callout. It tries what follows before each pass, and a
// callout after it runs at every byte, where one before it runs once and
// leaves its passes to the clock, as a scan's. But while the watch compares
// PCRE2's cost with RE2's it must see them (`After`), and at the pattern's
// start, where start optimisations are on, PCRE2's JIT remembers how far an
// earlier start position's passes went and a later one goes on from there,
// which a callout before it stops (`BeforePastStart`).
enum class LazyCallouts { After, BeforePastStart, Before };

// Whether the item after the repetition at k is one that its item cannot
// begin: PCRE2 then makes the repetition possessive, one pass.
bool next_apart(const std::vector<TextItem>& items, const std::vector<ItemKind>& kinds, std::size_t k) {
  if (k + 1 >= items.size() || kinds[k + 1] != ItemKind::Step || items[k + 1].role != Role::Atom) return false;
  const std::optional<ByteSet> run = item_bytes(*items[k].node), next = item_bytes(*items[k + 1].node);
  return run && next && (*run & *next).none();
}

// Whether each pass of the group between `open` and `close` goes one way
// and moves on: code points, runs that PCRE2 makes possessive (\w+\s), and
// positions and look-arounds beside them ((?:(?!ERROR).), the tempered
// token; (?>\w+\s)). Repeated, it reads on and gives its passes back one at
// a time, as a repetition of one item does.
bool one_way_passes(const std::vector<TextItem>& items, const std::vector<ItemKind>& kinds, std::size_t open,
                    std::size_t close) {
  std::size_t depth = 0, moves = 0;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TextItem& item = items[k];
    if (depth > 0) {
      if (kinds[k] == ItemKind::Opens) ++depth;
      if (kinds[k] == ItemKind::Closes) --depth;
      if (kinds[k] != ItemKind::Step && kinds[k] != ItemKind::Opens && kinds[k] != ItemKind::Closes) return false;
      continue;
    }
    switch (kinds[k]) {
      case ItemKind::Opens:
        if (item.node->kind != Kind::Group) return false;
        switch (item.node->group) {
          case re_tree::GroupKind::LookAhead:
          case re_tree::GroupKind::NegativeLookAhead:
          case re_tree::GroupKind::LookBehind:
          case re_tree::GroupKind::NegativeLookBehind: break;
          default: return false;
        }
        ++depth;
        break;
      case ItemKind::Step:
        if (item.role != Role::Atom) return false;
        if (is_one_code_point(item)) ++moves;
        else if (item.node->kind != Kind::Anchor && item.node->kind != Kind::Boundary) return false;
        break;
      case ItemKind::Counted:
        if (!is_one_code_point(item) || item.repeat == nullptr ||
            (item.greed != re_tree::Greed::Possessive && !next_apart(items, kinds, k)))
          return false;
        if (item.repeat->min > 0) ++moves;
        break;
      default: return false;
    }
  }
  return moves > 0;
}

// Places the callouts. After every item that can take more than one step
// per try or be tried again on backtracking (repetitions, groups of
// alternatives, references, calls, verbs), and before each back reference
// and call. Then every way a match can go from a callout reaches the next
// one in the text's order, or another callout, without passing over items
// that the first one's charge leaves out: an alternative that follows one
// holding a callout starts with a callout, since a failure inside the
// earlier one jumps there; so does whatever follows an assertion holding
// one. A list of words tried at every position carries none: it fires a
// callout only when a word matches. The callout after a counted repetition
// of one item is of a kind of its own, with the passes it can make at one
// start position: a group repeated a counted number of times multiplies
// those of the repetitions inside it; none stands after one that
// silent_repetitions lets run unseen. A greedy repetition from zero of one
// item without an upper count ([^,]*, .*) carries its callout before it
// instead, which charges at once for every byte it may read and give back:
// a callout after it would run at each byte given back, which costs many
// times what trying the next item there does. Not at the pattern's start,
// nor before an item it cannot overlap, where PCRE2 passes over the start
// positions that would read its bytes again. So does a lazy one, as
// LazyCallouts says. A group repeated at least twice carries one at each
// pass's start where its ways below the least count are many
// (needs_pass_callout). Sorted by where they stand.
std::vector<Callout> place_callouts(const std::vector<TextItem>& items, const std::vector<ItemKind>& kinds,
                                    const std::vector<std::uint64_t>& weights, const std::vector<bool>& silent,
                                    bool caseless, LazyCallouts lazy, std::uint64_t& per_byte, bool& gives_back) {
  // Where the watch looks, every pass keeps its callout.
  const bool watched = lazy == LazyCallouts::After;
  // What (*CR) and the like make a newline this reading does not follow.
  const bool scans = std::none_of(items.begin(), items.end(), [](const TextItem& item) {
    return is_leaf(item, Kind::Verb) && item.node->verb == re_tree::VerbKind::Starred;
  });
  std::vector<Callout> callouts;
  // Read once where first asked: most items are no repetitions.
  std::vector<bool> match_ends;
  auto ends_match = [&](std::size_t k) {
    if (match_ends.empty()) match_ends = ends_the_match(items);
    return match_ends[k];
  };
  // A repetition of one item that PCRE2 makes possessive (\w+\s) reads its
  // run once, in one way. Directly inside a group repeated from none
  // ((?:\w+\s)*+zebra), the callout after that repetition runs wherever its
  // passes end or are given back, and charges the bytes they read: the item
  // needs no callout of its own. (From one, a first pass that fails would
  // run unseen, at every start.) Not while the watch looks. By opening,
  // read once where first asked.
  std::vector<bool> loops;
  auto loops_from_none = [&](std::size_t opening) {
    if (loops.empty()) {
      loops.assign(items.size(), false);
      std::vector<std::size_t> open;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].role == Role::Open) open.push_back(k);
        if (items[k].role == Role::Close && !open.empty()) {
          const Node* repeat = items[k].repeat;
          const Node& group = *items[open.back()].node;
          loops[open.back()] = repeat != nullptr && repeat->min == 0 && repeat->max > 1 &&
                               group.kind == Kind::Group && !re_tree::is_look_around(group.group);
          open.pop_back();
        }
      }
    }
    return loops[opening];
  };
  std::vector<OpenGroup> groups{OpenGroup{0, 0, 0}};  // the pattern's own first
  std::uint64_t weight = 0;
  // Whether only anchors and settings stand before the item ((?m)^.*).
  bool at_start = true;
  auto holds_callouts = [&](const OpenGroup& g) { return callouts.size() > g.callouts_at_open; };
  for (std::size_t k = 0; k < items.size(); ++k) {
    const TextItem& item = items[k];
    weight = saturating_add(weight, weights[k]);
    switch (kinds[k]) {
      case ItemKind::Step: break;
      case ItemKind::Opens:
        groups.push_back(
            OpenGroup{callouts.size(), callouts.size(), weight - weights[k], is_assertion(item), false, k});
        break;
      case ItemKind::Alternative: {
        OpenGroup& g = groups.back();
        g.alternatives = true;
        if (callouts.size() > g.callouts_at_alternative) callouts.push_back({k, true, kAfterItem});
        g.callouts_at_alternative = callouts.size();
        break;
      }
      case ItemKind::Closes:
      case ItemKind::Counted: {
        const bool closes = item.role == Role::Close;
        const bool repeated = kinds[k] == ItemKind::Counted;
        bool after = repeated;
        // A repeated class walks its members again for every byte, a
        // repeated back reference compares them one pass at a time.
        if (!closes && class_steps(item) > 1) per_byte = std::max(per_byte, kEighths * class_steps(item));
        if (is_leaf(item, Kind::BackReference) && item.repeat != nullptr)
          per_byte = std::max(per_byte, kEighths * (caseless ? kCaselessReferencePassSteps : kBackReferenceByteSteps));
        if (closes && groups.size() > 1) {
          const OpenGroup& g = groups.back();
          after = after || g.alternatives || (g.assertion && holds_callouts(g));
          if (repeated) per_byte = std::max(per_byte, kEighths * (weight - g.weight_at_open + kGroupPassSteps));
          // One at each pass's start, unless one stands there already.
          const bool entered = std::any_of(callouts.begin() + g.callouts_at_open, callouts.end(),
                                           [&](const Callout& c) { return c.from() == g.open + 1; });
          if (!entered && needs_pass_callout(items, g.open, k)) callouts.push_back({g.open, true, kAfterItem});
          // A repetition of passes of one way (a tempered token,
          // (?:(?!ERROR).)*) reads its run and gives it back as a scan does,
          // a callout after it at every pass given back: unless the watch
          // looks, its callout stands before it, as a scan's.
          // Not where an atomic group closes right after it, as a possessive
          // repetition's does: the callout after it runs once there.
          const bool kept = k + 1 < items.size() && items[k + 1].role == Role::Close &&
                            items[k + 1].node->kind == Kind::Group &&
                            items[k + 1].node->group == re_tree::GroupKind::Atomic;
          if (repeated && !watched && !kept && !holds_callouts(g) && !g.alternatives &&
              item.repeat->min <= 1 && item.repeat->max == re_tree::kUnbounded &&
              one_way_passes(items, kinds, g.open, k)) {
            callouts.push_back({g.open, false, kBeforeLoneScan});
            after = false;
          }
          if (const std::optional<Counts> counts = counts_of(item)) {
            for (std::size_t c = g.callouts_at_open; c < callouts.size(); ++c)
              callouts[c].passes = std::min(saturating_mul(callouts[c].passes, counts->most), kMostCountedPasses);
          }
          groups.pop_back();
        }
        if (is_leaf(item, Kind::BackReference)) callouts.push_back({k, false, kBeforeBackReference});
        const std::uint64_t lazy_steps = !closes && is_lazy(item) ? kLazyPassSteps : 0;
        // Not at the pattern's start: PCRE2 passes over what such a start
        // would read again.
        // A greedy repetition of one item without an upper count, and the
        // bytes that may begin the item after it.
        const std::optional<ByteSet> run = closes ? std::nullopt : scanned_bytes(item);
        std::optional<ByteSet> first;
        if (run && k + 1 < items.size() && kinds[k + 1] == ItemKind::Step && items[k + 1].role == Role::Atom)
          first = item_bytes(*items[k + 1].node);
        if (run && k + 1 < items.size()) gives_back = gives_back || !first || (*first & *run).any();
        std::optional<ByteSet> scanned = !scans || at_start ? std::nullopt : run;
        // Nor where nothing follows: it gives nothing back then.
        std::size_t after_closes = k + 1;
        while (after_closes < items.size() && kinds[after_closes] == ItemKind::Closes) ++after_closes;
        if (after_closes == items.size()) scanned.reset();
        // A repetition that the next item cannot overlap gives nothing back:
        // PCRE2 makes it possessive, and passes over what a start after it
        // would read again.
        if (scanned && first && (*first & *scanned).none()) scanned.reset();
        if (scanned) {
          // Where what follows may begin at any byte ($), the JIT tries it
          // at each byte it gives back, which the watch reads to count.
          const bool read = !first || rereads_scan(items, k, *scanned);
          callouts.push_back({k, false, read ? kBeforeScan : kBeforeLoneScan, 0, 0,
                              *scanned, kMovedByteEighths * class_steps(item), first ? *first : ByteSet().set()});
        } else if (silent[k] || (!closes && is_one_code_point(item) && ends_match(k))) {
          // Its passes run unseen, up to the next callout, or end the match.
        } else if ((lazy == LazyCallouts::Before || (lazy == LazyCallouts::BeforePastStart && !at_start)) &&
                   scans && !closes && is_lazy(item) && is_one_code_point(item) &&
                   item.repeat->max == re_tree::kUnbounded && !next_apart(items, kinds, k)) {
          // Its passes are the clock's to count, as a scan's are.
          callouts.push_back({k, false, kBeforeLoneScan, 0, 0, item_bytes(*item.node).value_or(ByteSet().set())});
        } else if (const std::optional<Counts> counts = closes ? std::nullopt : counted_one_item(item)) {
          const std::uint64_t passes = std::min(counts->most - counts->least + 1, kMostCountedPasses);
          callouts.push_back({k, true, kAfterCounted, lazy_steps, passes});
        } else if (after && !(!watched && !closes && is_one_code_point(item) && next_apart(items, kinds, k) &&
                              groups.size() > 1 && loops_from_none(groups.back().open))) {
          callouts.push_back({k, true, kAfterItem, lazy_steps});
        }
        break;
      }
      case ItemKind::Call:
        callouts.push_back({k, false, kBeforeCall});
        callouts.push_back({k, true, kAfterItem});
        break;
    }
    at_start = at_start && is_start_anchor(item);
  }
  // After an item, before the next one's own.
  std::stable_sort(callouts.begin(), callouts.end(), [](const Callout& a, const Callout& b) {
    return 2 * a.from() + (a.after ? 0 : 1) < 2 * b.from() + (b.after ? 0 : 1);
  });
  return callouts;
}

// `start_optimized`: the search form keeps PCRE2's start optimisations.
Instrumented instrument(const Translation& translation, bool caseless, bool watched, bool start_optimized) {
  const std::vector<TextItem>& items = translation.items;
  std::vector<ItemKind> kinds;
  std::vector<std::uint64_t> weights;
  std::vector<std::uint64_t> before{0};  // the weight of the items before each one
  for (std::size_t k = 0; k < items.size(); ++k) {
    const TextItem& item = items[k];
    const std::optional<std::size_t> short_ref = short_reference(items, k);
    kinds.push_back(short_ref ? ItemKind::Step : item_kind(item));
    if (short_ref) {
      // It compares up to four bytes of each code point its group holds.
      const std::uint64_t byte_eighths = caseless ? kCaselessReferenceByteEighths : 1;
      weights.push_back(kBackReferenceSteps + (byte_eighths * kMostCodePointBytes * *short_ref + 7) / kEighths);
    } else {
      weights.push_back(saturating_mul(least_repetitions(item), class_steps(item)));
    }
    before.push_back(saturating_add(before.back(), weights.back()));
  }
  Instrumented out;
  const std::vector<bool> silent = watched ? std::vector<bool>(items.size(), false) : silent_repetitions(items, weights);
  std::vector<Callout> callouts =
      place_callouts(items, kinds, weights, silent, caseless,
                     watched           ? LazyCallouts::After
                     : start_optimized ? LazyCallouts::BeforePastStart
                                       : LazyCallouts::Before,
                     out.per_byte, out.gives_back);
  // A callout after an item that a back reference follows at once runs each
  // time just before the reference's own: that one charges for both.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < callouts.size(); ++k) {
    const Callout& c = callouts[k];
    if (k + 1 < callouts.size() && c.kind == kAfterItem && c.after && callouts[k + 1].kind == kBeforeBackReference &&
        !callouts[k + 1].after && callouts[k + 1].item == c.item + 1) {
      callouts[k + 1].extra = saturating_add(callouts[k + 1].extra, c.extra);
      continue;
    }
    callouts[kept++] = c;
  }
  callouts.erase(callouts.begin() + static_cast<std::ptrdiff_t>(kept), callouts.end());
  // What a start position runs before its first callout is unseen: a long
  // literal, a large class or a large alternation gets a callout at the start.
  const std::size_t first = callouts.empty() ? items.size() : callouts[0].from();
  std::uint64_t unseen = 0;
  for (std::size_t k = 0; k < first; ++k) {
    const std::uint64_t eighths = kinds[k] == ItemKind::Alternative ? kAlternativeEighths
                                  : is_one_byte_item(items[k])      ? kCodePointEighths
                                                                    : saturating_mul(kEighths, weights[k]);
    unseen = saturating_add(unseen, eighths);
  }
  bool unseen_passes = false, silenced = false;
  for (std::size_t k = 0; k < items.size(); ++k) {
    silenced = silenced || silent[k];
    unseen_passes = unseen_passes || (silent[k] && counted_one_item(items[k]));
  }
  out.weight = std::max<std::uint64_t>(before.back(), 1);
  if (caseless) out.reference_byte_eighths = kCaselessReferenceByteEighths;
  // Where passes run unseen, or no callout is left of those that counts
  // fixed at one number carried, a callout at each start keeps the clock
  // looked at. Where the watch looks, the callout at the start tells it
  // each start position as the common one does.
  if (first > 0 && (unseen_passes || (silenced && callouts.empty()))) {
    callouts.insert(callouts.begin(), Callout{0, false, kEachStart});
  } else if (unseen > kEighths * kUnseenAtStart) {
    callouts.insert(callouts.begin(), Callout{0, false, watched ? kAfterItem : kEachStart});
  } else {
    out.unseen_at_start = unseen;
  }
  out.callouts = callouts.size();
  if (std::any_of(callouts.begin(), callouts.end(), is_scan)) {
    ByteSet read{};
    for (const Callout& c : callouts)
      if (is_scan(c)) read |= c.scanned;
    out.scan_stops = ~read;
  }
  out.linear = saturating_add(saturating_add(out.weight, out.per_byte / kEighths), kCalloutSteps * callouts.size());
  // The items from one callout to the next are its charge.
  std::vector<PlannedCallout> plan;
  std::vector<std::uint64_t> steps_of;
  for (std::size_t k = 0; k < callouts.size(); ++k) {
    const std::size_t from = callouts[k].from();
    const std::size_t to = k + 1 < callouts.size() ? callouts[k + 1].from() : items.size();
    const std::uint64_t steps = saturating_add(before[to] - before[from], callouts[k].extra);
    // Each pass of a counted repetition tries what follows it and moves a
    // code point forward or back.
    if (callouts[k].kind == kAfterCounted) {
      const std::uint64_t passes = callouts[k].passes;
      out.counted.items = saturating_add(out.counted.items, saturating_mul(passes, steps));
      out.counted.callouts = saturating_add(out.counted.callouts, passes);
      out.counted.bytes = saturating_add(out.counted.bytes, 2 * kMostCodePointBytes * passes);
    }
    // The callout at each start holds no charge of its own in its number.
    if (callouts[k].kind == kEachStart) out.each_start = steps;
    const auto short_steps =
        callouts[k].kind == kEachStart ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(steps, kLongCharge));
    const std::uint32_t number = callouts[k].kind << kKindShift | short_steps;
    plan.push_back({callouts[k].item, callouts[k].after, "(?C" + std::to_string(number) + ")"});
    steps_of.push_back(steps);
  }
  std::vector<std::size_t> landed;
  out.text = write_with_callouts(translation, plan, landed);
  // A callout's charges are looked up by where PCRE2 says it stands: just
  // after it.
  for (std::size_t k = 0; k < callouts.size(); ++k) {
    const std::size_t at = landed[k] + plan[k].text.size();
    if (steps_of[k] >= kLongCharge && callouts[k].kind != kEachStart) out.long_charges.push_back({at, steps_of[k]});
    if (callouts[k].kind == kBeforeScan) {
      const ByteSet& bytes = callouts[k].scanned;
      int stop = -1;
      if (bytes.all()) stop = 256;
      else if (bytes.count() == 255) for (int b = 0; b < 256; ++b) if (!bytes[b]) stop = b;
      const ByteSet& next = callouts[k].next;
      // One byte that may begin what follows is counted eight at a time,
      // any other set byte by byte (256: every byte may).
      int first_byte = next.all() ? 256 : -1;
      if (next.count() == 1)
        for (int b = 0; b < 256; ++b)
          if (next[b]) first_byte = b;
      ScanCharge scan{at, {}, stop, callouts[k].scanned_byte_eighths, first_byte};
      for (int b = 0; b < 256; ++b)
        scan.bytes[b] = (bytes[b] ? ScanCharge::kRuns : 0) | (next[b] ? ScanCharge::kBegins : 0);
      out.scans.push_back(scan);
    }
  }
  return out;
}

// Whether a pattern is short and made of single-step items only: code
// points, ".", anchors, classes and escapes that stand for one code point
// or a position. Each start position then takes at most a step per byte of
// the pattern.
bool needs_no_counting(const re_tree::Tree& tree, std::size_t source_size) {
  constexpr std::size_t kLongest = 32;
  if (source_size > kLongest) return false;
  auto single_steps = [&](re_tree::NodeId id) {
    const Node& node = tree[id];
    switch (node.kind) {
      case Kind::Literal:
      case Kind::Class:
      case Kind::Any:
      case Kind::Anchor:
      case Kind::Boundary:
      case Kind::Empty: return true;
      case Kind::Verb: return node.verb == re_tree::VerbKind::Keep;
      default: return false;
    }
  };
  const Node& root = tree[tree.root];
  if (root.kind != Kind::Concat) return single_steps(tree.root);
  return std::all_of(root.children.begin(), root.children.end(), single_steps);
}

// The condition that the match is within a call of the whole pattern, at
// the pattern's own level: (?(R) tests any recursion, and (?(R0) a call of
// group 0, but either reads as whether a group is set where one has that
// name.
std::string in_recursion(const pcre2_code* code) {
  std::string name = "R";
  while (pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(name.c_str())) !=
         PCRE2_ERROR_NOSUBSTRING)
    name += '0';
  return "(?(" + name + ")";
}

// The four forms of the instrumented text t: search (t), match (\A(?:t)),
// fullmatch (\A(?:t)\z) and end-anchored ((?:t)\z). A call of the whole
// pattern enters the form, anchors and all, so where t makes one the anchors
// hold only outside such a call, as in (?(R)|\A)(?:t)(?(R)|\z), and
// PCRE2_ANCHORED anchors what PCRE2 no longer reads as anchored. Only there:
// a repetition just before a plain \z is made possessive, not one before the
// condition. PCRE2's options alone would anchor t without text around it,
// but PCRE2 10.42 then parts from \A and \z: a first code unit read from a
// leading look-ahead makes it miss a required one at the same place
// ((?=b)x*b), its JIT goes on from where (*SKIP) skips to, and (*ACCEPT)
// short of the end fails.
Result<std::shared_ptr<CompiledForms>> compile_forms(const std::string& t, const AtomicLayout& layout,
                                                     bool calls_whole_pattern, Counting counting,
                                                     std::uint32_t options) {
  auto forms = std::make_shared<CompiledForms>();
  forms->counting = counting;
  // PCRE2's optimisations that misread atomic groups are left out where a
  // form holds such a group that they would misread (see AtomicGroups);
  // elsewhere they keep a search such as (?>.*?zebra), \w+(?>:) or
  // (?>\w+)\s+(?>\w+)= linear and cheap, and are sound.
  auto options_for = [](const AtomicGroups& groups) -> std::uint32_t {
    return (groups.skippable_group ? PCRE2_NO_AUTO_POSSESS : 0) |
           (groups.choice_followed ? PCRE2_NO_START_OPTIMIZE : 0);
  };
  const AtomicGroups in_t = atomic_groups(layout);
  auto literal_reading = [&](bool start_anchor, bool end_anchor) -> std::uint32_t {
    return in_t.any ? options_for(atomic_groups(layout, start_anchor, end_anchor)) : 0;
  };
  DWEM_ASSIGN(forms->search, compile_pattern_form(t, options | options_for(in_t)));
  std::string at_start = "\\A(?:", at_end = ")\\z";
  std::uint32_t anchored = 0;
  if (calls_whole_pattern) {
    const std::string condition = in_recursion(forms->search.code.get());
    at_start = condition + "|\\A)(?:";
    at_end = ")" + condition + "|\\z)";
    anchored = PCRE2_ANCHORED;
  }
  auto form = [&](std::string_view before, std::string_view after, std::uint32_t anchoring) -> Result<Form> {
    const std::string text = std::string(before) + t + std::string(after);
    const bool start_anchor = before != "(?:", end_anchor = after != ")";
    DWEM_ASSIGN(Form f, compile_pattern_form(text, options | anchoring | literal_reading(start_anchor, end_anchor)));
    f.prefix = before.size();
    return f;
  };
  DWEM_ASSIGN(forms->match, form(at_start, ")", anchored));
  DWEM_ASSIGN(forms->fullmatch, form(at_start, at_end, anchored));
  DWEM_ASSIGN(forms->end_anchored, form("(?:", at_end, 0));
  return forms;
}

// The start positions that PCRE2 tries in a search of `code`, read off its
// start-of-match optimisations. A first code unit of a pattern that may
// fold case is both cases of an ASCII letter; beyond ASCII its other case
// may begin with another byte, so every position is counted. `resumable`:
// the pattern holds no \G.
StartPositions start_positions(const pcre2_code* code, bool resumable, bool caseless) {
  StartPositions starts;
  starts.resumable = resumable;
  std::uint32_t options = 0;
  pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &options);
  if ((options & PCRE2_NO_START_OPTIMIZE) != 0) return starts;
  if ((options & PCRE2_ANCHORED) != 0) {
    starts.kind = StartPositions::Kind::Anchored;
    return starts;
  }
  std::uint32_t type = 0;
  pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &type);
  if (type == 1) {
    std::uint32_t unit = 0;
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
    if (caseless && unit >= 0x80) return starts;
    starts.kind = StartPositions::Kind::ByByte;
    const auto first = static_cast<char>(unit & 0xFF);
    starts.units = {first, caseless && is_ascii_letter(unit) ? static_cast<char>(first ^ 0x20) : first};
    return starts;
  }
  if (type == 2) {
    // After a line break of any kind that a verb may choose: the last byte
    // of LF, CR, VT, FF, NEL, LS and PS.
    starts.kind = StartPositions::Kind::AfterByte;
    for (unsigned char b : {0x0A, 0x0D, 0x0B, 0x0C, 0x85, 0xA8, 0xA9}) starts.bytes[b] = true;
    return starts;
  }
  const std::uint8_t* bitmap = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &bitmap);
  if (bitmap != nullptr) {
    starts.kind = StartPositions::Kind::ByByte;
    for (std::size_t b = 0; b < 256; ++b) starts.bytes[b] = ((bitmap[b / 8] >> (b % 8)) & 1) != 0;
  }
  return starts;
}

// The facts of T's items that hold for the whole pattern.
struct PatternFacts {
  bool caseless = false;        // some item may fold case
  bool search_start = false;    // \G
  bool calls_whole_pattern = false;
};
PatternFacts pattern_facts(const std::vector<TextItem>& items) {
  PatternFacts facts;
  for (const TextItem& item : items) {
    const Node& node = *item.node;
    facts.caseless = facts.caseless || node.flags.caseless;
    facts.search_start = facts.search_start || (is_leaf(item, Kind::Anchor) && node.anchor == re_tree::AnchorKind::SearchStart);
    facts.calls_whole_pattern = facts.calls_whole_pattern || (is_leaf(item, Kind::Call) && node.whole_pattern);
  }
  return facts;
}

// What the forms of T share once compiled with `callouts` callouts in a
// pass: their capture groups, which the JIT copies out at every callout, and
// the start positions a search tries.
std::shared_ptr<CompiledForms> with_pattern_info(std::shared_ptr<CompiledForms> forms, std::size_t t_size,
                                                 const PatternFacts& facts, std::size_t callouts) {
  std::uint32_t groups = 0;
  pcre2_pattern_info(forms->search.code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  forms->group_count = groups;
  forms->size = std::max<std::size_t>(t_size, 1);
  forms->starts = start_positions(forms->search.code.get(), !facts.search_start, facts.caseless);
  const std::uint64_t copied = saturating_mul(callouts, copied_groups_eighths(*forms, false)) / kEighths;
  forms->linear = saturating_add(forms->linear, copied);
  return forms;
}

}  // namespace

namespace {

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

int note_item(pcre2_callout_enumerate_block* block, void* items) {
  static_cast<std::vector<Item>*>(items)->push_back({block->pattern_position, block->next_item_length});
  return 0;
}

}  // namespace

std::optional<std::vector<Item>> engine_items(std::string_view t) {
  int error = 0;
  Code code = compile_code(t, PCRE2_AUTO_CALLOUT, error);
  if (!code) return std::nullopt;
  std::vector<Item> items;
  pcre2_callout_enumerate(code.get(), &note_item, &items);
  // A group repeated a counted number of times lists its items once a copy.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at < b.at; });
  items.erase(std::unique(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at == b.at; }),
              items.end());
  // The callout that ends the pattern stands before no item, and after a
  // setting of flags that changes nothing at the end PCRE2 names one past it.
  std::erase_if(items, [&](const Item& item) { return item.size == 0 || item.at + item.size > t.size(); });
  return items;
}

Result<std::shared_ptr<CompiledForms>> compile_counted_forms(std::string_view source, const Translation& translation,
                                                             bool watched) {
  const std::string& t = translation.text;
  const AtomicLayout& layout = translation.layout;
  const PatternFacts facts = pattern_facts(translation.items);
  // PCRE2 10.42 misreads a first code unit that it takes out of a
  // look-ahead where a match begins ((?=h)x*h finds nothing in "the"):
  // such a pattern is compiled without its start optimisations.
  std::uint32_t options = 0;
  if (re_tree::start_misread(*translation.tree)) {
    int error = 0;
    std::uint32_t first_type = 0;
    if (const Code plain = compile_code(t, 0, error))
      pcre2_pattern_info(plain.get(), PCRE2_INFO_FIRSTCODETYPE, &first_type);
    if (first_type == 1) options = PCRE2_NO_START_OPTIMIZE;
  }
  const bool whole = facts.calls_whole_pattern;
  if (needs_no_counting(*translation.tree, source.size())) {
    DWEM_ASSIGN(std::shared_ptr<CompiledForms> forms, compile_forms(t, layout, whole, Counting::None, options));
    forms->weight = std::max<std::size_t>(source.size(), 1);
    forms->unseen_at_start = kEighths * forms->weight;
    forms->linear = forms->weight + kSearchSteps;
    return with_pattern_info(std::move(forms), t.size(), facts, 0);
  }
  const bool start_optimized =
      (options & PCRE2_NO_START_OPTIMIZE) == 0 && !atomic_groups(layout).choice_followed;
  Instrumented counted = instrument(translation, facts.caseless, watched, start_optimized);
  auto forms = compile_forms(counted.text, layout, whole, counted.callouts > 0 ? Counting::Items : Counting::None, options);
  if (forms.ok()) {
    (*forms)->weight = counted.weight;
    (*forms)->per_byte = counted.per_byte;
    (*forms)->linear = saturating_add(counted.linear, kSearchSteps);
    (*forms)->unseen_at_start = counted.unseen_at_start;
    (*forms)->reference_byte_eighths = counted.reference_byte_eighths;
    (*forms)->counted = counted.counted;
    (*forms)->long_charges = std::move(counted.long_charges);
    (*forms)->scans = std::move(counted.scans);
    (*forms)->gives_back = counted.gives_back;
    (*forms)->each_start = counted.each_start;
    (*forms)->scan_stops = counted.scan_stops;
    return with_pattern_info(std::move(*forms), t.size(), facts, counted.callouts);
  }
  // A pattern that does not compile gives the engine's error for its plain
  // forms, whatever the callouts would add.
  DWEM_TRY(compile_forms(t, layout, whole, Counting::None, options));
  // Too large for callouts by item: one at each start position, which
  // charges a pass over the pattern and PCRE2's own limit at a start.
  forms = compile_forms("(?C" + std::to_string(kAtStart << kKindShift) + ")" + t, layout, whole, Counting::Starts, options);
  if (!forms.ok()) return forms;
  (*forms)->weight = std::max<std::size_t>(t.size(), 1);
  (*forms)->linear = (*forms)->weight + limit_at_a_start((*forms)->weight) + kCalloutSteps + kSearchSteps;
  return with_pattern_info(std::move(*forms), t.size(), facts, 1);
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
  const ByteSet& stops = forms_->scan_stops;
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
