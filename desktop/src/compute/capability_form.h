// The input form of a capability page: one field per declared input,
// prefilled with the capability's worked example in a unit of the right kind.
// The page edits it; the answer pipeline reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/model_document.h"
#include "pack/pack.h"

namespace qelmor {

struct InputField {
  std::string name;       // the input's symbol
  std::string meaning;
  std::string kind_unit;  // SI unit text of its kind; empty for kind number or an unknown kind, "1" dimensionless
  std::string type;       // the declared type, "number" when the declaration leaves it empty
  std::vector<std::string> choices;
  std::string value;      // as the user edits it
  std::string unit;
  std::string default_value;  // the prefilled texts, kept for the reset
  std::string default_unit;
  bool required = true;
};

struct CapabilityForm {
  std::string key;
  std::vector<InputField> fields;  // in declaration order
  std::optional<std::string> target;          // the quantity to find; none for a procedure
  std::optional<std::string> default_target;  // the target as first chosen
  std::string_view model_id;                  // "human_physiology"
  bool target_choosable = false;              // true for a formula capability
};

// The form of the capability `key` of the program's model, or none when the
// model has no such capability.
std::optional<CapabilityForm> build_capability_form(std::string_view key);

// The form of `key` from a model and the CapData of the key (null: none).
std::optional<CapabilityForm> build_form_from(const dwem::ModelData& model, const CapData* cap, std::string_view key);

}  // namespace qelmor
