// Tests of request inputs: raw values read from JSON, the Python-style texts
// that messages quote, coercion of raw values to every declared input type
// (results and exact messages, in a table whose expectations come from a
// CPython model of the rules), and the runtime values procedures receive.
#include "coerce/coerce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "json/json.h"
#include "py/builtins.h"
#include "py/text.h"

namespace dwem {
namespace {

// Parses a JSON text written in a test. A text that does not parse marks the test as failed, with
// the text and the parser's error, and yields a default JsonValue so that the caller still gets
// something to return.
JsonValue json(std::string_view text) {
  JsonParseResult r = parse_json(text);
  if (!r.ok()) {
    // ADD_FAILURE records the fault and lets the function go on. The ASSERT_ macros cannot stand
    // here, because they leave the function with a plain return and this one must return a value.
    ADD_FAILURE() << "bad JSON in a test: " << text << ": " << r.error();
    return {};
  }
  // The result is cast to an rvalue so that value() may hand the parsed document over instead of
  // copying it. The result is not used after this.
  return std::move(r).value();
}

// Takes a test's input along two steps, text to JsonValue and JsonValue to InputValue, so a case
// also depends on how input_from_json classes numbers: 5 arrives as an integer and 5.0 as a
// double, and the messages quote them differently.
InputValue raw(std::string_view json_text) { return input_from_json(json(json_text)); }

// Reads a number from the text it was written with. The result is dereferenced unchecked, so the
// value must be a JSON number that parse_float_text accepts; the specs in this file are written by
// hand to meet that.
double number_of(const JsonValue& n) { return *parse_float_text(n.number_text()); }

// Turns a [value, text] pair into a bound, or into no bound when the key is absent and find gave a
// null pointer. The two entries serve different ends: the number is what an input is compared
// with, and the text is what a message quotes. With [-1e-05, "-1e-05"] an input of -1 is answered
// by "must be at least -1e-05, got -1".
std::optional<InputBound> bound(const JsonValue* pair) {
  if (!pair) return std::nullopt;
  // Both entries are read without checking the length, so a bound in a spec must have its number
  // first and its text second.
  return InputBound{number_of(pair->items()[0]), pair->items()[1].as_string()};
}

// Reads a length limit, absent when the key is. The number passes through a double, which is exact
// for whole numbers up to 2**53; a negative one must not be written here, since converting it to
// an unsigned type is undefined.
std::optional<std::uint64_t> count(const JsonValue* n) {
  if (!n) return std::nullopt;
  return static_cast<std::uint64_t>(number_of(*n));
}

// {"symbol", "type", "choices", "min": [value, text], "max", "min_length", "max_length"}
InputSpec spec_from(std::string_view json_text) {
  // The document is kept in a local because find gives pointers, and those are followed in the
  // lines below; calling find on a temporary would risk leaving them dangling.
  const JsonValue j = json(json_text);
  InputSpec spec;
  // Symbol and type are dereferenced at once, so a spec has to name both. The remaining keys are
  // tested for null and may be left out. The type is passed on as written, even when it is empty
  // or unknown, since refusing such types is part of what the table checks.
  spec.symbol = j.find("symbol")->as_string();
  spec.type = j.find("type")->as_string();
  // An absent key and an empty list both leave choices empty. The order of the list is kept, and
  // it shows in the messages: ["female", "male"] is quoted as "one of female, male".
  if (const JsonValue* choices = j.find("choices"))
    for (const JsonValue& c : choices->items()) spec.choices.push_back(c.as_string());
  // A missing bound becomes nullopt rather than zero or infinity, so a spec with only a max puts
  // no lower limit on the input.
  spec.min = bound(j.find("min"));
  spec.max = bound(j.find("max"));
  spec.min_length = count(j.find("min_length"));
  spec.max_length = count(j.find("max_length"));
  return spec;
}

// "ok " and Python's repr of the value a procedure would receive, "fail " and
// the message, or "nolist" for a failure without message.
std::string outcome(const CoerceResult& r) {
  // A success is carried on through input_to_py before it is written, so a case tests the
  // conversion to a runtime value along with the coercion. The repr also tells types apart: an
  // integer input of 5.0 gives "ok 5", while a vector holding 1 gives "ok [1.0]".
  if (const auto* typed = std::get_if<TypedValue>(&r)) return "ok " + py_repr(input_to_py(*typed));
  // With the typed value ruled out, the variant must hold a CoerceFailure; std::get would throw
  // otherwise.
  const CoerceFailure& failure = std::get<CoerceFailure>(r);
  // The message is optional, and its absence is a result of its own: a vector given 5 has nothing
  // to go through element by element and yields "nolist", while a vector given "a" fails with a
  // message about that element.
  return failure.message ? "fail " + *failure.message : "nolist";
}

// One row of the table: a spec, an input and the exact outcome. The first two are JSON texts, so a
// string input carries its own quotes inside the raw literal. That difference decides results: the
// text "9223372036854775807" coerces to that integer, while the bare number 9223372036854775807 is
// refused as not written exactly.
struct CoerceCase {
  // Parsed by spec_from, so it needs at least a symbol and a type. The symbol opens the failure
  // messages, as in "x: ...".
  const char* spec;
  const char* raw;
  // Compared with the whole string that outcome gives, prefix included: "ok " and a repr, "fail "
  // and a message, or "nolist".
  const char* expected;
};

// Expectations from a CPython model of the rules: Python's float(), repr,
// str.lower() and re, except that texts are quoted with code points from 128
// up unescaped and the edge patterns' \s, \S and \d are ASCII classes, as
// the engine's repr and pattern settings have them.
const CoerceCase kCoerceCases[] = {
    // Declared types: exact lower-case names
    {R"c({"symbol": "x", "type": "quantity"})c", R"c(1)c", R"c(fail x: unknown input type 'quantity')c"},
    {R"c({"symbol": "x", "type": "number"})c", R"c(1)c", R"c(fail x: unknown input type 'number')c"},
    {R"c({"symbol": "x", "type": "Text"})c", R"c("a")c", R"c(fail x: unknown input type 'Text')c"},
    {R"c({"symbol": "x", "type": ""})c", R"c("a")c", R"c(fail x: unknown input type '')c"},
    // text
    {R"c({"symbol": "t", "type": "text"})c", R"c(" hi ")c", R"c(ok ' hi ')c"},
    {R"c({"symbol": "t", "type": "text", "max_length": 4})c", R"c("héllo")c", R"c(fail t: allows at most 4 entries, got 5)c"},
    {R"c({"symbol": "t", "type": "text", "max_length": 5})c", R"c("héllo")c", R"c(ok 'héllo')c"},
    {R"c({"symbol": "t", "type": "text", "min_length": 2})c", R"c("é")c", R"c(fail t: needs at least 2 entries, got 1)c"},
    {R"c({"symbol": "t", "type": "text"})c", R"c(5)c", R"c(fail t: expected text, got 5)c"},
    {R"c({"symbol": "t", "type": "text"})c", R"c(5.0)c", R"c(fail t: expected text, got 5.0)c"},
    {R"c({"symbol": "t", "type": "text"})c", R"c(null)c", R"c(fail t: expected text, got None)c"},
    {R"c({"symbol": "t", "type": "text"})c", R"c(["a"])c", R"c(fail t: expected text, got ['a'])c"},
    {R"c({"symbol": "t", "type": "text"})c", R"c("")c", R"c(ok '')c"},
    {R"c({"symbol": "t", "type": "text"})c", R"c("it's \"q\"\n")c", R"c(ok 'it\'s "q"\n')c"},
    // boolean
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(" Yes ")c", R"c(ok True)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c("TRUE")c", R"c(ok True)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(true)c", R"c(ok True)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(false)c", R"c(ok False)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(1)c", R"c(ok True)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(0)c", R"c(ok False)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c("no")c", R"c(ok False)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c("\u00a0off\u00a0")c", R"c(fail x: expected true or false, got ' off ')c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(1.0)c", R"c(fail x: expected true or false, got 1.0)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(null)c", R"c(fail x: expected true or false, got None)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c("on")c", R"c(fail x: expected true or false, got 'on')c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c("y")c", R"c(fail x: expected true or false, got 'y')c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c("t")c", R"c(fail x: expected true or false, got 't')c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c(2)c", R"c(fail x: expected true or false, got 2)c"},
    {R"c({"symbol": "x", "type": "boolean"})c", R"c([1])c", R"c(fail x: expected true or false, got [1])c"},
    // choice
    {R"c({"symbol": "sex", "type": "choice", "choices": ["female", "male"]})c", R"c(" MALE ")c", R"c(ok 'male')c"},
    {R"c({"symbol": "sex", "type": "choice", "choices": ["female", "male"]})c", R"c("Female")c", R"c(ok 'female')c"},
    {R"c({"symbol": "sex", "type": "choice", "choices": ["female", "male"]})c", R"c("m")c", R"c(fail sex: one of female, male; got 'm')c"},
    {R"c({"symbol": "sex", "type": "choice", "choices": ["female", "male"]})c", R"c(1)c", R"c(fail sex: one of female, male; got 1)c"},
    {R"c({"symbol": "sex", "type": "choice", "choices": ["female", "male"]})c", R"c(null)c", R"c(fail sex: one of female, male; got None)c"},
    {R"c({"symbol": "s", "type": "choice", "choices": ["Sphere", "Cube"]})c", R"c("sphere")c", R"c(ok 'Sphere')c"},
    // Lower-cased as Unicode: the Kelvin sign lowers to an ASCII k; a non-ASCII choice.
    {R"c({"symbol": "u", "type": "choice", "choices": ["k", "m"]})c", R"c("\u212a")c", R"c(ok 'k')c"},
    {R"c({"symbol": "u", "type": "choice", "choices": ["\u00e4rger", "k"]})c", R"c(" \u00c4RGER")c", "ok '\u00e4rger'"},
    {R"c({"symbol": "v", "type": "choice", "choices": []})c", R"c("x")c", R"c(fail v: one of ; got 'x')c"},
    {R"c({"symbol": "n", "type": "choice", "choices": ["1", "1.0", "True"]})c", R"c(1)c", R"c(ok '1')c"},
    {R"c({"symbol": "n", "type": "choice", "choices": ["1", "1.0", "True"]})c", R"c(1.0)c", R"c(ok '1.0')c"},
    {R"c({"symbol": "n", "type": "choice", "choices": ["1", "1.0", "True"]})c", R"c(true)c", R"c(ok 'True')c"},
    {R"c({"symbol": "n", "type": "choice", "choices": ["2", "1e+16"]})c", R"c(1e16)c", R"c(ok '1e+16')c"},
    {R"c({"symbol": "c", "type": "choice", "choices": ["", "a"]})c", R"c("b")c", R"c(fail c: one of , a; got 'b')c"},
    {R"c({"symbol": "c", "type": "choice", "choices": ["", "a"]})c", R"c(" ")c", R"c(ok '')c"},
    {R"c({"symbol": "c", "type": "choice", "choices": ["STRASSE", "Straße"]})c", R"c("STRAẞE")c", R"c(ok 'Straße')c"},
    // integer: text with thousands separators, signs and exactness
    {R"c({"symbol": "x", "type": "integer"})c", R"c("1e3")c", R"c(ok 1000)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("1,000")c", R"c(ok 1000)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("1_000")c", R"c(ok 1000)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(" -12 ")c", R"c(ok -12)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("−12")c", R"c(ok -12)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("+7")c", R"c(ok 7)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("1,")c", R"c(ok 1)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("1,,0")c", R"c(ok 10)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("9223372036854775807")c", R"c(ok 9223372036854775807)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("-9223372036854775808")c", R"c(ok -9223372036854775808)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("99999999999999999999")c", R"c(fail x: expected a whole number written exactly, got '99999999999999999999')c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("12.0")c", R"c(ok 12)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(5.0)c", R"c(ok 5)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(-0.0)c", R"c(ok 0)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(-7)c", R"c(ok -7)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("12.5")c", R"c(fail x: expected a whole number written exactly, got '12.5')c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(1e300)c", R"c(fail x: expected a whole number written exactly, got 1e+300)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("1e16")c", R"c(fail x: expected a whole number written exactly, got '1e16')c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(9007199254740992)c", R"c(ok 9007199254740992)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(9007199254740993)c", R"c(ok 9007199254740992)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(9007199254740992.0)c", R"c(ok 9007199254740992)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(9223372036854775807)c", R"c(fail x: expected a whole number written exactly, got 9223372036854775807)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(9223372036854775808)c", R"c(fail x: expected a whole number written exactly, got 9.223372036854776e+18)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("abc")c", R"c(fail x: 'abc' is not a number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(true)c", R"c(fail x: expected a whole number, got True)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("True")c", R"c(fail x: 'True' is not a number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(1e999)c", R"c(fail x: nan is not a finite number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("inf")c", R"c(fail x: 'inf' is not a finite number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("-Infinity")c", R"c(fail x: '-Infinity' is not a finite number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c(null)c", R"c(fail x: None is not a number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c([3])c", R"c(fail x: [3] is not a number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c({"3": 1})c", R"c(fail x: {'3': 1} is not a number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("_1")c", R"c(fail x: '_1' is not a number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("1__0.5")c", R"c(fail x: '1__0.5' is not a number)c"},
    {R"c({"symbol": "x", "type": "integer"})c", R"c("٣")c", R"c(fail x: '٣' is not a number)c"},
    {R"c({"symbol": "i", "type": "integer", "min": [1, "1"], "max": [6, "6"]})c", R"c(7)c", R"c(fail i: must be at most 6, got 7)c"},
    {R"c({"symbol": "i", "type": "integer", "min": [1, "1"], "max": [6, "6"]})c", R"c(0)c", R"c(fail i: must be at least 1, got 0)c"},
    {R"c({"symbol": "i", "type": "integer", "min": [1, "1"], "max": [6, "6"]})c", R"c(1)c", R"c(ok 1)c"},
    {R"c({"symbol": "i", "type": "integer", "min": [1, "1"], "max": [6, "6"]})c", R"c(6)c", R"c(ok 6)c"},
    {R"c({"symbol": "i", "type": "integer", "max": [6, "6"]})c", R"c(1234567)c", R"c(fail i: must be at most 6, got 1.23457e+06)c"},
    {R"c({"symbol": "i", "type": "integer", "min": [0.5, "0.5"]})c", R"c(0)c", R"c(fail i: must be at least 0.5, got 0)c"},
    {R"c({"symbol": "i", "type": "integer", "min": [-1e-05, "-1e-05"]})c", R"c("-1")c", R"c(fail i: must be at least -1e-05, got -1)c"},
    // vector: text forms and element failures
    {R"c({"symbol": "R", "type": "vector"})c", R"c("1, 2, 3")c", R"c(ok [1.0, 2.0, 3.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("1;2;3")c", R"c(ok [1.0, 2.0, 3.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("[1, 2, 3]")c", R"c(ok [1.0, 2.0, 3.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("1 2 3")c", R"c(ok [1.0, 2.0, 3.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("1,000; 2")c", R"c(ok [1.0, 0.0, 2.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("[1,2")c", R"c(fail R: '[1' is not a number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("inf, 1")c", R"c(fail R: 'inf' is not a finite number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c({"1": true, "2": null})c", R"c(ok [1.0, 2.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c(5)c", R"c(nolist)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c(null)c", R"c(nolist)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c(true)c", R"c(nolist)c"},
    {R"c({"symbol": "R", "type": "vector", "min_length": 1})c", R"c("")c", R"c(fail R: needs at least 1 entries, got 0)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("")c", R"c(ok [])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("[]")c", R"c(ok [])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c(" [ ] ")c", R"c(ok [])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("[[1]]")c", R"c(fail R: '[1]' is not a number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("−1.5 1e-3　.5")c", R"c(ok [-1.5, 0.001, 0.5])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("1_0 2e1_0")c", R"c(ok [10.0, 20000000000.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c("a")c", R"c(fail R: 'a' is not a number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c([1, "2", "−3", "1,5"])c", R"c(ok [1.0, 2.0, -3.0, 15.0])c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c([1, [1, 2]])c", R"c(fail R: [1, 2] is not a number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c([1, true])c", R"c(fail R: expected a number, got True)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c([null])c", R"c(fail R: None is not a number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c([{"a": [1, "b"]}])c", R"c(fail R: {'a': [1, 'b']} is not a number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c([1e999])c", R"c(fail R: nan is not a finite number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c(["nan"])c", R"c(fail R: 'nan' is not a finite number)c"},
    {R"c({"symbol": "R", "type": "vector"})c", R"c([9007199254740993])c", R"c(ok [9007199254740992.0])c"},
    {R"c({"symbol": "R", "type": "vector", "min_length": 2, "max_length": 3})c", R"c([1])c", R"c(fail R: needs at least 2 entries, got 1)c"},
    {R"c({"symbol": "R", "type": "vector", "min_length": 2, "max_length": 3})c", R"c([1, 2, 3, 4])c", R"c(fail R: allows at most 3 entries, got 4)c"},
    {R"c({"symbol": "R", "type": "vector", "max_length": 1})c", R"c(["x", 2])c", R"c(fail R: 'x' is not a number)c"},
    // matrix
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("1, 2; 3, 4")c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("1 2;3 4")c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("[1, 2]; [3, 4]")c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("[[1, 2], [3, 4]]")c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("[[1, 2], [3, 4]")c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c(" [[1 2] [3 4]] ")c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("[[1, 2],,[3, 4]]")c", R"c(fail M: '2]' is not a number)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("[[1, 2] ;[3, 4]]")c", R"c(fail M: '2]' is not a number)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("[[1,2];[3,4]]")c", R"c(fail M: '2]' is not a number)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("1; ;2;")c", R"c(ok [[1.0], [2.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("")c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c(";")c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("[[]]")c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([[1, 2], [3]])c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("1,2;3")c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([])c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([[]])c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([[], [1]])c", R"c(fail M: expected a rectangular matrix (rows of equal length))c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c(["12", "34"])c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([1, 2])c", R"c(nolist)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c("x")c", R"c(fail M: 'x' is not a number)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c(5)c", R"c(nolist)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([[1], null])c", R"c(nolist)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c({"12": 1, "34": 2})c", R"c(ok [[1.0, 2.0], [3.0, 4.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([{"1": 0, "2": 0}])c", R"c(ok [[1.0, 2.0]])c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([[1, "a"], [2]])c", R"c(fail M: 'a' is not a number)c"},
    {R"c({"symbol": "M", "type": "matrix"})c", R"c([[1, 2], [true, 3]])c", R"c(fail M: expected a number, got True)c"},
    // edges: text
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B 4; B – C 2.5, C D 1e1")c", R"c(ok [('A', 'B', 4.0), ('B', 'C', 2.5), ('C', 'D', 10.0)])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-1 B-2 3")c", R"c(ok [('A-1', 'B-2', 3.0)])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B 4,5")c", R"c(fail E: cannot read the edge '5'; write 'A-B 4' or 'A B 4')c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B; B-C;")c", R"c(ok [('A', 'B'), ('B', 'C')])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c(" ; A B ;; ")c", R"c(ok [('A', 'B')])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("")c", R"c(ok [])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B −2")c", R"c(ok [('A', 'B', -2.0)])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A - B +1.5e-1")c", R"c(ok [('A', 'B', 0.15)])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B 4; C-D")c", R"c(fail E: give a weight for every edge or for none)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A")c", R"c(fail E: cannot read the edge 'A'; write 'A-B 4' or 'A B 4')c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A B C D")c", R"c(fail E: cannot read the edge 'A B C D'; write 'A-B 4' or 'A B 4')c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B x")c", R"c(ok [('A-B', 'x')])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B 1.2.3")c", R"c(fail E: '1.2.3' is not a number)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B 1e999")c", R"c(fail E: '1e999' is not a finite number)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("héllo wörld")c", R"c(ok [('héllo', 'wörld')])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A\u00a0B")c", R"c(fail E: cannot read the edge 'A B'; write 'A-B 4' or 'A B 4')c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c("A-B 1,B-C 2")c", R"c(ok [('A', 'B', 1.0), ('B', 'C', 2.0)])c"},
    {R"c({"symbol": "E", "type": "edges", "max_length": 1})c", R"c("A-B, B-C")c", R"c(fail E: allows at most 1 entries, got 2)c"},
    {R"c({"symbol": "E", "type": "edges", "min_length": 3})c", R"c("A-B, B-C")c", R"c(fail E: needs at least 3 entries, got 2)c"},
    // edges: lists
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["A", "B", 4], ["B", "C"]])c", R"c(fail E: give a weight for every edge or for none)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["A"]])c", R"c(fail E: each edge is (u, v) or (u, v, weight); got ['A'])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["", "B"]])c", R"c(fail E: an edge needs two node names; got ['', 'B'])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([[" A ", " B "]])c", R"c(ok [('A', 'B')])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([])c", R"c(ok [])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c(["AB"])c", R"c(ok [('A', 'B')])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c(["A-B 4"])c", R"c(fail E: each edge is (u, v) or (u, v, weight); got ['A', '-', 'B', ' ', '4'])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([5])c", R"c(nolist)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c(5)c", R"c(nolist)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c({"AB": 1, "CD": 2})c", R"c(ok [('A', 'B'), ('C', 'D')])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([[1, 2.5, "4,5"]])c", R"c(ok [('1', '2.5', 45.0)])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([[null, true, 1]])c", R"c(ok [('None', 'True', 1.0)])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([[["x"], {"k": 1}]])c", R"c(ok [("['x']", "{'k': 1}")])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["A", "B", "w"]])c", R"c(fail E: 'w' is not a number)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["A", "B", true]])c", R"c(fail E: expected a number, got True)c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["A"], ["", "B"]])c", R"c(fail E: each edge is (u, v) or (u, v, weight); got ['A'])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["", "B"], ["A"]])c", R"c(fail E: each edge is (u, v) or (u, v, weight); got ['A'])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([["A", "B", "x"], ["C"]])c", R"c(fail E: each edge is (u, v) or (u, v, weight); got ['C'])c"},
    {R"c({"symbol": "E", "type": "edges"})c", R"c([{"A": 0, "B": 0, "C": 0}])c", R"c(fail E: 'C' is not a number)c"},
};

// Several rows fix which fault is reported when an input has more than one. A vector converts its
// entries before counting them, so ["x", 2] with max_length 1 fails on 'x' and not on the length.
// Edge lists have their shapes checked first: [["A", "B", "x"], ["C"]] fails on ['C'], although
// the bad weight comes earlier. Reordering such checks in the coercion changes these messages.
TEST(CoerceInput, AgreesWithTheCPythonModel) {
  // Commas are read by context, which is easy to upset. For an integer they are dropped, so
  // "1,000" gives 1000 and "1,,0" gives 10. In a vector's text they separate entries, so "1,000;
  // 2" gives [1.0, 0.0, 2.0]. Inside one element of a list they are dropped again, so "1,5" gives
  // 15.0.
  for (const CoerceCase& c : kCoerceCases) {
    // A mismatch is recorded and the loop goes on, so one run lists the failing rows together;
    // spec and input are printed because the outcome alone does not identify the row. The
    // comparison covers number formatting too: 1234567 against a max of 6 must read "must be at
    // most 6, got 1.23457e+06", with the value cut to six significant digits and the bound quoted
    // from its own text.
    EXPECT_EQ(outcome(coerce_input(spec_from(c.spec), raw(c.raw))), c.expected) << c.spec << " " << c.raw;
  }
}

// Regular expressions refuse malformed UTF-8: such text reads as no edge, not as a fault.
TEST(CoerceInput, MalformedTextIsRefusedByMessage) {
  // No limits are set on either spec in this test, so the malformed bytes are the only ground for
  // failure.
  const InputSpec edges = spec_from(R"({"symbol": "E", "type": "edges"})");
  // The input is built directly instead of through raw, so the byte 0xFF reaches coercion without
  // passing the JSON reader. The message quotes the whole text, including the good edge "A-B 1";
  // for well-formed text only the bad piece is quoted, as '5' is for "A-B 4,5". The space after
  // \xff also matters to C++: a D right behind it would be taken as a further hex digit of the
  // escape.
  EXPECT_EQ(outcome(coerce_input(edges, InputValue::str("A-B 1; C\xff D"))),
            "fail E: cannot read the edge " + str_repr("A-B 1; C\xff D") + "; write 'A-B 4' or 'A B 4'");
  // The vector case is the counterpart in which the text is still split.
  const InputSpec vector = spec_from(R"({"symbol": "R", "type": "vector"})");
  // Here only the bad entry is quoted. The 1 is separated from it at the space and reads as a
  // number, and the failure names the lone byte 0xFF. str_repr builds the expected quotation, so
  // the test does not fix how such a byte is written.
  EXPECT_EQ(outcome(coerce_input(vector, InputValue::str("1 \xff"))),
            "fail R: " + str_repr("\xff") + " is not a number");
}

// The keys go in as "b" and then "a", so insertion order differs from sorted order and a map that
// sorted its keys would fail. Both insertion methods return true when the key is new; on a known
// key they return false but treat the value differently.
TEST(InputMap, KeepsFirstInsertionOrderAndSaysWhatItAdded) {
  InputMap map;
  EXPECT_TRUE(map.insert_or_assign("b", TypedValue::number(1.0)));
  EXPECT_TRUE(map.emplace("a", TypedValue::text("x")));
  // The replacement also changes the type of the value, from number to integer, so an entry is not
  // tied to the type it was first given.
  EXPECT_FALSE(map.insert_or_assign("b", TypedValue::integer(2)));  // replaced in its place
  EXPECT_FALSE(map.emplace("a", TypedValue::text("y")));            // the first value stays
  // Four insertions over two keys leave two entries. This is an ASSERT because the next lines
  // dereference begin(), which must not happen on an empty map.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->first, "b");
  // The second value of "b" is found at the first place: replacing neither moved the entry to the
  // end nor added another.
  EXPECT_EQ(map.begin()->second, TypedValue::integer(2));
  // The iterator is dereferenced without comparing it with end(), so a lost "a" would be undefined
  // behaviour here and not a neat failure.
  EXPECT_EQ(map.find("a")->second, TypedValue::text("x"));
  EXPECT_EQ(map.find("c"), map.end());
}

// The spelling of a number decides its tag. Plain digits within the signed 64-bit range give an
// integer, so 90 is Int; a point or an exponent gives a double even for a whole value, so 90.0 and
// 9e1 are Real. Digits beyond the range also become a double: 9223372036854775808 is 2**63, which
// a double holds exactly. Too small a value goes to zero, and one too large, of either sign,
// becomes NaN.
TEST(InputFromJson, NumbersByTheirText) {
  // Stands for the numbers too large for a double. The check below asks only whether the result is
  // a NaN, so its sign and payload do not matter.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* text;
    InputValue expected;
  } cases[] = {
      {"90", InputValue::integer(90)},
      {"-0", InputValue::integer(0)},
      {"-9223372036854775808", InputValue::integer(std::numeric_limits<std::int64_t>::min())},
      {"9223372036854775807", InputValue::integer(std::numeric_limits<std::int64_t>::max())},
      {"9223372036854775808", InputValue::real(9223372036854775808.0)},
      {"90.0", InputValue::real(90.0)},
      {"9e1", InputValue::real(90.0)},
      {"-0.0", InputValue::real(-0.0)},
      {"1e-400", InputValue::real(0.0)},
      {"1e999", InputValue::real(kNaN)},
      {"-1e999", InputValue::real(kNaN)},
  };
  for (const auto& c : cases) {
    const InputValue got = raw(c.text);
    // The tags must agree before the values are read: std::get on the wrong alternative would
    // throw and hide which text was at fault.
    ASSERT_EQ(got.tag(), c.expected.tag()) << c.text;
    // Integers are compared as 64-bit integers and not through a double, which could not tell
    // 9223372036854775807 from 9223372036854775808.
    if (got.tag() == InputValue::Tag::Int) {
      EXPECT_EQ(std::get<std::int64_t>(got.v), std::get<std::int64_t>(c.expected.v)) << c.text;
    } else {
      const double d = std::get<double>(got.v), want = std::get<double>(c.expected.v);
      // Plain equality fails at two points. NaN equals nothing, itself included, so an expected
      // NaN is tested with isnan. And -0.0 == 0.0 holds, so the sign bits are compared as well;
      // without that, "-0.0" read as 0.0 would pass.
      EXPECT_TRUE(std::isnan(want) ? std::isnan(d) : d == want && std::signbit(d) == std::signbit(want)) << c.text;
    }
  }
}

// Nothing is interpreted at this stage: "90 mmHg" stays a string with its unit, and false stays a
// boolean and does not become 0.
TEST(InputFromJson, KeepsOtherValuesAsGiven) {
  EXPECT_EQ(raw(R"("90 mmHg")"), InputValue::str("90 mmHg"));
  EXPECT_EQ(raw("null"), InputValue::null());
  EXPECT_EQ(raw("false"), InputValue::boolean(false));
  // The elements of a list remain JSON values and are not turned into InputValues, so the expected
  // value is built from the items of the same text parsed separately. Members of an object are
  // handled likewise on the next line.
  EXPECT_EQ(raw(R"([1.50, "a"])"), InputValue::array(json(R"([1.50, "a"])").items()));
  EXPECT_EQ(raw(R"({"b": 1, "a": 2})"), InputValue::object(json(R"({"b": 1, "a": 2})").members()));
}

// Expectations are CPython's repr of the value json.loads gives, except for
// numbers beyond 64 bits (read as doubles), infinite ones (nan), and code
// points from 128 up, which pass unescaped (U+00A0 here).
TEST(DescribeValue, WritesJsonAsPythonDoes) {
  // The texts are chosen where Python's repr has rules of its own: a string holding only a single
  // quote is put in double quotes, one holding both kinds is put in single quotes with the inner
  // one escaped, and 1e16 is the first power of ten written with an exponent.
  const struct {
    const char* json;
    const char* expected;
  } cases[] = {
      {"null", "None"},
      {"true", "True"},
      {R"([1, 2.5, "a", null, false])", "[1, 2.5, 'a', None, False]"},
      {R"({"k": [1, {"n": -0.0}], "b": "it's"})", R"({'k': [1, {'n': -0.0}], 'b': "it's"})"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"-0", "0"},
      {"1E2", "100.0"},
      {"1e16", "1e+16"},
      {"1e-5", "1e-05"},
      {"9223372036854775808", "9.223372036854776e+18"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1e999", "nan"},
      {R"("\té\u00a0\u007f")", "'\\té\u00a0\\x7f'"},
      {R"("a'b\"c")", R"('a\'b"c')"},
  };
  // Each text is described along two paths, straight from the JsonValue and after conversion to an
  // InputValue, and both must give the same string. A value can reach a message by either path: 5
  // may be an input itself or an element within a list. For 1E2 both must read the text as a
  // double and write 100.0.
  for (const auto& c : cases) {
    EXPECT_EQ(describe_json_value(json(c.json)), c.expected) << c.json;
    EXPECT_EQ(describe_input_value(raw(c.json)), c.expected) << c.json;
  }
  // Built directly, because JSON text does not lead to an infinity: 1e999 is read as NaN. A double
  // that is infinite for another reason must still be written with its sign.
  EXPECT_EQ(describe_input_value(InputValue::real(-std::numeric_limits<double>::infinity())), "-inf");
  // 1e22 is exactly representable as a double and beyond the 64-bit integers; its shortest digits
  // are a lone 1, written without a point before the exponent.
  EXPECT_EQ(describe_input_value(InputValue::real(1e22)), "1e+22");
}

// Checks the last step before a procedure runs, from typed inputs to runtime values, without any
// coercion before it. Kind and repr are compared separately: the kind covers the outer value only,
// and the repr shows what lies inside, such as the tuples within a list of edges.
TEST(InputToPy, EveryTag) {
  const struct {
    // The smallest 64-bit integer is written below as -9223372036854775807 - 1, because C++
    // applies the minus to a finished literal and 9223372036854775808 does not fit a signed 64-bit
    // type.
    TypedValue typed;
    Kind kind;
    // The repr fixes the shape of nested values. A matrix is a list of lists, and an edge is a
    // tuple whose length depends on its weight: ("B", "C", nullopt) becomes ('B', 'C') and not
    // ('B', 'C', None), so code that receives edges may meet two entries or three.
    const char* repr;
  } cases[] = {
      {TypedValue::number(3.0), Kind::Float, "3.0"},
      {TypedValue::integer(-9223372036854775807 - 1), Kind::Int, "-9223372036854775808"},
      {TypedValue::text("male"), Kind::Str, "'male'"},
      {TypedValue::boolean(false), Kind::Bool, "False"},
      {TypedValue::vector({}), Kind::List, "[]"},
      {TypedValue::vector({1.0, 0.5}), Kind::List, "[1.0, 0.5]"},
      {TypedValue::matrix({{1.0, 2.0}, {3.0, 4.0}}), Kind::List, "[[1.0, 2.0], [3.0, 4.0]]"},
      {TypedValue::edges({{"A", "B", 4.0}, {"B", "C", std::nullopt}}), Kind::List, "[('A', 'B', 4.0), ('B', 'C')]"},
  };
  for (const auto& c : cases) {
    const PyValue v = input_to_py(c.typed);
    // For a list this does not look at the elements, so an empty vector passes here with the same
    // kind as a filled one. The repr serves as the label that tells the rows apart.
    EXPECT_EQ(v.kind(), c.kind) << c.repr;
    EXPECT_EQ(py_repr(v), c.repr);
  }
}

}  // namespace
}  // namespace dwem
