// The procedure reader on the respiratory capabilities of the physiology
// model: questions written with symbols ("PaO2 = 90 mmHg"), in plain words
// with units and percent signs, with lists the model has no input for, and
// with values the reader must leave unplaced. Each case checks the whole
// Reading the reader returns: the values with their exact raw form, what is
// still needed, the notes and the count of unplaced values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ask/question_model.h"
#include "ask/reader.h"
#include "ask/tokens.h"
#include "json/json.h"
#include "lib.h"
#include "reading_support.h"

namespace dwem {
namespace {

struct ReadingCase {
  std::string_view key;
  std::string_view question;
  std::string inputs;  // "symbol=value" in reading order, joined by "; "
  std::string needs;   // symbols joined by blanks
  std::vector<std::string> doubts;
  std::uint64_t unread = 0;
};

void expect_reading(const ReadingCase& c) {
  const ModelData& model = physiology_model();
  const Capability* capability = find_procedure(model.procedures, c.key);
  ASSERT_NE(capability, nullptr) << c.key;
  const Reading reading = read_procedure(model, *question_model(model), *capability, tokenize_question(c.question));

  std::string inputs;
  for (const auto& [symbol, value] : reading.inputs)
    inputs += (inputs.empty() ? "" : "; ") + symbol + "=" + testing::value_text(value);
  std::string needs;
  for (const std::string& symbol : reading.needs) needs += (needs.empty() ? "" : " ") + symbol;
  EXPECT_EQ(reading.key, c.key);
  EXPECT_EQ(inputs, c.inputs) << c.question;
  EXPECT_EQ(needs, c.needs) << c.question;
  EXPECT_EQ(reading.doubts, c.doubts) << c.question;
  EXPECT_EQ(reading.unread, c.unread) << c.question;
}

const char* const kNoResult = "the question does not name a result this capability gives";

TEST(ReaderValuesPhysiology, ValuesWrittenAfterTheirSymbol) {
  const ReadingCase cases[] = {
      {"hp_aa_gradient",
       "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8",
       "FiO2=0.21; Patm='760 mmHg'; PH2O='47 mmHg'; PaCO2='40 mmHg'; PaO2='90 mmHg'; RQ=0.8",
       "",
       {},
       0},
      // zz is no symbol of the model: its 1 stays free and finds no open input.
      {"hp_aa_gradient",
       "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8, zz = 1",
       "FiO2=0.21; Patm='760 mmHg'; PH2O='47 mmHg'; PaCO2='40 mmHg'; PaO2='90 mmHg'; RQ=0.8",
       "",
       {},
       1},
      {"hp_aa_gradient",
       "A-a gradient: FiO2 = 21 %, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90, RQ = 0.8 mmHg",
       "FiO2=0.21; Patm='760 mmHg'; PH2O='47 mmHg'; PaCO2='40 mmHg'",
       "PaO2 RQ",
       {"PaO2 needs a unit of its kind", "RQ is a pure number, but a unit is written after it"},
       2},
      {"hp_aa_gradient",
       "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8, "
       "PaO2 = 95 mmHg",
       "FiO2=0.21; Patm='760 mmHg'; PH2O='47 mmHg'; PaCO2='40 mmHg'; PaO2='95 mmHg'; RQ=0.8",
       "",
       {"PaO2 is given twice"},
       0},
      // Symbols in any case after ":"; PaO2 belongs to other capabilities only.
      {"hp_alveolar_gas_equation",
       "alveolar gas equation: fio2 : 0.21, patm : 760 mmHg, ph2o : 47 mmHg, paco2 : 40 mmHg, rq : 0.8, "
       "PaO2 = 90 mmHg",
       "FiO2=0.21; Patm='760 mmHg'; PH2O='47 mmHg'; PaCO2='40 mmHg'; RQ=0.8",
       "",
       {kNoResult},
       1},
  };
  for (const ReadingCase& c : cases) expect_reading(c);
}

TEST(ReaderValuesPhysiology, NumbersPlacedByWordsAndUnits) {
  const ReadingCase cases[] = {
      // A percent on an input not meant in percent is a fraction.
      {"hp_oxygen_content",
       "What is the arterial oxygen content? Hemoglobin 15, arterial saturation 98 %, arterial PO2 100 mmHg.",
       "Hb=15.0; SaO2=0.98; PaO2='100 mmHg'",
       "",
       {},
       0},
      {"hp_anion_gap",
       "What is the anion gap? Sodium 140 mmol/L, chloride 104 mmol/L, bicarbonate 24 mmol/L",
       "Na='140 mmol/L'; Cl='104 mmol/L'; HCO3='24 mmol/L'",
       "",
       {kNoResult},
       0},
      {"hp_virtual_po2",
       "virtual PO2 for measured PO2 80 mmHg at temperature 39 degC, blood pH 7.3 and PCO2 50 mmHg",
       "PO2='80 mmHg'; T='39 degC'; pH=7.3; PCO2='50 mmHg'",
       "",
       // The term weights of the whole pack ("measured" is also in the QT interval's
       // meaning) make the words before 80 speak for the result.
       {"the words before 80 describe a result, not PO2"},
       0},
      // The 2 after "^" belongs to the unit, not to the values.
      {"hp_fick_diffusion",
       "Fick diffusion: diffusion coefficient 1.5e-05 cm^2/s, membrane area 2 cm^2, concentration difference "
       "0.5 mmol/L, membrane thickness 2 um",
       "D='1.5e-05 cm^2/s'; A='2 cm^2'; dC='0.5 mmol/L'; T='2 um'",
       "",
       {"the result is the 'characteristic' one, which the question does not say"},
       0},
      // Optional inputs are placed like required ones.
      {"hp_barometric_altitude",
       "Barometric pressure at an altitude of 3000 m with inspired oxygen fraction 21 %",
       "h='3000 m'; FiO2=0.21",
       "",
       {kNoResult},
       0},
      // 5 is placed by its words ("resistance").
      {"hp_respiratory_time_constant",
       "Respiratory time constant with airway resistance 5 and compliance 50 at time 0.5 s",
       "R=5.0; C=50.0; t='0.5 s'",
       "",
       {kNoResult},
       0},
      // The words before 500 ("minute ventilation ... tidal volume") speak more of the result.
      {"hp_minute_ventilation",
       "Minute ventilation: tidal volume 500 mL, respiratory rate 12, dead space 150 mL",
       "VT='500 mL'; RR=12.0; VD='150 mL'",
       "",
       {"the words before 500 describe a result, not VT"},
       0},
  };
  for (const ReadingCase& c : cases) expect_reading(c);
}

TEST(ReaderValuesPhysiology, NumbersLeftUnplaced) {
  const ReadingCase cases[] = {
      // "reserve volume" fits IRV and ERV nearly as well: with the word weights
      // of the whole pack the inspiratory one takes its value, the other none.
      {"hp_lung_capacities",
       "Lung capacities: tidal volume 500 mL, inspiratory reserve volume 3000 mL, expiratory reserve volume "
       "1100 mL, residual volume 1200 mL",
       "TV='500 mL'; IRV='3000 mL'; RV='1200 mL'",
       "ERV",
       {"the words before 500 describe a result, not TV"},
       1},
      // PCO2 names both pressures; the second one has no words at all.
      {"hp_bohr_dead_space",
       "Bohr dead space with PCO2 40 mmHg and 28 mmHg and tidal volume 500 mL",
       "VT='500 mL'",
       "PaCO2 PECO2",
       {kNoResult},
       2},
      // A unit of the right kind but no words: no lone-number rule for a pressure.
      {"hp_severinghaus_saturation", "What is the fractional saturation at 40 mmHg?", "", "PO2", {}, 1},
      {"hp_oxygen_content", "oxygen content", "", "Hb SaO2 PaO2", {}, 0},
  };
  for (const ReadingCase& c : cases) expect_reading(c);
}

TEST(ReaderValuesPhysiology, ListsWithoutListInputs) {
  const ReadingCase cases[] = {
      // Runs are gathered only for list inputs: three free numbers, two without
      // a unit. The "/" of a unit is no question about a division.
      {"hp_anion_gap", "anion gap of 140, 104 and 24 mmol/L", "", "Na Cl HCO3", {kNoResult}, 3},
      {"hp_anion_gap",
       "anion gap of 140 mmol/L / 104 mmol/L",
       "",
       "Na Cl HCO3",
       {kNoResult, "the question asks about '/', which this capability does not mention"},
       2},
      {"hp_anion_gap", "anion gap for [140, 104, 24]", "", "Na Cl HCO3", {kNoResult}, 1},
      {"hp_anion_gap",
       "anion gap for (140, 104) and (24, 2)",
       "",
       "Na Cl HCO3",
       {"points written as pairs are read only by a documented form",
        "points written as pairs are read only by a documented form", kNoResult},
       2},
      {"hp_anion_gap",
       "anion gap for [sodium, chloride]",
       "",
       "Na Cl HCO3",
       {"a list that is not a list of numbers", kNoResult},
       0},
  };
  for (const ReadingCase& c : cases) expect_reading(c);
}

}  // namespace
}  // namespace dwem
