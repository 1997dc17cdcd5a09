// libFuzzer target for regular expressions: the bytes are an operation byte,
// a pattern, a zero byte and a text, which is repeated to make longer texts
// (1 to 4 copies, one more than the operation byte's top two bits). Every
// operation (search, match and fullmatch at a position, all matches, split
// and sub) runs on the fast paths (the JIT, literal patterns by text search)
// and again on PCRE2's interpreter alone, and the two must agree wherever
// neither meets a limit. Where translation leaves the pattern as it is, the
// successive matches must also be those of PCRE2 on the bare pattern, without
// the callouts that count the work, and they must be those of PCRE2's most
// literal reading of the translated pattern: its interpreter without the
// start-of-match optimisations and without auto-possessification. None of these
// comparisons holds a pattern that calls a group, prunes or skips: there the
// JIT of PCRE2 10.42 and its interpreter part (.(\g<0>a)| over aaaa: 0-4
// and 0-2; .*(*SKIP)-| over a: 1-1 and none). The items that the
// translation writes must be those PCRE2 reads in the translated pattern
// wherever it can read them.
//   fuzz-regex CORPUS -dict=fuzz/dicts/regex.dict -max_total_time=300 -max_len=4096 -len_control=0
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "base/ascii.h"
#include "common/regex_outcomes.h"
#include "common/require.h"
#include "py/regex/instrument.h"
#include "py/regex/regex.h"
#include "py/regex/translate.h"
#include "py/text.h"

namespace {

using namespace dwem;

// Every operation's outcome, on the paths in use.
std::vector<std::optional<std::string>> run_all(const PyValue& pattern, const PyValue& text, std::uint8_t op) {
  const std::int64_t pos = op & 7;
  std::vector<std::optional<std::string>> out;
  for (ReMode mode : {ReMode::Search, ReMode::Match, ReMode::Fullmatch})
    out.push_back(outcome(match_summary(pattern, mode, text, (op & 8) ? pos : 0)));
  out.push_back(spans_of(re_find_all(pattern, text)));
  out.push_back(outcome(re_split(pattern, text, (op >> 4) & 3)));
  out.push_back(outcome(re_sub(pattern, py_str_new((op & 64) ? "<\\g<0>>" : ""), text)));
  return out;
}

// The pattern without \Q and \E: PCRE2 passes over an empty quote
// anywhere, \g\Q\E<0> too.
std::string without_quotes(std::string_view source) {
  std::string pattern;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\\' && i + 1 < source.size() && (source[i + 1] == 'Q' || source[i + 1] == 'E')) {
      ++i;
      continue;
    }
    pattern += source[i];
  }
  return pattern;
}

// Whether the pattern may call a group, by number ((?R), (?1), (?+1), (?-1)),
// by name ((?&n), (?P>n)) or as \g<...> or \g'...'. Text that only looks
// like a call (in a class, quoted) is taken as one too.
bool may_call_group(std::string_view source) {
  const std::string pattern = without_quotes(source);
  for (std::string_view call : {"(?R", "(?&", "(?P>", "\\g<", "\\g'"})
    if (pattern.find(call) != std::string_view::npos) return true;
  for (std::size_t at = pattern.find("(?"); at != std::string::npos; at = pattern.find("(?", at + 1)) {
    std::size_t digit = at + 2;
    if (digit < pattern.size() && (pattern[digit] == '+' || pattern[digit] == '-')) ++digit;
    if (digit < pattern.size() && is_ascii_digit(pattern[digit])) return true;
  }
  return false;
}

// Whether the pattern may prune or skip ((*PRUNE), (*SKIP), named or not):
// where such a verb fails the last start positions, the JIT of PCRE2 10.42
// tries one more at the end of the text, which its interpreter and Perl do
// not (.*(*SKIP)-| over a: 1-1 and no match). Python has no verbs.
bool may_prune_or_skip(std::string_view source) {
  const std::string pattern = without_quotes(source);
  return pattern.find("(*PRUNE") != std::string::npos || pattern.find("(*SKIP") != std::string::npos;
}

// Whether the pattern may hold PCRE2's \R, which Python has not: PCRE2
// 10.42's auto-possessification reads "." and \R as apart, though both take
// a vertical tab ([^a].*\R over "bcd\x0b" finds nothing), so its answers
// are held against the literal reading only where the pattern has none.
bool may_break_line(std::string_view source) { return without_quotes(source).find("\\R") != std::string::npos; }

// The successive matches of PCRE2's interpreter on `pattern` compiled with
// `options` too, without the callouts that count the work; none when it does
// not compile or fails.
std::optional<std::string> interpreter_spans(std::string_view pattern, std::string_view text, std::uint32_t options) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   kCompileOptions | options, &error, &offset, nullptr);
  if (code == nullptr) return std::nullopt;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, 100'000);
  std::uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  std::optional<std::string> out = std::string();
  std::optional<std::size_t> last_end;
  std::size_t from = 0;
  while (from <= text.size()) {
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, PCRE2_NO_JIT, data,
                         context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      out.reset();
      break;
    }
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
    const std::size_t start = v[0], end = v[1];
    if (start != end || last_end != end) {
      for (std::uint32_t g = 0; g <= groups; ++g) {
        const bool set = g < static_cast<std::uint32_t>(rc) && v[2 * g] != PCRE2_UNSET;
        *out += set ? std::to_string(v[2 * g]) + "-" + std::to_string(v[2 * g + 1]) + " " : "_ ";
      }
    }
    last_end = end;
    std::size_t width = 1;
    while (end + width < text.size() && (static_cast<unsigned char>(text[end + width]) & 0xC0) == 0x80) ++width;
    from = start != end ? end : end + width;
  }
  pcre2_match_context_free(context);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return out;
}

// The successive matches of PCRE2's interpreter on the bare pattern, or none
// when it fails or the translation would change the pattern. No item is made
// possessive: PCRE2 10.42 does so across an atomic group whose group may
// match nothing, as the translation writes a possessive repetition of a
// group (a+(?>(?:b)?)a and x?(?>(?:a)*)x find nothing in aa and x), in the
// JIT and the interpreter alike.
// A pattern where a match may begin at a look-ahead is read without the
// start-of-match optimisations, which PCRE2 10.42 misreads there
// ((?=(a+?))(?>b)?a found nothing at 7 in "?(?-1)aa").
std::optional<std::string> bare_spans(std::string_view pattern, std::string_view text) {
  const Result<Translation> translated = translate(pattern);
  if (!translated.ok() || translated->text != pattern) return std::nullopt;
  const std::uint32_t start = re_tree::start_misread(*translated->tree) ? PCRE2_NO_START_OPTIMIZE : 0;
  return interpreter_spans(pattern, text, PCRE2_NO_AUTO_POSSESS | start);
}

// The successive matches of PCRE2's most literal reading of the translated
// text: without the start-of-match optimisations (a first code unit, a bitmap
// of first bytes, a least length), which must not change them (PCRE2 10.42
// read a first code unit out of a group repeated no times: (?:b|(?=x)c){0}A
// found no A, in the JIT and the interpreter alike; its JIT gives up an
// atomic group of alternatives: (?>\w+|\w)x found bx in abx), and without
// auto-possessification. None where verbs or callouts, whose answers these
// options change by design, may stand in it.
std::optional<std::string> literal_spans(std::string_view pattern, std::string_view text) {
  const Result<Translation> translated = translate(pattern);
  if (!translated.ok() || translated->tree->has_verbs) return std::nullopt;
  return interpreter_spans(translated->text, text, PCRE2_NO_START_OPTIMIZE | PCRE2_NO_AUTO_POSSESS);
}

void check(const std::uint8_t* data, std::size_t size) {
  const std::optional<RegexInput> input = read_regex_input(data, size);
  if (!input) return;
  const std::uint8_t op = input->op;
  const std::string_view source = input->pattern;
  const std::string& text = input->text;
  // The items that the translation writes, among which the meter places
  // its callouts, are PCRE2's own wherever PCRE2 can read them.
  if (const Result<Translation> read = translate(source); read.ok()) {
    if (const std::optional<std::vector<Item>> engine = engine_items(read->text)) {
      bool same = engine->size() == read->items.size();
      for (std::size_t k = 0; same && k < engine->size(); ++k)
        same = (*engine)[k].at == read->items[k].at && (*engine)[k].size == read->items[k].size;
      if (!same) std::fprintf(stderr, "items differ for %.*s\n", static_cast<int>(read->text.size()), read->text.data());
      require(same);
    }
  }
  PyResult pattern = re_compile(source);
  if (!pattern.ok()) return;
  const PyValue t = py_str_new(text);

  re_set_fast_paths(true);
  const auto fast = run_all(*pattern, t, op);
  re_set_fast_paths(false);
  const auto plain = run_all(*pattern, t, op);
  re_set_fast_paths(true);
  if (may_call_group(source) || may_prune_or_skip(source)) return;
  for (std::size_t k = 0; k < fast.size(); ++k) {
    if (fast[k] && plain[k] && *fast[k] != *plain[k]) {
      std::fprintf(stderr, "operation %zu:\n fast:  %s\n plain: %s\n", k, fast[k]->c_str(), plain[k]->c_str());
      require(false);
    }
  }
  if (!fast[3] || fast[3]->starts_with("error ")) return;
  if (const std::optional<std::string> bare = bare_spans(source, text)) {
    if (*bare != *fast[3]) std::fprintf(stderr, "bare: %s\nours: %s\n", bare->c_str(), fast[3]->c_str());
    require(*bare == *fast[3]);
  }
  if (may_break_line(source)) return;
  if (const std::optional<std::string> literal = literal_spans(source, text)) {
    if (*literal != *fast[3]) std::fprintf(stderr, "literal: %s\nours:    %s\n", literal->c_str(), fast[3]->c_str());
    require(*literal == *fast[3]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Work that grows faster than the text runs to the clock's ceiling, which
  // the sanitizers make six seconds: a twentieth of it keeps such inputs
  // short. The engines must agree wherever they answer, whatever refuses.
  re_set_clock_scale(0.05);
  try {
    check(data, size);
  } catch (const dwem::ComputationAborted&) {
    // An aborted computation is an answer, not a fault.
  }
  return 0;
}
