// The character classes and the UTF-8 check that every module shares.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/utf8.h"

namespace dwem {
namespace {

TEST(AsciiClasses, HoldForAsciiOnlyWhateverTheCharType) {
  for (char32_t c = 0; c < 0x80; ++c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    EXPECT_EQ(is_ascii_digit(c), digit) << int(c);
    EXPECT_EQ(is_ascii_letter(c), letter) << int(c);
    EXPECT_EQ(is_ascii_hex_digit(c), hex) << int(c);
  }
  // Bytes of multi-byte sequences (negative as char) and digits of other
  // scripts belong to no class.
  for (int b = 0x80; b < 0x100; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_FALSE(is_ascii_digit(c) || is_ascii_letter(c) || is_ascii_hex_digit(c)) << b;
  }
  for (char32_t c : {U'\u0660', U'\uFF10', U'\u00B2', U'\u00E9', U'\U0001D7CE'}) {
    EXPECT_FALSE(is_ascii_digit(c) || is_ascii_letter(c) || is_ascii_hex_digit(c)) << int(c);
  }
}

TEST(ValidUtf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xC3\xA9t\xC3\xA9", true},         // été
      {"\xE2\x80\xB0", true},              // ‰
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\x80", false},                     // stray continuation byte
      {"\xC3", false},                     // truncated at the end
      {"\xC3(", false},                    // second byte not a continuation
      {"\xC0\xAF", false},                 // overlong two-byte form
      {"\xE0\x80\xAF", false},             // overlong three-byte form
      {"\xED\xA0\x80", false},             // UTF-16 surrogate U+D800
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF5\x80\x80\x80", false},         // no such lead byte
      {"ok \xE2\x80 then more", false},    // truncated in the middle
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

}  // namespace
}  // namespace dwem
