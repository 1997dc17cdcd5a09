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
// A pattern that begins with the byte 0xFF (which no UTF-8 text holds, so
// that such an input compiled nothing before) grows its text: the byte after
// the 0xFF is a control byte (never zero, which would end the pattern; the
// pattern is what follows it), and the text, read as above, is the seed of a
// text of at most 512 bytes times 2 to the power of the control's bits 2 to
// 4 (512 B to 64 KB; a code point that would pass that is left out), grown
// by the control's low two bits: 0 repeats the seed; 1 reads the seed as
// pairs of a count byte and a code point and writes each code point that
// many times (a count of 0x80 + k: (k + 1) times 2 to the power of 3 + s,
// where s is the control's top three bits), once; 3 does so and repeats the
// result; 2 draws the seed's code points at random (each occurrence in the
// seed as likely; the generator is seeded by the seed and the control), each
// written once, or 1 to 2 to the power of s times in a row. So short inputs
// reach what only texts of some KB reach: RE2 reading all that an operation
// may, which takes it back to PCRE2 ([^y]*y|x over 16 KB of x's), PCRE2
// handing a search to RE2 for its cost and RE2's DFA probed over the text
// ahead first ((?:x)?[abx]{0,100}c|y over 8 KB of random a's, b's and x's),
// and RE2's DFA outgrowing its memory (a[ab]{20}c then a literal of some
// 140 different bytes, or y, over 16 KB of random a's and b's: the literal's
// bytes make each state's table of next states large, so that fewer states
// fill the memory). The first and the last run for seconds under the
// sanitizers: RE2 reads some hundred million bytes, or builds its DFA's
// states afresh in each operation, and so do many of their mutants, so the
// target runs best with -entropic_scale_per_exec_time=1, which spends less
// on slow inputs (ten minutes from the seeds: 2,000 runs a second, not 240,
// and more edges). Bit 5 lengthens the literal in the grown text.
// Every pattern that the linear-time engine takes runs every operation
// (search, match and fullmatch at a position, all matches, split, and sub by
// templates that read group 0, the last group and every group) on it, again
// on PCRE2, and again on the engine as chosen (PCRE2 handing the operation to
// RE2 for its cost, RE2 handing it back once its DFA outgrows its memory or
// it has read what it may); the three must agree wherever they
// answer: each is held to the operation's clock, and where one engine reads
// the same bytes again that another passes over, it alone may be refused.
//   fuzz-regex_engines CORPUS fuzz/seeds/regex_engines -dict=fuzz/dicts/regex.dict -max_len=4096 -len_control=0
//     -entropic_scale_per_exec_time=1
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "base/utf8.h"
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

// The byte that begins a pattern whose text grows, and the least size it
// grows to (times a power of two, up to 64 KB: past what RE2's DFA needs to
// outgrow its memory, and short of runs of many seconds).
constexpr char kGrowMark = '\xff';
constexpr std::size_t kLeastGrownText = 512;

// The code points of a text, a stray byte counted as one.
std::vector<std::string_view> code_points(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t width = utf8_width(text, i);
    out.push_back(text.substr(i, width));
    i += width;
  }
  return out;
}

// Appends `piece` `times` times, or as many as fit in `most` bytes; false
// once the text is full.
bool append_up_to(std::string& text, std::string_view piece, std::size_t times, std::size_t most) {
  for (; times > 0; --times) {
    if (text.size() + piece.size() > most) return false;
    text += piece;
  }
  return true;
}

// The text grown from `seed` by the control byte (see the header).
std::string grown_text(std::string_view seed, std::uint8_t control) {
  const std::size_t most = kLeastGrownText << ((control >> 2) & 7);
  const unsigned scale = control >> 5;
  std::string out;
  const std::vector<std::string_view> points = code_points(seed);
  if (points.empty()) return out;
  switch (control & 3) {
    case 0:
      while (append_up_to(out, seed, 1, most)) {
      }
      // The seed may be longer than what is left: its code points fill it.
      for (std::string_view point : points)
        if (!append_up_to(out, point, 1, most)) break;
      return out;
    case 1:
    case 3:
      do {
        const std::size_t before = out.size();
        for (std::size_t k = 0; k + 1 < seed.size();) {
          const std::uint8_t count = static_cast<std::uint8_t>(seed[k]);
          const std::size_t times = count < 0x80 ? count : std::size_t{count - 0x7fu} << (3 + scale);
          const std::string_view point = seed.substr(k + 1, utf8_width(seed, k + 1));
          if (!append_up_to(out, point, times, most)) return out;
          k += 1 + point.size();
        }
        if (out.size() == before) return out;
      } while ((control & 3) == 3);
      return out;
    default: {
      // FNV-1a over the seed and the control, then xorshift.
      std::uint64_t state = 0xcbf29ce484222325u ^ control;
      for (char c : seed) state = (state ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
      auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
      };
      for (;;) {
        const std::string_view point = points[next() % points.size()];
        if (!append_up_to(out, point, 1 + next() % (std::size_t{1} << scale), most)) return out;
      }
    }
  }
}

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
  if (!input || !holds_as_str(input->pattern)) return;
  if (input->pattern.size() >= 2 && input->pattern[0] == kGrowMark) {
    input->text = grown_text(input->text, static_cast<std::uint8_t>(input->pattern[1]));
    input->pattern.erase(0, 2);
  }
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
    const bool apart = backtracking[k] && linear[k] && *linear[k] != *backtracking[k];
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
