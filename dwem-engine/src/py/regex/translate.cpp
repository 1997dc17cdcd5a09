// Python's pattern syntax as PCRE2 reads it. The two agree on most of it;
// this rewrites where they part: "$" outside multi-line mode, "\Z", "\v",
// "\B" in an empty text, the names of "\N{...}", a leading "]", ".", ":"
// or "=" and any "[" inside a class, braces that repeat nothing, groups
// repeated no times, and what would read differently once the pattern is
// wrapped in a form or searched on the JIT.
#include "py/regex/translate.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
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

using re_tree::Kind;
using re_tree::Node;
using re_tree::NodeId;
using re_tree::Tree;

// What becomes of a group repeated no times: it stays as written; it leaves
// T, or where it holds capture groups, which keep their numbers, becomes a
// definition that never runs; or it becomes such a definition in any case.
enum class Unrepeated : std::uint8_t { Kept, Dropped, Defined };

// Whether `next`, written after `out`, would lengthen the escape that ends
// `out` (\1 and 0, \x4 and a), where what stood between them in the
// pattern (a comment, blanks, a group repeated no times) is left out.
bool lengthens(std::string_view out, std::string_view next) {
  if (next.empty() || !is_ascii_hex_digit(static_cast<unsigned char>(next[0]))) return false;
  const std::size_t slash = out.rfind('\\');
  if (slash == std::string_view::npos) return false;
  std::size_t run = slash;
  while (run > 0 && out[run - 1] == '\\') --run;
  if ((slash - run) % 2 == 1) return false;  // an escaped backslash
  std::string_view tail = out.substr(slash + 1);
  auto all = [](std::string_view s, auto is) { return std::all_of(s.begin(), s.end(), [&](char c) { return is(static_cast<unsigned char>(c)); }); };
  if (tail.empty()) return false;
  if (tail[0] == 'x') return tail.size() <= 2 && all(tail.substr(1), is_ascii_hex_digit);
  if (!is_ascii_digit(static_cast<unsigned char>(next[0]))) return false;
  if (tail[0] == 'g') {
    tail.remove_prefix(1);
    if (!tail.empty() && (tail[0] == '+' || tail[0] == '-')) tail.remove_prefix(1);
    return !tail.empty() && all(tail, is_ascii_digit);
  }
  return all(tail, is_ascii_digit);
}

// Whether a group's body is one item that matches one code point at a
// time: a dot, a class, or \w, \d, \s or their complements.
bool one_code_point(const Tree& tree, NodeId id) {
  const Node& node = tree[id];
  if (node.kind == Kind::Any) return true;
  if (node.kind != Kind::Class) return false;
  if (node.text.starts_with('[')) return true;
  return node.parts.size() == 1 && node.parts[0].kind == re_tree::ClassPart::Kind::Set &&
         std::string_view("wdsWDS").find(node.parts[0].set) != std::string_view::npos;
}

bool holds_capture(const Tree& tree, NodeId id) {
  const Node& node = tree[id];
  if (node.kind == Kind::Group && node.group == re_tree::GroupKind::Capture) return true;
  return std::any_of(node.children.begin(), node.children.end(), [&](NodeId c) { return holds_capture(tree, c); });
}

// The text PCRE2 reads, written from the tree, with its layout as the
// reading of atomic groups sees it.
class Writer {
 public:
  using Token = AtomicLayout::Token;

  Writer(const Tree& tree, Unrepeated unrepeated) : tree_(tree), unrepeated_(unrepeated) {}

  void run() { write(tree_.root, false); }
  std::string& text() { return out_; }
  AtomicLayout& layout() { return layout_; }
  bool dropped() const { return dropped_; }

 private:
  // Where the previous token is an item, an item that may match nothing
  // with the repetition just written (`from_zero`), or a mark after such a
  // repetition: the two make an empty item.
  void push(Token token, bool from_zero = false) {
    std::vector<Token>& tokens = layout_.tokens;
    std::vector<bool>& empty = layout_.empty_item;
    tokens.push_back(token);
    if (token == Token::OpenAtomic) layout_.any = true;
    if (token != Token::Repeat && token != Token::FromZero && token != Token::Lazy) return;
    const std::size_t n = tokens.size();
    const bool after_empty = n >= 2 && n - 2 < empty.size() && empty[n - 2];
    if (n < 2 || !((from_zero && tokens[n - 2] == Token::Item) || (!from_zero && after_empty))) return;
    empty.resize(n);
    empty[n - 2] = empty[n - 1] = true;
  }

  void push_all(std::initializer_list<Token> tokens) {
    for (Token token : tokens) push(token);
  }

  // The tokens of a quantifier's text: the repetition, and its lazy or
  // possessive mark.
  void quantifier(std::string_view text, bool no_times) {
    const bool from_zero = text[0] == '*' || text[0] == '?' || text.starts_with("{0");
    push(from_zero ? Token::FromZero : Token::Repeat, no_times || from_zero);
    const std::size_t mark = text[0] == '{' ? text.find('}') + 1 : 1;
    if (mark < text.size()) push(text[mark] == '?' ? Token::Lazy : Token::Repeat);
  }

  void leaf(const Node& node, std::string_view text) {
    if (node.begin != last_end_ && lengthens(out_, text)) out_ += "(?:)";
    out_ += text;
    last_end_ = node.end;
  }

  void write(NodeId id, bool repeated) {
    const Node& node = tree_[id];
    switch (node.kind) {
      case Kind::Empty: return;
      case Kind::Anchor:
        // PCRE2's own "$" in multi-line mode is Python's. A repetition of
        // "$" stays one of an anchor, which PCRE2 refuses.
        if (node.anchor == re_tree::AnchorKind::LineEnd && !node.flags.multiline && !repeated) {
          leaf(node, "(?:\\z|(?=\\n\\z))");
          push_all({Token::Open, Token::Item, Token::Or, Token::Open, Token::Item, Token::Item, Token::Close, Token::Close});
          return;
        }
        leaf(node, node.text);
        push(Token::Item);
        return;
      case Kind::Class:
        leaf(node, node.text);
        if (node.text == "(?!)") push_all({Token::Open, Token::Close});
        else push(Token::Item);
        return;
      case Kind::Boundary:
        leaf(node, node.text);
        if (node.negated) push_all({Token::Open, Token::Item, Token::Item, Token::Close, Token::Item});
        else push(Token::Item);
        return;
      case Kind::Literal:
      case Kind::Any:
      case Kind::BackReference:
        leaf(node, node.text);
        push(Token::Item);
        return;
      case Kind::Call:
        leaf(node, node.text);
        push(Token::Unknown);
        return;
      case Kind::Verb:
        leaf(node, node.text);
        if (node.text == "\\K") push(Token::Item);
        else if (node.text.starts_with("(*")) push(Token::Unknown);
        return;
      case Kind::Setting:
        leaf(node, node.text);
        if (node.text.find('U') != std::string::npos) layout_.ungreedy = true;
        return;
      case Kind::Concat:
        for (NodeId child : node.children) write(child, false);
        return;
      case Kind::Alternation:
        for (std::size_t k = 0; k < node.children.size(); ++k) {
          if (k > 0) {
            out_ += '|';
            push(Token::Or);
          }
          write(node.children[k], false);
        }
        return;
      case Kind::Group:
        out_ += node.text;
        push(group_token(node));
        write(node.children[0], false);
        out_ += ')';
        push(Token::Close);
        return;
      case Kind::Conditional: {
        out_ += node.text;
        push(Token::Unknown);
        std::size_t k = 0;
        if (node.condition == re_tree::ConditionKind::Assertion) write(node.children[k++], false);
        for (const std::size_t first = k; k < node.children.size(); ++k) {
          if (k > first) {
            out_ += '|';
            push(Token::Or);
          }
          write(node.children[k], false);
        }
        out_ += ')';
        push(Token::Close);
        return;
      }
      case Kind::Repeat: repetition(node); return;
    }
  }

  Token group_token(const Node& node) {
    switch (node.group) {
      case re_tree::GroupKind::Atomic: return Token::OpenAtomic;
      case re_tree::GroupKind::NonAtomicLookAhead:
      case re_tree::GroupKind::NonAtomicLookBehind: return node.text.starts_with("(*") ? Token::Open : Token::Unknown;
      case re_tree::GroupKind::NonCapture:
        // A group with flags of its own; (?U) makes repetitions lazy.
        if (node.text.find('U') != std::string::npos) layout_.ungreedy = true;
        return Token::Open;
      default: return Token::Open;
    }
  }

  void repetition(const Node& node) {
    const NodeId child = node.children[0];
    const Node& item = tree_[child];
    const bool group = item.kind == Kind::Group || item.kind == Kind::Conditional;
    if (group && node.max == 0 && unrepeated_ != Unrepeated::Kept) {
      // A group repeated no times matches the empty text and sets no
      // group, but PCRE2 10.42 reads a first code unit or an anchor out
      // of it ((?:b|(?=x)c){0}A finds no A, (?:b|^c){0}A only at the
      // start): it leaves the text, or its capture groups are defined
      // apart, where they keep their numbers and names and never run.
      dropped_ = true;
      if (unrepeated_ == Unrepeated::Defined || holds_capture(tree_, child)) {
        out_ += "(?(DEFINE)";
        push(Token::Unknown);
        write(child, false);
        out_ += ')';
        push(Token::Close);
      }
      return;
    }
    if (group && node.greed == re_tree::Greed::Possessive) {
      // A group repeated possessively, as in (a)*+, becomes the atomic
      // group that it means, (?>(a)*): the JIT of PCRE2 10.42 can report a
      // capture that the possessive repetition gave back. A group of one
      // item that matches one code point repeats as the item does,
      // possessively, with no pass of a group to count: (?:[^\n])++b over a
      // long line would call out at every byte it reads.
      const std::string_view quantifier_text = std::string_view(node.text).substr(0, node.text.size() - 1);
      if (item.kind == Kind::Group && item.text == "(?:" && one_code_point(tree_, item.children[0])) {
        write(item.children[0], true);
        out_ += node.text;
        quantifier(node.text, node.max == 0);
        return;
      }
      out_ += "(?>";
      push(Token::OpenAtomic);
      write(child, true);
      out_ += quantifier_text;
      quantifier(quantifier_text, node.max == 0);
      out_ += ')';
      push(Token::Close);
      return;
    }
    write(child, true);
    out_ += node.text;
    quantifier(node.text, node.max == 0);
  }

  const Tree& tree_;
  Unrepeated unrepeated_;
  bool dropped_ = false;
  std::string out_;
  AtomicLayout layout_;
  std::uint32_t last_end_ = UINT32_MAX;  // where the last leaf written ends in the pattern
};

}  // namespace

// A group repeated no times keeps the errors it holds: the pattern is read
// as written where PCRE2 refuses it with such groups defined apart, which
// compiles all they hold (a look-behind in one included) but gives them no
// length in a look-behind around them, as Python gives none
// ((?<=(?:c|){0}a)b). It is read as written too where PCRE2 refuses the
// rewritten text.
Result<Translation> translate(std::string_view src) {
  Translation out;
  DWEM_ASSIGN(re_tree::Tree tree, re_tree::parse(src));
  out.tree = std::make_shared<const re_tree::Tree>(std::move(tree));
  const re_tree::Tree& read = *out.tree;
  Writer dropping(read, Unrepeated::Dropped);
  dropping.run();
  Writer* chosen = &dropping;
  std::optional<Writer> kept;
  if (dropping.dropped()) {
    Writer defined(read, Unrepeated::Defined);
    defined.run();
    int error = 0;
    if (!compile_code(defined.text(), 0, error) || !compile_code(dropping.text(), 0, error)) {
      kept.emplace(read, Unrepeated::Kept);
      kept->run();
      chosen = &*kept;
    }
  }
  out.text = std::move(chosen->text());
  out.layout = std::move(chosen->layout());
  return out;
}

Result<std::string> translate_pattern(std::string_view src) {
  DWEM_ASSIGN(Translation translation, translate(src));
  return std::move(translation.text);
}

// The analysis of T's layout: see AtomicGroups in translate.h.
AtomicGroups atomic_groups(const AtomicLayout& t, bool start_anchor, bool end_anchor) {
  AtomicGroups found;
  found.any = t.any;
  found.ungreedy = t.ungreedy;
  // A form wraps T as \A(?:T), \A(?:T)\z or (?:T)\z.
  std::vector<AtomicLayout::Token> tokens;
  std::vector<bool> empty_item;
  using Token = AtomicLayout::Token;
  if (start_anchor || end_anchor) {
    if (start_anchor) tokens.push_back(Token::Item);
    tokens.push_back(Token::Open);
    empty_item.assign(tokens.size(), false);
  }
  const std::size_t offset = tokens.size();
  tokens.insert(tokens.end(), t.tokens.begin(), t.tokens.end());
  if (!t.empty_item.empty()) {
    empty_item.resize(offset + t.empty_item.size());
    std::copy(t.empty_item.begin(), t.empty_item.end(), empty_item.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  if (start_anchor || end_anchor) {
    tokens.push_back(Token::Close);
    if (end_anchor) tokens.push_back(Token::Item);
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
