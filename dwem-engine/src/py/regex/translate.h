// The text PCRE2 compiles for a pattern, written from the pattern's tree, and
// the facts of the tree that decide PCRE2's compile options.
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

// Whether a backslash and this ASCII letter stand for one code point or one
// position, taking no further text: such an escape is one step of a match.
bool is_one_step_escape(char letter);

// The inline flags that change how a pattern reads or where "$" matches,
// scoped as PCRE2 scopes them: "(?x)" holds to the end of the enclosing
// group, "(?x:...)" within its group.
struct InlineFlags {
  bool multiline = false;
  bool verbose = false;
};

class FlagScopes {
 public:
  const InlineFlags& current() const { return scopes_.back(); }
  // A group opens with the flags of its surroundings.
  void open() { scopes_.push_back(scopes_.back()); }
  // A group opens with its own settings, as in "(?x:".
  void open(InlineFlags flags) { scopes_.push_back(flags); }
  // The settings of "(?x)" hold to the end of the current group.
  void set(InlineFlags flags) { scopes_.back() = flags; }
  void close() {
    if (scopes_.size() > 1) scopes_.pop_back();
  }

 private:
  std::vector<InlineFlags> scopes_{InlineFlags{}};
};

// The flag letters of "(?letters)" or "(?letters:" at `open` (the "("): the
// flags they give on top of `now`, and the offset of the ")" or ":" that ends
// them; none when the text there is not a setting of flags.
struct FlagSetting {
  InlineFlags flags;
  std::size_t end;
};
std::optional<FlagSetting> flag_setting_at(std::string_view text, std::size_t open, InlineFlags now);

// The offset after what PCRE2 passes over from i on, as between an item and
// its repetition: comments "(?#...)", and in verbose mode blanks and "#"
// comments.
std::size_t past_ignored(std::string_view text, std::size_t i, bool verbose);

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

// The pattern read once, and the text T that PCRE2 compiles for it, which
// the four forms wrap.
struct Translation {
  std::shared_ptr<const re_tree::Tree> tree;
  std::string text;
  AtomicLayout layout;
};
Result<Translation> translate(std::string_view src);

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
