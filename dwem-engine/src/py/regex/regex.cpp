// Python's regular expressions on PCRE2: the four compiled forms of a
// pattern, the per-thread pattern cache, the successive-match iteration,
// split, substitution and the methods of match objects. Not for: the
// translation of Python's syntax (translate.cpp), the callouts placed to
// count a match's work (instrument.cpp) and the meter that counts it
// (meter.cpp), the pattern and match method families (methods_symbolic.cpp).
#include "py/regex/regex.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/ascii.h"
#include "base/text_search.h"
#include "base/utf8.h"
#include "py/regex/engine.h"
#include "py/regex/instrument.h"
#include "py/regex/linear.h"
#include "py/regex/meter.h"
#include "py/regex/translate.h"
#include "py/text.h"

namespace dwem {

namespace {

// Backtracking that goes deep (a loop over a long quoted text) keeps its
// frames on the heap up to the heap limit in the interpreter, and on a stack
// of its own in the JIT: 32 KB of the machine stack first, then, for the
// search that needs more, one of up to kJitStackBytes.
constexpr std::uint32_t kDepthLimit = 10'000'000;
constexpr PCRE2_SIZE kHeapLimitKib = 1'000'000;
constexpr std::size_t kJitStackBytes = std::size_t{512} << 20;
// A frame of the interpreter holds the offsets of every capture group, so
// with many groups a shallow match fills the heap, and copying and faulting
// in a gigabyte of frames takes seconds within one match, where no callout
// can stop it: such a pattern gets a twentieth of the heap.
constexpr std::size_t kManyGroups = 512;
constexpr PCRE2_SIZE kManyGroupsHeapLimitKib = 50'000;

bool all_ascii_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_ascii_digit); }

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

// Per thread: a pattern text is translated and compiled once while it is
// among the last kCachedPatterns compiled, as CPython's cache keeps 512; the
// oldest is dropped first, so that many distinct patterns cannot grow the
// process without bound. A pattern that a value still holds lives on.
constexpr std::size_t kCachedPatterns = 512;
// A search on RE2 takes at least as long as a few callouts: each counts
// for this many looks at the clock.
constexpr std::uint32_t kLinearLooks = 8;

// What an operation's searches on RE2 may read before PCRE2 takes the rest.
std::uint64_t read_allowance(std::size_t text_size) {
  return saturating_add(kLinearReadBase, saturating_mul(kLinearReadsPerByte, text_size));
}
struct PatternCache {
  using Patterns = std::map<std::string, PyValue, std::less<>>;
  Patterns patterns;
  std::deque<Patterns::iterator> order;  // oldest first
  BorrowState borrow;
};
PatternCache& pattern_cache() {
  thread_local PatternCache cache;
  return cache;
}


// PCRE2's limits and the step meter of the operation when its pattern counts steps.
std::unique_ptr<pcre2_match_context, MatchContextFree> match_context(const CompiledForms& forms, StepMeter* meter) {
  std::unique_ptr<pcre2_match_context, MatchContextFree> context(pcre2_match_context_create(nullptr));
  if (!context) abort_computation("fatal runtime error: Allocation failure, aborting");
  pcre2_set_match_limit(context.get(), start_match_limit(forms));
  pcre2_set_depth_limit(context.get(), kDepthLimit);
  pcre2_set_heap_limit(context.get(), forms.group_count < kManyGroups ? kHeapLimitKib : kManyGroupsHeapLimitKib);
  if (meter != nullptr) pcre2_set_callout(context.get(), StepMeter::callout_for(forms), meter);
  return context;
}

// Off in tests that hold the JIT, the text search of literal patterns and
// the linear-time engine against PCRE2's interpreter; the second only the
// linear-time engine against PCRE2.
thread_local bool fast_paths = true;
thread_local LinearUse linear_use = LinearUse::AsChosen;
thread_local std::uint64_t last_steps = 0;
thread_local double clock_scale = 1;
std::atomic<double> clock_factor = 1;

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
    Code code = compile_code("", 0, error);
    if (!code) abort_computation("fatal runtime error: Allocation failure, aborting");
    return code;
  }();
  int rc = pcre2_match(empty.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, PCRE2_ANCHORED,
                       data, nullptr);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) return re_error(engine_message(rc));
  return {};
}

// A pattern searched in one text in one mode, any number of times, within
// one operation's steps. `wanted`: the groups whose spans are read, group 0
// counted (the linear-time engine finds no more than it is asked for).
class Searcher {
 public:
  Searcher(const CompiledForms& forms, ReMode mode, std::string_view text, std::size_t wanted = SIZE_MAX)
      : forms_(forms), mode_(mode), text_(text),
        literal_(forms.literal && fast_paths ? &*forms.literal : nullptr),
        linear_(literal_ == nullptr && fast_paths && linear_use != LinearUse::Never ? forms.linear_engine.get()
                                                                                     : nullptr),
        linear_now_(linear_ != nullptr &&
                    (linear_use == LinearUse::Always || (forms.size >= kLinearFirstBytes &&
                                                         !linear_->dfa_may_outgrow() && !linear_->dfa_unsure()))),
        wanted_(std::min(wanted, forms.group_count + 1)),
        data_(pcre2_match_data_create_from_pattern(forms.search.code.get(), nullptr)),
        clock_(text.size(), forms.size, clock_scale * clock_factor.load(std::memory_order_relaxed)),
        meter_(forms, text.size(),
               literal_ == nullptr && !linear_now_ && interpreted(first_form(forms, mode)), clock_),
        context_(match_context(forms,
                               forms.counting == Counting::None ? nullptr : &meter_)) {
    if (!data_) abort_computation("fatal runtime error: Allocation failure, aborting");
    if (literal_) search_.emplace(*literal_);
  }
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;
  ~Searcher() { last_steps = retired_steps_ + meter_.charged_steps(); }

  // Searches from byte `start`: true when a match was found (its spans are
  // then in last()), false when none, or the engine's error. Search takes the
  // first match from there on; match and fullmatch only one that starts there.
  Result<bool> find(std::size_t start) {
    if (literal_) return find_literal(start);
    if (linear_now_ && linear_use == LinearUse::AsChosen && !returned_ &&
        (handed_over_ ? !dfa_kept(start) : !backtracked_ && linear_->dfa_may_outgrow())) {
      // RE2's DFA outgrew its memory in a search of this pattern, or would
      // over the text ahead, and PCRE2 has not met a limit in this
      // operation: PCRE2's JIT takes the rest of it under its meter, and
      // hands it back if it meets one.
      leave_linear();
    }
    if (linear_now_) {
      Result<bool> found = find_linear(start);
      if (found.ok() || !reads_spent_ || (backtracked_ && !handed_over_) || returned_) return found;
      // RE2 read its allowance again and again past its matches, or the
      // clock passed its ceiling, where PCRE2 has not met a limit: PCRE2,
      // which passes over some such work (a repetition that cannot give
      // back), takes this search and the operation's later ones under its
      // meter, from where RE2 found that no match begins before (and
      // refuses at once past the ceiling).
      leave_linear();
      start = reads_.resume;
    }
    if (!backtracked_ && watches_cost()) {
      meter_.watch(start, linear_->start_steps());
      meter_changed();
    }
    backtracked_ = true;
    limit_met_ = false;
    Result<bool> found = find_backtracking(start);
    if (meter_.handing_over()) [[unlikely]]
      return hand_over(start);
    if (found.ok() || !limit_met_ || linear_ == nullptr || reads_spent_) return found;
    // PCRE2 met a limit where the linear-time engine answers as it would
    // have: this search and the operation's later ones run there, with the
    // whole budget for the expansions of a template.
    linear_now_ = true;
    retired_steps_ += meter_.charged_steps();
    meter_ = StepMeter(forms_, text_.size(), false, clock_);
    meter_changed();
    return find_linear(start);
  }

  // The expansion of a template of this many pieces for one match, out of
  // the same steps; re.error once they are spent.
  Status charge_template(std::size_t pieces) {
    if (!meter_.charge_template(pieces)) return re_error(engine_message(PCRE2_ERROR_MATCHLIMIT));
    return {};
  }

  MatchView last() const {
    if (literal_) return MatchView(literal_span_, 1);
    if (linear_now_) return MatchView(linear_spans_.data(), wanted_);
    return MatchView(pcre2_get_ovector_pointer(data_.get()), set_);
  }

 private:
  // Whether PCRE2's cost is watched, for RE2 to take the operation: where
  // RE2 runs the pattern with the same answers, its DFA is not expected to
  // outgrow its memory and it has not read all it may in this operation.
  bool watches_cost() const {
    return linear_ != nullptr && linear_use == LinearUse::AsChosen && forms_.counting != Counting::None &&
           !reads_spent_ && !linear_->dfa_may_outgrow();
  }

  // Whether RE2's DFA keeps its states in this operation, as far as it has
  // shown: where the counts cannot tell, it reads the text ahead once, the
  // first time PCRE2 hands the operation over (an anchored search has one
  // start, whose counts it keeps).
  bool dfa_kept(std::size_t start) {
    if (!probed_) {
      probed_ = true;
      if (mode_ == ReMode::Search && !linear_->dfa_holds(text_, start)) return false;
    }
    return !linear_->dfa_outgrown();
  }

  // The meter began or stopped watching, or is a new one: PCRE2 calls the
  // callout for it as it now stands.
  void meter_changed() {
    if (forms_.counting != Counting::None) pcre2_set_callout(context_.get(), meter_.callout_function(), &meter_);
  }

  // PCRE2 takes the operation from RE2: under the meter it left, if it
  // handed the operation over (once: then no engine hands it on for its
  // cost), else under a new one.
  void leave_linear() {
    linear_now_ = false;
    if (handed_over_) {
      returned_ = true;
    } else {
      retired_steps_ += meter_.charged_steps();
      meter_ = StepMeter(forms_, text_.size(), interpreted(first_form(forms_, mode_)), clock_);
      meter_changed();
    }
    form_ = nullptr;
  }

  // PCRE2 has cost the operation more than RE2 would: RE2 takes this search
  // and the later ones, from the start position PCRE2 was trying (those
  // before it failed). The meter keeps what PCRE2 has spent, in case RE2
  // hands the operation back.
  [[gnu::noinline]] Result<bool> hand_over(std::size_t start) {
    meter_.stop_watching();
    meter_changed();
    handed_over_ = linear_now_ = true;
    return find(std::max(start, meter_.started()));
  }

  // An error of PCRE2's limits, noted as one.
  PyError limit_error(int rc) {
    limit_met_ = true;
    return re_error(engine_message(rc));
  }

  Result<bool> find_backtracking(std::size_t start) {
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
    if (form != form_) {
      form_ = form;
      meter_.set_form(form->prefix, interpreted(*form) || (options & PCRE2_ANCHORED) != 0);
    }
    const StartPositions& starts = forms_.starts;
    const bool one_position = mode_ != ReMode::Search || starts.kind == StartPositions::Kind::Anchored;
    // A search tries no start beyond what the steps left can pay for, were
    // every position tried; the positions it did try are charged once it
    // ends. Where PCRE2 passed over most of them, it goes on from there.
    for (std::size_t from = start;;) {
      const bool limited = !one_position && !meter_.affords(text_.size() - from);
      const std::size_t limit = limited ? from + meter_.affordable_positions() : text_.size();
      pcre2_set_offset_limit(context_.get(), limited ? limit : PCRE2_UNSET);
      int rc = run(*form, from, options | utf_checked_);
      if (rc == PCRE2_ERROR_CALLOUT && meter_.handing_over()) return false;
      if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
        return limit_error(rc);
      if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) return re_error(engine_message(rc));
      utf_checked_ = PCRE2_NO_UTF_CHECK;
      const PCRE2_SIZE* found = pcre2_get_ovector_pointer(data_.get());
      const std::size_t last = rc >= 0 ? found[0] : limit;
      const std::size_t positions =
          one_position || !meter_.counts_positions() ? 1 : 1 + starts.tried(text_, from, last);
      if (!meter_.charge_search(positions, last, rc >= 0 ? std::max(found[0], found[1]) : last))
        return limit_error(PCRE2_ERROR_MATCHLIMIT);
      if (rc >= 0) {
        set_ = static_cast<std::size_t>(rc);
        clock_.found_match();
        return true;
      }
      if (!limited) return false;
      if (!starts.resumable || limit == from) return limit_error(PCRE2_ERROR_MATCHLIMIT);
      from = limit;
      // A start position is a code point: the search goes on at the next one.
      while (from < text_.size() && (static_cast<unsigned char>(text_[from]) & 0xC0) == 0x80) ++from;
    }
  }

  // The UTF-8 of the text is checked as PCRE2 checks it, so that a text
  // that PCRE2 refuses is refused on every path.
  Status check_utf_once(std::size_t start) {
    if (utf_checked_ == 0) {
      DWEM_TRY(check_utf(text_, start, data_.get()));
      utf_checked_ = PCRE2_NO_UTF_CHECK;
    }
    return {};
  }

  Result<bool> find_linear(std::size_t start) {
    // PCRE2 refuses a start inside a code point, then checks the text from
    // as many code points before the start as the pattern looks behind (\b
    // one): the same text is refused here.
    if (utf_checked_ == 0) {
      if (start > 0 && start < text_.size() && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80)
        return re_error(engine_message(PCRE2_ERROR_BADUTFOFFSET));
      std::uint32_t behind = 0;
      pcre2_pattern_info(forms_.search.code.get(), PCRE2_INFO_MAXLOOKBEHIND, &behind);
      std::size_t from = start;
      for (; behind > 0 && from > 0; --behind) {
        --from;
        while (from > 0 && (static_cast<unsigned char>(text_[from]) & 0xC0) == 0x80) --from;
      }
      DWEM_TRY(check_utf_once(from));
    }
    const LinearAnchor anchor = mode_ == ReMode::Search  ? LinearAnchor::None
                                : mode_ == ReMode::Match ? LinearAnchor::Start
                                                         : LinearAnchor::Both;
    // The clock bounds RE2's searches as it bounds PCRE2's, looked at
    // between them. Past its reads PCRE2 takes the rest (see find), which
    // passes over work that RE2 reads again ((?:\w*!|\d) at every a of a
    // run); but where PCRE2 would give a long run back a byte at a time
    // (\w*y|\w over a run of x's), RE2 reads on until the operation has run
    // a quarter of its ceiling, a search from where it found that no match
    // begins before.
    for (;;) {
      if (!clock_.within(kLinearLooks)) {
        reads_.resume = start;
        break;
      }
      switch (linear_->find(text_, start, anchor, wanted_, linear_spans_, last_required_, reads_)) {
        case LinearFound::Match:
          clock_.found_match();
          return true;
        case LinearFound::None: return false;
        case LinearFound::Spent: break;
      }
      if (!forms_.gives_back || clock_.ran_a_quarter()) break;
      start = reads_.resume;
      reads_.left = read_allowance(text_.size());
    }
    reads_spent_ = true;
    return re_error(engine_message(PCRE2_ERROR_MATCHLIMIT));
  }

  Result<bool> find_literal(std::size_t start) {
    DWEM_TRY(check_utf_once(start));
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
    return true;
  }

  // The form the operation runs first, which its budget is set for.
  static const Form& first_form(const CompiledForms& forms, ReMode mode) {
    return mode == ReMode::Match ? forms.match : mode == ReMode::Fullmatch ? forms.fullmatch : forms.search;
  }

  // Whether a form runs on PCRE2's interpreter: its JIT, tried the first
  // time the form runs, does not compile it, or the fast paths are off.
  static bool interpreted(const Form& form) {
    if (!fast_paths) return true;
    if (form.jit == Jit::Untried)
      form.jit = pcre2_jit_compile(form.code.get(), PCRE2_JIT_COMPLETE) == 0 ? Jit::Ready : Jit::Unavailable;
    return form.jit != Jit::Ready;
  }

  // One search on the JIT where it compiles, else the interpreter. A search
  // that outgrows the JIT's first stack runs again on a large one; the steps
  // of both count.
  int run(const Form& form, std::size_t start, std::uint32_t options) {
    if (!fast_paths) options |= PCRE2_NO_JIT;
    int rc = match(form, start, options);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !jit_stack_) {
      jit_stack_.reset(pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr));
      if (jit_stack_) {
        pcre2_jit_stack_assign(context_.get(), nullptr, jit_stack_.get());
        rc = match(form, start, options);
      }
    }
    // The JIT's stack holds what the interpreter's depth limit bounds.
    return rc == PCRE2_ERROR_JIT_STACKLIMIT ? PCRE2_ERROR_DEPTHLIMIT : rc;
  }

  // Once the text's UTF-8 is checked, a search on the JIT skips the checks
  // of pcre2_match, which cost as much as a short search. PCRE2 runs an
  // anchored search on its interpreter.
  int match(const Form& form, std::size_t start, std::uint32_t options) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text_.data());
    if (form.jit == Jit::Ready && fast_paths && options == PCRE2_NO_UTF_CHECK)
      return pcre2_jit_match(form.code.get(), subject, text_.size(), start, options, data_.get(), context_.get());
    return pcre2_match(form.code.get(), subject, text_.size(), start, options, data_.get(), context_.get());
  }

  const CompiledForms& forms_;
  ReMode mode_;
  std::string_view text_;
  const std::string* literal_;
  const LinearEngine* linear_;
  bool linear_now_;  // the searches run on the linear-time engine
  bool limit_met_ = false;
  bool backtracked_ = false;  // PCRE2 has run a search of the operation
  bool handed_over_ = false;  // PCRE2 handed the operation to RE2 for its cost
  bool returned_ = false;     // and RE2 handed it back
  bool reads_spent_ = false;  // RE2 has read all the operation may
  bool probed_ = false;       // RE2's DFA has read the text ahead (see dfa_kept)
  std::size_t wanted_;
  std::vector<std::size_t> linear_spans_;  // in pairs, as PCRE2's offsets
  std::size_t last_required_ = LinearEngine::kUnread;
  LinearReads reads_{read_allowance(text_.size())};
  std::optional<TextSearch> search_;
  PCRE2_SIZE literal_span_[2] = {0, 0};
  std::unique_ptr<pcre2_match_data, MatchDataFree> data_;
  WorkClock clock_;  // the operation's, on every engine
  StepMeter meter_;
  std::uint64_t retired_steps_ = 0;  // charged by meters that meter_ replaced
  std::unique_ptr<pcre2_match_context, MatchContextFree> context_;
  std::unique_ptr<pcre2_jit_stack, JitStackFree> jit_stack_;
  std::uint32_t utf_checked_ = 0;
  std::size_t set_ = 0;
  const Form* form_ = nullptr;  // the form the meter is set for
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
      if (i + 2 == tmpl.size() || tmpl[i + 2] != '<') return re_error("missing <");
      const std::size_t name = i + 3;
      std::size_t close = tmpl.find('>', name);
      if (close == std::string_view::npos) return re_error("missing >");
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
  DWEM_ASSIGN(Translation translation, translate(source));
  const std::string& t = translation.text;
  // RE2 first: where it may take an operation from PCRE2 for its cost, the
  // meter must see that cost at every pass.
  std::optional<std::string> literal = re_tree::literal_text(*translation.tree);
  std::shared_ptr<const LinearEngine> linear;
  if (!literal) linear = LinearEngine::make(t, source, *translation.tree, translation.tree->captures);
  DWEM_ASSIGN(std::shared_ptr<CompiledForms> forms,
              compile_counted_forms(source, translation, linear != nullptr && !linear->dfa_may_outgrow()));
  // RE2 answers only where it numbers the groups as PCRE2 does.
  if (forms->group_count != translation.tree->captures) linear.reset();
  if (literal) {
    forms->literal = std::move(*literal);
  } else {
    forms->linear_engine = std::move(linear);
  }

  auto pattern = std::make_unique<RePattern>();
  pattern->source = source;
  std::uint32_t group_count = 0;
  pcre2_pattern_info(forms->search.code.get(), PCRE2_INFO_CAPTURECOUNT, &group_count);
  pattern->group_count = group_count;
  pattern->group_names = pattern_group_names(forms->search.code.get());
  pattern->forms = std::move(forms);
  PyValue value = PyValue::adopt(Kind::Pattern, pattern.release());

  WriteBorrow write(cache.borrow);
  if (cache.order.size() == kCachedPatterns) {
    cache.patterns.erase(cache.order.front());
    cache.order.pop_front();
  }
  const auto [entry, inserted] = cache.patterns.emplace(source, value);
  if (inserted) cache.order.push_back(entry);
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
// pattern of `searcher` in the str, in order, until visit gives false or
// gives an error; gives the first error (of the engine or of visit). All the
// matches share the steps of the searcher's operation.
template <class Visit>
Status each_match(Searcher& searcher, const PyValue& text, Visit visit) {
  std::string_view s = text.as_str();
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

template <class Visit>
Status each_match(const PyValue& pattern, const PyValue& text, Visit visit) {
  Searcher searcher(*pattern.payload<RePattern>().forms, ReMode::Search, text.as_str());
  return each_match(searcher, text, visit);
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

// The pieces of a split, kept as spans of the text (none for a group that
// did not take part) and each charged to the size bound as the str or None
// it becomes: a split that would pass the bound is refused at that piece,
// before any of its strs is made. A span is kept as two numbers of seven
// bits a byte: how far its start lies from the previous span's end (one
// more, and twice, plus one where it lies before; 0 for none) and its
// length. A split into millions of short pieces then keeps two or three
// bytes for each, not sixteen: the new memory it touches is much of what
// such a split costs.
class SplitPieces {
 public:
  Status add(const ByteSpan& span) {
    const std::size_t bytes = span ? new_str_item_bytes(span_size(span)) : sizeof(PyValue);
    if (bytes > kMaxBuiltBytes - bytes_) [[unlikely]]
      return too_large();
    bytes_ += bytes;
    ++count_;
    if (end_ - at_ < 2 * kMostCodeBytes) [[unlikely]]
      next_chunk();
    if (!span) {
      *at_++ = 0;
      return {};
    }
    const auto [begin, end] = *span;
    put(1 + (begin >= last_end_ ? 2 * (begin - last_end_) : 2 * (last_end_ - begin) - 1));
    put(end - begin);
    last_end_ = end;
    return {};
  }
  PyValue take(std::string_view text) {
    std::vector<PyValue> items;
    items.reserve(count_);
    if (!chunks_.empty()) used_.back() = static_cast<std::size_t>(at_ - chunks_.back().get());
    std::size_t chunk = 0;
    const std::uint8_t* at = nullptr;
    const std::uint8_t* chunk_end = nullptr;
    auto next = [&] {
      if (at == chunk_end) {
        at = chunks_[chunk].get();
        chunk_end = at + used_[chunk++];
      }
      std::size_t v = 0;
      for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = *at++;
        v |= std::size_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) return v;
      }
    };
    std::size_t last_end = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      const std::size_t where = next();
      if (where == 0) {
        items.push_back(py_none());
        continue;
      }
      const std::size_t begin = where % 2 == 1 ? last_end + (where - 1) / 2 : last_end - where / 2;
      last_end = begin + next();
      items.push_back(py_str_new(text.substr(begin, last_end - begin)));
    }
    return py_list_new(std::move(items));
  }

 private:
  static constexpr std::ptrdiff_t kMostCodeBytes = (64 + 6) / 7;
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  void put(std::size_t v) {
    for (; v >= 0x80; v >>= 7) *at_++ = static_cast<std::uint8_t>(v | 0x80);
    *at_++ = static_cast<std::uint8_t>(v);
  }
  // A span's numbers never straddle two chunks.
  void next_chunk() {
    if (!chunks_.empty()) used_.back() = static_cast<std::size_t>(at_ - chunks_.back().get());
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes));
    used_.push_back(0);
    at_ = chunks_.back().get();
    end_ = at_ + kChunkBytes;
  }

  // Chunks, which a growing split never copies, and the bytes each holds.
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::vector<std::size_t> used_;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::size_t count_ = 0;
  std::size_t last_end_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace

// One pass over the matches, each piece charged to the size bound as it
// comes, so that a split is refused at the first piece that would pass it.
PyResult re_split(const PyValue& pattern, const PyValue& text, std::int64_t maxsplit) {
  std::string_view s = text.as_str();
  Searcher searcher(*pattern.payload<RePattern>().forms, ReMode::Search, s);
  const std::size_t group_count = pattern.payload<RePattern>().group_count;
  SplitPieces pieces;
  std::size_t previous_end = 0, used = 0;
  DWEM_TRY(each_match(searcher, text, [&](const MatchView& match) -> Result<bool> {
    const auto [start, end] = match.whole();
    DWEM_TRY(pieces.add(std::pair{previous_end, start}));
    for (std::size_t g = 1; g <= group_count; ++g) DWEM_TRY(pieces.add(match.group(g)));
    previous_end = end;
    ++used;
    return maxsplit <= 0 || used < static_cast<std::uint64_t>(maxsplit);
  }));
  DWEM_TRY(pieces.add(std::pair{previous_end, s.size()}));
  return pieces.take(s);
}

namespace {

// The groups that a template's expansion reads, group 0 counted.
std::size_t groups_read(const Result<std::vector<TemplatePiece>>& pieces) {
  std::size_t most = 0;
  if (pieces.ok())
    for (const TemplatePiece& piece : *pieces)
      if (const auto* group = std::get_if<std::size_t>(&piece)) most = std::max(most, *group);
  return most + 1;
}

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
  // The text since the end of the last match replaced by something, or of a
  // match of some text: written only when it has to be, so that empty
  // matches replaced by nothing cost no writing.
  std::size_t unwritten = 0;
  bool matched = false;
  Searcher searcher(*p.forms, ReMode::Search, s, pieces ? groups_read(*pieces) : SIZE_MAX);
  DWEM_TRY(each_match(searcher, text, [&](const MatchView& match) -> Result<bool> {
    if (!matched) {
      if (pieces && !pieces->ok()) return pieces->error();
      if (!pieces && !repl.is(Kind::Function)) return PyError::type("repl must be a str or a function");
      matched = true;
    }
    auto [start, end] = match.whole();
    if (pieces) {
      const std::vector<TemplatePiece>& expansion = pieces->value();
      // An empty match replaced by nothing leaves the text as it is.
      if (expansion.empty() && start == end) return true;
      DWEM_TRY(searcher.charge_template(expansion.size()));
      const std::size_t size = expansion_size(expansion, match);
      if (!out.room_for(start - unwritten + size + (s.size() - end))) return too_large();
      out.append(s.substr(unwritten, start - unwritten));
      expand_template(out, expansion, s, match);
    } else {
      PyValue value = build_re_match(text, match.spans(p.group_count), p.group_names);
      DWEM_ASSIGN(PyValue replacement, repl.payload<FunctionObject>().call(std::span(&value, 1)));
      DWEM_ASSIGN(std::string replacement_text, py_str_checked(replacement));
      out.append(s.substr(unwritten, start - unwritten));
      out.append(replacement_text);
    }
    unwritten = end;
    if (out.passed()) return too_large();
    return true;
  }));
  if (!matched) return text;
  out.append(s.substr(unwritten));
  DWEM_ASSIGN(std::string result, std::move(out).take());
  return py_str_new(result);
}

void re_set_fast_paths(bool on) { fast_paths = on; }

void re_set_linear_engine(LinearUse use) { linear_use = use; }

std::uint64_t re_last_steps() { return last_steps; }

void re_set_clock_scale(double times) { clock_scale = times > 0 ? times : 1; }

void re_set_clock_factor(double times) { clock_factor.store(times > 0 ? times : 1, std::memory_order_relaxed); }

bool re_runs_linear(const PyValue& pattern) { return pattern.payload<RePattern>().forms->linear_engine != nullptr; }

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
