// The one reader of pattern text: Python 3.11's syntax and the PCRE2 syntax
// the runtime keeps, read into the typed tree of syntax.h. It reads as PCRE2
// reads where the two agree and where only PCRE2 has a meaning; where Python
// reads otherwise (\Z, \v, braces that repeat nothing, a "]" or "[" in a
// class, \N{name}, \u, \U, (?a), (?u), (?L), (?xx), an escaped pair in a
// comment), it reads as Python does.
#include "py/regex/syntax.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "py/regex/char_names.h"
#include "py/regex/engine.h"
#include "py/text.h"

namespace dwem::re_tree {

namespace {

// PCRE2's own limits, which its message names where the reading meets them.
constexpr std::size_t kMostNesting = 250;
constexpr std::uint32_t kMostCount = 65535;
// PCRE2's most capture groups, and its message for a reference to a group
// that is not there.
constexpr std::uint64_t kMostGroupNumber = 65535;
constexpr const char* kNoSuchGroup = "reference to non-existent subpattern";
constexpr std::size_t kMostNameLength = 32;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alnum(char c) { return is_ascii_letter(static_cast<unsigned char>(c)) || is_ascii_digit(c); }
bool is_word(char c) { return is_alnum(c) || c == '_'; }

std::uint32_t hex_value(char c) {
  if (is_ascii_digit(c)) return static_cast<std::uint32_t>(c - '0');
  return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}

std::string code_point_escape(char32_t code_point) {
  char hex[16];
  const auto [last, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(code_point), 16);
  return "\\x{" + std::string(hex, last) + "}";
}

// Python's message for a pattern that ends in a lone backslash, wherever it
// stands (in a comment too).
constexpr const char* kEndEscape = "bad escape (end of pattern)";

bool is_ascii_letter_char(char c) { return is_ascii_letter(static_cast<unsigned char>(c)); }

// Python's message for an escape of an ASCII letter that neither Python nor
// the runtime reads.
std::string bad_escape(char letter) { return std::string("bad escape \\") + letter; }

// PCRE2's message for one of its errors, where it would name a construct
// that the runtime reads otherwise: an escape PCRE2 lacks is Python's bad
// escape, and \N{U+...} is read as a character name.
std::string own_message(int code, std::string_view text, std::size_t offset) {
  switch (code) {
    case PCRE2_ERROR_UNSUPPORTED_ESCAPE_SEQUENCE:  // \F, \L, \l: its offset is past the letter
      if (offset >= 2 && offset <= text.size() && text[offset - 2] == '\\') return bad_escape(text[offset - 1]);
      break;
    case PCRE2_ERROR_END_BACKSLASH: return kEndEscape;
    case PCRE2_ERROR_BACKSLASH_C_CALLER_DISABLED:
    case PCRE2_ERROR_BACKSLASH_C_LIBRARY_DISABLED: return bad_escape('C');
    case PCRE2_ERROR_MISSING_OCTAL_OR_HEX_DIGITS: return "digits missing in \\x{} or \\o{}";
    case PCRE2_ERROR_BACKSLASH_N_IN_CLASS: return "missing {";
    default: break;
  }
  return engine_message(code);
}

// A fault in the pattern: Python's message where only Python's reading
// finds it; otherwise PCRE2 refuses the text too, and its message is given.
struct Fault {
  std::string message;  // empty: PCRE2's
};

// A construct that PCRE2 would read otherwise than this reader, and the text
// it reads in its place: where PCRE2 is asked for its message on a fault, it
// reads the pattern up to the fault as this reader did.
struct Rewrite {
  std::size_t begin, end;
  std::string text;
  NodeId node = kNoNode;  // a class: the text of this node in place of `text`
};

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Result<Tree> run() {
    // About a node for each byte, and one for each sequence: no node moves
    // as the tree grows, for most patterns.
    tree_.nodes.reserve(s_.size() + s_.size() / 4 + 4);
    const NodeId root = alternation(0, false);
    if (fault_) return fail();
    if (i_ < s_.size()) {
      fault(PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS);  // a ")" that closes nothing
      return fail();
    }
    tree_.root = root;
    tree_.captures = captures_;
    return std::move(tree_);
  }

 private:
  // --- Faults and nodes ---------------------------------------------------

  NodeId fault(std::string message = {}) {
    if (!fault_) fault_ = Fault{std::move(message)};
    return kNoNode;
  }

  // PCRE2's own message for one of its errors.
  NodeId fault(int code) { return fault(engine_message(code)); }

  // The message PCRE2 gives for `text`: where Python's reading of braces
  // leaves PCRE2 an escape without its brace (\p\{L\}), as it always has.
  NodeId fault_as(std::string_view text) {
    int error = 0;
    std::size_t offset = 0;
    if (compile_code(text, 0, error, &offset)) return fault();
    return fault(own_message(error, text, offset));
  }

  // A fault without a message of its own is named by PCRE2, given the
  // pattern as this reader read it up to there: PCRE2 then stops at the
  // same construct, not at one it reads otherwise before it (\u0041, (?a:).
  Result<Tree> fail() const {
    if (!fault_->message.empty()) return re_error(fault_->message);
    std::string read;
    std::size_t copied = 0;
    for (const Rewrite& rewrite : rewrites_) {
      read.append(s_, copied, rewrite.begin - copied);
      read += rewrite.node != kNoNode ? tree_.nodes[rewrite.node].text : rewrite.text;
      copied = rewrite.end;
    }
    read.append(s_, copied);
    int error = 0;
    std::size_t offset = 0;
    if (compile_code(read, 0, error, &offset)) return re_error("bad pattern");
    return re_error(own_message(error, read, offset));
  }

  // PCRE2 is to read `text`, or the text of `node`, in place of the pattern
  // from `begin` to i_ when it names a fault; a rewrite of a whole class
  // takes the place of those of its members.
  void read_as(std::size_t begin, std::string text, NodeId node = kNoNode) {
    while (!rewrites_.empty() && rewrites_.back().begin >= begin) rewrites_.pop_back();
    rewrites_.push_back(Rewrite{begin, i_, std::move(text), node});
  }

  NodeId add(Node node) {
    tree_.nodes.push_back(std::move(node));
    return static_cast<NodeId>(tree_.nodes.size() - 1);
  }

  Node leaf(Kind kind, std::size_t begin, std::string text) const {
    Node node;
    node.kind = kind;
    node.flags = flags_;
    node.begin = static_cast<std::uint32_t>(begin);
    node.end = static_cast<std::uint32_t>(i_);
    node.text = std::move(text);
    return node;
  }

  // Built in place: most nodes of a long pattern are literals.
  NodeId literal(std::size_t begin, char32_t code_point, std::string_view text) {
    Node& node = tree_.nodes.emplace_back();
    node.kind = Kind::Literal;
    node.flags = flags_;
    node.begin = static_cast<std::uint32_t>(begin);
    node.end = static_cast<std::uint32_t>(i_);
    node.text.assign(text);
    node.code_point = code_point;
    return static_cast<NodeId>(tree_.nodes.size() - 1);
  }

  NodeId set_class(std::size_t begin, char set) {
    Node node = leaf(Kind::Class, begin, std::string("\\") + set);
    ClassPart part;
    part.kind = ClassPart::Kind::Set;
    part.set = set;
    part.text = node.text;
    node.parts.push_back(std::move(part));
    return add(std::move(node));
  }

  bool at_end() const { return i_ >= s_.size(); }
  bool next_is(std::string_view text) const { return s_.substr(i_).starts_with(text); }

  // --- What PCRE2 passes over ----------------------------------------------

  // Where a comment that opens at `from` ends: at the first `close` not
  // escaped, as Python reads a backslash with the code point after it
  // ("(?#\\)a)" is one comment), or at the pattern's end; past the end
  // where a lone backslash ends the pattern.
  std::size_t comment_end(std::size_t from, char close) const {
    std::size_t k = from;
    while (k < s_.size() && s_[k] != close) k += s_[k] == '\\' ? 2 : 1;
    return k;
  }

  // Comments "(?#...)", and in verbose mode blanks and "#" comments; a lone
  // \E, which ends no quoting. PCRE2 is given a comment of its own in
  // their place, should it name a fault after them.
  bool skip_ignored() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c != '(' && c != '\\' && !flags_.verbose) break;
      const std::size_t from = i_;
      if (next_is("(?#")) {
        const std::size_t close = comment_end(i_ + 3, ')');
        if (close >= s_.size()) {
          fault(close > s_.size() ? kEndEscape : engine_message(PCRE2_ERROR_MISSING_COMMENT_CLOSING));
          return false;
        }
        i_ = close + 1;
      } else if (next_is("\\E")) {
        i_ += 2;
        continue;
      } else if (next_is("\\Q\\E")) {
        i_ += 4;
        continue;
      } else if (flags_.verbose && s_[i_] == '#') {
        // To the line's end; a backslash before the line break goes on.
        i_ = comment_end(i_ + 1, '\n');
        if (i_ > s_.size()) {
          fault(kEndEscape);
          return false;
        }
      } else if (flags_.verbose && is_blank(s_[i_])) {
        ++i_;
      } else {
        break;
      }
      if (!rewrites_.empty() && rewrites_.back().end == from && rewrites_.back().text == "(?#)") {
        rewrites_.back().end = i_;
      } else {
        rewrites_.push_back(Rewrite{from, i_, "(?#)"});
      }
    }
    return true;
  }

  // --- Alternations and sequences -------------------------------------------

  // Alternatives up to a ")" or the end. In a branch-reset group each
  // alternative numbers its capture groups from the group's own start.
  NodeId alternation(std::size_t depth, bool branch_reset) {
    const std::size_t begin = i_;
    const std::uint32_t captures_at_open = captures_;
    std::uint32_t most_captures = captures_;
    std::vector<NodeId> alternatives;
    for (;;) {
      const NodeId seq = sequence(depth);
      if (fault_) return kNoNode;
      alternatives.push_back(seq);
      most_captures = std::max(most_captures, captures_);
      if (at_end() || s_[i_] != '|') break;
      ++i_;
      if (branch_reset) captures_ = captures_at_open;
    }
    captures_ = most_captures;
    if (alternatives.size() == 1) return alternatives[0];
    Node node = leaf(Kind::Alternation, begin, "");
    node.children = std::move(alternatives);
    return add(std::move(node));
  }

  NodeId sequence(std::size_t depth) {
    const std::size_t begin = i_;
    std::vector<NodeId> items;
    for (;;) {
      if (!skip_ignored()) return kNoNode;
      if (at_end() || s_[i_] == '|' || s_[i_] == ')') break;
      if (next_is("\\Q")) {
        quoted(items, false);
        continue;
      }
      const std::size_t at = i_;
      NodeId item = atom(depth);
      if (fault_) return kNoNode;
      item = repetition(item, at);
      if (fault_) return kNoNode;
      items.push_back(item);
    }
    if (items.size() == 1) return items[0];
    Node node = leaf(items.empty() ? Kind::Empty : Kind::Concat, begin, "");
    node.children = std::move(items);
    return add(std::move(node));
  }

  // \Q...\E: each code point stands for itself, written so that it does
  // wherever it lands (in a class, in verbose mode, next to a brace). A
  // letter or digit first is written by its number, so that it cannot
  // lengthen an escape before the \Q (\1\Q0\E is \1 and 0, not \10). A
  // repetition after the \E repeats the last code point.
  void quoted(std::vector<NodeId>& items, bool in_class, std::vector<ClassPart>* parts = nullptr) {
    const std::size_t from = i_ + 2;
    std::size_t end = s_.find("\\E", from);
    if (end == std::string_view::npos) end = s_.size();
    for (std::size_t k = from; k < end; k += utf8_width(s_, k)) {
      const auto c = static_cast<unsigned char>(s_[k]);
      const char32_t code_point = utf8_decode(s_, k);
      std::string text;
      if (is_alnum(s_[k]) && k > from) {
        text = std::string(1, s_[k]);
      } else if (c < 0x80 && !is_alnum(s_[k])) {
        text = std::string("\\") + s_[k];
      } else {
        text = code_point_escape(code_point);
      }
      i_ = k + utf8_width(s_, k);
      if (parts != nullptr) {
        parts->push_back(ClassPart{ClassPart::Kind::Range, code_point, code_point, 0, std::move(text)});
      } else {
        const NodeId item = literal(k, code_point, std::move(text));
        items.push_back(repetition(item, k, i_ < end));
      }
    }
    // The repetition after the last code point has passed over the \E.
    i_ = std::max(i_, std::min(end + 2, s_.size()));
    (void)in_class;
  }

  // --- Repetitions ----------------------------------------------------------

  struct Counts {
    std::uint32_t min, max;
    std::size_t end;
  };

  // x{m}, x{m,n}, x{,n}, x{m,} or x{,} at `open`, as Python reads braces;
  // none where the brace stands for itself.
  std::optional<Counts> counts_at(std::size_t open) {
    const std::size_t close = s_.find('}', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view body = s_.substr(open + 1, close - open - 1);
    const std::size_t comma = body.find(',');
    auto digits = [](std::string_view d) { return std::all_of(d.begin(), d.end(), [](char c) { return is_ascii_digit(c); }); };
    const bool counted = comma == std::string_view::npos ? !body.empty() && digits(body)
                                                         : digits(body.substr(0, comma)) && digits(body.substr(comma + 1));
    if (!counted) return std::nullopt;
    auto number = [](std::string_view d, std::uint32_t none) {
      if (d.empty()) return none;
      std::uint64_t n = 0;
      for (char c : d) n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), 1u << 31);
      return static_cast<std::uint32_t>(n);
    };
    Counts counts;
    if (comma == std::string_view::npos) {
      counts.min = counts.max = number(body, 0);
    } else {
      counts.min = number(body.substr(0, comma), 0);
      counts.max = number(body.substr(comma + 1), kUnbounded);
    }
    counts.end = close + 1;
    return counts;
  }

  bool quantifier_next() {
    if (at_end()) return false;
    const char c = s_[i_];
    return c == '*' || c == '+' || c == '?' || (c == '{' && counts_at(i_));
  }

  // A repetition after the item at `begin`, if there is one. `more`: what
  // follows is quoted text, which a quantifier cannot follow.
  NodeId repetition(NodeId item, std::size_t begin, bool more = false) {
    if (more || fault_) return item;
    if (!skip_ignored()) return kNoNode;
    if (!quantifier_next()) return item;
    const Node& repeated = tree_.nodes[item];
    const bool repeatable = repeated.kind != Kind::Anchor && repeated.kind != Kind::Boundary &&
                            repeated.kind != Kind::Setting && repeated.kind != Kind::Verb &&
                            repeated.kind != Kind::Empty;
    if (!repeatable) return fault(PCRE2_ERROR_QUANTIFIER_INVALID);
    Node node = leaf(Kind::Repeat, begin, "");
    const char c = s_[i_];
    if (c == '{') {
      const Counts counts = *counts_at(i_);
      // PCRE2's most, where Python takes up to 4,294,967,294.
      if (counts.min > kMostCount || (counts.max != kUnbounded && counts.max > kMostCount))
        return fault(PCRE2_ERROR_QUANTIFIER_TOO_BIG);
      if (counts.max < counts.min) return fault(PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER);
      node.min = counts.min;
      node.max = counts.max;
      node.braced = true;
      std::string_view body = s_.substr(i_ + 1, counts.end - i_ - 2);
      node.text = "{" + std::string(body.starts_with(',') ? "0" : "") + std::string(body) + "}";
      i_ = counts.end;
    } else {
      node.min = c == '+' ? 1 : 0;
      node.max = c == '?' ? 1 : kUnbounded;
      node.text = std::string(1, c);
      ++i_;
    }
    if (!skip_ignored()) return kNoNode;
    if (!at_end() && (s_[i_] == '?' || s_[i_] == '+')) {
      node.greed = s_[i_] == '?' ? Greed::Lazy : Greed::Possessive;
      node.text += s_[i_++];
      if (!skip_ignored()) return kNoNode;
    }
    // A repetition of a repetition is refused, as both Python and PCRE2 do.
    if (quantifier_next()) return fault(PCRE2_ERROR_QUANTIFIER_INVALID);
    node.end = static_cast<std::uint32_t>(i_);
    node.children = {item};
    return add(std::move(node));
  }

  // --- Atoms ------------------------------------------------------------------

  NodeId atom(std::size_t depth) {
    const std::size_t begin = i_;
    const char c = s_[i_];
    switch (c) {
      case '(': return group(depth);
      case '[': return character_class();
      case '\\': return escape();
      case '.': {
        ++i_;
        return add(leaf(Kind::Any, begin, "."));
      }
      case '^':
      case '$': {
        ++i_;
        Node node = leaf(Kind::Anchor, begin, std::string(1, c));
        node.anchor = c == '^' ? AnchorKind::LineStart : AnchorKind::LineEnd;
        return add(std::move(node));
      }
      case '*':
      case '+':
      case '?': return fault(PCRE2_ERROR_QUANTIFIER_INVALID);
      case '{':
        if (counts_at(i_)) return fault(PCRE2_ERROR_QUANTIFIER_INVALID);
        ++i_;
        // PCRE2 would read \x{d800} as one escape where Python reads \x, then braces.
        read_as(begin, "\\{");
        return literal(begin, U'{', "\\{");
      case '}': ++i_; return literal(begin, U'}', "\\}");
      default: break;
    }
    const char32_t code_point = utf8_decode(s_, i_);
    i_ += utf8_width(s_, i_);
    return literal(begin, code_point, s_.substr(begin, i_ - begin));
  }

  // --- Escapes ----------------------------------------------------------------

  // Exactly `digits` hex digits after \u or \U, as Python reads them.
  std::optional<char32_t> python_hex(char letter, std::size_t digits) {
    const std::size_t from = i_ + 2;
    std::size_t k = from;
    std::uint64_t value = 0;
    while (k < s_.size() && k < from + digits && is_ascii_hex_digit(s_[k])) value = value * 16 + hex_value(s_[k++]);
    const std::string escape(s_.substr(i_, k - i_));
    if (k - from < digits) {
      fault("incomplete escape " + escape);
      return std::nullopt;
    }
    if (value > 0x10FFFF) {
      fault("bad escape " + escape);
      (void)letter;
      return std::nullopt;
    }
    i_ = k;
    return static_cast<char32_t>(value);
  }

  // \N{name}: the code point of that Unicode name or alias, as Python reads it.
  std::optional<char32_t> named() {
    const std::size_t open = i_ + 2;
    const std::size_t close = s_.find('}', open);
    if (close == open + 1 || open + 1 == s_.size()) {
      fault("missing character name");
      return std::nullopt;
    }
    if (close == std::string_view::npos) {
      fault("missing }, unterminated name");
      return std::nullopt;
    }
    const std::string_view name = s_.substr(open + 1, close - open - 1);
    const std::optional<char32_t> code_point = python_char_named(name);
    if (!code_point) {
      fault("undefined character name " + str_repr(name));
      return std::nullopt;
    }
    i_ = close + 1;
    return code_point;
  }

  // A code point that Python writes \uXXXX for may be a surrogate, which no
  // UTF-8 text holds and PCRE2 refuses: it matches nothing.
  static bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

  // Outside a class a brace after \x, \o, \g, \p or \k is read as Python
  // reads braces: PCRE2 sees them as the escape's own only where they would
  // repeat ({41}, {1,2}); other braces stand for themselves. The braces as
  // PCRE2 then reads them, with an empty least count written as 0.
  std::optional<std::string> escape_braces(std::size_t open) {
    if (open >= s_.size() || s_[open] != '{') return std::nullopt;
    const std::optional<Counts> counts = counts_at(open);
    if (!counts) return std::nullopt;
    const std::string_view body = s_.substr(open + 1, counts->end - open - 2);
    return "{" + std::string(body.starts_with(',') ? "0" : "") + std::string(body) + "}";
  }

  // An escape that stands for one code point, inside a class or out, with
  // the text PCRE2 reads for it; none (with i_ unmoved) for other escapes.
  // PCRE2 reads \x, \o, octal digits and \c its own way, which is kept.
  std::optional<std::pair<char32_t, std::string>> code_point_escape_at(bool in_class) {
    const std::size_t begin = i_;
    const char e = s_[i_ + 1];
    const auto byte = static_cast<unsigned char>(e);
    auto simple = [&](char32_t c) {
      i_ += 2;
      return std::pair{c, std::string(s_.substr(begin, 2))};
    };
    if (byte >= 0x80) {
      const char32_t c = utf8_decode(s_, i_ + 1);
      i_ += 1 + utf8_width(s_, i_ + 1);
      return std::pair{c, std::string(s_.substr(begin, i_ - begin))};
    }
    if (!is_alnum(e)) return simple(static_cast<char32_t>(byte));
    switch (e) {
      case 'a': return simple(U'\a');
      case 'e': return simple(U'\x1b');
      case 'f': return simple(U'\f');
      case 'n': return simple(U'\n');
      case 'r': return simple(U'\r');
      case 't': return simple(U'\t');
      // Python's \v is the vertical tab alone, PCRE2's any vertical space.
      case 'v': i_ += 2; return std::pair{U'\v', std::string("\\x{b}")};
      case 'b':
        if (!in_class) return std::nullopt;
        return simple(U'\b');
      case 'g':
        // PCRE2 reads \g in a class as the letter.
        if (!in_class) return std::nullopt;
        return simple(U'g');
      case 'u':
      case 'U': {
        const std::optional<char32_t> c = python_hex(e, e == 'u' ? 4 : 8);
        if (!c) return std::nullopt;
        read_as(begin, pcre2_stand_in(*c));
        return std::pair{*c, code_point_escape(*c)};
      }
      case 'N': {
        if (i_ + 2 >= s_.size() || s_[i_ + 2] != '{') {
          // PCRE2's \N, any but a line break, in a class Python's \N{name} only.
          if (in_class) fault("missing {");
          return std::nullopt;
        }
        const std::optional<char32_t> c = named();
        if (!c) return std::nullopt;
        read_as(begin, pcre2_stand_in(*c));
        return std::pair{*c, code_point_escape(*c)};
      }
      case 'x': {
        std::size_t k = i_ + 2;
        std::uint64_t value = 0;
        if (!in_class) {
          if (const std::optional<std::string> braces = escape_braces(k)) {
            // \x{41}: the digits in hex; \x{1,2} PCRE2 refuses.
            if (braces->find(',') != std::string::npos) return fault_as("\\x" + *braces), std::nullopt;
            for (std::size_t d = 1; d + 1 < braces->size(); ++d)
              value = std::min<std::uint64_t>(value * 16 + hex_value((*braces)[d]), 0x110000);
            if (value > 0x10FFFF || is_surrogate(static_cast<char32_t>(value))) return fault_none();
            i_ = k + braces->size();
            return std::pair{static_cast<char32_t>(value), std::string(s_.substr(begin, i_ - begin))};
          }
        }
        // Outside a class a brace after \x is read as Python reads a brace
        // that repeats nothing, a code point of its own.
        if (in_class && k < s_.size() && s_[k] == '{') {
          const std::size_t close = s_.find('}', k);
          if (close == std::string_view::npos || close == k + 1) return fault_none();
          for (std::size_t d = k + 1; d < close; ++d) {
            if (!is_ascii_hex_digit(s_[d])) return fault_none();
            value = std::min<std::uint64_t>(value * 16 + hex_value(s_[d]), 0x110000);
          }
          k = close + 1;
        } else {
          for (const std::size_t end = k + 2; k < end && k < s_.size() && is_ascii_hex_digit(s_[k]); ++k)
            value = value * 16 + hex_value(s_[k]);
        }
        if (value > 0x10FFFF || is_surrogate(static_cast<char32_t>(value))) return fault_none();
        i_ = k;
        return std::pair{static_cast<char32_t>(value), std::string(s_.substr(begin, i_ - begin))};
      }
      case 'o': {
        std::size_t k = i_ + 2;
        if (!in_class) {
          const std::optional<std::string> braces = escape_braces(k);
          if (!braces) return fault_as("\\o\\{"), std::nullopt;
          if (braces->find(',') != std::string::npos) return fault_as("\\o" + *braces), std::nullopt;
        }
        if (k >= s_.size() || s_[k] != '{') return fault_none();
        const std::size_t close = s_.find('}', k);
        if (close == std::string_view::npos || close == k + 1) return fault_none();
        std::uint64_t value = 0;
        for (std::size_t d = k + 1; d < close; ++d) {
          if (s_[d] < '0' || s_[d] > '7') return fault_none();
          value = std::min<std::uint64_t>(value * 8 + static_cast<std::uint64_t>(s_[d] - '0'), 0x110000);
        }
        if (value > 0x10FFFF || is_surrogate(static_cast<char32_t>(value))) return fault_none();
        i_ = close + 1;
        return std::pair{static_cast<char32_t>(value), std::string(s_.substr(begin, i_ - begin))};
      }
      case 'c': {
        // A printable ASCII code point follows, its capital's control.
        if (i_ + 2 >= s_.size()) return fault_none();
        const auto x = static_cast<unsigned char>(s_[i_ + 2]);
        if (x < 0x20 || x > 0x7E) return fault_none();
        i_ += 3;
        const char32_t upper = x >= 'a' && x <= 'z' ? x - 0x20 : x;
        return std::pair{static_cast<char32_t>(upper ^ 0x40), std::string(s_.substr(begin, 3))};
      }
      default: break;
    }
    if (is_ascii_digit(e)) {
      // Octal: \0 and up to two more digits; in a class, or where the
      // number is no back reference, up to three octal digits.
      std::size_t k = i_ + 1;
      std::uint32_t value = 0;
      for (const std::size_t end = k + 3; k < end && k < s_.size() && s_[k] >= '0' && s_[k] <= '7'; ++k)
        value = value * 8 + static_cast<std::uint32_t>(s_[k] - '0');
      if (k == i_ + 1) {
        // \8 or \9 in a class, where PCRE2 reads the digit itself.
        if (!in_class) return fault_none();
        return simple(static_cast<char32_t>(e));
      }
      i_ = k;
      return std::pair{static_cast<char32_t>(value), std::string(s_.substr(begin, i_ - begin))};
    }
    return std::nullopt;
  }

  std::optional<std::pair<char32_t, std::string>> fault_none() {
    fault();
    return std::nullopt;
  }

  // What PCRE2 reads for a code point of Python's escapes when it names a
  // fault after them: a surrogate, which PCRE2 refuses, as the first code
  // point after the surrogates, which keeps the order of a range.
  static std::string pcre2_stand_in(char32_t c) { return code_point_escape(is_surrogate(c) ? 0xE000 : c); }

  // A decimal back reference at i_ (\1 to \9, or a longer number where as
  // many groups have opened before it, or one that begins with 8 or 9), as
  // PCRE2 reads it; none for an octal escape.
  std::optional<std::uint32_t> decimal_reference() {
    std::size_t k = i_ + 1;
    std::uint64_t number = 0;
    // A number too large for a group is PCRE2's to refuse, as written.
    for (; k < s_.size() && is_ascii_digit(s_[k]); ++k)
      number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(s_[k] - '0'), UINT32_MAX);
    const char e = s_[i_ + 1];
    if (e == '0') return std::nullopt;
    // Past PCRE2's most groups, PCRE2 reads \8 and \9 as the digits
    // themselves and the rest as it stops; no group has such a number.
    if ((e == '8' || e == '9') && number > kMostGroupNumber) {
      fault(kNoSuchGroup);
      return std::nullopt;
    }
    if (number < 10 || e == '8' || e == '9' || number <= captures_) {
      i_ = k;
      return static_cast<std::uint32_t>(number);
    }
    return std::nullopt;
  }

  NodeId reference(std::size_t begin, std::uint32_t number, std::string name) {
    Node node = leaf(Kind::BackReference, begin, std::string(s_.substr(begin, i_ - begin)));
    node.capture = number;
    node.name = std::move(name);
    return add(std::move(node));
  }

  NodeId call(std::size_t begin, std::uint32_t number, std::string name, bool whole) {
    Node node = leaf(Kind::Call, begin, std::string(s_.substr(begin, i_ - begin)));
    node.capture = number;
    node.name = std::move(name);
    node.whole_pattern = whole;
    tree_.has_calls = true;
    tree_.calls_whole_pattern = tree_.calls_whole_pattern || whole;
    return add(std::move(node));
  }

  // A group's number as a call or reference writes it, relative ones
  // counted from the groups opened so far; none for a name.
  std::optional<std::uint32_t> group_number(std::string_view text) const {
    if (text.empty()) return std::nullopt;
    const char sign = text[0] == '+' || text[0] == '-' ? text[0] : 0;
    const std::string_view digits = sign ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return is_ascii_digit(c); }))
      return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), 1u << 20);
    if (sign == '-') return n <= captures_ ? captures_ - n + 1 : 0;
    if (sign == '+') return static_cast<std::uint32_t>(captures_ + n);
    return static_cast<std::uint32_t>(n);
  }

  // The text from i_ + `skip` to `close`, passed over; none without a close.
  std::optional<std::string_view> delimited(std::size_t skip, char close) {
    const std::size_t from = i_ + skip;
    const std::size_t at = s_.find(close, from);
    if (at == std::string_view::npos) return std::nullopt;
    i_ = at + 1;
    return s_.substr(from, at - from);
  }

  NodeId escape() {
    const std::size_t begin = i_;
    if (i_ + 1 >= s_.size()) return fault(kEndEscape);
    const char e = s_[i_ + 1];
    auto zero_width = [&](Kind kind, std::string text) {
      i_ += 2;
      return add(leaf(kind, begin, std::move(text)));
    };
    auto anchor = [&](AnchorKind kind, std::string text) {
      i_ += 2;
      Node node = leaf(Kind::Anchor, begin, std::move(text));
      node.anchor = kind;
      if (kind == AnchorKind::SearchStart) tree_.has_search_start = true;
      return add(std::move(node));
    };
    switch (e) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
      case 'h':
      case 'H':
      case 'V':
      case 'R':
        i_ += 2;
        return set_class(begin, e);
      case 'N':
        if (i_ + 2 < s_.size() && s_[i_ + 2] == '{') break;
        i_ += 2;
        return set_class(begin, 'N');
      case 'p':
      case 'P': {
        std::size_t end = i_ + 2;
        if (end >= s_.size()) return fault();
        if (s_[end] == '{') {
          const std::optional<std::string> braces = escape_braces(end);
          return fault_as(braces ? std::string(s_.substr(i_, 2)) + *braces : "\\p\\{");
        } else {
          end += utf8_width(s_, end);
        }
        i_ = end;
        Node node = leaf(Kind::Class, begin, std::string(s_.substr(begin, end - begin)));
        node.parts.push_back(ClassPart{ClassPart::Kind::Property, 0, 0, 0, node.text});
        return add(std::move(node));
      }
      case 'b': return zero_width(Kind::Boundary, "\\b");
      case 'B': {
        // Python's \B never matches in an empty text. The check goes before
        // the \B, so that a repetition after it still meets the \B.
        i_ += 2;
        Node node = leaf(Kind::Boundary, begin, "(?!\\A\\z)\\B");
        node.negated = true;
        return add(std::move(node));
      }
      case 'A': return anchor(AnchorKind::TextStart, "\\A");
      case 'Z': return anchor(AnchorKind::TextEnd, "\\z");
      case 'z': return anchor(AnchorKind::TextEnd, "\\z");
      case 'G': return anchor(AnchorKind::SearchStart, "\\G");
      case 'K': {
        tree_.has_verbs = true;
        const NodeId keep = zero_width(Kind::Verb, "\\K");
        tree_.nodes[keep].control = true;
        tree_.nodes[keep].verb = VerbKind::Keep;
        return keep;
      }
      // A grapheme cluster of regional indicators takes PCRE2 time in
      // proportion to the indicators before it: Python has no \X either.
      case 'X': return fault("bad escape \\X");
      case 'g': {
        const char next = i_ + 2 < s_.size() ? s_[i_ + 2] : '\0';
        if (next == '<' || next == '\'') {
          const std::optional<std::string_view> body = delimited(3, next == '<' ? '>' : '\'');
          if (!body) return fault();
          const std::optional<std::uint32_t> number = group_number(*body);
          return call(begin, number.value_or(0), number ? "" : std::string(*body), number && *number == 0);
        }
        if (next == '{') {
          // \g{1}, where the braces read as a repetition; any other \g{ is refused.
          const std::optional<std::string> braces = escape_braces(i_ + 2);
          if (!braces || braces->find(',') != std::string::npos)
            return fault_as(braces ? "\\g" + *braces : "\\g\\{");
          i_ += 2 + braces->size();
          return reference(begin, group_number(std::string_view(*braces).substr(1, braces->size() - 2)).value_or(0), "");
        }
        std::size_t k = i_ + 2;
        if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
        const std::size_t digits = k;
        while (k < s_.size() && is_ascii_digit(s_[k])) ++k;
        if (k == digits) return fault();
        const std::string_view body = s_.substr(i_ + 2, k - i_ - 2);
        i_ = k;
        return reference(begin, group_number(body).value_or(0), "");
      }
      case 'k': {
        const char next = i_ + 2 < s_.size() ? s_[i_ + 2] : '\0';
        if (next == '{') {
          const std::optional<std::string> braces = escape_braces(i_ + 2);
          return fault_as(braces ? "\\k" + *braces : "\\k\\{");
        }
        const char close = next == '<' ? '>' : next == '\'' ? '\'' : '\0';
        if (close == '\0') return fault();
        const std::optional<std::string_view> body = delimited(3, close);
        if (!body) return fault();
        return reference(begin, 0, std::string(*body));
      }
      default: break;
    }
    if (is_ascii_digit(e) && e != '0') {
      if (const std::optional<std::uint32_t> number = decimal_reference()) return reference(begin, *number, "");
      if (fault_) return kNoNode;
    }
    std::optional<std::pair<char32_t, std::string>> code_point = code_point_escape_at(false);
    if (fault_) return kNoNode;
    if (!code_point) {
      // An escape that neither Python nor PCRE2 reads (\q, \l, \C).
      if (is_ascii_letter_char(e)) return fault(bad_escape(e));
      return fault();
    }
    if (is_surrogate(code_point->first)) {
      // Python's \ud800 matches no code point of a UTF-8 text.
      Node node = leaf(Kind::Class, begin, "(?!)");
      node.negated = false;
      return add(std::move(node));
    }
    return literal(begin, code_point->first, std::move(code_point->second));
  }

  // --- Classes ------------------------------------------------------------------

  // A class, as PCRE2 reads one: \E, and \Q...\E whose code points are
  // members, may stand anywhere, a range included (\Q-\E-a is "-" to "a");
  // before the first member they leave a "^" to negate the class and a "]"
  // to be a member.
  NodeId character_class() {
    const std::size_t begin = i_;
    ++i_;
    Node node = leaf(Kind::Class, begin, "");
    node.bracketed = true;
    bool quoting = false;
    bool marked = false;  // a \E or \Q passed over since the last member
    std::size_t quote_start = 0;
    // Passes over \E and the \Q that opens a quote.
    auto pass_marks = [&] {
      for (;;) {
        if (next_is("\\E")) {
          quoting = false;
          i_ += 2;
          marked = true;
        } else if (!quoting && next_is("\\Q")) {
          quoting = true;
          i_ += 2;
          quote_start = i_;
          marked = true;
        } else {
          return;
        }
      }
    };
    // The next member, quoted or not.
    auto member = [&](bool first) -> std::optional<ClassPart> {
      if (!quoting) {
        std::optional<ClassPart> part = class_member(first);
        // A letter or digit where a mark stood is written by its number, so
        // that it cannot lengthen an escape before the mark ([\x4\E1] is
        // \x4 and 1, not \x41; [\0\E0] is \0 and 0).
        if (part && marked && !part->text.empty() && is_alnum(part->text[0]))
          part->text = code_point_escape(part->low) + part->text.substr(1);
        marked = false;
        return part;
      }
      marked = false;
      const std::size_t at = i_;
      const char32_t code_point = utf8_decode(s_, i_);
      i_ += utf8_width(s_, i_);
      const auto c = static_cast<unsigned char>(s_[at]);
      std::string text;
      if (is_alnum(s_[at]) && at > quote_start) {
        text = std::string(1, s_[at]);
      } else if (c < 0x80 && !is_alnum(s_[at])) {
        text = std::string("\\") + s_[at];
      } else {
        text = code_point_escape(code_point);
      }
      return ClassPart{ClassPart::Kind::Range, code_point, code_point, 0, std::move(text)};
    };
    pass_marks();
    if (!quoting && !at_end() && s_[i_] == '^') {
      node.negated = true;
      ++i_;
    }
    for (bool first = true;; first = false) {
      pass_marks();
      if (at_end()) return fault(PCRE2_ERROR_MISSING_SQUARE_BRACKET);
      if (!quoting && s_[i_] == ']' && !first) break;
      std::optional<ClassPart> low = member(first);
      if (!low) return kNoNode;
      // A range: a "-" between two code points, not before the "]".
      const std::size_t after_low = i_;
      const bool quoting_after_low = quoting;
      pass_marks();
      const bool dash = !quoting && !at_end() && s_[i_] == '-';
      if (dash) ++i_;
      if (dash) pass_marks();
      if (dash && !at_end() && (quoting || s_[i_] != ']')) {
        if (low->kind != ClassPart::Kind::Range) return fault(PCRE2_ERROR_CLASS_INVALID_RANGE);
        std::optional<ClassPart> high = member(false);
        if (!high) return kNoNode;
        if (high->kind != ClassPart::Kind::Range) return fault(PCRE2_ERROR_CLASS_INVALID_RANGE);
        if (high->low < low->low) return fault(PCRE2_ERROR_CLASS_RANGE_ORDER);
        low->high = high->low;
        low->text += "-" + high->text;
      } else {
        i_ = after_low;
        quoting = quoting_after_low;
      }
      node.parts.push_back(std::move(*low));
    }
    ++i_;
    node.end = static_cast<std::uint32_t>(i_);
    // Code points that Python writes and UTF-8 text never holds.
    std::erase_if(node.parts, [&](ClassPart& part) {
      if (part.kind != ClassPart::Kind::Range || (!is_surrogate(part.low) && !is_surrogate(part.high))) return false;
      if (part.low >= 0xD800) part.low = 0xE000;
      if (part.high <= 0xDFFF) part.high = 0xD7FF;
      if (part.low > part.high) return true;
      part.text = code_point_escape(part.low) + (part.high > part.low ? "-" + code_point_escape(part.high) : "");
      return false;
    });
    node.text = node.negated ? "[^" : "[";
    for (const ClassPart& part : node.parts) {
      // A "^" that stood after a member left out above now stands first,
      // where it would negate the class ([\ud800^] holds a "^").
      if (&part == &node.parts.front() && part.text.starts_with('^')) node.text += '\\';
      node.text += part.text;
    }
    node.text += ']';
    // Nothing left: no code point, or any (a class, which PCRE2 reads as one
    // item, as (?s:.) it does not).
    if (node.parts.empty()) node.text = node.negated ? "[\\s\\S]" : "(?!)";
    const NodeId id = add(std::move(node));
    read_as(begin, {}, id);
    return id;
  }

  // One member of a class at i_, as Python reads it where PCRE2 reads
  // otherwise: a "]" first, and any "[", are members (escaped for PCRE2), and
  // so is a ".", ":" or "=" first, which PCRE2 reads as the opening of a
  // POSIX class or collating element.
  std::optional<ClassPart> class_member(bool first) {
    const std::size_t begin = i_;
    const char c = s_[i_];
    ClassPart part;
    if (c == '\\') {
      if (i_ + 1 >= s_.size()) return fault(kEndEscape), std::nullopt;
      const char e = s_[i_ + 1];
      if (std::string_view("dDwWsShHV").find(e) != std::string_view::npos) {
        i_ += 2;
        part.kind = ClassPart::Kind::Set;
        part.set = e;
        part.text = std::string("\\") + e;
        return part;
      }
      if (e == 'p' || e == 'P') {
        std::size_t end = i_ + 2;
        if (end >= s_.size()) return fault(), std::nullopt;
        if (s_[end] == '{') {
          const std::size_t close = s_.find('}', end);
          if (close == std::string_view::npos) return fault(), std::nullopt;
          end = close + 1;
        } else {
          end += utf8_width(s_, end);
        }
        i_ = end;
        part.kind = ClassPart::Kind::Property;
        part.text = std::string(s_.substr(begin, end - begin));
        return part;
      }
      if (e == 'X') return fault("bad escape \\X"), std::nullopt;
      std::optional<std::pair<char32_t, std::string>> code_point = code_point_escape_at(true);
      if (fault_) return std::nullopt;
      if (!code_point) {
        // An escape that neither Python nor PCRE2 reads in a class (\B, \z, \q).
        if (is_ascii_letter_char(e)) return fault(bad_escape(e)), std::nullopt;
        return fault(), std::nullopt;
      }
      part.low = part.high = code_point->first;
      part.text = std::move(code_point->second);
      return part;
    }
    const char32_t code_point = utf8_decode(s_, i_);
    i_ += utf8_width(s_, i_);
    part.low = part.high = code_point;
    if (c == '[' || (first && c == ']') || (first && (c == '.' || c == ':' || c == '='))) {
      part.text = std::string("\\") + c;
    } else {
      part.text = std::string(s_.substr(begin, i_ - begin));
    }
    return part;
  }

  // --- Groups -------------------------------------------------------------------

  // The flag letters of "(?letters)" or "(?letters:" at i_: the flags they
  // give on top of the current ones, and the offset of the ")" or ":"; none
  // where the text there is no setting of flags. A letter given twice counts
  // once, as Python reads it: PCRE2's xx (blanks passed over in classes too)
  // is Python's x. The letters but Python's a and u are checked as PCRE2
  // checks them: "^" only first, one "-" and none after "^".
  struct FlagSetting {
    Flags flags;
    std::size_t end;
  };
  std::optional<FlagSetting> flag_setting() {
    FlagSetting setting{flags_, 0};
    bool on = true, ascii = false, unicode = false, first = true, hyphen = true;
    for (std::size_t k = i_ + 2; k < s_.size(); ++k) {
      const char c = s_[k];
      switch (c) {
        case ')':
        case ':':
          if (ascii && unicode) return fault("bad inline flags: flags 'a', 'u' and 'L' are incompatible"), std::nullopt;
          setting.end = k;
          return setting;
        case '-':
          if (!hyphen) return fault(PCRE2_ERROR_INVALID_HYPHEN_IN_OPTIONS), std::nullopt;
          on = hyphen = false;
          break;
        case '^':
          if (!first) return fault(PCRE2_ERROR_INVALID_AFTER_PARENS_QUERY), std::nullopt;
          // PCRE2's (?^) unsets imnsx, and keeps J and U.
          setting.flags = Flags{.ungreedy = setting.flags.ungreedy, .duplicate_names = setting.flags.duplicate_names};
          hyphen = false;
          break;
        case 'i': setting.flags.caseless = on; break;
        case 'm': setting.flags.multiline = on; break;
        case 's': setting.flags.dotall = on; break;
        case 'x': setting.flags.verbose = on; break;
        case 'n': setting.flags.no_auto_capture = on; break;
        case 'J': setting.flags.duplicate_names = on; break;
        case 'U': setting.flags.ungreedy = on; break;
        case 'a':
        case 'u':
          if (!on) return fault("bad inline flags: cannot turn off flags 'a', 'u' and 'L'"), std::nullopt;
          (c == 'a' ? ascii : unicode) = true;
          continue;  // \w, \d, \s and \b know only ASCII, as under (?a)
        case 'L': return fault("bad inline flags: cannot use 'L' flag with a str pattern"), std::nullopt;
        default: return std::nullopt;
      }
      first = false;
    }
    return std::nullopt;
  }

  // PCRE2's letters that set `to` where `from` is in force: those turned
  // on, then "-" and those turned off. Verbose mode is none of them: the
  // blanks and comments PCRE2 would pass over are gone from its text.
  static std::string flag_letters(const Flags& from, const Flags& to) {
    std::string on, off;
    auto letter = [&](bool before, bool after, char c) {
      if (before != after) (after ? on : off) += c;
    };
    letter(from.caseless, to.caseless, 'i');
    letter(from.multiline, to.multiline, 'm');
    letter(from.no_auto_capture, to.no_auto_capture, 'n');
    letter(from.dotall, to.dotall, 's');
    letter(from.ungreedy, to.ungreedy, 'U');
    letter(from.duplicate_names, to.duplicate_names, 'J');
    return off.empty() ? on : on + "-" + off;
  }

  static bool is_group_name(std::string_view name) {
    if (name.empty() || name.size() > kMostNameLength || is_ascii_digit(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return is_word(c) || static_cast<unsigned char>(c) >= 0x80; });
  }

  // The body of a group from i_, with `inner` flags, up to its ")".
  NodeId group_body(Node node, std::size_t depth, Flags inner, bool branch_reset = false) {
    if (depth + 1 > kMostNesting) return fault();
    node.inner = inner;
    const Flags outer = flags_;
    flags_ = inner;
    const NodeId body = alternation(depth + 1, branch_reset);
    flags_ = outer;
    if (fault_) return kNoNode;
    if (at_end() || s_[i_] != ')') return fault(PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS);
    ++i_;
    node.end = static_cast<std::uint32_t>(i_);
    node.children = {body};
    return add(std::move(node));
  }

  NodeId open_group(std::size_t begin, std::size_t depth, GroupKind kind, std::size_t header, Flags inner) {
    Node node = leaf(Kind::Group, begin, std::string(s_.substr(begin, header)));
    node.group = kind;
    i_ = begin + header;
    return group_body(std::move(node), depth, inner, kind == GroupKind::BranchReset);
  }

  NodeId capture_group(std::size_t begin, std::size_t depth, std::size_t header, std::string name) {
    Node node = leaf(Kind::Group, begin, std::string(s_.substr(begin, header)));
    node.group = GroupKind::Capture;
    node.capture = ++captures_;
    node.name = std::move(name);
    i_ = begin + header;
    return group_body(std::move(node), depth, flags_);
  }

  NodeId group(std::size_t depth) {
    const std::size_t begin = i_;
    const std::string_view rest = s_.substr(i_);
    if (rest.starts_with("(*")) return starred(depth);
    if (!rest.starts_with("(?")) {
      if (flags_.no_auto_capture) return open_group(begin, depth, GroupKind::NonCapture, 1, flags_);
      return capture_group(begin, depth, 1, "");
    }
    if (rest.size() < 3) return fault();
    switch (rest[2]) {
      case ':': return open_group(begin, depth, GroupKind::NonCapture, 3, flags_);
      case '>': return open_group(begin, depth, GroupKind::Atomic, 3, flags_);
      case '=': return open_group(begin, depth, GroupKind::LookAhead, 3, flags_);
      case '!': return open_group(begin, depth, GroupKind::NegativeLookAhead, 3, flags_);
      case '|': return open_group(begin, depth, GroupKind::BranchReset, 3, flags_);
      case '*': return open_group(begin, depth, GroupKind::NonAtomicLookAhead, 3, flags_);
      case '(': return conditional(depth);
      case 'C': return callout();
      case 'R':
        if (rest.starts_with("(?R)")) {
          i_ += 4;
          return call(begin, 0, "", true);
        }
        break;
      case '&': {
        const std::optional<std::string_view> name = delimited(3, ')');
        if (!name || !is_group_name(*name)) return fault();
        return call(begin, 0, std::string(*name), false);
      }
      case '\'': return named_capture(depth, 3, '\'');
      case '<':
        if (rest.starts_with("(?<=")) return open_group(begin, depth, GroupKind::LookBehind, 4, flags_);
        if (rest.starts_with("(?<!")) return open_group(begin, depth, GroupKind::NegativeLookBehind, 4, flags_);
        if (rest.starts_with("(?<*")) return open_group(begin, depth, GroupKind::NonAtomicLookBehind, 4, flags_);
        return named_capture(depth, 3, '>');
      case 'P':
        if (rest.starts_with("(?P<")) return named_capture(depth, 4, '>');
        if (rest.starts_with("(?P=") || rest.starts_with("(?P>")) {
          const bool is_call = rest[3] == '>';
          const std::optional<std::string_view> name = delimited(4, ')');
          if (!name || !is_group_name(*name)) return fault();
          return is_call ? call(begin, 0, std::string(*name), false) : reference(begin, 0, std::string(*name));
        }
        return fault();
      default: break;
    }
    if (rest[2] == '+' || rest[2] == '-' || is_ascii_digit(rest[2])) {
      // A call by number, relative or not: (?1), (?+1), (?-1), (?0).
      std::size_t k = i_ + 2 + (rest[2] == '+' || rest[2] == '-' ? 1 : 0);
      const std::size_t digits = k;
      while (k < s_.size() && is_ascii_digit(s_[k])) ++k;
      if (k > digits && k < s_.size() && s_[k] == ')') {
        const std::string_view body = s_.substr(i_ + 2, k - i_ - 2);
        i_ = k + 1;
        const std::optional<std::uint32_t> number = group_number(body);
        return call(begin, number.value_or(0), "", number && *number == 0 && rest[2] != '+' && rest[2] != '-');
      }
    }
    const std::optional<FlagSetting> setting = flag_setting();
    if (fault_) return kNoNode;
    if (!setting) return fault();
    // PCRE2 is given the flags that change; a setting that changes none
    // (Python's a and u, x) leaves it nothing to read.
    const char close = s_[setting->end];
    const std::string letters = flag_letters(flags_, setting->flags);
    note_flags(setting->flags);
    i_ = setting->end + 1;
    read_as(begin, "(?" + letters + close);
    if (close == ')') {
      flags_ = setting->flags;
      return add(leaf(Kind::Setting, begin, letters.empty() ? "" : "(?" + letters + ")"));
    }
    Node node = leaf(Kind::Group, begin, "(?" + letters + ":");
    node.group = GroupKind::NonCapture;
    return group_body(std::move(node), depth, setting->flags);
  }

  void note_flags(const Flags& flags) {
    tree_.caseless = tree_.caseless || flags.caseless;
    tree_.dotall = tree_.dotall || flags.dotall;
    tree_.ungreedy = tree_.ungreedy || flags.ungreedy;
  }

  NodeId named_capture(std::size_t depth, std::size_t skip, char close) {
    const std::size_t begin = i_;
    const std::size_t at = s_.find(close, i_ + skip);
    if (at == std::string_view::npos) return fault();
    const std::string_view name = s_.substr(i_ + skip, at - i_ - skip);
    if (!is_group_name(name)) return fault();
    return capture_group(begin, depth, at + 1 - begin, std::string(name));
  }

  // (*VERB), (*VERB:NAME), a setting at the pattern's start such as (*UTF),
  // or a group by name: (*pla:...), (*atomic:...) and the like.
  NodeId starred(std::size_t depth) {
    const std::size_t begin = i_;
    if (i_ + 2 < s_.size() && s_[i_ + 2] >= 'a' && s_[i_ + 2] <= 'z') {
      const std::size_t colon = s_.find(':', i_);
      if (colon == std::string_view::npos) return fault();
      const std::string_view name = s_.substr(i_ + 2, colon - i_ - 2);
      static constexpr std::pair<std::string_view, GroupKind> kNames[] = {
          {"pla", GroupKind::LookAhead},
          {"positive_lookahead", GroupKind::LookAhead},
          {"nla", GroupKind::NegativeLookAhead},
          {"negative_lookahead", GroupKind::NegativeLookAhead},
          {"plb", GroupKind::LookBehind},
          {"positive_lookbehind", GroupKind::LookBehind},
          {"nlb", GroupKind::NegativeLookBehind},
          {"negative_lookbehind", GroupKind::NegativeLookBehind},
          {"atomic", GroupKind::Atomic},
          {"napla", GroupKind::NonAtomicLookAhead},
          {"non_atomic_positive_lookahead", GroupKind::NonAtomicLookAhead},
          {"naplb", GroupKind::NonAtomicLookBehind},
          {"non_atomic_positive_lookbehind", GroupKind::NonAtomicLookBehind},
      };
      for (const auto& [known, kind] : kNames)
        if (name == known) return open_group(begin, depth, kind, colon + 1 - begin, flags_);
      // A script run checks its whole text again each time its group ends,
      // which no count of steps bounds; Python has none.
      for (std::string_view run : {"sr", "script_run", "asr", "atomic_script_run"})
        if (name == run) return fault("script runs are not supported");
      return fault();
    }
    const std::size_t close = s_.find(')', i_);
    if (close == std::string_view::npos) return fault();
    i_ = close + 1;
    tree_.has_verbs = true;
    Node verb = leaf(Kind::Verb, begin, std::string(s_.substr(begin, i_ - begin)));
    // The backtracking verbs and marks, by name; the rest set options.
    const std::string_view name = s_.substr(begin + 2, s_.find_first_of(":)", begin + 2) - begin - 2);
    for (std::string_view control : {"", "ACCEPT", "FAIL", "F", "COMMIT", "PRUNE", "SKIP", "THEN", "MARK"})
      verb.control = verb.control || name == control;
    return add(std::move(verb));
  }

  // (?C), (?Cn), or a callout with a text in delimiters, a doubled
  // delimiter standing for itself.
  NodeId callout() {
    const std::size_t begin = i_;
    std::size_t k = i_ + 3;
    // Python's reading of "$" and of braces leaves PCRE2 a delimiter it refuses.
    if (k < s_.size() && s_[k] == '{') return fault_as("(?C\\{");
    if (k < s_.size() && s_[k] == '$') return fault_as("(?C(");
    if (k < s_.size() && std::string_view("`'\"^%#$").find(s_[k]) != std::string_view::npos) {
      const char close = s_[k];
      ++k;
      for (;;) {
        if (k >= s_.size()) return fault();
        if (s_[k] == close) {
          if (close != '}' && k + 1 < s_.size() && s_[k + 1] == close) {
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        ++k;
      }
    } else {
      while (k < s_.size() && is_ascii_digit(s_[k])) ++k;
    }
    if (k >= s_.size() || s_[k] != ')') return fault();
    i_ = k + 1;
    tree_.has_verbs = true;
    Node node = leaf(Kind::Verb, begin, std::string(s_.substr(begin, i_ - begin)));
    node.verb = VerbKind::Callout;
    return add(std::move(node));
  }

  // (?(condition)yes|no).
  NodeId conditional(std::size_t depth) {
    const std::size_t begin = i_;
    if (depth + 1 > kMostNesting) return fault();
    tree_.has_conditions = true;
    Node node = leaf(Kind::Conditional, begin, "(?(");
    const std::string_view rest = s_.substr(i_ + 3);
    if (rest.starts_with("?=") || rest.starts_with("?!") || rest.starts_with("?<=") || rest.starts_with("?<!") ||
        rest.starts_with("*")) {
      // The condition's "(" is the assertion's own: (?(?=a)b|c).
      node.condition = ConditionKind::Assertion;
      node.text = "(?";
      i_ += 2;
      const NodeId assertion = group(depth + 1);
      if (fault_) return kNoNode;
      const Node& a = tree_.nodes[assertion];
      if (a.kind != Kind::Group || !is_look_around(a.group)) return fault();
      node.children.push_back(assertion);
    } else {
      const std::size_t close = s_.find(')', i_ + 3);
      if (close == std::string_view::npos) return fault();
      const std::string_view condition = s_.substr(i_ + 3, close - i_ - 3);
      if (condition == "DEFINE") {
        node.condition = ConditionKind::Define;
      } else if (condition.starts_with("VERSION")) {
        node.condition = ConditionKind::Version;
      } else if (condition == "R" || (condition.starts_with('R') && (condition.size() == 1 || is_ascii_digit(condition[1]) || condition[1] == '&'))) {
        node.condition = ConditionKind::Recursion;
        node.whole_pattern = condition == "R" || condition.find_first_not_of('0', 1) == std::string_view::npos;
        if (condition.starts_with("R&")) node.name = std::string(condition.substr(2));
        else if (condition.size() > 1) node.capture = group_number(condition.substr(1)).value_or(0);
      } else {
        node.condition = ConditionKind::Group;
        std::string_view name = condition;
        if ((name.starts_with('<') && name.ends_with('>')) || (name.starts_with('\'') && name.ends_with('\'') && name.size() > 1))
          name = name.substr(1, name.size() - 2);
        if (const std::optional<std::uint32_t> number = group_number(name)) {
          node.capture = *number;
        } else if (is_group_name(name)) {
          node.name = std::string(name);
        } else {
          return fault();
        }
      }
      node.text = std::string(s_.substr(i_, close + 1 - i_));
      i_ = close + 1;
    }
    // The branches: an alternation of at most two.
    const Flags outer = flags_;
    const NodeId body = alternation(depth + 1, false);
    flags_ = outer;
    if (fault_) return kNoNode;
    if (at_end() || s_[i_] != ')') return fault(PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS);
    ++i_;
    const Node& b = tree_.nodes[body];
    if (b.kind == Kind::Alternation) {
      if (b.children.size() > 2 || node.condition == ConditionKind::Define) return fault();
      const std::vector<NodeId> branches = b.children;
      node.children.insert(node.children.end(), branches.begin(), branches.end());
    } else {
      node.children.push_back(body);
    }
    node.end = static_cast<std::uint32_t>(i_);
    return add(std::move(node));
  }

  std::string_view s_;
  std::size_t i_ = 0;
  Flags flags_;
  std::uint32_t captures_ = 0;
  Tree tree_;
  std::optional<Fault> fault_;
  std::vector<Rewrite> rewrites_;  // in the pattern's order
};

}  // namespace

Result<Tree> parse(std::string_view source) { return Parser(source).run(); }

bool is_look_around(GroupKind kind) {
  return kind != GroupKind::Capture && kind != GroupKind::NonCapture && kind != GroupKind::Atomic &&
         kind != GroupKind::BranchReset;
}

namespace {

// Whether a node matches positions only.
bool zero_width_only(const Tree& tree, NodeId id) {
  const Node& node = tree[id];
  switch (node.kind) {
    case Kind::Empty:
    case Kind::Anchor:
    case Kind::Boundary:
    case Kind::Setting:
    case Kind::Verb: return true;
    case Kind::Group:
      if (is_look_around(node.group)) return true;
      return zero_width_only(tree, node.children[0]);
    case Kind::Concat:
    case Kind::Alternation:
      return std::all_of(node.children.begin(), node.children.end(), [&](NodeId c) { return zero_width_only(tree, c); });
    default: return false;
  }
}

// Whether a match may begin at a look-ahead, as PCRE2's start-of-match
// optimisations read a pattern: they pass over positions (anchors,
// boundaries, settings, verbs, look-behinds and negative look-aheads) and
// into groups and repetitions, and take a first code unit out of a positive
// look-ahead there. Wider than the cases PCRE2 misreads; the code unit
// PCRE2 reports narrows it.
bool begins_at_look_ahead(const Tree& tree, NodeId id) {
  const Node& node = tree[id];
  switch (node.kind) {
    case Kind::Alternation:
      return std::any_of(node.children.begin(), node.children.end(),
                         [&](NodeId c) { return begins_at_look_ahead(tree, c); });
    case Kind::Repeat: return node.max > 0 && begins_at_look_ahead(tree, node.children[0]);
    case Kind::Group:
      switch (node.group) {
        case GroupKind::LookAhead:
        case GroupKind::NonAtomicLookAhead: return true;
        case GroupKind::Capture:
        case GroupKind::NonCapture:
        case GroupKind::Atomic:
        case GroupKind::BranchReset: return begins_at_look_ahead(tree, node.children[0]);
        default: return false;
      }
    case Kind::Concat:
      for (NodeId child : node.children) {
        const Node& item = tree[child];
        if (begins_at_look_ahead(tree, child)) return true;
        const bool passed_over = item.kind == Kind::Anchor || item.kind == Kind::Boundary ||
                                 item.kind == Kind::Setting || item.kind == Kind::Verb ||
                                 (item.kind == Kind::Repeat && item.max == 0) ||
                                 (item.kind == Kind::Group && is_look_around(item.group));
        // A group that matches only positions, such as (?:(?=a)), passes
        // the start on to what follows it.
        if (!passed_over && !(item.kind == Kind::Group && zero_width_only(tree, child))) return false;
      }
      return false;
    default: return false;
  }
}

}  // namespace

bool start_misread(const Tree& tree) { return begins_at_look_ahead(tree, tree.root); }

std::optional<std::string> literal_text(const Tree& tree) {
  const Node& root = tree[tree.root];
  std::string text;
  auto append = [&](const Node& node) {
    if (node.kind != Kind::Literal) return false;
    utf8_append(text, node.code_point);
    return true;
  };
  if (root.kind == Kind::Concat) {
    for (NodeId child : root.children)
      if (!append(tree[child])) return std::nullopt;
  } else if (root.kind != Kind::Empty && !append(root)) {
    return std::nullopt;
  }
  return text;
}

}  // namespace dwem::re_tree
