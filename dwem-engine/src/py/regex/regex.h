// Regular expressions in Python's syntax on PCRE2 (its JIT where it compiles),
// and the method families of patterns, matches, expressions and polynomials
// that the method dispatcher plugs in. Positions that users see count code
// points; spans inside are byte ranges of the UTF-8 text. Each operation
// below (a match, all matches, a split, a substitution) has one budget of
// engine steps for all its start positions, matches and expansions of a
// template, proportional to the pattern's size times the text's length, with
// a ceiling that grows with the text alone; once it is spent the operation
// fails with "re.error: match limit exceeded", as when PCRE2's own limit at
// one position is met. A pattern without metacharacters is found by text
// search.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "py/regex/types.h"
#include "py/value.h"

namespace dwem {

enum class ReMode { Match, Search, Fullmatch };

// One match of a successive-match iteration: its group spans (group 0 first)
// and the searched str.
struct MatchRecord {
  PyValue text;
  std::vector<ByteSpan> spans;
};

// A re.Pattern value for a pattern text, cached per thread: compiling the same
// text again gives the same shared pattern. Other "re.error: ..." when the
// text does not compile.
PyResult re_compile(std::string_view source);

// A re.Match value or None. `pattern` is a re.Pattern, `text` a str; pos counts
// code points and is clamped to the text.
PyResult re_match(const PyValue& pattern, ReMode mode, const PyValue& text, std::int64_t pos);

// All successive non-overlapping matches of the pattern in the str `text`.
Result<std::vector<MatchRecord>> re_find_all(const PyValue& pattern, const PyValue& text);

// A list of the pieces between matches, with the groups of each match between
// them; maxsplit <= 0 splits at every match.
PyResult re_split(const PyValue& pattern, const PyValue& text, std::int64_t maxsplit);

// Every match replaced by the expansion of a template (a str) or by str() of a
// function's result on the match.
PyResult re_sub(const PyValue& pattern, const PyValue& repl, const PyValue& text);

// For tests, per thread: false runs every search on PCRE2's interpreter,
// literal patterns included, the plain path that the fast ones must agree with.
void re_set_fast_paths(bool on);

// Where the linear-time engine runs the patterns it takes: never (all on
// PCRE2), as chosen (a long pattern from the first search, a short one
// once PCRE2 meets a limit), or always. Per thread; tests hold the two
// engines against each other.
enum class LinearUse { Never, AsChosen, Always };
void re_set_linear_engine(LinearUse use);

// For benchmarks, per thread: the steps that the step meter charged in the
// last operation that searched with PCRE2 or RE2 (none for RE2's own
// searches, which read each byte once).
std::uint64_t re_last_steps();

// Per thread: the work clock's ceiling is this many times its own (1 by
// default): more for measurements under an instruction counter, which runs
// fifty times slower; less for fuzzing, where work that runs to the ceiling
// would take most of the time.
void re_set_clock_scale(double times);

// For the whole process, on top of every thread's scale: test programs and
// the driver take it from DWEM_REGEX_CLOCK_SCALE, so that a run at 0.25 or 4
// shows whether what a test expects near the ceiling holds on a machine four
// times slower or faster.
void re_set_clock_factor(double times);

// Whether the re.Pattern runs on the linear-time engine.
bool re_runs_linear(const PyValue& pattern);

// group, groups, start, end and span of a re.Match; Unsupported "Match.{}" otherwise.
PyResult re_match_method(const PyValue& match, std::string_view name, std::span<const PyValue> args);

// The text of the group selected by an int or a str (None when the group did
// not take part); Index for anything else. Also serves m[k].
PyResult re_match_group(const PyValue& match, const PyValue& selector);

// The method families of re.Pattern, re.Match, Expr and Poly receivers
// (methods_symbolic.cpp); each refuses a name outside its family.
PyResult pattern_method(const PyValue& pattern, std::string_view name, std::span<const PyValue> args);
PyResult match_method(const PyValue& match, std::string_view name, std::span<const PyValue> args);
PyResult expr_method(const PyValue& expr, std::string_view name, std::span<const PyValue> args);
PyResult poly_method(const PyValue& poly, std::string_view name, std::span<const PyValue> args);

}  // namespace dwem
