// The physiology model's 96 procedure keys, in topic order, each with its call
// form and its inputs in pack order. This is the one place where a key's
// inputs are written: the dispatcher builds its keyword dicts from it, the
// adapters read their working-unit values through it, and the pack merge tool
// checks it against the pack (every symbol declared, every dimensioned input
// with a working unit of its dimension, every optional input with a default).
// Plain data, so that the merge tool can read it without the runtime.
//
// An input is written `symbol`, `symbol[unit]` or either with `=default`:
//   unit     a working unit of kWorkingUnits: the adapter receives
//            (SI value - offset) / scale; `SI` takes the value as delivered
//   default  the value an adapter uses when the request lacks the input
//            (None, a number literal, or a text in single quotes), in working
//            units; without one a missing input is a Key error
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace dwem {

enum class Call : unsigned char {
  Adapter,     // the key's adapter, with the keyword dict
  Positional,  // the key's body, with one value per input
};

struct KeyRow {
  std::string_view key;
  Call call;
  std::string_view inputs;
};

// One working unit: working value = (SI value - offset) / scale, where scale is
// the SI size of one working unit.
struct WorkingUnit {
  double scale = 1.0;
  double offset = 0.0;
};

struct NamedWorkingUnit {
  std::string_view name;  // as the engine reads it, so the merge tool can check scale and dimension
  WorkingUnit unit;
};

// The working units of the procedures. The scales are the stored doubles the
// procedures are defined with (1/60000 is 1.6666666666666667e-05).
inline constexpr NamedWorkingUnit kWorkingUnits[] = {
    {"mmHg", {133.322387415, 0.0}},
    {"mL", {1e-06, 0.0}},
    {"L", {0.001, 0.0}},
    {"L/min", {1.6666666666666667e-05, 0.0}},
    {"mL/min", {1.6666666666666667e-08, 0.0}},
    {"mmol/L", {1.0, 0.0}},
    {"degC", {1.0, 273.15}},
    {"s", {1.0, 0.0}},
    {"m", {1.0, 0.0}},
    {"um", {1e-06, 0.0}},
    {"cm^2", {0.0001, 0.0}},
    {"cm^2/s", {0.0001, 0.0}},
    {"mN/m", {0.001, 0.0}},
    // Cardiovascular
    {"m^2", {1.0, 0.0}},
    {"cm", {0.01, 0.0}},
    {"kg/m^3", {1.0, 0.0}},
    {"m/s", {1.0, 0.0}},
    {"ms", {0.001, 0.0}},
    {"mm", {0.001, 0.0}},
    {"cm/s", {0.01, 0.0}},
    {"kPa", {1000.0, 0.0}},
    // Renal and body fluids
    {"mg/min", {1.6666666666666667e-08, 0.0}},
    {"h", {3600.0, 0.0}},
    {"kg", {1.0, 0.0}},
    {"mg/L", {0.001, 0.0}},
    {"g/L", {1.0, 0.0}},
    {"g/mol", {0.001, 0.0}},
    // Metabolism and body composition
    {"g", {0.001, 0.0}},
    {"min", {60.0, 0.0}},
    {"L/h", {2.7777777777777776e-07, 0.0}},
    {"g/mL", {1000.0000000000001, 0.0}},  // 0.001 / 1e-06, not 1000.0
    // Nerve and muscle
    {"mV", {0.001, 0.0}},
    {"nS", {1e-09, 0.0}},
    {"um^2", {1e-12, 0.0}},
    {"uF/cm^2", {0.009999999999999998, 0.0}},  // 1e-06 / 1e-04 as stored, not 0.01
    {"N", {1.0, 0.0}},
};

// A unit mark that takes the SI value unconverted.
inline constexpr std::string_view kTakenInSi = "SI";

inline constexpr KeyRow kKeyTable[] = {
    // Respiratory
    {"hp_aa_gradient", Call::Adapter, "FiO2 Patm[mmHg] PH2O[mmHg] PaCO2[mmHg] PaO2[mmHg] RQ"},
    {"hp_alveolar_gas_equation", Call::Adapter, "FiO2 Patm[mmHg] PH2O[mmHg] PaCO2[mmHg] RQ"},
    {"hp_alveolar_laplace_pressure", Call::Adapter, "gamma[mN/m] r[um]"},
    {"hp_alveolar_ventilation_co2", Call::Adapter, "VCO2[mL/min] PaCO2[mmHg]"},
    {"hp_anion_gap", Call::Adapter, "Na[mmol/L] Cl[mmol/L] HCO3[mmol/L] albumin=4.0"},  // normal albumin: no correction
    {"hp_barometric_altitude", Call::Adapter, "h[m] FiO2=0.2095"},  // dry air
    {"hp_bicarbonate_from_ph", Call::Adapter, "pH PaCO2[mmHg]"},
    {"hp_bohr_dead_space", Call::Adapter, "PaCO2[mmHg] PECO2[mmHg] VT[mL]"},
    {"hp_fev1_fvc_ratio", Call::Adapter, "FEV1[L] FVC[L]"},
    {"hp_fick_diffusion", Call::Adapter, "D[cm^2/s] A[cm^2] dC[mmol/L] T[um]"},
    {"hp_gas_volume_conversion", Call::Adapter, "V[L] T[degC] Patm[mmHg] PH2O[mmHg]"},
    {"hp_hill_fit", Call::Adapter, "P1[mmHg] S1 P2[mmHg] S2"},
    {"hp_hill_po2", Call::Adapter, "SO2 P50[mmHg] n"},
    {"hp_hill_saturation", Call::Adapter, "PO2[mmHg] P50[mmHg] n"},
    {"hp_lung_capacities", Call::Adapter, "TV[mL] IRV[mL] ERV[mL] RV[mL]"},
    {"hp_minute_ventilation", Call::Adapter, "VT[mL] RR VD[mL]"},
    {"hp_oxygen_consumption", Call::Adapter, "CO[L/min] Hb SaO2 SvO2 PaO2[mmHg] PvO2[mmHg]"},
    {"hp_oxygen_content", Call::Adapter, "Hb SaO2 PaO2[mmHg]"},
    {"hp_oxygen_delivery", Call::Adapter, "CO[L/min] Hb SaO2 PaO2[mmHg]"},
    {"hp_pco2_from_ph", Call::Adapter, "pH HCO3[mmol/L]"},
    {"hp_ph_henderson_hasselbalch", Call::Adapter, "HCO3[mmol/L] PaCO2[mmHg]"},
    {"hp_respiratory_mechanics", Call::Adapter, "VT[mL] Ppeak Pplat PEEP flow[L/min]"},
    {"hp_respiratory_time_constant", Call::Adapter, "R C t[s]=None"},
    {"hp_severinghaus_po2", Call::Positional, "SO2"},
    {"hp_severinghaus_saturation", Call::Adapter, "PO2[mmHg]"},
    {"hp_shunt_fraction", Call::Positional, "CcO2 CaO2 CvO2"},
    {"hp_virtual_po2", Call::Adapter, "PO2[mmHg] T[degC] pH PCO2[mmHg]"},
    // Cardiovascular
    {"hp_bernoulli_pressure_drop", Call::Adapter, "v1[m/s] v2[m/s] rho[kg/m^3]"},
    {"hp_blood_velocity_area", Call::Adapter, "Q[L/min] A[cm^2]"},
    {"hp_cardiac_index", Call::Adapter, "CO[L/min] BSA[m^2] HR=None"},
    {"hp_cardiac_output", Call::Adapter, "HR SV[mL]"},
    {"hp_fick_cardiac_output", Call::Adapter, "VO2[mL/min] CaO2 CvO2"},
    {"hp_fick_saturations", Call::Adapter, "VO2[mL/min] Hb SaO2 SvO2 PaO2[mmHg] PvO2[mmHg]"},
    {"hp_hydrostatic_pressure", Call::Adapter, "h[cm] rho[kg/m^3]"},
    {"hp_laplace_wall_tension", Call::Adapter, "P[mmHg] r[cm] shape h[mm]=None"},
    {"hp_mean_arterial_pressure", Call::Adapter, "SBP[mmHg] DBP[mmHg]"},
    {"hp_moens_korteweg", Call::Adapter, "E[kPa] h[mm] D[mm] rho[kg/m^3]"},
    {"hp_poiseuille_flow", Call::Adapter, "dP[mmHg] eta L[cm] r[mm]"},
    {"hp_poiseuille_resistance", Call::Adapter, "eta L[cm] r[mm]"},
    {"hp_pulmonary_vascular_resistance", Call::Adapter, "mPAP[mmHg] PCWP[mmHg] CO[L/min]"},
    {"hp_qp_qs", Call::Positional, "SaO2 SvO2 SpvO2 SpaO2"},
    {"hp_qrs_axis", Call::Positional, "lead_I aVF"},
    {"hp_qt_correction", Call::Adapter, "QT[ms] HR"},
    {"hp_radius_flow_ratio", Call::Positional, "r1 r2"},
    {"hp_starling_filtration", Call::Adapter, "Pc[mmHg] Pi[mmHg] pic[mmHg] pii[mmHg] Kf sigma=1.0"},  // an ideal membrane
    {"hp_stroke_volume_ef", Call::Adapter, "EDV[mL] ESV[mL]"},
    {"hp_stroke_work", Call::Adapter, "SV[mL] MAP[mmHg] HR=None"},
    {"hp_systemic_vascular_resistance", Call::Adapter, "MAP[mmHg] CVP[mmHg] CO[L/min]"},
    {"hp_teichholz_volumes", Call::Adapter, "LVIDd[cm] LVIDs[cm]"},
    {"hp_vascular_compliance", Call::Adapter, "dV[mL] dP[mmHg]"},
    {"hp_vessel_reynolds", Call::Adapter, "rho[kg/m^3] v[cm/s] D[mm] eta"},
    {"hp_vessels_series_parallel", Call::Positional, "R arrangement"},
    {"hp_womersley_number", Call::Adapter, "r[mm] HR rho[kg/m^3] eta"},
    // Renal
    {"hp_cockcroft_gault", Call::Adapter, "age weight[kg] Scr sex"},
    {"hp_creatinine_clearance_timed", Call::Adapter, "Ucr Vurine[mL] hours[h] Pcr BSA[m^2]=1.73"},  // adult area
    {"hp_egfr_ckd_epi_2021", Call::Positional, "Scr age sex"},
    {"hp_egfr_ckd_epi_2021_cys", Call::Adapter, "Scr Scys[mg/L] age sex"},
    {"hp_filtration_fraction", Call::Adapter, "GFR[mL/min] RPF[mL/min]"},
    {"hp_fractional_excretion", Call::Positional, "Ux Px Ucr Pcr"},
    {"hp_free_water_clearance", Call::Adapter, "V[mL/min] Uosm Posm"},
    {"hp_glucose_titration", Call::Adapter, "GFR[mL/min] Pglucose Tm[mg/min]"},
    {"hp_pah_renal_flow", Call::Adapter, "U_PAH V[mL/min] P_PAH Hct E=1.0"},  // complete extraction: the effective flow
    {"hp_plasma_osmolality", Call::Adapter, "Na[mmol/L] glucose BUN measured=None"},
    {"hp_renal_clearance", Call::Adapter, "U V[mL/min] P"},
    {"hp_tubular_handling", Call::Adapter, "GFR[mL/min] Px Ux V[mL/min]"},
    // Body fluids
    {"hp_body_fluid_compartments", Call::Adapter, "weight[kg] TBW_fraction=0.6"},  // the textbook adult fraction
    {"hp_fluid_shift", Call::Adapter, "TBW[L] Posm V_added[L] C_added ICF_fraction=None"},  // adapter: 2.0 / 3.0
    {"hp_gibbs_donnan", Call::Adapter, "A c[mmol/L] T[degC]=37.0"},  // body temperature
    {"hp_osmotic_pressure", Call::Adapter, "osm T[degC]=37.0"},  // body temperature
    {"hp_solution_osmolarity", Call::Adapter, "conc[g/L] molar_mass[g/mol] i phi=1.0"},  // an ideal solution
    {"hp_watson_total_body_water", Call::Adapter, "age height[cm] weight[kg] sex"},
    // Metabolism
    {"hp_atwater_energy", Call::Adapter, "carbohydrate[g] fat[g] protein[g] alcohol[g]=0.0"},  // no alcohol
    {"hp_bmr_harris_benedict", Call::Adapter, "weight[kg] height[cm] age sex version"},
    {"hp_bmr_katch_mcardle", Call::Adapter, "weight[kg] body_fat"},
    {"hp_bmr_mifflin_st_jeor", Call::Adapter, "weight[kg] height[cm] age sex"},
    {"hp_elimination_half_life", Call::Adapter, "CL[L/h] Vd[L] t[h]=None"},
    {"hp_heart_rate_reserve", Call::Positional, "age HR_rest intensity"},
    {"hp_met_energy", Call::Adapter, "MET weight[kg] duration[min]"},
    {"hp_weir_energy_expenditure", Call::Adapter, "VO2[mL/min] VCO2[mL/min]"},
    // Body composition
    {"hp_bmi", Call::Adapter, "weight[kg] height[cm]"},
    {"hp_body_fat_from_density", Call::Adapter, "density[g/mL]"},
    {"hp_body_surface_area", Call::Adapter, "weight[kg] height[cm]"},
    // Without GI, the customary estimate of gastrointestinal gas.
    {"hp_hydrostatic_weighing", Call::Adapter, "mass_air[kg] mass_water[kg] water_density[g/mL] RV[L] GI[L]=0.1"},
    {"hp_lean_body_mass_boer", Call::Adapter, "weight[kg] height[cm] sex"},
    // Nerve and muscle
    {"hp_chord_conductance", Call::Adapter, "gK gNa gCl EK[mV] ENa[mV] ECl[mV]"},
    {"hp_conduction_velocity_scaling", Call::Adapter, "v1[m/s] d1[um] d2[um] fiber"},
    {"hp_ghk_voltage", Call::Adapter, "PK PNa PCl K_o K_i Na_o Na_i Cl_o Cl_i T[degC]=37.0"},  // body temperature
    {"hp_hill_force_velocity", Call::Adapter, "F0[N] a[N] b[m/s] v[m/s]"},
    {"hp_ionic_current", Call::Adapter, "g[nS] Vm[mV] E[mV]"},
    {"hp_length_constant", Call::Adapter, "Rm Ri d[um] x[mm]=None"},
    {"hp_membrane_charge", Call::Adapter, "Cm[uF/cm^2] dV[mV] area[um^2]"},
    {"hp_membrane_time_constant", Call::Adapter, "Rm Cm[uF/cm^2] t[ms]=None"},
    {"hp_muscle_max_power", Call::Adapter, "F0[N] a[N] b[m/s]"},
    {"hp_nernst_potential", Call::Adapter, "z Cout Cin T[degC]=37.0"},  // body temperature
    {"hp_nerve_conduction_velocity", Call::Adapter, "distance[mm] latency_proximal[ms] latency_distal[ms]"},
    {"hp_strength_duration", Call::Adapter, "rheobase chronaxie[ms] t[ms]"},
};

inline constexpr std::size_t kKeyCount = std::size(kKeyTable);
static_assert(kKeyCount == 96);

// Index of `key` in kKeyTable, or kKeyCount when the table lacks it.
constexpr std::size_t key_index(std::string_view key) {
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (kKeyTable[i].key == key) return i;
  return kKeyCount;
}

// One input of a row, split into its parts.
struct InputRule {
  std::string_view symbol;
  std::string_view unit;      // a name of kWorkingUnits, kTakenInSi, or empty for a plain input
  std::string_view fallback;  // the default's literal, or empty for an input the adapter requires
};

// The number of inputs of a row.
constexpr std::size_t symbol_count(std::string_view inputs) {
  std::size_t n = 0;
  bool in_symbol = false;
  for (char c : inputs) {
    if (c != ' ' && !in_symbol) ++n;
    in_symbol = c != ' ';
  }
  return n;
}

// The i-th input of a row (i below its symbol_count), split into its parts.
constexpr InputRule input_rule(std::string_view inputs, std::size_t i) {
  std::size_t pos = inputs.find_first_not_of(' ');
  for (; i > 0; --i) pos = inputs.find_first_not_of(' ', inputs.find(' ', pos));
  const std::size_t end = std::min(inputs.find(' ', pos), inputs.size());
  std::string_view word = inputs.substr(pos, end - pos);
  InputRule rule;
  if (const std::size_t eq = word.find('='); eq != std::string_view::npos) {
    rule.fallback = word.substr(eq + 1);
    word = word.substr(0, eq);
  }
  if (const std::size_t open = word.find('['); open != std::string_view::npos && word.back() == ']') {
    rule.unit = word.substr(open + 1, word.size() - open - 2);
    word = word.substr(0, open);
  }
  rule.symbol = word;
  return rule;
}

// The position of the working unit `name` in kWorkingUnits, or its size when
// the table lacks it. (An index rather than a pointer: pointer comparisons in
// constant evaluation trip the undefined-behaviour sanitizer of g++.)
constexpr std::size_t working_unit_index(std::string_view name) {
  std::size_t i = 0;
  while (i < std::size(kWorkingUnits) && kWorkingUnits[i].name != name) ++i;
  return i;
}

constexpr const WorkingUnit* find_working_unit(std::string_view name) {
  const std::size_t i = working_unit_index(name);
  return i < std::size(kWorkingUnits) ? &kWorkingUnits[i].unit : nullptr;
}

// What a default's literal writes. The key table's compile-time check and
// the reading of the defaults at start both ask this one reader, so a literal
// that compiles also reads.
enum class FallbackForm : std::uint8_t { Required, None, Text, Int, Float, Malformed };

// A default's literal: empty (required), None, a text in single quotes
// without one inside, an int of at most 18 digits, or a float written
// -?digits[.digits][(e|E)[+-]digits] of magnitude between 1e-300 and 1e300
// (or zero), which the standard conversion reads without leaving the range.
constexpr FallbackForm fallback_form(std::string_view text) {
  if (text.empty()) return FallbackForm::Required;
  if (text == "None") return FallbackForm::None;
  if (text.front() == '\'') {
    const bool closed = text.size() >= 2 && text.back() == '\'' &&
                        text.substr(1, text.size() - 2).find('\'') == std::string_view::npos;
    return closed ? FallbackForm::Text : FallbackForm::Malformed;
  }
  std::size_t at = text.front() == '-' ? 1 : 0;
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return text.substr(start, at - start);
  };
  const std::string_view whole = digits();
  if (whole.empty()) return FallbackForm::Malformed;
  std::string_view fraction;
  bool is_float = false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    fraction = digits();
    if (fraction.empty()) return FallbackForm::Malformed;
    is_float = true;
  }
  long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::string_view power = digits();
    if (power.empty() || power.size() > 4) return FallbackForm::Malformed;
    for (char c : power) exponent = exponent * 10 + (c - '0');
    if (negative) exponent = -exponent;
    is_float = true;
  }
  if (at != text.size()) return FallbackForm::Malformed;
  const std::string_view significant = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  if (!is_float) return significant.size() <= 18 ? FallbackForm::Int : FallbackForm::Malformed;
  // The decimal exponent of the first nonzero digit.
  long magnitude = 0;
  if (!significant.empty()) {
    magnitude = static_cast<long>(significant.size()) - 1 + exponent;
  } else if (const std::size_t first = fraction.find_first_not_of('0'); first != std::string_view::npos) {
    magnitude = -static_cast<long>(first) - 1 + exponent;
  }
  return magnitude >= -300 && magnitude <= 300 ? FallbackForm::Float : FallbackForm::Malformed;
}

// Fails to compile on a working unit named twice or on a malformed row: an
// input without a symbol, a unit the table lacks, a malformed default, a
// symbol written twice, or a positional row with units or defaults (its
// values reach the body as delivered).
consteval bool rows_are_well_formed() {
  for (std::size_t i = 0; i < std::size(kWorkingUnits); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (kWorkingUnits[i].name == kWorkingUnits[j].name) throw "a working unit is in the table twice";
  for (const KeyRow& row : kKeyTable) {
    const std::size_t n = symbol_count(row.inputs);
    for (std::size_t i = 0; i < n; ++i) {
      const InputRule rule = input_rule(row.inputs, i);
      const bool symbol_ok = !rule.symbol.empty() && rule.symbol.find_first_of("[]=") == std::string_view::npos;
      if (!symbol_ok) throw "an input of the key table has no symbol or a stray bracket";
      if (!rule.unit.empty() && rule.unit != kTakenInSi && working_unit_index(rule.unit) == std::size(kWorkingUnits))
        throw "an input of the key table names a unit that kWorkingUnits lacks";
      if (fallback_form(rule.fallback) == FallbackForm::Malformed)
        throw "an input of the key table has a malformed default";
      if (row.call == Call::Positional && (!rule.unit.empty() || !rule.fallback.empty()))
        throw "a positional key takes its inputs as delivered";
      for (std::size_t j = 0; j < i; ++j)
        if (input_rule(row.inputs, j).symbol == rule.symbol) throw "a key names one input twice";
    }
    if (key_index(row.key) != static_cast<std::size_t>(&row - kKeyTable)) throw "a key is in the table twice";
  }
  return true;
}
static_assert(rows_are_well_formed());

}  // namespace dwem
