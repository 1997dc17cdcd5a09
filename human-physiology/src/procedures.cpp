// The procedure dispatcher: the one place that ties the 96 capability keys to
// their code. A key is selected by its length, then by byte comparison; its
// present inputs become runtime values (a keyword dict for an adapter, one
// value per input for a positional body), the procedure runs once, and
// check_procedure writes the outcome. Keys whose topic is not built yet have
// no binding and answer NoAnswer.
#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "coerce/coerce.h"
#include "framework/key_table.h"
#include "procedures.h"
#include "respiratory/respiratory.h"
#include "same_text.h"

namespace dwem {
namespace {

template <class... Args>
constexpr std::size_t arity(PyResult (*)(Args...)) {
  return sizeof...(Args);
}

// A positional body seen through one span of values, in parameter order.
template <auto Body>
PyResult call_positional(std::span<const PyValue> args) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return Body(args[I]...);
  }(std::make_index_sequence<arity(Body)>{});
}

// A key's code.
struct Binding {
  std::string_view key;
  Call call;
  ProcedureAdapter adapter = nullptr;
  PositionalBody positional = nullptr;
  std::size_t positional_arity = 0;
};

constexpr Binding adapter(std::string_view key, ProcedureAdapter a) { return {key, Call::Adapter, a}; }

template <auto Body>
constexpr Binding positional(std::string_view key) {
  return {key, Call::Positional, nullptr, &call_positional<Body>, arity(Body)};
}

constexpr Binding kBindings[] = {
    // Respiratory
    adapter("hp_aa_gradient", hp_aa_gradient_adapter),
    adapter("hp_alveolar_gas_equation", hp_alveolar_gas_equation_adapter),
    adapter("hp_alveolar_laplace_pressure", hp_alveolar_laplace_pressure_adapter),
    adapter("hp_alveolar_ventilation_co2", hp_alveolar_ventilation_co2_adapter),
    adapter("hp_anion_gap", hp_anion_gap_adapter),
    adapter("hp_barometric_altitude", hp_barometric_altitude_adapter),
    adapter("hp_bicarbonate_from_ph", hp_bicarbonate_from_ph_adapter),
    adapter("hp_bohr_dead_space", hp_bohr_dead_space_adapter),
    adapter("hp_fev1_fvc_ratio", hp_fev1_fvc_ratio_adapter),
    adapter("hp_fick_diffusion", hp_fick_diffusion_adapter),
    adapter("hp_gas_volume_conversion", hp_gas_volume_conversion_adapter),
    adapter("hp_hill_fit", hp_hill_fit_adapter),
    adapter("hp_hill_po2", hp_hill_po2_adapter),
    adapter("hp_hill_saturation", hp_hill_saturation_adapter),
    adapter("hp_lung_capacities", hp_lung_capacities_adapter),
    adapter("hp_minute_ventilation", hp_minute_ventilation_adapter),
    adapter("hp_oxygen_consumption", hp_oxygen_consumption_adapter),
    adapter("hp_oxygen_content", hp_oxygen_content_adapter),
    adapter("hp_oxygen_delivery", hp_oxygen_delivery_adapter),
    adapter("hp_pco2_from_ph", hp_pco2_from_ph_adapter),
    adapter("hp_ph_henderson_hasselbalch", hp_ph_henderson_hasselbalch_adapter),
    adapter("hp_respiratory_mechanics", hp_respiratory_mechanics_adapter),
    adapter("hp_respiratory_time_constant", hp_respiratory_time_constant_adapter),
    positional<hp_severinghaus_po2_body>("hp_severinghaus_po2"),
    adapter("hp_severinghaus_saturation", hp_severinghaus_saturation_adapter),
    positional<hp_shunt_fraction_body>("hp_shunt_fraction"),
    adapter("hp_virtual_po2", hp_virtual_po2_adapter),
};

// Every binding names a key of the table, once, with the table's call form,
// and a positional body takes exactly the key's inputs.
constexpr bool bindings_match_table() {
  std::array<bool, kKeyCount> bound{};
  for (const Binding& b : kBindings) {
    std::size_t i = key_index(b.key);
    if (i == kKeyCount || bound[i]) return false;
    bound[i] = true;
    const KeyRow& row = kKeyTable[i];
    if (row.call != b.call) return false;
    if (b.call == Call::Positional && b.positional_arity != symbol_count(row.inputs)) return false;
  }
  return true;
}
static_assert(bindings_match_table());

constexpr std::size_t kMinKeyLength = 6;
constexpr std::size_t kMaxKeyLength = 32;

struct Table {
  std::vector<std::string_view> symbols;  // every key's inputs, one after another
  std::array<ProcedureEntry, kKeyCount> entries;
  std::array<std::vector<const ProcedureEntry*>, kMaxKeyLength + 1> by_length;
};

Table build_table() {
  Table t;
  std::size_t total = 0;
  for (const KeyRow& row : kKeyTable) total += symbol_count(row.inputs);
  t.symbols.reserve(total);  // the entries' spans point into it
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const KeyRow& row = kKeyTable[i];
    std::size_t start = t.symbols.size();
    for (std::size_t pos = 0; pos < row.inputs.size();) {
      std::size_t end = row.inputs.find(' ', pos);
      if (end == std::string_view::npos) end = row.inputs.size();
      if (end > pos) t.symbols.push_back(row.inputs.substr(pos, end - pos));
      pos = end + 1;
    }
    ProcedureEntry& e = t.entries[i];
    e.key = row.key;
    e.inputs = std::span<const std::string_view>(t.symbols).subspan(start, t.symbols.size() - start);
    t.by_length[row.key.size()].push_back(&e);
  }
  for (const Binding& b : kBindings) {
    ProcedureEntry& e = t.entries[key_index(b.key)];
    e.adapter = b.adapter;
    e.positional = b.positional;
  }
  return t;
}

const Table& table() {
  static const Table t = build_table();
  return t;
}

// The map's value of `symbol`, or null. A request usually gives its inputs in
// the entry's order, so the search first tries the entry after the previous
// find (`next`).
const TypedValue* find_input(const InputMap& inputs, std::string_view symbol, InputMap::const_iterator& next) {
  const auto it = next != inputs.end() && same_text(next->first, symbol) ? next : inputs.find(symbol);
  if (it == inputs.end()) return nullptr;
  next = std::next(it);
  return &it->second;
}

}  // namespace

std::span<const ProcedureEntry> procedure_table() { return table().entries; }

const ProcedureEntry* find_procedure_entry(std::string_view key) {
  if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength) return nullptr;
  for (const ProcedureEntry* e : table().by_length[key.size()])
    if (e->key == key) return e;
  return nullptr;
}

ProcedureOutcome dispatch_procedure(std::string_view key, const InputMap& inputs) {
  const ProcedureEntry* entry = find_procedure_entry(key);
  if (entry == nullptr) return ProcedureNoAnswer{};
  return run_procedure_entry(*entry, inputs);
}

ProcedureOutcome run_procedure_entry(const ProcedureEntry& entry, const InputMap& inputs) {
  if (entry.adapter != nullptr) {
    std::vector<std::pair<PyValue, PyValue>> pairs;
    pairs.reserve(entry.inputs.size());
    auto next = inputs.begin();
    for (std::string_view symbol : entry.inputs) {
      const TypedValue* typed = find_input(inputs, symbol, next);
      if (typed != nullptr) pairs.emplace_back(py_str_shared(symbol), input_to_py(*typed));
    }
    return check_procedure(entry.adapter(py_dict_new(std::move(pairs))), inputs, entry);
  }
  if (entry.positional != nullptr) {
    std::vector<PyValue> args;
    args.reserve(entry.inputs.size());
    auto next = inputs.begin();
    for (std::string_view symbol : entry.inputs) {
      const TypedValue* typed = find_input(inputs, symbol, next);
      if (typed == nullptr) return ProcedureNoAnswer{};
      args.push_back(input_to_py(*typed));
    }
    return check_procedure(entry.positional(args), inputs, entry);
  }
  return ProcedureNoAnswer{};  // a topic that is not built yet
}

}  // namespace dwem
