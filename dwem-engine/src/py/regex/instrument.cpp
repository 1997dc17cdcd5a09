// Placing the meter's callouts, once for each pattern: the items of the
// translated text as PCRE2 reads them, the callouts placed among them and
// what each charges, and the four compiled forms that carry them with what
// the meter needs to know of the pattern (meter.cpp runs them).
#include "py/regex/instrument.h"

#include <algorithm>
#include <bitset>
#include <utility>

#include "base/ascii.h"
#include "base/saturating.h"
#include "py/regex/callouts.h"
#include "py/regex/translate.h"

namespace dwem {

using namespace meter_detail;

namespace {

using ByteSet = std::bitset<256>;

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

// RE2 writes a counted repetition out as that many copies of its item, and
// refuses more than 1,000 (also as the product of nested counts): a start
// position is granted the work of this many passes at most for each one. A
// pass moves over one code point, of up to four bytes.
constexpr std::uint64_t kMostCountedPasses = 1000;
constexpr std::uint64_t kMostCodePointBytes = 4;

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

}  // namespace dwem
