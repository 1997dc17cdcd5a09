// Tests of the formula tokenizer: the shapes of numbers, names, string
// literals and operators (longest first), the bracket depth, and the rules of
// line breaks, continued lines and comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symparse/tokens.h"

namespace dwem::sym {
namespace {

// "N:2 O:** O:- N:1 E", or "fail".
std::string show(std::string_view text) {
  const auto tokens = tokenize_formula(text);
  if (!tokens) return "fail";
  std::string out;
  for (const FormulaToken& t : *tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case FormulaTokenKind::NumberTok: out += "N:" + t.text; break;
      case FormulaTokenKind::NameTok: out += "W:" + t.text; break;
      case FormulaTokenKind::StringTok: out += "S" + t.text; break;
      case FormulaTokenKind::OperatorTok: out += "O:" + t.text; break;
      case FormulaTokenKind::EndTok: out += "E" + t.text; break;
    }
  }
  return out;
}

struct Case {
  std::string text;
  const char* tokens;
};

TEST(FormulaTokens, Shapes) {
  const std::vector<Case> cases = {
      {"2**-1", "N:2 O:** O:- N:1 E"},
      {"x**=2", "W:x O:**= N:2 E"},
      {"a<=b", "W:a O:<= W:b E"},
      {"a->b", "W:a O:-> W:b E"},
      {"a//=b>>=c<<=d", "W:a O://= W:b O:>>= W:c O:<<= W:d E"},
      {"...", "O:... E"},
      {"x.y", "W:x O:. W:y E"},
      {"a!=b==c:=d", "W:a O:!= W:b O:== W:c O::= W:d E"},
      {"a+=b-=c*=d/=e%=f&=g|=h^=i@=j", "W:a O:+= W:b O:-= W:c O:*= W:d O:/= W:e O:%= W:f O:&= W:g O:|= W:h O:^= W:i O:@= W:j E"},
      {"+-*/%@&|^~<>,:;=", "O:+ O:- O:* O:/ O:% O:@ O:& O:| O:^ O:~ O:< O:> O:, O:: O:; O:= E"},
      // Numbers: letters, digits, points and underscores, a sign only after an exponent's e.
      {"1.5e-3", "N:1.5e-3 E"},
      {"1E+5", "N:1E+5 E"},
      {"0x1e-3", "N:0x1e O:- N:3 E"},
      {"0X1E+3", "N:0X1E O:+ N:3 E"},
      {"1.2.3", "N:1.2.3 E"},
      {"12abc", "N:12abc E"},
      {"1_000", "N:1_000 E"},
      {".5", "N:.5 E"},
      {".x", "O:. W:x E"},
      {"5.", "N:5. E"},
      {"1e5-2", "N:1e5 O:- N:2 E"},
      {"1-2", "N:1 O:- N:2 E"},
      // Names, Unicode letters and numbers included.
      {"x1 _y", "W:x1 W:_y E"},
      {"\u00b5", "W:\u00b5 E"},
      {"\u03b1\u03b2", "W:\u03b1\u03b2 E"},
      {"x\u00bd", "W:x\u00bd E"},
      {"\u00bd", "fail"},
      {"\u00aa", "W:\u00aa E"},
      // Strings keep nothing; a short prefix of r b u f letters belongs to them.
      {"rb'x'", "S E"},
      {"f'x'", "S E"},
      {"Rb\"x\"", "S E"},
      {"xb'x'", "W:xb S E"},
      {"abc'x'", "W:abc S E"},
      {"'''a'b'''", "S E"},
      {"'a\\'b'", "S E"},
      {"\"a\" 'b'", "S S E"},
      {"''", "S E"},
      {"'''x'''y", "S W:y E"},
      {"'a", "fail"},
      {"'a\nb'", "fail"},
      {"'''ab''", "fail"},
      {"'''", "fail"},
      {"'a\\", "fail"},
      // Line breaks, comments and continued lines.
      {"(x +\r\n1)", "O:( W:x O:+ N:1 O:) E"},
      {"x\n# note", "W:x E"},
      {"x\n\n  \n# a\n   # b\n", "W:x E"},
      {"x\ny", "fail"},
      {"x\r\ny", "fail"},
      {"x \\\n+ 1", "W:x O:+ N:1 E"},
      {"x \\ + 1", "fail"},
      {"x\\", "fail"},
      {"x # note", "W:x E"},
      {"# note", "E"},
      {"x\t\f+ 1", "W:x O:+ N:1 E"},
      // Brackets: a close without its open fails at once, an open left at the end fails.
      {")", "fail"},
      {"(x", "fail"},
      {"([{}])", "O:( O:[ O:{ O:} O:] O:) E"},
      {"(]", "O:( O:] E"},
      {"x)(", "fail"},
      // Characters that start nothing.
      {"$", "fail"},
      {"x?", "fail"},
      {"!", "fail"},
      {"x\vy", "fail"},
      {std::string("x\0y", 3), "fail"},
      {"\xff", "fail"},
      {"\xe2\x88", "fail"},
      {"", "E"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.text), c.tokens) << c.text;
}

}  // namespace
}  // namespace dwem::sym
