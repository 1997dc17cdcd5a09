// How much work a match does, counted as it runs: each operation has one
// budget for all its start positions and matches, and a ceiling in CPU
// time; the callouts that instrument.h places charge the steps of what can
// run until the next one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/saturating.h"
#include "py/regex/engine.h"

namespace dwem {

// The ceiling of one operation's work, in the CPU time of its thread: a few
// seconds, for each byte of the text a hundred nanoseconds or a few for
// each byte of the pattern, whichever is more (a pass of a long pattern, a
// tokenizer of many alternatives, at every byte), and a few microseconds
// for each match found (a search, its groups and a template's expansion
// cost hundreds of nanoseconds, at every byte where each is a match of
// one). Work that grows faster than the text finds few matches for it. Steps count
// what each construct of a pattern does only roughly (a scan of a class on
// PCRE2's JIT costs a fraction of a step a byte, a group's pass many), so
// the ceiling is the time itself; the steps are kept to see one start
// position read its bytes again in many ways. The engines look at the clock
// as they go, at the meter's callouts and between searches; a look costs a
// decrement, a reading of a coarse monotonic clock every few hundred callouts or
// few dozen other looks and one of the thread's CPU time every few
// milliseconds, so that an operation that ends within a few hundred
// callouts never reads it.
class WorkClock {
 public:
  // `scale`: the ceiling is so many times its own (for measurements under
  // an instruction counter).
  WorkClock(std::size_t text_size, std::size_t pattern_size, double scale = 1);
  // Whether the operation is still within its ceiling. `weight`: the look
  // stands for this many of the cheapest ones (a search, which may run
  // long, for several).
  bool within(std::uint32_t weight = 1) {
    if (countdown_ > weight) [[likely]] {
      countdown_ -= weight;
      return true;
    }
    return look();
  }
  // Looks at once (the meter's callouts count their own looks).
  [[gnu::noinline]] bool look();
  // How many times it has looked.
  std::uint64_t looks() const { return looks_; }
  // Whether the operation has run at least a quarter of its ceiling; reads
  // the clock.
  bool ran_a_quarter();
  // A match was found: the ceiling grows by its allowance.
  void found_match() { ceiling_ns_ = saturating_add(ceiling_ns_, match_ns_); }

 private:
  std::uint64_t ceiling_ns_;
  std::uint64_t match_ns_;  // what each match found adds to it
  std::uint64_t started_ns_ = 0;  // the thread's CPU time at the first look
  std::uint64_t spent_ns_ = 0;    // since then, at the last reading
  std::uint64_t next_reading_ = 0;  // the monotonic time from which the CPU time is read again
  bool begun_ = false;
  std::uint32_t countdown_;
  std::uint64_t looks_ = 0;
};

// The steps one operation may take in all: a base, and a few passes a byte
// of the text that try each item of the pattern once, with their fixed
// costs: the bound of an engine that tries each item a few times at each
// byte. Once they are spent the operation is refused with the engine's own
// limit error, however the steps are spread over searches, start positions,
// successive matches and the expansions of a template; so is one that
// passes its clock's ceiling.
//
// A callout charges five steps (its own time), the items that can run before
// the next callout, and, for each byte the match moved since the previous
// callout, the most items that one pass of a repeated group tries (a class
// weighs the members PCRE2 walks). A back reference also charges the bytes
// it may compare, a group call the whole pattern, its frame and one step for
// each call entered before it at the same position. On the JIT a callout
// also charges the capture groups it copies out; on the interpreter every
// item weighs more with the number of capture groups. Each search charges
// its own start, and the items before the first callout at each position
// it tries where no callout stands at the pattern's start: PCRE2 passes over
// the others in a scan. The meter counts in eighths of a step.
//
// A start position that reads far ahead (a look-ahead to the line's end, a
// tempered token, a run of words up to one the text lacks) does the work of
// a scan of those bytes, where a blow-up reads the same few bytes in many
// ways: each byte it reads beyond the furthest it had read earns it a few
// passes over the pattern's items, which its callouts spend first and which
// lapse when the match moves on. Work in which every start reads to the
// text's end is so answered up to the clock's ceiling, and refused there.
//
// A greedy repetition from zero of one item without an upper count ([^,]*,
// .*) reads as far as its item goes and gives the bytes back one at a time:
// its callout stands before it, in place of a callout at every byte given
// back. It charges its own steps and those of the items up to the next
// callout, once: the scan itself is the clock's to count. While the watch
// compares PCRE2's work with RE2's, it charges at once for the bytes it may
// read (a superset, found with its item's bytes), for trying the next item
// at each, and for the items up to the next callout at those bytes that may
// begin them.
//
// A counted repetition of one item ([^\n]{0,50}) tries what follows it once
// for each count at every start position: work bounded at each position by
// the count, which the pattern's text (9 bytes for 50 passes) understates.
// Each start position is granted the steps of those passes, as if each were
// written out as RE2 writes it (1,000 passes at most for each repetition),
// and the callouts after such repetitions spend that grant before the
// operation's steps. A grant unspent at one position is lost, so that work
// that grows faster than the text still spends the budget as before.
//
// Where RE2 could take the operation with the same answers, the meter also
// watches what PCRE2 costs: once its steps and the cost of its callouts
// pass a base, a few steps for each byte the operation's start positions
// have moved over, more for each byte of its matches and for each search
// (about what RE2's DFA and its searches would cost), a callout hands the
// operation over (PCRE2_ERROR_CALLOUT, handing_over()).
// Neither reading ahead nor the passes of counted repetitions are then
// granted: the watch sees all the work.
class StepMeter {
 public:
  // A search takes about thirty-two steps to start, and to hand back its
  // match (in eighths of a step).
  static constexpr std::uint64_t kSearchEighths = 32 * 8;

  // `interpreted`: the operation's searches run on PCRE2's interpreter.
  StepMeter(const CompiledForms& forms, std::size_t text_size, bool interpreted, WorkClock& clock);

  // The form that runs next puts this many bytes before T, and runs on the
  // interpreter or the JIT.
  void set_form(std::size_t prefix, bool interpreted);

  // A search that tried this many start positions, up to `reached`, and
  // found a match there that ends at `end` (`reached` where none); false
  // once the steps are spent.
  bool charge_search(std::size_t positions, std::size_t reached, std::size_t end) {
    if (watching_) {
      ++searches_;
      found_bytes_ += end - reached;
      found_end_ = std::max(found_end_, end);
    }
    started_ = std::max(started_, reached);
    return spend_unwatched(saturating_add(kSearchEighths, saturating_mul(unseen_eighths_, positions)));
  }
  // Whether a search's charge counts the start positions it tried: only
  // where they run unseen before the first callout.
  bool counts_positions() const { return unseen_eighths_ != 0; }
  // How many start positions a search can try before its steps are spent,
  // counting only what runs unseen before the first callout; whether it can
  // try this many.
  std::size_t affordable_positions() const;
  bool affords(std::size_t positions) const {
    return saturating_mul(unseen_eighths_, positions) <= left_ + reserve_;
  }
  // The expansion of a template of this many pieces for one match; false
  // once the steps are spent.
  bool charge_template(std::size_t pieces);

  // Watches the work of the operation's callouts from here on, its start
  // positions counted from `origin`, with `start_steps` of RE2's start-up
  // allowed besides; stop_watching() ends it, the budget left as it is, and
  // grants counted repetitions their passes again.
  void watch(std::size_t origin, std::uint64_t start_steps);
  void stop_watching();
  // A callout found the work past what RE2 would cost.
  bool handing_over() const { return hand_over_; }
  // The furthest start position the operation's searches have tried: those
  // before it failed.
  std::size_t started() const { return started_; }
  // The steps charged so far, whether the budget or a grant paid them.
  std::uint64_t charged_steps() const;

  // PCRE2's callout function for the forms, with the meter as its data:
  // one that grants start positions their counted repetitions' passes only
  // where the pattern holds such repetitions, so that the others pay
  // nothing for it.
  using Callout = int (*)(pcre2_callout_block* block, void* meter);
  static Callout callout_for(const CompiledForms& forms);
  // The one for the meter as it stands: while the watch looks, nothing is
  // granted, and its callouts pass over the grants.
  Callout callout_function() const;

 private:
  // `kLines`: some byte stops every scan of the pattern (a line break, a
  // blank, a letter after \s*).
  template <bool kGrants, bool kLines>
  static int callout(pcre2_callout_block* block, void* meter);
  static int watched_callout(pcre2_callout_block* block, void* meter);
  // The kinds other than after an item of a short charge, at once after
  // the count to the clock's turn.
  template <bool kGrants, bool kLines>
  [[gnu::always_inline]] inline static int other_callout(const pcre2_callout_block* block, StepMeter* meter);
  // The callouts that the common path leaves: the clock's turn, the kinds
  // other than after an item, a long charge. Static, with the block first
  // as in the callout itself, so that the common path reaches them by a
  // jump.
  template <bool kGrants>
  [[gnu::noinline]] static int uncommon_callout(const pcre2_callout_block* block, StepMeter* meter);
  template <bool kGrants>
  [[gnu::noinline]] static int clock_turn(const pcre2_callout_block* block, StepMeter* meter);
  template <bool kGrants>
  [[gnu::always_inline]] inline static int other_kinds(const pcre2_callout_block* block, StepMeter* meter);
  // Of those, a callout after an item: a long charge, before a back
  // reference or a call.
  template <bool kGrants>
  [[gnu::noinline]] static int uncommon_item(const pcre2_callout_block* block, StepMeter* meter);
  // What the callout after an item charges for the items after it and the
  // bytes the match moved over, and `added`; `kUncommon`: it may be a long
  // charge, a back reference's or a call's.
  template <bool kGrants, bool kUncommon>
  int charge_item(const pcre2_callout_block& block, std::size_t at, std::uint64_t added = 0);
  // The callout before a greedy repetition of one item without an upper
  // count; `kRereads`: later start positions may scan its bytes again;
  // `kLines`: it stops at a byte that no scan reads.
  template <bool kGrants, bool kRereads, bool kLines>
  [[gnu::noinline]] static int scan_callout(const pcre2_callout_block* block, StepMeter* meter);
  // The callout before a back reference of a short charge.
  template <bool kGrants>
  [[gnu::noinline]] static int before_reference(const pcre2_callout_block* block, StepMeter* meter);
  // What a back reference compares: as many bytes as the longest group
  // holds, up to the text's end.
  [[gnu::always_inline]] std::uint64_t reference_eighths(const pcre2_callout_block& block) const;
  // A callout's charge: 0, or the refusal of its match, where the steps are
  // spent or its work is past what the watch allows (then handing_over()).
  // Past the next checkpoint the out-of-line part decides.
  int charge(std::uint64_t eighths) {
    if (eighths <= left_) [[likely]] {
      left_ -= eighths;
      return 0;
    }
    return overspent(eighths);
  }
  // Pays what a grant holds of `eighths`: true where it pays them all, else
  // the grant is spent and `eighths` is what is left to pay.
  static bool pay_from(std::uint64_t& grant, std::uint64_t& eighths) {
    if (eighths <= grant) {
      grant -= eighths;
      return true;
    }
    eighths -= grant;
    grant = 0;
    return false;
  }
  // The same as charge(), paid first from what reading ahead has earned.
  int charge_past_reach(std::uint64_t eighths) {
    if (reach_left_ != 0 && pay_from(reach_left_, eighths)) return 0;
    return charge(eighths);
  }
  // The charge is past what is left up to the checkpoint.
  [[gnu::noinline]] int overspent(std::uint64_t eighths);
  // The callout at each start position of a pattern too large for callouts
  // by item.
  [[gnu::noinline]] int charge_start(const pcre2_callout_block& block);
  // The callout before a greedy repetition of one item without an upper
  // count, which charges for all it may read and give back; `rereads`:
  // later start positions may scan its bytes again.
  // `read`: the most it may read.
  [[gnu::noinline]] int charge_scan(const pcre2_callout_block& block, bool grants, bool rereads, std::uint64_t read);
  // The clock is looked at once the scans since its last look may have read
  // kScanRoom bytes: all the text after each, up to a byte ahead that no
  // scan reads, or what the watch read of it. False past its ceiling.
  bool scan_within(std::uint64_t read);
  // A scan may read up to a byte ahead that no scan of the pattern reads,
  // found once for the scans of a few lines or words.
  void find_line(const pcre2_callout_block& block);
  // charge_scan() for such a scan past that line, once its line is found.
  [[gnu::noinline]] int charge_scan_off_line(const pcre2_callout_block& block, bool grants, bool rereads);
  // The watched callout before a scan that later start positions read again.
  [[gnu::noinline]] static int watched_scan(const pcre2_callout_block* block, StepMeter* meter);
  // A scan's charge beside what the watch sees it read: the callout, the
  // bytes moved over and the items after it once.
  std::uint64_t long_scan_eighths(std::uint64_t moved, std::uint64_t steps) const;
  // The common scan: not watched (or one that reads its bytes once in all),
  // its charge in its number.
  [[gnu::always_inline]] bool short_scan(const pcre2_callout_block& block, bool rereads) const;
  // The same once the clock is looked at; `kFull`: the scan may be watched,
  // or its charge a long one.
  template <bool kFull>
  int charge_scan_looked(const pcre2_callout_block& block, bool grants, bool rereads);
  // While the watch looks, what the scan reads and gives back, beyond the
  // items after it once (`steps`), and where it ends (`scan_end`).
  [[gnu::always_inline]] inline std::uint64_t watched_scan_eighths(const pcre2_callout_block& block, std::size_t place,
                                                                  std::uint64_t steps, std::size_t& scan_end);
  // Where a callout stands, once a new start position is set up and what
  // the match read past its grant is granted.
  template <bool kGrants>
  std::size_t reach(const pcre2_callout_block& block);
  // A new start position: what it moves over, reads ahead and is granted
  // counts from there.
  [[gnu::always_inline]] void begin_start(std::size_t start, bool grants);
  // The match under way has read up to `at`, beyond what it was granted
  // for: it is granted for that and a few bytes more.
  [[gnu::always_inline]] void read_ahead(std::size_t at);
  // Folds what the start position under way spent of its grants into
  // spent_grants_, before they are granted anew or withdrawn; `counted`:
  // counted passes may have been granted (a meter that grants none has
  // none to fold).
  void close_grants(bool counted = true);
  // Refuses the callout's match: the steps are spent, the clock is past its
  // ceiling, or the watch hands the operation over.
  int refusal() const { return hand_over_ ? PCRE2_ERROR_CALLOUT : PCRE2_ERROR_MATCHLIMIT; }
  std::uint64_t long_charge(std::size_t at) const;
  // The eighths that a long charge, a back reference or a call adds;
  // `stayed` when the match has not moved since the previous callout.
  [[gnu::always_inline]] std::uint64_t more_eighths(const pcre2_callout_block& block, bool stayed);
  // Takes `eighths` off what is left; false when they are more. Past the
  // next checkpoint (the budget's end, or where the watch looks again) the
  // out-of-line part decides, so that the common charge stays one
  // comparison.
  bool spend_unwatched(std::uint64_t eighths) {
    if (eighths > left_) [[unlikely]]
      return past_checkpoint(eighths, false);
    left_ -= eighths;
    return true;
  }
  bool past_checkpoint(std::uint64_t eighths, bool may_hand_over);
  std::uint64_t grant() const;
  std::uint64_t reach_grant() const;
  // Sets what reading ahead earns a byte.
  void set_reach(std::uint64_t eighths);
  static constexpr std::size_t kNoReach = SIZE_MAX / 2;

  const CompiledForms* forms_;
  WorkClock* clock_;
  std::uint64_t per_byte_;
  std::uint64_t reference_byte_eighths_;  // what a back reference compares a byte for
  std::uint64_t left_;      // up to the next checkpoint
  std::uint64_t reserve_ = 0;  // the budget beyond it
  std::uint64_t budget_;       // left_ and reserve_ at first
  // What earlier start positions spent of their counted grants, and what
  // the one under way was granted; what all were granted for reading ahead,
  // and what of that lapsed unspent (see charged_steps).
  std::uint64_t spent_grants_ = 0;
  std::uint64_t counted_given_ = 0;
  std::uint64_t reach_given_ = 0;  // both may wrap: only their difference counts
  std::uint64_t reach_lapsed_ = 0;
  // The watch: the budget left when it began, where the start positions
  // stood then and stand now, how far a match has read, the bytes of the
  // matches found, and the searches since.
  bool watching_ = false;
  bool hand_over_ = false;
  std::uint64_t watched_from_ = 0;
  std::uint64_t watch_base_ = 0;
  std::size_t origin_ = 0;
  std::size_t started_ = 0;
  std::size_t reached_ = 0;
  std::size_t reach_start_ = SIZE_MAX;  // the start position that read to reached_
  std::uint64_t found_bytes_ = 0;
  std::size_t found_end_ = 0;
  std::uint64_t searches_ = 0;
  // Every callout of the meter, callouts() = callouts_end_ - to_turn_:
  // to_turn_ counts down the callouts left before the clock's next turn,
  // which the common callout so tells in one decrement.
  std::uint64_t callouts_end_;
  std::uint64_t to_turn_;
  std::uint64_t callouts() const { return callouts_end_ - to_turn_; }
  // What the scans may still read before the clock is looked at again.
  std::uint64_t scan_room_;
  // A scan from before line_stop_ stops at line_end_ at the latest: a byte
  // that no scan reads, or the text's end. None is found at first.
  std::size_t line_stop_ = 0;
  std::size_t line_end_ = SIZE_MAX;
  std::uint64_t watch_callouts_ = 0;  // those before the watch began
  std::uint64_t item_eighths_ = 8;   // what an item charges, in eighths of a step
  std::uint64_t callout_eighths_ = 0;  // what a callout charges beyond its items
  std::uint64_t unseen_eighths_ = 0;   // what a start position charges before its first callout
  std::uint64_t each_start_eighths_ = 0;  // what the callout at each start charges, where one stands there
  std::uint64_t start_grant_ = 0;      // what each start position may spend on its counted repetitions
  std::uint64_t granted_ = 0;          // what the start position under way has left of it
  // The reach grant: what each byte read further ahead earns, what a start
  // position is granted at once and how far beyond it that reaches (past
  // any text where nothing is granted), how far the start position under
  // way has been granted for and what it has left of its grant.
  std::uint64_t reach_eighths_ = 0;
  std::uint64_t start_reach_ = 0;
  std::size_t far_step_ = kNoReach;
  std::size_t far_ = SIZE_MAX;
  std::uint64_t reach_left_ = 0;
  std::size_t prefix_ = 0;
  std::size_t start_ = SIZE_MAX;  // the start position of the match under way
  std::size_t last_ = 0;          // where the previous callout of this start position stood
  // Calls entered one after another at one position, the match not moving
  // between them.
  std::size_t calls_at_ = SIZE_MAX;
  std::uint64_t calls_here_ = 0;
  const ScanCharge* last_scan_ = nullptr;  // the scan a watched scan's callout found last
  // What a callout charges for itself and the steps in its number, by them
  // (last, so that the fields above share as few cache lines as they can).
  std::array<std::uint64_t, 32> short_charges_{};
  // The watched callout's steps by its number (see kWatchedSteps), kept here
  // so that one load relative to the meter reads them.
  std::array<std::uint8_t, 256> watched_steps_;
};

// PCRE2's own limit on the steps at one start position, for the forms: none
// that the meter does not already hold where the meter sees every item.
std::uint32_t start_match_limit(const CompiledForms& forms);

}  // namespace dwem
