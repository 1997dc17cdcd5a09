// The counting of a match's work: the items of a pattern, the callouts that
// instrument it and what each one charges, and the meter that holds an
// operation to its budget.
#include "py/regex/counting.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/saturating.h"
#include "base/utf8.h"
#include "py/regex/translate.h"

namespace dwem {

namespace {

using ByteSet = std::bitset<256>;

// PCRE2's own default limit at one start position, for forms whose meter
// does not see every item: a catastrophic backtracker such as (a+)+$ meets
// it within a fraction of a second.
constexpr std::uint32_t kMatchLimit = 10'000'000;

constexpr std::uint64_t kStepsBase = 50'000'000;
// A pass that tries each item a few times at each byte is answered; and
// whatever the text, no operation takes more than this many steps and, for
// each byte of its text, a few dozen more or a few for each byte of the
// pattern, whichever is more: a few seconds of the costliest of them, and a
// few dozen nanoseconds a byte for a short pattern, so that a linear pass of
// a few dozen steps a byte (a search with its callouts at every byte) fits
// over the largest text, and a pass of a long pattern (a tokenizer of many
// alternatives) fits too.
constexpr std::uint64_t kLinearPasses = 4;
constexpr std::uint64_t kStepsCeiling = 3'200'000'000;
constexpr std::uint64_t kCeilingStepsPerByte = 44;
constexpr std::uint64_t kCeilingStepsPerPatternByte = 4;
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
  kAtStart = 4,              // each start position of a pattern not read by item
  kBeforeScan = 5,           // before a greedy repetition of one item, which may read far and give it all back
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

// The most steps an operation may take in all, whatever grants it.
std::uint64_t ceiling(const CompiledForms& forms, std::size_t text_size) {
  const std::uint64_t per_byte = std::max(kCeilingStepsPerByte, saturating_mul(kCeilingStepsPerPatternByte, forms.size));
  return saturating_add(kStepsCeiling, saturating_mul(per_byte, text_size));
}

std::uint64_t budget(const CompiledForms& forms, std::size_t text_size, bool interpreted) {
  const std::uint64_t pass = saturating_mul(forms.linear, item_scale(forms, interpreted));
  const std::uint64_t linear = saturating_mul(kLinearPasses, saturating_mul(pass, text_size));
  return std::min(ceiling(forms, text_size), saturating_add(kStepsBase, linear));
}

// --- Reading items ---------------------------------------------------------

int note_item(pcre2_callout_enumerate_block* block, void* items) {
  static_cast<std::vector<Item>*>(items)->push_back({block->pattern_position, block->next_item_length});
  return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The offset after `close`, searched from `from`; none when there is none.
std::optional<std::size_t> past(std::string_view t, std::size_t from, char close) {
  const std::size_t at = t.find(close, from);
  if (at == std::string_view::npos) return std::nullopt;
  return at + 1;
}

std::size_t past_digits(std::string_view t, std::size_t i) {
  while (i < t.size() && is_ascii_digit(t[i])) ++i;
  return i;
}

std::size_t past_octal_digits(std::string_view t, std::size_t i, std::size_t most) {
  for (std::size_t end = i + most; i < end && i < t.size() && t[i] >= '0' && t[i] <= '7';) ++i;
  return i;
}

// The end of the escape at i (a backslash), `groups` capture groups having
// opened before it. As PCRE2 reads digits: \0 and up to two more octal
// digits; a number below 10, or starting with 8 or 9, or of a group already
// opened, refers back; any other is up to three octal digits.
std::optional<std::size_t> escape_end(std::string_view t, std::size_t i, std::size_t groups) {
  if (i + 1 >= t.size()) return std::nullopt;
  const char e = t[i + 1];
  const std::size_t after = i + 2;
  const char next = after < t.size() ? t[after] : '\0';
  auto braced_or = [&](std::size_t otherwise) -> std::optional<std::size_t> {
    if (next == '{') return past(t, after, '}');
    return otherwise;
  };
  if (e == '0') return past_octal_digits(t, after, 2);
  if (is_ascii_digit(e)) {
    const std::size_t end = past_digits(t, i + 1);
    // PCRE2 reads a number too long for it in a way of its own.
    if (end - (i + 1) > 8) return std::nullopt;
    std::size_t number = 0;
    for (std::size_t k = i + 1; k < end; ++k) number = number * 10 + static_cast<std::size_t>(t[k] - '0');
    if (number < 10 || e == '8' || e == '9' || number <= groups) return end;
    return past_octal_digits(t, i + 1, 3);
  }
  switch (e) {
    case 'x': {
      std::size_t end = after;
      while (end < t.size() && end < after + 2 && is_ascii_hex_digit(t[end])) ++end;
      return braced_or(end);
    }
    case 'o': return next == '{' ? past(t, after, '}') : std::nullopt;
    case 'p':
    case 'P': return after < t.size() ? braced_or(after + utf8_width(t, after)) : std::nullopt;
    case 'c': return after < t.size() ? std::optional(after + 1) : std::nullopt;
    case 'N': return braced_or(after);
    case 'g':
    case 'k':
      if (next == '<') return past(t, after, '>');
      if (next == '\'') return past(t, after + 1, '\'');
      if (next == '{') return past(t, after, '}');
      if (e == 'k') return std::nullopt;
      return past_digits(t, after + (next == '+' || next == '-' ? 1 : 0));
    case 'Q':
    case 'E': return std::nullopt;
    default: return after - 1 + utf8_width(t, after - 1);
  }
}

// The end of the class at i (its "["). As PCRE2 reads the start of a class,
// a "\E" (which ends no quoting there) and one "^" are passed over, in any
// order, before a "]" that is then a member.
std::optional<std::size_t> class_end(std::string_view t, std::size_t i) {
  std::size_t j = i + 1;
  for (bool negated = false;;) {
    if (t.substr(j).starts_with("\\E")) {
      j += 2;
    } else if (!negated && j < t.size() && t[j] == '^') {
      negated = true;
      ++j;
    } else {
      break;
    }
  }
  if (j < t.size() && t[j] == ']') ++j;
  while (j < t.size() && t[j] != ']') {
    if (t[j] != '\\' || j + 1 == t.size()) {
      ++j;
      continue;
    }
    // \c takes the code point after it, a "]" too.
    const bool control = t[j + 1] == 'c';
    j += 1 + utf8_width(t, j + 1);
    if (control && j < t.size()) j += utf8_width(t, j);
  }
  if (j >= t.size()) return std::nullopt;
  return j + 1;
}

// The end of a repetition at i, if there is one, with its lazy or
// possessive mark. Comments, and in verbose mode blanks, may stand before
// either.
std::size_t quantifier_end(std::string_view t, std::size_t at, bool verbose) {
  std::size_t i = past_ignored(t, at, verbose);
  if (i >= t.size()) return at;
  if (t[i] == '*' || t[i] == '+' || t[i] == '?') {
    ++i;
  } else if (t[i] == '{') {
    // {n}, {n,} or {n,m}, as the translation writes every repetition.
    std::size_t end = past_digits(t, i + 1);
    if (end == i + 1) return at;
    if (end < t.size() && t[end] == ',') end = past_digits(t, end + 1);
    if (end >= t.size() || t[end] != '}') return at;
    i = end + 1;
  } else {
    return at;
  }
  const std::size_t mark = past_ignored(t, i, verbose);
  if (mark < t.size() && (t[mark] == '?' || t[mark] == '+')) i = mark + 1;
  return i;
}

enum class Header { Comment, Setting, Opens, Repeatable };

// Whether the opening of a group makes a capture group: "(", or a named one.
bool opens_capture(std::string_view opening) {
  if (opening == "(") return true;
  if (opening.starts_with("(?<=") || opening.starts_with("(?<!") || opening.starts_with("(?<*")) return false;
  return opening.starts_with("(?<") || opening.starts_with("(?'") || opening.starts_with("(?P<");
}

// What the "(" at i begins, and where its header ends; none for anything
// this reader does not know (verbs, callouts).
std::optional<std::pair<Header, std::size_t>> group_header(std::string_view t, std::size_t i, FlagScopes& flags) {
  const std::string_view rest = t.substr(i);
  if (!rest.starts_with("(?")) {
    if (rest.starts_with("(*")) return std::nullopt;
    flags.open();
    return std::pair{Header::Opens, i + 1};
  }
  if (rest.starts_with("(?#")) {
    std::optional<std::size_t> end = past(t, i, ')');
    if (!end) return std::nullopt;
    return std::pair{Header::Comment, *end};
  }
  if (const std::optional<FlagSetting> setting = flag_setting_at(t, i, flags.current())) {
    if (t[setting->end] == ')') {
      flags.set(setting->flags);
      return std::pair{Header::Setting, setting->end + 1};
    }
    flags.open(setting->flags);
    return std::pair{Header::Opens, setting->end + 1};
  }
  // Calls and references by name or number.
  for (std::string_view call : {"(?&", "(?P>", "(?P=", "(?R", "(?+", "(?-"}) {
    if (rest.starts_with(call)) {
      std::optional<std::size_t> end = past(t, i, ')');
      if (!end) return std::nullopt;
      return std::pair{Header::Repeatable, *end};
    }
  }
  if (rest.size() > 2 && is_ascii_digit(rest[2])) {
    std::optional<std::size_t> end = past(t, i, ')');
    if (!end) return std::nullopt;
    return std::pair{Header::Repeatable, *end};
  }
  std::optional<std::size_t> end;
  if (rest.starts_with("(?(?")) {
    end = i + 2;  // a condition that is an assertion: the assertion is read next
  } else if (rest.starts_with("(?(")) {
    end = past(t, i + 3, ')');
  } else if (rest.starts_with("(?<=") || rest.starts_with("(?<!")) {
    end = i + 4;
  } else if (rest.starts_with("(?<*")) {
    end = i + 4;  // a look-behind that is not atomic
  } else if (rest.starts_with("(?<") || rest.starts_with("(?P<")) {
    end = past(t, i, '>');
  } else if (rest.starts_with("(?'")) {
    end = past(t, i + 3, '\'');
  } else if (rest.size() > 2 && std::string_view("|>=!*").find(rest[2]) != std::string_view::npos) {
    end = i + 3;
  }
  if (!end) return std::nullopt;
  flags.open();
  return std::pair{Header::Opens, *end};
}

// --- Kinds of items --------------------------------------------------------

// The steps of one try of a class: one, and one more for every few members
// beyond U+00FF (code points, escapes by number and properties), which PCRE2
// walks one by one. \R weighs as a small class.
std::uint64_t class_steps(std::string_view item) {
  if (item.starts_with("\\R")) return kLineBreakSteps;
  if (!item.starts_with('[')) return 1;
  std::uint64_t wide = 0;
  for (std::size_t i = 1; i < item.size(); i += utf8_width(item, i)) {
    if (static_cast<unsigned char>(item[i]) >= 0xC4) {
      ++wide;  // a code point from U+0100 on
    } else if (item[i] == '\\' && i + 1 < item.size()) {
      if (std::string_view("xpPN").find(item[i + 1]) != std::string_view::npos) ++wide;
      ++i;
    }
  }
  return 1 + wide / kWideMembersPerStep;
}

// The least count of a counted repetition that ends an item ("x{3,}"), 1 otherwise.
std::uint64_t least_repetitions(std::string_view item) {
  std::size_t open = item.rfind('{');
  if (open == std::string_view::npos || open == 0 || item[open - 1] == '\\') return 1;
  std::uint64_t count = 0;
  std::size_t i = open + 1;
  for (; i < item.size() && is_ascii_digit(item[i]) && count < 1'000'000; ++i)
    count = count * 10 + static_cast<std::uint64_t>(item[i] - '0');
  return i > open + 1 && count > 0 ? count : 1;
}

// A call of a group: recursion, a group by number, relative number or name,
// and \g<...> or \g'...' (a call, where \g{...} and \gN refer back).
bool is_call(std::string_view item) {
  if (item.starts_with("(?R") || item.starts_with("(?&") || item.starts_with("(?P>")) return true;
  if (item.starts_with("\\g<") || item.starts_with("\\g'")) return true;
  if (!item.starts_with("(?") || item.size() < 3) return false;
  const std::size_t digit = item[2] == '+' || item[2] == '-' ? 3 : 2;
  return digit < item.size() && is_ascii_digit(item[digit]);
}

bool is_back_reference(std::string_view item) {
  if (item.starts_with("(?P=")) return true;
  if (item.size() < 2 || item[0] != '\\' || is_call(item)) return false;
  return (is_ascii_digit(item[1]) && item[1] != '0') || item[1] == 'g' || item[1] == 'k';
}

// Whether a setting of flags anywhere in t turns case folding on or off:
// back references may then compare without regard to case, a letter at a
// time, and a first code unit stands for both its cases.
bool sets_flag(std::string_view t, char flag) {
  for (std::size_t at = t.find("(?"); at != std::string_view::npos; at = t.find("(?", at + 1)) {
    if (const std::optional<FlagSetting> setting = flag_setting_at(t, at, InlineFlags{}))
      if (t.substr(at, setting->end - at).find(flag) != std::string_view::npos) return true;
  }
  return false;
}

bool sets_caseless(std::string_view t) { return sets_flag(t, 'i'); }

// A back reference with a repetition after it, as in "\\1*".
bool is_repeated_reference(std::string_view item) {
  if (!is_back_reference(item)) return false;
  const std::optional<std::size_t> end = item[0] == '\\' ? escape_end(item, 0, SIZE_MAX) : past(item, 0, ')');
  return end && past_ignored(item, *end, true) < item.size();
}

// An item repeated lazily, as in "a*?" or "a{2,}?".
bool is_lazy(std::string_view item) {
  return item.size() >= 3 && item.back() == '?' &&
         std::string_view("*+?}").find(item[item.size() - 2]) != std::string_view::npos;
}

bool is_assertion(std::string_view item) {
  return item == "(?" || item.starts_with("(?(") || item.starts_with("(?=") || item.starts_with("(?!") ||
         item.starts_with("(?*") || item.starts_with("(?<=") || item.starts_with("(?<!") || item.starts_with("(?<*");
}

// An option setting such as "(?i)", blanks and comments after it included.
bool is_option_setting(std::string_view item) {
  std::optional<FlagSetting> setting = flag_setting_at(item, 0, InlineFlags{});
  return setting && item[setting->end] == ')' && past_ignored(item, setting->end + 1, true) == item.size();
}

enum class ItemKind {
  Step,         // one step at most: a code point, a class, an escape of one code point or position
  Opens,        // a group, an assertion or a condition begins
  Alternative,  // "|"
  Closes,       // ")"
  Call,         // a call of a group
  Counted,      // anything else: a repetition, a group's end repeated, a reference
};

ItemKind item_kind(std::string_view item) {
  if (item == "|") return ItemKind::Alternative;
  if (item == ")") return ItemKind::Closes;
  if (is_call(item)) return ItemKind::Call;
  if (item.starts_with("(?(") || (item.starts_with('(') && item.find(')') == std::string_view::npos))
    return ItemKind::Opens;
  if (is_option_setting(item)) return ItemKind::Step;
  if (item.size() == utf8_width(item, 0)) return ItemKind::Step;
  if (item[0] == '\\' && item.size() == 1 + utf8_width(item, 1)) {
    const char e = item[1];
    return is_ascii_digit(e) || (is_ascii_letter(static_cast<unsigned char>(e)) && !is_one_step_escape(e))
               ? ItemKind::Counted
               : ItemKind::Step;
  }
  if (item.size() >= 2 && item.front() == '[' && item.back() == ']') return ItemKind::Step;
  // A code point by its number, as the translation writes \v, \N{name} and
  // quoted text.
  if (item.starts_with("\\x{") && item.back() == '}' && item.find('}') == item.size() - 1) return ItemKind::Step;
  return ItemKind::Counted;
}

// The counts of a repetition {m} or {m,n} at `at` in an item, greedy or
// lazy; none for another quantifier, one without an upper count, or a
// possessive one, which gives nothing back.
struct Counts {
  std::uint64_t least;
  std::uint64_t most;
};
std::optional<Counts> counts_at(std::string_view item, std::size_t at) {
  std::size_t i = past_ignored(item, at, true);
  auto number = [&]() -> std::optional<std::uint64_t> {
    const std::size_t from = i;
    std::uint64_t n = 0;
    for (; i < item.size() && is_ascii_digit(item[i]); ++i)
      n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(item[i] - '0'), 1'000'000);
    if (i == from) return std::nullopt;
    return n;
  };
  if (i >= item.size() || item[i] != '{') return std::nullopt;
  ++i;
  const std::optional<std::uint64_t> least = number();
  if (!least) return std::nullopt;
  std::optional<std::uint64_t> most = least;
  if (i < item.size() && item[i] == ',') {
    ++i;
    most = number();
  }
  if (!most || i >= item.size() || item[i] != '}') return std::nullopt;
  i = past_ignored(item, i + 1, true);
  if (i < item.size() && item[i] == '?') i = past_ignored(item, i + 1, true);
  if (i != item.size()) return std::nullopt;
  return Counts{*least, *most};
}

// The counts of a counted repetition of one single-step item that can give
// back passes, as "[^\n]{0,50}" or "a{2,5}?": each time the match enters
// it, it tries what follows it at most once for each count from the least
// to the most. None for anything else.
std::optional<Counts> counted_one_item(std::string_view item) {
  if (item.empty() || item[0] == '(') return std::nullopt;
  std::optional<std::size_t> end = item[0] == '['    ? class_end(item, 0)
                                   : item[0] == '\\' ? escape_end(item, 0, SIZE_MAX)
                                                      : std::optional(utf8_width(item, 0));
  if (!end || *end >= item.size() || item_kind(item.substr(0, *end)) != ItemKind::Step) return std::nullopt;
  const std::optional<Counts> counts = counts_at(item, *end);
  if (!counts || counts->most <= counts->least) return std::nullopt;
  return counts;
}

// The ASCII code point an escape stands for: a control written by its
// letter, or a character other than a letter or digit, escaped.
std::optional<unsigned char> escaped_code(char e) {
  switch (e) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    default:
      if (is_ascii_letter(static_cast<unsigned char>(e)) || is_ascii_digit(e) || static_cast<unsigned char>(e) >= 0x80)
        return std::nullopt;
      return static_cast<unsigned char>(e);
  }
}

}  // namespace

// The bytes of the code points that an item may match, or more; none where
// the item is not one this reading knows. \w, \d and \s know only ASCII, and
// the bytes of every code point beyond it are 0x80 and up, so a class that
// holds any of those, or leaves them out, goes on over all of them. The
// letters an item holds stand for both their cases, as under (?i); those a
// class leaves out, only for themselves.
std::optional<ByteSet> item_bytes(std::string_view atom, bool dot_all) {
  const bool negated = atom.starts_with("[^");
  ByteSet bytes;
  // Under (?i) a letter also matches its other case, and k and s match
  // code points beyond ASCII (U+212A KELVIN SIGN, U+017F LONG S).
  bool wide = false;
  auto add_range = [&](unsigned char from, unsigned char to) {
    for (unsigned c = from; c <= to; ++c) {
      bytes.set(c);
      if (!negated && is_ascii_letter(c)) {
        bytes.set(c ^ 0x20);
        wide = true;
      }
    }
  };
  // The members of an escape of a class or of one code point.
  auto add_escape = [&](char e) -> bool {
    switch (e) {
      case 'w': add_range('a', 'z'), add_range('A', 'Z'), add_range('0', '9'), add_range('_', '_'); return true;
      case 'd': add_range('0', '9'); return true;
      case 's': add_range('\t', '\r'), add_range(' ', ' '); return true;
      default:
        if (const std::optional<unsigned char> code = escaped_code(e)) {
          add_range(*code, *code);
          return true;
        }
        return false;
    }
  };
  auto add_complement_of = [&](char e) {
    const ByteSet before = bytes;
    bytes.reset();
    add_escape(e);
    bytes = before | ~bytes;
  };
  if (atom == ".") {
    bytes.set();
    if (!dot_all) bytes.reset('\n');
    return bytes;
  }
  if (atom.size() <= 2) {
    if (atom.size() == 2 && atom[0] != '\\') return std::nullopt;
    if (atom.size() == 1 && static_cast<unsigned char>(atom[0]) >= 0x80) return std::nullopt;
    const char e = atom.back();
    if (atom.size() == 1) {
      add_range(static_cast<unsigned char>(e), static_cast<unsigned char>(e));
    } else if (e == 'W' || e == 'D' || e == 'S') {
      add_complement_of(static_cast<char>(e | 0x20));
    } else if (e == 'w' || e == 'd' || e == 's') {
      add_escape(e);
      return bytes;  // \w, \d and \s know only ASCII, whatever the case
    } else if (!add_escape(e)) {
      return std::nullopt;
    }
    if (wide)
      for (unsigned c = 0x80; c < 256; ++c) bytes.set(c);
    return bytes;
  }
  if (atom.size() < 3 || atom.front() != '[' || atom.back() != ']') return std::nullopt;
  for (std::size_t i = negated ? 2 : 1, first = i; i + 1 < atom.size();) {
    auto c = static_cast<unsigned char>(atom[i]);
    if (c == '[' || (c == ']' && i != first) || (c == '^' && i == first)) return std::nullopt;
    if (c >= 0x80) {
      wide = true;
      i += utf8_width(atom, i);
      continue;
    }
    if (c == '\\') {
      if (i + 2 >= atom.size()) return std::nullopt;
      const char e = atom[i + 1];
      i += 2;
      if (e == 'W' || e == 'D' || e == 'S') {
        add_complement_of(static_cast<char>(e | 0x20));
        continue;
      }
      if (e == 'w' || e == 'd' || e == 's') {
        add_escape(e);
        continue;
      }
      const std::optional<unsigned char> code = escaped_code(e);
      if (!code) return std::nullopt;
      c = *code;
    } else {
      ++i;
    }
    // A range of ASCII code points written plain.
    if (i + 2 < atom.size() && atom[i] == '-' && atom[i + 1] != ']') {
      const auto to = static_cast<unsigned char>(atom[i + 1]);
      if (to == '\\' || to == '[' || to >= 0x80 || to < c) return std::nullopt;
      add_range(c, to);
      i += 2;
    } else {
      add_range(c, c);
    }
  }
  if (negated) bytes = ~bytes;
  if (wide || negated)
    for (unsigned c = 0x80; c < 256; ++c) bytes.set(c);
  return bytes;
}

// A greedy repetition from zero of one item without an upper count
// ("[^,]*", ".*", "\w{0,}"): the bytes it goes on over, where this reading
// knows them.
std::optional<ByteSet> scanned_bytes(std::string_view item, bool dot_all) {
  std::size_t end = 0;
  if (item.empty()) return std::nullopt;
  if (item[0] == '[') {
    const std::optional<std::size_t> close = class_end(item, 0);
    if (!close) return std::nullopt;
    end = *close;
  } else if (item[0] == '\\') {
    end = 2;
  } else {
    end = utf8_width(item, 0);
  }
  if (end >= item.size()) return std::nullopt;
  const std::string_view rest = item.substr(end);
  // From zero only: its callout then runs where one after it would, once
  // at each try, where one before x+ would run at every try of x, which
  // fails at most of them (a+|b+|c+ tries each at every position).
  const bool from_zero = rest == "*" || (rest.starts_with("{0") && rest.ends_with(",}") &&
                                         past_digits(rest, 1) == rest.size() - 2 &&
                                         rest.find_first_not_of('0', 1) == rest.size() - 2);
  if (!from_zero) return std::nullopt;
  return item_bytes(item.substr(0, end), dot_all);
}

namespace {

// --- Instrumenting ---------------------------------------------------------

struct Callout {
  std::size_t at;  // offset in t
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
};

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
};

// An open group while the items are read.
struct OpenGroup {
  std::size_t callouts_at_open;         // callouts placed before the group
  std::size_t callouts_at_alternative;  // and before its current alternative
  std::uint64_t weight_at_open;         // the items' weight before it
  bool assertion = false;
  bool alternatives = false;
};

// Places the callouts. After every item that can take more than one step
// per try or be tried again on backtracking (repetitions, groups of
// alternatives, references, calls, anything not known to be one step), and
// before each back reference and call. Then every way a match can go from a
// callout reaches the next one in the text's order, or another callout,
// without passing over items that the first one's charge leaves out: an
// alternative that follows one holding a callout starts with a callout,
// since a failure inside the earlier one jumps there; so does whatever
// follows an assertion holding one. A list of words tried at every position
// carries none: it fires a callout only when a word matches. The callout
// after a counted repetition of one item is of a kind of its own, with the
// passes it can make at one start position: a group repeated a counted
// number of times multiplies those of the repetitions inside it. A greedy
// repetition from zero of one item without an upper count ([^,]*, .*)
// carries its callout before it instead, which charges at once for every byte it may
// read and give back: a callout after it would run at each byte given back,
// which costs many times what trying the next item there does. Not at the
// pattern's start, nor before an item it cannot overlap, where PCRE2 passes
// over the start positions that would read its bytes again.
std::vector<Callout> place_callouts(std::string_view t, const std::vector<Item>& items,
                                    const std::vector<std::uint64_t>& weights, bool caseless,
                                    std::uint64_t& per_byte) {
  // A dot may stand for a newline where (?s) is set anywhere, and what
  // (*CR) and the like make a newline this reading does not follow.
  const bool dot_all = sets_flag(t, 's');
  const bool scans = t.find("(*") == std::string_view::npos;
  std::vector<Callout> callouts;
  std::vector<OpenGroup> groups{OpenGroup{0, 0, 0}};  // the pattern's own first
  std::uint64_t weight = 0;
  auto holds_callouts = [&](const OpenGroup& g) { return callouts.size() > g.callouts_at_open; };
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    const std::string_view text = t.substr(item.at, item.size);
    const std::size_t end = item.at + item.size;
    weight = saturating_add(weight, weights[k]);
    switch (item_kind(text)) {
      case ItemKind::Step: break;
      case ItemKind::Opens:
        groups.push_back(OpenGroup{callouts.size(), callouts.size(), weight - weights[k], is_assertion(text)});
        break;
      case ItemKind::Alternative: {
        OpenGroup& g = groups.back();
        g.alternatives = true;
        if (callouts.size() > g.callouts_at_alternative) callouts.push_back({end, kAfterItem});
        g.callouts_at_alternative = callouts.size();
        break;
      }
      case ItemKind::Closes:
      case ItemKind::Counted: {
        const bool closes = text.starts_with(')');
        const bool repeated = item_kind(text) == ItemKind::Counted;
        bool after = repeated;
        // A repeated class walks its members again for every byte, a
        // repeated back reference compares them one pass at a time.
        if (!closes && class_steps(text) > 1) per_byte = std::max(per_byte, kEighths * class_steps(text));
        if (is_repeated_reference(text))
          per_byte = std::max(per_byte, kEighths * (caseless ? kCaselessReferencePassSteps : kBackReferenceByteSteps));
        if (closes && groups.size() > 1) {
          const OpenGroup& g = groups.back();
          after = after || g.alternatives || (g.assertion && holds_callouts(g));
          if (repeated) per_byte = std::max(per_byte, kEighths * (weight - g.weight_at_open + kGroupPassSteps));
          if (const std::optional<Counts> counts = repeated ? counts_at(text, 1) : std::nullopt) {
            for (std::size_t c = g.callouts_at_open; c < callouts.size(); ++c)
              callouts[c].passes = std::min(saturating_mul(callouts[c].passes, counts->most), kMostCountedPasses);
          }
          groups.pop_back();
        } else if (closes) {
          after = true;  // a close that the reading cannot pair is counted
        }
        if (is_back_reference(text)) callouts.push_back({item.at, kBeforeBackReference});
        const std::uint64_t lazy = !closes && is_lazy(text) ? kLazyPassSteps : 0;
        // Not at the pattern's start, after anchors and settings alone
        // either ((?m)^.*): PCRE2 passes over what such a start would read
        // again.
        const bool at_start = std::all_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(k), [&](const Item& i) {
          const std::string_view before = t.substr(i.at, i.size);
          return is_option_setting(before) || before == "^" || before == "\\A" || before == "\\G" || before == "\\b";
        });
        std::optional<ByteSet> scanned = closes || !scans || at_start ? std::nullopt : scanned_bytes(text, dot_all);
        // A repetition that the next item cannot overlap gives nothing back:
        // PCRE2 makes it possessive, and passes over what a start after it
        // would read again.
        std::optional<ByteSet> first;
        // Nor where nothing follows: it gives nothing back then either.
        std::size_t after_closes = k + 1;
        while (after_closes < items.size() && item_kind(t.substr(items[after_closes].at, items[after_closes].size)) == ItemKind::Closes)
          ++after_closes;
        if (after_closes == items.size()) scanned.reset();
        if (scanned) {
          const std::string_view next = t.substr(items[k + 1].at, items[k + 1].size);
          if (item_kind(next) == ItemKind::Step) first = item_bytes(next, dot_all);
          if (first && (*first & *scanned).none()) scanned.reset();
        }
        if (scanned) {
          callouts.push_back({item.at, kBeforeScan, 0, 0, *scanned, kMovedByteEighths * class_steps(text),
                              first ? *first : ByteSet().set()});
        } else if (const std::optional<Counts> counts = closes ? std::nullopt : counted_one_item(text)) {
          const std::uint64_t passes = std::min(counts->most - counts->least + 1, kMostCountedPasses);
          callouts.push_back({end, kAfterCounted, lazy, passes});
        } else if (after) {
          callouts.push_back({end, kAfterItem, lazy});
        }
        break;
      }
      case ItemKind::Call:
        callouts.push_back({item.at, kBeforeCall});
        callouts.push_back({end, kAfterItem});
        break;
    }
  }
  std::stable_sort(callouts.begin(), callouts.end(), [](const Callout& a, const Callout& b) { return a.at < b.at; });
  return callouts;
}

Instrumented instrument(std::string_view t, const std::vector<Item>& items, bool caseless) {
  std::vector<std::uint64_t> weights;
  std::vector<std::uint64_t> before{0};  // the weight of the items before each one
  for (const Item& item : items) {
    const std::string_view text = t.substr(item.at, item.size);
    weights.push_back(saturating_mul(least_repetitions(text), class_steps(text)));
    before.push_back(saturating_add(before.back(), weights.back()));
  }
  Instrumented out;
  std::vector<Callout> callouts = place_callouts(t, items, weights, caseless, out.per_byte);
  out.weight = std::max<std::uint64_t>(before.back(), 1);
  if (caseless) out.reference_byte_eighths = kCaselessReferenceByteEighths;
  // The items from one callout to the next are its charge.
  auto first_item_from = [&](std::size_t at) {
    return static_cast<std::size_t>(
        std::lower_bound(items.begin(), items.end(), at, [](const Item& item, std::size_t a) { return item.at < a; }) -
        items.begin());
  };
  // What a start position runs before its first callout is unseen: a long
  // literal, a large class or a large alternation gets a callout at the start.
  const std::size_t first = callouts.empty() ? items.size() : first_item_from(callouts[0].at);
  std::uint64_t unseen = 0;
  for (std::size_t k = 0; k < first; ++k) {
    const std::string_view text = t.substr(items[k].at, items[k].size);
    const std::uint64_t eighths = text == "|"                         ? kAlternativeEighths
                                  : text.size() == utf8_width(text, 0) ? kCodePointEighths
                                                                      : saturating_mul(kEighths, weights[k]);
    unseen = saturating_add(unseen, eighths);
  }
  if (unseen > kEighths * kUnseenAtStart) {
    callouts.insert(callouts.begin(), Callout{0, kAfterItem});
  } else {
    out.unseen_at_start = unseen;
  }
  out.callouts = callouts.size();
  out.linear = saturating_add(saturating_add(out.weight, out.per_byte / kEighths), kCalloutSteps * callouts.size());
  std::size_t copied = 0;
  for (std::size_t k = 0; k < callouts.size(); ++k) {
    const std::size_t from = first_item_from(callouts[k].at);
    const std::size_t to = k + 1 < callouts.size() ? first_item_from(callouts[k + 1].at) : items.size();
    const std::uint64_t steps = saturating_add(before[to] - before[from], callouts[k].extra);
    // Each pass of a counted repetition tries what follows it and moves a
    // code point forward or back.
    if (callouts[k].kind == kAfterCounted) {
      const std::uint64_t passes = callouts[k].passes;
      out.counted.items = saturating_add(out.counted.items, saturating_mul(passes, steps));
      out.counted.callouts = saturating_add(out.counted.callouts, passes);
      out.counted.bytes = saturating_add(out.counted.bytes, 2 * kMostCodePointBytes * passes);
    }
    const auto short_steps = static_cast<std::uint32_t>(std::min<std::uint64_t>(steps, kLongCharge));
    const std::uint32_t number = callouts[k].kind << kKindShift | short_steps;
    out.text.append(t, copied, callouts[k].at - copied);
    out.text += "(?C" + std::to_string(number) + ")";
    if (steps >= kLongCharge) out.long_charges.push_back({out.text.size(), steps});
    if (callouts[k].kind == kBeforeScan) {
      const ByteSet& bytes = callouts[k].scanned;
      int stop = -1;
      if (bytes.all()) stop = 256;
      else if (bytes.count() == 255) for (int b = 0; b < 256; ++b) if (!bytes[b]) stop = b;
      const ByteSet& next = callouts[k].next;
      int first = next.all() ? 256 : -1;
      if (next.count() == 1)
        for (int b = 0; b < 256; ++b)
          if (next[b]) first = b;
      out.scans.push_back({out.text.size(), bytes, stop, callouts[k].scanned_byte_eighths, next, first});
    }
    copied = callouts[k].at;
  }
  out.text.append(t, copied);
  return out;
}

// Whether a pattern (Python's text) is short and made of single-step items
// only: literal code points, ".", anchors, classes and escapes that stand for
// one code point or a position. Each start position then takes at most a
// step per byte of the pattern.
bool needs_no_counting(std::string_view src) {
  constexpr std::size_t kLongest = 32;
  if (src.size() > kLongest) return false;
  std::size_t i = 0;
  while (i < src.size()) {
    char c = src[i++];
    if (c == '\\') {
      if (i == src.size()) return false;
      char e = src[i++];
      if (is_ascii_digit(e) || (is_ascii_letter(static_cast<unsigned char>(e)) && !is_one_step_escape(e)))
        return false;
    } else if (c == '[') {
      if (i < src.size() && src[i] == '^') ++i;
      if (i < src.size() && src[i] == ']') ++i;
      while (i < src.size() && src[i] != ']') i += src[i] == '\\' ? 2 : 1;
      if (i >= src.size()) return false;
      ++i;
    } else if (std::string_view("*+?{|()").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Whether t calls the whole pattern: (?R), or group 0 as (?0), \g<0> or
// \g'0', however many zeros, outside classes and comments.
bool calls_whole_pattern(std::string_view t) {
  auto zeros_before = [&](std::size_t i, char close) {
    const std::size_t end = t.find_first_not_of('0', i);
    return end > i && end < t.size() && t[end] == close;
  };
  for (std::size_t i = 0; i < t.size();) {
    const std::string_view rest = t.substr(i);
    if (rest.starts_with("(?R)") || (rest.starts_with("(?") && zeros_before(i + 2, ')'))) return true;
    if (rest.starts_with("\\g<") && zeros_before(i + 3, '>')) return true;
    if (rest.starts_with("\\g'") && zeros_before(i + 3, '\'')) return true;
    if (rest.starts_with("(?#")) {
      i = past(t, i, ')').value_or(t.size());
    } else if (rest[0] == '[') {
      i = class_end(t, i).value_or(t.size());
    } else if (rest[0] == '\\' && rest.size() > 1) {
      // \c takes the code point after it, whatever it is.
      i += 1 + utf8_width(t, i + 1);
      if (rest[1] == 'c' && i < t.size()) i += utf8_width(t, i);
    } else {
      ++i;
    }
  }
  return false;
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
                                                     Counting counting, std::uint32_t options) {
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
  if (calls_whole_pattern(t)) {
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

std::optional<std::vector<Item>> own_items(std::string_view t) {
  std::vector<Item> items;
  FlagScopes flags;
  std::size_t groups = 0;  // capture groups opened so far
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (flags.current().verbose && is_blank(c)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool repeatable = true;
    if (c == '\\') {
      std::optional<std::size_t> end = escape_end(t, i, groups);
      if (!end) return std::nullopt;
      i = *end;
    } else if (c == '[') {
      std::optional<std::size_t> end = class_end(t, i);
      if (!end) return std::nullopt;
      i = *end;
    } else if (c == '|') {
      ++i;
      repeatable = false;
    } else if (c == ')') {
      ++i;
      flags.close();
    } else if (c == '(') {
      std::optional<std::pair<Header, std::size_t>> header = group_header(t, i, flags);
      if (!header) return std::nullopt;
      i = header->second;
      if (header->first == Header::Comment) continue;
      repeatable = header->first == Header::Repeatable;
      if (header->first == Header::Opens && opens_capture(t.substr(start, i - start))) ++groups;
    } else {
      i += utf8_width(t, i);
    }
    if (repeatable) i = quantifier_end(t, i, flags.current().verbose);
    // An item takes in what PCRE2 passes over after it.
    i = past_ignored(t, i, flags.current().verbose);
    items.push_back({start, i - start});
  }
  return items;
}

std::vector<std::string_view> item_texts(std::string_view t, const std::vector<Item>& items) {
  std::vector<std::string_view> out;
  for (const Item& item : items) {
    std::string_view text = t.substr(item.at, item.size);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (!is_option_setting(text)) out.push_back(text);
  }
  return out;
}

namespace {

// The start positions that PCRE2 tries in a search of `code`, read off its
// start-of-match optimisations. A first code unit of a pattern that may
// fold case is both cases of an ASCII letter; beyond ASCII its other case
// may begin with another byte, so every position is counted.
StartPositions start_positions(const pcre2_code* code, std::string_view t, bool caseless) {
  StartPositions starts;
  starts.resumable = t.find("\\G") == std::string_view::npos;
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

// What the forms of t share once compiled with `callouts` callouts in a
// pass: their capture groups, which the JIT copies out at every callout, and
// the start positions a search tries.
std::shared_ptr<CompiledForms> with_pattern_info(std::shared_ptr<CompiledForms> forms, std::string_view t,
                                                 bool caseless, std::size_t callouts) {
  std::uint32_t groups = 0;
  pcre2_pattern_info(forms->search.code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  forms->group_count = groups;
  forms->size = std::max<std::size_t>(t.size(), 1);
  forms->starts = start_positions(forms->search.code.get(), t, caseless);
  const std::uint64_t copied = saturating_mul(callouts, copied_groups_eighths(*forms, false)) / kEighths;
  forms->linear = saturating_add(forms->linear, copied);
  return forms;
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
        for (std::size_t i = from; i < to; ++i) count += static_cast<std::size_t>((text[i] == a) | (text[i] == b));
        return count;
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

Result<std::shared_ptr<CompiledForms>> compile_counted_forms(std::string_view source, const Translation& translation) {
  const std::string& t = translation.text;
  const AtomicLayout& layout = translation.layout;
  // PCRE2 10.42 reads a first or required code unit out of a look-ahead
  // at the start that a repetition after it may then skip, and misses
  // matches ((?=h)x*h in "the"): such a pattern is compiled without its
  // start optimisations.
  const std::uint32_t options = re_tree::start_misread(*translation.tree) ? PCRE2_NO_START_OPTIMIZE : 0;
  const bool caseless = sets_caseless(t);
  if (needs_no_counting(source)) {
    DWEM_ASSIGN(std::shared_ptr<CompiledForms> forms, compile_forms(t, layout, Counting::None, options));
    forms->weight = std::max<std::size_t>(source.size(), 1);
    forms->unseen_at_start = kEighths * forms->weight;
    forms->linear = forms->weight + kSearchSteps;
    return with_pattern_info(std::move(forms), t, caseless, 0);
  }
  std::optional<std::vector<Item>> items = engine_items(t);
  if (!items) items = own_items(t);
  if (items) {
    Instrumented counted = instrument(t, *items, caseless);
    auto forms = compile_forms(counted.text, layout, counted.callouts > 0 ? Counting::Items : Counting::None, options);
    if (forms.ok()) {
      (*forms)->weight = counted.weight;
      (*forms)->per_byte = counted.per_byte;
      (*forms)->linear = saturating_add(counted.linear, kSearchSteps);
      (*forms)->unseen_at_start = counted.unseen_at_start;
      (*forms)->reference_byte_eighths = counted.reference_byte_eighths;
      (*forms)->counted = counted.counted;
      (*forms)->long_charges = std::move(counted.long_charges);
      (*forms)->scans = std::move(counted.scans);
      return with_pattern_info(std::move(*forms), t, caseless, counted.callouts);
    }
  }
  // A pattern that does not compile gives the engine's error for its plain
  // forms, whatever the callouts would add.
  DWEM_TRY(compile_forms(t, layout, Counting::None, options));
  // Too large for callouts by item: one at each start position, which
  // charges a pass over the pattern and PCRE2's own limit at a start.
  auto forms = compile_forms("(?C" + std::to_string(kAtStart << kKindShift) + ")" + t, layout, Counting::Starts, options);
  if (!forms.ok()) return forms;
  (*forms)->weight = std::max<std::size_t>(t.size(), 1);
  (*forms)->linear = (*forms)->weight + limit_at_a_start((*forms)->weight) + kCalloutSteps + kSearchSteps;
  return with_pattern_info(std::move(*forms), t, caseless, 1);
}

StepMeter::StepMeter(const CompiledForms& forms, std::size_t text_size, bool interpreted)
    : forms_(&forms),
      per_byte_(std::min<std::uint64_t>(forms.per_byte, UINT32_MAX)),
      left_(saturating_mul(kEighths, budget(forms, text_size, interpreted))),
      headroom_(saturating_mul(kEighths, ceiling(forms, text_size)) - left_) {
  set_form(0, interpreted);
}

void StepMeter::set_form(std::size_t prefix, bool interpreted) {
  prefix_ = prefix;
  const std::uint64_t scale = item_scale(*forms_, interpreted);
  item_eighths_ = kEighths * scale;
  callout_eighths_ = kEighths * kCalloutSteps + copied_groups_eighths(*forms_, interpreted);
  unseen_eighths_ = saturating_mul(forms_->unseen_at_start, scale);
  start_grant_ = grant();
  reach_eighths_ = reach_grant();
}

std::uint64_t StepMeter::grant() const {
  if (watching_) return 0;
  const CountedPasses& counted = forms_->counted;
  return saturating_add(saturating_add(saturating_mul(counted.items, item_eighths_),
                                       saturating_mul(counted.callouts, callout_eighths_)),
                        saturating_mul(counted.bytes, per_byte_));
}

std::uint64_t StepMeter::reach_grant() const {
  // A pattern that RE2 runs takes its reads there, each byte once; on
  // PCRE2 it keeps the budget alone, so that PCRE2 never answers what RE2
  // refuses for reading the same bytes again.
  if (watching_ || reach_withheld_ || forms_->linear_engine) return 0;
  return std::min<std::uint64_t>(saturating_mul(kReachPasses, saturating_mul(forms_->linear, item_eighths_)),
                                 UINT32_MAX);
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
  watch_callouts_ = callouts_;
  start_grant_ = granted_ = 0;
  headroom_ += reach_left_;
  reach_eighths_ = reach_left_ = 0;
  far_ = SIZE_MAX;
  // The first look comes at the base.
  past_checkpoint(0, false);
}

void StepMeter::withhold_reach() {
  reach_withheld_ = true;
  headroom_ += reach_left_;
  reach_eighths_ = reach_left_ = 0;
  far_ = SIZE_MAX;
}

void StepMeter::stop_watching() {
  watching_ = false;
  hand_over_ = false;
  left_ += reserve_;
  reserve_ = 0;
  start_grant_ = grant();
  reach_eighths_ = reach_grant();
}

bool StepMeter::past_checkpoint(std::uint64_t eighths, bool may_hand_over) {
  std::uint64_t total = left_ + reserve_;
  if (eighths > total) {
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
      saturating_add(watched_from_ - total, saturating_mul(kEighths * kHandOverPerCallout, callouts_ - watch_callouts_));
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
StepMeter::Callout StepMeter::callout_for(const CompiledForms& forms) {
  return forms.counted.callouts > 0 ? &callout<true> : &callout<false>;
}

template <bool kGrants>
int StepMeter::callout(pcre2_callout_block* block, void* data) {
  StepMeter& meter = *static_cast<StepMeter*>(data);
  ++meter.callouts_;
  const std::uint32_t number = block->callout_number;
  if (number >= kAtStart << kKindShift) [[unlikely]]
    return number >= kBeforeScan << kKindShift ? meter.charge_scan(*block, kGrants) : meter.charge_start(*block);
  std::size_t start = block->start_match;
  // PCRE2 writes the block's fields one by one just before the call: a
  // load of two at once, which the compiler would make of the stores
  // below, cannot take them from those writes and waits for both to land.
  asm("" : "+r"(start));
  // A new start position: what the match moved over and read ahead counts
  // from there. The JIT does not flag the first callout of a start, so the
  // start itself tells.
  if (start != meter.start_) [[unlikely]]
    meter.begin_start(start, kGrants);
  const std::size_t at = block->current_position;
  if (at > meter.far_) meter.read_ahead(at);
  const std::uint64_t moved = at > meter.last_ ? at - meter.last_ : meter.last_ - at;
  meter.last_ = at;
  const std::uint64_t steps = number & kLongCharge;
  // A text, the per-byte cost and an item's eighths each stay below 2^32,
  // the steps below 2^5 and a callout's own eighths below 2^20: no overflow.
  std::uint64_t eighths = meter.item_eighths_ * steps + meter.callout_eighths_ + meter.per_byte_ * moved;
  const std::uint32_t kind = number >> kKindShift;
  if (kind > kAfterCounted || steps == kLongCharge) [[unlikely]]
    eighths = saturating_add(eighths, meter.more_eighths(*block, moved == 0));
  // A counted repetition of one item spends what its start position was
  // granted for it first.
  if (kGrants && kind == kAfterCounted) {
    if (eighths <= meter.granted_) {
      meter.granted_ -= eighths;
      return 0;
    }
    eighths -= meter.granted_;
    meter.granted_ = 0;
  }
  // Then what reading ahead has earned.
  if (meter.reach_left_ != 0) {
    if (eighths <= meter.reach_left_) {
      meter.reach_left_ -= eighths;
      return 0;
    }
    eighths -= meter.reach_left_;
    meter.reach_left_ = 0;
  }
  if (meter.spend(eighths)) [[likely]]
    return 0;
  return meter.hand_over_ ? PCRE2_ERROR_CALLOUT : PCRE2_ERROR_MATCHLIMIT;
}

int StepMeter::charge_start(const pcre2_callout_block& block) {
  // A pass over the pattern, PCRE2's own steps, and a scan to the end of
  // the text, which PCRE2's steps do not count.
  const std::uint64_t rest = block.subject_length - block.current_position;
  started_ = std::max(started_, block.start_match);
  const std::uint64_t items = forms_->weight + limit_at_a_start(forms_->weight);
  if (spend(saturating_add(saturating_mul(item_eighths_, items), callout_eighths_ + kEighths * rest))) return 0;
  return hand_over_ ? PCRE2_ERROR_CALLOUT : PCRE2_ERROR_MATCHLIMIT;
}

int StepMeter::charge_scan(const pcre2_callout_block& block, bool grants) {
  if (block.start_match != start_) begin_start(block.start_match, grants);
  const std::size_t at = block.current_position;
  const std::uint64_t moved = at > last_ ? at - last_ : last_ - at;
  last_ = at;
  const std::size_t place = block.pattern_position - prefix_;
  const std::vector<ScanCharge>& scans = forms_->scans;
  const auto scan = std::lower_bound(scans.begin(), scans.end(), place,
                                     [](const ScanCharge& c, std::size_t a) { return c.at < a; });
  // How far the repetition may read: as far as its bytes go on.
  std::size_t end = block.subject_length;
  std::uint64_t byte_eighths = per_byte_;
  if (scan == scans.end() || scan->at != place) {
    // Not found: charge to the text's end.
  } else if (scan->stop >= 0 && scan->stop < 256) {
    const void* found = std::memchr(block.subject + at, scan->stop, block.subject_length - at);
    if (found != nullptr) end = static_cast<std::size_t>(static_cast<PCRE2_SPTR>(found) - block.subject);
  } else if (scan->stop < 0) {
    end = at;
    while (end < block.subject_length && scan->bytes[block.subject[end]]) ++end;
  }
  // The repetition reads those bytes, and gives each back to try what
  // follows it once more: its first item, and up to the next callout where
  // the byte there may begin it. The next callout counts the bytes moved
  // from its end.
  std::uint64_t steps = block.callout_number & kLongCharge;
  if (steps == kLongCharge) steps = long_charge(place);
  std::size_t begun = end - at + 1;
  if (scan != scans.end() && scan->at == place) {
    byte_eighths = scan->byte_eighths;
    const std::size_t tried_end = std::min(end + 1, block.subject_length);
    if (scan->first < 256) {
      begun = static_cast<std::size_t>(
          std::count(block.subject + at, block.subject + tried_end, static_cast<PCRE2_UCHAR>(scan->first)));
    } else if (!scan->next.all()) {
      begun = 0;
      for (std::size_t i = at; i < tried_end; ++i) begun += scan->next[block.subject[i]];
    }
  }
  if (end > far_) read_ahead(end);
  last_ = end;
  const std::uint64_t per_position = saturating_add(item_eighths_, byte_eighths);
  std::uint64_t eighths = saturating_add(callout_eighths_ + kEighths * kScanSteps + saturating_mul(per_byte_, moved),
                                         saturating_add(saturating_mul(per_position, end - at + 1),
                                                        saturating_mul(saturating_mul(item_eighths_, steps), begun)));
  const std::uint64_t paid = std::min(eighths, reach_left_);
  reach_left_ -= paid;
  eighths -= paid;
  if (spend(eighths)) return 0;
  return hand_over_ ? PCRE2_ERROR_CALLOUT : PCRE2_ERROR_MATCHLIMIT;
}

void StepMeter::begin_start(std::size_t start, bool grants) {
  start_ = last_ = start;
  // The first few bytes a start position reads earn nothing: most matches
  // and tries read no further, and need not count what they read. Where
  // nothing is granted for reading ahead, no callout counts it.
  far_ = reach_eighths_ != 0 && headroom_ != 0 ? start + kReadAheadBytes : SIZE_MAX;
  // What the last start position left of its reach grant goes back to the
  // headroom, which then holds what the grants have not spent.
  headroom_ += reach_left_;
  reach_left_ = 0;
  if (grants) granted_ = start_grant_;
}

void StepMeter::read_ahead(std::size_t at) {
  // Granted a few bytes beyond, so that a match that reads a byte at a time
  // (a lazy repetition) earns its grant at one callout in several: as many
  // bytes as the first that earn nothing.
  at += kReadAheadBytes;
  const std::uint64_t earned = std::min(headroom_, (at - far_) * reach_eighths_);
  reach_left_ += earned;
  headroom_ -= earned;
  far_ = at;
}

std::size_t StepMeter::affordable_positions() const {
  return unseen_eighths_ == 0 ? SIZE_MAX : (left_ + reserve_) / unseen_eighths_;
}

bool StepMeter::charge_template(std::size_t pieces) {
  return spend_unwatched(saturating_mul(kEighths * kTemplatePieceSteps, pieces));
}

std::uint64_t StepMeter::more_eighths(const pcre2_callout_block& block, bool stayed) {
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
    case kBeforeBackReference: {
      std::uint64_t longest = 0;
      for (std::uint32_t g = 1; g < block.capture_top; ++g) {
        const PCRE2_SIZE from = block.offset_vector[2 * g], to = block.offset_vector[2 * g + 1];
        if (from != PCRE2_UNSET && to > from) longest = std::max<std::uint64_t>(longest, to - from);
      }
      const std::uint64_t compared = std::min<std::uint64_t>(longest, block.subject_length - at);
      return saturating_add(eighths, kEighths * kBackReferenceSteps + forms_->reference_byte_eighths * compared);
    }
    default: return eighths;
  }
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
