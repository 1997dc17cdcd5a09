// The procedure dispatcher: the one place that ties the 96 capability keys to
// their code. A key is selected by its length, then by byte comparison; its
// present inputs become runtime values (a keyword dict for an adapter, one
// value per input for a positional body), the procedure runs once, and
// check_procedure writes the outcome. Keys whose topic is not built yet have
// no binding and answer NoAnswer.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cardiovascular/cardiac.h"
#include "cardiovascular/vascular.h"
#include "body_composition/body_composition.h"
#include "coerce/coerce.h"
#include "framework/key_table.h"
#include "metabolism/metabolism.h"
#include "procedures.h"
#include "renal/renal.h"
#include "nerve_muscle/nerve_muscle.h"
#include "respiratory/respiratory.h"

namespace dwem {
namespace {

// Deduces the parameter count from the type of a function pointer. The pointer itself is never
// called, so the count is a compile-time constant usable as an index bound and inside a constexpr
// Binding.
template <class... Args>
constexpr std::size_t arity(PyResult (*)(Args...)) {
  return sizeof...(Args);
}

// A positional body seen through one span of values, in parameter order.
template <auto Body>
PyResult call_positional(std::span<const PyValue> args) {
  // The index pack 0 to arity - 1 unfolds into one argument per parameter: a body of four
  // parameters, such as hp_fractional_excretion_body, is called as Body(args[0], args[1], args[2],
  // args[3]). The span's subscript checks no bounds, so args must hold at least arity(Body)
  // values. The compile-time check of the bindings and the one-value-per-input loop in
  // run_procedure_entry together ensure that.
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return Body(args[I]...);
  }(std::make_index_sequence<arity(Body)>{});
}

// A key's code.
struct Binding {
  // Views a string literal in kBindings, so it stays valid for the whole process.
  std::string_view key;
  Call call;
  // A binding made by the two helpers below sets one of these two pointers and leaves the other
  // null. The null is what run_procedure_entry later branches on.
  ProcedureAdapter adapter = nullptr;
  PositionalBody positional = nullptr;
  // Kept only for the compile-time comparison with the key's input count. It stays 0 for an
  // adapter, which reads its inputs by symbol, and is not copied into ProcedureEntry.
  std::size_t positional_arity = 0;
};

// The trailing fields keep their defaults, so the positional pointer is null and the arity 0.
constexpr Binding adapter(std::string_view key, ProcedureAdapter a) { return {key, Call::Adapter, a}; }

// Each Body gets its own instantiation of call_positional. Bodies with different parameter lists
// thus share the one pointer type PositionalBody, while the arity that the type no longer shows is
// recorded beside it.
template <auto Body>
constexpr Binding positional(std::string_view key) {
  return {key, Call::Positional, nullptr, &call_positional<Body>, arity(Body)};
}

// The order here has no effect on the result: the Table constructor places each binding by
// key_index, and the entries follow the order of kKeyTable. A new procedure needs its key in
// kKeyTable first, with the matching call form, or the static_assert below stops the build.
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
    // Cardiovascular (heart)
    adapter("hp_bernoulli_pressure_drop", hp_bernoulli_pressure_drop_adapter),
    adapter("hp_cardiac_index", hp_cardiac_index_adapter),
    adapter("hp_cardiac_output", hp_cardiac_output_adapter),
    adapter("hp_fick_cardiac_output", hp_fick_cardiac_output_adapter),
    adapter("hp_fick_saturations", hp_fick_saturations_adapter),
    adapter("hp_hydrostatic_pressure", hp_hydrostatic_pressure_adapter),
    adapter("hp_mean_arterial_pressure", hp_mean_arterial_pressure_adapter),
    positional<hp_qp_qs_body>("hp_qp_qs"),
    positional<hp_qrs_axis_body>("hp_qrs_axis"),
    adapter("hp_qt_correction", hp_qt_correction_adapter),
    adapter("hp_starling_filtration", hp_starling_filtration_adapter),
    adapter("hp_stroke_volume_ef", hp_stroke_volume_ef_adapter),
    adapter("hp_stroke_work", hp_stroke_work_adapter),
    adapter("hp_teichholz_volumes", hp_teichholz_volumes_adapter),
    // Cardiovascular
    adapter("hp_blood_velocity_area", hp_blood_velocity_area_adapter),
    adapter("hp_laplace_wall_tension", hp_laplace_wall_tension_adapter),
    adapter("hp_moens_korteweg", hp_moens_korteweg_adapter),
    adapter("hp_poiseuille_flow", hp_poiseuille_flow_adapter),
    adapter("hp_poiseuille_resistance", hp_poiseuille_resistance_adapter),
    adapter("hp_pulmonary_vascular_resistance", hp_pulmonary_vascular_resistance_adapter),
    positional<hp_radius_flow_ratio_body>("hp_radius_flow_ratio"),
    adapter("hp_systemic_vascular_resistance", hp_systemic_vascular_resistance_adapter),
    adapter("hp_vascular_compliance", hp_vascular_compliance_adapter),
    adapter("hp_vessel_reynolds", hp_vessel_reynolds_adapter),
    positional<hp_vessels_series_parallel_body>("hp_vessels_series_parallel"),
    adapter("hp_womersley_number", hp_womersley_number_adapter),
    // Renal
    adapter("hp_cockcroft_gault", hp_cockcroft_gault_adapter),
    adapter("hp_creatinine_clearance_timed", hp_creatinine_clearance_timed_adapter),
    positional<hp_egfr_ckd_epi_2021_body>("hp_egfr_ckd_epi_2021"),
    adapter("hp_egfr_ckd_epi_2021_cys", hp_egfr_ckd_epi_2021_cys_adapter),
    adapter("hp_filtration_fraction", hp_filtration_fraction_adapter),
    positional<hp_fractional_excretion_body>("hp_fractional_excretion"),
    adapter("hp_free_water_clearance", hp_free_water_clearance_adapter),
    adapter("hp_glucose_titration", hp_glucose_titration_adapter),
    adapter("hp_pah_renal_flow", hp_pah_renal_flow_adapter),
    adapter("hp_plasma_osmolality", hp_plasma_osmolality_adapter),
    adapter("hp_renal_clearance", hp_renal_clearance_adapter),
    adapter("hp_tubular_handling", hp_tubular_handling_adapter),
    // Body fluids
    adapter("hp_body_fluid_compartments", hp_body_fluid_compartments_adapter),
    adapter("hp_fluid_shift", hp_fluid_shift_adapter),
    adapter("hp_gibbs_donnan", hp_gibbs_donnan_adapter),
    adapter("hp_osmotic_pressure", hp_osmotic_pressure_adapter),
    adapter("hp_solution_osmolarity", hp_solution_osmolarity_adapter),
    adapter("hp_watson_total_body_water", hp_watson_total_body_water_adapter),
    // Nerve and muscle
    adapter("hp_chord_conductance", hp_chord_conductance_adapter),
    adapter("hp_conduction_velocity_scaling", hp_conduction_velocity_scaling_adapter),
    adapter("hp_ghk_voltage", hp_ghk_voltage_adapter),
    adapter("hp_hill_force_velocity", hp_hill_force_velocity_adapter),
    adapter("hp_ionic_current", hp_ionic_current_adapter),
    adapter("hp_length_constant", hp_length_constant_adapter),
    adapter("hp_membrane_charge", hp_membrane_charge_adapter),
    adapter("hp_membrane_time_constant", hp_membrane_time_constant_adapter),
    adapter("hp_muscle_max_power", hp_muscle_max_power_adapter),
    adapter("hp_nernst_potential", hp_nernst_potential_adapter),
    adapter("hp_nerve_conduction_velocity", hp_nerve_conduction_velocity_adapter),
    adapter("hp_strength_duration", hp_strength_duration_adapter),
    // Metabolism
    adapter("hp_atwater_energy", hp_atwater_energy_adapter),
    adapter("hp_bmr_harris_benedict", hp_bmr_harris_benedict_adapter),
    adapter("hp_bmr_katch_mcardle", hp_bmr_katch_mcardle_adapter),
    adapter("hp_bmr_mifflin_st_jeor", hp_bmr_mifflin_st_jeor_adapter),
    adapter("hp_elimination_half_life", hp_elimination_half_life_adapter),
    positional<hp_heart_rate_reserve_body>("hp_heart_rate_reserve"),
    adapter("hp_met_energy", hp_met_energy_adapter),
    adapter("hp_weir_energy_expenditure", hp_weir_energy_expenditure_adapter),
    // Body composition
    adapter("hp_bmi", hp_bmi_adapter),
    adapter("hp_body_fat_from_density", hp_body_fat_from_density_adapter),
    adapter("hp_body_surface_area", hp_body_surface_area_adapter),
    adapter("hp_hydrostatic_weighing", hp_hydrostatic_weighing_adapter),
    adapter("hp_lean_body_mass_boer", hp_lean_body_mass_boer_adapter),
};

// Every binding names a key of the table, once, with the table's call form,
// and a positional body takes exactly the key's inputs.
constexpr bool bindings_match_table() {
  // One flag per row of the key table, all false at the start; a second binding of the same key
  // finds its flag already set.
  std::array<bool, kKeyCount> bound{};
  for (const Binding& b : kBindings) {
    // key_index answers kKeyCount for a key it does not find, so this test must come before the
    // value is used as a subscript.
    std::size_t i = key_index(b.key);
    if (i == kKeyCount || bound[i]) return false;
    bound[i] = true;
    const KeyRow& row = kKeyTable[i];
    if (row.call != b.call) return false;
    if (b.call == Call::Positional && b.positional_arity != symbol_count(row.inputs)) return false;
  }
  // Rows left without a binding are not counted as a mismatch: the check runs from bindings to
  // table, not the other way round.
  return true;
}
// Checked at compile time, which lets the Table constructor use key_index(b.key) as a subscript
// without testing it again.
static_assert(bindings_match_table());

// The shortest key is hp_bmi with 6 characters, the longest hp_pulmonary_vascular_resistance with
// 32. Both limits must move with the key table: a shorter key would never be found, and a longer
// one would index past the end of by_length.
constexpr std::size_t kMinKeyLength = 6;
constexpr std::size_t kMaxKeyLength = 32;

// The dispatcher's table, built in place once for the process: the entries'
// input spans point into `symbols`, so the table is never copied or moved.
struct Table {
  Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  std::vector<std::string_view> symbols;  // every key's inputs, one after another
  std::array<ProcedureEntry, kKeyCount> entries;
  // Indexed by the length itself, hence the extra slot: lengths 0 to 32 need 33 vectors.
  std::array<std::vector<std::size_t>, kMaxKeyLength + 1> by_length;  // indices of entries
};

// Works in two passes over the key table, first to count the input symbols and then to store them,
// and finally attaches the code from the bindings. Every row gets an entry, whether or not a
// binding names it.
Table::Table() {
  std::size_t total = 0;
  for (const KeyRow& row : kKeyTable) total += symbol_count(row.inputs);
  symbols.reserve(total);  // the entries' spans point into it: it must not grow after this
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const KeyRow& row = kKeyTable[i];
    // Marks where this key's symbols begin. If 4 symbols are stored already and the key has 3
    // inputs, start is 4, the size grows to 7, and the entry's span becomes subspan(4, 3).
    const std::size_t start = symbols.size();
    for (std::size_t k = 0, n = symbol_count(row.inputs); k < n; ++k) symbols.push_back(input_rule(row.inputs, k).symbol);
    ProcedureEntry& e = entries[i];
    e.key = row.key;
    // Taken after the symbols are appended, because the span covers only the elements present when
    // it is made.
    e.inputs = std::span<const std::string_view>(symbols).subspan(start, symbols.size() - start);
    by_length[row.key.size()].push_back(i);
  }
  // Entries that no binding reaches keep both pointers null, and run_procedure_entry answers
  // NoAnswer for them.
  for (const Binding& b : kBindings) {
    ProcedureEntry& e = entries[key_index(b.key)];
    e.adapter = b.adapter;
    e.positional = b.positional;
  }
}

const Table& table() {
  // Built on the first call; the language makes this initialisation happen once even when several
  // threads arrive together. The table is const afterwards, so lookups need no lock, and pointers
  // and spans into it stay valid between calls.
  static const Table t;
  return t;
}

}  // namespace

std::span<const ProcedureEntry> procedure_table() { return table().entries; }

const ProcedureEntry* find_procedure_entry(std::string_view key) {
  // Besides turning away impossible keys early, this keeps the subscript into by_length within its
  // 33 slots.
  if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength) return nullptr;
  const Table& t = table();
  // Only keys of the same length are compared, so a prefix of a key or a key with extra characters
  // cannot match.
  for (std::size_t i : t.by_length[key.size()])
    if (t.entries[i].key == key) return &t.entries[i];
  return nullptr;
}

ProcedureOutcome dispatch_procedure(std::string_view key, const InputMap& inputs) {
  const ProcedureEntry* entry = find_procedure_entry(key);
  // An unknown key is no answer rather than a rejection, since a rejection is kept for inputs the
  // procedure refuses.
  if (entry == nullptr) return ProcedureNoAnswer{};
  return run_procedure_entry(*entry, inputs);
}

ProcedureOutcome run_procedure_entry(const ProcedureEntry& entry, const InputMap& inputs) {
  // An adapter reads its working values straight from the typed inputs, as it
  // would from the keyword dict of them; no dict is made for either run.
  if (entry.adapter != nullptr) return check_procedure(entry.adapter(AdapterInputs(inputs)), inputs, entry);
  if (entry.positional != nullptr) {
    // Holds the runtime values for the whole of this branch. check_procedure receives a span over
    // them for its second run, so they must outlive that call.
    std::vector<PyValue> args;
    args.reserve(entry.inputs.size());
    // The entry's inputs are in the key table's order, which is also the body's parameter order;
    // the values are matched to parameters by position alone.
    for (std::string_view symbol : entry.inputs) {
      const auto found = inputs.find(symbol);
      // A positional body has no way to take a default, so a single absent input ends the call
      // before the body runs. Entries of the map that the key does not name are simply not read
      // here.
      if (found == inputs.end()) return ProcedureNoAnswer{};
      args.push_back(input_to_py(found->second));
    }
    // The body runs while the arguments are evaluated, so its result, including an error, reaches
    // check_procedure as a value to be turned into an outcome.
    return check_procedure(entry.positional(args), inputs, entry, {.args = args});
  }
  return ProcedureNoAnswer{};  // a topic that is not built yet
}

}  // namespace dwem
