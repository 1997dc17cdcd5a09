// One capability's reading of a question: the values read, what is still
// missing, the asked output, and what could not be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coerce/coerce.h"  // NamedInputs

namespace dwem {

struct Reading {
  std::string key;
  NamedInputs inputs;                 // under declared symbols, in declared input order
  std::vector<std::string> needs;     // required inputs without a value, in declared order
  std::vector<std::string> doubts;    // notes on what was seen and could not be read
  std::optional<std::string> target;  // the asked output's symbol
  std::uint64_t unread = 0;           // stated values that could not be placed
  float score = 0.0f;                 // set by the question entry: capability score + bonus
  float bonus = 0.0f;                 // the reader's own addition

  bool complete() const { return needs.empty() && doubts.empty() && unread == 0; }
};

}  // namespace dwem
