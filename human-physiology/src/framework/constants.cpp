// The module constants of the procedures. Each is a float, which owns nothing
// shared, so a read makes the value from its stored double on the calling
// thread and no runtime value crosses threads.
#include <array>
#include <cstddef>
#include <limits>

#include "procedures.h"

namespace dwem {
namespace {

// Each enumerator is the index of its double in kValues, so the two lists must keep the same
// order: swapping two entries in one of them still compiles and hands out the wrong number. The
// enum is unscoped so that a name converts to the array index without a cast.
enum Constant : std::size_t {
  kPaPerCmH2O, kVaCo2Factor, kBarometricExponent, kPaPerMmHg, kCo2Solubility, kBicarbonatePk,
  kHbO2Capacity, kO2Solubility, kKelvinOffset, kBodyTemperatureK, kGasConstant, kFaradayConstant,
  // kConstantCount stays last because its value is the array's length. A name added before it
  // without a value in kValues compiles too and reads as 0.0, since a short initializer list is
  // filled with zeros; a surplus value fails to compile.
  kStandardGravity, kElementaryCharge, kProcedurePi, kWoodUnitFactor, kProcedureInf, kConstantCount,
};

// The doubles as stored, not recomputed from the products that explain them.
constexpr std::array<double, kConstantCount> kValues = {
    98.0665,                                   // PA_PER_CMH2O
    862.9470986637378,                         // VA_CO2_FACTOR = 760 x 310.15 / 273.15
    5.255785959221189,                         // BAROMETRIC_EXPONENT
    133.322387415,                             // PA_PER_MMHG
    0.03,                                      // CO2_SOLUBILITY
    6.1,                                       // BICARBONATE_PK
    1.34,                                      // HB_O2_CAPACITY
    0.003,                                     // O2_SOLUBILITY
    273.15,                                    // KELVIN_OFFSET
    310.15,                                    // BODY_TEMPERATURE_K
    8.314462618,                               // GAS_CONSTANT
    96485.33212331001,                         // FARADAY_CONSTANT = 1.602176634e-19 x 6.02214076e23
    9.80665,                                   // STANDARD_GRAVITY
    1.602176634e-19,                           // ELEMENTARY_CHARGE
    3.141592653589793,                         // PROCEDURE_PI
    79.993432449,                              // WOOD_UNIT_FACTOR = 133.322387415 x 0.6
    std::numeric_limits<double>::infinity(),  // PROCEDURE_INF
};

// The index is not checked against the array, so kConstantCount must not be passed: it would read
// one past the end.
PyResult read_constant(Constant c) { return py_float_new(kValues[c]); }

}  // namespace

PyResult const_pa_per_cmh2o() { return read_constant(kPaPerCmH2O); }
// The ratio 310.15 / 273.15 expands a gas volume from 0 to 37 degC, and 760 is one atmosphere in
// mmHg, so the factor goes with pressures in mmHg.
PyResult const_va_co2_factor() { return read_constant(kVaCo2Factor); }
PyResult const_barometric_exponent() { return read_constant(kBarometricExponent); }
// The same double is the mmHg scale in kWorkingUnits; change one without the other and the two
// conversions disagree.
PyResult const_pa_per_mmhg() { return read_constant(kPaPerMmHg); }
PyResult const_co2_solubility() { return read_constant(kCo2Solubility); }
PyResult const_bicarbonate_pk() { return read_constant(kBicarbonatePk); }
PyResult const_hb_o2_capacity() { return read_constant(kHbO2Capacity); }
PyResult const_o2_solubility() { return read_constant(kO2Solubility); }
// Equal to the degC offset in kWorkingUnits, and must stay so.
PyResult const_kelvin_offset() { return read_constant(kKelvinOffset); }
PyResult const_body_temperature_k() { return read_constant(kBodyTemperatureK); }
PyResult const_gas_constant() { return read_constant(kGasConstant); }
PyResult const_faraday_constant() { return read_constant(kFaradayConstant); }
PyResult const_standard_gravity() { return read_constant(kStandardGravity); }
PyResult const_elementary_charge() { return read_constant(kElementaryCharge); }
PyResult const_procedure_pi() { return read_constant(kProcedurePi); }
// One mmHg per L/min is 133.322387415 x 60000 = 7999343.2449 Pa s/m^3, which is 79.993432449 dyn
// s/cm^5.
PyResult const_wood_unit_factor() { return read_constant(kWoodUnitFactor); }
// value_difference and residual_check return this for outputs that cannot be compared, such as a
// number against a str, and an infinite residual fails the 1e-9 test of check_procedure.
PyResult const_procedure_inf() { return read_constant(kProcedureInf); }

// The init_ readers take the same path as the const_ ones and store nothing, so neither set
// depends on the other having run first.
PyResult init_const_pa_per_cmh2o() { return read_constant(kPaPerCmH2O); }
PyResult init_const_va_co2_factor() { return read_constant(kVaCo2Factor); }
PyResult init_const_barometric_exponent() { return read_constant(kBarometricExponent); }
PyResult init_const_pa_per_mmhg() { return read_constant(kPaPerMmHg); }
PyResult init_const_co2_solubility() { return read_constant(kCo2Solubility); }
PyResult init_const_bicarbonate_pk() { return read_constant(kBicarbonatePk); }
PyResult init_const_hb_o2_capacity() { return read_constant(kHbO2Capacity); }
PyResult init_const_o2_solubility() { return read_constant(kO2Solubility); }
PyResult init_const_kelvin_offset() { return read_constant(kKelvinOffset); }
PyResult init_const_body_temperature_k() { return read_constant(kBodyTemperatureK); }
PyResult init_const_gas_constant() { return read_constant(kGasConstant); }
PyResult init_const_faraday_constant() { return read_constant(kFaradayConstant); }
PyResult init_const_standard_gravity() { return read_constant(kStandardGravity); }
PyResult init_const_elementary_charge() { return read_constant(kElementaryCharge); }
PyResult init_const_procedure_pi() { return read_constant(kProcedurePi); }
PyResult init_const_wood_unit_factor() { return read_constant(kWoodUnitFactor); }
PyResult init_const_procedure_inf() { return read_constant(kProcedureInf); }

}  // namespace dwem
