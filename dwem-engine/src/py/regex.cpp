// Python's regular expressions on PCRE2: the translation of Python's syntax,
// the four compiled forms of a pattern, the per-thread pattern cache, the
// successive-match iteration, split, substitution and the methods of match
// objects. Not for: the pattern and match method families (methods_symbolic.cpp).
#define PCRE2_CODE_UNIT_WIDTH 8
#include "py/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "py/text.h"
#include "base/ascii.h"
#include "base/utf8.h"

namespace dwem {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

// The translated text T compiled as search (T), match (\A(?:T)), fullmatch
// (\A(?:T)\z) and end-anchored ((?:T)\z).
struct CompiledForms {
  Code search, match, fullmatch, end_anchored;
};

namespace {

// PCRE2's own default match limit; a catastrophic backtracker such as (a+)+$
// meets it within a fraction of a second. The depth limit bounds the heap
// that the backtracking frames take.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;

PyError re_error(std::string_view what) { return PyError::other("re.error: " + std::string(what)); }

std::string engine_message(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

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

// Rewrites where Python's syntax and PCRE2's differ: "$" also before a final
// newline, "\Z", a leading "]" and any "[" inside a class, braces that repeat
// nothing. Bytes other than ASCII are copied whole, which keeps every code
// point intact.
Result<std::string> translate_pattern(std::string_view src) {
  std::string out;
  out.reserve(src.size() + 16);
  bool in_class = false;
  std::size_t i = 0;
  while (i < src.size()) {
    char c = src[i];
    if (c == '\\') {
      if (i + 1 == src.size()) return re_error("bad escape (end of pattern)");
      std::size_t width = utf8_width(src, i + 1);
      if (!in_class && src[i + 1] == 'Z')
        out += "\\z";
      else
        out.append(src.substr(i, 1 + width));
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
      case '$': out += "(?:\\z|(?=\\n\\z))"; break;
      case '[':
        out += '[';
        in_class = true;
        if (i < src.size() && src[i] == '^') out += src[i++];
        if (i < src.size() && src[i] == ']') {
          out += "\\]";
          ++i;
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

// \C could end a match inside a code point; Python has no such escape.
Result<Code> compile_pattern_form(const std::string& text) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                   PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C, &error, &offset, nullptr);
  if (code == nullptr) return re_error(engine_message(error));
  return Code(code);
}

// PCRE2 lists the names alphabetically; a pattern keeps them in group order.
GroupNames pattern_group_names(const pcre2_code* code) {
  std::uint32_t count = 0, entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  GroupNames names;
  for (std::uint32_t k = 0; k < count; ++k) {
    PCRE2_SPTR entry = table + std::size_t{k} * entry_size;
    names.emplace_back(reinterpret_cast<const char*>(entry + 2), std::size_t{entry[0]} << 8 | entry[1]);
  }
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return names;
}

// Per thread, never evicted: a pattern text is translated and compiled once.
struct PatternCache {
  std::map<std::string, PyValue, std::less<>> patterns;
  BorrowState borrow;
};
PatternCache& pattern_cache() {
  thread_local PatternCache cache;
  return cache;
}

struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// Built once and only read afterwards, so every thread may share it.
pcre2_match_context* match_context() {
  static const std::unique_ptr<pcre2_match_context, MatchContextFree> context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    if (c == nullptr) abort_computation("fatal runtime error: Allocation failure, aborting");
    pcre2_set_match_limit(c, kMatchLimit);
    pcre2_set_depth_limit(c, kDepthLimit);
    return std::unique_ptr<pcre2_match_context, MatchContextFree>(c);
  }();
  return context.get();
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// One compiled form searched in one text, any number of times. The text's
// UTF-8 is checked by the first search only: later ones start further on.
class Searcher {
 public:
  Searcher(const pcre2_code* code, std::string_view text)
      : code_(code), text_(text), data_(pcre2_match_data_create_from_pattern(code, nullptr)) {
    if (!data_) abort_computation("fatal runtime error: Allocation failure, aborting");
  }

  // Searches from byte `start`: true when a match was found (its spans are
  // then in spans()), false when none, or the engine's error.
  Result<bool> find(std::size_t start, std::uint32_t options) {
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(), start,
                         options | utf_checked_, data_.get(), match_context());
    if (rc == PCRE2_ERROR_NOMATCH) {
      utf_checked_ = PCRE2_NO_UTF_CHECK;
      return false;
    }
    if (rc < 0) return re_error(engine_message(rc));
    utf_checked_ = PCRE2_NO_UTF_CHECK;
    set_ = static_cast<std::size_t>(rc);
    return true;
  }

  std::pair<std::size_t, std::size_t> whole() const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_.get());
    return {v[0], v[1]};
  }

  // Groups 0 to group_count of the last match.
  std::vector<ByteSpan> spans(std::size_t group_count) const {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_.get());
    std::vector<ByteSpan> out(group_count + 1);
    for (std::size_t g = 0; g < set_ && g <= group_count; ++g)
      if (v[2 * g] != PCRE2_UNSET) out[g] = std::pair{v[2 * g], v[2 * g + 1]};
    return out;
  }

 private:
  const pcre2_code* code_;
  std::string_view text_;
  std::unique_ptr<pcre2_match_data, MatchDataFree> data_;
  std::uint32_t utf_checked_ = 0;
  std::size_t set_ = 0;  // groups below this number may be set
};

PyValue build_re_match(const PyValue& text, std::vector<ByteSpan> spans, const GroupNames& names) {
  auto match = std::make_unique<ReMatch>();
  match->text = text;
  match->spans = std::move(spans);
  match->group_names = names;
  return PyValue::adopt(Kind::Match, match.release());
}

// The byte offset of code point pos, clamped to the text.
std::size_t byte_offset(std::string_view text, std::int64_t pos) {
  std::size_t at = 0;
  for (std::int64_t k = 0; k < pos && at < text.size(); ++k) at += utf8_width(text, at);
  return at;
}

std::int64_t code_point_index(std::string_view text, std::size_t byte) {
  return static_cast<std::int64_t>(utf8_length(text.substr(0, byte)));
}

PyValue group_text(std::string_view text, const ByteSpan& span) {
  if (!span) return py_none();
  return py_str_new(text.substr(span->first, span->second - span->first));
}

// A replacement template, parsed once for all matches: literal text and group numbers.
using TemplatePiece = std::variant<std::string, std::size_t>;

// The group of a \g<name> reference: decimal digits with an optional "+" are
// a number, anything else a group name.
Result<std::size_t> template_group(std::string_view name, const RePattern& pattern) {
  std::string_view digits = name.substr(!name.empty() && name[0] == '+' ? 1 : 0);
  if (digits.empty() || !all_ascii_digits(digits)) {
    for (const auto& [group_name, group] : pattern.group_names)
      if (group_name == name) return group;
    return re_error("unknown group name '" + std::string(name) + "'");
  }
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  // Past 18 digits the number is beyond any group count; the message shows it whole.
  if (digits.size() > 18) return re_error("invalid group reference " + std::string(digits));
  std::size_t group = 0;
  for (char c : digits) group = group * 10 + static_cast<std::size_t>(c - '0');
  return group;
}

Result<std::vector<TemplatePiece>> parse_template(std::string_view tmpl, const RePattern& pattern) {
  std::vector<TemplatePiece> pieces;
  std::string literal;
  auto add_group = [&](std::size_t group) -> Status {
    if (group > pattern.group_count) return re_error("invalid group reference " + std::to_string(group));
    if (!literal.empty()) pieces.emplace_back(std::exchange(literal, {}));
    pieces.emplace_back(group);
    return {};
  };
  std::size_t i = 0;
  while (i < tmpl.size()) {
    char c = tmpl[i];
    if (c != '\\' || i + 1 == tmpl.size()) {
      literal += c;
      ++i;
      continue;
    }
    char next = tmpl[i + 1];
    if (is_ascii_digit(next)) {
      std::size_t group = static_cast<std::size_t>(next - '0');
      i += 2;
      if (i < tmpl.size() && is_ascii_digit(tmpl[i])) group = group * 10 + static_cast<std::size_t>(tmpl[i++] - '0');
      DWEM_TRY(add_group(group));
      continue;
    }
    if (next == 'g') {
      // The name begins after the code point that follows the g (its "<").
      std::size_t close = tmpl.find('>', i);
      if (close == std::string_view::npos) return re_error("missing >");
      if (close == i + 2) return re_error("missing <");  // "\g>": the name cannot begin
      std::size_t name = i + 2 + utf8_width(tmpl, i + 2);
      DWEM_ASSIGN(std::size_t group, template_group(tmpl.substr(name, close - name), pattern));
      DWEM_TRY(add_group(group));
      i = close + 1;
      continue;
    }
    static constexpr std::pair<char, char> kEscapes[] = {
        {'\\', '\\'}, {'a', '\a'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'},
    };
    auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](auto e) { return e.first == next; });
    if (escape != std::end(kEscapes)) {
      literal += escape->second;
      i += 2;
    } else if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
      return re_error(std::string("bad escape \\") + next);
    } else {
      literal += '\\';  // kept with the code point after it, which is copied next
      ++i;
    }
  }
  if (!literal.empty()) pieces.emplace_back(std::move(literal));
  return pieces;
}

void expand_template(BoundedText& out, const std::vector<TemplatePiece>& pieces, std::string_view text,
                     const std::vector<ByteSpan>& spans) {
  for (const TemplatePiece& piece : pieces) {
    if (const auto* literal = std::get_if<std::string>(&piece)) {
      out.append(*literal);
    } else if (const ByteSpan& span = spans[std::get<std::size_t>(piece)]) {
      out.append(text.substr(span->first, span->second - span->first));
    }
  }
}

// int: the group of that number; str: the named group; else Index.
Result<std::size_t> select_group(const ReMatch& match, const PyValue& selector) {
  if (selector.is(Kind::Int)) {
    std::int64_t g = selector.as_int();
    if (g >= 0 && static_cast<std::uint64_t>(g) < match.spans.size()) return static_cast<std::size_t>(g);
  } else if (selector.is(Kind::Str)) {
    for (const auto& [name, group] : match.group_names)
      if (name == selector.as_str()) return group;
  }
  return PyError::index();
}

}  // namespace

PyResult re_compile(std::string_view source) {
  PatternCache& cache = pattern_cache();
  {
    ReadBorrow read(cache.borrow);
    if (auto it = cache.patterns.find(source); it != cache.patterns.end()) return it->second;
  }
  DWEM_ASSIGN(std::string t, translate_pattern(source));
  auto forms = std::make_shared<CompiledForms>();
  DWEM_ASSIGN(forms->search, compile_pattern_form(t));
  DWEM_ASSIGN(forms->match, compile_pattern_form("\\A(?:" + t + ")"));
  DWEM_ASSIGN(forms->fullmatch, compile_pattern_form("\\A(?:" + t + ")\\z"));
  DWEM_ASSIGN(forms->end_anchored, compile_pattern_form("(?:" + t + ")\\z"));

  auto pattern = std::make_unique<RePattern>();
  pattern->source = source;
  std::uint32_t group_count = 0;
  pcre2_pattern_info(forms->search.get(), PCRE2_INFO_CAPTURECOUNT, &group_count);
  pattern->group_count = group_count;
  pattern->group_names = pattern_group_names(forms->search.get());
  pattern->forms = std::move(forms);
  PyValue value = PyValue::adopt(Kind::Pattern, pattern.release());

  WriteBorrow write(cache.borrow);
  cache.patterns.emplace(source, value);
  return value;
}

PyResult re_match(const PyValue& pattern, ReMode mode, const PyValue& text, std::int64_t pos) {
  const RePattern& p = pattern.payload<RePattern>();
  std::string_view s = text.as_str();
  std::size_t start = byte_offset(s, pos);
  const CompiledForms& forms = *p.forms;
  const pcre2_code* code = nullptr;
  std::uint32_t options = 0;
  if (start == 0) {
    code = mode == ReMode::Match ? forms.match.get() : mode == ReMode::Search ? forms.search.get() : forms.fullmatch.get();
  } else {
    // From a later position the unanchored forms run, so that look-behind and
    // "^" see the text before it; PCRE2_ANCHORED keeps only a match that
    // starts exactly there, which is the first one a search from there finds.
    code = mode == ReMode::Fullmatch ? forms.end_anchored.get() : forms.search.get();
    if (mode != ReMode::Search) options = PCRE2_ANCHORED;
  }
  Searcher searcher(code, s);
  DWEM_ASSIGN(bool found, searcher.find(start, options));
  if (!found) return py_none();
  return build_re_match(text, searcher.spans(p.group_count), p.group_names);
}

namespace {

// Calls visit(spans) for each successive non-overlapping match of the
// pattern in the str, in order, until visit gives false or gives an error;
// gives the first error (of the engine or of visit).
template <class Visit>
Status each_match(const PyValue& pattern, const PyValue& text, Visit visit) {
  const RePattern& p = pattern.payload<RePattern>();
  std::string_view s = text.as_str();
  Searcher searcher(p.forms->search.get(), s);
  std::optional<std::size_t> last_end;
  std::size_t from = 0;
  while (from <= s.size()) {
    DWEM_ASSIGN(bool found, searcher.find(from, 0));
    if (!found) break;
    auto [start, end] = searcher.whole();
    bool empty = start == end;
    // An empty match right where the previous one ended is not reported.
    if (!empty || last_end != end) {
      DWEM_ASSIGN(bool more, visit(searcher.spans(p.group_count)));
      if (!more) break;
    }
    last_end = end;
    from = !empty ? end : end < s.size() ? end + utf8_width(s, end) : s.size() + 1;
  }
  return {};
}

}  // namespace

Result<std::vector<MatchRecord>> re_find_all(const PyValue& pattern, const PyValue& text) {
  std::vector<MatchRecord> records;
  std::size_t bytes = 0;
  DWEM_TRY(each_match(pattern, text, [&](std::vector<ByteSpan> spans) -> Result<bool> {
    bytes += sizeof(MatchRecord) + spans.size() * sizeof(ByteSpan);
    if (!text_fits(bytes)) return too_large();
    records.push_back({text, std::move(spans)});
    return true;
  }));
  return records;
}

namespace {

std::size_t span_size(const ByteSpan& span) { return span ? span->second - span->first : 0; }

// The pieces of a split, built one at a time: a piece that would pass the
// size bound is refused.
class BoundedItems {
 public:
  // An existing value, which adds only its item.
  Status add(PyValue item) {
    DWEM_TRY(charge(sizeof(PyValue)));
    items_.push_back(std::move(item));
    return {};
  }
  // A new str of this text.
  Status add_text(std::string_view text) {
    DWEM_TRY(charge(new_str_item_bytes(text.size())));
    items_.push_back(py_str_new(text));
    return {};
  }
  std::vector<PyValue> take() { return std::move(items_); }

 private:
  Status charge(std::size_t bytes) {
    if (bytes > kMaxBuiltBytes - bytes_) return too_large();
    bytes_ += bytes;
    return {};
  }
  std::vector<PyValue> items_;
  std::size_t bytes_ = 0;
};

// The bytes that one match adds to a split: the piece before it and a str
// (or None) for each of its groups.
std::size_t split_bytes(std::size_t piece, const std::vector<ByteSpan>& spans) {
  std::size_t bytes = new_str_item_bytes(piece);
  for (std::size_t g = 1; g < spans.size(); ++g)
    bytes += spans[g] ? new_str_item_bytes(span_size(spans[g])) : sizeof(PyValue);
  return bytes;
}

// Calls visit(piece before the match, spans) for each match a split uses.
template <class Visit>
Status each_split(const PyValue& pattern, const PyValue& text, std::int64_t maxsplit, Visit visit) {
  std::size_t used = 0;
  std::size_t previous_end = 0;
  return each_match(pattern, text, [&](std::vector<ByteSpan> spans) -> Result<bool> {
    const std::size_t start = spans[0]->first, end = spans[0]->second;
    DWEM_TRY(visit(start - previous_end, previous_end, std::move(spans)));
    previous_end = end;
    ++used;
    return maxsplit <= 0 || used < static_cast<std::uint64_t>(maxsplit);
  });
}

}  // namespace

// A split that might pass the size bound (a long text: one piece per byte
// at most, and each group as long as the text) is first measured over its
// matches, so that it is refused before its pieces are made.
PyResult re_split(const PyValue& pattern, const PyValue& text, std::int64_t maxsplit) {
  std::string_view s = text.as_str();
  const std::size_t groups = pattern.payload<RePattern>().group_count;
  const std::size_t most_pieces = (s.size() + 2) * (groups + 1);
  if (most_pieces * new_str_item_bytes(0) + s.size() * (groups + 1) > kMaxBuiltBytes) {
    std::size_t bytes = 0, tail_start = 0;
    DWEM_TRY(each_split(pattern, text, maxsplit,
                        [&](std::size_t piece, std::size_t, std::vector<ByteSpan> spans) -> Status {
                          bytes += split_bytes(piece, spans);
                          tail_start = spans[0]->second;
                          if (!text_fits(bytes)) return too_large();
                          return {};
                        }));
    if (!text_fits(bytes + new_str_item_bytes(s.size() - tail_start))) return too_large();
  }
  BoundedItems pieces;
  std::size_t tail_start = 0;
  DWEM_TRY(each_split(pattern, text, maxsplit,
                      [&](std::size_t piece, std::size_t from, std::vector<ByteSpan> spans) -> Status {
                        DWEM_TRY(pieces.add_text(s.substr(from, piece)));
                        for (std::size_t g = 1; g < spans.size(); ++g) {
                          if (const ByteSpan& span = spans[g]) {
                            DWEM_TRY(pieces.add_text(s.substr(span->first, span_size(span))));
                          } else {
                            DWEM_TRY(pieces.add(py_none()));
                          }
                        }
                        tail_start = spans[0]->second;
                        return {};
                      }));
  DWEM_TRY(pieces.add_text(s.substr(tail_start)));
  return py_list_new(pieces.take());
}

namespace {

// The size of a template's expansion for one match.
std::size_t expansion_size(const std::vector<TemplatePiece>& pieces, const std::vector<ByteSpan>& spans) {
  std::size_t size = 0;
  for (const TemplatePiece& piece : pieces) {
    if (const auto* literal = std::get_if<std::string>(&piece))
      size += literal->size();
    else
      size += span_size(spans[std::get<std::size_t>(piece)]);
  }
  return size;
}

// Whether a substitution with this template fits the size bound whatever
// the matches are: at most one match per byte and one more, each expanded
// with every group reference as long as the whole text.
bool surely_fits(const std::vector<TemplatePiece>& pieces, std::size_t text_size) {
  std::size_t largest = 0;
  for (const TemplatePiece& piece : pieces)
    largest += std::holds_alternative<std::string>(piece) ? std::get<std::string>(piece).size() : text_size;
  std::size_t expansions = 0;
  return !__builtin_mul_overflow(largest, text_size + 1, &expansions) && text_fits(text_size + expansions);
}

// The size of the substitution, counted over the matches without building
// it; too_large() as soon as it passes the bound.
Status check_substituted_size(const PyValue& pattern, const PyValue& text,
                              const std::vector<TemplatePiece>& pieces) {
  std::size_t size = text.as_str().size();
  return each_match(pattern, text, [&](const std::vector<ByteSpan>& spans) -> Result<bool> {
    size += expansion_size(pieces, spans) - span_size(spans[0]);
    if (!text_fits(size)) return too_large();
    return true;
  });
}

}  // namespace

// With a template, a substitution that might pass the size bound is first
// measured over its matches, so that it is refused before anything is
// written; with a function, whose results are known only by calling it, the
// text stops as soon as it passes the bound.
PyResult re_sub(const PyValue& pattern, const PyValue& repl, const PyValue& text) {
  const RePattern& p = pattern.payload<RePattern>();
  std::string_view s = text.as_str();
  // The template's errors count only at the first match, so that a text
  // without one gives itself back whatever repl is.
  std::optional<Result<std::vector<TemplatePiece>>> pieces;
  if (repl.is(Kind::Str)) {
    pieces = parse_template(repl.as_str(), p);
    if (pieces->ok() && !surely_fits(pieces->value(), s.size()))
      DWEM_TRY(check_substituted_size(pattern, text, pieces->value()));
  }
  BoundedText out;
  std::size_t previous_end = 0;
  bool matched = false;
  DWEM_TRY(each_match(pattern, text, [&](std::vector<ByteSpan> spans) -> Result<bool> {
    if (!matched) {
      if (pieces && !pieces->ok()) return pieces->error();
      if (!pieces && !repl.is(Kind::Function)) return PyError::type("repl must be a str or a function");
      matched = true;
    }
    auto [start, end] = *spans[0];
    out.append(s.substr(previous_end, start - previous_end));
    if (pieces) {
      expand_template(out, pieces->value(), s, spans);
    } else {
      PyValue match = build_re_match(text, std::move(spans), p.group_names);
      DWEM_ASSIGN(PyValue replacement, repl.payload<FunctionObject>().call(std::span(&match, 1)));
      DWEM_ASSIGN(std::string replacement_text, py_str_checked(replacement));
      out.append(replacement_text);
    }
    previous_end = end;
    if (out.passed()) return too_large();
    return true;
  }));
  if (!matched) return text;
  out.append(s.substr(previous_end));
  DWEM_ASSIGN(std::string result, std::move(out).take());
  return py_str_new(result);
}

PyResult re_match_group(const PyValue& match, const PyValue& selector) {
  const ReMatch& m = match.payload<ReMatch>();
  DWEM_ASSIGN(std::size_t group, select_group(m, selector));
  return group_text(m.text.as_str(), m.spans[group]);
}

PyResult re_match_method(const PyValue& match, std::string_view name, std::span<const PyValue> args) {
  const ReMatch& m = match.payload<ReMatch>();
  std::string_view text = m.text.as_str();
  if (name == "group") {
    if (args.empty()) return group_text(text, m.spans[0]);
    if (args.size() == 1) return re_match_group(match, args[0]);
    std::vector<PyValue> groups;
    for (const PyValue& selector : args) {
      DWEM_ASSIGN(PyValue group, re_match_group(match, selector));
      groups.push_back(std::move(group));
    }
    return py_tuple_new(std::move(groups));
  }
  if (name == "groups") {
    PyValue missing = args.empty() ? py_none() : args[0];
    std::vector<PyValue> groups;
    for (std::size_t g = 1; g < m.spans.size(); ++g) groups.push_back(m.spans[g] ? group_text(text, m.spans[g]) : missing);
    return py_tuple_new(std::move(groups));
  }
  if (name == "start" || name == "end" || name == "span") {
    std::size_t group = 0;
    if (!args.empty()) {
      DWEM_ASSIGN(group, select_group(m, args[0]));
    }
    std::int64_t start = -1, end = -1;
    if (const ByteSpan& span = m.spans[group]) {
      start = code_point_index(text, span->first);
      end = start + code_point_index(text.substr(span->first), span->second - span->first);
    }
    if (name == "start") return py_int_new(start);
    if (name == "end") return py_int_new(end);
    return py_tuple_new({py_int_new(start), py_int_new(end)});
  }
  return PyError::unsupported("Match." + std::string(name));
}

}  // namespace dwem
