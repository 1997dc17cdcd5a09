// What every figure kind reads of a build: the answer's computed values, the
// outputs curves show, the answer note, the capability's declared inputs and
// the request's inputs; and the inputs that sweeps may vary (SweepCandidate).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coerce/coerce.h"
#include "figures/values.h"
#include "pack/pack.h"

namespace dwem {

// One declared input as the figures read it.
struct DeclaredInput {
  std::optional<double> min;
  std::optional<double> max;
  const InputSpec* spec = nullptr;  // none for a variable of a formula capability
  std::string symbol;
  std::string meaning;
  std::string type;  // "number" for an empty type
  std::string unit;  // SI unit text of its kind, empty for "number" and unknown kinds
  std::vector<std::string> choices;

  // Its meaning, else its symbol.
  const std::string& label() const { return meaning.empty() ? symbol : meaning; }
};

struct FigureContext {
  std::string primary_name;
  ComputedOutputs computed;
  std::vector<OutputSelector> plotted;
  std::string answer_note;  // at most 64 characters
  std::vector<DeclaredInput> declared;
  std::optional<std::string> headline;
  NamedInputs request_inputs;
};

// The first declared input of that symbol, or null.
const DeclaredInput* find_declared(const std::vector<DeclaredInput>& declared, std::string_view symbol);

// One input, vector or matrix entry, or number inside a text that a figure may vary.
struct SweepCandidate {
  bool element = false;
  std::uint64_t index = 0;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> step;
  std::optional<std::uint64_t> columns;
  std::string symbol;
  std::string written_unit;
  std::string label;
  std::string unit;
  std::vector<double> element_values;
  std::vector<OutputSelector> plotted;
  std::optional<std::string> text;  // present for a number inside a text
  std::pair<std::uint64_t, std::uint64_t> span{0, 0};
  std::optional<std::string> band_output;
  std::optional<std::vector<double>> listed;
  double value = 0.0;
  bool integer = false;
  bool symmetric = false;
  bool decades = false;
  bool walk = false;
};

}  // namespace dwem
