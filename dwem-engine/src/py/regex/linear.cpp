// The linear-time engine: which translated patterns RE2 runs with PCRE2's
// answers, their text in RE2's syntax, and the search, with a literal that
// begins every match found by text search first.
#include "py/regex/linear.h"

#include <re2/re2.h>

#include <array>
#include <atomic>
#include <charconv>
#include <list>
#include <map>
#include <utility>

#include "base/abort.h"
#include "base/ascii.h"
#include "base/saturating.h"
#include "base/text_search.h"
#include "base/utf8.h"
#include "py/regex/engine.h"

namespace dwem {

namespace {

// RE2 refuses counts over 1,000 (and nests of them whose product passes it).
constexpr std::uint64_t kMostCount = 1000;
// A literal at least this long that begins every match is found by text
// search, and the rest of the pattern matched after it: RE2's DFA for a long
// literal that nearly matches at every byte (a run of a's) holds a state for
// each length of the run, each as large as the literal.
constexpr std::size_t kLongPrefix = 32;
// RE2 finds a match's groups with its one-pass matcher only where the
// pattern allows it and few groups are asked for; otherwise it runs a
// backtracker or an NFA that carries every group's offsets along at each
// byte. So PCRE2's JIT finds any group asked for first, anchored at the
// match's start: a row of 2,000 fields took RE2 2 ms, the JIT 15 us; the
// lazy group of <p\b[^>]*>(.*?)</p>, 57 instructions a byte of the text
// on RE2, 5 on the JIT.
// What PCRE2's JIT may count (entries into groups and ways back) while it
// finds the groups of a match, for each byte of the match; past it, RE2
// finds them. A linear pattern counts about one a group: a row of 2,000
// fields of 7,800 bytes, 2,000.
constexpr std::uint32_t kGroupCountsPerByte = 16;
// The first window that a search reads (see LinearEngine::find), when the
// operation's previous search read less. Each window costs a call of RE2
// or two, a few hundred nanoseconds, and is charged whole: a larger one
// spends the operation's reads on many close matches (.{0,3}?j over
// 50 MB of abcdefghij, a match every ten bytes, was charged a kilobyte a
// match with windows of 1,024 bytes, and went back to PCRE2 at 5 MB).
constexpr std::size_t kFirstWindow = 64;
// How far a way must have gone on for the next window to be searched from
// where it began (see LinearEngine::find_in_windows): most ways that a
// window cuts are a byte or two long, and fail soon after.
constexpr std::size_t kLongWay = 256;

// Every code point is written by its number, so that nothing in RE2's
// syntax can read it otherwise; letters and digits stand for themselves.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80 && (is_ascii_letter(c) || is_ascii_digit(c))) {
    out += static_cast<char>(c);
    return;
  }
  char hex[16];
  const auto [last, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
  out += "\\x{";
  out.append(hex, last);
  out += '}';
}

// One item of a sequence in RE2's syntax: one atom, so that a repetition
// after it applies to all of it.
struct Node {
  std::string text;
  bool nullable = false;    // can match the empty text
  bool zero_width = false;  // an anchor or assertion: nothing may repeat it
  // It holds an anchor or assertion: what it matches depends on the text
  // around the match, on either side.
  bool assertions = false;
  std::optional<char32_t> literal;  // a single code point, unrepeated
  // The ASCII bytes of which the item matches one, for a code point or a
  // class of ASCII members: a match of a sequence that holds it holds one.
  std::string bytes;
  // The item without its anchors and assertions and with groups that do
  // not capture, and the texts that begin a match of that (every prefix of
  // one, the empty text too): what tells how far a search may have read.
  std::string plain, prefixes;
  bool written = false;  // plain and prefixes are written: a group's are
  std::uint64_t copies = 1;  // the copies of its code points RE2 expands its counted repetitions to
  // The copies of its counted repetitions (see LinearSyntax::counted_copies)
  // that can begin only where the item begins, those that may begin after
  // a code point of it, and those that may begin either where it begins or
  // after code points that an item which may match nothing took.
  std::uint64_t lead_copies = 0, after_copies = 0, unsure_copies = 0;
  bool sole_count = false;  // it is one counted repetition, in groups or not
  std::size_t last_size = 0;  // for a sequence: the bytes of `text` that its last item wrote
  bool single = false;   // plain is one atom of RE2's syntax
};

// An item of a sequence as its prefixes are written: its plain text and
// its prefixes.
struct PlainItem {
  std::string plain;
  std::string prefixes;
};

// The prefixes of a sequence a1 ... ak: those of a1, or a1 and those of
// a2 ... ak, written (?:a1(?:a2...pk|p2)|p1), as those of ak hold ak. RE2
// compiles a nest in time that grows with the square of its depth (a literal
// of 30,000 code points: over a second), so a long sequence is nested in
// chunks of a thousand items or of about the square root of its length,
// each written as one item.
std::string sequence_prefixes(const std::vector<PlainItem>& items) {
  const std::size_t k = items.size();
  if (k == 0) return {};
  std::size_t chunk = 1024;
  while (chunk * chunk < k) ++chunk;
  if (k > chunk) {
    std::vector<PlainItem> chunks;
    for (std::size_t from = 0; from < k; from += chunk) {
      const std::vector<PlainItem> part(items.begin() + static_cast<std::ptrdiff_t>(from),
                                        items.begin() + static_cast<std::ptrdiff_t>(std::min(k, from + chunk)));
      PlainItem whole;
      for (const PlainItem& item : part) whole.plain += item.plain;
      whole.prefixes = sequence_prefixes(part);
      chunks.push_back(std::move(whole));
    }
    return sequence_prefixes(chunks);
  }
  std::string out;
  for (std::size_t j = 0; j + 1 < k; ++j) out += "(?:" + items[j].plain;
  out += items[k - 1].prefixes;
  for (std::size_t j = k - 1; j-- > 0;) out += "|" + items[j].prefixes + ")";
  return out;
}

// The flags that change what PCRE2's items mean, scoped as PCRE2 scopes
// them: a setting holds to the end of its group, across alternatives.
struct Flags {
  bool dotall = false;
  bool multiline = false;
};

class Reader {
 public:
  Reader(std::string_view t, bool with_prefixes) : t_(t), with_prefixes_(with_prefixes) {}

  std::optional<LinearSyntax> read() {
    std::vector<Node> first;
    std::optional<Node> whole = alternation(&first);
    if (!whole || i_ != t_.size()) return std::nullopt;
    LinearSyntax out{whole->text, {}, {}, {}, whole->prefixes};
    out.counted_copies = whole->after_copies;
    out.unsure_copies = whole->unsure_copies;
    out.all_counted_copies =
        saturating_add(saturating_add(whole->lead_copies, whole->after_copies), whole->unsure_copies);
    // Only a pattern of one alternative begins every match with its
    // leading code points, and holds one of the bytes of each of its items.
    if (alternatives_at_top_ == 1) {
      for (const Node& item : first)
        if (!item.nullable && !item.bytes.empty()) out.required = item.bytes;
      // Anchors and settings of flags before the literal are checked where
      // it is found: \A at the start of the text, "^" in multi-line mode
      // there or after a line feed.
      std::size_t k = 0;
      for (; k < first.size() && first[k].zero_width && !first[k].literal; ++k) {
        if (first[k].text == "\\A") {
          out.prefix_anchor = LinearSyntax::Anchor::TextStart;
        } else if (first[k].text == "(?m:^)") {
          if (out.prefix_anchor == LinearSyntax::Anchor::None) out.prefix_anchor = LinearSyntax::Anchor::LineStart;
        } else if (!first[k].text.empty()) {
          break;
        }
      }
      for (; k < first.size() && first[k].literal; ++k) utf8_append(out.prefix, *first[k].literal);
      if (out.prefix.size() >= kLongPrefix) {
        std::vector<PlainItem> rest;
        for (; k < first.size(); ++k) {
          out.rest_assertions = out.rest_assertions || first[k].assertions;
          out.rest += first[k].text;
          out.rest_plain += first[k].plain;
          if (!first[k].plain.empty()) rest.push_back({first[k].plain, first[k].prefixes});
        }
        if (with_prefixes_) out.rest_prefixes = sequence_prefixes(rest);
      } else {
        out.prefix.clear();
        out.prefix_anchor = LinearSyntax::Anchor::None;
      }
    }
    return out;
  }

 private:
  bool at_end() const { return i_ >= t_.size(); }
  char peek() const { return t_[i_]; }
  bool next_is(std::string_view s) const { return t_.substr(i_).starts_with(s); }

  // Alternatives up to a ")" or the end. `items`: the items of the first
  // alternative, kept at the top level for its literal prefix.
  std::optional<Node> alternation(std::vector<Node>* items) {
    Node out;
    std::size_t alternatives = 0;
    std::vector<Node> seqs;
    for (;;) {
      std::optional<Node> seq = sequence(alternatives == 0 ? items : nullptr);
      if (!seq) return std::nullopt;
      if (alternatives > 0) {
        out.plain += '|';
        out.prefixes += '|';
      }
      out.plain += seq->plain;
      out.prefixes += seq->prefixes;
      out.nullable = out.nullable || seq->nullable;
      out.assertions = out.assertions || seq->assertions;
      out.copies = std::max(out.copies, seq->copies);
      out.lead_copies = saturating_add(out.lead_copies, seq->lead_copies);
      out.after_copies = saturating_add(out.after_copies, seq->after_copies);
      out.unsure_copies = saturating_add(out.unsure_copies, seq->unsure_copies);
      out.sole_count = alternatives == 0 && seq->sole_count;
      seqs.push_back(std::move(*seq));
      ++alternatives;
      if (at_end() || peek() != '|') break;
      ++i_;
    }
    if (items != nullptr) alternatives_at_top_ = alternatives;
    out.text = "(?:" + alternatives_text(seqs) + ")";
    if (alternatives > 1) {
      out.plain = "(?:" + out.plain + ")";
      out.prefixes = "(?:" + out.prefixes + ")";
    }
    return out;
  }

  // Whether RE2's text `text` opens a capture group: "(" not followed by
  // "?", or "(?P<". A "(" of the pattern's own text is written by number.
  static bool holds_capture(std::string_view text) {
    for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1))
      if (at + 1 == text.size() || text[at + 1] != '?' || text.substr(at).starts_with("(?P<")) return true;
    return false;
  }

  // The alternatives joined by "|", those next to each other that end in
  // the same item written once after them: RE2 flattens its program in
  // time that grows with the alternatives times the loops that end them
  // (3,000 words each followed by \d*: 0.2 s), and A(?:S)|B(?:S) tries the
  // same ways in the same order as (?:A|B)S. An item that holds a capture
  // group is not shared, which would number the groups otherwise.
  static std::string alternatives_text(const std::vector<Node>& seqs) {
    std::string out;
    auto last = [](const Node& seq) { return std::string_view(seq.text).substr(seq.text.size() - seq.last_size); };
    auto shares = [&](const Node& a, const Node& b) {
      return a.last_size > 0 && b.last_size > 0 && last(a) == last(b) && !holds_capture(last(a));
    };
    for (std::size_t i = 0; i < seqs.size();) {
      std::size_t j = i + 1;
      while (j < seqs.size() && shares(seqs[i], seqs[j])) ++j;
      if (i > 0) out += '|';
      if (j - i == 1) {
        out += seqs[i].text;
      } else {
        out += "(?:";
        for (std::size_t k = i; k < j; ++k) {
          if (k > i) out += '|';
          out += std::string_view(seqs[k].text).substr(0, seqs[k].text.size() - seqs[k].last_size);
        }
        out += ")";
        out += last(seqs[i]);
      }
      i = j;
    }
    return out;
  }

  std::optional<Node> sequence(std::vector<Node>* items) {
    Node out;
    out.nullable = true;
    std::vector<PlainItem> plain_items;
    std::size_t consuming = 0;  // items that are not anchors, assertions or settings
    // An item that matches a code point, or an assertion that holds at
    // irregular places (\b, a line's start), has come: a count after it
    // may begin at irregular places, not at every one.
    bool irregular = false;
    // Only items that may match nothing have taken code points so far (x?
    // or (x)?): a count after them begins where the match does or after
    // them, and whether RE2's DFA keeps its states then depends on the
    // text (they keep their order of priority in its states: after
    // (?:x)?[abx]{0,40}c the x's within a run order the counts).
    bool unsure = false;
    while (!at_end() && peek() != '|' && peek() != ')') {
      std::optional<Node> item = atom();
      if (!item) return std::nullopt;
      if (!item->written) {
        item->written = true;
        if (!item->zero_width) {
          item->plain = item->text;
          item->prefixes = item->text + "?";
          item->single = true;
        }
      }
      if (!repetition(*item)) return std::nullopt;
      out.text += item->text;
      out.last_size = item->text.size();
      out.assertions = out.assertions || item->assertions;
      out.nullable = out.nullable && item->nullable;
      out.copies = std::max(out.copies, item->copies);
      const std::uint64_t begun = saturating_add(item->lead_copies, item->unsure_copies);
      if (irregular) {
        out.after_copies = saturating_add(out.after_copies, saturating_add(begun, item->after_copies));
      } else if (unsure) {
        out.unsure_copies = saturating_add(out.unsure_copies, begun);
        out.after_copies = saturating_add(out.after_copies, item->after_copies);
      } else {
        out.lead_copies = saturating_add(out.lead_copies, item->lead_copies);
        out.unsure_copies = saturating_add(out.unsure_copies, item->unsure_copies);
        out.after_copies = saturating_add(out.after_copies, item->after_copies);
      }
      if (!item->zero_width) {
        ++consuming;
        out.sole_count = item->sole_count;
      }
      if (item->nullable && !item->zero_width) {
        unsure = true;
      } else {
        irregular = irregular || !item->zero_width || (item->assertions && item->text != "\\A");
      }
      if (!item->plain.empty()) {
        out.plain += item->plain;
        plain_items.push_back({item->plain, item->prefixes});
      }
      if (items != nullptr) items->push_back(std::move(*item));
    }
    if (with_prefixes_) out.prefixes = sequence_prefixes(plain_items);
    out.sole_count = out.sole_count && consuming == 1;
    return out;
  }

  // A repetition after the item, if there is one, written onto it.
  bool repetition(Node& item) {
    if (at_end()) return true;
    const char c = peek();
    const std::size_t from = i_;
    std::uint64_t least = 0;
    std::optional<std::uint64_t> most;  // none: unbounded
    if (c == '*' || c == '+') {
      least = c == '+' ? 1 : 0;
      ++i_;
    } else if (c == '?') {
      most = 1;
      ++i_;
    } else if (c == '{') {
      // The translation writes every repetition as {n}, {n,} or {n,m}.
      std::size_t j = i_ + 1;
      if (!count(j, least)) return false;
      if (j < t_.size() && t_[j] == ',') {
        ++j;
        std::uint64_t upper = 0;
        if (j < t_.size() && is_ascii_digit(t_[j])) {
          if (!count(j, upper) || upper < least) return false;
          most = upper;
        }
      } else {
        most = least;
      }
      if (j >= t_.size() || t_[j] != '}') return false;
      i_ = j + 1;
    } else {
      return true;
    }
    // Counts written anew: RE2 reads a count with leading zeros as text.
    std::string written(t_.substr(from, i_ - from));
    if (c == '{')
      written = "{" + std::to_string(least) + (most == least ? "" : ",") + (most && most != least ? std::to_string(*most) : "") + "}";
    // A repeated anchor, and a repetition that may loop over the empty
    // text: RE2 and a backtracking engine end such loops differently.
    if (item.zero_width) return false;
    if (item.nullable && most != 1) return false;
    if (!at_end() && peek() == '?') {
      written += '?';
      ++i_;
    }
    // Possessive, or a repetition of a repetition.
    if (!at_end() && (peek() == '+' || peek() == '*' || peek() == '?' || peek() == '{')) return false;
    item.text = "(?:" + item.text + ")" + written;
    // A second pass begins after the first: what began only where the item
    // began may now begin after its code points, but for a counted
    // repetition repeated, whose passes begin where a run of its members
    // may end, as the counts under way tell.
    if (most != 1 && !item.sole_count) {
      item.after_copies = saturating_add(item.after_copies, saturating_add(item.lead_copies, item.unsure_copies));
      item.lead_copies = item.unsure_copies = 0;
    }
    item.sole_count = false;
    if (c == '{' && !item.literal) {
      item.copies = saturating_mul(item.copies, most ? *most : least);
      item.lead_copies = saturating_add(item.lead_copies, item.copies);
      item.sole_count = true;
    }
    if (most == 0) {
      item.plain.clear();
      item.prefixes.clear();
    } else if (!item.plain.empty()) {
      // The prefixes of X{m,n}: up to n - 1 passes, then a prefix of one.
      const std::string once = item.single ? item.plain : "(?:" + item.plain + ")";
      if (!most) {
        item.prefixes = once + "*" + item.prefixes;
      } else if (*most > 1) {
        item.prefixes = once + "{0," + std::to_string(*most - 1) + "}" + item.prefixes;
      }
      if (!most) {
        item.plain = once + (least == 0 ? "*" : least == 1 ? "+" : "{" + std::to_string(least) + ",}");
      } else if (least == 0 && *most == 1) {
        item.plain = once + "?";
      } else if (least != 1 || *most != 1) {
        item.plain = once + "{" + std::to_string(least) + "," + std::to_string(*most) + "}";
      }
      item.single = false;
    }
    item.nullable = item.nullable || least == 0;
    item.literal.reset();
    return true;
  }

  // Decimal digits at j, at most kMostCount.
  bool count(std::size_t& j, std::uint64_t& value) {
    const std::size_t from = j;
    value = 0;
    while (j < t_.size() && is_ascii_digit(t_[j])) {
      value = value * 10 + static_cast<std::uint64_t>(t_[j] - '0');
      if (value > kMostCount) return false;
      ++j;
    }
    return j > from;
  }

  std::optional<Node> atom() {
    const char c = peek();
    if (c == '(') return group();
    if (c == '[') return character_class();
    Node node;
    switch (c) {
      case '.':
        ++i_;
        node.text = flags_.back().dotall ? "(?s:.)" : "[^\\n]";
        return node;
      case '^':
        ++i_;
        node.text = flags_.back().multiline ? "(?m:^)" : "\\A";
        node.nullable = node.zero_width = node.assertions = true;
        return node;
      case '$':
        // Outside multi-line mode the translation writes a look-ahead.
        if (!flags_.back().multiline) return std::nullopt;
        ++i_;
        node.text = "(?m:$)";
        node.nullable = node.zero_width = node.assertions = true;
        return node;
      case '\\': return escape();
      case '*':
      case '+':
      case '?':
      case '{':
      case '}':
      case ']': return std::nullopt;
      default: break;
    }
    const char32_t cp = utf8_decode(t_, i_);
    i_ += utf8_width(t_, i_);
    append_code_point(node.text, cp);
    node.literal = cp;
    if (cp < 0x80) node.bytes = std::string(1, static_cast<char>(cp));
    return node;
  }

  // The code point of an escape that stands for one, at i_ (the backslash),
  // outside or inside a class; none for anything else.
  std::optional<char32_t> escaped_code_point() {
    if (i_ + 1 >= t_.size()) return std::nullopt;
    const char e = t_[i_ + 1];
    const auto byte = static_cast<unsigned char>(e);
    if (byte >= 0x80) {
      // A backslash before a code point beyond ASCII stands for that code point.
      const char32_t cp = utf8_decode(t_, i_ + 1);
      i_ += 1 + utf8_width(t_, i_ + 1);
      return cp;
    }
    if (!is_ascii_letter(byte) && !is_ascii_digit(byte)) {
      i_ += 2;
      return static_cast<char32_t>(byte);
    }
    switch (e) {
      case 'n': i_ += 2; return U'\n';
      case 't': i_ += 2; return U'\t';
      case 'r': i_ += 2; return U'\r';
      case 'f': i_ += 2; return U'\f';
      case 'a': i_ += 2; return U'\a';
      case 'e': i_ += 2; return U'\x1b';
      case 'x': {
        std::size_t j = i_ + 2;
        std::uint32_t value = 0;
        if (j < t_.size() && t_[j] == '{') {
          const std::size_t close = t_.find('}', j);
          if (close == std::string_view::npos || close == j + 1 || close - j > 9) return std::nullopt;
          for (std::size_t k = j + 1; k < close; ++k) {
            if (!is_ascii_hex_digit(t_[k])) return std::nullopt;
            value = value * 16 + hex_value(t_[k]);
          }
          j = close + 1;
        } else {
          // Up to two hex digits; none is the code point 0.
          for (const std::size_t end = j + 2; j < end && j < t_.size() && is_ascii_hex_digit(t_[j]); ++j)
            value = value * 16 + hex_value(t_[j]);
        }
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        i_ = j;
        return static_cast<char32_t>(value);
      }
      default: return std::nullopt;
    }
  }

  static std::uint32_t hex_value(char c) {
    if (is_ascii_digit(c)) return static_cast<std::uint32_t>(c - '0');
    return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
  }

  std::optional<Node> escape() {
    if (i_ + 1 >= t_.size()) return std::nullopt;
    Node node;
    const char e = t_[i_ + 1];
    switch (e) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
        node.text = std::string("\\") + e;
        i_ += 2;
        return node;
      case 's':
        node.text = "[" + *set_members('s') + "]";
        i_ += 2;
        return node;
      case 'S':
        node.text = "[^" + *set_members('s') + "]";
        i_ += 2;
        return node;
      case 'b':
      case 'B':
      case 'A':
      case 'z':
        // Word boundaries of ASCII word characters in both engines.
        node.text = std::string("\\") + e;
        node.nullable = node.zero_width = node.assertions = true;
        i_ += 2;
        return node;
      default: break;
    }
    const std::optional<char32_t> cp = escaped_code_point();
    if (!cp) return std::nullopt;
    append_code_point(node.text, *cp);
    node.literal = *cp;
    if (*cp < 0x80) node.bytes = std::string(1, static_cast<char>(*cp));
    return node;
  }

  std::optional<Node> character_class() {
    ++i_;  // the "["
    std::string out = "[";
    bool negated = false;
    std::string members;  // the class's bytes while all its members are ASCII code points
    bool only_ascii = true;
    if (!at_end() && peek() == '^') {
      out += '^';
      negated = true;
      ++i_;
    }
    // The translation writes a leading "]" and any "[" inside as escapes; a
    // class that still opens with either is something of PCRE2's own.
    if (at_end() || peek() == ']' || peek() == '[') return std::nullopt;
    bool after_set = false;  // the previous member is a set (\d): no range may follow it
    while (!at_end() && peek() != ']') {
      if (peek() == '[') return std::nullopt;
      if (peek() == '\\' && i_ + 1 < t_.size()) {
        if (const std::optional<std::string> set = set_members(t_[i_ + 1])) {
          out += *set;
          i_ += 2;
          after_set = true;
          only_ascii = false;
          continue;
        }
      }
      if (peek() == '-' && after_set && i_ + 1 < t_.size() && t_[i_ + 1] != ']') return std::nullopt;
      after_set = false;
      std::optional<char32_t> low = class_member();
      if (!low) return std::nullopt;
      append_code_point(out, *low);
      char32_t high_end = *low;
      if (i_ + 1 < t_.size() && peek() == '-' && t_[i_ + 1] != ']') {
        ++i_;
        if (peek() == '\\' && i_ + 1 < t_.size() && set_members(t_[i_ + 1])) return std::nullopt;
        std::optional<char32_t> high = class_member();
        if (!high || *high < *low) return std::nullopt;
        out += '-';
        append_code_point(out, *high);
        high_end = *high;
        // A "-" right after a range is read differently by some engines.
        if (i_ + 1 < t_.size() && peek() == '-' && t_[i_ + 1] != ']') return std::nullopt;
      }
      if (high_end >= 0x80) only_ascii = false;
      for (char32_t c = *low; only_ascii && c <= high_end; ++c) members += static_cast<char>(c);
    }
    if (at_end()) return std::nullopt;
    ++i_;  // the "]"
    out += ']';
    Node node;
    node.text = std::move(out);
    if (!negated && only_ascii) node.bytes = std::move(members);
    return node;
  }

  // The members of the set that an escape \e stands for, written inside a
  // class, as PCRE2 reads it without Unicode properties, in RE2's syntax;
  // none for an escape of one code point or one RE2 does not read alike.
  // RE2 nests no negated set in a class, so the complement of a set is
  // written as ranges: \S is all but the members of \s (RE2's own \s
  // leaves out the vertical tab), \H all but the horizontal spaces, \V all
  // but the vertical ones. The surrogates, which no UTF-8 text holds, are
  // left out.
  static std::optional<std::string> set_members(char e) {
    struct Range {
      char32_t low, high;
    };
    static constexpr Range kSpace[] = {{0x9, 0xD}, {0x20, 0x20}};
    static constexpr Range kHorizontalSpace[] = {{0x9, 0x9},       {0x20, 0x20},     {0xA0, 0xA0},
                                                 {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200A},
                                                 {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
    static constexpr Range kVerticalSpace[] = {{0xA, 0xD}, {0x85, 0x85}, {0x2028, 0x2029}};
    auto ranges = [](const auto& set, bool complement) {
      std::string out;
      auto append = [&out](char32_t low, char32_t high) {
        append_code_point(out, low);
        if (high == low) return;
        out += '-';
        append_code_point(out, high);
      };
      if (!complement) {
        for (const Range& r : set) append(r.low, r.high);
        return out;
      }
      char32_t next = 0;  // the first code point not yet written or left out
      for (const Range gap : {Range{0xD800, 0xDFFF}, Range{0x110000, 0x110000}}) {
        for (const Range& r : set) {
          if (r.low < next || r.low > gap.low) continue;
          if (r.low > next) append(next, r.low - 1);
          next = r.high + 1;
        }
        if (next < gap.low) append(next, gap.low - 1);
        next = gap.high + 1;
      }
      return out;
    };
    switch (e) {
      case 'd':
      case 'D':
      case 'w':
      case 'W': return std::string("\\") + e;
      case 's': return ranges(kSpace, false);
      case 'S': return ranges(kSpace, true);
      case 'h': return ranges(kHorizontalSpace, false);
      case 'H': return ranges(kHorizontalSpace, true);
      case 'V': return ranges(kVerticalSpace, true);
      default: return std::nullopt;
    }
  }

  // One code point of a class: itself, or an escape for one (\b is the
  // backspace there).
  std::optional<char32_t> class_member() {
    if (peek() == '\\') {
      if (i_ + 1 < t_.size() && t_[i_ + 1] == 'b') {
        i_ += 2;
        return U'\b';
      }
      return escaped_code_point();
    }
    const char32_t cp = utf8_decode(t_, i_);
    i_ += utf8_width(t_, i_);
    return cp;
  }

  static bool is_name(std::string_view name) {
    if (name.empty() || is_ascii_digit(name[0])) return false;
    for (char c : name)
      if (!is_ascii_letter(static_cast<unsigned char>(c)) && !is_ascii_digit(c) && c != '_') return false;
    return true;
  }

  std::optional<Node> group() {
    std::string open;
    Flags inner = flags_.back();
    bool setting = false;
    if (next_is("(?:")) {
      open = "(?:";
      i_ += 3;
    } else if (next_is("(?P<") || (next_is("(?<") && !next_is("(?<=") && !next_is("(?<!")) || next_is("(?'")) {
      const std::size_t from = i_ + (next_is("(?P<") ? 4 : 3);
      const std::size_t close = t_.find(next_is("(?'") ? '\'' : '>', from);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view name = t_.substr(from, close - from);
      if (!is_name(name)) return std::nullopt;
      open = "(?P<" + std::string(name) + ">";
      i_ = close + 1;
    } else if (next_is("(?")) {
      // Settings of dot-all and multi-line mode only; other letters change
      // what items mean in ways RE2 has no word for.
      std::size_t j = i_ + 2;
      bool on = true;
      for (; j < t_.size() && t_[j] != ')' && t_[j] != ':'; ++j) {
        switch (t_[j]) {
          case '-':
            if (!on) return std::nullopt;
            on = false;
            break;
          case 's': inner.dotall = on; break;
          case 'm': inner.multiline = on; break;
          default: return std::nullopt;
        }
      }
      if (j >= t_.size() || j == i_ + 2) return std::nullopt;
      setting = t_[j] == ')';
      open = "(?:";
      i_ = j + 1;
      if (setting) {
        flags_.back() = inner;
        Node node;
        node.nullable = node.zero_width = true;
        return node;
      }
    } else if (next_is("(*")) {
      return std::nullopt;
    } else {
      open = "(";
      ++i_;
    }
    flags_.push_back(inner);
    std::optional<Node> body = alternation(nullptr);
    flags_.pop_back();
    if (!body || at_end() || peek() != ')') return std::nullopt;
    ++i_;
    Node node;
    node.text = open + body->text + ")";
    node.nullable = body->nullable;
    node.assertions = body->assertions;
    node.copies = body->copies;
    node.lead_copies = body->lead_copies;
    node.after_copies = body->after_copies;
    node.unsure_copies = body->unsure_copies;
    node.sole_count = body->sole_count;
    node.plain = body->plain;
    node.prefixes = body->prefixes;
    node.written = true;
    return node;
  }

  std::string_view t_;
  bool with_prefixes_;  // the prefixes of the whole and the rest are written
  std::size_t i_ = 0;
  std::vector<Flags> flags_{Flags{}};
  std::size_t alternatives_at_top_ = 0;
};

// The RE2 text `re` (as the reader writes it) in which every item may
// also end a match at the end of the text, as if the text went on there:
// each code point, class and assertion that looks ahead may match "\z"
// instead, and capture groups capture nothing. A way that is under way at
// the end of a window of the text, where an item of it would read on, so
// ends a match there, and it comes before the matches of the text as the
// way does: a match that ends before the window's end is the match of the
// whole text, once the bytes past it are read. \A and "^" look back only
// and stay as they are. None for what the reader does not write.
std::optional<std::string> window_text(std::string_view re) {
  std::string out;
  out.reserve(re.size() * 2);
  auto item = [&](std::string_view text) {
    out += "(?:";
    out += text;
    out += "|\\z)";
  };
  for (std::size_t i = 0; i < re.size();) {
    const char c = re[i];
    if (c == '(') {
      if (re.substr(i).starts_with("(?:") || re.substr(i).starts_with("(?s:") || re.substr(i).starts_with("(?m:")) {
        const std::size_t open = re.find(':', i) + 1;
        out += re.substr(i, open - i);
        i = open;
      } else if (re.substr(i).starts_with("(?P<")) {
        const std::size_t close = re.find('>', i);
        if (close == std::string_view::npos) return std::nullopt;
        out += "(?:";
        i = close + 1;
      } else if (i + 1 < re.size() && re[i + 1] != '?') {
        out += "(?:";
        ++i;
      } else {
        return std::nullopt;
      }
    } else if (c == ')' || c == '|' || c == '*' || c == '+' || c == '?' || c == '^') {
      out += c;
      ++i;
    } else if (c == '{') {
      const std::size_t close = re.find('}', i);
      if (close == std::string_view::npos) return std::nullopt;
      out += re.substr(i, close + 1 - i);
      i = close + 1;
    } else if (c == '[') {
      std::size_t j = i + 1;
      while (j < re.size() && re[j] != ']') {
        if (re[j] == '\\' && re.substr(j).starts_with("\\x{")) {
          j = re.find('}', j);
          if (j == std::string_view::npos) return std::nullopt;
          ++j;
        } else {
          j += re[j] == '\\' ? 2 : 1;
        }
      }
      if (j >= re.size()) return std::nullopt;
      item(re.substr(i, j + 1 - i));
      i = j + 1;
    } else if (c == '\\') {
      if (i + 1 >= re.size()) return std::nullopt;
      std::size_t end = i + 2;
      if (re.substr(i).starts_with("\\x{")) {
        end = re.find('}', i);
        if (end == std::string_view::npos) return std::nullopt;
        ++end;
      }
      if (re[i + 1] == 'A') {
        out += "\\A";
      } else {
        item(re.substr(i, end - i));
      }
      i = end;
    } else if (c == '.' || c == '$' || is_ascii_letter(static_cast<unsigned char>(c)) || is_ascii_digit(c)) {
      item(re.substr(i, 1));
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

RE2::Options linear_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_max_mem(kLinearMemoryBytes);
  return options;
}

// KMP's table of a literal: for each length k, the longest proper prefix of
// its first k bytes that also ends them.
std::vector<std::uint32_t> borders(std::string_view s) {
  std::vector<std::uint32_t> fail(s.size() + 1, 0);
  for (std::size_t k = 1, j = 0; k < s.size(); ++k) {
    while (j > 0 && s[k] != s[j]) j = fail[j];
    if (s[k] == s[j]) ++j;
    fail[k + 1] = static_cast<std::uint32_t>(j);
  }
  return fail;
}

}  // namespace

struct LinearEngine::Programs {
  std::array<bool, 256> required{};  // the bytes of which every match holds one, if any
  bool requires_byte = false;
  std::unique_ptr<RE2> whole;  // without a long literal prefix
  std::unique_ptr<RE2> rest;   // after it
  std::string prefix;
  LinearSyntax::Anchor prefix_anchor = LinearSyntax::Anchor::None;
  std::optional<TextSearch> search;
  std::vector<std::uint32_t> fail;
  // The bytes that can begin a match of the rest, as RE2 bounds them: a
  // position after the prefix outside them is passed over without a match.
  unsigned char lowest = 0, highest = 0xFF;
  // T anchored on PCRE2's JIT, for the groups of a match: compiled the first
  // time a match's groups are asked for; without code where the JIT cannot
  // compile it.
  struct Backtracking {
    Code code;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data;
  };
  mutable std::optional<Backtracking> backtracking;
  // The prefixes of a match, as long as they go and ending at the end of
  // the text, compiled the first time a search asks how far it read; null
  // where RE2 cannot.
  mutable std::unique_ptr<RE2> longest_prefix, prefix_at_end;
  mutable bool longest_tried = false;
  // The whole in which every item may end a match at the end of the text
  // (see window_text), compiled the first time a search reads a window;
  // null where RE2 cannot.
  mutable std::unique_ptr<RE2> window;
  mutable bool window_tried = false;
};

namespace {

// The programs of the patterns that ran last in this thread, most recent
// first.
struct ProgramCache {
  std::list<std::pair<std::uint64_t, std::unique_ptr<LinearEngine::Programs>>> entries;
};

// The times RE2's DFA threw its states away in this thread, its memory
// full: counted by RE2's hook, which every thread shares.
thread_local std::uint64_t dfa_resets = 0;
void note_dfa_reset(const re2::hooks::DFAStateCacheReset&) { ++dfa_resets; }

// Engines are numbered across threads, so that an engine never finds
// another's programs under its number.
std::atomic<std::uint64_t> next_engine_id{0};
ProgramCache& program_cache() {
  thread_local ProgramCache cache;
  return cache;
}

// The bytes that can begin a match of the rest after the prefix, as RE2
// bounds them. An assertion may look past either end of a match, at bytes
// that RE2's range, read as if the match were the whole text, never sees
// (\b at the end of "-" fails there, before a word character it holds). So
// where the rest holds one, the range is read off the rest without its
// anchors and assertions, which matches all that the rest matches and
// more, in any context. A rest that may match nothing bounds nothing.
void first_bytes_after(LinearEngine::Programs& programs, const LinearSyntax& syntax) {
  std::unique_ptr<RE2> plain;
  const RE2* re = programs.rest.get();
  if (syntax.rest_assertions) {
    RE2::Options options = linear_options();
    options.set_max_mem(kLinearMemoryBytes / 4);
    plain = std::make_unique<RE2>(syntax.rest_plain, options);
    re = plain.get();
  }
  std::string min, max;
  if (re->ok() && re->PossibleMatchRange(&min, &max, 2) && !min.empty() && !max.empty()) {
    programs.lowest = static_cast<unsigned char>(min[0]);
    programs.highest = static_cast<unsigned char>(max[0]);
  }
}

std::unique_ptr<LinearEngine::Programs> compile_programs(const LinearSyntax& syntax) {
  auto programs = std::make_unique<LinearEngine::Programs>();
  for (char c : syntax.required) programs->required[static_cast<unsigned char>(c)] = true;
  programs->requires_byte = !syntax.required.empty();
  const RE2::Options options = linear_options();
  if (syntax.prefix.empty()) {
    programs->whole = std::make_unique<RE2>(syntax.whole, options);
    if (!programs->whole->ok()) return nullptr;
    return programs;
  }
  programs->rest = std::make_unique<RE2>(syntax.rest, options);
  if (!programs->rest->ok()) return nullptr;
  programs->prefix = syntax.prefix;
  programs->prefix_anchor = syntax.prefix_anchor;
  programs->search.emplace(programs->prefix);
  programs->fail = borders(programs->prefix);
  first_bytes_after(*programs, syntax);
  return programs;
}

// The offset of the last byte of which every match holds one, or kNone.
std::size_t last_required_byte(const LinearEngine::Programs& p, std::string_view text) {
  for (std::size_t i = text.size(); i-- > 0;)
    if (p.required[static_cast<unsigned char>(text[i])]) return i;
  return LinearEngine::kNone;
}

// The program that reads a window of the text for `syntax`, compiled the
// first time it is asked for; null where RE2 cannot compile it, and for a
// pattern RE2 runs from the first search (see kLinearFirstBytes): in each
// of its DFA's states, every way under way also waits for the end of the
// text, which for an alternation of hundreds of groups makes states many
// times as large and as many (300 key=value groups over 10 MB: 0.6 s,
// with windows 36 s). Such patterns are charged as far as a search may
// have read (see read_end). So are patterns with wide counted repetitions,
// whose first DFA states a second program would build again
// ([^\n]{0,1000}! sub over 1 MB: a third more instructions).
const RE2* window_program(const LinearEngine::Programs& programs, const LinearSyntax& syntax, std::size_t size) {
  if (!programs.window_tried) {
    programs.window_tried = true;
    const bool windows = size < kLinearFirstBytes && syntax.all_counted_copies < kLinearWideCounts;
    if (const std::optional<std::string> text = windows ? window_text(syntax.whole) : std::nullopt) {
      auto window = std::make_unique<RE2>(*text, linear_options());
      if (window->ok()) programs.window = std::move(window);
    }
  }
  return programs.window.get();
}

std::size_t capture_count(const LinearEngine::Programs& programs) {
  return static_cast<std::size_t>((programs.whole ? programs.whole : programs.rest)->NumberOfCapturingGroups());
}

RE2::Anchor re2_anchor(LinearAnchor anchor) {
  switch (anchor) {
    case LinearAnchor::None: return RE2::UNANCHORED;
    case LinearAnchor::Start: return RE2::ANCHOR_START;
    case LinearAnchor::Both: return RE2::ANCHOR_BOTH;
  }
  return RE2::UNANCHORED;
}

// The extent of the first match of `re` from `start` (from `start` to `end`
// for Both), without its groups: in one step, RE2 would find the groups over
// the whole rest of the text whenever its DFA runs out of memory, carrying
// every group's offsets along at each byte.
bool match_extent(const RE2& re, re2::StringPiece text, std::size_t start, std::size_t end, RE2::Anchor anchor,
                  std::size_t& from, std::size_t& to) {
  re2::StringPiece piece;
  if (!re.Match(text, start, end, anchor, &piece, 1)) return false;
  from = static_cast<std::size_t>(piece.data() - text.data());
  to = from + piece.size();
  return true;
}

// The match context of the groups found on PCRE2's JIT, with a stack of its
// own for patterns of many groups.
pcre2_match_context* groups_context() {
  struct Context {
    std::unique_ptr<pcre2_match_context, MatchContextFree> context{pcre2_match_context_create(nullptr)};
    std::unique_ptr<pcre2_jit_stack, JitStackFree> stack{pcre2_jit_stack_create(32 * 1024, 64 << 20, nullptr)};
  };
  thread_local Context c = [] {
    Context made;
    if (!made.context) abort_computation("fatal runtime error: Allocation failure, aborting");
    // Without its own stack the JIT has 32 KB of the machine's: a search that
    // outgrows it leaves the groups to RE2.
    if (made.stack) pcre2_jit_stack_assign(made.context.get(), nullptr, made.stack.get());
    return made;
  }();
  return c.context.get();
}

// RE2's submatches as offsets into text.
void write_offsets(const re2::StringPiece* pieces, std::size_t wanted, const char* base, std::vector<std::size_t>& out) {
  out.assign(2 * wanted, SIZE_MAX);
  for (std::size_t g = 0; g < wanted; ++g) {
    if (pieces[g].data() == nullptr) continue;
    out[2 * g] = static_cast<std::size_t>(pieces[g].data() - base);
    out[2 * g + 1] = out[2 * g] + pieces[g].size();
  }
}

}  // namespace

std::optional<LinearSyntax> linear_syntax(std::string_view t, bool with_prefixes) {
  return Reader(t, with_prefixes).read();
}

std::shared_ptr<const LinearEngine> LinearEngine::make(std::string_view t, std::size_t groups) {
  static const bool hooked = (re2::hooks::SetDFAStateCacheResetHook(&note_dfa_reset), true);
  (void)hooked;
  std::optional<LinearSyntax> syntax = linear_syntax(t);
  if (!syntax) return nullptr;
  std::unique_ptr<Programs> programs = compile_programs(*syntax);
  if (!programs || capture_count(*programs) != groups) return nullptr;
  std::shared_ptr<LinearEngine> engine(new LinearEngine(std::string(t), std::move(*syntax), groups));
  ProgramCache& cache = program_cache();
  engine->id_ = next_engine_id.fetch_add(1, std::memory_order_relaxed);
  const LinearSyntax& read = engine->syntax_;
  engine->dfa_may_outgrow_ = read.counted_copies >= kLinearWideCounts;
  engine->dfa_unsure_ =
      !engine->dfa_may_outgrow_ && saturating_add(read.counted_copies, read.unsure_copies) >= kLinearWideCounts;
  const std::uint64_t copies = read.all_counted_copies;
  engine->start_steps_ = saturating_mul(saturating_mul(copies, copies), kLinearStartStepsPerCopyPair);
  if (engine->dfa_unsure_) engine->start_steps_ = saturating_add(engine->start_steps_, kLinearFillSteps);
  cache.entries.emplace_front(engine->id_, std::move(programs));
  if (cache.entries.size() > kLinearPrograms) cache.entries.pop_back();
  return engine;
}

const LinearEngine::Programs& LinearEngine::programs() const {
  ProgramCache& cache = program_cache();
  auto& entries = cache.entries;
  if (!entries.empty() && entries.front().first == id_) return *entries.front().second;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first == id_) {
      entries.splice(entries.begin(), entries, it);
      return *entries.front().second;
    }
  }
  std::unique_ptr<Programs> programs = compile_programs(syntax_);
  // The same text compiled once already with the same options.
  if (!programs) abort_computation("fatal runtime error: Allocation failure, aborting");
  entries.emplace_front(id_, std::move(programs));
  if (entries.size() > kLinearPrograms) entries.pop_back();
  return *entries.front().second;
}

// Takes the bytes a search may have read off what the operation has left;
// false once they are more.
bool spend_reads(std::uint64_t bytes, std::uint64_t& reads_left) {
  if (bytes > reads_left) {
    reads_left = 0;
    return false;
  }
  reads_left -= bytes;
  return true;
}


LinearFound LinearEngine::find(std::string_view text, std::size_t start, LinearAnchor anchor, std::size_t wanted,
                               std::vector<std::size_t>& offsets, std::size_t& last_required,
                               LinearReads& reads) const {
  const std::uint64_t resets = dfa_resets;
  reads.resume = start;
  const LinearFound found = search(text, start, anchor, wanted, offsets, last_required, reads);
  if (dfa_resets != resets) dfa_outgrown_.store(true, std::memory_order_relaxed);
  return found;
}

bool LinearEngine::dfa_holds(std::string_view text, std::size_t start) const {
  if (!dfa_unsure_) return !dfa_outgrown();
  // The searches of the text read nothing past the last byte that every
  // match holds; a stretch before it is read as they read it.
  const Programs& p = programs();
  const std::size_t last_required = p.requires_byte ? last_required_byte(p, text) : kUnread;
  if (last_required == kNone || (p.requires_byte && start > last_required)) return !dfa_outgrown();
  std::vector<std::size_t> offsets;
  for (std::size_t stretch = kLinearProbeFirst;; stretch *= 2) {
    const std::size_t end = text.size() - start <= stretch ? text.size() : start + stretch;
    std::size_t required = p.requires_byte ? last_required : kUnread;
    // Read as a first search reads: to the end of the stretch.
    LinearReads reads{UINT64_MAX};
    const LinearFound found = find(text.substr(0, end), start, LinearAnchor::None, 1, offsets, required, reads);
    if (dfa_outgrown()) return false;
    if (found == LinearFound::Match || end == text.size() || stretch >= kLinearProbeBytes) return true;
  }
}

LinearFound LinearEngine::search(std::string_view text, std::size_t start, LinearAnchor anchor, std::size_t wanted,
                                 std::vector<std::size_t>& offsets, std::size_t& last_required,
                                 LinearReads& reads) const {
  // RE2 cannot tell an empty group from an unset one in a text without bytes.
  static constexpr char kNothing[] = "";
  if (text.data() == nullptr) text = std::string_view(kNothing, 0);
  const Programs& p = programs();
  // No match starts after the last byte that every match holds: RE2's DFA
  // may need a state for each length of a run before it (a long repetition
  // of one letter) and outgrow its memory, where this reads the text once.
  if (p.requires_byte) {
    if (last_required == kUnread) last_required = last_required_byte(p, text);
    if (last_required == kNone || start > last_required) return LinearFound::None;
  }
  if (!p.whole) return find_after_prefix(p, text, start, anchor, wanted, offsets, reads.left);
  // The first search of an operation reads to the end of the text (a
  // single search never asks how far), the later ones in windows.
  const bool windows = anchor == LinearAnchor::None && window_program(p, syntax_, t_.size()) != nullptr;
  if (windows && (reads.windows || reads.window != 0)) return find_in_windows(p, text, start, wanted, offsets, reads);
  if (windows) reads.window = kFirstWindow;
  std::size_t from = 0, to = 0;
  if (!match_extent(*p.whole, re2::StringPiece(text.data(), text.size()), start, text.size(), re2_anchor(anchor), from,
                    to))
    return spend_reads(text.size() - start, reads.left) ? LinearFound::None : LinearFound::Spent;
  if (windows) reads.window = std::max(kFirstWindow, 2 * (to - start));
  const std::size_t lo = anchor == LinearAnchor::None ? start : from;
  if (!spend_search_reads(p, text, start, lo, from, to, reads.left)) return LinearFound::Spent;
  return find_groups(p, *p.whole, text, from, from, to, wanted, offsets) ? LinearFound::Match : LinearFound::None;
}

namespace {

// The end of a window of `size` bytes of `text` from `from`, or the text's.
// A window ends between code points: a way halfway through one has no item
// to end at.
std::size_t window_end(std::string_view text, std::size_t from, std::size_t size) {
  const std::size_t n = text.size();
  std::size_t end = n - from <= size ? n : from + size;
  while (end < n && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end;
}

// A window of a search from `from`: where it ends, and the length it was
// given.
struct Window {
  std::size_t end, size;
};

// The windows from `from` that a way from there outlasts, from `window` on,
// without reading them: RE2's DFA stops where the way is settled, so a
// search of the last window before the text's end reads no further than
// that of a shorter one would. A way that it finds under way there, or a
// match that ends at or after a window's end, was under way at the end of
// every window before (a way that comes before it in a window comes before
// it in any longer one). Each is charged as if read; the result is the
// first window that the search must read, none where the operation may not
// read them all.
[[gnu::noinline]] std::optional<Window> pass_outlasted_windows(const LinearEngine::Programs& p, std::string_view text,
                                                               std::size_t from, Window window,
                                                               std::uint64_t& reads_left) {
  const std::size_t n = text.size();
  std::size_t ahead = window.size;
  while (window_end(text, from, saturating_mul(ahead, 2)) < n) ahead = saturating_mul(ahead, 2);
  const std::size_t ahead_end = window_end(text, from, ahead);
  std::size_t begin = 0, to = 0;
  if (ahead_end <= window.end || !match_extent(*p.window, re2::StringPiece(text.data(), ahead_end), from, ahead_end,
                                               RE2::ANCHOR_START, begin, to))
    return window;
  while (window.end < n && window.end <= to) {
    if (!spend_reads(saturating_mul(2, window.end - from), reads_left)) return std::nullopt;
    window.size = saturating_mul(window.size, 2);
    window.end = window_end(text, from, window.size);
  }
  return window;
}

}  // namespace

// A search window by window (see find): the first window as long as twice
// what the operation's previous search read to its match, at least
// kFirstWindow. Each window is charged as a search of it from anywhere:
// the bytes RE2's DFA may read in it, forwards, and those back from the end
// of what it found to the window's start, which its reverse DFA may read
// for the match's start. A search from where a way is under way reads none
// back, and may pass over windows that a way outlasts without reading
// them, but is charged them too, so that what an operation may read does
// not hang on how its windows are searched.
LinearFound LinearEngine::find_in_windows(const Programs& p, std::string_view text, std::size_t start,
                                          std::size_t wanted, std::vector<std::size_t>& offsets,
                                          LinearReads& reads) const {
  const std::size_t n = text.size();
  std::size_t size = reads.window == 0 ? kFirstWindow : reads.window;
  std::size_t way = 0;        // how far a way from `from` went on: to the last window's end
  bool looked_ahead = false;  // from `from`
  for (std::size_t from = start;; size = saturating_mul(size, 2)) {
    reads.resume = from;
    std::size_t end = window_end(text, from, size);
    // After a window that a way from `from` outlasted, no match begins
    // before `from`: a search from there alone reads forwards only, where
    // one from anywhere reads the way back again for its start, in every
    // window that it outlasts. Where no match begins there, the search goes
    // on from the next byte, a second call of RE2, which costs more than
    // reading back a short way. The last window is searched from anywhere:
    // a way that fails there has read to the end of the text, and a second
    // search would read it all again.
    bool from_there = way >= kLongWay && end < n && !reads.plain;
    if (from_there && !looked_ahead) {
      looked_ahead = true;
      const std::optional<Window> next = pass_outlasted_windows(p, text, from, {end, size}, reads.left);
      if (!next) return LinearFound::Spent;
      end = next->end;
      size = next->size;
      from_there = end < n;
    }
    const bool last = end == n;
    const RE2& re = last ? *p.whole : *p.window;
    const re2::StringPiece window(text.data(), end);
    std::size_t begin = 0, to = 0;
    bool matched = from_there && match_extent(re, window, from, end, RE2::ANCHOR_START, begin, to);
    if (!matched) matched = match_extent(re, window, from + (from_there ? 1 : 0), end, RE2::UNANCHORED, begin, to);
    if (!spend_reads(saturating_add(end - from, matched ? to - from : 0), reads.left)) return LinearFound::Spent;
    if (!matched && last) return LinearFound::None;
    if (matched && (last || to < end)) {
      if (!reads.windows) reads.window = std::max(kFirstWindow, 2 * (to - start));
      return find_groups(p, *p.whole, text, begin, begin, to, wanted, offsets) ? LinearFound::Match
                                                                                : LinearFound::None;
    }
    // Without a match no way was under way at the window's end (one that
    // begins there may need a line's start or the text's): the search goes
    // on from there.
    if (!matched || begin != from) looked_ahead = false;
    way = matched ? end - begin : 0;
    from = matched ? begin : end;
  }
}

// Takes what a search that began at `begin` may have read off what the
// operation has left (see read_end); false once that is more. Where the
// operation can take all the bytes to the end of the text and keep four
// times as many for the searches after it, how far the search read is not
// asked, which costs about what the search did: a single search of a text
// never asks.
bool LinearEngine::spend_search_reads(const Programs& p, std::string_view text, std::size_t begin, std::size_t lo,
                                      std::size_t s, std::size_t from, std::uint64_t& reads_left) const {
  const std::uint64_t to_end = text.size() - begin;
  return spend_reads(saturating_mul(5, to_end) <= reads_left ? to_end : read_end(p, text, lo, s, from) - begin,
                     reads_left);
}

// How far a search from `lo` may have read that found a match from `s` to
// `from` (or that failed, `s` and `from` where it began): RE2 reads on
// while a match that begins between `lo` and `s` could still go on, so no
// further than the longest prefix of a match from those starts. Where none
// from before `s` reaches `s` (read back from `s`), that is the longest
// from `s`. Otherwise, as a prefix goes on past a byte only if it reaches
// it, the first end of a code point that none reaches is found by doubling
// the distance from `from`, each time reading back from there for the
// earliest start of a prefix that ends there.
std::size_t LinearEngine::read_end(const Programs& p, std::string_view text, std::size_t lo, std::size_t s,
                                   std::size_t from) const {
  const std::size_t n = text.size();
  if (!p.longest_tried) {
    p.longest_tried = true;
    RE2::Options longest = linear_options();
    longest.set_longest_match(true);
    longest.set_max_mem(kLinearMemoryBytes / 2);
    // After a long literal prefix, the prefixes of the rest, from where it begins.
    const std::optional<LinearSyntax> syntax = linear_syntax(t_, true);
    if (syntax) {
      auto forward = std::make_unique<RE2>(p.whole ? syntax->prefixes : syntax->rest_prefixes, longest);
      if (forward->ok()) p.longest_prefix = std::move(forward);
      if (p.whole) {
        auto at_end = std::make_unique<RE2>("(?:" + syntax->prefixes + ")\\z", longest);
        if (at_end->ok()) p.prefix_at_end = std::move(at_end);
      }
    }
  }
  if (!p.longest_prefix) return n;
  // The earliest start from `lo` on of a prefix of a match that ends at
  // `end`; `lo` where RE2 cannot tell.
  auto earliest_start = [&](std::size_t end) {
    re2::StringPiece found;
    if (!p.prefix_at_end ||
        !p.prefix_at_end->Match(re2::StringPiece(text.data(), end), lo, end, RE2::UNANCHORED, &found, 1))
      return lo;
    return static_cast<std::size_t>(found.data() - text.data());
  };
  if (lo == s || earliest_start(s) == s) {
    re2::StringPiece found;
    if (!p.longest_prefix->Match(re2::StringPiece(text.data(), n), s, n, RE2::ANCHOR_START, &found, 1)) return n;
    return std::min(n, std::max(s + found.size(), from) + 1);
  }
  for (std::size_t step = 1; from + step < n; step *= 2) {
    std::size_t end = from + step;
    while (end < n && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    if (end >= n) break;
    if (earliest_start(end) > s) return end;
  }
  return n;
}

// The groups of the match of T from `begin` to `end`, which `re` matches
// from `from` on: on PCRE2's JIT first, where a group is asked for.
bool LinearEngine::find_groups(const Programs& p, const RE2& re, std::string_view text, std::size_t begin,
                               std::size_t from, std::size_t end, std::size_t wanted,
                               std::vector<std::size_t>& offsets) const {
  if (wanted > 1 && backtracking_groups(p, text, begin, end, wanted, offsets)) return true;
  std::vector<re2::StringPiece> pieces(wanted);
  if (wanted > 1 && !re.Match(re2::StringPiece(text.data(), text.size()), from, end, RE2::ANCHOR_BOTH, pieces.data(),
                              static_cast<int>(wanted)))
    return false;
  write_offsets(pieces.data(), wanted, text.data(), offsets);
  offsets[0] = begin;
  offsets[1] = end;
  return true;
}

// The groups of the match of T from `begin` to `end` as PCRE2's JIT finds
// them, anchored at `begin`. Both engines take the same first match, so the
// JIT ends where RE2 did; it reads no further than one code point past the
// end, which \b and "$" look at, so that a repetition never scans the rest
// of the text. False, for RE2 to find them, where the JIT cannot compile T,
// counts more than the match's length allows, outgrows its stack or ends
// elsewhere.
bool LinearEngine::backtracking_groups(const Programs& p, std::string_view text, std::size_t begin, std::size_t end,
                                       std::size_t wanted, std::vector<std::size_t>& offsets) const {
  if (!p.backtracking) {
    Programs::Backtracking& b = p.backtracking.emplace();
    int error = 0;
    b.code = compile_code(t_, PCRE2_ANCHORED, error);
    if (b.code && pcre2_jit_compile(b.code.get(), PCRE2_JIT_COMPLETE) == 0) {
      b.data.reset(pcre2_match_data_create_from_pattern(b.code.get(), nullptr));
      if (!b.data) abort_computation("fatal runtime error: Allocation failure, aborting");
    } else {
      b.code.reset();
    }
  }
  const Programs::Backtracking& b = *p.backtracking;
  if (!b.code) return false;
  const std::size_t read = end < text.size() ? end + utf8_width(text, end) : end;
  pcre2_match_context* context = groups_context();
  const std::uint64_t counts = kGroupCountsPerByte * std::uint64_t{end - begin + 1} + 2 * wanted;
  pcre2_set_match_limit(context, static_cast<std::uint32_t>(std::min<std::uint64_t>(counts, UINT32_MAX)));
  const int rc = pcre2_jit_match(b.code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), read, begin, 0, b.data.get(),
                                 context);
  if (rc <= 0) return false;
  const PCRE2_SIZE* v = pcre2_get_ovector_pointer(b.data.get());
  if (v[0] != begin || v[1] != end) return false;
  offsets.assign(2 * wanted, SIZE_MAX);
  std::copy(v, v + 2 * std::min(wanted, static_cast<std::size_t>(rc)), offsets.begin());
  return true;
}

// Each occurrence of the prefix from `start` on, in order, until the rest
// matches after one: found by text search where the text holds no part of
// the prefix, and by KMP's table from one occurrence to the next, so that a
// text that holds it at every byte is read once.
LinearFound LinearEngine::find_after_prefix(const Programs& p, std::string_view text, std::size_t start,
                                            LinearAnchor anchor, std::size_t wanted, std::vector<std::size_t>& offsets,
                                            std::uint64_t& reads_left) const {
  const std::string_view prefix = p.prefix;
  const std::size_t m = prefix.size(), n = text.size();
  const re2::StringPiece whole(text.data(), n);
  const RE2::Anchor rest_anchor = anchor == LinearAnchor::Both ? RE2::ANCHOR_BOTH : RE2::ANCHOR_START;
  // Whether the rest matches after the prefix at `at`; Spent where the
  // operation's reads are.
  auto rest_matches = [&](std::size_t at) {
    const std::size_t after = at + m;
    if (after == n ? p.lowest != 0 || p.highest != 0xFF
                   : static_cast<unsigned char>(text[after]) < p.lowest ||
                         static_cast<unsigned char>(text[after]) > p.highest)
      return LinearFound::None;
    std::size_t from = 0, to = 0;
    const bool matched = match_extent(*p.rest, whole, after, n, rest_anchor, from, to);
    if (!spend_search_reads(p, text, after, after, after, matched ? to : after, reads_left)) return LinearFound::Spent;
    if (!matched) return LinearFound::None;
    return find_groups(p, *p.rest, text, at, after, to, wanted, offsets) ? LinearFound::Match : LinearFound::None;
  };
  // Whether the anchors before the prefix hold at `at`.
  auto anchored_at = [&](std::size_t at) {
    switch (p.prefix_anchor) {
      case LinearSyntax::Anchor::None: return true;
      case LinearSyntax::Anchor::TextStart: return at == 0;
      case LinearSyntax::Anchor::LineStart: return at == 0 || text[at - 1] == '\n';
    }
    return true;
  };
  if (anchor != LinearAnchor::None || p.prefix_anchor == LinearSyntax::Anchor::TextStart)
    return text.substr(start).starts_with(prefix) && anchored_at(start) ? rest_matches(start) : LinearFound::None;
  std::size_t at = p.search->find(text, start);
  while (at != std::string_view::npos) {
    if (anchored_at(at))
      if (const LinearFound found = rest_matches(at); found != LinearFound::None) return found;
    // The next occurrence overlaps this one by a border of the prefix, or
    // begins after it.
    std::size_t i = at + m, j = p.fail[m];
    at = std::string_view::npos;
    while (i < n) {
      if (j == 0) {
        at = p.search->find(text, i);
        break;
      }
      while (j > 0 && text[i] != prefix[j]) j = p.fail[j];
      if (text[i] == prefix[j]) ++j;
      ++i;
      if (j == m) {
        at = i - m;
        break;
      }
    }
  }
  return LinearFound::None;
}

}  // namespace dwem
