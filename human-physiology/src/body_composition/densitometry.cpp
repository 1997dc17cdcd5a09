// Body composition procedures of the two-compartment model: the body fat from
// a whole-body density (Siri and Brozek), and the body density by hydrostatic
// weighing (Archimedes' principle less the residual lung volume and the
// gastrointestinal gas), then its Siri body fat.
//
// Densities are in g/mL and volumes in litres: a kilogram difference divided
// by g/mL is taken as litres, kilograms by litres as g/mL. Every step is one
// runtime operation, in the order and grouping of the procedure's definition.
#include "body_composition/body_composition.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/compare.h"

namespace dwem {
namespace {

// numerator / D - subtrahend, the per cent body fat of a density D in g/mL.
PyResult two_compartment_fat(double numerator, const PyValue& D, double subtrahend) {
  DWEM_ASSIGN(const PyValue quotient, py_truediv(py_float_new(numerator), D));
  return py_sub(quotient, py_float_new(subtrahend));
}

PyResult siri_fat(const PyValue& D) { return two_compartment_fat(495.0, D, 450.0); }

// 0.9 < D < 1.2, the range of human body densities, both ends open.
Result<bool> human_density(const PyValue& D) {
  return all_hold({{py_lt, py_float_new(0.9), D}, {py_lt, D, py_float_new(1.2)}});
}

}  // namespace

// --- Body fat from density (the adapter holds the body).

PyResult hp_body_fat_from_density_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_body_fat_from_density">(kwargs));
  const auto& [density] = in;
  DWEM_ASSIGN(const PyValue D, check_finite(density, "density"));
  DWEM_ASSIGN(const bool human, human_density(D));
  DWEM_TRY(require(human, "body density must be between 0.9 and 1.2 g/mL"));

  DWEM_ASSIGN(const PyValue fat_Siri, siri_fat(D));
  DWEM_ASSIGN(const PyValue fat_Brozek, two_compartment_fat(457.0, D, 414.2));
  return cleaned({{"fat_Siri", fat_Siri}, {"fat_Brozek", fat_Brozek}});
}

// --- Hydrostatic weighing.

PyResult hp_hydrostatic_weighing_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_hydrostatic_weighing">(hp_hydrostatic_weighing_body, kwargs);
}

PyResult hp_hydrostatic_weighing_body(const PyValue& mass_air, const PyValue& mass_water, const PyValue& water_density,
                                      const PyValue& RV_in, const PyValue& GI_in) {
  DWEM_ASSIGN(const PyValue ma, check_positive(mass_air, "mass_air"));
  // Any finite underwater mass: a body that floats weighs less than nothing.
  DWEM_ASSIGN(const PyValue mw, check_finite(mass_water, "mass_water"));
  DWEM_ASSIGN(const PyValue rho, check_positive(water_density, "water_density"));
  DWEM_ASSIGN(const PyValue RV, check_nonnegative(RV_in, "RV"));
  DWEM_ASSIGN(const PyValue GI, check_nonnegative(GI_in, "GI"));
  // mw < ma and 0.95 < rho <= 1.0: the water density is compared only when the masses are in order.
  DWEM_ASSIGN(const bool consistent,
              all_hold({{py_lt, mw, ma}, {py_lt, py_float_new(0.95), rho}, {py_le, rho, py_float_new(1.0)}}));
  DWEM_TRY(require(consistent, "underwater mass below the mass in air; water density 0.95-1.0 g/mL"));

  DWEM_ASSIGN(const PyValue displaced, py_sub(ma, mw));
  DWEM_ASSIGN(const PyValue submerged, py_truediv(displaced, rho));
  DWEM_ASSIGN(const PyValue without_lungs, py_sub(submerged, RV));
  DWEM_ASSIGN(const PyValue V, py_sub(without_lungs, GI));
  DWEM_ASSIGN(const bool positive, py_lt(py_int_new(0), V));
  DWEM_TRY(require(positive, "the computed body volume is not positive"));
  DWEM_ASSIGN(const PyValue Db, py_truediv(ma, V));
  // An overflowing volume gives a density of 0.0, which this refuses too.
  DWEM_ASSIGN(const bool human, human_density(Db));
  DWEM_TRY(require(human, "the computed density is outside 0.9-1.2 g/mL"));

  DWEM_ASSIGN(const PyValue fat_Siri, siri_fat(Db));
  return cleaned({{"volume", V}, {"density", Db}, {"fat_Siri", fat_Siri}});
}

}  // namespace dwem
