// Building a capability's form from the engine's declaration of its inputs
// and the model document's worked example.
#include "compute/capability_form.h"

#include "base/text_parts.h"
#include "engine/solve.h"
#include "lib.h"

namespace qelmor {

namespace {

// The worked example's value and unit of one input; an example without a unit
// takes the kind's SI unit, since the carried examples are SI numbers.
void prefill(InputField& field, const CapData* cap) {
  field.unit = field.kind_unit;
  if (cap != nullptr) {
    const auto it = cap->example.find(field.name);
    if (it != cap->example.end()) {
      field.value = it->second.value;
      if (!it->second.unit.empty()) field.unit = it->second.unit;
    }
  }
  // Taken after the example is applied, so the defaults hold the example's value and unit; without
  // an example entry the unit is still the kind's.
  field.default_value = field.value;
  field.default_unit = field.unit;
}

}  // namespace

// Looks for the key among the formulas first, then the procedures; the first match wins, and a key
// in neither gives none. `cap` may be null, which leaves the fields without example values.
std::optional<CapabilityForm> build_form_from(const dwem::ModelData& model, const CapData* cap, std::string_view key) {
  CapabilityForm form;
  form.key = std::string(key);
  form.model_id = hp::kModelId;
  for (const dwem::Relation& relation : model.formulas) {
    if (relation.key != key) continue;
    for (const dwem::RelationSymbol& symbol : relation.order) {
      InputField& field = form.fields.emplace_back();
      field.name = symbol.name;
      field.meaning = symbol.desc.empty() ? dwem::blanks_for_underscores(symbol.kind) : symbol.desc;
      field.kind_unit = dwem::kind_unit_text(model, symbol.kind);
      field.type = "number";
      field.required = !symbol.default_.has_value();
      // Needs the name and kind_unit set above: it looks the example up by name and falls back to
      // that unit.
      prefill(field, cap);
    }
    form.target = relation.lhs;
    if (cap != nullptr && cap->target) {
      for (const dwem::RelationSymbol& symbol : relation.order) {
        // The example's target replaces the left-hand side only when it is a symbol of this
        // relation. With lhs "a" and an example target "b" in the order, "b" becomes the target,
        // and request_of then leaves field "b" out of the inputs.
        if (symbol.name == *cap->target) form.target = *cap->target;
      }
    }
    form.default_target = form.target;
    form.target_choosable = true;
    return form;
  }
  for (const dwem::Capability& capability : model.procedures) {
    if (capability.key != key) continue;
    for (const dwem::InputSpec& input : capability.inputs) {
      InputField& field = form.fields.emplace_back();
      field.name = input.symbol;
      field.meaning = input.meaning;
      field.kind_unit = dwem::kind_unit_text(model, input.kind);
      field.type = input.type.empty() ? "number" : input.type;
      field.choices = input.choices;
      field.required = input.required;
      prefill(field, cap);
    }
    // No target is set for a procedure, so request_of writes "target":null and sends every field
    // that is filled in.
    return form;
  }
  return std::nullopt;
}

std::optional<CapabilityForm> build_capability_form(std::string_view key) {
  dwem::force_physiology_model();
  const dwem::ModelData& model = dwem::physiology_model();
  const ModelDocument& document = model_document(*find_model_descriptor(hp::kModelId));
  return build_form_from(model, document.find_cap(key), key);
}

}  // namespace qelmor
