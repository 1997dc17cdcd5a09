// Python's pattern syntax as PCRE2 reads it. The two agree on most of it;
// this rewrites where they part: "$" outside multi-line mode, "\Z", "\v",
// "\B" in an empty text, the names of "\N{...}", a leading "]", ".", ":"
// or "=" and any "[" inside a class, braces that repeat nothing, groups
// repeated no times, and what would read differently once the pattern is
// wrapped in a form or searched on the JIT.
#include "py/regex/translate.h"

#include <algorithm>
#include <array>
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

namespace {

using re_tree::Kind;
using re_tree::Node;
using re_tree::NodeId;
using re_tree::Tree;

// Whether `next`, written after `out`, would lengthen the escape that ends
// `out` (\1 and 0, \x4 and a), where what stood between them in the
// pattern (a comment, blanks, a group repeated no times) is left out.
// `slash`: where the last backslash of `out` stands, if it holds one.
bool lengthens(std::string_view out, std::size_t slash, std::string_view next) {
  if (next.empty() || !is_ascii_hex_digit(static_cast<unsigned char>(next[0]))) return false;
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
  if (node.bracketed) return true;
  return node.parts.size() == 1 && node.parts[0].kind == re_tree::ClassPart::Kind::Set &&
         std::string_view("wdsWDS").find(node.parts[0].set) != std::string_view::npos;
}

bool holds_capture(const Tree& tree, NodeId id) {
  const Node& node = tree[id];
  if (node.kind == Kind::Group && node.group == re_tree::GroupKind::Capture) return true;
  return std::any_of(node.children.begin(), node.children.end(), [&](NodeId c) { return holds_capture(tree, c); });
}

// The pieces of T that a rewrite writes, each an item of its own: "$" as
// (?:\z|(?=\n\z)), \B as (?!\A\z)\B, a code point that no text holds as
// (?!), a group repeated no times as a definition, a possessive repetition
// of a group as an atomic group, and an empty group that keeps two escapes
// apart. Each stands for a node of its own, which tells what it is.
enum class Piece : std::uint8_t { Group, Atomic, LookAhead, NotAhead, Define, TextStart, TextEnd, Newline };

const Node& piece_node(Piece piece) {
  static const std::array<Node, 8> nodes = [] {
    auto make = [](Kind kind, std::string text) {
      Node node;
      node.kind = kind;
      node.text = std::move(text);
      return node;
    };
    std::array<Node, 8> out = {make(Kind::Group, "(?:"), make(Kind::Group, "(?>"), make(Kind::Group, "(?="),
                               make(Kind::Group, "(?!"), make(Kind::Conditional, "(?(DEFINE)"),
                               make(Kind::Anchor, "\\A"), make(Kind::Anchor, "\\z"), make(Kind::Literal, "\\n")};
    out[1].group = re_tree::GroupKind::Atomic;
    out[2].group = re_tree::GroupKind::LookAhead;
    out[3].group = re_tree::GroupKind::NegativeLookAhead;
    out[4].condition = re_tree::ConditionKind::Define;
    out[5].anchor = re_tree::AnchorKind::TextStart;
    out[6].anchor = re_tree::AnchorKind::TextEnd;
    out[7].code_point = U'\n';
    return out;
  }();
  return nodes[static_cast<std::size_t>(piece)];
}

// The text PCRE2 reads, written from the tree, with its items and its
// layout as the reading of atomic groups sees it.
class Writer {
 public:
  using Token = AtomicLayout::Token;
  using Role = TextItem::Role;

  Writer(const Tree& tree, Unrepeated unrepeated) : tree_(tree), unrepeated_(unrepeated) {}

  void run() { write(tree_.root, false); }
  std::string& text() { return out_; }
  AtomicLayout& layout() { return layout_; }
  std::vector<TextItem>& items() { return items_; }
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

  // The tokens of a repetition, and of its lazy or possessive mark unless
  // it is written apart.
  void quantifier(const Node& repeat, bool with_mark) {
    push(repeat.min == 0 ? Token::FromZero : Token::Repeat, repeat.max == 0 || repeat.min == 0);
    if (with_mark && repeat.greed != re_tree::Greed::Greedy)
      push(repeat.greed == re_tree::Greed::Lazy ? Token::Lazy : Token::Repeat);
  }

  // Text of T, where the last backslash is kept track of.
  void put(std::string_view text) {
    if (const std::size_t slash = text.rfind('\\'); slash != std::string_view::npos) last_slash_ = out_.size() + slash;
    out_ += text;
  }
  void put(char c) { put(std::string_view(&c, 1)); }

  void begin_item(Role role, const Node& node) { items_.push_back(TextItem{role, &node, out_.size()}); }
  // The item under way ends, with the quantifier of `repeat` where it takes one in.
  void end_item(const Node* repeat = nullptr, re_tree::Greed greed = re_tree::Greed::Greedy) {
    TextItem& item = items_.back();
    item.size = out_.size() - item.at;
    item.repeat = repeat;
    item.greed = greed;
  }
  // An item written whole.
  void piece(Role role, const Node& node, std::string_view text) {
    begin_item(role, node);
    put(text);
    end_item();
  }
  void piece(Role role, Piece of, std::string_view text) { piece(role, piece_node(of), text); }

  // A leaf written as one item, left open for its repetition where it has one.
  void leaf(const Node& node, std::string_view text, bool repeated, bool item = true) {
    separate(node, text);
    if (item) begin_item(Role::Atom, node);
    put(text);
    if (item && !repeated) end_item();
  }
  // Where a leaf written after the last would lengthen its escape, the two
  // are kept apart by an empty group. A leaf that writes nothing (a setting
  // that changes no flag, (?u)) keeps none apart: \x(?u)E is \x, then E.
  void separate(const Node& node, std::string_view text) {
    if (text.empty()) return;
    if (node.begin != last_end_ && lengthens(out_, last_slash_, text)) {
      piece(Role::Open, Piece::Group, "(?:");
      piece(Role::Close, Piece::Group, ")");
    }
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
          separate(node, "(?:");
          piece(Role::Open, Piece::Group, "(?:");
          piece(Role::Atom, Piece::TextEnd, "\\z");
          piece(Role::Or, Piece::Group, "|");
          piece(Role::Open, Piece::LookAhead, "(?=");
          piece(Role::Atom, Piece::Newline, "\\n");
          piece(Role::Atom, Piece::TextEnd, "\\z");
          piece(Role::Close, Piece::LookAhead, ")");
          piece(Role::Close, Piece::Group, ")");
          push_all({Token::Open, Token::Item, Token::Or, Token::Open, Token::Item, Token::Item, Token::Close, Token::Close});
          return;
        }
        leaf(node, node.text, repeated);
        push(Token::Item);
        return;
      case Kind::Class:
        if (node.parts.empty() && !node.negated) {
          // A code point that no text holds: an assertion that fails.
          separate(node, node.text);
          piece(Role::Open, Piece::NotAhead, "(?!");
          begin_item(Role::Close, piece_node(Piece::NotAhead));
          put(')');
          if (!repeated) end_item();
          push_all({Token::Open, Token::Close});
          return;
        }
        leaf(node, node.text, repeated);
        push(Token::Item);
        return;
      case Kind::Boundary:
        if (node.negated) {
          // \B, where the text is not empty: (?!\A\z)\B.
          separate(node, node.text);
          piece(Role::Open, Piece::NotAhead, "(?!");
          piece(Role::Atom, Piece::TextStart, "\\A");
          piece(Role::Atom, Piece::TextEnd, "\\z");
          piece(Role::Close, Piece::NotAhead, ")");
          begin_item(Role::Atom, node);
          put("\\B");
          if (!repeated) end_item();
          push_all({Token::Open, Token::Item, Token::Item, Token::Close, Token::Item});
          return;
        }
        leaf(node, node.text, repeated);
        push(Token::Item);
        return;
      case Kind::Literal:
      case Kind::Any:
      case Kind::BackReference:
        leaf(node, node.text, repeated);
        push(Token::Item);
        return;
      case Kind::Call:
        leaf(node, node.text, repeated);
        push(Token::Unknown);
        return;
      case Kind::Verb:
        // Only a verb that a match runs is an item: PCRE2 reads one that
        // sets an option before the pattern, and puts no callout of its own
        // beside a callout of the pattern's.
        leaf(node, node.text, repeated, node.control);
        if (node.verb == re_tree::VerbKind::Keep) push(Token::Item);
        else if (node.verb == re_tree::VerbKind::Starred) push(Token::Unknown);
        return;
      case Kind::Setting:
        // PCRE2 reads a setting as an item only where it changes its flags:
        // the setting's text sets those that change, or is empty.
        leaf(node, node.text, repeated, !node.text.empty());
        if (node.flags.ungreedy) layout_.ungreedy = true;
        return;
      case Kind::Concat:
        for (NodeId child : node.children) write(child, false);
        return;
      case Kind::Alternation:
        for (std::size_t k = 0; k < node.children.size(); ++k) {
          if (k > 0) {
            piece(Role::Or, node, "|");
            push(Token::Or);
          }
          write(node.children[k], false);
        }
        return;
      case Kind::Group: {
        piece(Role::Open, node, node.text);
        push(group_token(node));
        write(node.children[0], false);
        close(node, repeated);
        return;
      }
      case Kind::Conditional: {
        piece(Role::Open, node, node.text);
        push(Token::Unknown);
        std::size_t k = 0;
        if (node.condition == re_tree::ConditionKind::Assertion) write(node.children[k++], false);
        for (const std::size_t first = k; k < node.children.size(); ++k) {
          if (k > first) {
            piece(Role::Or, node, "|");
            push(Token::Or);
          }
          write(node.children[k], false);
        }
        close(node, repeated);
        return;
      }
      case Kind::Repeat: repetition(node); return;
    }
  }

  // The ")" of a group or condition, an item with the repetition after it.
  void close(const Node& node, bool repeated) {
    begin_item(Role::Close, node);
    put(')');
    if (!repeated) end_item();
    push(Token::Close);
  }

  Token group_token(const Node& node) {
    switch (node.group) {
      case re_tree::GroupKind::Atomic: return Token::OpenAtomic;
      case re_tree::GroupKind::NonAtomicLookAhead:
      case re_tree::GroupKind::NonAtomicLookBehind: return Token::Open;
      case re_tree::GroupKind::NonCapture:
        // A group with flags of its own; (?U) makes repetitions lazy.
        if (node.inner.ungreedy) layout_.ungreedy = true;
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
        piece(Role::Open, Piece::Define, "(?(DEFINE)");
        push(Token::Unknown);
        write(child, false);
        piece(Role::Close, Piece::Define, ")");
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
      if (item.kind == Kind::Group && item.group == re_tree::GroupKind::NonCapture && item.inner == item.flags &&
          one_code_point(tree_, item.children[0])) {
        write(item.children[0], true);
        put(node.text);
        end_item(&node, node.greed);
        quantifier(node, true);
        return;
      }
      piece(Role::Open, Piece::Atomic, "(?>");
      push(Token::OpenAtomic);
      write(child, true);
      put(quantifier_text);
      end_item(&node, re_tree::Greed::Greedy);
      quantifier(node, false);
      piece(Role::Close, Piece::Atomic, ")");
      push(Token::Close);
      return;
    }
    write(child, true);
    put(node.text);
    end_item(&node, node.greed);
    quantifier(node, true);
  }

  const Tree& tree_;
  Unrepeated unrepeated_;
  bool dropped_ = false;
  std::string out_;
  std::size_t last_slash_ = std::string::npos;  // the last backslash of T so far
  AtomicLayout layout_;
  std::vector<TextItem> items_;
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
  out.unrepeated = Unrepeated::Dropped;
  std::optional<Writer> kept;
  if (dropping.dropped()) {
    Writer defined(read, Unrepeated::Defined);
    defined.run();
    int error = 0;
    if (!compile_code(defined.text(), 0, error) || !compile_code(dropping.text(), 0, error)) {
      kept.emplace(read, Unrepeated::Kept);
      kept->run();
      chosen = &*kept;
      out.unrepeated = Unrepeated::Kept;
    }
  }
  out.text = std::move(chosen->text());
  out.layout = std::move(chosen->layout());
  out.items = std::move(chosen->items());
  return out;
}

// The items' places in T say where each callout lands: the plan is in
// their order, so the callouts are spliced into T in one pass.
std::string write_with_callouts(const Translation& translation, const std::vector<PlannedCallout>& plan,
                                std::vector<std::size_t>& landed) {
  const std::string& t = translation.text;
  const std::vector<TextItem>& items = translation.items;
  std::string out;
  out.reserve(t.size() + 8 * plan.size());
  landed.clear();
  std::size_t copied = 0;
  for (const PlannedCallout& callout : plan) {
    std::size_t at = t.size();
    if (callout.item < items.size()) at = items[callout.item].at + (callout.after ? items[callout.item].size : 0);
    at = std::max(at, copied);
    out.append(t, copied, at - copied);
    copied = at;
    landed.push_back(out.size());
    out += callout.text;
  }
  out.append(t, copied);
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
