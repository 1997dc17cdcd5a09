// The linear-time engine: which patterns RE2 runs with PCRE2's answers,
// their text in RE2's syntax, written from the pattern's tree, and the
// search, with a literal that begins every match found by text search first.
#include "py/regex/linear.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <list>
#include <map>
#include <span>
#include <utility>

#include "base/abort.h"
#include "base/ascii.h"
#include "base/saturating.h"
#include "base/text_search.h"
#include "base/utf8.h"
#include "py/regex/engine.h"
#include "py/regex/translate.h"
#include "py/regex/syntax.h"

namespace dwem {

namespace {

using re_tree::Kind;
using re_tree::NodeId;
using re_tree::Tree;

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
struct Item {
  std::string text;
  // The text in which the item may also end a match at the end of the text
  // (see linear_window), written when asked for.
  std::string window;
  bool nullable = false;    // can match the empty text
  bool zero_width = false;  // an anchor or assertion: nothing may repeat it
  // It holds an anchor or assertion: what it matches depends on the text
  // around the match, on either side.
  bool assertions = false;
  // The anchor at the start of the text (\A, or "^" outside multi-line
  // mode), or at a line's start ("^" in multi-line mode).
  bool text_start = false, line_start = false;
  bool capture = false;  // it holds a capture group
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
  // For a sequence: the bytes of `text` and of `window` that its last item
  // wrote, and whether that item holds a capture group.
  std::size_t last_size = 0, last_window_size = 0;
  bool last_capture = false;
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

// The members of the set that an escape \e stands for, written inside a
// class, as PCRE2 reads it without Unicode properties, in RE2's syntax;
// none for a set RE2 does not read alike. RE2 nests no negated set in a
// class, so the complement of a set is written as ranges: \S is all but
// the members of \s (RE2's own \s leaves out the vertical tab), \H all but
// the horizontal spaces, \V all but the vertical ones. The surrogates,
// which no UTF-8 text holds, are left out.
std::optional<std::string> set_members(char e) {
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

// Whether the flags in force at a node are those RE2 reads as PCRE2 does:
// dot-all and multi-line mode only; the others change what items mean in
// ways RE2 has no word for.
bool plain_flags(const re_tree::Flags& flags) {
  return !flags.caseless && !flags.verbose && !flags.ungreedy && !flags.no_auto_capture &&
         !flags.duplicate_names;
}

bool holds_capture(const Tree& tree, NodeId id) {
  const re_tree::Node& node = tree[id];
  if (node.kind == Kind::Group && node.group == re_tree::GroupKind::Capture) return true;
  return std::any_of(node.children.begin(), node.children.end(), [&](NodeId c) { return holds_capture(tree, c); });
}

// A name as RE2 reads a group's: ASCII word characters, not a digit first.
bool is_re2_name(std::string_view name) {
  if (name.empty() || is_ascii_digit(name[0])) return false;
  for (char c : name)
    if (!is_ascii_letter(static_cast<unsigned char>(c)) && !is_ascii_digit(c) && c != '_') return false;
  return true;
}

// A pattern's tree written in RE2's syntax, with the facts of LinearSyntax;
// none where RE2 could answer apart from PCRE2. It takes the tree as PCRE2's
// text is written from it: a group repeated no times is left out there (or
// defined apart, which RE2 has no word for, where it holds capture groups),
// "$" outside multi-line mode is a look-ahead, \B follows one. A setting of
// flags is no item: its flags are on the items it governs.
class Re2Writer {
 public:
  Re2Writer(const Tree& tree, bool with_prefixes, bool with_window)
      : tree_(tree), with_prefixes_(with_prefixes), with_window_(with_window) {}

  // `window`: where the window's text goes, when it is written.
  std::optional<LinearSyntax> write(std::string* window = nullptr) {
    if (tree_.root == re_tree::kNoNode) return std::nullopt;
    std::vector<Item> first;
    std::optional<Item> whole = alternation(tree_.root, &first);
    if (!whole) return std::nullopt;
    if (window != nullptr) *window = std::move(whole->window);
    LinearSyntax out{whole->text, {}, {}, {}, whole->prefixes};
    out.counted_copies = whole->after_copies;
    out.unsure_copies = whole->unsure_copies;
    out.all_counted_copies =
        saturating_add(saturating_add(whole->lead_copies, whole->after_copies), whole->unsure_copies);
    // Only a pattern of one alternative begins every match with its
    // leading code points, and holds one of the bytes of each of its items.
    if (alternatives_at_top_ == 1) {
      for (const Item& item : first)
        if (!item.nullable && !item.bytes.empty()) out.required = item.bytes;
      // Anchors before the literal are checked where it is found: \A at
      // the start of the text, "^" in multi-line mode there or after a line
      // feed.
      std::size_t k = 0;
      for (; k < first.size() && (first[k].text_start || first[k].line_start); ++k) {
        if (first[k].text_start) {
          out.prefix_anchor = LinearSyntax::Anchor::TextStart;
        } else if (out.prefix_anchor == LinearSyntax::Anchor::None) {
          out.prefix_anchor = LinearSyntax::Anchor::LineStart;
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
  // The alternatives of the node (an alternation, or one sequence).
  // `items`: the items of the first alternative, kept at the top level for
  // its literal prefix.
  std::optional<Item> alternation(NodeId id, std::vector<Item>* items) {
    const re_tree::Node& node = tree_[id];
    if (!plain_flags(node.flags)) return std::nullopt;
    const std::span<const NodeId> alternatives =
        node.kind == Kind::Alternation ? std::span<const NodeId>(node.children) : std::span<const NodeId>(&id, 1);
    Item out;
    std::vector<Item> seqs;
    for (const NodeId alternative : alternatives) {
      std::optional<Item> seq = sequence(alternative, seqs.empty() ? items : nullptr);
      if (!seq) return std::nullopt;
      if (!seqs.empty()) {
        out.plain += '|';
        out.prefixes += '|';
      }
      out.plain += seq->plain;
      out.prefixes += seq->prefixes;
      out.nullable = out.nullable || seq->nullable;
      out.assertions = out.assertions || seq->assertions;
      out.capture = out.capture || seq->capture;
      out.copies = std::max(out.copies, seq->copies);
      out.lead_copies = saturating_add(out.lead_copies, seq->lead_copies);
      out.after_copies = saturating_add(out.after_copies, seq->after_copies);
      out.unsure_copies = saturating_add(out.unsure_copies, seq->unsure_copies);
      out.sole_count = seqs.empty() && seq->sole_count;
      seqs.push_back(std::move(*seq));
    }
    if (items != nullptr) alternatives_at_top_ = seqs.size();
    out.text = "(?:" + alternatives_text(seqs, &Item::text, &Item::last_size) + ")";
    if (with_window_) out.window = "(?:" + alternatives_text(seqs, &Item::window, &Item::last_window_size) + ")";
    if (seqs.size() > 1) {
      out.plain = "(?:" + out.plain + ")";
      out.prefixes = "(?:" + out.prefixes + ")";
    }
    return out;
  }

  // The alternatives joined by "|", those next to each other that end in
  // the same item written once after them: RE2 flattens its program in
  // time that grows with the alternatives times the loops that end them
  // (3,000 words each followed by \d*: 0.2 s), and A(?:S)|B(?:S) tries the
  // same ways in the same order as (?:A|B)S. An item that holds a capture
  // group is not shared, which would number the groups otherwise. `text`:
  // the texts joined, RE2's or the window's, and the size of their last
  // item's; which alternatives share is told by RE2's texts.
  static std::string alternatives_text(const std::vector<Item>& seqs, std::string Item::*text,
                                       std::size_t Item::*last_size) {
    std::string out;
    auto last = [](const Item& seq) { return std::string_view(seq.text).substr(seq.text.size() - seq.last_size); };
    auto shares = [&](const Item& a, const Item& b) {
      return a.last_size > 0 && b.last_size > 0 && last(a) == last(b) && !a.last_capture;
    };
    auto written = [&](const Item& seq) { return std::string_view(seq.*text); };
    auto before_last = [&](const Item& seq) { return written(seq).substr(0, written(seq).size() - seq.*last_size); };
    for (std::size_t i = 0; i < seqs.size();) {
      std::size_t j = i + 1;
      while (j < seqs.size() && shares(seqs[i], seqs[j])) ++j;
      if (i > 0) out += '|';
      if (j - i == 1) {
        out += written(seqs[i]);
      } else {
        out += "(?:";
        for (std::size_t k = i; k < j; ++k) {
          if (k > i) out += '|';
          out += before_last(seqs[k]);
        }
        out += ")";
        out += written(seqs[i]).substr(written(seqs[i]).size() - seqs[i].*last_size);
      }
      i = j;
    }
    return out;
  }

  std::optional<Item> sequence(NodeId id, std::vector<Item>* items) {
    const re_tree::Node& node = tree_[id];
    if (!plain_flags(node.flags)) return std::nullopt;
    std::span<const NodeId> children(&id, 1);
    if (node.kind == Kind::Concat) children = node.children;
    if (node.kind == Kind::Empty) children = {};
    Item out;
    out.nullable = true;
    std::vector<PlainItem> plain_items;
    std::size_t consuming = 0;  // items that are not anchors or assertions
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
    for (const NodeId child : children) {
      const re_tree::Node& element = tree_[child];
      if (!plain_flags(element.flags)) return std::nullopt;
      // A setting of flags is resolved onto the items it governs.
      if (element.kind == Kind::Setting) continue;
      const bool repeated = element.kind == Kind::Repeat;
      if (repeated && element.max == 0) {
        // A group repeated no times is left out of PCRE2's text, or
        // defined apart where it holds capture groups.
        const Kind kind = tree_[element.children[0]].kind;
        if (kind == Kind::Group || kind == Kind::Conditional) {
          if (holds_capture(tree_, element.children[0])) return std::nullopt;
          continue;
        }
      }
      std::optional<Item> item = atom(repeated ? element.children[0] : child);
      if (!item) return std::nullopt;
      if (!item->written) {
        item->written = true;
        if (!item->zero_width) {
          item->plain = item->text;
          item->prefixes = item->text + "?";
          item->single = true;
        }
      }
      if (repeated && !repetition(*item, element)) return std::nullopt;
      out.text += item->text;
      out.last_size = item->text.size();
      if (with_window_) {
        out.window += item->window;
        out.last_window_size = item->window.size();
      }
      out.last_capture = item->capture;
      out.capture = out.capture || item->capture;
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
        irregular = irregular || !item->zero_width || (item->assertions && !item->text_start);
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

  // The repetition `repeat` written onto its item.
  bool repetition(Item& item, const re_tree::Node& repeat) {
    // RE2 refuses counts over 1,000 (and nests of them whose product passes it).
    const std::uint64_t least = repeat.min;
    std::optional<std::uint64_t> most;  // none: unbounded
    if (repeat.max != re_tree::kUnbounded) most = repeat.max;
    if (least > kMostCount || (most && *most > kMostCount)) return false;
    // A repeated anchor, and a repetition that may loop over the empty
    // text: RE2 and a backtracking engine end such loops differently.
    if (item.zero_width) return false;
    if (item.nullable && most != 1) return false;
    // Possessive: the translation writes an atomic group or a possessive mark.
    if (repeat.greed == re_tree::Greed::Possessive) return false;
    // A count in braces is written out as RE2 expands it, and counts its
    // copies; *, + and ? count none.
    const bool counted = repeat.braced;
    std::string written;
    if (!counted) {
      written = !most ? (least == 0 ? "*" : "+") : "?";
    } else {
      written = "{" + std::to_string(least) + (most == least ? "" : ",") +
                (most && most != least ? std::to_string(*most) : "") + "}";
    }
    if (repeat.greed == re_tree::Greed::Lazy) written += '?';
    item.text = "(?:" + item.text + ")" + written;
    if (with_window_) item.window = "(?:" + item.window + ")" + written;
    // A second pass begins after the first: what began only where the item
    // began may now begin after its code points, but for a counted
    // repetition repeated, whose passes begin where a run of its members
    // may end, as the counts under way tell.
    if (most != 1 && !item.sole_count) {
      item.after_copies = saturating_add(item.after_copies, saturating_add(item.lead_copies, item.unsure_copies));
      item.lead_copies = item.unsure_copies = 0;
    }
    item.sole_count = false;
    if (counted && !item.literal) {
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

  // An item that matches one code point, or one of a class, written `text`:
  // in the window it may match the end of the text instead.
  void consuming(Item& item, std::string text) {
    if (with_window_) item.window = "(?:" + text + "|\\z)";
    item.text = std::move(text);
  }

  // An anchor or assertion, written `text`, and `window` in the window.
  static Item position(std::string text, std::string window) {
    Item item;
    item.text = std::move(text);
    item.window = std::move(window);
    item.nullable = item.zero_width = item.assertions = true;
    return item;
  }

  std::optional<Item> atom(NodeId id) {
    const re_tree::Node& node = tree_[id];
    if (!plain_flags(node.flags)) return std::nullopt;
    Item item;
    switch (node.kind) {
      case Kind::Literal: {
        std::string text;
        append_code_point(text, node.code_point);
        consuming(item, std::move(text));
        item.literal = node.code_point;
        if (node.code_point < 0x80) item.bytes = std::string(1, static_cast<char>(node.code_point));
        return item;
      }
      case Kind::Any:
        if (node.flags.dotall) {
          item.text = "(?s:.)";
          if (with_window_) item.window = "(?s:(?:.|\\z))";
        } else {
          consuming(item, "[^\\n]");
        }
        return item;
      case Kind::Anchor:
        switch (node.anchor) {
          case re_tree::AnchorKind::LineStart:
            item = node.flags.multiline ? position("(?m:^)", "(?m:^)") : position("\\A", "\\A");
            (node.flags.multiline ? item.line_start : item.text_start) = true;
            return item;
          case re_tree::AnchorKind::LineEnd:
            // Outside multi-line mode the translation writes a look-ahead.
            if (!node.flags.multiline) return std::nullopt;
            return position("(?m:$)", "(?m:(?:$|\\z))");
          case re_tree::AnchorKind::TextStart:
            item = position("\\A", "\\A");
            item.text_start = true;
            return item;
          case re_tree::AnchorKind::TextEnd: return position("\\z", "(?:\\z|\\z)");
          case re_tree::AnchorKind::SearchStart: return std::nullopt;
        }
        return std::nullopt;
      case Kind::Boundary:
        // Word boundaries of ASCII word characters in both engines; the
        // translation writes \B after a look-ahead.
        if (node.negated) return std::nullopt;
        return position("\\b", "(?:\\b|\\z)");
      case Kind::Class: return character_class(node);
      case Kind::Group: return group(node);
      default:
        // Back references, calls, conditions, verbs and callouts.
        return std::nullopt;
    }
  }

  std::optional<Item> character_class(const re_tree::Node& node) {
    using Part = re_tree::ClassPart;
    Item item;
    // A set's escape outside brackets: \d, \w, \s and their complements as RE2 reads them
    // (\s without the vertical tab, so written as the members of PCRE2's);
    // the others (\h, \V, \R, \N and the like) stay on PCRE2, as RE2 has
    // no escape for them.
    if (node.parts.size() == 1 && node.parts[0].kind == Part::Kind::Set && !node.bracketed) {
      const char set = node.parts[0].set;
      switch (set) {
        case 'd':
        case 'D':
        case 'w':
        case 'W': consuming(item, std::string("\\") + set); return item;
        case 's': consuming(item, "[" + *set_members('s') + "]"); return item;
        case 'S': consuming(item, "[^" + *set_members('s') + "]"); return item;
        default: return std::nullopt;
      }
    }
    // A class of no members: of code points that no UTF-8 text holds.
    if (node.parts.empty()) return std::nullopt;
    std::string out = node.negated ? "[^" : "[";
    std::string members;  // the class's bytes while all its members are ASCII code points
    bool only_ascii = true;
    for (const Part& part : node.parts) {
      if (part.kind != Part::Kind::Range) {
        const std::optional<std::string> set = part.kind == Part::Kind::Set ? set_members(part.set) : std::nullopt;
        if (!set) return std::nullopt;
        out += *set;
        only_ascii = false;
        continue;
      }
      append_code_point(out, part.low);
      if (part.high != part.low) {
        out += '-';
        append_code_point(out, part.high);
      }
      if (part.high >= 0x80) only_ascii = false;
      for (char32_t c = part.low; only_ascii && c <= part.high; ++c) members += static_cast<char>(c);
    }
    out += ']';
    consuming(item, std::move(out));
    if (!node.negated && only_ascii) item.bytes = std::move(members);
    return item;
  }

  std::optional<Item> group(const re_tree::Node& node) {
    std::string open;
    switch (node.group) {
      case re_tree::GroupKind::Capture:
        if (node.name.empty()) {
          open = "(";
        } else {
          if (!is_re2_name(node.name)) return std::nullopt;
          open = "(?P<" + node.name + ">";
        }
        break;
      case re_tree::GroupKind::NonCapture: open = "(?:"; break;
      default:
        // Look-around, atomic and branch-reset groups.
        return std::nullopt;
    }
    std::optional<Item> body = alternation(node.children[0], nullptr);
    if (!body) return std::nullopt;
    Item item;
    item.text = open + body->text + ")";
    if (with_window_) item.window = "(?:" + body->window + ")";
    item.capture = node.group == re_tree::GroupKind::Capture || body->capture;
    item.nullable = body->nullable;
    item.assertions = body->assertions;
    item.copies = body->copies;
    item.lead_copies = body->lead_copies;
    item.after_copies = body->after_copies;
    item.unsure_copies = body->unsure_copies;
    item.sole_count = body->sole_count;
    item.plain = body->plain;
    item.prefixes = body->prefixes;
    item.written = true;
    return item;
  }

  const Tree& tree_;
  bool with_prefixes_;  // the prefixes of the whole and the rest are written
  bool with_window_;    // the window's text is written
  std::size_t alternatives_at_top_ = 0;
};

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
  // (see linear_window), compiled the first time a search reads a window;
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
const RE2* window_program(const LinearEngine::Programs& programs, const LinearSyntax& syntax,
                          const LinearEngine& engine, std::size_t size) {
  if (!programs.window_tried) {
    programs.window_tried = true;
    const bool windows = size < kLinearFirstBytes && syntax.all_counted_copies < kLinearWideCounts;
    if (const std::optional<std::string> text = windows ? linear_window(engine.tree()) : std::nullopt) {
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

std::optional<LinearSyntax> linear_syntax(const Tree& tree, bool with_prefixes) {
  return Re2Writer(tree, with_prefixes, false).write();
}

std::optional<std::string> linear_window(const Tree& tree) {
  std::string window;
  if (!Re2Writer(tree, false, true).write(&window)) return std::nullopt;
  return window;
}

re_tree::Tree LinearEngine::tree() const {
  // It read once, and reads alike again.
  Result<re_tree::Tree> tree = re_tree::parse(source_);
  if (!tree.ok()) abort_computation("a pattern read apart the second time");
  return std::move(*tree);
}

std::shared_ptr<const LinearEngine> LinearEngine::make(std::string_view t, std::string_view source, const Tree& tree,
                                                       std::size_t groups) {
  static const bool hooked = (re2::hooks::SetDFAStateCacheResetHook(&note_dfa_reset), true);
  (void)hooked;
  std::optional<LinearSyntax> syntax = linear_syntax(tree);
  if (!syntax) return nullptr;
  std::unique_ptr<Programs> programs = compile_programs(*syntax);
  if (!programs || capture_count(*programs) != groups) return nullptr;
  std::shared_ptr<LinearEngine> engine(
      new LinearEngine(t.size(), std::string(source), std::move(*syntax), groups));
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
  const bool windows = anchor == LinearAnchor::None && window_program(p, syntax_, *this, t_size_) != nullptr;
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
    const std::optional<LinearSyntax> syntax = linear_syntax(tree(), true);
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
    const Result<Translation> translated = translate(source_);
    if (translated.ok()) b.code = compile_code(translated->text, PCRE2_ANCHORED, error);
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
