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

#include "base/ascii.h"
#include "base/text_search.h"
#include "base/utf8.h"
#include "py/text.h"

namespace dwem {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

// Whether a form runs on PCRE2's JIT, which is tried the first time the form
// is searched. A pattern lives in one thread's cache, so no lock guards it.
enum class Jit : std::uint8_t { Untried, Ready, Unavailable };

struct Form {
  Code code;
  mutable Jit jit = Jit::Untried;
};

// How the steps of a match are counted (see StepMeter). A short pattern
// without repetition, alternation or back reference needs no counting; other
// patterns carry callouts after the items that may repeat or backtrack, and
// one too large to read by item carries one at each start position.
enum class Counting { None, Items, Starts };

// The translated text T compiled as search (T), match (\A(?:T)), fullmatch
// (\A(?:T)\z) and end-anchored ((?:T)\z).
struct CompiledForms {
  Form search, match, fullmatch, end_anchored;
  Counting counting = Counting::None;
  // The pattern's size in items, a counted repetition weighing its least
  // count; the length of T when it is counted at its start positions.
  std::uint64_t weight = 1;
  // The text that the pattern matches, for a pattern without any
  // metacharacter: it is then found by text search, without the engine.
  std::optional<std::string> literal;
};

namespace {

// PCRE2's own default match limit, which holds at each start position: a
// catastrophic backtracker such as (a+)+$ meets it within a fraction of a
// second. Backtracking that goes deep (a loop over a long quoted text) keeps
// its frames on the heap up to the heap limit in the interpreter, and on a
// stack of its own in the JIT: 32 KB of the machine stack first, then, for
// the search that needs more, one of up to kJitStackBytes.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 10'000'000;
constexpr PCRE2_SIZE kHeapLimitKib = 1'000'000;
constexpr std::size_t kJitStackBytes = std::size_t{512} << 20;

// The callouts that instrument a pattern: after an item that may repeat,
// ends a group of alternatives or is not known to take one step (the meter
// reads how far the match moved since the previous callout), before a back
// reference (which compares as many bytes as its group holds), and at each
// start position of a pattern too large to instrument by item.
constexpr std::uint32_t kAfterItem = 1;
constexpr std::uint32_t kBeforeBackReference = 2;
constexpr std::uint32_t kAtStart = 3;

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

// Counts of steps, kept from wrapping around.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// The least count of a counted repetition that ends an item ("x{3,}"), 1 otherwise.
std::uint64_t least_repetitions(std::string_view item) {
  std::size_t open = item.rfind('{');
  if (open == std::string_view::npos || open == 0 || item[open - 1] == '\\') return 1;
  std::uint64_t count = 0;
  std::size_t i = open + 1;
  for (; i < item.size() && is_ascii_digit(item[i]) && count < 1'000'000; ++i)
    count = count * 10 + static_cast<std::uint64_t>(item[i] - '0');
  return i > open + 1 && count > 0 ? count : 1;
}

bool is_back_reference(std::string_view item) {
  if (item.starts_with("(?P=")) return true;
  if (item.size() < 2 || item[0] != '\\') return false;
  return (is_ascii_digit(item[1]) && item[1] != '0') || item[1] == 'g' || item[1] == 'k';
}

// \C could end a match inside a code point; Python has no such escape.
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C;

Result<Form> compile_pattern_form(const std::string& text) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), kCompileOptions,
                                   &error, &offset, nullptr);
  if (code == nullptr) return re_error(engine_message(error));
  return Form{Code(code)};
}

// One item of a pattern as PCRE2 reads it: its offset and length in the text.
struct Item {
  std::size_t at;
  std::size_t size;
};

int note_item(pcre2_callout_enumerate_block* block, void* items) {
  static_cast<std::vector<Item>*>(items)->push_back({block->pattern_position, block->next_item_length});
  return 0;
}

// The items of t in order, read by PCRE2 itself (its automatic callouts stand
// before each one); none when t with those callouts is too large to compile,
// or quotes text with \Q, where an item boundary can lie inside the quote.
std::optional<std::vector<Item>> read_items(const std::string& t) {
  if (t.find("\\Q") != std::string::npos) return std::nullopt;
  int error = 0;
  PCRE2_SIZE offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), kCompileOptions | PCRE2_AUTO_CALLOUT,
                          &error, &offset, nullptr));
  if (!code) return std::nullopt;
  std::vector<Item> items;
  pcre2_callout_enumerate(code.get(), &note_item, &items);
  // A group repeated a counted number of times lists its items once a copy.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at < b.at; });
  items.erase(std::unique(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.at == b.at; }),
              items.end());
  return items;
}

// An option setting such as "(?i)", blanks after it included.
bool is_option_setting(std::string_view item) {
  while (!item.empty() && (item.back() == ' ' || item.back() == '\n' || item.back() == '\t')) item.remove_suffix(1);
  if (item.size() < 3 || !item.starts_with("(?") || item.back() != ')') return false;
  return std::all_of(item.begin() + 2, item.end() - 1,
                     [](char c) { return is_ascii_letter(static_cast<unsigned char>(c)) || c == '-' || c == '^'; });
}

enum class ItemKind {
  Step,         // one step at most: a code point, a class, an escape of one code point or position
  Opens,        // a group, an assertion or a condition begins
  Alternative,  // "|"
  Closes,       // ")"
  Counted,      // anything else: a repetition, a group's end repeated, a reference, a call
};

ItemKind item_kind(std::string_view item) {
  if (item == "|") return ItemKind::Alternative;
  if (item == ")") return ItemKind::Closes;
  if (item.starts_with("(?(") || (item.starts_with('(') && item.find(')') == std::string_view::npos))
    return ItemKind::Opens;
  if (is_option_setting(item)) return ItemKind::Step;
  if (item.size() == utf8_width(item, 0) && item != ")") return ItemKind::Step;
  if (item[0] == '\\' && item.size() == 1 + utf8_width(item, 1)) {
    // \X takes a whole grapheme cluster, and digits, g and k reach back.
    const char e = item[1];
    return (is_ascii_letter(static_cast<unsigned char>(e)) || is_ascii_digit(e)) && std::string_view("dDsSwWbBAzGhHvVnrtfaeRN").find(e) == std::string_view::npos
               ? ItemKind::Counted
               : ItemKind::Step;
  }
  if (item.size() >= 2 && item.front() == '[' && item.back() == ']') return ItemKind::Step;
  return ItemKind::Counted;
}

// T with its callouts, and its weight.
struct Instrumented {
  std::string text;
  std::uint64_t weight = 1;
  bool counts = false;
};

// Places a callout after every item that can take more than one step per
// try, or be tried again on backtracking: repetitions, groups of
// alternatives, references, calls and anything not known to be one step.
// Between two callouts a match then does at most one pass over the items
// of T, so the callouts that fire (and the bytes they see the match move)
// measure the work to within the pattern's size. Alternatives themselves
// carry none: a list of words tried at every position fires a callout only
// when a word matches.
Instrumented instrument(const std::string& t, const std::vector<Item>& items) {
  std::vector<std::pair<std::size_t, std::uint32_t>> callouts;  // (offset in t, callout number)
  std::vector<bool> alternatives{false};  // per open group, whether it has "|"; the pattern's own first
  std::uint64_t weight = 0;
  for (const Item& item : items) {
    const std::string_view text = std::string_view(t).substr(item.at, item.size);
    if (text.empty()) continue;
    weight = saturating_add(weight, least_repetitions(text));
    bool after = false;
    switch (item_kind(text)) {
      case ItemKind::Step: break;
      case ItemKind::Opens: alternatives.push_back(false); break;
      case ItemKind::Alternative: alternatives.back() = true; break;
      case ItemKind::Closes:
        // A close that the reading cannot pair is counted.
        after = alternatives.size() == 1 || alternatives.back();
        if (alternatives.size() > 1) alternatives.pop_back();
        break;
      case ItemKind::Counted:
        after = true;
        if (text.starts_with(')') && alternatives.size() > 1) alternatives.pop_back();
        break;
    }
    if (is_back_reference(text)) callouts.emplace_back(item.at, kBeforeBackReference);
    if (after) callouts.emplace_back(item.at + item.size, kAfterItem);
  }
  std::stable_sort(callouts.begin(), callouts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Instrumented out;
  out.weight = std::max<std::uint64_t>(weight, 1);
  out.counts = !callouts.empty();
  std::size_t copied = 0;
  for (const auto& [at, number] : callouts) {
    out.text.append(t, copied, at - copied);
    out.text += "(?C" + std::to_string(number) + ")";
    copied = at;
  }
  out.text.append(t, copied);
  return out;
}

// Whether a pattern (Python's text) is short and made of single-step items
// only: literal code points, ".", anchors, classes and escapes that stand for
// one code point or a position. Each start position then takes at most a
// step per byte of the pattern.
bool needs_no_counting(std::string_view src) {
  constexpr std::size_t kLongest = 32;
  if (src.size() > kLongest) return false;
  std::size_t i = 0;
  while (i < src.size()) {
    char c = src[i++];
    if (c == '\\') {
      if (i == src.size()) return false;
      char e = src[i++];
      // Digits, g and k name back references; other letters outside this
      // set may be PCRE2's own items.
      bool letter = (e | 0x20) >= 'a' && (e | 0x20) <= 'z';
      if (is_ascii_digit(e) || (letter && std::string_view("dDsSwWbBAZ").find(e) == std::string_view::npos))
        return false;
    } else if (c == '[') {
      if (i < src.size() && src[i] == '^') ++i;
      if (i < src.size() && src[i] == ']') ++i;
      while (i < src.size() && src[i] != ']') i += src[i] == '\\' ? 2 : 1;
      if (i >= src.size()) return false;
      ++i;
    } else if (std::string_view("*+?{|()").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The four forms of the instrumented text t.
Result<std::shared_ptr<CompiledForms>> compile_forms(const std::string& t, Counting counting,
                                                     std::uint64_t weight) {
  auto forms = std::make_shared<CompiledForms>();
  forms->counting = counting;
  forms->weight = weight;
  DWEM_ASSIGN(forms->search, compile_pattern_form(t));
  DWEM_ASSIGN(forms->match, compile_pattern_form("\\A(?:" + t + ")"));
  DWEM_ASSIGN(forms->fullmatch, compile_pattern_form("\\A(?:" + t + ")\\z"));
  DWEM_ASSIGN(forms->end_anchored, compile_pattern_form("(?:" + t + ")\\z"));
  return forms;
}

// The forms of the translated text t, with the counting its pattern needs.
// A pattern that does not compile gives the engine's error for its plain
// forms, whatever the callouts would add.
Result<std::shared_ptr<CompiledForms>> compile_counted_forms(std::string_view source, const std::string& t) {
  if (needs_no_counting(source)) return compile_forms(t, Counting::None, 1);
  if (std::optional<std::vector<Item>> items = read_items(t)) {
    Instrumented counted = instrument(t, *items);
    auto forms = compile_forms(counted.text, counted.counts ? Counting::Items : Counting::None, counted.weight);
    if (forms.ok()) return forms;
  }
  DWEM_TRY(compile_forms(t, Counting::None, 1));
  // Too large for callouts by item: one at each start position, after
  // which the whole text may be tried.
  return compile_forms("(?C" + std::to_string(kAtStart) + ")" + t, Counting::Starts,
                       std::max<std::size_t>(t.size(), 1));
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

// The steps one operation may take in all: a base, and kStepsPerItemByte
// for each item of the pattern and byte of the text, the bound of an engine
// that tries each item a few times at each byte. Once they are spent the
// operation is refused with the engine's own limit error, however the steps
// are spread over start positions and successive matches. A callout is a
// step; a byte that the match moved over since the previous callout, or that
// a back reference compares, costs an eighth of one. The meter counts in
// eighths.
constexpr std::uint64_t kStepsBase = 50'000'000;
constexpr std::uint64_t kStepsPerItemByte = 4;
constexpr std::uint64_t kEighths = 8;

class StepMeter {
 public:
  StepMeter(std::uint64_t weight, std::size_t text_size)
      : weight_(weight),
        left_(saturating_mul(kEighths, saturating_add(kStepsBase, saturating_mul(kStepsPerItemByte,
                                                                                  saturating_mul(weight, text_size))))) {}

  static int callout(pcre2_callout_block* block, void* meter) {
    return static_cast<StepMeter*>(meter)->charge(*block);
  }

 private:
  int charge(const pcre2_callout_block& block) {
    std::uint64_t eighths = 0;
    if (block.callout_number == kAtStart) {
      eighths = saturating_mul(kEighths, weight_);
    } else {
      if (block.callout_flags & PCRE2_CALLOUT_STARTMATCH) last_ = block.start_match;
      const std::size_t at = block.current_position;
      eighths = kEighths + (at > last_ ? at - last_ : last_ - at);
      last_ = at;
      if (block.callout_number == kBeforeBackReference) {
        std::uint64_t longest = 0;
        for (std::uint32_t g = 1; g < block.capture_top; ++g) {
          const PCRE2_SIZE from = block.offset_vector[2 * g], to = block.offset_vector[2 * g + 1];
          if (from != PCRE2_UNSET && to > from) longest = std::max<std::uint64_t>(longest, to - from);
        }
        eighths += std::min<std::uint64_t>(longest, block.subject_length - at);
      }
    }
    if (eighths > left_) {
      left_ = 0;
      return PCRE2_ERROR_MATCHLIMIT;
    }
    left_ -= eighths;
    return 0;
  }

  std::uint64_t weight_;
  std::uint64_t left_;
  std::size_t last_ = 0;  // where the previous callout of this start position stood
};

struct MatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// PCRE2's limits and the step meter of the operation when its pattern counts steps.
std::unique_ptr<pcre2_match_context, MatchContextFree> match_context(StepMeter* meter) {
  std::unique_ptr<pcre2_match_context, MatchContextFree> context(pcre2_match_context_create(nullptr));
  if (!context) abort_computation("fatal runtime error: Allocation failure, aborting");
  pcre2_set_match_limit(context.get(), kMatchLimit);
  pcre2_set_depth_limit(context.get(), kDepthLimit);
  pcre2_set_heap_limit(context.get(), kHeapLimitKib);
  if (meter != nullptr) pcre2_set_callout(context.get(), &StepMeter::callout, meter);
  return context;
}

// Off in tests that hold the JIT and the text search of literal patterns
// against PCRE2's interpreter.
thread_local bool fast_paths = true;

// The group spans of the last match of a Searcher, read in place.
class MatchView {
 public:
  MatchView(const PCRE2_SIZE* ovector, std::size_t set) : v_(ovector), set_(set) {}
  std::pair<std::size_t, std::size_t> whole() const { return {v_[0], v_[1]}; }
  ByteSpan group(std::size_t g) const {
    if (g >= set_ || v_[2 * g] == PCRE2_UNSET) return std::nullopt;
    return std::pair{v_[2 * g], v_[2 * g + 1]};
  }
  // Groups 0 to group_count.
  std::vector<ByteSpan> spans(std::size_t group_count) const {
    std::vector<ByteSpan> out(group_count + 1);
    for (std::size_t g = 0; g < set_ && g <= group_count; ++g) out[g] = group(g);
    return out;
  }

 private:
  const PCRE2_SIZE* v_;
  std::size_t set_;  // groups below this number may be set
};

// The first search checks the text's UTF-8 (from its start offset on) as
// PCRE2 does, and later ones skip the check: they start further on. A literal
// pattern is checked the same way, by the empty pattern, and then found by
// text search.
Status check_utf(std::string_view text, std::size_t start, pcre2_match_data* data) {
  static const Code empty = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(""), 0, kCompileOptions, &error, &offset, nullptr));
    if (!code) abort_computation("fatal runtime error: Allocation failure, aborting");
    return code;
  }();
  int rc = pcre2_match(empty.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, PCRE2_ANCHORED,
                       data, nullptr);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) return re_error(engine_message(rc));
  return {};
}

// A pattern searched in one text in one mode, any number of times, within
// one operation's steps.
class Searcher {
 public:
  Searcher(const CompiledForms& forms, ReMode mode, std::string_view text)
      : forms_(forms), mode_(mode), text_(text),
        literal_(forms.literal && fast_paths ? &*forms.literal : nullptr),
        data_(pcre2_match_data_create_from_pattern(forms.search.code.get(), nullptr)),
        meter_(forms.weight, text.size()),
        context_(match_context(forms.counting == Counting::None ? nullptr : &meter_)) {
    if (!data_) abort_computation("fatal runtime error: Allocation failure, aborting");
    if (literal_) search_.emplace(*literal_);
  }
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  // Searches from byte `start`: true when a match was found (its spans are
  // then in last()), false when none, or the engine's error. Search takes the
  // first match from there on; match and fullmatch only one that starts there.
  Result<bool> find(std::size_t start) {
    if (literal_) return find_literal(start);
    const Form* form = &forms_.search;
    std::uint32_t options = 0;
    if (mode_ != ReMode::Search && start == 0) {
      form = mode_ == ReMode::Match ? &forms_.match : &forms_.fullmatch;
    } else if (mode_ != ReMode::Search) {
      // From a later position the unanchored forms run, so that look-behind
      // and "^" see the text before it; PCRE2_ANCHORED keeps only a match
      // that starts exactly there.
      if (mode_ == ReMode::Fullmatch) form = &forms_.end_anchored;
      options = PCRE2_ANCHORED;
    }
    int rc = run(*form, start, options | utf_checked_);
    if (rc == PCRE2_ERROR_NOMATCH) {
      utf_checked_ = PCRE2_NO_UTF_CHECK;
      return false;
    }
    if (rc < 0) return re_error(engine_message(rc));
    utf_checked_ = PCRE2_NO_UTF_CHECK;
    set_ = static_cast<std::size_t>(rc);
    return true;
  }

  MatchView last() const {
    if (set_ == 0) return MatchView(literal_span_, 1);
    return MatchView(pcre2_get_ovector_pointer(data_.get()), set_);
  }

 private:
  Result<bool> find_literal(std::size_t start) {
    if (utf_checked_ == 0) {
      DWEM_TRY(check_utf(text_, start, data_.get()));
      utf_checked_ = PCRE2_NO_UTF_CHECK;
    }
    const std::string_view rest = text_.substr(start);
    std::size_t at = std::string_view::npos;
    if (mode_ == ReMode::Search) {
      at = search_->find(text_, start);
    } else if (mode_ == ReMode::Match ? rest.starts_with(*literal_) : rest == *literal_) {
      at = start;
    }
    if (at == std::string_view::npos) return false;
    literal_span_[0] = at;
    literal_span_[1] = at + literal_->size();
    set_ = 0;
    return true;
  }

  // One search on the JIT where it compiles, else the interpreter. A search
  // that outgrows the JIT's first stack runs again on a large one, charged
  // only once.
  int run(const Form& form, std::size_t start, std::uint32_t options) {
    if (!fast_paths) {
      options |= PCRE2_NO_JIT;
    } else if (form.jit == Jit::Untried) {
      form.jit = pcre2_jit_compile(form.code.get(), PCRE2_JIT_COMPLETE) == 0 ? Jit::Ready : Jit::Unavailable;
    }
    const StepMeter before = meter_;
    int rc = match(form, start, options);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !jit_stack_) {
      jit_stack_.reset(pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr));
      if (jit_stack_) {
        pcre2_jit_stack_assign(context_.get(), nullptr, jit_stack_.get());
        meter_ = before;
        rc = match(form, start, options);
      }
    }
    // The JIT's stack holds what the interpreter's depth limit bounds.
    return rc == PCRE2_ERROR_JIT_STACKLIMIT ? PCRE2_ERROR_DEPTHLIMIT : rc;
  }

  int match(const Form& form, std::size_t start, std::uint32_t options) {
    return pcre2_match(form.code.get(), reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(), start, options,
                       data_.get(), context_.get());
  }

  const CompiledForms& forms_;
  ReMode mode_;
  std::string_view text_;
  const std::string* literal_;
  std::optional<TextSearch> search_;
  PCRE2_SIZE literal_span_[2] = {0, 0};
  std::unique_ptr<pcre2_match_data, MatchDataFree> data_;
  StepMeter meter_;
  std::unique_ptr<pcre2_match_context, MatchContextFree> context_;
  std::unique_ptr<pcre2_jit_stack, JitStackFree> jit_stack_;
  std::uint32_t utf_checked_ = 0;
  std::size_t set_ = 0;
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
                     const MatchView& match) {
  for (const TemplatePiece& piece : pieces) {
    if (const auto* literal = std::get_if<std::string>(&piece)) {
      out.append(*literal);
    } else if (const ByteSpan span = match.group(std::get<std::size_t>(piece))) {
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
  DWEM_ASSIGN(std::shared_ptr<CompiledForms> forms, compile_counted_forms(source, t));
  if (source.find_first_of("\\.^$*+?{}[]|()") == std::string_view::npos) forms->literal = source;

  auto pattern = std::make_unique<RePattern>();
  pattern->source = source;
  std::uint32_t group_count = 0;
  pcre2_pattern_info(forms->search.code.get(), PCRE2_INFO_CAPTURECOUNT, &group_count);
  pattern->group_count = group_count;
  pattern->group_names = pattern_group_names(forms->search.code.get());
  pattern->forms = std::move(forms);
  PyValue value = PyValue::adopt(Kind::Pattern, pattern.release());

  WriteBorrow write(cache.borrow);
  cache.patterns.emplace(source, value);
  return value;
}

PyResult re_match(const PyValue& pattern, ReMode mode, const PyValue& text, std::int64_t pos) {
  const RePattern& p = pattern.payload<RePattern>();
  std::string_view s = text.as_str();
  Searcher searcher(*p.forms, mode, s);
  DWEM_ASSIGN(bool found, searcher.find(byte_offset(s, pos)));
  if (!found) return py_none();
  return build_re_match(text, searcher.last().spans(p.group_count), p.group_names);
}

namespace {

// Calls visit(match) for each successive non-overlapping match of the
// pattern in the str, in order, until visit gives false or gives an error;
// gives the first error (of the engine or of visit). All the matches share
// the steps of one operation.
template <class Visit>
Status each_match(const PyValue& pattern, const PyValue& text, Visit visit) {
  const RePattern& p = pattern.payload<RePattern>();
  std::string_view s = text.as_str();
  Searcher searcher(*p.forms, ReMode::Search, s);
  std::optional<std::size_t> last_end;
  std::size_t from = 0;
  while (from <= s.size()) {
    DWEM_ASSIGN(bool found, searcher.find(from));
    if (!found) break;
    const MatchView match = searcher.last();
    auto [start, end] = match.whole();
    bool empty = start == end;
    // An empty match right where the previous one ended is not reported.
    if (!empty || last_end != end) {
      DWEM_ASSIGN(bool more, visit(match));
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
  const std::size_t group_count = pattern.payload<RePattern>().group_count;
  DWEM_TRY(each_match(pattern, text, [&](const MatchView& match) -> Result<bool> {
    bytes += sizeof(MatchRecord) + (group_count + 1) * sizeof(ByteSpan);
    if (!text_fits(bytes)) return too_large();
    records.push_back({text, match.spans(group_count)});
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
  const std::size_t group_count = pattern.payload<RePattern>().group_count;
  return each_match(pattern, text, [&](const MatchView& match) -> Result<bool> {
    std::vector<ByteSpan> spans = match.spans(group_count);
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
std::size_t expansion_size(const std::vector<TemplatePiece>& pieces, const MatchView& match) {
  std::size_t size = 0;
  for (const TemplatePiece& piece : pieces) {
    if (const auto* literal = std::get_if<std::string>(&piece))
      size += literal->size();
    else
      size += span_size(match.group(std::get<std::size_t>(piece)));
  }
  return size;
}

}  // namespace

// With a template, the substitution is refused at the first match where
// what is written, this match's expansion and the rest of the text pass the
// size bound: the size of the whole result as far as the matches so far
// tell, so that it is refused before the text grows past the bound. With a
// function, whose results are known only by calling it, the text stops as
// soon as it passes the bound.
PyResult re_sub(const PyValue& pattern, const PyValue& repl, const PyValue& text) {
  const RePattern& p = pattern.payload<RePattern>();
  std::string_view s = text.as_str();
  // The template's errors count only at the first match, so that a text
  // without one gives itself back whatever repl is.
  std::optional<Result<std::vector<TemplatePiece>>> pieces;
  if (repl.is(Kind::Str)) pieces = parse_template(repl.as_str(), p);
  BoundedText out;
  std::size_t previous_end = 0;
  bool matched = false;
  DWEM_TRY(each_match(pattern, text, [&](const MatchView& match) -> Result<bool> {
    if (!matched) {
      if (pieces && !pieces->ok()) return pieces->error();
      if (!pieces && !repl.is(Kind::Function)) return PyError::type("repl must be a str or a function");
      matched = true;
    }
    auto [start, end] = match.whole();
    if (start > previous_end) out.append(s.substr(previous_end, start - previous_end));
    if (pieces) {
      // An empty template only shortens the text.
      const std::vector<TemplatePiece>& expansion = pieces->value();
      if (!expansion.empty()) {
        if (!out.room_for(expansion_size(expansion, match) + (s.size() - end))) return too_large();
        expand_template(out, expansion, s, match);
      }
    } else {
      PyValue value = build_re_match(text, match.spans(p.group_count), p.group_names);
      DWEM_ASSIGN(PyValue replacement, repl.payload<FunctionObject>().call(std::span(&value, 1)));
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

void re_set_fast_paths(bool on) { fast_paths = on; }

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
