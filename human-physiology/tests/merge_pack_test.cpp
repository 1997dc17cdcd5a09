// The build step that merges the pack's top level with the topic files: order
// by the dispatcher table, kinds united, number texts kept, and every
// inconsistency a failed build with its reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Written compactly, as the tool writes them back.
const std::string kPressure = R"("pressure":{"dim":["1","-1","-2","0","0","0","0","0"],"unit":"Pa"})";
// Used by a single refusal case, where its dimension clashes with the mmHg working unit of P50.
// The top level does not declare it, so that case's topic has to.
const std::string kVolume = R"("volume":{"dim":["0","3","0","0","0","0","0","0"],"unit":"m^3"})";
// Declares pressure already, so a topic can use that kind without repeating it. Procedures and
// forms start empty, so those in a merged pack come from the topics.
const std::string kTop = R"({"model":"m","kinds":{)" + kPressure + R"(},"procedures":[],"forms":[]})";

std::string record(const std::string& key, const std::string& inputs) {
  return R"({"key":")" + key + R"(","inputs":[)" + inputs + R"(],"outputs":[{"symbol":"y","kind":"number"}]})";
}
// `more` is pasted in right before the closing brace and must bring its own leading comma, as in
// ,"required":false.
std::string input(const std::string& symbol, const std::string& kind = "number", const std::string& more = "") {
  return R"({"symbol":")" + symbol + R"(","kind":")" + kind + R"(")" + more + "}";
}
// The inputs stand in the dispatcher table's order, SO2 P50 n; the refusal test swaps the last two
// to break that rule.
const std::string kHillPo2 = record("hp_hill_po2", input("SO2") + "," + input("P50", "pressure") + "," + input("n"));
const std::string kShunt = record("hp_shunt_fraction", input("CcO2") + "," + input("CaO2") + "," + input("CvO2"));

// Each argument is the bare text between the brackets, so an empty string gives an empty object or
// list.
std::string topic(const std::string& kinds, const std::string& procedures, const std::string& forms) {
  return R"({"kinds":{)" + kinds + R"(},"procedures":[)" + procedures + R"(],"forms":[)" + forms + "]}";
}

// Binary mode keeps the bytes as written, since the tests compare the whole text including its
// final newline. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MergePack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("hp-merge-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool starts. An existing file is truncated, which lets one test reuse topic0.json case after
    // case.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Runs the tool on the top level and the topics; the exit status, with the
  // merged text or the error text in `out`.
  int merge(const std::vector<std::string>& topics, std::string& out) {
    // The argument order is the output, the top level, then the topics.
    std::string command = std::string(HP_MERGE_PACK) + " " + (dir_ / "pack.json").string() + " " +
                          write("top.json", kTop).string();
    // The index becomes part of the file name, and the expected messages rely on it: the second
    // topic is topic1.json.
    for (std::size_t i = 0; i < topics.size(); ++i)
      command += " " + write("topic" + std::to_string(i) + ".json", topics[i]).string();
    command += " 2> " + (dir_ / "err.txt").string();
    // On POSIX this is a wait status rather than the plain exit code, so callers only compare it
    // with zero.
    int status = std::system(command.c_str());
    out = slurp(dir_ / (status == 0 ? "pack.json" : "err.txt"));
    return status;
  }
  // Builds the same text that the command line passes, so that expected messages can quote it.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(MergePack, OrdersByTheKeyTableAndKeepsNumberTexts) {
  // Both numbers would change if they passed through a double: 0.10 would lose its zero and 1e999
  // would overflow to infinity. The second form has no key and belongs to the one before it.
  const std::string shunt_forms = R"({"key":"hp_shunt_fraction","q":"s1","v":0.10},{"q":"s2","v":1e999})";
  const std::string hill_forms = R"({"key":"hp_hill_po2","q":"h1"},{"q":"h2"})";
  std::string out;
  // The shunt topic is given first although its key comes later in the table, so the expected
  // order cannot come from the arguments.
  ASSERT_EQ(merge({topic("", kShunt, shunt_forms), topic(kPressure, kHillPo2, hill_forms)}, out), 0) << out;
  // The same kind twice is one kind; the later key of the table comes later,
  // and each question stays with its capability.
  EXPECT_EQ(out, R"({"model":"m","kinds":{)" + kPressure + R"(},"procedures":[)" + kHillPo2 + "," + kShunt +
                     R"(],"forms":[)" + hill_forms + "," + shunt_forms + "]}\n");
}

TEST_F(MergePack, RefusesInconsistentFiles) {
  struct Case {
    std::vector<std::string> topics;
    std::string message;
  };
  // A local table, because path() needs the directory that SetUp chose. Each message leaves out
  // the tool's prefix and the final newline, which the loop adds.
  const Case cases[] = {
      {{topic(R"("pressure":{"dim":["1","-1","-2","0","0","0","0","0"],"unit":"kPa"})", "", "")},
       "kind pressure differs between " + path("top.json") + " and " + path("topic0.json")},
      {{topic("", record("hp_hill_po2", input("SO2") + "," + input("n") + "," + input("P50", "pressure")), "")},
       path("topic0.json") + ": the inputs of hp_hill_po2 differ from the dispatcher table's SO2 P50 n"},
      {{topic("", record("hp_hill_po3", input("SO2")), "")},
       path("topic0.json") + R"(: procedure "hp_hill_po3" is not a key of the dispatcher table)"},
      {{topic("", kHillPo2, ""), topic("", kHillPo2, "")},
       path("topic1.json") + ": procedure hp_hill_po2 is defined twice"},
      {{topic("", record("hp_hill_po2", input("SO2") + "," + input("P50", "pressur") + "," + input("n")), "")},
       R"(hp_hill_po2: P50 has the undefined kind "pressur")"},
      // The key table's working units against the pack's kinds.
      {{topic("", record("hp_hill_po2", input("SO2", "pressure") + "," + input("P50", "pressure") + "," + input("n")), "")},
       "hp_hill_po2: input SO2 of kind pressure has no working unit (write symbol[unit], or [SI])"},
      {{topic(kVolume, record("hp_hill_po2", input("SO2") + "," + input("P50", "volume") + "," + input("n")), "")},
       "hp_hill_po2: input P50 of kind volume has the working unit mmHg of another dimension"},
      {{topic("", record("hp_hill_po2", input("SO2") + "," + input("P50", "pressure") + "," +
                                            input("n", "number", R"(,"required":false)")),
              "")},
       "hp_hill_po2: input n is optional without a default (write symbol=default)"},
      {{topic("", "", R"({"q": "h2"}, {"key": "hp_hill_po2", "q": "h1"})")},
       path("topic0.json") + ": a form without a key comes before every form with one"},
      {{topic("", "", R"({"key": "hp_nope", "q": "h1"})")}, path("topic0.json") + R"(: form of unknown key "hp_nope")"},
      {{R"({"kinds": {}, "procedures": {}, "forms": []})"},
       path("topic0.json") + R"(: "procedures" missing or mistyped)"},
      {{"[1]"}, path("topic0.json") + ": not a JSON object"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_NE(merge(c.topics, out), 0) << c.message;
    // Comparing the whole error text also shows that nothing else was printed besides the one
    // reason.
    EXPECT_EQ(out, "hp-merge-pack: " + c.message + "\n");
  }
}

}  // namespace
