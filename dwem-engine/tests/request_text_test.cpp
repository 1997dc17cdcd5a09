// The request read straight from a JSON text of the usual shape must be the
// request that the JSON tree gives; a text of any other shape is left to the
// tree, which reads it or reports the error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "engine/solve.h"

namespace dwem {
namespace {

bool same_input(const InputValue& a, const InputValue& b) {
  if (a == b) return true;
  const double* x = std::get_if<double>(&a.v);
  const double* y = std::get_if<double>(&b.v);
  return x && y && std::isnan(*x) && std::isnan(*y);
}

void expect_same_request(const SolveRequest& plain, const SolveRequest& general, const std::string& text) {
  EXPECT_EQ(plain.key, general.key) << text;
  EXPECT_EQ(plain.target, general.target) << text;
  ASSERT_EQ(plain.inputs.size(), general.inputs.size()) << text;
  for (std::size_t i = 0; i < plain.inputs.size(); ++i) {
    EXPECT_EQ(plain.inputs[i].first, general.inputs[i].first) << text;
    EXPECT_TRUE(same_input(plain.inputs[i].second, general.inputs[i].second)) << text << " input " << i;
  }
}

TEST(PlainRequestText, ReadsUsualRequestsAsTheJsonTreeDoes) {
  const char* const texts[] = {
      R"({"key": "hp_aa_gradient", "inputs": {"FiO2": 0.21, "Patm": "101325 Pa", "RQ": 0.8}, "target": null})",
      R"({"key":"k","inputs":{},"target":"y"})",
      R"(  {"target": "y", "inputs": {"a": 1}, "key": "k"}  )",
      "{\n\t\"key\": \"k\",\r\n \"inputs\": {\"a\": -0, \"b\": 12e3, \"c\": 1E-2, \"d\": -0.5e+1}\n}",
      R"({"key": "k", "inputs": {"big": 9223372036854775807, "bigger": 9223372036854775808, "huge": 1e999}})",
      R"({"key": "k", "inputs": {"tiny": 1e-999, "neg": -12345678901234567890}})",
      R"({"key": "k", "inputs": {"t": true, "f": false, "n": null, "s": ""}})",
      R"({"key": "k", "inputs": {"x": 1, "x": "2 Pa"}})",  // a repeated input stays twice, in order
      R"({"inputs": {"a": 1}})",                            // no key
      R"({})",
  };
  for (const std::string text : texts) {
    const std::optional<SolveRequest> plain = read_plain_request_text(text);
    ASSERT_TRUE(plain.has_value()) << text;
    const JsonParseResult parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << text;
    expect_same_request(*plain, read_solve_request(parsed.value()), text);
  }
}

TEST(PlainRequestText, LeavesOtherShapesToTheJsonTree) {
  const char* const texts[] = {
      "",
      "[]",
      R"({"key": "k", "key": "j"})",                  // the first key counts: the tree decides
      R"({"key": "k", "extra": 1})",                  // a member of another name
      R"({"key": 5})",                                // a key that is not a string
      R"({"key": "k", "target": 3})",                 // a target that is not a string
      R"({"key": "k", "inputs": [["a", 1]]})",        // inputs as pairs
      R"({"key": "k", "inputs": {"a": [1, 2]}})",     // a list input
      R"({"key": "k", "inputs": {"a": {"b": 1}}})",   // an object input
      R"({"key": "k\u0041"})",                        // an escape
      "{\"key\": \"caf\xc3\xa9\"}",                   // a byte beyond ASCII
      "{\"key\": \"a\tb\"}",                          // a raw control character (not JSON)
      R"({"key": "k", "inputs": {"a": 01}})",         // a leading zero
      R"({"key": "k", "inputs": {"a": 1.}})",         // a point without digits
      R"({"key": "k", "inputs": {"a": -}})",
      R"({"key": "k", "inputs": {"a": 1e}})",
      R"({"key": "k", "inputs": {"a": tru}})",
      R"({"key": "k",})",                              // a trailing comma
      R"({"key": "k"} x)",                             // trailing characters
      R"({"key": "k")",                                // unfinished
  };
  for (const std::string text : texts) EXPECT_FALSE(read_plain_request_text(text).has_value()) << text;
}

// Strings are scanned a word at a time while a word fits and then byte by
// byte, so the byte that ends or spoils a string is tried at every offset,
// with the text ending soon after the string or not.
TEST(PlainRequestText, StringBytesAtEveryOffset) {
  const struct {
    std::string piece;  // as it stands in the text
    bool plain;
  } cases[] = {
      {"", true},
      {"~", true},
      {" ", true},
      {"\\\"", false},  // an escape
      {"\\\\", false},
      {"\x7F", false},  // DEL, which the JSON tree takes
      {"\x01", false},
      {"\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (const char* const tail : {"}", R"(, "target": "later in the text"})"}) {
        const std::string text = R"({"key": ")" + std::string(before, 'k') + c.piece + '"' + tail;
        const std::optional<SolveRequest> plain = read_plain_request_text(text);
        ASSERT_EQ(plain.has_value(), c.plain) << text;
        if (!plain) continue;
        const JsonParseResult parsed = parse_json(text);
        ASSERT_TRUE(parsed.ok()) << text;
        expect_same_request(*plain, read_solve_request(parsed.value()), text);
      }
    }
  }
  // A string the text ends in, unfinished.
  for (std::size_t size = 0; size <= 17; ++size) {
    const std::string text = R"({"key": ")" + std::string(size, 'k');
    EXPECT_FALSE(read_plain_request_text(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace dwem
