// The text PCRE2 compiles for a pattern, written from the pattern's tree with
// its items (and, for the meter, with callouts among them), and the facts of
// the tree that decide PCRE2's compile options.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "py/regex/syntax.h"

namespace dwem {

// T as the reading of atomic groups sees it: its groups, alternatives,
// repetitions and items in the order T writes them. A callout, a comment or
// a setting of flags is left out: none of them can fail. A lazy mark counts
// as a choice, as "|" does; a repetition whose least count is 0 may skip
// what it repeats.
struct AtomicLayout {
  enum class Token : std::uint8_t { Open, OpenAtomic, Close, Or, Repeat, FromZero, Lazy, Item, Unknown };
  std::vector<Token> tokens;
  // By token: of an item that may match nothing, repeated from zero or no
  // times, with its repetition and the marks after it (lazy, possessive).
  std::vector<bool> empty_item;
  bool any = false;       // an atomic group, or a possessive repetition of a group written as one
  bool ungreedy = false;  // T sets (?U)
};

// One item of T as PCRE2 reads it with a callout before each
// (PCRE2_AUTO_CALLOUT), in T's order: a leaf with its repetition, a group's
// opening, "|", and a group's ")" with its repetition. A setting of flags
// that changes none, a verb that sets an option at T's start and a callout
// of the pattern's own are no items.
struct TextItem {
  enum class Role : std::uint8_t {
    Atom,   // a code point, a class, a position, a reference, a call, a verb, a setting of flags
    Open,   // a group's or a condition's opening ("(?" before a condition's assertion)
    Or,     // "|"
    Close,  // ")"
  };
  Role role = Role::Atom;
  // The leaf, group or condition; a piece that a rewrite writes ("$" as
  // (?:\z|(?=\n\z))) stands for a node of the Writer's own.
  const re_tree::Node* node = nullptr;
  std::size_t at = 0, size = 0;  // in the text written
  // The repetition whose quantifier the item takes in, and its mark as
  // written: a possessive repetition of a group is written greedy, inside
  // the atomic group it means.
  const re_tree::Node* repeat = nullptr;
  re_tree::Greed greed = re_tree::Greed::Greedy;
};

// What becomes of a group repeated no times: it stays as written; it leaves
// T, or where it holds capture groups, which keep their numbers, becomes a
// definition that never runs; or it becomes such a definition in any case.
enum class Unrepeated : std::uint8_t { Kept, Dropped, Defined };

// The pattern read once, and the text T that PCRE2 compiles for it, which
// the four forms wrap, with its items.
struct Translation {
  std::shared_ptr<const re_tree::Tree> tree;
  std::string text;
  AtomicLayout layout;
  std::vector<TextItem> items;
  Unrepeated unrepeated = Unrepeated::Dropped;  // how T writes groups repeated no times
};
Result<Translation> translate(std::string_view src);

// A text to write into T just before or just after one of its items: a
// callout of the meter.
struct PlannedCallout {
  std::size_t item;
  bool after;
  std::string text;
};
// T with the planned callouts, ordered by item and, at one
// item, those before it first; `landed` receives the offset at which each
// one begins in the text written.
std::string write_with_callouts(const Translation& translation, const std::vector<PlannedCallout>& plan,
                                std::vector<std::size_t>& landed);

// The text T alone; re.error where the pattern does not read.
Result<std::string> translate_pattern(std::string_view src);

// The atomic groups of a translated text t, which the translation also
// writes for a possessive repetition of a group. PCRE2 10.42 misreads them
// in two of its optimisations. Its auto-possessification makes an item
// before such a group possessive where the group may skip a group that it
// repeats from zero (a+(?:b)?+a finds nothing in aa), or an alternative
// that may match nothing, before another (b*(?>|c)b finds nothing in bb,
// nor b*(?>c||d)b, b*(?>(|c)d?)b or a?(?>b*|c)a in ba). Its JIT fails a
// repetition at the start of a pattern at the places where an earlier
// start failed, though the atomic group around it may have kept it from
// trying its ways there: where the group holds a choice (alternatives or a
// lazy repetition) and a repetition, and something after it may fail
// ((?>\w+|\w)x matches in abx, (?>a+?)b finds nothing in aaaaaab); a
// greedy repetition in such a group takes the same way from each of those
// places, and without a repetition the JIT fails nothing early.
// `skippable_group`: a group repeated from zero stands in or after an
// atomic group, or an alternative that may match nothing (empty, or of
// items repeated from zero or no times) before another in one;
// `choice_followed`: an atomic group with a choice (or any,
// under (?U)) may be followed by something. Both hold where t holds what
// this reading does not follow (a call, a condition, a verb).
struct AtomicGroups {
  bool any = false;
  bool ungreedy = false;  // t sets (?U)
  bool skippable_group = false;
  bool choice_followed = false;
};
// The atomic groups of T, or of a form that wraps it between \A(?: or (?:
// and ) or )\z.
AtomicGroups atomic_groups(const AtomicLayout& t, bool start_anchor = false, bool end_anchor = false);

}  // namespace dwem
