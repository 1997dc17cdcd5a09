// The asked result reader over the respiratory capabilities of the physiology
// model: which output a question asks for, by the head word of its asked
// phrase, by the capability's name, or by the words of its asking sentence.
#include <gtest/gtest.h>

#include <string>

#include "ask/target.h"
#include "lib.h"
#include "test_data.h"

namespace dwem {
namespace {

const Capability& capability(std::string_view key) {
  const Capability* found = find_procedure(physiology_model().procedures, key);
  if (found == nullptr) ADD_FAILURE() << "no capability " << key;
  return found != nullptr ? *found : physiology_model().procedures.at(0);
}

std::string target_text(const Capability& c, std::string_view question) {
  return read_target(c, tokenize_question(question)).value_or("-");
}

TEST(ReadTarget, RespiratoryQuestions) {
  const auto lines = testing::data_lines("ask_targets.txt");
  ASSERT_GT(lines.size(), 10u);
  for (const std::string& line : lines) {
    const auto fields = testing::split_blanks(line);
    ASSERT_GE(fields.size(), 3u) << line;
    const std::string question = line.substr(line.find(fields[2], fields[0].size() + fields[1].size() + 1));
    EXPECT_EQ(target_text(capability(fields[0]), question), fields[1]) << line;
  }
}

TEST(ReadTarget, CapabilityWithoutOutputsHasNoTarget) {
  Capability c = capability("hp_aa_gradient");
  c.outputs.clear();
  EXPECT_EQ(target_text(c, "calculate the A-a gradient"), "-");
  EXPECT_EQ(target_text(c, "Is the gradient high?"), "-");
}

// The name's last head word, when no output holds it, gives the primary
// output, else the only output, else nothing.
TEST(ReadTarget, NamedCapabilityWithoutPrimaryOutput) {
  Capability c = capability("hp_fick_diffusion");
  c.primary = "none";
  EXPECT_EQ(target_text(c, "apply Fick's law"), "-");
  c.outputs.resize(1);
  EXPECT_EQ(target_text(c, "apply Fick's law"), "J");
}

}  // namespace
}  // namespace dwem
