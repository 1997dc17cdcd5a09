// A pattern read once: Python 3.11's syntax, and the PCRE2 syntax that the
// runtime keeps accepting (verbs, calls, conditions, callouts, flags in
// mid-pattern, variable-length look-behind alternatives), parsed into one
// typed tree. Every back end and every fact is computed from the tree: the
// text PCRE2 compiles, RE2's text, the facts that decide PCRE2's compile
// options, the meter's callouts and charges, the literal prefix. Nothing
// else reads pattern text.
//
// Flags are resolved onto the nodes they govern, scoped as PCRE2 scopes
// them: a setting such as "(?i)" holds to the end of the enclosing group.
// Verbose mode's blanks and "#" comments, and "(?#...)" comments, are gone,
// read as Python reads them (a backslash takes the next code point with it,
// so "\)" does not end a comment). A setting stays in the tree as a node of
// its own, where it stands, only so that PCRE2's text can be written from the
// tree; no fact reads it. Its text and that of a group with flags of its own
// set for PCRE2 only what changes of the flags PCRE2 has a letter for,
// verbose mode aside: the reader has already passed over its blanks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dwem::re_tree {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;
// The most of a repetition without an upper count.
inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

// The flags in force at a node.
struct Flags {
  bool caseless = false;      // i
  bool multiline = false;     // m
  bool dotall = false;        // s
  bool verbose = false;       // x, however often the letter is given (Python's (?xx) is (?x))
  bool ungreedy = false;      // PCRE2's U: repetitions lazy by default
  bool no_auto_capture = false;  // PCRE2's n: "(" does not capture
  bool duplicate_names = false;  // PCRE2's J
  bool operator==(const Flags&) const = default;
};

enum class Kind : std::uint8_t {
  Empty,          // the empty text: an empty alternative or group body
  Literal,        // one code point
  Class,          // one code point of a set: [...], \d, \w, \s, \h, \v and their complements, \N, \p{...}
  Any,            // "." (flags.dotall: a newline too)
  Anchor,         // a position: see AnchorKind
  Boundary,       // \b, or \B where `negated`
  Group,          // see GroupKind; one child, the body
  Repeat,         // one child repeated from `min` to `max` times
  Concat,         // children in sequence
  Alternation,    // children as alternatives, in order
  BackReference,  // the text a group matched
  Call,           // PCRE2's call of a group or of the whole pattern
  Conditional,    // PCRE2's condition: children are the branches (and the assertion first, for one)
  Verb,           // PCRE2's verbs and settings in (*...), \K, and callouts (?C...)
  Setting,        // a setting of flags where it stands, as "(?i)": for PCRE2's text only
};

enum class AnchorKind : std::uint8_t {
  LineStart,    // "^": the text's start, or a line's under (?m)
  LineEnd,      // "$": the text's end or before a final newline, or a line's end under (?m)
  TextStart,    // \A
  TextEnd,      // \z, and Python's \Z
  SearchStart,  // \G
};

enum class GroupKind : std::uint8_t {
  Capture,
  NonCapture,           // (?:...), and a group with its own flags, (?i:...)
  Atomic,               // (?>...), (*atomic:...)
  LookAhead,            // (?=...)
  NegativeLookAhead,    // (?!...)
  LookBehind,           // (?<=...)
  NegativeLookBehind,   // (?<!...)
  NonAtomicLookAhead,   // PCRE2's (*napla:...), (?*...)
  NonAtomicLookBehind,  // PCRE2's (*naplb:...), (?<*...)
  BranchReset,          // PCRE2's (?|...)
};

enum class Greed : std::uint8_t { Greedy, Lazy, Possessive };

enum class VerbKind : std::uint8_t {
  Keep,     // \K
  Starred,  // (*ACCEPT), (*MARK:x), (*UTF) and the like
  Callout,  // (?C...)
};

// What a condition tests.
enum class ConditionKind : std::uint8_t {
  Group,      // whether a group is set: (?(1), (?(<n>), (?('n'), (?(n)
  Recursion,  // (?(R), (?(R1), (?(R&n)
  Define,     // (?(DEFINE): the branch never runs
  Version,    // (?(VERSION>=10.0)
  Assertion,  // (?(?=...), (?(*pla:...) and the like: the first child
};

// One member of a class.
struct ClassPart {
  enum class Kind : std::uint8_t {
    Range,     // low to high, one code point where they are equal
    Set,       // \d \D \w \W \s \S \h \H \v \V (PCRE2's vertical space) as `set`
    Property,  // PCRE2's \p{...} or \P{...}
    Posix,     // PCRE2's [:alpha:] and the like
  };
  Kind kind = Kind::Range;
  char32_t low = 0, high = 0;
  char set = 0;
  std::string text;  // as PCRE2 reads it
};

struct Node {
  Kind kind = Kind::Empty;
  Flags flags;
  // Where the node stands in the pattern as given.
  std::uint32_t begin = 0, end = 0;
  // A leaf's text as PCRE2 reads it (rewritten where Python's reading
  // differs: \Z, \v, \N{name}, \u, \U, quoted text); a group's opening
  // ("(", "(?:", "(?P<n>", "(?i:", "(?<="...); a repetition's quantifier,
  // as PCRE2 reads it ({,5} as {0,5}); a condition's opening up to its
  // first branch ("(?(1)", or "(?(" before its assertion).
  std::string text;
  std::vector<NodeId> children;

  char32_t code_point = 0;  // Literal
  bool negated = false;     // Class, Boundary
  bool bracketed = false;   // Class: written in brackets, [...], rather than as an escape
  std::vector<ClassPart> parts;  // Class
  AnchorKind anchor = AnchorKind::TextStart;
  GroupKind group = GroupKind::NonCapture;
  std::uint32_t capture = 0;  // Group (Capture): its number; BackReference, Call: the group, where known
  std::string name;           // Group, BackReference, Call, Conditional: a group's name where one is used
  std::uint32_t min = 0, max = 0;  // Repeat
  Greed greed = Greed::Greedy;     // Repeat
  bool braced = false;             // Repeat: counted in braces, {m,n}, rather than by *, + or ?
  // Group: the flags its body begins with (its own, for (?i:...)).
  Flags inner;
  VerbKind verb = VerbKind::Starred;
  // Verb: one that acts as the match runs (a backtracking verb, a mark,
  // \K), rather than a setting such as (*UTF) or a callout.
  bool control = false;
  ConditionKind condition = ConditionKind::Group;
  bool whole_pattern = false;  // Call: of group 0; Conditional (Recursion): of any or of the whole pattern
};

struct Tree {
  std::vector<Node> nodes;
  NodeId root = kNoNode;
  std::uint32_t captures = 0;  // capture groups, as PCRE2 numbers them
  // Facts of the whole pattern, found while reading it.
  bool caseless = false;     // (?i) is set somewhere
  bool dotall = false;       // (?s) is set somewhere
  bool ungreedy = false;     // (?U) is set somewhere
  bool has_verbs = false;    // a verb, a callout or \K
  bool has_calls = false;
  bool calls_whole_pattern = false;
  bool has_conditions = false;
  bool has_search_start = false;  // \G

  const Node& operator[](NodeId id) const { return nodes[id]; }
};

// The pattern `source` read into a tree, or re.error. Where PCRE2 refuses a
// construct the message is PCRE2's own, given for that construct whatever
// else the pattern holds; where only Python's reading finds a fault (\u with
// too few digits, an unknown character name, (?L)) or both refuse an escape
// (\l, \q), the message is Python's.
Result<Tree> parse(std::string_view source);

// Whether a group is a look-ahead or look-behind, which matches a position.
bool is_look_around(GroupKind kind);

// The text the pattern matches where it is a run of literal code points
// and nothing else (no class, group, repetition or setting): such a
// pattern is found by text search.
std::optional<std::string> literal_text(const Tree& tree);

// Whether a match may begin at a positive look-ahead, where PCRE2 10.42's
// start-of-match optimisations may misread the pattern: they take a first
// code unit out of the look-ahead and then look for a required one after
// it, which items that may match nothing let the match begin with
// ((?=h)x*h finds nothing in "the"), or keep one case of a letter that a
// later alternative of the look-ahead takes in both ((?=a|[aA])\w finds
// nothing in "A"). Where PCRE2 also reads a first code unit, the pattern is
// compiled without those optimisations.
bool start_misread(const Tree& tree);

}  // namespace dwem::re_tree
