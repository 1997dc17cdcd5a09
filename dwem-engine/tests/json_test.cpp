// Tests of the engine's JSON: number text kept verbatim, object order, string
// escapes, every reader error with its exact message, writer stability, and the
// text of doubles in answers.
#include "json/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/abort.h"
#include "test_data.h"

namespace dwem {
namespace {

using namespace std::string_literals;

// Read then write; a failure comes back as "error: <message>" so a table can
// hold either outcome and a mismatch prints both.
std::string reread(std::string_view text) {
  JsonParseResult r = parse_json(text);
  // The result must be asked for ok() first, because value() on a failed parse and error() on a
  // good one both abort the computation.
  return r.ok() ? write_json(r.value()) : "error: " + r.error();
}

// ---- numbers ----

TEST(JsonNumber, TextSurvivesReadAndWriteUnchanged) {
  // Each would change if the reader went through a double.
  for (const char* text : {"1e999", "123456789012345678901234567890", "2.50", "-0", "-0.0", "1E+2", "0.000",
                           "-1.5e-0010", "[1e999,-0,2.50]"}) {
    // The input is its own expectation. Through a double, 1e999 would overflow to infinity, 2.50
    // would lose its last zero and the 30-digit integer would be rounded.
    EXPECT_EQ(reread(text), text);
  }
}

TEST(JsonNumber, FromTextAcceptsOnlyJsonNumbers) {
  for (const char* text : {"0", "-0", "2.50", "1E+2", "1e-999", "123456789012345678901234567890"}) {
    // The whole text has to be one number. Blanks around it are refused, though parse_json skips
    // them, and so are `true` and `[1]`, which are good JSON of another kind.
    std::optional<JsonValue> v = JsonValue::from_number_text(text);
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_EQ(v->number_text(), text);
  }
  for (const char* text : {"", "+1", ".5", "1.", "01", " 1", "1 ", "NaN", "Infinity", "-", "1e", "0x10", "\"1\"",
                           "true", "[1]"}) {
    EXPECT_FALSE(JsonValue::from_number_text(text).has_value()) << '"' << text << '"';
  }
}

TEST(JsonNumber, FromIntegerAndDouble) {
  EXPECT_EQ(JsonValue::integer(0).number_text(), "0");
  EXPECT_EQ(JsonValue::integer(std::numeric_limits<std::int64_t>::min()).number_text(), "-9223372036854775808");
  EXPECT_EQ(JsonValue::integer(std::numeric_limits<std::int64_t>::max()).number_text(), "9223372036854775807");
  // A whole double keeps ".0", so number(2.0) and integer(2) have different texts and do not
  // compare equal.
  EXPECT_EQ(JsonValue::number(2.0).number_text(), "2.0");
  EXPECT_EQ(JsonValue::number(1e-6).number_text(), "1e-6");
  // JSON has no number for NaN or infinity, so number() turns them into null. A caller cannot
  // assume that what number() returns is of number kind.
  EXPECT_TRUE(JsonValue::number(std::nan("")).is_null());
  EXPECT_TRUE(JsonValue::number(-std::numeric_limits<double>::infinity()).is_null());
}

// The bits, so that -0.0 differs from 0.0 and a mismatch prints exactly.
std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(JsonNumberValue, ReadsAsCPythonFloatDoes) {
  const std::vector<std::string> lines = testing::data_lines("json_number_values.txt");
  // With an empty table the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = testing::split_blanks(line);
    ASSERT_EQ(fields.size(), 2u) << line;
    const std::string& text = fields[0];
    const std::string& repr = fields[1];
    double expected = 0;
    // The end pointer is compared with the end of the field so that a table entry with stray
    // characters after its number is reported, not half read.
    ASSERT_EQ(std::from_chars(repr.data(), repr.data() + repr.size(), expected).ptr, repr.data() + repr.size()) << repr;
    const std::optional<JsonValue> number = JsonValue::from_number_text(text);
    ASSERT_TRUE(number.has_value()) << text;
    const std::optional<double> value = number->number_value();
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(bits_of(*value), bits_of(expected)) << text.substr(0, 60) << " reads as " << *value << ", not " << repr;
  }
}

// Numbers made in code answer the double they keep; it must be what their
// text reads as.
TEST(JsonNumberValue, MadeInCodeAgreesWithItsText) {
  // Goes through the text on purpose: the value parsed from it knows nothing of the double the
  // original kept. It dereferences without a check, so `v` must be of number kind.
  const auto read_back = [](const JsonValue& v) { return JsonValue::from_number_text(v.number_text())->number_value(); };
  std::mt19937_64 rng(20240613);
  std::vector<double> doubles = {-0.0, 0.0, 5e-324, -2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 12.5};
  // Random bit patterns spread over the whole exponent range, subnormals included, where random
  // values from an interval would cluster. Some patterns are NaN or infinite; the loop skips them,
  // since number() makes them null and read_back would have nothing to dereference.
  for (int k = 0; k < 5000; ++k) doubles.push_back(std::bit_cast<double>(rng()));
  for (const double d : doubles) {
    if (!std::isfinite(d)) continue;
    const JsonValue v = JsonValue::number(d);
    // Compared by bits, then by value against the input. For -0.0 the first check needs both sides
    // to be +0.0, and the second still holds because the two zeros compare equal.
    ASSERT_EQ(bits_of(*v.number_value()), bits_of(*read_back(v))) << v.number_text();
    ASSERT_EQ(*v.number_value(), d) << v.number_text();
  }
  EXPECT_FALSE(std::signbit(*JsonValue::number(-0.0).number_value()));  // its text is "0.0"

  // 2**53 + 1 is the first positive integer a double cannot hold. The conversion from the integer
  // and the reading of "9007199254740993" must round it the same way, to 9007199254740992.
  std::vector<std::int64_t> integers = {0, -1, (std::int64_t{1} << 53) + 1, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};
  // The random shift of 0 to 63 bits varies the magnitude, so short integers turn up as well as
  // 19-digit ones. Negative values come only from a shift of 0 with the top bit set.
  for (int k = 0; k < 5000; ++k) integers.push_back(static_cast<std::int64_t>(rng() >> (rng() % 64)));
  for (const std::int64_t i : integers) {
    const JsonValue v = JsonValue::integer(i);
    ASSERT_EQ(bits_of(*v.number_value()), bits_of(*read_back(v))) << v.number_text();
  }
}

TEST(JsonNumberValue, NoneForOtherKinds) {
  for (const JsonValue& v : {JsonValue(), JsonValue::boolean(true), JsonValue::string("1"), JsonValue::array(),
                             JsonValue::object()}) {
    // The string "1" is in the list to show that text that looks like a number is not converted.
    EXPECT_FALSE(v.number_value().has_value()) << write_json(v);
  }
}

TEST(JsonNumberValue, EqualityIsByTextAlone) {
  EXPECT_EQ(JsonValue::number(2.5), parse_json("2.5").value());
  EXPECT_EQ(JsonValue::integer(7), parse_json("7").value());
  // Both are one hundred, but the texts are "100.0" and "1e2", so they differ. Code that wants
  // numeric equality has to compare number_value().
  EXPECT_NE(JsonValue::number(100.0), parse_json("1e2").value());
}

// ---- the text of a double ----

TEST(JsonNumberText, LayoutTable) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows pin where the layout changes. Decimal exponents from -5 to 15 are written
  // positionally with at least one digit after the point; outside that range the exponent form is
  // used, with a sign for positive exponents, no padding zeros and no ".0", as in 1e-6 and 1e+16.
  // Both zeros give "0.0", and non-finite values give "null".
  const struct {
    double d;
    const char* text;
  } cases[] = {
      {0.00001, "0.00001"},  // lowest positional exponent
      {9.999999999999999e-06, "9.999999999999999e-6"},
      {0.000001, "1e-6"},
      {0.000012345, "0.000012345"},
      {1.5000000000000002e-05, "0.000015000000000000002"},
      {-2.5e-5, "-0.000025"},
      {0.1 + 0.2, "0.30000000000000004"},
      {2.0, "2.0"},
      {100.0, "100.0"},
      {123.5, "123.5"},
      {123456.789, "123456.789"},
      // Short decimals (15 digits at most) and the longer ones around them
      {0.0001, "0.0001"},
      {0.21, "0.21"},
      {6266.15, "6266.15"},
      {101325.0, "101325.0"},
      {9.7300500325, "9.7300500325"},
      {0.0001234567890123456, "0.0001234567890123456"},
      {12345678901234.5, "12345678901234.5"},
      {123456789012345.6, "123456789012345.6"},
      {999999999999999.0, "999999999999999.0"},
      {999999999999999.9, "999999999999999.9"},
      {9007199254740992.0, "9007199254740992.0"},
      {9007199254740994.0, "9007199254740994.0"},
      {1e15, "1000000000000000.0"},  // highest positional exponent
      {1e16, "1e+16"},
      {1.2345678901234568e+20, "1.2345678901234568e+20"},
      {1.5e300, "1.5e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1e-7, "-1e-7"},
      {5e-324, "5e-324"},
      {1.5e-323, "1.5e-323"},
      {0.0, "0.0"},
      {-0.0, "0.0"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_number_text(c.d), c.text) << "for " << c.text;
    // The same text has to come out of json_number_text, the text writer and write_json. The
    // writer starts with room for one byte and already holds "[1,", so the number must be appended
    // after a growth without disturbing what is there.
    JsonTextWriter appended(1);
    appended.raw("[1,");
    appended.number(c.d);
    EXPECT_EQ(std::move(appended).take(), "[1,"s + c.text) << "for " << c.text;
    EXPECT_EQ(write_json(JsonValue::number(c.d)), c.text) << "for " << c.text;
  }
}

// The significant digits of a number text: no sign, point, exponent, or
// leading and trailing zeros.
std::string significant_digits(std::string_view text) {
  // For example "0.00120" and "1.2e-3" both give "12". The exponent is cut off first so that its
  // digits are not counted, a zero is kept only once a nonzero digit has come, and trailing zeros
  // are erased at the end. A zero gives an empty string: find_last_not_of returns npos, and npos +
  // 1 wraps to 0.
  std::string digits;
  for (const char c : text.substr(0, text.find_first_of("eE"))) {
    if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits += c;
  }
  return digits.erase(digits.find_last_not_of('0') + 1);
}

// Short decimals take their own way to the digits; they must be the digits
// to_chars finds, the shortest that read back.
TEST(JsonNumberText, DigitsAreTheShortest) {
  std::mt19937_64 rng(20240612);
  std::vector<double> values;
  for (int k = 0; k < 20000; ++k) {
    // Random bits nearly always need 16 or 17 digits, so they hardly reach the way taken by short
    // decimals. The second value of each round is built from a digit string to cover it.
    values.push_back(std::bit_cast<double>(rng()));
    // 1 to 17 digits at decimal exponents around the positional range
    const std::string text = std::to_string(rng() % 100'000'000'000'000'000).substr(0, 1 + rng() % 17) + "e" +
                             std::to_string(static_cast<int>(rng() % 30) - 22);
    // The digit string has 1 to 17 digits and the exponent runs from -22 to 7, so the values reach
    // past both ends of the positional range.
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    values.push_back(d);
  }
  for (const double d : values) {
    // Zero has no significant digits to compare, and non-finite values are written as null.
    if (!std::isfinite(d) || d == 0) continue;
    // The longest shortest-form text is 24 characters, as in -1.7976931348623157e+308, so to_chars
    // cannot run out of room.
    char buf[32];
    const std::string_view shortest(
        buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr - buf));
    // Only the digits are compared because the layouts differ: 15 is "15.0" here and "1.5e+01"
    // from to_chars, and both reduce to "15".
    ASSERT_EQ(significant_digits(json_number_text(d)), significant_digits(shortest)) << shortest;
  }
}

// The layout moves digits around by hand; any slip would change the value.
TEST(JsonNumberText, ReadsBackToTheSameDoubleAndIsJson) {
  std::mt19937_64 rng(20240611);
  for (int k = 0; k < 20000; ++k) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d) || d == 0) continue;
    const std::string text = json_number_text(d);
    double back = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
    // The whole text must be consumed; otherwise a misplaced character could leave a valid prefix
    // that happens to read well.
    ASSERT_EQ(res.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(back, d) << text;
    // from_chars is laxer than JSON and takes "1." for instance, so the grammar is checked
    // separately.
    ASSERT_TRUE(JsonValue::from_number_text(text).has_value()) << text;
  }
}

// ---- objects and values ----

TEST(JsonObject, KeepsInsertionOrderAndDuplicateKeys) {
  const std::string text = R"({"b":1,"a":2,"b":3})";
  JsonParseResult r = parse_json(text);
  ASSERT_TRUE(r.ok()) << r.error();
  // The reference points into `r`, which therefore has to stay alive for the checks below.
  const JsonValue::Object& m = r.value().members();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].first, "b");
  EXPECT_EQ(m[1].first, "a");
  EXPECT_EQ(m[2].first, "b");
  ASSERT_NE(r.value().find("b"), nullptr);
  EXPECT_EQ(r.value().find("b")->number_text(), "1");  // the first one
  EXPECT_EQ(r.value().find("c"), nullptr);
  // Looking up a key in an array gives null, like a missing key, and does not abort as items()
  // does on a string.
  EXPECT_EQ(JsonValue::array().find("b"), nullptr);
  EXPECT_EQ(write_json(r.value()), text);
}

TEST(JsonObject, BuiltInCodeWritesInOrder) {
  JsonValue list = JsonValue::array();
  list.push_back(JsonValue::integer(1));
  list.push_back(JsonValue::number(2.5));
  list.push_back(JsonValue::null());
  JsonValue obj = JsonValue::object();
  obj.add("z", JsonValue::boolean(true));
  obj.add("a", std::move(list));
  obj.add("m", JsonValue::string("x"));
  obj.add("e", JsonValue::object());
  EXPECT_EQ(write_json(obj), R"({"z":true,"a":[1,2.5,null],"m":"x","e":{}})");
  // raw() copies its text as it is and the writer does not balance brackets: the expected text
  // below ends without the closing brace because none was written.
  JsonTextWriter streamed(1);
  streamed.raw(R"({"answer":)");
  streamed.value(obj);
  streamed.raw(R"(,"note":)");
  streamed.string("a\"b");
  EXPECT_EQ(std::move(streamed).take(), R"({"answer":{"z":true,"a":[1,2.5,null],"m":"x","e":{}},"note":"a\"b")");
}

// The writer grows from a room too small for even its first piece, and writes
// each kind of piece as write_json and json_number_text do.
TEST(JsonTextWriter, GrowsAndWritesAsTheWholeValueWriter) {
  JsonValue obj = JsonValue::object();
  obj.add("list", parse_json(R"([1, 2.5, null, {"k": "v"}])").value());
  // 300 control bytes become 1800 bytes plus quotes, so the writer has to grow far beyond the one
  // byte it starts with, and beyond the length of the text itself.
  const std::string long_text(300, '\x01');  // every byte escaped to six
  JsonTextWriter out(1);
  out.raw('{');
  out.raw(R"("text":)");
  out.string(long_text);
  out.raw(R"(,"bad":)");
  // Mixes the three treatments in one string: the stray \xFF is replaced by U+FFFD, the valid
  // two-byte character is copied, and the quote and backslash are escaped.
  out.string("a\xFF\xC3\xA9\"\\");
  out.raw(R"(,"n":[)");
  out.number(-0.0);
  out.raw(',');
  out.number(1e300);
  out.raw(R"(],"v":)");
  out.value(obj);
  out.raw('}');
  const std::string written = std::move(out).take();
  EXPECT_EQ(written, "{\"text\":" + write_json(JsonValue::string(long_text)) +
                         ",\"bad\":\"a\xEF\xBF\xBD\xC3\xA9\\\"\\\\\"" R"(,"n":[0.0,1e+300],"v":{"list":[1,2.5,null,{"k":"v"}]}})");
  EXPECT_TRUE(parse_json(written).ok());
}

TEST(JsonValueEquality, IsStructural) {
  // Returns a copy, so the value outlives the temporary parse result. A typing slip in one of the
  // literals would make value() abort and not compare something unintended.
  auto v = [](const char* text) { return parse_json(text).value(); };
  EXPECT_EQ(v(R"({"a":[1,"x",null,true]})"), v(R"( { "a" : [ 1 , "x" , null , true ] } )"));
  EXPECT_NE(v("1"), v("1.0"));  // numbers compare by text
  EXPECT_NE(v("1"), v("\"1\""));
  EXPECT_NE(v(R"({"a":1,"b":2})"), v(R"({"b":2,"a":1})"));  // order is kept, so it counts
  EXPECT_NE(v("[1]"), v("[1,1]"));
  EXPECT_NE(v("true"), v("false"));
}

TEST(JsonValueAccess, WrongKindAbortsTheComputation) {
  EXPECT_THROW(JsonValue::string("x").items(), ComputationAborted);
  EXPECT_THROW(JsonValue::integer(1).as_string(), ComputationAborted);
  EXPECT_THROW((void)JsonValue().as_bool(), ComputationAborted);
  // A parse result holds either a value or an error, and asking for the absent one aborts just as
  // a wrong kind does.
  EXPECT_THROW(parse_json("[").value(), ComputationAborted);
  EXPECT_THROW(parse_json("[]").error(), ComputationAborted);
}

// ---- strings ----

TEST(JsonString, EscapesReadToTheirCharacters) {
  const struct {
    const char* json;
    std::string text;
  } cases[] = {
      {R"("\"\\\/")", "\"\\/"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9")", "A\xC3\xA9\xC3\xA9"},
      {R"("\u0000")", "\0"s},
      {R"("\u20ac")", "\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // surrogate pair -> one 4-byte character
      {R"("\uD800\uDC00")", "\xF0\x90\x80\x80"},  // lowest pair
      {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},  // highest pair
      {"\"\xF0\x9F\x98\x80 \xC3\xA9\"", "\xF0\x9F\x98\x80 \xC3\xA9"},
      {"\"\x7F\"", "\x7F"},
  };
  for (const auto& c : cases) {
    JsonParseResult r = parse_json(c.json);
    ASSERT_TRUE(r.ok()) << c.json << ": " << r.error();
    EXPECT_EQ(r.value().as_string(), c.text) << c.json;
  }
}

TEST(JsonString, WriterEscapesOnlyQuoteBackslashAndControls) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\x01\x1f"s + '\0', R"("\u0001\u001f\u0000")"},
      {"\x7F", "\"\x7F\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      // Strings made in code may hold bad UTF-8; the output must still read.
      {"a\xFF" "b\xED\xA0\x80", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    const std::string out = write_json(JsonValue::string(c.text));
    EXPECT_EQ(out, c.json);
    EXPECT_TRUE(parse_json(out).ok()) << out;
  }
  // Object keys go through the same escaping as string values.
  EXPECT_EQ(write_json(JsonValue::object({{"k\n", JsonValue()}})), R"({"k\n":null})");
}

// Plain text is scanned a word at a time, by the whole value writer, by
// the text writer (which tries the plain form first, in the room of a plain
// string) and by the plainness test, so a byte that needs attention is tried
// at every offset and against the plain bytes next to it in value.
TEST(JsonString, SpecialBytesAtEveryOffset) {
  // The plain neighbours are the ones an off-by-one comparison would catch: "!" and "#" are 0x21
  // and 0x23 around the quote at 0x22, "[" and "]" are 0x5B and 0x5D around the backslash at 0x5C,
  // and the blank at 0x20 follows the last control, 0x1F.
  const struct {
    std::string text;
    std::string json;  // as written
    bool readable;     // whether the reader takes `json` back to `text`
  } cases[] = {
      {"\"", R"(\")", true},
      {"\\", R"(\\)", true},
      {"\n", R"(\n)", true},
      {"\x1f", R"(\u001f)", true},
      {"\0"s, R"(\u0000)", true},
      {" ", " ", true},
      {"!", "!", true},
      {"#", "#", true},
      {"[", "[", true},
      {"]", "]", true},
      {"\x7F", "\x7F", true},
      {"\xC3\xA9", "\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
      {"\xFF", "\xEF\xBF\xBD", false},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    // Eighteen offsets cover each position in two eight-byte words and a little more; the tail of
    // 0 to 9 bytes then varies how much is left for the end of the scan.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after = 0; after <= 9; ++after) {
        const std::string a(before, 'a'), b(after, 'b');
        const std::string json = '"' + a + c.json + b + '"';
        ASSERT_EQ(write_json(JsonValue::string(a + c.text + b)), json) << before << " " << after;
        JsonTextWriter out(1);
        out.string(a + c.text + b);
        ASSERT_EQ(std::move(out).take(), json) << before << " " << after;
        // Plain exactly when the text is written as it is; then copied as it is.
        const bool plain = c.json == c.text;
        // Checked both ways. A false "plain" would let a byte through unescaped, and a false "not
        // plain" would show up here even though the written text stays correct.
        ASSERT_EQ(json_plain_text(a + c.text + b), plain) << before << " " << after;
        if (plain) {
          JsonTextWriter copied(1);
          // plain_string is called only for text that json_plain_text accepted, and must still add
          // the quotes.
          copied.plain_string(a + c.text + b);
          ASSERT_EQ(std::move(copied).take(), json) << before << " " << after;
        }
        // Replaced bytes read back as U+FFFD, so the original text cannot be recovered and there
        // is nothing to compare.
        if (!c.readable) continue;
        JsonParseResult r = parse_json(json);
        ASSERT_TRUE(r.ok()) << json << ": " << r.error();
        ASSERT_EQ(r.value().as_string(), a + c.text + b) << json;
      }
    }
  }
}

TEST(JsonString, ReaderErrorsAtEveryOffset) {
  const struct {
    std::string bad;
    const char* what;
  } cases[] = {
      {"\n", "control character in string"},
      {"\x1f", "control character in string"},
      {"\0"s, "control character in string"},
      {"\xFF", "invalid UTF-8"},
      {"\xC0\x80", "invalid UTF-8"},
      {"\\x", "invalid escape"},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      // The nine plain bytes after the bad one keep it away from the end of the text, so the error
      // must come from the byte itself and not from a missing quote.
      const std::string text = '"' + std::string(before, 'a') + c.bad + "bbbbbbbbb\"";
      // The opening quote is column 1 and the `before` letters follow, so with none of them a bad
      // byte is at column 2, and the letter of a bad escape at column 3.
      const std::size_t column = before + (c.bad[0] == '\\' ? 3 : 2);  // an escape is faulted at its letter
      ASSERT_EQ(reread(text), "error: "s + c.what + " at line 1 column " + std::to_string(column)) << text;
    }
  }
  for (std::size_t length = 0; length <= 17; ++length) {
    // The position is one past the last character: for three letters the quote and letters fill
    // columns 1 to 4, and the error is at 5.
    EXPECT_EQ(reread('"' + std::string(length, 'a')),
              "error: unterminated string at line 1 column " + std::to_string(length + 2));
  }
}

TEST(JsonString, EscapesAndPairsRoundTrip) {
  EXPECT_EQ(reread(R"(["\ud83d\ude00\u00e9\n\u001F\/"])"), "[\"\xF0\x9F\x98\x80\xC3\xA9\\n\\u001f/\"]");
}

// ---- errors ----

TEST(JsonError, EveryClassWithItsMessage) {
  // Some near neighbours differ on purpose. "tru" is an end of input but "trUe" an invalid literal
  // at the first wrong letter. "01" is an invalid number, while in "0x1F" the 0 is already a
  // complete value and the rest is trailing. "-Infinity" fails at column 2 because the minus sign
  // has begun a number. Trailing characters are reported without a position.
  const struct {
    std::string input;
    const char* message;
  } cases[] = {
      // end of input; the position is just past the last character
      {"", "unexpected end of input at line 1 column 1"},
      {" \n ", "unexpected end of input at line 2 column 2"},
      {"[1,2", "unexpected end of input at line 1 column 5"},
      {R"({"a":)", "unexpected end of input at line 1 column 6"},
      {"tru", "unexpected end of input at line 1 column 4"},
      {"\"abc", "unterminated string at line 1 column 5"},
      {"[\"a\\", "unexpected end of input at line 1 column 5"},
      {R"("\u12)", "unexpected end of input at line 1 column 6"},
      // structure
      {"[1 2]", "expected ',' or ']' at line 1 column 4"},
      {"[1,]", "expected value at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {R"({"a" 1})", "expected ':' at line 1 column 6"},
      {R"({"a":1,})", "expected object key at line 1 column 8"},
      {"{1:2}", "expected object key at line 1 column 2"},
      {R"({"a":1 "b":2})", "expected ',' or '}' at line 1 column 8"},
      {"trUe", "invalid literal at line 1 column 3"},
      {"nulL", "invalid literal at line 1 column 4"},
      {"'a'", "expected value at line 1 column 1"},
      // numbers outside the grammar
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      {"-Infinity", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1.", "unexpected end of input at line 1 column 3"},
      {"[1e]", "invalid number at line 1 column 4"},
      {"[1E+]", "invalid number at line 1 column 5"},
      {"[-]", "invalid number at line 1 column 3"},
      {"- 1", "invalid number at line 1 column 2"},
      // strings
      {"[\"a\nb\"]", "control character in string at line 1 column 4"},
      {"\"\t\"", "control character in string at line 1 column 2"},
      {"\"\x1F\"", "control character in string at line 1 column 2"},
      {"\"a\0\""s, "control character in string at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\U0041")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid \\u escape at line 1 column 6"},
      // surrogate escapes must pair up; reported at the unpaired escape
      {R"("\ud800")", "lone surrogate in \\u escape at line 1 column 2"},
      {R"("\udc00\ud800")", "lone surrogate in \\u escape at line 1 column 2"},
      {R"("x\ud83d\u0041")", "lone surrogate in \\u escape at line 1 column 3"},
      {R"("\ud83d\ud83d\ude00")", "lone surrogate in \\u escape at line 1 column 2"},
      {R"("\ud83dx")", "lone surrogate in \\u escape at line 1 column 2"},
      {R"("\ud83d\n")", "lone surrogate in \\u escape at line 1 column 2"},
      // invalid UTF-8, at the start of the bad sequence
      {"\"\xFF\"", "invalid UTF-8 at line 1 column 2"},
      {"\"\x80\"", "invalid UTF-8 at line 1 column 2"},          // stray continuation
      {"\"\xC0\x80\"", "invalid UTF-8 at line 1 column 2"},      // overlong NUL
      {"\"\xE0\x9F\xBF\"", "invalid UTF-8 at line 1 column 2"},  // overlong 3-byte
      {"\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 2"},  // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},  // above U+10FFFF
      {"\"\xE2\x82\"", "invalid UTF-8 at line 1 column 2"},      // cut short
      {"\"\xE2\x82", "invalid UTF-8 at line 1 column 2"},
      {"\"\xC3\xA9\xF0\x9F\x98\x80\xFF\"", "invalid UTF-8 at line 1 column 4"},  // columns count characters
      // only space, tab, LF, CR are blanks; a BOM is not skipped
      {"\f1", "expected value at line 1 column 1"},
      {"[1,\v2]", "expected value at line 1 column 4"},
      {"\xC2\xA0" "1", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      // lines end at LF; CRLF counts once
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      {"\r\n[\r\n}", "expected value at line 3 column 1"},
      {"{\"\xC3\xA9\":\n \"\xC3\xA9\" x}", "expected ',' or '}' at line 2 column 6"},
      // after a complete value
      {"1 2", "trailing characters"},
      {"{} x", "trailing characters"},
      {"[]]", "trailing characters"},
      {"\"a\"\"b\"", "trailing characters"},
      {"1\0"s, "trailing characters"},
      {"0x1F", "trailing characters"},
      {"1.5e3.2", "trailing characters"},
  };
  for (const auto& c : cases) {
    JsonParseResult r = parse_json(c.input);
    // Has to be an ASSERT: error() on a successful parse would abort with an exception and hide
    // which input was accepted.
    ASSERT_FALSE(r.ok()) << "accepted: " << c.input;
    EXPECT_EQ(r.error(), c.message) << "for input: " << c.input;
  }
}

// Depth counts open arrays and objects; a scalar inside the innermost one does
// not add a level.
class JsonDepth : public ::testing::Test {
 protected:
  static std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
  // {"a":[{"a":[ ... ]}]} alternating, `depth` levels in all, innermost holds 1.
  static std::string mixed(int depth) {
    // Even levels open an object and odd ones an array. Closers are inserted at the front because
    // the innermost closes first: depth 3 gives {"a":[{"a":1}]}, with `close` growing from "}" to
    // "]}" to "}]}".
    std::string open, close;
    for (int k = 0; k < depth; ++k) {
      open += k % 2 == 0 ? "{\"a\":" : "[";
      close.insert(0, k % 2 == 0 ? "}" : "]");
    }
    return open + "1" + close;
  }
};

TEST_F(JsonDepth, LimitIsExactly128) {
  // Arrays alone and arrays mixed with objects share one count, so both shapes must pass at the
  // limit and fail one level above it. The mixed text also holds a scalar at the deepest level,
  // which must not count.
  for (const std::string& text : {arrays(kJsonMaxDepth), mixed(kJsonMaxDepth)}) {
    EXPECT_EQ(reread(text), text);
  }
  for (const std::string& text : {arrays(kJsonMaxDepth + 1), mixed(kJsonMaxDepth + 1)}) {
    EXPECT_EQ(reread(text), "error: recursion limit exceeded");
  }
}

TEST_F(JsonDepth, LimitWinsOverLaterErrorsAndHugeDepth) {
  // The text is also unclosed, but the bracket that exceeds the limit comes first, so the reader
  // must report that and not the end of input.
  EXPECT_EQ(reread(std::string(kJsonMaxDepth + 1, '[')), "error: recursion limit exceeded");
  // A reader that recursed before checking the depth could exhaust the stack on a million open
  // brackets.
  EXPECT_EQ(reread(std::string(1000000, '[')), "error: recursion limit exceeded");
  // At exactly the limit nesting is allowed, so the missing closers are the error, one column past
  // the last bracket.
  EXPECT_EQ(reread(std::string(kJsonMaxDepth, '[')),
            "error: unexpected end of input at line 1 column " + std::to_string(kJsonMaxDepth + 1));
}

// ---- read, write, read ----

TEST(JsonRoundTrip, WriteIsCompactAndRereadsTheSame) {
  // Blanks between tokens disappear and escapes are normalised, but number text such as -0.5E-7
  // stays as it was, capital E included.
  const struct {
    const char* input;
    const char* compact;
  } cases[] = {
      {R"( { "a" : 1 , "b" : [ 1 , 2 ] } )", R"({"a":1,"b":[1,2]})"},
      {"\t[ ]\r\n", "[]"},
      {"{ }", "{}"},
      {R"([ [ ] , { } , [ { } ] ])", "[[],{},[{}]]"},
      {R"({"":"","x":[true,false,null,-0.5E-7]})", R"({"":"","x":[true,false,null,-0.5E-7]})"},
      {R"("\u00e9\u0007")", "\"\xC3\xA9\\u0007\""},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    JsonParseResult first = parse_json(c.input);
    ASSERT_TRUE(first.ok()) << c.input << ": " << first.error();
    const std::string written = write_json(first.value());
    EXPECT_EQ(written, c.compact);
    JsonParseResult second = parse_json(written);
    ASSERT_TRUE(second.ok()) << written << ": " << second.error();
    EXPECT_EQ(second.value(), first.value());
    // The compact form is a fixed point: reading and writing it again must change nothing.
    EXPECT_EQ(write_json(second.value()), written);
  }
}

TEST(JsonRoundTrip, MegabyteDocument) {
  std::string doc = "[";
  // Adds records until the text reaches 2**20 bytes. Each has its own id and name, so a lost or
  // repeated stretch would not look like its neighbours.
  for (int k = 0; doc.size() < (1u << 20); ++k) {
    if (k > 0) doc += ',';
    doc += R"({"id":)" + std::to_string(k) + R"(,"name":"caf\u00e9 \"n\" )" + std::to_string(k) +
           R"(","v":[1.25e-3,true,null]})";
  }
  doc += ']';
  JsonParseResult r = parse_json(doc);
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string written = write_json(r.value());
  EXPECT_EQ(reread(written), written);
  // Looks into the last record to show that the reader got to the end of the text with the number
  // text still intact.
  EXPECT_EQ(r.value().items().back().find("v")->items()[0].number_text(), "1.25e-3");
}

}  // namespace
}  // namespace dwem
