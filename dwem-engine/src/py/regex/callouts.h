// Internal to the regex meter: what the placing of callouts when a pattern
// is compiled (instrument.cpp) and the meter that runs them inside a match
// (meter.cpp) agree on, beside what CompiledForms carries: a callout's
// number (its kind and the steps it charges), what the constructs of a
// pattern cost in steps, and PCRE2's own limit at a start position.
#pragma once

#include <algorithm>
#include <cstdint>

#include "py/regex/engine.h"

namespace dwem::meter_detail {

// PCRE2's own default limit at one start position, for forms whose meter
// does not see every item: a catastrophic backtracker such as (a+)+$ meets
// it within a fraction of a second.
inline constexpr std::uint32_t kMatchLimit = 10'000'000;

// A step is about the time of an item tried. A callout takes about five; a
// call of a group, which keeps a frame on the match's stack until it
// returns, about sixteen; a pass of a repeated group, which saves its
// captures and a way back, about sixteen; a pass of a lazy repetition of an
// item, which tries what follows before each pass, about eight; a back
// reference about eight, and an eighth for each byte it compares (twelve
// without regard to case); a search about thirty-two to start, and to hand
// back its match. A repeated back reference takes about eight for each byte
// it moves over (sixteen without regard to case).
inline constexpr std::uint64_t kCalloutSteps = 5;
inline constexpr std::uint64_t kCallSteps = 16;
inline constexpr std::uint64_t kSearchSteps = 32;
// A scan's callout finds its place among the scans and reads its bytes
// twice, to find how far they go and where what follows may begin: about as
// much as a search's start, beyond a byte's cost for each.
inline constexpr std::uint64_t kScanSteps = 32;
// The JIT steps back over a byte a scan gives back, and restores its state
// to try what follows there, in about two dozen instructions.
inline constexpr std::uint64_t kGiveBackSteps = 24;
inline constexpr std::uint64_t kGroupPassSteps = 16;
inline constexpr std::uint64_t kLazyPassSteps = 8;
inline constexpr std::uint64_t kBackReferenceSteps = 8;
inline constexpr std::uint64_t kBackReferenceByteSteps = 8;
inline constexpr std::uint64_t kCaselessReferenceByteEighths = 12 * 8;
inline constexpr std::uint64_t kCaselessReferencePassSteps = 16;
// A line break of any kind is tried against several sequences.
inline constexpr std::uint64_t kLineBreakSteps = 3;
inline constexpr std::uint64_t kEighths = 8;
// A byte that a repetition of one item moves over, in the JIT's own loop.
inline constexpr std::uint64_t kMovedByteEighths = 8;
// At each callout the JIT copies the offsets of every capture group out for
// the callout to read: beyond the first few, each takes about a step and a
// half.
inline constexpr std::uint64_t kGroupsInACallout = 16;
inline constexpr std::uint64_t kCopiedGroupEighths = 12;

// A callout's number holds its kind and, below kLongCharge, the steps of
// the items after it; a longer charge is looked up by the callout's place.
// PCRE2 numbers callouts up to 255.
// The two kinds after an item come first, so that one comparison tells the
// common callouts from the others.
enum CalloutKind : std::uint32_t {
  kAfterItem = 0,            // after an item that may repeat, a group of alternatives, an alternative
  kAfterCounted = 1,         // after a counted repetition of one item, paid from its start position's grant first
  kBeforeBackReference = 2,  // compares as many bytes as its group holds
  kBeforeCall = 3,           // enters a group elsewhere in the pattern, which may never return
  kAtStart = 4,              // each start position of a pattern too large for callouts by item
  kBeforeScan = 5,           // before a greedy repetition of one item, which may read far and give it all back
  kBeforeLoneScan = 6,       // before one whose bytes no later start position scans again
  kEachStart = 7,            // each start position of a pattern whose counted repetitions run unseen
};
inline constexpr std::uint32_t kKindShift = 5;
inline constexpr std::uint32_t kLongCharge = (1u << kKindShift) - 1;

// PCRE2's own limit at each start position of a pattern counted at its
// starts (`weight` its length): about as many of its steps as the pattern has
// bytes, and never fewer than a short match needs. The callout at the start
// charges them all.
constexpr std::uint32_t limit_at_a_start(std::uint64_t weight) {
  constexpr std::uint64_t kLeastAtAStart = 10'000;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(weight, kLeastAtAStart, kMatchLimit));
}

// What a callout adds for the capture groups the JIT copies out at it.
inline std::uint64_t copied_groups_eighths(const CompiledForms& forms, bool interpreted) {
  if (interpreted || forms.group_count <= kGroupsInACallout) return 0;
  return kCopiedGroupEighths * (forms.group_count - kGroupsInACallout);
}

}  // namespace dwem::meter_detail
