// Python's pattern syntax as PCRE2 reads it. The two agree on most of it;
// this rewrites where they part: "$" outside multi-line mode, "\Z", "\v",
// "\B" in an empty text, the names of "\N{...}", a leading "]", ".", ":"
// or "=" and any "[" inside a class, braces that repeat nothing, and what
// would read differently once the pattern is wrapped in a form or searched on
// the JIT.
#include "py/regex/translate.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "py/regex/engine.h"
#include "py/regex/name_aliases.h"
#include "py/text.h"

namespace dwem {

bool is_one_step_escape(char letter) {
  // Classes, anchors and single characters; \X takes a grapheme cluster,
  // and digits, g and k reach back to a group.
  return std::string_view("dDsSwWbBAZzGhHvVnrtfaeRNK").find(letter) != std::string_view::npos;
}

std::optional<FlagSetting> flag_setting_at(std::string_view text, std::size_t open, InlineFlags now) {
  if (open + 2 >= text.size() || text[open] != '(' || text[open + 1] != '?') return std::nullopt;
  bool on = true;
  for (std::size_t i = open + 2; i < text.size(); ++i) {
    switch (text[i]) {
      case ')':
      case ':': return FlagSetting{now, i};
      case '-': on = false; break;
      case '^': now = InlineFlags{}; break;
      case 'm': now.multiline = on; break;
      case 'x': now.verbose = on; break;
      default:
        // Python's flags and PCRE2's; any other letter is a call, a
        // reference or something else that is no setting.
        if (std::string_view("aiLsunJU").find(text[i]) == std::string_view::npos) return std::nullopt;
    }
  }
  return std::nullopt;
}

std::size_t past_ignored(std::string_view text, std::size_t i, bool verbose) {
  while (i < text.size()) {
    if (text.substr(i).starts_with("(?#")) {
      i = std::min(text.find(')', i), text.size() - 1) + 1;
    } else if (verbose && text[i] == '#') {
      i = std::min(text.find('\n', i), text.size());
    } else if (verbose && std::string_view(" \t\n\r\f\v").find(text[i]) != std::string_view::npos) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

namespace {

bool all_ascii_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_ascii_digit); }

// A brace that opens x{m}, x{m,n}, x{,n}, x{m,} or x{,}: the repetition as
// PCRE2 reads it (an empty lower bound written as 0) and its length in the
// source; none when the brace stands for itself.
std::optional<std::pair<std::string, std::size_t>> repetition_at(std::string_view src, std::size_t open) {
  std::size_t close = src.find('}', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view body = src.substr(open + 1, close - open - 1);
  std::size_t comma = body.find(',');
  bool counted = comma == std::string_view::npos
                     ? !body.empty() && all_ascii_digits(body)
                     : all_ascii_digits(body.substr(0, comma)) && all_ascii_digits(body.substr(comma + 1));
  if (!counted) return std::nullopt;
  return std::pair{"{" + std::string(comma == 0 ? "0" : "") + std::string(body) + "}", close - open + 1};
}

void append_code_point_escape(std::string& out, char32_t code_point) {
  char hex[16];
  const auto [last, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(code_point), 16);
  out += "\\x{";
  out.append(hex, last);
  out += '}';
}

bool is_ascii_alnum(char c) { return is_ascii_letter(static_cast<unsigned char>(c)) || is_ascii_digit(c); }

// The text of \Q...\E from `from` (after the \Q) to the \E or the end, each
// code point written so that it stands for itself wherever it lands: in a
// class, in verbose mode, next to a "$" or a brace. A letter or digit first
// is written by its number, so that it cannot lengthen an escape before the
// \Q (\1\Q0\E is \1 and 0, not \10). Gives the offset after the \E.
std::size_t append_quoted(std::string& out, std::string_view src, std::size_t from) {
  std::size_t end = src.find("\\E", from);
  if (end == std::string_view::npos) end = src.size();
  for (std::size_t i = from; i < end; i += utf8_width(src, i)) {
    const auto c = static_cast<unsigned char>(src[i]);
    if (is_ascii_alnum(src[i]) && i > from) {
      out += static_cast<char>(c);
    } else if (c < 0x80 && !is_ascii_alnum(src[i])) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      append_code_point_escape(out, utf8_decode(src, i));
    }
  }
  return std::min(end + 2, src.size());
}

// The code point of a character name as CPython 3.11's unicodedata.lookup
// reads it, named sequences aside: a name or an alias of Unicode 14.0, its
// letters in either case, but for the names of Hangul syllables and unified
// ideographs, which Python builds in capitals only.
std::optional<char32_t> python_char_named(std::string_view name) {
  // Every name is printable ASCII; this also keeps a NUL from ending the
  // name early for ICU.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; })) return std::nullopt;
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), to_ascii_upper);
  constexpr std::string_view kSyllable = "HANGUL SYLLABLE ", kIdeograph = "CJK UNIFIED IDEOGRAPH-";
  if (upper.starts_with(kSyllable) || upper.starts_with(kIdeograph)) {
    if (upper != name) return std::nullopt;
    // Python reads the number of an ideograph in four or five digits, ICU
    // in four below U+10000.
    if (upper.starts_with(kIdeograph) && upper.size() == kIdeograph.size() + 5 && upper[kIdeograph.size()] == '0')
      upper.erase(kIdeograph.size(), 1);
  }
  const std::span<const NameAlias> aliases = name_aliases();
  const auto alias = std::ranges::lower_bound(aliases, std::string_view(upper), {}, &NameAlias::name);
  if (alias != aliases.end() && alias->name == upper) return alias->code_point;
  UErrorCode status = U_ZERO_ERROR;
  const UChar32 found = u_charFromName(U_UNICODE_CHAR_NAME, upper.c_str(), &status);
  if (U_FAILURE(status) || found < 0) return std::nullopt;
  // Names given after Unicode 14.0, and those that ICU makes for the Tangut
  // ideographs from their numbers, are unknown to Python 3.11.
  UVersionInfo age;
  u_charAge(found, age);
  const UBlockCode block = ublock_getCode(found);
  if (age[0] > 14 || block == UBLOCK_TANGUT || block == UBLOCK_TANGUT_SUPPLEMENT) return std::nullopt;
  return static_cast<char32_t>(found);
}

// \N{name}, the code point of that Unicode name (or alias) as Python reads
// it; `open` is the offset of the "{". Writes it by its number and gives the
// offset after the "}".
Result<std::size_t> append_named(std::string& out, std::string_view src, std::size_t open) {
  const std::size_t close = src.find('}', open);
  if (close == open + 1 || open + 1 == src.size()) return re_error("missing character name");
  if (close == std::string_view::npos) return re_error("missing }, unterminated name");
  const std::string_view name = src.substr(open + 1, close - open - 1);
  const std::optional<char32_t> code_point = python_char_named(name);
  if (!code_point) return re_error("undefined character name " + str_repr(name));
  append_code_point_escape(out, *code_point);
  return close + 1;
}

// A group repeated possessively, as in (a)*+, becomes the atomic group that
// it means, (?>(a)*): the JIT of PCRE2 10.42 can report a capture that the
// possessive repetition gave back. `i` is the offset after the group's ")"
// in the source, `open` that of its "(" in out; gives the offset after what
// was read.
std::size_t append_possessive(std::string& out, std::string_view src, std::size_t i, std::size_t open, bool verbose) {
  std::string quantifier;
  std::size_t at = past_ignored(src, i, verbose), mark = std::string_view::npos;
  if (at < src.size() && std::string_view("*+?").find(src[at]) != std::string_view::npos) {
    quantifier = src[at];
    mark = past_ignored(src, at + 1, verbose);
  } else if (at < src.size() && src[at] == '{') {
    if (auto repetition = repetition_at(src, at)) {
      quantifier = repetition->first;
      mark = past_ignored(src, at + repetition->second, verbose);
    }
  }
  if (mark >= src.size() || src[mark] != '+') return i;
  const std::size_t after = mark + 1;
  // A quantifier after the possessive mark repeats nothing: left as it
  // stands, PCRE2 refuses it.
  const std::size_t next = past_ignored(src, after, verbose);
  if (next < src.size() && (std::string_view("*+?").find(src[next]) != std::string_view::npos ||
                            (src[next] == '{' && repetition_at(src, next))))
    return i;
  out.insert(open, "(?>");
  out += quantifier;
  out += ')';
  return after;
}

}  // namespace

// Bytes other than ASCII are copied whole, which keeps every code point
// intact. A comment of verbose mode is dropped (its newline kept): it would
// otherwise run past the end of T into the ")" of the forms that wrap it.
Result<std::string> translate_pattern(std::string_view src) {
  std::string out;
  out.reserve(src.size() + 16);
  FlagScopes flags;
  std::vector<std::size_t> opens;  // where each open group's "(" stands in out
  bool in_class = false;
  std::size_t i = 0;
  while (i < src.size()) {
    char c = src[i];
    if (c == '\\') {
      if (i + 1 == src.size()) return re_error("bad escape (end of pattern)");
      const char e = src[i + 1];
      if (e == 'Q') {
        const std::size_t from = i + 2;
        i = append_quoted(out, src, from);
        // Nothing quoted: a letter or digit after it must not lengthen an
        // escape before it either.
        if (i == from + 2 && i < src.size() && is_ascii_alnum(src[i])) append_code_point_escape(out, src[i++]);
        continue;
      }
      // A grapheme cluster of regional indicators takes PCRE2 time in
      // proportion to the indicators before it: Python has no \X either.
      if (e == 'X') return re_error("bad escape \\X");
      if (e == 'N' && i + 2 < src.size() && src[i + 2] == '{') {
        DWEM_ASSIGN(i, append_named(out, src, i + 2));
        continue;
      }
      // \c takes the code point after it, whatever it is.
      std::size_t width = utf8_width(src, i + 1);
      if (e == 'c' && i + 2 < src.size()) width += utf8_width(src, i + 2);
      if (e == 'v') {
        // Python's \v is the vertical tab alone, PCRE2's any vertical space.
        out += "\\x{b}";
      } else if (!in_class && e == 'Z') {
        out += "\\z";
      } else if (!in_class && e == 'B') {
        // Python's \B never matches in an empty text. The check goes before
        // the \B, so that a repetition after it still meets the \B.
        out += "(?!\\A\\z)\\B";
      } else {
        out.append(src.substr(i, 1 + width));
      }
      i += 1 + width;
      continue;
    }
    ++i;
    if (in_class) {
      if (c == '[') {
        out += "\\[";
      } else {
        out += c;
        in_class = c != ']';
      }
      continue;
    }
    switch (c) {
      // PCRE2's own "$" in multi-line mode is Python's.
      case '$': out += flags.current().multiline ? "$" : "(?:\\z|(?=\\n\\z))"; break;
      case '#':
        if (flags.current().verbose) {
          i = std::min(src.find('\n', i), src.size());
        } else {
          out += c;
        }
        break;
      case '(': {
        if (src.substr(i).starts_with("?#")) {
          // A comment, copied as it stands: nothing in it is read.
          const std::size_t end = src.find(')', i);
          if (end == std::string_view::npos) return re_error(engine_message(PCRE2_ERROR_MISSING_COMMENT_CLOSING));
          out.append(src.substr(i - 1, end + 2 - i));
          i = end + 1;
          break;
        }
        // A script run checks its whole text again each time its group ends,
        // which no count of steps bounds; Python has none.
        for (std::string_view run : {"*sr:", "*script_run:", "*asr:", "*atomic_script_run:"})
          if (src.substr(i).starts_with(run)) return re_error("script runs are not supported");
        const std::optional<FlagSetting> setting = flag_setting_at(src, i - 1, flags.current());
        if (setting && src[setting->end] == ')') {
          flags.set(setting->flags);
        } else {
          opens.push_back(out.size());
          setting ? flags.open(setting->flags) : flags.open();
        }
        const std::size_t end = setting ? setting->end + 1 : i;
        out.append(src.substr(i - 1, end + 1 - i));
        i = end;
        break;
      }
      case ')':
        out += ')';
        flags.close();
        if (!opens.empty()) {
          const std::size_t open = opens.back();
          opens.pop_back();
          i = append_possessive(out, src, i, open, flags.current().verbose);
        }
        break;
      case '[':
        out += '[';
        in_class = true;
        if (i < src.size() && src[i] == '^') out += src[i++];
        if (i < src.size() && src[i] == ']') {
          out += "\\]";
          ++i;
        } else if (i < src.size() && std::string_view(".:=").find(src[i]) != std::string_view::npos) {
          // PCRE2 reads "[:", "[." or "[=" that a matching ":]", ".]" or
          // "=]" closes as a POSIX class or collating element, and refuses
          // it outside a class; in Python the character is a member.
          out += '\\';
          out += src[i++];
        }
        break;
      case '{':
        if (auto repetition = repetition_at(src, i - 1)) {
          out += repetition->first;
          i += repetition->second - 1;
        } else {
          out += "\\{";
        }
        break;
      case '}': out += "\\}"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace dwem
