// The acid-base procedures of the Respiratory topic (the Henderson-Hasselbalch
// relation solved three ways, and the anion gap) and its ventilation
// procedures (alveolar ventilation from CO2 output, minute ventilation, Bohr
// dead space, lung capacities, FEV1/FVC). Every step is one runtime operation
// in the order the procedure defines it: that order decides the last bits
// before the outputs are rounded to 12 significant digits.
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"
#include "py/methods.h"
#include "respiratory/respiratory.h"

namespace dwem {
namespace {


// 6.5 <= pH <= 8.0 as Python chains it: the upper test runs only when the lower one holds.
Status require_ph_range(const PyValue& pH) {
  // Both ends are included, so 6.5 and 8.0 pass. A pH of 6.4 fails here, skips the upper test and
  // carries false into require.
  DWEM_ASSIGN(bool in_range, py_le(py_float_new(6.5), pH));
  if (in_range) {
    DWEM_ASSIGN(in_range, py_le(pH, py_float_new(8.0)));
  }
  return require(in_range, "pH must be between 6.5 and 8.0");
}

}  // namespace

// --- Acid-base

PyResult hp_ph_henderson_hasselbalch_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_ph_henderson_hasselbalch">(kwargs));
  auto [HCO3, PaCO2] = in;
  // The bindings are a modifiable copy of the inputs, so each check writes its result back over
  // the raw value and the steps below work on checked values only.
  DWEM_ASSIGN(HCO3, check_positive(HCO3, "HCO3"));
  DWEM_ASSIGN(PaCO2, check_positive(PaCO2, "PaCO2"));
  DWEM_ASSIGN(const PyValue solubility, const_co2_solubility());
  DWEM_ASSIGN(const PyValue d, py_mul(solubility, PaCO2));
  // Both operands have passed check_positive, since log10 needs a positive ratio. A ratio of 1 has
  // logarithm 0 and gives a pH equal to pk; each tenfold rise adds 1.
  DWEM_ASSIGN(const PyValue r, py_truediv(HCO3, d));
  DWEM_ASSIGN(const PyValue l, math_call("log10", r));
  DWEM_ASSIGN(const PyValue pk, const_bicarbonate_pk());
  DWEM_ASSIGN(const PyValue pH, py_add(pk, l));
  // H comes from the unrounded pH.
  DWEM_ASSIGN(const PyValue e, py_sub(py_float_new(9.0), pH));
  // 10^(9 - pH) is the hydrogen ion concentration in nmol/L, the 9 turning mol/L into nmol/L: pH
  // 7.4 gives 10^1.6, about 39.8.
  DWEM_ASSIGN(const PyValue H, py_pow(py_float_new(10.0), e));
  return cleaned({{"pH", pH}, {"H", H}});
}

// Solves the relation for PaCO2 as HCO3 / (solubility * 10^(pH - pk)), the inverse of the pH
// procedure above. Here pH is an input, so it is held to a range that the pH procedure does not
// impose on its result.
PyResult hp_pco2_from_ph_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_pco2_from_ph">(kwargs));
  auto [pH, HCO3] = in;
  DWEM_ASSIGN(pH, check_finite(pH, "pH"));
  DWEM_ASSIGN(HCO3, check_positive(HCO3, "HCO3"));
  // Runs after both input checks, so an HCO3 that is not positive is reported before a pH outside
  // the range.
  DWEM_TRY(require_ph_range(pH));
  DWEM_ASSIGN(const PyValue pk, const_bicarbonate_pk());
  DWEM_ASSIGN(const PyValue e, py_sub(pH, pk));
  // The power is the ratio of bicarbonate to dissolved CO2: 1 when pH equals pk, 10 when pH lies
  // one unit above it, and below 1 when pH is the lower of the two.
  DWEM_ASSIGN(const PyValue p, py_pow(py_float_new(10.0), e));
  DWEM_ASSIGN(const PyValue solubility, const_co2_solubility());
  DWEM_ASSIGN(const PyValue d, py_mul(solubility, p));
  DWEM_ASSIGN(const PyValue PaCO2, py_truediv(HCO3, d));
  return cleaned({{"PaCO2", PaCO2}});
}

// Solves the same relation for HCO3, as (solubility * PaCO2) * 10^(pH - pk). The dissolved CO2 is
// formed first and then multiplied by the power.
PyResult hp_bicarbonate_from_ph_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_bicarbonate_from_ph">(kwargs));
  auto [pH, PaCO2] = in;
  DWEM_ASSIGN(pH, check_finite(pH, "pH"));
  DWEM_ASSIGN(PaCO2, check_positive(PaCO2, "PaCO2"));
  DWEM_TRY(require_ph_range(pH));
  DWEM_ASSIGN(const PyValue solubility, const_co2_solubility());
  DWEM_ASSIGN(const PyValue d, py_mul(solubility, PaCO2));
  DWEM_ASSIGN(const PyValue pk, const_bicarbonate_pk());
  DWEM_ASSIGN(const PyValue e, py_sub(pH, pk));
  DWEM_ASSIGN(const PyValue p, py_pow(py_float_new(10.0), e));
  DWEM_ASSIGN(const PyValue HCO3, py_mul(d, p));
  return cleaned({{"HCO3", HCO3}});
}

PyResult hp_anion_gap_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_anion_gap">(hp_anion_gap_body, kwargs);
}

// Na 140, Cl 104 and HCO3 24 give AG = 140 - 128 = 12. With albumin 2.0 the correction is 2.5 *
// 2.0 = 5, so AG_corrected is 17.
PyResult hp_anion_gap_body(const PyValue& Na_in, const PyValue& Cl_in, const PyValue& HCO3_in,
                           const PyValue& albumin_in) {
  DWEM_ASSIGN(const PyValue Na, check_positive(Na_in, "Na"));
  DWEM_ASSIGN(const PyValue Cl, check_positive(Cl_in, "Cl"));
  DWEM_ASSIGN(const PyValue HCO3, check_positive(HCO3_in, "HCO3"));
  DWEM_ASSIGN(const PyValue albumin, check_positive(albumin_in, "albumin"));
  DWEM_ASSIGN(const PyValue anions, py_add(Cl, HCO3));
  DWEM_ASSIGN(const PyValue AG, py_sub(Na, anions));
  // The deficit is signed: albumin above 4.0 makes it negative and lowers the corrected gap, and
  // albumin of exactly 4.0 leaves the gap as it is.
  DWEM_ASSIGN(const PyValue deficit, py_sub(py_float_new(4.0), albumin));
  DWEM_ASSIGN(const PyValue correction, py_mul(py_float_new(2.5), deficit));
  DWEM_ASSIGN(const PyValue AG_corrected, py_add(AG, correction));
  return cleaned({{"AG", AG}, {"AG_corrected", AG_corrected}});
}

// --- Ventilation and lung volumes

PyResult hp_alveolar_ventilation_co2_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_alveolar_ventilation_co2">(kwargs));
  auto [VCO2, PaCO2] = in;
  DWEM_ASSIGN(VCO2, check_positive(VCO2, "VCO2"));
  DWEM_ASSIGN(PaCO2, check_positive(PaCO2, "PaCO2"));
  DWEM_ASSIGN(const PyValue factor, const_va_co2_factor());
  DWEM_ASSIGN(const PyValue scaled, py_mul(VCO2, factor));
  DWEM_ASSIGN(const PyValue per_pressure, py_truediv(scaled, PaCO2));
  // Dividing by 1000 stays a separate last step; folding it into the factor could change the last
  // bits of VA.
  DWEM_ASSIGN(const PyValue VA, py_truediv(per_pressure, py_float_new(1000.0)));
  return cleaned({{"VA", VA}});
}

PyResult hp_minute_ventilation_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_minute_ventilation">(hp_minute_ventilation_body, kwargs);
}

// VT 500, RR 12 and VD 150 give VE = 6000 / 1000 = 6, VA = 350 * 12 / 1000 = 4.2 and VD_VT = 0.3.
PyResult hp_minute_ventilation_body(const PyValue& VT_in, const PyValue& RR_in, const PyValue& VD_in) {
  DWEM_ASSIGN(const PyValue VT, check_positive(VT_in, "VT"));
  DWEM_ASSIGN(const PyValue RR, check_positive(RR_in, "RR"));
  DWEM_ASSIGN(const PyValue VD, check_nonnegative(VD_in, "VD"));
  // The test is strict, so a dead space equal to the tidal volume is refused. A VD of 0 is
  // admitted and makes VA equal VE.
  DWEM_ASSIGN(const bool smaller, py_lt(VD, VT));
  DWEM_TRY(require(smaller, "the dead space must be smaller than the tidal volume"));
  const PyValue per_litre = py_float_new(1000.0);
  DWEM_ASSIGN(const PyValue total, py_mul(VT, RR));
  DWEM_ASSIGN(const PyValue VE, py_truediv(total, per_litre));
  DWEM_ASSIGN(const PyValue alveolar_volume, py_sub(VT, VD));
  DWEM_ASSIGN(const PyValue alveolar, py_mul(alveolar_volume, RR));
  DWEM_ASSIGN(const PyValue VA, py_truediv(alveolar, per_litre));
  DWEM_ASSIGN(const PyValue VD_VT, py_truediv(VD, VT));
  return cleaned({{"VE", VE}, {"VA", VA}, {"VD_VT", VD_VT}});
}

PyResult hp_bohr_dead_space_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_bohr_dead_space">(hp_bohr_dead_space_body, kwargs);
}

// PaCO2 40, PECO2 28 and VT 500 give VD_VT = 12 / 40 = 0.3 and VD = 150.
PyResult hp_bohr_dead_space_body(const PyValue& PaCO2_in, const PyValue& PECO2_in, const PyValue& VT_in) {
  DWEM_ASSIGN(const PyValue PaCO2, check_positive(PaCO2_in, "PaCO2"));
  DWEM_ASSIGN(const PyValue PECO2, check_nonnegative(PECO2_in, "PECO2"));
  DWEM_ASSIGN(const PyValue VT, check_positive(VT_in, "VT"));
  // Being strict, this keeps the fraction above 0. A PECO2 of 0 passes and gives a fraction of 1,
  // with VD equal to the whole VT.
  DWEM_ASSIGN(const bool below, py_lt(PECO2, PaCO2));
  DWEM_TRY(require(below, "the mixed expired PCO2 must be below the arterial PCO2"));
  DWEM_ASSIGN(const PyValue difference, py_sub(PaCO2, PECO2));
  DWEM_ASSIGN(const PyValue VD_VT, py_truediv(difference, PaCO2));
  // VD from the unrounded fraction.
  DWEM_ASSIGN(const PyValue VD, py_mul(VD_VT, VT));
  return cleaned({{"VD_VT", VD_VT}, {"VD", VD}});
}

PyResult hp_lung_capacities_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_lung_capacities">(hp_lung_capacities_body, kwargs);
}

// TV 500, IRV 3000, ERV 1100 and RV 1200 give IC 3500, FRC 2300, VC 4600 and TLC 5800.
PyResult hp_lung_capacities_body(const PyValue& TV_in, const PyValue& IRV_in, const PyValue& ERV_in,
                                 const PyValue& RV_in) {
  DWEM_ASSIGN(const PyValue TV, check_positive(TV_in, "TV"));
  // IRV and ERV may be 0, which reduces IC to TV and FRC to RV, while TV and RV themselves must be
  // positive.
  DWEM_ASSIGN(const PyValue IRV, check_nonnegative(IRV_in, "IRV"));
  DWEM_ASSIGN(const PyValue ERV, check_nonnegative(ERV_in, "ERV"));
  DWEM_ASSIGN(const PyValue RV, check_positive(RV_in, "RV"));
  DWEM_ASSIGN(const PyValue IC, py_add(TV, IRV));
  DWEM_ASSIGN(const PyValue FRC, py_add(ERV, RV));
  DWEM_ASSIGN(const PyValue inspired, py_add(IRV, TV));
  DWEM_ASSIGN(const PyValue VC, py_add(inspired, ERV));
  // TLC is summed afresh, as ((IRV + TV) + ERV) + RV.
  DWEM_ASSIGN(const PyValue inspired_again, py_add(IRV, TV));
  DWEM_ASSIGN(const PyValue vital_again, py_add(inspired_again, ERV));
  // Adding IC and FRC instead would group the four volumes differently and could change the last
  // bits.
  DWEM_ASSIGN(const PyValue TLC, py_add(vital_again, RV));
  return cleaned({{"IC", IC}, {"FRC", FRC}, {"VC", VC}, {"TLC", TLC}});
}

PyResult hp_fev1_fvc_ratio_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_fev1_fvc_ratio">(kwargs));
  auto [FEV1, FVC] = in;
  DWEM_ASSIGN(FEV1, check_positive(FEV1, "FEV1"));
  DWEM_ASSIGN(FVC, check_positive(FVC, "FVC"));
  // Equality is allowed: FEV1 equal to FVC gives a ratio of 1 and 100 percent.
  DWEM_ASSIGN(const bool within, py_le(FEV1, FVC));
  DWEM_TRY(require(within, "FEV1 cannot exceed FVC"));
  DWEM_ASSIGN(const PyValue ratio, py_truediv(FEV1, FVC));
  // The percentage from FEV1 itself, not from the ratio.
  DWEM_ASSIGN(const PyValue hundredfold, py_mul(py_float_new(100.0), FEV1));
  // FEV1 4.0 and FVC 5.0 give 400 / 5 = 80, beside a ratio of 0.8. Multiplying before dividing may
  // round differently from 100 times the ratio.
  DWEM_ASSIGN(const PyValue percent, py_truediv(hundredfold, FVC));
  return cleaned({{"ratio", ratio}, {"percent", percent}});
}

}  // namespace dwem
