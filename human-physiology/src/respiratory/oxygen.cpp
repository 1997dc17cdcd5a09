// The oxygen procedures of the Respiratory topic: the dissociation curve
// (Severinghaus' standard curve and its inverse, the virtual PO2, the Hill
// equation, its inverse and its fit through two points), the oxygen content,
// delivery and consumption with the shared content formula, the shunt
// equation, and the alveolar gas equation with the A-a gradient.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits. Integer
// literals are runtime ints and literals with a point runtime floats, so that
// mixed arithmetic follows Python 3.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"
#include "respiratory/respiratory.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }       // a literal with a point
PyValue whole(std::int64_t i) { return py_int_new(i); }  // an integer literal

struct ContentTerms {
  PyValue bound;
  PyValue dissolved;
};

Result<ContentTerms> content_terms(const PyValue& Hb, const PyValue& saturation, const PyValue& PO2) {
  DWEM_ASSIGN(const PyValue capacity, const_hb_o2_capacity());
  DWEM_ASSIGN(const PyValue per_gram, py_mul(capacity, Hb));
  DWEM_ASSIGN(PyValue bound, py_mul(per_gram, saturation));
  DWEM_ASSIGN(const PyValue solubility, const_o2_solubility());
  DWEM_ASSIGN(PyValue dissolved, py_mul(solubility, PO2));
  return ContentTerms{std::move(bound), std::move(dissolved)};
}

// The real cube root of Cardano's formula: copysign(|x| ** (1.0 / 3.0), x),
// the exponent divided anew for each root.
PyResult real_cube_root(const PyValue& x) {
  DWEM_ASSIGN(const PyValue magnitude, py_abs(x));
  DWEM_ASSIGN(const PyValue third, py_truediv(real(1.0), real(3.0)));
  DWEM_ASSIGN(const PyValue root, py_pow(magnitude, third));
  return math_copysign(root, x);
}

// PiO2 = FiO2 * (Patm - PH2O), then PAO2 = PiO2 - PaCO2 / RQ: the simplified
// alveolar gas equation, shared by both alveolar bodies.
struct AlveolarO2 {
  PyValue inspired;
  PyValue alveolar;
};

Result<AlveolarO2> alveolar_o2(const PyValue& FiO2, const PyValue& Patm, const PyValue& PH2O, const PyValue& PaCO2,
                               const PyValue& RQ) {
  DWEM_ASSIGN(const PyValue dry, py_sub(Patm, PH2O));
  DWEM_ASSIGN(PyValue inspired, py_mul(FiO2, dry));
  DWEM_ASSIGN(const PyValue co2_term, py_truediv(PaCO2, RQ));
  DWEM_ASSIGN(PyValue alveolar, py_sub(inspired, co2_term));
  return AlveolarO2{std::move(inspired), std::move(alveolar)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Oxygen dissociation curve.

PyResult severinghaus_so2(const PyValue& P) {
  DWEM_ASSIGN(const PyValue cube, py_pow(P, whole(3)));
  DWEM_ASSIGN(const PyValue linear, py_mul(real(150.0), P));
  DWEM_ASSIGN(const PyValue sum, py_add(cube, linear));
  DWEM_ASSIGN(const PyValue ratio, py_truediv(real(23400.0), sum));
  DWEM_ASSIGN(const PyValue denominator, py_add(ratio, real(1.0)));
  return py_truediv(real(1.0), denominator);
}

PyResult hp_severinghaus_saturation_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_severinghaus_saturation">(kwargs));
  const auto& [PO2] = in;
  DWEM_ASSIGN(const PyValue P, check_positive(PO2, "PO2"));
  DWEM_ASSIGN(const PyValue S, severinghaus_so2(P));
  return cleaned({{"SO2", S}});
}

// The one real root of P^3 + 150 P - K = 0, K = 23400 S / (1 - S), by
// Cardano's formula for the depressed cubic (p = 150, q = -K), then exactly
// three Newton steps.
PyResult hp_severinghaus_po2_body(const PyValue& SO2) {
  DWEM_ASSIGN(const PyValue S, check_fraction(SO2, "SO2", true, true));
  DWEM_ASSIGN(const PyValue K_numerator, py_mul(real(23400.0), S));
  DWEM_ASSIGN(const PyValue K_denominator, py_sub(real(1.0), S));
  DWEM_ASSIGN(const PyValue K, py_truediv(K_numerator, K_denominator));
  DWEM_ASSIGN(const PyValue q, py_neg(K));

  DWEM_ASSIGN(const PyValue q_squared, py_mul(q, q));
  DWEM_ASSIGN(const PyValue q_term, py_truediv(q_squared, real(4.0)));
  DWEM_ASSIGN(const PyValue p_cubed, py_pow(real(150.0), whole(3)));
  DWEM_ASSIGN(const PyValue p_term, py_truediv(p_cubed, real(27.0)));
  DWEM_ASSIGN(const PyValue D, py_add(q_term, p_term));
  DWEM_ASSIGN(const PyValue R, math_call("sqrt", D));

  // (-q) / 2.0, formed anew for each of u and v.
  const auto half_minus_q = [&q]() -> PyResult {
    DWEM_ASSIGN(const PyValue minus_q, py_neg(q));
    return py_truediv(minus_q, real(2.0));
  };
  DWEM_ASSIGN(const PyValue u_half, half_minus_q());
  DWEM_ASSIGN(const PyValue u, py_add(u_half, R));
  DWEM_ASSIGN(const PyValue v_half, half_minus_q());
  DWEM_ASSIGN(const PyValue v, py_sub(v_half, R));
  DWEM_ASSIGN(const PyValue u_root, real_cube_root(u));
  DWEM_ASSIGN(const PyValue v_root, real_cube_root(v));
  DWEM_ASSIGN(PyValue P, py_add(u_root, v_root));

  for (int step = 0; step < 3; ++step) {
    DWEM_ASSIGN(const PyValue cube, py_pow(P, whole(3)));
    DWEM_ASSIGN(const PyValue linear, py_mul(real(150.0), P));
    DWEM_ASSIGN(const PyValue cubic, py_add(cube, linear));
    DWEM_ASSIGN(const PyValue f, py_sub(cubic, K));
    DWEM_ASSIGN(const PyValue three_P, py_mul(whole(3), P));
    DWEM_ASSIGN(const PyValue quadratic, py_mul(three_P, P));
    DWEM_ASSIGN(const PyValue d, py_add(quadratic, real(150.0)));
    DWEM_ASSIGN(const PyValue correction, py_truediv(f, d));
    DWEM_ASSIGN(P, py_sub(P, correction));
  }
  return cleaned({{"PO2", P}});
}

PyResult hp_virtual_po2_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_virtual_po2">(hp_virtual_po2_body, kwargs);
}

PyResult hp_virtual_po2_body(const PyValue& PO2_in, const PyValue& T_in, const PyValue& pH_in, const PyValue& PCO2_in) {
  DWEM_ASSIGN(const PyValue PO2, check_positive(PO2_in, "PO2"));
  DWEM_ASSIGN(const PyValue T, check_finite(T_in, "T"));
  DWEM_ASSIGN(const PyValue pH, check_finite(pH_in, "pH"));
  DWEM_ASSIGN(const PyValue PCO2, check_positive(PCO2_in, "PCO2"));
  DWEM_ASSIGN(const bool in_range,
              all_hold({{py_le, whole(25), T}, {py_le, T, whole(43)}, {py_le, real(6.8), pH}, {py_le, pH, real(7.8)}}));
  DWEM_TRY(require(in_range, "temperature 25-43 degC and pH 6.8-7.8"));

  // The exponent s = 0.024 (37 - T) + 0.4 (pH - 7.4) + 0.06 log10(40 / PCO2).
  DWEM_ASSIGN(const PyValue a, py_sub(real(37.0), T));
  DWEM_ASSIGN(const PyValue b, py_mul(real(0.024), a));
  DWEM_ASSIGN(const PyValue c, py_sub(pH, real(7.4)));
  DWEM_ASSIGN(const PyValue d, py_mul(real(0.4), c));
  DWEM_ASSIGN(const PyValue e, py_add(b, d));
  DWEM_ASSIGN(const PyValue f, py_truediv(real(40.0), PCO2));
  DWEM_ASSIGN(const PyValue g, math_call("log10", f));
  DWEM_ASSIGN(const PyValue h, py_mul(real(0.06), g));
  DWEM_ASSIGN(const PyValue s, py_add(e, h));

  DWEM_ASSIGN(const PyValue factor, py_pow(real(10.0), s));
  DWEM_ASSIGN(const PyValue PO2_virtual, py_mul(PO2, factor));
  DWEM_ASSIGN(const PyValue SO2, severinghaus_so2(PO2_virtual));
  return cleaned({{"PO2_virtual", PO2_virtual}, {"SO2", SO2}, {"factor", factor}});
}

PyResult hp_hill_saturation_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_hill_saturation">(hp_hill_saturation_body, kwargs);
}

PyResult hp_hill_saturation_body(const PyValue& PO2_in, const PyValue& P50_in, const PyValue& n_in) {
  DWEM_ASSIGN(const PyValue PO2, check_nonnegative(PO2_in, "PO2"));
  DWEM_ASSIGN(const PyValue P50, check_positive(P50_in, "P50"));
  DWEM_ASSIGN(const PyValue n, check_positive(n_in, "n"));
  // From the ratio PO2 / P50 raised to n, not from PO2^n and P50^n.
  DWEM_ASSIGN(const PyValue ratio, py_truediv(PO2, P50));
  DWEM_ASSIGN(const PyValue x, py_pow(ratio, n));
  DWEM_ASSIGN(const PyValue denominator, py_add(real(1.0), x));
  DWEM_ASSIGN(const PyValue SO2, py_truediv(x, denominator));
  return cleaned({{"SO2", SO2}});
}

PyResult hp_hill_po2_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_hill_po2">(hp_hill_po2_body, kwargs);
}

PyResult hp_hill_po2_body(const PyValue& SO2_in, const PyValue& P50_in, const PyValue& n_in) {
  DWEM_ASSIGN(const PyValue SO2, check_fraction(SO2_in, "SO2", true, true));
  DWEM_ASSIGN(const PyValue P50, check_positive(P50_in, "P50"));
  DWEM_ASSIGN(const PyValue n, check_positive(n_in, "n"));
  DWEM_ASSIGN(const PyValue unsaturated, py_sub(real(1.0), SO2));
  DWEM_ASSIGN(const PyValue odds, py_truediv(SO2, unsaturated));
  DWEM_ASSIGN(const PyValue e, py_truediv(real(1.0), n));
  DWEM_ASSIGN(const PyValue scale, py_pow(odds, e));
  DWEM_ASSIGN(const PyValue PO2, py_mul(P50, scale));
  return cleaned({{"PO2", PO2}});
}

PyResult hp_hill_fit_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_hill_fit">(hp_hill_fit_body, kwargs);
}

// The slope of log(S / (1 - S)) against log PO2 through the two points, and
// the P50 from the first point.
PyResult hp_hill_fit_body(const PyValue& P1_in, const PyValue& S1_in, const PyValue& P2_in, const PyValue& S2_in) {
  // The pressures are checked before the saturations.
  DWEM_ASSIGN(const PyValue P1, check_positive(P1_in, "P1"));
  DWEM_ASSIGN(const PyValue P2, check_positive(P2_in, "P2"));
  DWEM_ASSIGN(const PyValue S1, check_fraction(S1_in, "S1", true, true));
  DWEM_ASSIGN(const PyValue S2, check_fraction(S2_in, "S2", true, true));
  DWEM_TRY(require(!py_eq(P1, P2) && !py_eq(S1, S2), "the two points must differ"));
  DWEM_ASSIGN(const PyValue dP, py_sub(P2, P1));
  DWEM_ASSIGN(const PyValue dS, py_sub(S2, S1));
  DWEM_ASSIGN(const PyValue rise, py_mul(dP, dS));
  DWEM_ASSIGN(const bool increasing, py_lt(whole(0), rise));
  DWEM_TRY(require(increasing, "saturation must increase with PO2"));

  // The odds with the int 1: 1 - S equals 1.0 - S exactly.
  DWEM_ASSIGN(const PyValue unsaturated2, py_sub(whole(1), S2));
  DWEM_ASSIGN(const PyValue odds2, py_truediv(S2, unsaturated2));
  DWEM_ASSIGN(const PyValue unsaturated1, py_sub(whole(1), S1));
  DWEM_ASSIGN(const PyValue odds1, py_truediv(S1, unsaturated1));

  DWEM_ASSIGN(const PyValue odds_ratio, py_truediv(odds2, odds1));
  DWEM_ASSIGN(const PyValue log_odds, math_call("log", odds_ratio));
  DWEM_ASSIGN(const PyValue pressure_ratio, py_truediv(P2, P1));
  DWEM_ASSIGN(const PyValue log_pressure, math_call("log", pressure_ratio));
  DWEM_ASSIGN(const PyValue n, py_truediv(log_odds, log_pressure));

  DWEM_ASSIGN(const PyValue inverse_numerator, py_sub(whole(1), S1));
  DWEM_ASSIGN(const PyValue inverse_odds1, py_truediv(inverse_numerator, S1));
  DWEM_ASSIGN(const PyValue e, py_truediv(real(1.0), n));
  DWEM_ASSIGN(const PyValue scale, py_pow(inverse_odds1, e));
  DWEM_ASSIGN(const PyValue P50, py_mul(P1, scale));
  return cleaned({{"n", n}, {"P50", P50}});
}

// ---------------------------------------------------------------------------
// Oxygen content, delivery, consumption and shunt.

PyResult o2_content(const PyValue& Hb, const PyValue& saturation, const PyValue& PO2) {
  DWEM_ASSIGN(const ContentTerms terms, content_terms(Hb, saturation, PO2));
  return py_add(terms.bound, terms.dissolved);
}

PyResult hp_oxygen_content_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_oxygen_content">(hp_oxygen_content_body, kwargs);
}

PyResult hp_oxygen_content_body(const PyValue& Hb_in, const PyValue& SaO2_in, const PyValue& PaO2_in) {
  DWEM_ASSIGN(const PyValue Hb, check_positive(Hb_in, "Hb"));
  DWEM_ASSIGN(const PyValue SaO2, check_fraction(SaO2_in, "SaO2", false, false));
  DWEM_ASSIGN(const PyValue PaO2, check_nonnegative(PaO2_in, "PaO2"));
  // The terms of o2_content, reported apart.
  DWEM_ASSIGN(const ContentTerms terms, content_terms(Hb, SaO2, PaO2));
  DWEM_ASSIGN(const PyValue CaO2, py_add(terms.bound, terms.dissolved));
  return cleaned({{"CaO2", CaO2}, {"bound", terms.bound}, {"dissolved", terms.dissolved}});
}

PyResult hp_oxygen_delivery_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_oxygen_delivery">(hp_oxygen_delivery_body, kwargs);
}

PyResult hp_oxygen_delivery_body(const PyValue& CO_in, const PyValue& Hb_in, const PyValue& SaO2_in,
                                 const PyValue& PaO2_in) {
  DWEM_ASSIGN(const PyValue CO, check_positive(CO_in, "CO"));
  DWEM_ASSIGN(const PyValue Hb, check_positive(Hb_in, "Hb"));
  DWEM_ASSIGN(const PyValue SaO2, check_fraction(SaO2_in, "SaO2", false, false));
  DWEM_ASSIGN(const PyValue PaO2, check_nonnegative(PaO2_in, "PaO2"));
  DWEM_ASSIGN(const PyValue CaO2, o2_content(Hb, SaO2, PaO2));
  // L/min x mL/dL x 10.0 dL/L gives mL/min.
  DWEM_ASSIGN(const PyValue flow, py_mul(CO, CaO2));
  DWEM_ASSIGN(const PyValue DO2, py_mul(flow, real(10.0)));
  return cleaned({{"DO2", DO2}, {"CaO2", CaO2}});
}

PyResult hp_oxygen_consumption_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_oxygen_consumption">(hp_oxygen_consumption_body, kwargs);
}

PyResult hp_oxygen_consumption_body(const PyValue& CO_in, const PyValue& Hb_in, const PyValue& SaO2_in,
                                    const PyValue& SvO2_in, const PyValue& PaO2_in, const PyValue& PvO2_in) {
  // The pressures are checked before the saturations.
  DWEM_ASSIGN(const PyValue CO, check_positive(CO_in, "CO"));
  DWEM_ASSIGN(const PyValue Hb, check_positive(Hb_in, "Hb"));
  DWEM_ASSIGN(const PyValue PaO2, check_nonnegative(PaO2_in, "PaO2"));
  DWEM_ASSIGN(const PyValue PvO2, check_nonnegative(PvO2_in, "PvO2"));
  DWEM_ASSIGN(const PyValue SaO2, check_fraction(SaO2_in, "SaO2", false, false));
  DWEM_ASSIGN(const PyValue SvO2, check_fraction(SvO2_in, "SvO2", false, false));
  DWEM_ASSIGN(const PyValue CaO2, o2_content(Hb, SaO2, PaO2));
  DWEM_ASSIGN(const PyValue CvO2, o2_content(Hb, SvO2, PvO2));
  DWEM_ASSIGN(const bool venous_below, py_lt(CvO2, CaO2));
  DWEM_TRY(require(venous_below, "the venous oxygen content must be below the arterial"));

  DWEM_ASSIGN(const PyValue extracted, py_sub(CaO2, CvO2));
  DWEM_ASSIGN(const PyValue flow, py_mul(CO, extracted));
  DWEM_ASSIGN(const PyValue VO2, py_mul(flow, real(10.0)));
  // The difference formed anew, as the definition writes it (one more unit of work).
  DWEM_ASSIGN(const PyValue extraction, py_sub(CaO2, CvO2));
  DWEM_ASSIGN(const PyValue O2ER, py_truediv(extraction, CaO2));
  return cleaned({{"VO2", VO2}, {"O2ER", O2ER}, {"CaO2", CaO2}, {"CvO2", CvO2}});
}

// Qs/Qt = (CcO2 - CaO2) / (CcO2 - CvO2). The condition CcO2 >= CaO2 > CvO2
// keeps the denominator above zero and the quotient within 0 to 1.
PyResult hp_shunt_fraction_body(const PyValue& CcO2_in, const PyValue& CaO2_in, const PyValue& CvO2_in) {
  DWEM_ASSIGN(const PyValue CcO2, check_positive(CcO2_in, "CcO2"));
  DWEM_ASSIGN(const PyValue CaO2, check_positive(CaO2_in, "CaO2"));
  DWEM_ASSIGN(const PyValue CvO2, check_nonnegative(CvO2_in, "CvO2"));
  DWEM_ASSIGN(const bool ordered, all_hold({{py_le, CaO2, CcO2}, {py_lt, CvO2, CaO2}}));
  DWEM_TRY(require(ordered, "need CcO2 >= CaO2 > CvO2"));
  DWEM_ASSIGN(const PyValue shunted, py_sub(CcO2, CaO2));
  DWEM_ASSIGN(const PyValue total, py_sub(CcO2, CvO2));
  DWEM_ASSIGN(const PyValue Qs_Qt, py_truediv(shunted, total));
  return cleaned({{"Qs_Qt", Qs_Qt}});
}

// ---------------------------------------------------------------------------
// Alveolar gas equation and A-a gradient.

PyResult hp_alveolar_gas_equation_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_alveolar_gas_equation">(hp_alveolar_gas_equation_body, kwargs);
}

PyResult hp_alveolar_gas_equation_body(const PyValue& FiO2_in, const PyValue& Patm_in, const PyValue& PH2O_in,
                                       const PyValue& PaCO2_in, const PyValue& RQ_in) {
  DWEM_ASSIGN(const PyValue FiO2, check_fraction(FiO2_in, "FiO2", true, false));
  DWEM_ASSIGN(const PyValue Patm, check_positive(Patm_in, "Patm"));
  DWEM_ASSIGN(const PyValue PH2O, check_nonnegative(PH2O_in, "PH2O"));
  DWEM_ASSIGN(const PyValue PaCO2, check_nonnegative(PaCO2_in, "PaCO2"));
  DWEM_ASSIGN(const PyValue RQ, check_positive(RQ_in, "RQ"));
  DWEM_ASSIGN(const bool dry_gas, py_lt(PH2O, Patm));
  DWEM_TRY(require(dry_gas, "the barometric pressure must exceed the water vapour pressure"));
  DWEM_ASSIGN(const bool plausible_rq, py_le(RQ, real(1.5)));
  DWEM_TRY(require(plausible_rq, "RQ must be at most 1.5"));

  DWEM_ASSIGN(const AlveolarO2 simplified, alveolar_o2(FiO2, Patm, PH2O, PaCO2, RQ));
  // The nitrogen-balance term ((PaCO2 FiO2) (1.0 - RQ)) / RQ.
  DWEM_ASSIGN(const PyValue co2_fio2, py_mul(PaCO2, FiO2));
  DWEM_ASSIGN(const PyValue one_minus_rq, py_sub(real(1.0), RQ));
  DWEM_ASSIGN(const PyValue product, py_mul(co2_fio2, one_minus_rq));
  DWEM_ASSIGN(const PyValue correction, py_truediv(product, RQ));
  DWEM_ASSIGN(const PyValue PAO2_full, py_add(simplified.alveolar, correction));
  return cleaned({{"PiO2", simplified.inspired}, {"PAO2", simplified.alveolar}, {"PAO2_full", PAO2_full}});
}

PyResult hp_aa_gradient_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_aa_gradient">(hp_aa_gradient_body, kwargs);
}

PyResult hp_aa_gradient_body(const PyValue& FiO2_in, const PyValue& Patm_in, const PyValue& PH2O_in,
                             const PyValue& PaCO2_in, const PyValue& PaO2_in, const PyValue& RQ_in) {
  DWEM_ASSIGN(const PyValue FiO2, check_fraction(FiO2_in, "FiO2", true, false));
  DWEM_ASSIGN(const PyValue Patm, check_positive(Patm_in, "Patm"));
  DWEM_ASSIGN(const PyValue PH2O, check_nonnegative(PH2O_in, "PH2O"));
  DWEM_ASSIGN(const PyValue PaCO2, check_nonnegative(PaCO2_in, "PaCO2"));
  DWEM_ASSIGN(const PyValue PaO2, check_positive(PaO2_in, "PaO2"));
  DWEM_ASSIGN(const PyValue RQ, check_positive(RQ_in, "RQ"));
  DWEM_ASSIGN(const bool dry_gas, py_lt(PH2O, Patm));
  DWEM_TRY(require(dry_gas, "the barometric pressure must exceed the water vapour pressure"));

  // No upper bound on RQ here, unlike the alveolar gas equation.
  DWEM_ASSIGN(const AlveolarO2 simplified, alveolar_o2(FiO2, Patm, PH2O, PaCO2, RQ));
  const PyValue& PAO2 = simplified.alveolar;
  DWEM_ASSIGN(const bool positive, py_lt(whole(0), PAO2));
  DWEM_TRY(require(positive, "the computed alveolar PO2 is not positive"));

  DWEM_ASSIGN(const PyValue Aa_gradient, py_sub(PAO2, PaO2));
  DWEM_ASSIGN(const PyValue a_A_ratio, py_truediv(PaO2, PAO2));
  DWEM_ASSIGN(const PyValue PF_ratio, py_truediv(PaO2, FiO2));
  return cleaned({{"PAO2", PAO2}, {"Aa_gradient", Aa_gradient}, {"a_A_ratio", a_A_ratio}, {"PF_ratio", PF_ratio}});
}

}  // namespace dwem
