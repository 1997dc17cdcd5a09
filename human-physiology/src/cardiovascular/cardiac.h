// The heart's procedures of the Cardiovascular topic, as the dispatcher calls
// them: an adapter per key (the keyword dict of SI values in, the cleaned
// output dict or an error out), or, for the two keys whose inputs are all
// plain numbers, the body itself with one value per input. The bodies the
// adapters call are declared beside them for the topic's own files and tests.
// Arguments are in working units (mL, L/min, mL/min, mmHg, cm, ms, m/s,
// kg/m^3, m^2; saturations as fractions).
#pragma once

#include "procedures.h"  // AdapterInputs
#include "py/value.h"

namespace dwem {

// --- cardiovascular/cardiac_output.cpp: cardiac output and index, the Fick
// principle and the pulmonary-to-systemic flow ratio.

PyResult hp_cardiac_output_adapter(const AdapterInputs& kwargs);
PyResult hp_cardiac_index_adapter(const AdapterInputs& kwargs);
PyResult hp_fick_cardiac_output_adapter(const AdapterInputs& kwargs);
PyResult hp_fick_saturations_adapter(const AdapterInputs& kwargs);
PyResult hp_qp_qs_body(const PyValue& SaO2, const PyValue& SvO2, const PyValue& SpvO2,
                       const PyValue& SpaO2);  // positional key

// HR is None when the request does not give it.
PyResult hp_cardiac_index_body(const PyValue& CO, const PyValue& BSA, const PyValue& HR);
PyResult hp_fick_cardiac_output_body(const PyValue& VO2, const PyValue& CaO2, const PyValue& CvO2);
PyResult hp_fick_saturations_body(const PyValue& VO2, const PyValue& Hb, const PyValue& SaO2, const PyValue& SvO2,
                                  const PyValue& PaO2, const PyValue& PvO2);

// --- cardiovascular/cardiac_volumes.cpp: ventricular volumes, ejection
// fraction and stroke work.

PyResult hp_stroke_volume_ef_adapter(const AdapterInputs& kwargs);
PyResult hp_teichholz_volumes_adapter(const AdapterInputs& kwargs);
PyResult hp_stroke_work_adapter(const AdapterInputs& kwargs);

// HR is None when the request does not give it.
PyResult hp_stroke_work_body(const PyValue& SV, const PyValue& MAP, const PyValue& HR);
// The Teichholz volume in mL of a diameter in cm; checks nothing.
PyResult teichholz_volume(const PyValue& D);

// --- cardiovascular/cardiac_pressure.cpp: arterial pressure, hydrostatic and
// Bernoulli pressure differences, Starling filtration.

PyResult hp_mean_arterial_pressure_adapter(const AdapterInputs& kwargs);
PyResult hp_hydrostatic_pressure_adapter(const AdapterInputs& kwargs);
PyResult hp_bernoulli_pressure_drop_adapter(const AdapterInputs& kwargs);
PyResult hp_starling_filtration_adapter(const AdapterInputs& kwargs);

PyResult hp_bernoulli_pressure_drop_body(const PyValue& v1, const PyValue& v2, const PyValue& rho);
PyResult hp_starling_filtration_body(const PyValue& Pc, const PyValue& Pi, const PyValue& pic, const PyValue& pii,
                                     const PyValue& Kf, const PyValue& sigma);

// --- cardiovascular/cardiac_ecg.cpp: corrected QT interval and the QRS axis.

PyResult hp_qt_correction_adapter(const AdapterInputs& kwargs);
PyResult hp_qrs_axis_body(const PyValue& lead_I, const PyValue& aVF);  // positional key

}  // namespace dwem
