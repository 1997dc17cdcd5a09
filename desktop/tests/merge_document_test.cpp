// The build step that merges the model document's sources: entries checked
// against the index and the record rules, cond_math null left out, and every
// fault a failed build with its reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/model_document.h"

namespace qelmor {
namespace {

namespace fs = std::filesystem;

// The titles and topic names here are what the entries and file names below must match: "Nerve and
// muscle" belongs to nerve_and_muscle.json.
const std::string kIndex = R"([{"id": "m", "display": "M", "field": "F", "summary": "S", "version": "2",
  "topics": [{"name": "Nerve and muscle", "caps": [["k_a", "A", "procedure"], ["k_b", "B", "procedure"]]},
             {"name": "Renal", "caps": [["k_r", "R", "procedure"]]}]}])";
const std::string kTop = R"({"id": "m", "dist": "d", "explain": {}})";

// Each test runs the built tool as a separate process on files written to its own temporary
// directory, and judges it by exit status, output file and error text.
class MergeDocument : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("qelmor-merge-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Runs the tool; the text it wrote, or its error message with "ERROR: " before it.
  std::string merge(const std::vector<std::pair<std::string, std::string>>& topics,
                    const std::string& index = kIndex, const std::string& top = kTop) {
    // The tool takes the output path, the index, the top file and then the topic files, in that
    // order.
    std::string command = std::string(QELMOR_MERGE_DOCUMENT) + " " + (dir_ / "out.json").string() + " " +
                          write("index.json", index).string() + " " + write("model.json", top).string();
    for (const auto& [name, text] : topics) command += " " + write(name, text).string();
    command += " 2>" + (dir_ / "err.txt").string();
    if (std::system(command.c_str()) != 0) return "ERROR: " + slurp(dir_ / "err.txt");
    return slurp(dir_ / "out.json");
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(MergeDocument, MergesTopicFilesInIndexOrder) {
  // Files and entries come in the reverse of the index order, renal first and k_b before k_a, so
  // only sorting by the index gives the expected text.
  const std::string out = merge({{"renal.json", R"([{"key": "k_r", "name": "R"}])"},
                                 {"nerve_and_muscle.json", R"([{"key": "k_b", "name": "B", "conditions": ["x > 0"],
                                     "cond_math": null}, {"key": "k_a", "name": "A", "conditions": ["y"],
                                     "cond_math": [null]}])"}});
  // A cond_math of null disappears from k_b, while the list [null] stays in k_a because it lines
  // up with one condition. The topics keep only the keys of their capabilities.
  EXPECT_EQ(out,
            R"({"id":"m","dist":"d","display":"M","field":"F","summary":"S","version":"2","topics":[)"
            R"({"name":"Nerve and muscle","caps":["k_a","k_b"]},{"name":"Renal","caps":["k_r"]}],)"
            R"("caps":{"k_a":{"name":"A","conditions":["y"],"cond_math":[null]},)"
            R"("k_b":{"name":"B","conditions":["x > 0"]},"k_r":{"name":"R"}},"explain":{}})"
            "\n");
  ModelDocument doc;
  EXPECT_FALSE(read_model_document(out, doc));
}

TEST_F(MergeDocument, RefusesEntriesThatDisagree) {
  const std::string in = "nerve_and_muscle.json";
  // Each case pairs the topic files with a part of the expected message. The field "conditons" is
  // misspelled on purpose: here an unknown field is a fault, though the document reader skips one.
  // 256 is the first integer past u8. Column 30 is the closing bracket after the stray comma,
  // where another value was due.
  const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> cases = {
      {{{in, R"([{"key": "k_r", "name": "R"}])"}}, "k_r: not a capability of the topic Nerve and muscle in the index"},
      {{{in, R"([{"key": "k_a", "name": "a"}])"}}, "k_a: name \"a\" is not the index title \"A\""},
      {{{in, R"([{"key": "k_a", "name": "A", "conditons": []}])"}}, "k_a: unknown field \"conditons\""},
      {{{in, R"([{"key": "k_a", "name": "A", "eq": [["x", 256]]}])"}},
       "k_a: invalid value: integer `256`, expected u8 at eq[0][1]"},
      {{{in, R"([{"key": "k_a", "name": "A", "conditions": ["a", "b"], "cond_math": [null]}])"}},
       "k_a: 1 cond_math trees for 2 conditions"},
      {{{in, R"([{"key": "k_a", "name": "A"}, {"key": "k_a", "name": "A"}])"}}, "k_a: given twice"},
      {{{in, R"([{"name": "A"}])"}}, "entry 0: no text \"key\""},
      {{{in, R"({"key": "k_a"})"}}, "not a JSON array of capability entries"},
      {{{"cardio.json", R"([])"}}, "no topic of the index is named after this file"},
      {{{in, R"([{"key": "k_a", "name": "A"},])"}}, "expected value at line 1 column 30"},
  };
  for (const auto& [files, error] : cases) {
    SCOPED_TRACE(error);
    const std::string out = merge(files);
    // Searching backwards from position 0 can only match at the start, so this tests a prefix.
    EXPECT_EQ(out.rfind("ERROR: qelmor-merge-document: ", 0), 0u) << out;
    EXPECT_NE(out.find(error), std::string::npos) << out;
  }
}

TEST_F(MergeDocument, RefusesABrokenIndexOrTopFile) {
  // The index and the top file are checked even when no topic file is given.
  EXPECT_NE(merge({}, R"([{"id": "m"}])").find("index.json: missing field `display` at [0]"), std::string::npos);
  EXPECT_NE(merge({}, kIndex, R"({"id": "x", "dist": "d", "explain": {}})").find("no entry for the model x"),
            std::string::npos);
  EXPECT_NE(merge({}, kIndex, R"({"id": "m", "explain": {}})").find("needs \"id\" and \"dist\""), std::string::npos);
}

// The sources in the tree merge as the build merges them.
TEST_F(MergeDocument, TheProjectSourcesMerge) {
  std::vector<std::pair<std::string, std::string>> topics;
  for (const auto& file : fs::directory_iterator(QELMOR_DOCUMENT_SOURCES)) {
    // model.json goes in as the top file, so it must not also be passed as a topic. The order in
    // which the directory lists the others is unspecified, which does no harm since the index
    // decides the order of the output.
    if (file.path().filename() != "model.json") topics.emplace_back(file.path().filename(), slurp(file.path()));
  }
  std::ifstream index(QELMOR_MODEL_INDEX);
  std::ostringstream index_text;
  index_text << index.rdbuf();
  const std::string out = merge(topics, index_text.str(), slurp(fs::path(QELMOR_DOCUMENT_SOURCES) / "model.json"));
  ASSERT_EQ(out.rfind("ERROR", 0), std::string::npos) << out;
  // The last character of the output is the newline the tool adds. It is left out, and the carried
  // document is compared over the same length.
  EXPECT_EQ(out.substr(0, out.size() - 1), std::string(model_descriptors()[0].json).substr(0, out.size() - 1));
}

}  // namespace
}  // namespace qelmor
