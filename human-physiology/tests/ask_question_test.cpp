// Tests of the question entry on the physiology model: every documented
// question of the respiratory capabilities asked as typed, documented forms
// with other values and request phrases, the limits of a question, words that
// change the meaning, the debug lines, and plain-words questions with the
// outcome, capability, inputs and message they get.
#include "ask/ask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "lib.h"
#include "pack/pack.h"
#include "py/builtins.h"
#include "test_data.h"

namespace dwem {
namespace {

constexpr std::string_view kPackageForm =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";
constexpr std::string_view kNoCapability =
    "No capability of this model matches these words. Search the capabilities or use one of the documented examples.";

std::string text_at(const JsonValue& answer, std::string_view key) {
  const JsonValue* member = answer.find(key);
  return member != nullptr && member->is_string() ? member->as_string() : "<" + std::string(key) + " not a text>";
}

std::vector<std::string> alternative_keys(const JsonValue& answer) {
  std::vector<std::string> keys;
  if (const JsonValue* alternatives = answer.find("alternatives")) {
    for (const JsonValue& alternative : alternatives->items()) keys.push_back(alternative.find("capability")->as_string());
  }
  return keys;
}

// Equal JSON values, numbers compared by value (a documented 1.5e-05 is read back as 0.000015).
bool same_json(const JsonValue& a, const JsonValue& b) {
  if (a.is_number() && b.is_number()) return *parse_float_text(a.number_text()) == *parse_float_text(b.number_text());
  if (a.kind() != b.kind()) return false;
  if (a.is_object()) {
    if (a.members().size() != b.members().size()) return false;
    for (std::size_t i = 0; i < a.members().size(); ++i) {
      if (a.members()[i].first != b.members()[i].first) return false;
      if (!same_json(a.members()[i].second, b.members()[i].second)) return false;
    }
    return true;
  }
  return a == b;
}

const Capability* respiratory(const ModelData& model, std::string_view key) {
  const Capability* capability = find_procedure(model.procedures, key);
  return capability != nullptr && capability->topic.starts_with("respiratory") ? capability : nullptr;
}

// A form of a respiratory capability: by its key, or by its question being one of the capability's.
bool respiratory_form(const ModelData& model, const JsonValue& form) {
  const JsonValue* key = form.find("key");
  if (key != nullptr && key->is_string()) return respiratory(model, key->as_string()) != nullptr;
  const std::string& question = form.find("q")->as_string();
  for (const Capability& capability : model.procedures) {
    if (respiratory(model, capability.key) == nullptr) continue;
    for (const std::string& q : capability.questions) {
      if (q == question) return true;
    }
  }
  return false;
}

TEST(AskQuestion, DocumentedQuestionsGiveTheirOutcome) {
  const ModelData& model = physiology_model();
  std::size_t refusals_by_capability = 0;
  for (const JsonValue& form : model.forms) {
    if (!respiratory_form(model, form)) continue;
    const std::string& question = form.find("q")->as_string();
    SCOPED_TRACE(question);
    const JsonValue answer = ask_question(model, question);
    EXPECT_EQ(text_at(answer, "reading"), "form");
    const std::string& outcome = form.find("outcome")->as_string();
    EXPECT_EQ(text_at(answer, "outcome"), outcome);
    if (outcome == "SOLVED") {
      EXPECT_EQ(text_at(answer, "capability"), form.find("key")->as_string());
      EXPECT_TRUE(same_json(*answer.find("inputs"), *form.find("inputs"))) << write_json(*answer.find("inputs"));
      const JsonValue* solved = answer.find("answer");
      EXPECT_TRUE(solved != nullptr && text_at(*solved, "outcome") == "SOLVED");
    } else if (answer.find("capability")->is_null()) {
      EXPECT_EQ(text_at(answer, "message"), kPackageForm);
    } else {
      // A refusal written in the words of its capability's solved question
      // (another value at a learned slot) is read by that capability's form:
      // the solver refuses it and says why.
      ++refusals_by_capability;
      EXPECT_EQ(outcome, "INVALID_INPUT");
      const Capability* capability = find_procedure(model.procedures, text_at(answer, "capability"));
      ASSERT_NE(capability, nullptr);
      EXPECT_TRUE(text_at(answer, "message").starts_with(capability->name + ": ")) << text_at(answer, "message");
      EXPECT_EQ(text_at(*answer.find("answer"), "outcome"), "INVALID_INPUT");
    }
  }
  // Every documented refusal but two: one changes the token count ("120%"),
  // and Fick diffusion's thickness slot is not learned (its value is written twice).
  EXPECT_EQ(refusals_by_capability, 25u);
}

// --- Documented forms with other values, around request phrases.

struct FormCase {
  const char* question;
  const char* capability;
  const char* inputs;
  const char* target;
};

TEST(AskQuestion, DocumentedFormsReadOtherValues) {
  const FormCase cases[] = {
      {"What is the A-a gradient: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, "
       "RQ = 0.8?",
       "hp_aa_gradient",
       R"({"FiO2":0.3,"Patm":"760 mmHg","PH2O":"47 mmHg","PaCO2":"40 mmHg","PaO2":"90 mmHg","RQ":0.8})",
       "Aa_gradient"},
      {"Please can you tell me the anion gap: Na = 135 mmol/L, Cl = 100 mmol/L, HCO3 = 20 mmol/L.", "hp_anion_gap",
       R"({"Na":"135 mmol/L","Cl":"100 mmol/L","HCO3":"20 mmol/L"})", nullptr},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.question);
    const JsonValue answer = ask_question(physiology_model(), c.question);
    EXPECT_EQ(text_at(answer, "outcome"), "SOLVED");
    EXPECT_EQ(text_at(answer, "reading"), "form");
    EXPECT_EQ(text_at(answer, "capability"), c.capability);
    EXPECT_EQ(write_json(*answer.find("inputs")), c.inputs);
    EXPECT_EQ(write_json(*answer.find("target")), c.target ? "\"" + std::string(c.target) + "\"" : "null");
  }
}

// --- Limits and questions without content.

struct LimitCase {
  const char* label;
  std::string question;
  const char* outcome;
  std::string_view message;
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(AskQuestion, LimitsAndEmptyQuestions) {
  const LimitCase cases[] = {
      {"2000 characters are read", std::string(2000, 'q'), "UNRECOGNIZED_FORMAT", kNoCapability},
      {"2001 characters are too many", std::string(2001, 'q'), "INVALID_INPUT",
       "The question is longer than 2000 characters."},
      {"characters are counted, not bytes", repeated("\xC3\xA9", 2000), "UNRECOGNIZED_FORMAT", kNoCapability},
      {"2001 two-byte characters", repeated("\xC3\xA9", 2001), "INVALID_INPUT",
       "The question is longer than 2000 characters."},
      // A word that is no symbol of the model (a lone "q" reads as the flow Q or the charge Q).
      {"399 tokens are read", repeated("qx ", 399), "UNRECOGNIZED_FORMAT", kNoCapability},
      {"400 tokens are too many", repeated("qx ", 400), "INVALID_INPUT", "The question is too long to read."},
      {"an empty question", "", "UNRECOGNIZED_FORMAT", "Type a question, e.g. one of the documented examples."},
      {"white space only", " \t\xC2\xA0\n", "UNRECOGNIZED_FORMAT",
       "Type a question, e.g. one of the documented examples."},
      {"only stop words", "What is the value of it, please?", "UNRECOGNIZED_FORMAT", kNoCapability},
      {"bytes that are not UTF-8", "\xFF\xFE\x80?", "UNRECOGNIZED_FORMAT", kNoCapability},
  };
  for (const LimitCase& c : cases) {
    const JsonValue answer = ask_question(physiology_model(), c.question);
    EXPECT_EQ(write_json(answer), R"({"outcome":")" + std::string(c.outcome) +
                                      R"(","capability":null,"inputs":{},"target":null,"message":")" +
                                      std::string(c.message) + R"("})")
        << c.label;
  }
}

// --- Plain words.

struct PlainCase {
  const char* question;
  const char* outcome;
  const char* capability;
  const char* inputs;
  const char* message;
  const char* needs;  // the "needs" array, or null when the answer has none
  std::vector<std::string> alternatives;
};

constexpr const char* kOxygenContentNote =
    "This looks like Arterial oxygen content, but the question could not be read completely (the word '{}' changes "
    "the meaning in a way this reader does not read). Check the inputs and solve it from the form.";

std::string with_word(const char* word) {
  std::string message = kOxygenContentNote;
  return message.replace(message.find("{}"), 2, word);
}

TEST(AskQuestion, PlainWordQuestions) {
  const std::string kNot = with_word("not");
  const std::string kDont = with_word("dont");
  const std::string kClockwise = with_word("clockwise");
  const std::vector<std::string> kOxygenOthers = {"hp_oxygen_delivery", "hp_oxygen_consumption", "hp_fick_saturations",
                                                  "hp_aa_gradient"};
  // Sodium and chloride are also words of the osmolality and Donnan capabilities.
  const std::vector<std::string> kSodiumOthers = {"hp_plasma_osmolality", "hp_gibbs_donnan", "hp_bicarbonate_from_ph",
                                                  "hp_pco2_from_ph"};
  const PlainCase cases[] = {
      // Values written after their symbols, solved.
      {"What is the oxygen content with Hb = 15, SaO2 = 0.98 and PaO2 = 100 mmHg?", "SOLVED", "hp_oxygen_content",
       R"({"Hb":15.0,"SaO2":0.98,"PaO2":"100 mmHg"})", "Arterial oxygen content.", nullptr, {}},
      {"What is the minute ventilation with VT = 500 mL, RR = 12 and VD = 150 mL?", "SOLVED", "hp_minute_ventilation",
       R"({"VT":"500 mL","RR":12.0,"VD":"150 mL"})", "Minute and alveolar ventilation.", nullptr, {}},
      {"What is the shunt fraction with CcO2 = 21, CaO2 = 20 and CvO2 = 15?", "SOLVED", "hp_shunt_fraction",
       R"({"CcO2":21.0,"CaO2":20.0,"CvO2":15.0})", "Physiological shunt fraction (shunt equation).", nullptr, {}},
      {"What is the alveolar ventilation with VCO2 = 200 mL/min and PaCO2 = 40 mmHg?", "SOLVED",
       "hp_alveolar_ventilation_co2", R"({"VCO2":"200 mL/min","PaCO2":"40 mmHg"})",
       "Alveolar ventilation from CO2 output and arterial PCO2.", nullptr, {}},
      // A written abbreviation that this capability does not mention.
      {"What is the alveolar ventilation / RR? VCO2 = 200 mL/min, PaCO2 = 40 mmHg.", "NEEDS_INPUT",
       "hp_alveolar_ventilation_co2", R"({"VCO2":"200 mL/min","PaCO2":"40 mmHg"})",
       "This looks like Alveolar ventilation from CO2 output and arterial PCO2, but the question could not be read "
       "completely (the question asks about 'rr', which this capability does not mention). Check the inputs and "
       "solve it from the form.",
       "[]", {"hp_minute_ventilation", "hp_alveolar_gas_equation", "hp_aa_gradient", "hp_bohr_dead_space"}},
      // The incomplete top reading scores less than 1.5 times the complete one, which is solved.
      {"What is the arterial oxygen content? CO = 5 L/min, Hb = 15, SaO2 = 0.98, PaO2 = 100 mmHg.", "SOLVED",
       "hp_oxygen_delivery", R"({"CO":"5 L/min","Hb":15.0,"SaO2":0.98,"PaO2":"100 mmHg"})",
       "Systemic oxygen delivery.", nullptr, {}},
      // It scores 1.5 times the complete one or more: the user chooses.
      {"Systemic oxygen delivery, cardiac output: what is the oxygen content? Hb = 15, SaO2 = 0.98, PaO2 = 100 mmHg.",
       "AMBIGUOUS", "hp_oxygen_delivery", R"({"Hb":15.0,"SaO2":0.98,"PaO2":"100 mmHg"})",
       "This could be Systemic oxygen delivery or Arterial oxygen content: choose one.", R"(["CO"])",
       {"hp_oxygen_content"}},
      // Values placed by their words; the two anion gaps tie for the asked result.
      // "bicarbonate" also brings the two Henderson-Hasselbalch capabilities in.
      {"What is the anion gap? Sodium 140 mmol/L, chloride 104 mmol/L, bicarbonate 24 mmol/L.", "NEEDS_INPUT",
       "hp_anion_gap", R"({"Na":"140 mmol/L","Cl":"104 mmol/L","HCO3":"24 mmol/L"})",
       "This looks like Serum anion gap and albumin-corrected anion gap, but the question could not be read "
       "completely (the question does not name a result this capability gives). Check the inputs and solve it from "
       "the form.",
       "[]", kSodiumOthers},
      {"What is the anion gap if sodium is 140 mmol/L, chloride 104 mmol/L and bicarbonate 24 mmol/L?", "NEEDS_INPUT",
       "hp_anion_gap", R"({"Na":"140 mmol/L","Cl":"104 mmol/L","HCO3":"24 mmol/L"})",
       "This looks like Serum anion gap and albumin-corrected anion gap, but the question could not be read "
       "completely (the words before 140 describe a result, not Na; the question does not name a result this "
       "capability gives). Check the inputs and solve it from the form.",
       "[]", kSodiumOthers},
      // What is missing, and at most four other capabilities.
      {"What is the oxygen content?", "NEEDS_INPUT", "hp_oxygen_content", "{}",
       "This looks like Arterial oxygen content, but the question could not be read completely (it needs: Hb, SaO2, "
       "PaO2). Check the inputs and solve it from the form.",
       R"(["Hb","SaO2","PaO2"])",
       {"hp_oxygen_delivery", "hp_oxygen_consumption", "hp_aa_gradient", "hp_fick_cardiac_output"}},
      {"What is the saturation? PO2 = 40 mmHg.", "NEEDS_INPUT", "hp_hill_po2", "{}",
       "This looks like PO2 at a given saturation by the Hill equation, but the question could not be read "
       "completely (it needs: SO2, P50, n; 1 stated value(s) could not be placed; the question does not name a "
       "result this capability gives). Check the inputs and solve it from the form.",
       R"(["SO2","P50","n"])",
       {"hp_severinghaus_po2", "hp_fick_saturations", "hp_severinghaus_saturation", "hp_hill_saturation"}},
      // Words that change the meaning make every reading incomplete.
      {"What is the oxygen content with Hb = 15, SaO2 = 0.98 and PaO2 = 100 mmHg, not at rest?", "NEEDS_INPUT",
       "hp_oxygen_content", R"({"Hb":15.0,"SaO2":0.98,"PaO2":"100 mmHg"})", kNot.c_str(), "[]", kOxygenOthers},
      {"What is the oxygen content with Hb = 15, SaO2 = 0.98 and PaO2 = 100 mmHg? Don't round.", "NEEDS_INPUT",
       "hp_oxygen_content", R"({"Hb":15.0,"SaO2":0.98,"PaO2":"100 mmHg"})", kDont.c_str(), "[]", kOxygenOthers},
      {"What is the oxygen content with Hb = 15, SaO2 = 0.98 and PaO2 = 100 mmHg, counter-clockwise?", "NEEDS_INPUT",
       "hp_oxygen_content", R"({"Hb":15.0,"SaO2":0.98,"PaO2":"100 mmHg"})", kClockwise.c_str(), "[]",
       kOxygenOthers},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.question);
    const JsonValue answer = ask_question(physiology_model(), c.question);
    EXPECT_EQ(text_at(answer, "outcome"), c.outcome);
    EXPECT_EQ(text_at(answer, "capability"), c.capability);
    EXPECT_EQ(write_json(*answer.find("inputs")), c.inputs);
    EXPECT_EQ(text_at(answer, "message"), c.message);
    const JsonValue* needs = answer.find("needs");
    EXPECT_EQ(needs ? write_json(*needs) : "absent", c.needs ? c.needs : "absent");
    EXPECT_EQ(alternative_keys(answer), c.alternatives);
    EXPECT_EQ(text_at(answer, "reading"), "reader");
    EXPECT_EQ(answer.find("answer") != nullptr, std::string_view(c.outcome) == "SOLVED");
  }
}

// A question that many capabilities score shows only the first 8 readings.
TEST(AskQuestion, AtMostEightDebugLines) {
  setenv("DWEM_ASK_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  ask_question(physiology_model(), "pressure");
  const std::string lines = ::testing::internal::GetCapturedStderr();
  unsetenv("DWEM_ASK_DEBUG");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 8);
}

}  // namespace
}  // namespace dwem
