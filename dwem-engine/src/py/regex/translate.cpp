// Python's pattern syntax as PCRE2 reads it. The two agree on most of it;
// this rewrites where they part: "$" outside multi-line mode, "\Z", "\v",
// "\B" in an empty text, the names of "\N{...}", a leading "]", ".", ":"
// or "=" and any "[" inside a class, braces that repeat nothing, groups
// repeated no times, and what would read differently once the pattern is
// wrapped in a form or searched on the JIT.
#include "py/regex/translate.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "py/regex/char_names.h"
#include "py/regex/engine.h"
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

// Whether `item` is a dot, an escape of a class of code points, or a class
// without another class in it: one code point at a time, whatever follows.
bool one_code_point_item(std::string_view item) {
  if (item == ".") return true;
  if (item.size() == 2 && item[0] == '\\') return std::string_view("wdsWDS").find(item[1]) != std::string_view::npos;
  if (item.size() < 3 || item.front() != '[' || item.back() != ']') return false;
  for (std::size_t i = item[1] == '^' ? 2 : 1, first = i; i + 1 < item.size(); ++i) {
    if (item[i] == '\\') {
      if (i + 2 >= item.size() || !(is_ascii_letter(static_cast<unsigned char>(item[i + 1])) ||
                                    std::string_view("\\]-^.").find(item[i + 1]) != std::string_view::npos))
        return false;
      ++i;
    } else if (item[i] == '[' || (item[i] == ']' && i != first)) {
      return false;
    }
  }
  return true;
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
  // A group of one item that matches one code point repeats as the item
  // does, possessively, with no pass of a group to count: (?:[^\n])++b over
  // a long line would call out at every byte it reads.
  const std::string_view inner = std::string_view(out).substr(open);
  if (inner.starts_with("(?:") && one_code_point_item(inner.substr(3, inner.size() - 4))) {
    out.erase(open, 3);
    out.pop_back();
    out += quantifier;
    out += '+';
    return after;
  }
  out.insert(open, "(?>");
  out += quantifier;
  out += ')';
  return after;
}

// The offset after a repetition of no times at `at` ("{0}", "{0,0}" or
// "{,0}", with any zeros, and a lazy or possessive mark), taking in what
// PCRE2 passes over before it; none where there is none, or where another
// repetition follows, which is refused as it stands.
std::optional<std::size_t> zero_repetition_end(std::string_view src, std::size_t at, bool verbose) {
  std::size_t i = past_ignored(src, at, verbose);
  if (i >= src.size() || src[i] != '{') return std::nullopt;
  const auto repetition = repetition_at(src, i);
  if (!repetition) return std::nullopt;
  const std::string_view body = std::string_view(repetition->first).substr(1, repetition->first.size() - 2);
  const std::size_t comma = body.find(',');
  const std::string_view most = comma == std::string_view::npos ? body : body.substr(comma + 1);
  if (most.empty() || most.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
  i = past_ignored(src, i + repetition->second, verbose);
  if (i < src.size() && (src[i] == '?' || src[i] == '+')) ++i;
  const std::size_t next = past_ignored(src, i, verbose);
  if (next < src.size() && (std::string_view("*+?").find(src[next]) != std::string_view::npos ||
                            (src[next] == '{' && repetition_at(src, next))))
    return std::nullopt;
  return i;
}

// Whether the group whose "(" is at `open` - 1 captures: "(" alone, or a
// named group.
bool opens_capture(std::string_view src, std::size_t open) {
  const std::string_view rest = src.substr(open);
  if (rest.empty() || (rest[0] != '?' && rest[0] != '*')) return true;
  if (rest.starts_with("?P<") || rest.starts_with("?'")) return true;
  return rest.starts_with("?<") && rest.size() > 2 && std::string_view("=!*").find(rest[2]) == std::string_view::npos;
}

// An open group while the pattern is translated: where its "(" stands in
// the output, and how many capture groups opened before it.
struct OpenGroup {
  std::size_t at;
  std::size_t captures;
};

// What becomes of a group repeated no times: it stays as written; it leaves
// T, or where it holds capture groups, which keep their numbers, becomes a
// definition that never runs; or it becomes such a definition in any case.
enum class Unrepeated : std::uint8_t { Kept, Dropped, Defined };

// Python's pattern text as PCRE2 reads it; `dropped` tells whether a group
// repeated no times was rewritten.
Result<std::string> translate(std::string_view src, Unrepeated unrepeated_groups, bool& dropped);

}  // namespace

namespace {

// Bytes other than ASCII are copied whole, which keeps every code point
// intact. A comment of verbose mode is dropped (its newline kept): it would
// otherwise run past the end of T into the ")" of the forms that wrap it.
Result<std::string> translate(std::string_view src, Unrepeated unrepeated_groups, bool& dropped) {
  std::string out;
  out.reserve(src.size() + 16);
  FlagScopes flags;
  std::vector<OpenGroup> opens;
  std::size_t captures = 0;  // capture groups opened so far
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
      case '$': {
        // A repetition of "$" is refused, as PCRE2 refuses that of any
        // other anchor: the group written for it would take one.
        const std::size_t next = past_ignored(src, i, flags.current().verbose);
        const bool repeated = next < src.size() && (std::string_view("*+?").find(src[next]) != std::string_view::npos ||
                                                    (src[next] == '{' && repetition_at(src, next)));
        out += flags.current().multiline || repeated ? "$" : "(?:\\z|(?=\\n\\z))";
        break;
      }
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
          opens.push_back({out.size(), captures});
          if (!setting && opens_capture(src, i)) ++captures;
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
          const OpenGroup open = opens.back();
          opens.pop_back();
          const std::optional<std::size_t> unrepeated =
              unrepeated_groups != Unrepeated::Kept ? zero_repetition_end(src, i, flags.current().verbose)
                                                    : std::nullopt;
          if (!unrepeated) {
            i = append_possessive(out, src, i, open.at, flags.current().verbose);
            break;
          }
          // A group repeated no times matches the empty text and sets no
          // group, but PCRE2 10.42 reads a first code unit or an anchor out
          // of it ((?:b|(?=x)c){0}A finds no A, (?:b|^c){0}A only at the
          // start): it leaves the text, or its capture groups are defined
          // apart, where they keep their numbers and names and never run.
          if (unrepeated_groups == Unrepeated::Defined || captures > open.captures) {
            out.insert(open.at, "(?(DEFINE)");
            out += ')';
          } else {
            out.erase(open.at);
            // A digit after it must not lengthen an escape before it (\1 2).
            if (!out.empty() && is_ascii_digit(out.back()) && *unrepeated < src.size() &&
                is_ascii_digit(src[*unrepeated]))
              out += "(?:)";
          }
          i = *unrepeated;
          dropped = true;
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

}  // namespace

// A group repeated no times keeps the errors it holds: the pattern is read
// as written where PCRE2 refuses it with such groups defined apart, which
// compiles all they hold (a look-behind in one included) but gives them no
// length in a look-behind around them, as Python gives none
// ((?<=(?:c|){0}a)b). It is read as written too where PCRE2 refuses the
// rewritten text.
Result<std::string> translate_pattern(std::string_view src) {
  bool dropped = false;
  DWEM_ASSIGN(std::string t, translate(src, Unrepeated::Dropped, dropped));
  if (!dropped) return t;
  DWEM_ASSIGN(std::string defined, translate(src, Unrepeated::Defined, dropped));
  int error = 0;
  if (compile_code(defined, 0, error) && compile_code(t, 0, error)) return t;
  return translate(src, Unrepeated::Kept, dropped);
}

namespace {

// What the reading of atomic groups tells apart. A callout, a comment or a
// setting of flags is passed over: none of them can fail.
// A lazy mark counts as a choice, as "|" does; a repetition whose least
// count is 0 may skip what it repeats.
enum class Token : std::uint8_t { Open, OpenAtomic, Close, Or, Repeat, FromZero, Lazy, Item, Unknown };

}  // namespace

// Read as PCRE2 reads T: escapes, classes and comments hold no group, and a
// callout's text or a verb's name may hold anything. What the reading does
// not follow closely (a call, a condition, a verb) counts as following an
// atomic group.
AtomicGroups read_atomic_groups(std::string_view t) {
  AtomicGroups found;
  std::vector<Token> tokens;
  // By token: of an item that may match nothing, repeated from zero or no
  // times, with its repetition and the marks after it (lazy, possessive).
  std::vector<bool> empty_item;
  // The last token, a repetition or a mark: whether it makes such an item.
  auto mark_empty_item = [&](bool from_zero) {
    const std::size_t n = tokens.size();
    const bool after_empty = n - 2 < empty_item.size() && empty_item[n - 2];
    if (n < 2 || !((from_zero && tokens[n - 2] == Token::Item) || (!from_zero && after_empty))) return;
    empty_item.resize(n);
    empty_item[n - 2] = empty_item[n - 1] = true;
  };
  // Blanks between an item and its repetition are passed over in verbose
  // mode, as PCRE2 passes over them.
  FlagScopes flags;
  std::size_t i = 0;
  auto skip_to = [&](char close, std::size_t from) {
    const std::size_t at = t.find(close, from);
    i = at == std::string_view::npos ? t.size() : at + 1;
  };
  while (i < t.size()) {
    const char c = t[i];
    const std::string_view rest = t.substr(i);
    if (c == '\\' && i + 1 < t.size()) {
      const char e = t[i + 1];
      // \g<...> and \g'...' call a group; \g{...} refers to one.
      if (e == 'g' && i + 2 < t.size() && (t[i + 2] == '<' || t[i + 2] == '\'')) {
        tokens.push_back(Token::Unknown);
        skip_to(t[i + 2] == '<' ? '>' : '\'', i + 3);
        continue;
      }
      if (i + 2 < t.size() && t[i + 2] == '{' && std::string_view("xopPgkN").find(e) != std::string_view::npos) {
        skip_to('}', i + 2);
      } else {
        i += 1 + utf8_width(t, i + 1);
        // \c takes the code point after it, whatever it is.
        if (e == 'c' && i < t.size()) i += utf8_width(t, i);
      }
      tokens.push_back(Token::Item);
    } else if (c == '[') {
      // The translation writes a "]" that begins a class, and any "[" in
      // one, escaped.
      std::size_t j = i + 1 + (rest.starts_with("[^") ? 1 : 0);
      while (j < t.size() && t[j] != ']') j += t[j] == '\\' ? 1 + (j + 1 < t.size() ? utf8_width(t, j + 1) : 0) : 1;
      i = std::min(j + 1, t.size());
      tokens.push_back(Token::Item);
    } else if (rest.starts_with("(?#")) {
      skip_to(')', i);
    } else if (rest.starts_with("(?C")) {
      // A callout, its text in delimiters, a doubled one standing for itself.
      if (rest.size() > 3 && std::string_view("`'\"^%#${").find(rest[3]) != std::string_view::npos) {
        const char close = rest[3] == '{' ? '}' : rest[3];
        std::size_t j = i + 4;
        while (j < t.size() && (t[j] != close || (j + 1 < t.size() && t[j + 1] == close && close != '}')))
          j += t[j] == close ? 2 : 1;
        skip_to(')', j);
      } else {
        skip_to(')', i);
      }
    } else if (rest.starts_with("(?>") || rest.starts_with("(*atomic:")) {
      tokens.push_back(Token::OpenAtomic);
      flags.open();
      found.any = true;
      i += rest[1] == '?' ? 3 : 9;
    } else if (rest.starts_with("(*")) {
      if (rest.size() > 2 && rest[2] >= 'a' && rest[2] <= 'z') {
        // A group of this form (a look-around by name).
        tokens.push_back(Token::Open);
        flags.open();
        skip_to(':', i);
      } else {
        // A verb or a setting, whose name may hold anything up to its ")".
        tokens.push_back(Token::Unknown);
        skip_to(')', i);
      }
    } else if (c == '(') {
      const std::optional<FlagSetting> setting = flag_setting_at(t, i, flags.current());
      if (setting) {
        // A setting of flags, or a group with its own; (?U) makes
        // repetitions lazy.
        if (t.substr(i, setting->end - i).find('U') != std::string_view::npos) found.ungreedy = true;
        if (t[setting->end] == ':') {
          tokens.push_back(Token::Open);
          flags.open(setting->flags);
        } else {
          flags.set(setting->flags);
        }
        i = setting->end + 1;
        continue;
      }
      // Every group but a reference by name opens a scope of flags.
      if (!rest.starts_with("(?P=")) flags.open();
      if (rest.size() < 2 || rest[1] != '?') {
        tokens.push_back(Token::Open);
        ++i;
      } else if (rest.size() > 2 && std::string_view(":=!|").find(rest[2]) != std::string_view::npos) {
        tokens.push_back(Token::Open);
        i += 3;
      } else if (rest.starts_with("(?<=") || rest.starts_with("(?<!")) {
        tokens.push_back(Token::Open);
        i += 4;
      } else if (rest.starts_with("(?P<") || rest.starts_with("(?<")) {
        tokens.push_back(Token::Open);
        skip_to('>', i);
      } else if (rest.starts_with("(?'")) {
        tokens.push_back(Token::Open);
        skip_to('\'', i + 3);
      } else if (rest.starts_with("(?P=")) {
        tokens.push_back(Token::Item);
        skip_to(')', i);
      } else {
        // A call of a group, or a condition.
        tokens.push_back(Token::Unknown);
        ++i;
      }
    } else if (c == ')') {
      tokens.push_back(Token::Close);
      flags.close();
      ++i;
    } else if (flags.current().verbose && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
      ++i;
    } else if (c == '|') {
      tokens.push_back(Token::Or);
      ++i;
    } else if (c == '?' && !tokens.empty() && (tokens.back() == Token::Repeat || tokens.back() == Token::FromZero)) {
      tokens.push_back(Token::Lazy);
      mark_empty_item(false);
      ++i;
    } else if (c == '*' || c == '+' || c == '?' || c == '{') {
      // Every brace left unescaped opens a repetition; the translation
      // writes a least count of 0 as "0".
      const bool no_times = c == '{' && zero_repetition_end(t, i, flags.current().verbose);
      tokens.push_back(c == '*' || c == '?' || rest.starts_with("{0") ? Token::FromZero : Token::Repeat);
      mark_empty_item(no_times || tokens.back() == Token::FromZero);
      if (c == '{') skip_to('}', i);
      else ++i;
    } else {
      i += utf8_width(t, i);
      tokens.push_back(Token::Item);
    }
  }

  if (!found.any) return found;
  // Auto-possessification misreads an atomic group only where it enters
  // one while it reads what may follow a repeated item, always forwards: a
  // pattern with no repeated item before its last atomic group
  // ((?>\w+\s)*?heart) keeps it, and the work it saves.
  const auto last_atomic = std::find(tokens.rbegin(), tokens.rend(), Token::OpenAtomic).base();
  bool item_repeated_before = false;
  for (auto k = tokens.begin(); k != last_atomic && k + 1 < last_atomic; ++k)
    item_repeated_before = item_repeated_before || (*k == Token::Item && (k[1] == Token::Repeat || k[1] == Token::FromZero));
  // The close of each group, by the index of its open, and of each "|".
  std::vector<std::size_t> closes(tokens.size() + 1, tokens.size()), opens;
  std::vector<std::size_t> ors_of;  // the ors waiting for the group they stand in
  std::vector<std::size_t> or_counts{0};
  std::size_t atomic_depth = 0;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    switch (tokens[k]) {
      case Token::Open:
      case Token::OpenAtomic:
        opens.push_back(k);
        or_counts.push_back(0);
        atomic_depth += tokens[k] == Token::OpenAtomic ? 1 : 0;
        break;
      case Token::Or: {
        ors_of.push_back(k);
        ++or_counts.back();
        // An alternative that may match nothing before another, in an
        // atomic group: empty, or of items that may match nothing.
        if (atomic_depth == 0) break;
        std::size_t before = k - 1;
        while (before < empty_item.size() && empty_item[before]) --before;
        if (tokens[before] == Token::Open || tokens[before] == Token::OpenAtomic || tokens[before] == Token::Or)
          found.skippable_group = found.skippable_group || item_repeated_before;
        break;
      }
      case Token::Close:
        if (opens.empty()) {
          found.skippable_group = found.choice_followed = true;
          return found;
        }
        atomic_depth -= tokens[opens.back()] == Token::OpenAtomic ? 1 : 0;
        closes[opens.back()] = k;
        opens.pop_back();
        for (std::size_t n = or_counts.back(); n > 0; --n) {
          closes[ors_of.back()] = k;
          ors_of.pop_back();
        }
        or_counts.pop_back();
        break;
      default: break;
    }
  }
  // A group that may be repeated no times, in or after an atomic group.
  const auto first_atomic = std::find(tokens.begin(), tokens.end(), Token::OpenAtomic);
  for (auto k = first_atomic; k != tokens.end() && k + 1 != tokens.end(); ++k)
    found.skippable_group = found.skippable_group || (item_repeated_before && *k == Token::Close && k[1] == Token::FromZero);
  if (std::find(tokens.begin(), tokens.end(), Token::Unknown) != tokens.end()) {
    found.skippable_group = found.choice_followed = true;
    return found;
  }
  // After the close of an atomic group that holds a choice and a
  // repetition (the JIT fails repetitions early, and a repetition of the
  // group itself counts): closes of the groups around it and the
  // alternatives after an "|" follow nothing; anything else does.
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k] != Token::OpenAtomic || closes[k] == tokens.size()) continue;
    const auto inside = tokens.begin() + static_cast<std::ptrdiff_t>(k);
    const auto end = tokens.begin() + static_cast<std::ptrdiff_t>(closes[k]);
    const auto repeated_end = end + 1 == tokens.end() ? end : end + 2;
    const bool choice = found.ungreedy || std::find(inside, end, Token::Or) != end ||
                        std::find(inside, end, Token::Lazy) != end;
    const bool repetition = std::find(inside, repeated_end, Token::Repeat) != repeated_end ||
                            std::find(inside, repeated_end, Token::FromZero) != repeated_end;
    if (!choice || !repetition) continue;
    std::size_t j = closes[k] + 1;
    while (j < tokens.size() && (tokens[j] == Token::Close || tokens[j] == Token::Or))
      j = tokens[j] == Token::Or ? closes[j] : j + 1;
    if (j < tokens.size()) {
      found.choice_followed = true;
      return found;
    }
  }
  return found;
}

}  // namespace dwem
