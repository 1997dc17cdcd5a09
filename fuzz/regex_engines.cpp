// libFuzzer target for the two regular-expression engines: the bytes are an
// operation byte, a pattern, a zero byte and a text, repeated to make longer
// texts (1 to 4 copies, one more than the operation byte's top two bits).
// The operation byte's low three bits are a position and the next two a
// split's maxsplit; with bit 5 (0x20) set, the pattern's leading literal
// (after anchors such as \A and ^: every code point up to the first
// metacharacter, escaped ones counted, whatever it ends in) is doubled to 32
// bytes or more, in the text too, so that short seeds reach the linear-time
// engine's path for a long literal prefix (found by text search, the rest
// matched after it), and on to 2 to the power of the position's low two bits
// times as long, up to 256 bytes, where a pattern also runs on RE2 first
// (longer ones make slow runs under the sanitizers). With bit 5 set, a text
// that holds a zero byte also ends at its last one, before it is repeated,
// and the byte after that zero, if any, is a second control byte (the bytes
// after it are ignored): its low four bits (modulo 10) pick a character
// written after the literal before it is doubled, in the text too, and its
// high four bits (modulo 9) an assertion written after the doubled literal,
// so that the literal may end in any character and the rest begin with an
// assertion that reads the literal's last character (\b after "-",
// (?:x|\b) after a CJK character, $ after a line feed).
// Every pattern that the linear-time engine takes runs every operation
// (search, match and fullmatch at a position, all matches, split, and sub by
// templates that read group 0, the last group and every group) on it, again
// on PCRE2, and again on the engine as chosen (PCRE2 handing the operation to
// RE2 for its cost, RE2 handing it back once its DFA outgrows its memory or
// it has read what it may); the first two must agree wherever PCRE2 answers,
// and the engine as chosen must agree with both wherever it and they answer:
// where it meets a limit that a forced engine does not, its meter refused.
//   fuzz-regex_engines CORPUS fuzz/seeds/regex_engines -dict=fuzz/dicts/regex.dict -max_len=4096
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "common/regex_outcomes.h"
#include "common/require.h"
#include "py/regex/regex.h"
#include "py/text.h"

namespace {

using namespace dwem;

// The linear-time engine's shortest literal prefix for its text-search path.
constexpr std::size_t kLongLiteral = 32;
// A lengthened literal stops growing the text here, which keeps runs fast.
constexpr std::size_t kMostLengthenedText = std::size_t{1} << 16;
// What the second control byte writes after the literal, and after its
// lengthening: characters that are not word characters (\w is ASCII's), of
// each width in UTF-8, and assertions that read the character before them.
constexpr std::string_view kEndings[] = {"", "-", ",", ":", " ", "\n", "\r\n", "\xc3\xa9",
                                         "\xe4\xb8\x80", "\xf0\x9f\x98\x80"};
constexpr std::string_view kAssertions[] = {"", "\\b", "\\B", "(?:x|\\b)", "x?\\b", "(y|)\\b", "$", "(?m:$)", "\\Z"};

std::vector<std::optional<std::string>> run_all(const PyValue& pattern, const PyValue& text, std::uint8_t op) {
  const std::int64_t pos = op & 7;
  std::vector<std::optional<std::string>> out;
  for (ReMode mode : {ReMode::Search, ReMode::Match, ReMode::Fullmatch}) {
    out.push_back(outcome(match_summary(pattern, mode, text, 0)));
    out.push_back(outcome(match_summary(pattern, mode, text, pos)));
  }
  out.push_back(spans_of(re_find_all(pattern, text)));
  out.push_back(outcome(re_split(pattern, text, (op >> 3) & 3)));
  const std::size_t groups = pattern.payload<RePattern>().group_count;
  std::string every = "<";
  for (std::size_t g = 0; g <= groups; ++g) every += "\\g<" + std::to_string(g) + ">|";
  for (const std::string& repl : {std::string("<\\g<0>>"), "[\\g<" + std::to_string(groups) + ">]", every})
    out.push_back(outcome(re_sub(pattern, py_str_new(repl), text)));
  return out;
}

void check(const std::uint8_t* data, std::size_t size) {
  const bool lengthen = size > 0 && (data[0] & 0x20);
  std::uint8_t control = 0;
  if (lengthen) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = bytes.find('\0', 1), last_zero = bytes.rfind('\0');
    if (zero != std::string_view::npos && last_zero > zero) {
      if (last_zero + 1 < size) control = data[last_zero + 1];
      size = last_zero;
    }
  }
  std::optional<RegexInput> input = read_regex_input(data, size);
  if (!input) return;
  if (lengthen)
    lengthen_leading_literal(*input, kLongLiteral << (input->op & 3), kMostLengthenedText,
                             kEndings[(control & 15) % std::size(kEndings)],
                             kAssertions[(control >> 4) % std::size(kAssertions)]);
  const std::uint8_t op = input->op;
  const std::string_view source = input->pattern;
  const std::string& text = input->text;
  PyResult pattern = re_compile(source);
  if (!pattern.ok() || !re_runs_linear(*pattern)) return;
  const PyValue t = py_str_new(text);
  re_set_linear_engine(LinearUse::Always);
  const auto linear = run_all(*pattern, t, op);
  re_set_linear_engine(LinearUse::Never);
  const auto backtracking = run_all(*pattern, t, op);
  re_set_linear_engine(LinearUse::AsChosen);
  const auto chosen = run_all(*pattern, t, op);
  for (std::size_t k = 0; k < linear.size(); ++k) {
    const bool apart = backtracking[k] && (!linear[k] || *linear[k] != *backtracking[k]);
    const bool chosen_apart = chosen[k] && ((linear[k] && *chosen[k] != *linear[k]) ||
                                            (backtracking[k] && *chosen[k] != *backtracking[k]));
    if (apart || chosen_apart) {
      std::fprintf(stderr, "operation %zu:\n linear: %s\n PCRE2:  %s\n chosen: %s\n", k,
                   linear[k] ? linear[k]->c_str() : "limit", backtracking[k] ? backtracking[k]->c_str() : "limit",
                   chosen[k] ? chosen[k]->c_str() : "limit");
      require(false);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    check(data, size);
  } catch (const dwem::ComputationAborted&) {
    // An aborted computation is an answer, not a fault.
  }
  return 0;
}
