// The linear-time engine beside PCRE2: RE2, for the patterns it runs with
// exactly PCRE2's answers. A search's cost is linear in the text by
// construction (a DFA for the extent of a match; its groups found by PCRE2's
// JIT within that extent, or by RE2), so the patterns it takes need no step
// meter; what successive searches read again past their matches is counted
// (kLinearReadBase), and the operation's clock bounds them. Everything that needs a backtracking
// engine, or that RE2 reads otherwise, stays on PCRE2: back references,
// look-around, atomic and possessive forms, calls, conditionals, verbs, case
// folding, verbose mode, "$" outside multi-line mode, repetitions of what can
// match the empty text, counts over 1,000.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace dwem {

namespace re_tree {
struct Tree;
}

// The RE2 text, written from a pattern's tree, that matches as PCRE2
// matches the text the translation writes from it, or none where the two
// could answer apart. `prefix`: the literal bytes that every match begins
// with, outside any group, when there are some; `rest` is then what follows
// them.
struct LinearSyntax {
  std::string whole;
  std::string prefix;
  std::string rest;
  // ASCII bytes of which every match holds one, when there are such.
  std::string required;
  // The texts that begin a match of the whole, every prefix of one, with
  // no anchors or assertions: a superset, for telling how far a search may
  // have read (written when asked for).
  std::string prefixes;
  // Those of `rest`, after a long literal prefix.
  std::string rest_prefixes;
  // `rest` holds an anchor or assertion, and `rest_plain` is `rest`
  // without them (and without capture groups): it matches all that `rest`
  // matches, whatever the text around.
  bool rest_assertions = false;
  std::string rest_plain;
  // The copies that counted repetitions of anything but a single code point
  // expand to, as RE2 expands them, in all, of those that may begin after
  // a code point of the same match. One that can begin only where a match
  // begins ([^\n]{0,100}! or (?:[ab]{1,20})*c) starts at every position of
  // an unanchored search, so the counts under way after a run of its
  // members are all those up to the run's length: a DFA state for each.
  // One after an item that recurs at irregular places (a[ab]{20}c) may be
  // under way at any subset of its counts: a state for each.
  std::uint64_t counted_copies = 0;
  // Those that may begin where a match begins or after the code points of
  // items before them that may match nothing ((x)?[^\n]{0,20}): whether RE2's
  // DFA keeps its states then depends on where the text holds those.
  std::uint64_t unsure_copies = 0;
  // Those of all counted repetitions of anything but a single code point.
  std::uint64_t all_counted_copies = 0;
  // What the pattern asks of the place of a long literal prefix, by the
  // anchors before it: nothing, the start of the text, or the start of a
  // line ("^" in multi-line mode).
  enum class Anchor : std::uint8_t { None, TextStart, LineStart };
  Anchor prefix_anchor = Anchor::None;
};
// `with_prefixes`: `prefixes` and `rest_prefixes` are written too.
std::optional<LinearSyntax> linear_syntax(const re_tree::Tree& tree, bool with_prefixes = false);

// The RE2 text of the tree (as LinearSyntax::whole) in which every item may
// also end a match at the end of the text, as if the text went on there:
// each code point, class and assertion that looks ahead may match "\z"
// instead, and capture groups capture nothing. A way that is under way at
// the end of a window of the text, where an item of it would read on, so
// ends a match there, and it comes before the matches of the text as the
// way does: a match that ends before the window's end is the match of the
// whole text, once the bytes past it are read. \A and "^" look back only
// and stay as they are. None where linear_syntax gives none.
std::optional<std::string> linear_window(const re_tree::Tree& tree);

enum class LinearAnchor : std::uint8_t { None, Start, Both };

// What a search found: a match, none, or neither, the bytes that the
// operation's searches may read spent.
enum class LinearFound : std::uint8_t { Match, None, Spent };

// What the searches of one operation on RE2 carry from one to the next:
// the bytes they may still read, and the window the next search reads
// first (see LinearEngine::find). A search that spends them leaves in
// `resume` where a match may still begin: none begins between its start
// and there.
struct LinearReads {
  std::uint64_t left = 0;
  std::size_t window = 0;  // 0 for the first search
  std::size_t resume = 0;
  // For tests: each search reads windows from `window` bytes on, and with
  // `plain`, searches each window from anywhere, one after the other.
  bool windows = false;
  bool plain = false;
};

// RE2 reads each byte of a search once, but a search may read far past the
// match it finds, while an alternative that comes first may still match,
// and each later search of the operation reads those bytes again: an
// operation may read this many bytes in all, and this many for each byte of
// its text (a byte read is a nanosecond or two), before PCRE2 takes the
// rest, which passes over some such work ((?:\w*!|\d) over runs of a's).
inline constexpr std::uint64_t kLinearReadBase = 200'000'000;
inline constexpr std::uint64_t kLinearReadsPerByte = 8;

// One pattern on RE2. The compiled programs live in a per-thread cache of
// bounded size, so that many distinct patterns cannot grow the process
// without bound; one that was dropped is compiled again when it runs next.
class LinearEngine {
 public:
  // The engine for the pattern `source`, read into `tree`, whose
  // translated text is t, with `groups` capture groups (as PCRE2 counts
  // them), or null where RE2 cannot run it with PCRE2's answers.
  static std::shared_ptr<const LinearEngine> make(std::string_view t, std::string_view source,
                                                  const re_tree::Tree& tree, std::size_t groups);

  // The first match from byte `start` on (only one that starts there when
  // anchored; only one that ends at the end of the text for Both), its
  // group offsets written in pairs to `offsets` (groups 0 to `wanted` - 1,
  // unset ones as SIZE_MAX). `text` before `start` is seen by \b and
  // anchors. `last_required`: kUnread before the first search of a text,
  // then kept for the later ones of the same text. `reads`: what the
  // operation's searches may still read, less what this one read; Spent
  // once they are fewer.
  //
  // RE2's DFA reads on past a match while a way that comes first may still
  // match, as far as the text goes, and tells nobody how far it read. So,
  // after the first search of an operation, a search of a pattern shorter
  // than kLinearFirstBytes reads a window of the text at a time, the
  // window's end read as the text's end, with a second text of the pattern
  // in which every item may also end the match there: a match of that which
  // ends before the window's end is the search's match, since no way that
  // comes first was still under way there; one that ends there is the
  // earliest way still under way, and the search goes on from its start in
  // a window twice as long. Each window is charged what RE2 may have read
  // in it, so that the many searches of a long text pay for what they read,
  // not for its end each.
  static constexpr std::size_t kUnread = SIZE_MAX, kNone = SIZE_MAX - 1;
  LinearFound find(std::string_view text, std::size_t start, LinearAnchor anchor, std::size_t wanted,
                   std::vector<std::size_t>& offsets, std::size_t& last_required, LinearReads& reads) const;

  // Whether RE2's DFA may outgrow its memory on this pattern, where its
  // states are thrown away and built again over and over (each costs a
  // microsecond or so where a byte read costs a nanosecond): PCRE2's JIT is
  // then the engine to run it on first. Bounded gaps after a letter that
  // recurs at irregular places (a[ab]{20}c over random a's and b's) give a
  // state for each way the letter's places fall within the gap. Read off
  // the pattern's counted repetitions, and learnt from RE2 once its DFA has
  // thrown its states away in a search of this pattern.
  bool dfa_may_outgrow() const { return dfa_may_outgrow_ || dfa_outgrown(); }
  // Only what RE2 has shown.
  bool dfa_outgrown() const { return dfa_outgrown_.load(std::memory_order_relaxed); }
  // Whether the counted repetitions cannot tell, where only RE2 can:
  // PCRE2 runs such a pattern first and hands an operation to RE2 for its
  // cost once it has spent what RE2's DFA takes to fill its memory too, and
  // RE2 takes it only where its DFA keeps its states over the text ahead
  // (see dfa_holds).
  bool dfa_unsure() const { return dfa_unsure_ && !dfa_outgrown(); }
  // Whether RE2's DFA keeps its states over the text from `start` on, as far
  // as a search reads up to kLinearProbeBytes: read by searching it, in
  // stretches that double, until the DFA throws its states away, a match
  // ends a stretch or the text does. RE2 falls back to its NFA once its DFA
  // has filled its memory twice in a search, and reads the rest of the
  // search there at a microsecond a byte or more ((?:x)?[abx]{0,100}c over
  // random a's, b's and x's: 13 s for 10 MB, PCRE2's JIT 1 s), so no
  // operation moves there unread. Always true where the counted
  // repetitions tell.
  bool dfa_holds(std::string_view text, std::size_t start) const;

  // About what RE2's DFA takes, in PCRE2's steps, to build its first states
  // for this pattern: a state for each count under way of its counted
  // repetitions, each as large as their copies ([^\n]{0,1000}: about a
  // hundred milliseconds). PCRE2 hands an operation to RE2 once its excess
  // work passes that too, so that neither engine spends more than twice
  // what the cheaper one would.
  std::uint64_t start_steps() const { return start_steps_; }

  struct Programs;

  // The pattern's tree, read again.
  re_tree::Tree tree() const;

 private:
  LinearEngine(std::size_t t_size, std::string source, LinearSyntax syntax, std::size_t groups)
      : t_size_(t_size), source_(std::move(source)), syntax_(std::move(syntax)), groups_(groups) {}
  const Programs& programs() const;
  LinearFound search(std::string_view text, std::size_t start, LinearAnchor anchor, std::size_t wanted,
                     std::vector<std::size_t>& offsets, std::size_t& last_required, LinearReads& reads) const;
  LinearFound find_in_windows(const Programs& p, std::string_view text, std::size_t start, std::size_t wanted,
                              std::vector<std::size_t>& offsets, LinearReads& reads) const;
  LinearFound find_after_prefix(const Programs& p, std::string_view text, std::size_t start, LinearAnchor anchor,
                                std::size_t wanted, std::vector<std::size_t>& offsets,
                                std::uint64_t& reads_left) const;
  bool spend_search_reads(const Programs& p, std::string_view text, std::size_t begin, std::size_t lo, std::size_t s,
                          std::size_t from, std::uint64_t& reads_left) const;
  std::size_t read_end(const Programs& p, std::string_view text, std::size_t lo, std::size_t s,
                       std::size_t from) const;
  bool find_groups(const Programs& p, const re2::RE2& re, std::string_view text, std::size_t begin, std::size_t from,
                   std::size_t end, std::size_t wanted, std::vector<std::size_t>& offsets) const;
  bool backtracking_groups(const Programs& p, std::string_view text, std::size_t begin, std::size_t end,
                           std::size_t wanted, std::vector<std::size_t>& offsets) const;

  std::size_t t_size_;  // the length of the translated text
  // The pattern, read again into its tree where RE2's texts and PCRE2's that
  // are asked for later are written: a tree takes many times the pattern's
  // bytes, for as long as the pattern stays in the cache.
  std::string source_;
  LinearSyntax syntax_;
  std::size_t groups_;
  std::uint64_t id_;  // the key of its programs in the thread's cache
  bool dfa_may_outgrow_ = false;
  bool dfa_unsure_ = false;
  std::uint64_t start_steps_ = 0;
  mutable std::atomic<bool> dfa_outgrown_{false};
};

// A pattern whose translated text is at least this long runs on RE2 from
// the first search of an operation: PCRE2 tries its many items at every
// position, under the meter's callouts. A shorter one runs on PCRE2's JIT,
// which spends less on each of many short matches, and moves to RE2 for the
// rest of the operation once PCRE2 meets a limit: the answers are the same.
inline constexpr std::size_t kLinearFirstBytes = 256;

// The most bytes that RE2 may hold for one pattern's search (its programs
// and their DFA states; as many again for the text that reads a window,
// and half as many for each of the two that tell how far a search read),
// and how many patterns keep theirs at once in a thread: 768 MB at most.
inline constexpr std::int64_t kLinearMemoryBytes = std::int64_t{32} << 20;
inline constexpr std::size_t kLinearPrograms = 8;

// Counted repetitions that expand to this many copies in all may make RE2's
// DFA outgrow its memory (see LinearEngine::dfa_may_outgrow).
inline constexpr std::uint64_t kLinearWideCounts = 16;

// What RE2's first DFA states cost for each pair of copies of counted
// repetitions, in PCRE2's steps (see LinearEngine::start_steps).
inline constexpr std::uint64_t kLinearStartStepsPerCopyPair = 32;

// What RE2's DFA takes to fill its memory once, building a state at each
// byte, in PCRE2's steps: about one for each byte of the memory (0.1 s):
// added to the start of a pattern whose counts cannot tell (see
// LinearEngine::dfa_unsure).
inline constexpr std::uint64_t kLinearFillSteps = static_cast<std::uint64_t>(kLinearMemoryBytes);

// The first stretch of text, and the most, that RE2 reads to tell whether
// its DFA keeps its states (see LinearEngine::dfa_holds): it fills its
// memory within about 100 KB where it does not.
inline constexpr std::size_t kLinearProbeFirst = std::size_t{64} << 10;
inline constexpr std::size_t kLinearProbeBytes = std::size_t{1} << 20;

}  // namespace dwem
