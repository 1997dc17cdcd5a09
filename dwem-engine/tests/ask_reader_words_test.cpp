// Tests of the procedure reader's word steps on a small fixture pack
// (tests/data/packs/reader_words.json): choices named in the question, the
// inputs list in declared order with its needs, optional inputs that the
// question mentions but that were not read, words that a capability does not
// mention, and sibling capabilities with the same inputs.
#include "ask/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "ask/question_model.h"
#include "ask/tokens.h"
#include "coerce/coerce.h"
#include "reading_support.h"

namespace dwem {
namespace {

const ModelData& fixture_pack() {
  static const ModelData model = testing::load_fixture_pack("reader_words.json");
  return model;
}

Reading read(std::string_view key, std::string_view question) {
  return testing::read_question(fixture_pack(), key, question);
}

struct Case {
  const char* key;
  std::string question;
  std::string inputs;
  std::vector<std::string> needs;
  std::vector<std::string> doubts;
};

void expect_readings(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string(": ") + c.question);
    const Reading reading = read(c.key, c.question);
    EXPECT_EQ(testing::inputs_repr(reading.inputs), c.inputs);
    EXPECT_EQ(reading.needs, c.needs);
    EXPECT_EQ(reading.doubts, c.doubts);
  }
}

constexpr const char* kAllNamed = "Cr=1.1, sex='female', effort='at rest'";

TEST(ReaderWordsFixture, ChoicesNamedInTheQuestion) {
  expect_readings({
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a female patient at rest.", kAllNamed, {},
       {}},
      // Words are compared in lower case; the value is the choice as declared.
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a Female patient AT REST.", kAllNamed, {},
       {}},
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a female or male patient at rest.",
       "Cr=1.1, effort='at rest'", {"sex"}, {"several values of sex are written"}},
      // A two-word choice is named only by its words side by side, in order.
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a male patient after light exercise.",
       "Cr=1.1, sex='male', effort='light exercise'", {}, {}},
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a male patient after exercise, light.",
       "Cr=1.1, sex='male'", {"effort"}, {}},
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a male patient at rest after light exercise.",
       "Cr=1.1, sex='male'", {"effort"}, {"several values of effort are written"}},
      // A choice given by its symbol is not read again from the words.
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, sex = male, a female patient at rest.",
       "Cr=1.1, sex='male', effort='at rest'", {}, {}},
      // The inputs follow the declared order, not the order of the question.
      {"rw_filtration", "what is the glomerular filtration rate? race = black, sex = female, at rest, Cr = 1.1.",
       "Cr=1.1, sex='female', effort='at rest', race='black'", {}, {}},
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a black female patient at rest.",
       "Cr=1.1, sex='female', effort='at rest', race='black'", {}, {}},
      {"rw_filtration", "what is the glomerular filtration rate?", "", {"Cr", "sex", "effort"}, {}},
  });
}

TEST(ReaderWordsFixture, OptionalInputsMentionedButNotRead) {
  expect_readings({
      // One note per input, for the first of its words in the question.
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a female patient at rest, body height unknown.",
       kAllNamed, {}, {"the question mentions 'body' of the optional input H, which is not read"}},
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a female patient at rest, height unknown.",
       kAllNamed, {}, {"the question mentions 'height' of the optional input H, which is not read"}},
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, H = 170, a female patient at rest, tall.",
       "Cr=1.1, sex='female', effort='at rest', H=170.0", {}, {}},
      // An optional choice that the question does not settle is no defect.
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a female patient at rest, race unknown.",
       kAllNamed, {}, {}},
  });
}

TEST(ReaderWordsFixture, WordsTheCapabilityDoesNotMention) {
  expect_readings({
      // An abbreviation counts wherever it stands; the same word in lower case only in the asked clause.
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a female patient at rest, BMI unknown.",
       kAllNamed, {}, {"the question asks about 'bmi', which this capability does not mention"}},
      {"rw_filtration", "what is the glomerular filtration rate? Cr = 1.1, a female patient at rest, bmi unknown.",
       kAllNamed, {}, {}},
      {"rw_filtration", "bmi known; what is the glomerular filtration rate? Cr = 1.1, a female patient at rest.",
       kAllNamed, {}, {}},
      {"rw_filtration", "what is the glomerular filtration rate and bmi? Cr = 1.1, a female patient at rest.", kAllNamed,
       {}, {"the question asks about 'bmi', which this capability does not mention"}},
      // Written arithmetic in the asked clause.
      {"rw_filtration", "what is 3 + 4?", "", {"Cr", "sex", "effort"},
       {"the question does not name a result this capability gives",
        "the question asks about '+', which this capability does not mention",
        "the question does not say which quantity it asks for"}},
      {"rw_filtration", "what is the ratio of glomerular filtration rate? Cr = 1.1, a female patient at rest.",
       kAllNamed, {},
       {"the question does not name a result this capability gives",
        "the question asks about 'ratio', which this capability does not mention",
        "the asked 'ratio' is not a word of this capability"}},
  });
}

TEST(ReaderWordsFixture, AskedWordsOfTheCapability) {
  expect_readings({
      // A hyphenated asked word passes when its pieces are the capability's words.
      {"rw_filtration", "what is the glomerular-filtration rate? Cr = 1.1, a female patient at rest.", kAllNamed, {},
       {}},
      {"rw_filtration", "what is the glomerular-clearance rate? Cr = 1.1, a female patient at rest.", kAllNamed, {},
       {"the result is the 'filtration' one, which the question does not say",
        "the asked 'glomerular-clearance' is not a word of this capability"}},
      // Only the first foreign asked word is reported.
      {"rw_filtration", "what is the kidney clearance rate? Cr = 1.1, a female patient at rest.", kAllNamed, {},
       {"the result is the 'glomerular' one, which the question does not say",
        "the asked 'kidney' is not a word of this capability"}},
  });
}

TEST(ReaderWordsFixture, SiblingsWithTheSameInputs) {
  const char* const unsaid = "what is the oxygen content? Hb = 15, S = 0.97";
  const char* const arterial = "what is the arterial oxygen content? Hb = 15, S = 0.97";
  const char* const values = "Hb=15.0, S=0.97";
  expect_readings({
      {"rw_arterial_content", unsaid, values, {},
       {"the question does not say 'arterial', which tells this capability from Venous oxygen content"}},
      {"rw_venous_content", unsaid, values, {},
       {"the question does not say 'venous', which tells this capability from Arterial oxygen content"}},
      // Every word of its name is in its siblings' names: nothing tells it apart.
      {"rw_content", unsaid, values, {}, {}},
      {"rw_arterial_content", arterial, values, {}, {}},
      {"rw_venous_content", arterial, values, {},
       {"the question asks about 'arterial', which this capability does not mention",
        "the question does not say 'venous', which tells this capability from Arterial oxygen content",
        "the asked 'arterial' is not a word of this capability"}},
      {"rw_content", arterial, values, {},
       {"the question asks about 'arterial', which this capability does not mention",
        "the asked 'arterial' is not a word of this capability"}},
      // A capability whose inputs no other capability takes has no siblings.
      {"rw_body_mass", "what is the body mass index?", "", {"m", "h"}, {}},
  });
}

}  // namespace
}  // namespace dwem
