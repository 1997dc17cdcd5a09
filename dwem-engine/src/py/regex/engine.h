// What the regular-expression module shares about PCRE2 itself: compiled
// code and the compiled forms of a pattern, one way to compile, and the
// engine's error messages as re.error.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "py/value.h"

namespace dwem {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// Whether a form runs on PCRE2's JIT, which is tried the first time the form
// is searched. A pattern lives in one thread's cache, so no lock guards it.
enum class Jit : std::uint8_t { Untried, Ready, Unavailable };

struct Form {
  Code code;
  mutable Jit jit = Jit::Untried;
  // The bytes the form's text puts before T, which the callouts' positions
  // count.
  std::size_t prefix = 0;
};

// How the steps of a match are counted (see StepMeter in meter.h).
// A short pattern of single-step items needs no counting; other patterns
// carry callouts after the items that may repeat or backtrack, and one too
// large to compile with a callout among its items carries one at each start
// position.
enum class Counting : std::uint8_t { None, Items, Starts };

// The charges of the callouts whose segment is too long for the callout's
// number to hold, by the callout's offset in the instrumented text.
struct LongCharge {
  std::size_t at;
  std::uint64_t steps;
};

// The start positions that a search of a form tries: every code point, only
// the first (an anchored pattern), or those whose byte (or the byte before,
// for a pattern that starts at line starts) is in a table, as PCRE2 reads
// them off its first code unit, its start of line or its bitmap of first
// bytes. A position outside the table fails at its first byte.
struct StartPositions {
  enum class Kind : std::uint8_t { Every, Anchored, ByByte, AfterByte } kind = Kind::Every;
  // A first code unit, in one case or two: counted by comparison, which the
  // compiler turns into a scan many bytes at a time. Otherwise the table.
  std::optional<std::pair<char, char>> units;
  std::array<bool, 256> bytes{};
  // A search may stop at an offset and go on from there as if it had not:
  // false where the pattern holds \G, which matches where a search starts.
  bool resumable = true;

  // How many of the positions from `from` up to `to` (excluded) are tried.
  std::size_t tried(std::string_view text, std::size_t from, std::size_t to) const;
};

// What the counted repetitions of one item (x{m,n}) can try at one start
// position, each pass written out as RE2 writes them: the items and the
// callouts of their passes, and the bytes the passes move over.
struct CountedPasses {
  std::uint64_t items = 0;
  std::uint64_t callouts = 0;
  std::uint64_t bytes = 0;
};

// Before a greedy repetition of one item without an upper count ([^,]*):
// by the callout's offset in the instrumented text, which bytes it goes on
// over (a superset of those of the code points it may take) and which may
// begin what follows it, where it tries that again; `stop` is the one byte
// it stops at where there is one, 256 where it stops at none, -1
// otherwise; `first` the one byte that may begin what follows, 256 where
// there is none (see StepMeter).
struct ScanCharge {
  static constexpr std::uint8_t kRuns = 1, kBegins = 2;
  std::size_t at;
  std::array<std::uint8_t, 256> bytes{};  // kRuns and kBegins by byte
  int stop = -1;
  std::uint64_t byte_eighths = 8;  // what reading a byte of it costs
  int first = 256;
};

class LinearEngine;

// The translated text T compiled as search (T), match (\A(?:T)), fullmatch
// (\A(?:T)\z) and end-anchored ((?:T)\z), anchored otherwise where T calls
// the whole pattern (see compile_forms).
struct CompiledForms {
  Form search, match, fullmatch, end_anchored;
  Counting counting = Counting::None;
  // The pattern's size in items, a counted repetition weighing its least
  // count; the length of T when it is counted at its start positions.
  std::uint64_t weight = 1;
  // The length of T, which the ceiling on an operation's steps grows with.
  std::uint64_t size = 1;
  // The eighths of a step that each byte a repetition moves over costs: the
  // most that one pass of a repeated group, class or back reference takes.
  std::uint64_t per_byte = 1;
  // What a pass that tries each item once at a byte is charged, its fixed
  // costs included: the budget grants a few such passes a byte.
  std::uint64_t linear = 1;
  // The eighths of a step a start position may take before its first
  // callout, where none stands at the pattern's start: a search charges them
  // for each position it passes over.
  std::uint64_t unseen_at_start = 0;
  // What a back reference charges for each byte it compares.
  std::uint64_t reference_byte_eighths = 1;
  // What each start position may spend on its counted repetitions of one
  // item beyond the operation's budget (see StepMeter).
  CountedPasses counted;
  std::vector<LongCharge> long_charges;  // sorted by offset
  std::vector<ScanCharge> scans;         // sorted by offset
  // Whether a greedy repetition of one item without an upper count gives
  // back its bytes one at a time to what follows it, which it may overlap
  // (\w*y): PCRE2 then tries what follows at every byte of a long run, where
  // it makes one that cannot be overlapped possessive (\w*!, [^y]*y).
  bool gives_back = false;
  // The bytes that no scan of the pattern reads (none where it holds no
  // scan): each scan reads up to the next such byte at most.
  std::bitset<256> scan_stops;
  // What the callout at each start position charges, in steps, where the
  // counted repetitions of one item run without callouts of their own.
  std::uint64_t each_start = 0;
  // The capture groups of T, whose offsets the JIT copies out at every
  // callout and the interpreter at every way back it keeps.
  std::size_t group_count = 0;
  // Which start positions of the search form PCRE2 tries at all: after its
  // start-of-match optimisations the others cost a byte of a scan.
  StartPositions starts;
  // The text that the pattern matches, for a pattern without any
  // metacharacter: it is then found by text search, without the engine.
  std::optional<std::string> literal;
  // The pattern on the linear-time engine, where it runs there with
  // PCRE2's answers: then no search of it needs the meter.
  std::shared_ptr<const LinearEngine> linear_engine;
};

// Every form is compiled with these. \C could end a match inside a code
// point, and Python has no such escape. In multi-line mode "^" also matches
// after a final newline, as Python's does; without it the option changes
// nothing. A search may be told to try no start beyond an offset, as the step
// meter asks.
inline constexpr std::uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_ALT_CIRCUMFLEX | PCRE2_USE_OFFSET_LIMIT;

PyError re_error(std::string_view what);
std::string engine_message(int code);

// The text compiled with kCompileOptions and `extra`; null when PCRE2
// refuses it, with its error code in `error` (and where it stopped in
// `offset`, if given).
Code compile_code(std::string_view text, std::uint32_t extra, int& error, std::size_t* offset = nullptr);

// One form, compiled with `extra` options too, or re.error with the
// engine's message.
Result<Form> compile_pattern_form(std::string_view text, std::uint32_t extra = 0);

}  // namespace dwem
