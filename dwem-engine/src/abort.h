// Aborting the current computation. A broken invariant (a borrow conflict, an
// owner count that would overflow) is not a runtime error a procedure can see:
// it unwinds to the nearest computation boundary (compute worker, question
// entry, self-test case), which turns it into the failure answer. Nothing in
// the engine calls std::abort.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dwem {

class ComputationAborted : public std::runtime_error {
 public:
  explicit ComputationAborted(const std::string& why) : std::runtime_error(why) {}
};

[[noreturn]] void abort_computation(std::string_view why);

}  // namespace dwem
