// Tests of the procedure reader's word steps on the respiratory capabilities
// of the physiology model: the inputs in declared order and the needs, the
// asked output and the reading's bonus, the notes on the asked phrase,
// optional inputs mentioned but not read, words a capability does not
// mention, and the two capabilities that take the same inputs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "ask/question_model.h"
#include "ask/reader.h"
#include "ask/tokens.h"
#include "coerce/coerce.h"
#include "lib.h"
#include "reading_support.h"

namespace dwem {
namespace {

Reading read(std::string_view key, std::string_view question) {
  return testing::read_question(physiology_model(), key, question);
}

struct Case {
  const char* key;
  std::string question;
  std::string inputs;
  std::vector<std::string> needs;
  std::optional<std::string> target;
  float bonus;
  std::vector<std::string> doubts;
};

void expect_readings(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string(": ") + c.question);
    const Reading reading = read(c.key, c.question);
    EXPECT_EQ(testing::inputs_repr(reading.inputs), c.inputs);
    EXPECT_EQ(reading.needs, c.needs);
    EXPECT_EQ(reading.target, c.target);
    EXPECT_EQ(reading.bonus, c.bonus);
    EXPECT_EQ(reading.doubts, c.doubts);
  }
}

constexpr const char* kGradientValues =
    "FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8";
constexpr const char* kGradientInputs =
    "FiO2=0.21, Patm='760 mmHg', PH2O='47 mmHg', PaCO2='40 mmHg', PaO2='90 mmHg', RQ=0.8";

std::string gradient(std::string_view before, std::string_view after = "") {
  return std::string(before) + kGradientValues + std::string(after);
}

TEST(ReaderWordsPhysiology, InputsInDeclaredOrderAndNeeds) {
  expect_readings({
      {"hp_aa_gradient", gradient("A-a gradient: "), kGradientInputs, {}, "Aa_gradient", 3.5f, {}},
      {"hp_aa_gradient",
       "A-a gradient: RQ = 0.8, PaO2 = 90 mmHg, PaCO2 = 40 mmHg, PH2O = 47 mmHg, Patm = 760 mmHg, FiO2 = 0.21",
       kGradientInputs, {}, "Aa_gradient", 3.5f, {}},
      {"hp_aa_gradient", "A-a gradient: FiO2 = 0.21, PaO2 = 90 mmHg", "FiO2=0.21, PaO2='90 mmHg'",
       {"Patm", "PH2O", "PaCO2", "RQ"}, "Aa_gradient", 3.5f, {}},
      {"hp_lung_capacities", "what is the total lung capacity?", "", {"TV", "IRV", "ERV", "RV"}, "TLC", 3.5f, {}},
  });
}

TEST(ReaderWordsPhysiology, AskedOutputAndBonus) {
  expect_readings({
      // The bonus is the asked words shared with the target, plus 1.5 for the primary output.
      {"hp_aa_gradient", gradient("what is the alveolar PO2? "), kGradientInputs, {}, "PAO2", 2.0f, {}},
      // Starling filtration has the same kinds of inputs, and "alveolar" is in this name alone.
      {"hp_aa_gradient", gradient("what is the PO2? "), kGradientInputs, {}, "PAO2", 1.0f,
       {"the result is the 'alveolar' one, which the question does not say",
        "the question does not say 'alveolar', which tells this capability from Starling forces and capillary filtration"}},
      {"hp_barometric_altitude", "what is the inspired PO2 at an altitude of 3000 m breathing oxygen?", "h='3000 m'",
       {}, "PiO2", 2.0f,
       {"the question mentions 'inspired' of the optional input FiO2, which is not read",
        "the result is the 'humidified' one, which the question does not say"}},
      {"hp_bohr_dead_space", "what is the dead space volume? PaCO2 = 40 mmHg, PECO2 = 28 mmHg, VT = 500 mL",
       "PaCO2='40 mmHg', PECO2='28 mmHg', VT='500 mL'", {}, "VD", 3.0f, {}},
      // Named only through the capability's name: the primary output, sharing no word.
      {"hp_gas_volume_conversion", "what is the ATPS? V = 1 L, T = 25 degC, Patm = 760 mmHg, PH2O = 23.8 mmHg",
       "V='1 L', T='25 degC', Patm='760 mmHg', PH2O='23.8 mmHg'", {}, "V_BTPS", 1.5f, {}},
      // Two outputs named equally well: no target, no bonus.
      {"hp_minute_ventilation", "what is the ventilation? VT = 500 mL, RR = 12, VD = 150 mL",
       "VT='500 mL', RR=12.0, VD='150 mL'", {}, std::nullopt, 0.0f,
       {"the question does not name a result this capability gives"}},
      {"hp_minute_ventilation", "what is the alveolar ventilation? VT = 500 mL, RR = 12, VD = 150 mL",
       "VT='500 mL', RR=12.0, VD='150 mL'", {}, "VA", 3.5f, {}},
      {"hp_minute_ventilation", "what is the minute ventilation? VT = 500 mL, RR = 12, VD = 150 mL",
       "VT='500 mL', RR=12.0, VD='150 mL'", {}, "VE", 2.0f, {}},
  });
}

TEST(ReaderWordsPhysiology, AskedPhraseNotes) {
  expect_readings({
      // Without a question verb, a question that opens with a check word names no quantity.
      {"hp_aa_gradient", gradient("given "), kGradientInputs, {}, "PF_ratio", 0.0f,
       {"the question does not say 'alveolar', which tells this capability from Starling forces and capillary filtration",
        "the question does not say which quantity it asks for"}},
      {"hp_fev1_fvc_ratio", "what is the forced vital capacity ratio?", "", {"FEV1", "FVC"}, "ratio", 2.5f,
       {"the asked quantity is the input FVC", "the asked 'forced' is not a word of this capability"}},
      {"hp_hill_fit", "what is n? P1 = 20 mmHg, S1 = 0.3, P2 = 60 mmHg, S2 = 0.9",
       "P1='20 mmHg', S1=0.3, P2='60 mmHg', S2=0.9", {}, "n", 1.0f,
       {"the result is the 'hill' one, which the question does not say",
        "the asked quantity is written as the symbol 'n'"}},
      {"hp_hill_fit", "what is the Hill coefficient? P1 = 20 mmHg, S1 = 0.3, P2 = 60 mmHg, S2 = 0.9",
       "P1='20 mmHg', S1=0.3, P2='60 mmHg', S2=0.9", {}, "n", 2.0f, {}},
      {"hp_aa_gradient", gradient("what is the A-a gradient of a smoker? "), kGradientInputs, {},
       "Aa_gradient", 3.5f, {"the question asks about a result of 'smoker', which this capability does not name"}},
      {"hp_bohr_dead_space", "what is twice the dead space volume? PaCO2 = 40 mmHg, PECO2 = 28 mmHg, VT = 500 mL",
       "PaCO2='40 mmHg', PECO2='28 mmHg', VT='500 mL'", {}, "VD", 3.0f,
       {"the question asks about 'twice', which this capability does not mention",
        "the asked 'twice' is not a word of this capability"}},
  });
}

TEST(ReaderWordsPhysiology, OptionalInputsMentionedButNotRead) {
  const char* const values = "Na = 140 mmol/L, Cl = 104 mmol/L, HCO3 = 24 mmol/L";
  const char* const inputs = "Na='140 mmol/L', Cl='104 mmol/L', HCO3='24 mmol/L'";
  const std::string asked = std::string("what is the albumin-corrected anion gap? ") + values;
  const std::string unasked = std::string("what is the anion gap? ") + values;
  const std::string no_target = "the question does not name a result this capability gives";
  expect_readings({
      // Asking for the albumin-corrected gap names albumin.
      {"hp_anion_gap", asked, inputs, {}, "AG_corrected", 3.0f,
       {"the question mentions 'albumin' of the optional input albumin, which is not read"}},
      {"hp_anion_gap", (asked + ", albumin = 4"), std::string(inputs) + ", albumin=4.0", {},
       "AG_corrected", 3.0f, {}},
      // "g" of "e.g." is a word of most capabilities, too common to count; "normal" is specific.
      {"hp_anion_gap", (unasked + ", e.g. normal"), inputs, {}, std::nullopt, 0.0f,
       {"the question mentions 'normal' of the optional input albumin, which is not read", no_target}},
      {"hp_anion_gap", (unasked + ", e.g. fine"), inputs, {}, std::nullopt, 0.0f, {no_target}},
      // "tau" is a word of the membrane time constant, not of this capability's texts.
      {"hp_respiratory_time_constant", "what is the tau? R = 10, C = 50, time unknown", "R=10.0, C=50.0", {}, "tau",
       2.5f,
       {"the question mentions 'time' of the optional input t, which is not read",
        "the question asks about 'tau', which this capability does not mention"}},
  });
}

TEST(ReaderWordsPhysiology, ForeignWordsAndSiblings) {
  expect_readings({
      {"hp_aa_gradient", gradient("what is the A-a gradient? ", ", FEV1 normal"), kGradientInputs, {},
       "Aa_gradient", 3.5f, {"the question asks about 'fev1', which this capability does not mention"}},
      {"hp_aa_gradient", gradient("what is the A-a gradient? ", ", fev1 normal"), kGradientInputs, {},
       "Aa_gradient", 3.5f, {}},
      {"hp_alveolar_gas_equation", gradient("A-a gradient: "),
       "FiO2=0.21, Patm='760 mmHg', PH2O='47 mmHg', PaCO2='40 mmHg', RQ=0.8", {}, std::nullopt, 0.0f,
       {"the question does not name a result this capability gives",
        "the question asks about 'gradient', which this capability does not mention",
        "the asked 'gradient' is not a word of this capability"}},
      // Arterial oxygen content and the Hill PO2 take the same kinds of inputs.
      {"hp_oxygen_content", "what is the arterial oxygen content? Hb = 15, SaO2 = 0.97, PaO2 = 95 mmHg",
       "Hb=15.0, SaO2=0.97, PaO2='95 mmHg'", {}, "CaO2", 3.5f, {}},
      {"hp_oxygen_content", "what is the CaO2? Hb = 15, SaO2 = 0.97, PaO2 = 95 mmHg",
       "Hb=15.0, SaO2=0.97, PaO2='95 mmHg'", {}, "CaO2", 2.5f,
       {"the result is the 'oxygen' one, which the question does not say",
        "the question asks about 'cao2', which this capability does not mention",
        "the question does not say 'arterial', which tells this capability from PO2 at a given saturation by the "
        "Hill equation"}},
      {"hp_hill_po2", "what is the PO2? SO2 = 0.5, P50 = 26.8 mmHg, n = 2.7", "SO2=0.5, P50='26.8 mmHg', n=2.7", {},
       "PO2", 2.5f, {"the result is the 'partial' one, which the question does not say"}},
      {"hp_hill_po2", "what is the partial pressure? SO2 = 0.5, P50 = 26.8 mmHg, n = 2.7",
       "SO2=0.5, P50='26.8 mmHg', n=2.7", {}, "PO2", 3.5f,
       {"the question does not say 'equation', which tells this capability from Arterial oxygen content"}},
  });
}

}  // namespace
}  // namespace dwem
