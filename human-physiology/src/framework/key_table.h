// The physiology model's 96 procedure keys, in topic order, each with its call
// form and its input symbols in pack order (blank-separated). Plain data, so
// that the pack merge tool can order the pack's procedures by it and check
// their inputs against it; the dispatcher pairs each key with its code.
#pragma once

#include <cstddef>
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

inline constexpr KeyRow kKeyTable[] = {
    // Respiratory
    {"hp_aa_gradient", Call::Adapter, "FiO2 Patm PH2O PaCO2 PaO2 RQ"},
    {"hp_alveolar_gas_equation", Call::Adapter, "FiO2 Patm PH2O PaCO2 RQ"},
    {"hp_alveolar_laplace_pressure", Call::Adapter, "gamma r"},
    {"hp_alveolar_ventilation_co2", Call::Adapter, "VCO2 PaCO2"},
    {"hp_anion_gap", Call::Adapter, "Na Cl HCO3 albumin"},
    {"hp_barometric_altitude", Call::Adapter, "h FiO2"},
    {"hp_bicarbonate_from_ph", Call::Adapter, "pH PaCO2"},
    {"hp_bohr_dead_space", Call::Adapter, "PaCO2 PECO2 VT"},
    {"hp_fev1_fvc_ratio", Call::Adapter, "FEV1 FVC"},
    {"hp_fick_diffusion", Call::Adapter, "D A dC T"},
    {"hp_gas_volume_conversion", Call::Adapter, "V T Patm PH2O"},
    {"hp_hill_fit", Call::Adapter, "P1 S1 P2 S2"},
    {"hp_hill_po2", Call::Adapter, "SO2 P50 n"},
    {"hp_hill_saturation", Call::Adapter, "PO2 P50 n"},
    {"hp_lung_capacities", Call::Adapter, "TV IRV ERV RV"},
    {"hp_minute_ventilation", Call::Adapter, "VT RR VD"},
    {"hp_oxygen_consumption", Call::Adapter, "CO Hb SaO2 SvO2 PaO2 PvO2"},
    {"hp_oxygen_content", Call::Adapter, "Hb SaO2 PaO2"},
    {"hp_oxygen_delivery", Call::Adapter, "CO Hb SaO2 PaO2"},
    {"hp_pco2_from_ph", Call::Adapter, "pH HCO3"},
    {"hp_ph_henderson_hasselbalch", Call::Adapter, "HCO3 PaCO2"},
    {"hp_respiratory_mechanics", Call::Adapter, "VT Ppeak Pplat PEEP flow"},
    {"hp_respiratory_time_constant", Call::Adapter, "R C t"},
    {"hp_severinghaus_po2", Call::Positional, "SO2"},
    {"hp_severinghaus_saturation", Call::Adapter, "PO2"},
    {"hp_shunt_fraction", Call::Positional, "CcO2 CaO2 CvO2"},
    {"hp_virtual_po2", Call::Adapter, "PO2 T pH PCO2"},
    // Cardiovascular
    {"hp_bernoulli_pressure_drop", Call::Adapter, "v1 v2 rho"},
    {"hp_blood_velocity_area", Call::Adapter, "Q A"},
    {"hp_cardiac_index", Call::Adapter, "CO BSA HR"},
    {"hp_cardiac_output", Call::Adapter, "HR SV"},
    {"hp_fick_cardiac_output", Call::Adapter, "VO2 CaO2 CvO2"},
    {"hp_fick_saturations", Call::Adapter, "VO2 Hb SaO2 SvO2 PaO2 PvO2"},
    {"hp_hydrostatic_pressure", Call::Adapter, "h rho"},
    {"hp_laplace_wall_tension", Call::Adapter, "P r shape h"},
    {"hp_mean_arterial_pressure", Call::Adapter, "SBP DBP"},
    {"hp_moens_korteweg", Call::Adapter, "E h D rho"},
    {"hp_poiseuille_flow", Call::Adapter, "dP eta L r"},
    {"hp_poiseuille_resistance", Call::Adapter, "eta L r"},
    {"hp_pulmonary_vascular_resistance", Call::Adapter, "mPAP PCWP CO"},
    {"hp_qp_qs", Call::Positional, "SaO2 SvO2 SpvO2 SpaO2"},
    {"hp_qrs_axis", Call::Positional, "lead_I aVF"},
    {"hp_qt_correction", Call::Adapter, "QT HR"},
    {"hp_radius_flow_ratio", Call::Positional, "r1 r2"},
    {"hp_starling_filtration", Call::Adapter, "Pc Pi pic pii Kf sigma"},
    {"hp_stroke_volume_ef", Call::Adapter, "EDV ESV"},
    {"hp_stroke_work", Call::Adapter, "SV MAP HR"},
    {"hp_systemic_vascular_resistance", Call::Adapter, "MAP CVP CO"},
    {"hp_teichholz_volumes", Call::Adapter, "LVIDd LVIDs"},
    {"hp_vascular_compliance", Call::Adapter, "dV dP"},
    {"hp_vessel_reynolds", Call::Adapter, "rho v D eta"},
    {"hp_vessels_series_parallel", Call::Positional, "R arrangement"},
    {"hp_womersley_number", Call::Adapter, "r HR rho eta"},
    // Renal
    {"hp_cockcroft_gault", Call::Adapter, "age weight Scr sex"},
    {"hp_creatinine_clearance_timed", Call::Adapter, "Ucr Vurine hours Pcr BSA"},
    {"hp_egfr_ckd_epi_2021", Call::Positional, "Scr age sex"},
    {"hp_egfr_ckd_epi_2021_cys", Call::Adapter, "Scr Scys age sex"},
    {"hp_filtration_fraction", Call::Adapter, "GFR RPF"},
    {"hp_fractional_excretion", Call::Positional, "Ux Px Ucr Pcr"},
    {"hp_free_water_clearance", Call::Adapter, "V Uosm Posm"},
    {"hp_glucose_titration", Call::Adapter, "GFR Pglucose Tm"},
    {"hp_pah_renal_flow", Call::Adapter, "U_PAH V P_PAH Hct E"},
    {"hp_plasma_osmolality", Call::Adapter, "Na glucose BUN measured"},
    {"hp_renal_clearance", Call::Adapter, "U V P"},
    {"hp_tubular_handling", Call::Adapter, "GFR Px Ux V"},
    // Body fluids
    {"hp_body_fluid_compartments", Call::Adapter, "weight TBW_fraction"},
    {"hp_fluid_shift", Call::Adapter, "TBW Posm V_added C_added ICF_fraction"},
    {"hp_gibbs_donnan", Call::Adapter, "A c T"},
    {"hp_osmotic_pressure", Call::Adapter, "osm T"},
    {"hp_solution_osmolarity", Call::Adapter, "conc molar_mass i phi"},
    {"hp_watson_total_body_water", Call::Adapter, "age height weight sex"},
    // Metabolism
    {"hp_atwater_energy", Call::Adapter, "carbohydrate fat protein alcohol"},
    {"hp_bmr_harris_benedict", Call::Adapter, "weight height age sex version"},
    {"hp_bmr_katch_mcardle", Call::Adapter, "weight body_fat"},
    {"hp_bmr_mifflin_st_jeor", Call::Adapter, "weight height age sex"},
    {"hp_elimination_half_life", Call::Adapter, "CL Vd t"},
    {"hp_heart_rate_reserve", Call::Positional, "age HR_rest intensity"},
    {"hp_met_energy", Call::Adapter, "MET weight duration"},
    {"hp_weir_energy_expenditure", Call::Adapter, "VO2 VCO2"},
    // Body composition
    {"hp_bmi", Call::Adapter, "weight height"},
    {"hp_body_fat_from_density", Call::Adapter, "density"},
    {"hp_body_surface_area", Call::Adapter, "weight height"},
    {"hp_hydrostatic_weighing", Call::Adapter, "mass_air mass_water water_density RV GI"},
    {"hp_lean_body_mass_boer", Call::Adapter, "weight height sex"},
    // Nerve and muscle
    {"hp_chord_conductance", Call::Adapter, "gK gNa gCl EK ENa ECl"},
    {"hp_conduction_velocity_scaling", Call::Adapter, "v1 d1 d2 fiber"},
    {"hp_ghk_voltage", Call::Adapter, "PK PNa PCl K_o K_i Na_o Na_i Cl_o Cl_i T"},
    {"hp_hill_force_velocity", Call::Adapter, "F0 a b v"},
    {"hp_ionic_current", Call::Adapter, "g Vm E"},
    {"hp_length_constant", Call::Adapter, "Rm Ri d x"},
    {"hp_membrane_charge", Call::Adapter, "Cm dV area"},
    {"hp_membrane_time_constant", Call::Adapter, "Rm Cm t"},
    {"hp_muscle_max_power", Call::Adapter, "F0 a b"},
    {"hp_nernst_potential", Call::Adapter, "z Cout Cin T"},
    {"hp_nerve_conduction_velocity", Call::Adapter, "distance latency_proximal latency_distal"},
    {"hp_strength_duration", Call::Adapter, "rheobase chronaxie t"},
};

inline constexpr std::size_t kKeyCount = std::size(kKeyTable);
static_assert(kKeyCount == 96);

// Index of `key` in kKeyTable, or kKeyCount when the table lacks it.
constexpr std::size_t key_index(std::string_view key) {
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (kKeyTable[i].key == key) return i;
  return kKeyCount;
}

// Number of blank-separated symbols of an inputs text.
constexpr std::size_t symbol_count(std::string_view inputs) {
  std::size_t n = 0;
  bool in_symbol = false;
  for (char c : inputs) {
    if (c != ' ' && !in_symbol) ++n;
    in_symbol = c != ' ';
  }
  return n;
}

}  // namespace dwem
