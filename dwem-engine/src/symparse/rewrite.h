// The rewrites that turn a formula in everyday notation into the expression
// grammar of Python: operator signs and brackets, function powers such as
// sin^2(x), words of variables such as xy, and implicit products such as 2x
// or (x+1)(x-1). Each is the substitution of a fixed regular expression of the
// runtime's regular-expression syntax (whose \d, \s and \b are ASCII), written
// out by hand: the reader runs on every typed character, and these scans take
// no allocation per match. Not for: tokens or grammar (tokens.h, grammar.h).
#pragma once

#include <string>
#include <string_view>

namespace dwem::sym {

// ^ to **, the Unicode minus, middle dot and multiplication sign to - * *,
// pi and theta to their names, superscript two and three to **2 and **3, and
// every bracket to a parenthesis.
std::string normalise_characters(std::string_view text);

// At most four times, the leftmost match of
//   \b(arcsin|arccos|arctan|sinh|cosh|tanh|asin|acos|atan|sqrt|sin|cos|tan|sec|csc|cot|exp|log|ln)\s*\*\*\s*(\d+)\s*\(
// whose parenthesis closes becomes "({name}({argument}))**{digits}":
// sin**2(x+1)/2 becomes (sin(x+1))**2/2. A match whose parenthesis does not
// close ends the rewriting.
std::string rewrite_function_powers(std::string text);

// Every word of [A-Za-z_]+ made only of the letters x, y, z, t and e (and not
// a single such letter) becomes its letters joined by *; a variable, pi or such
// a word right before ( also gets a * before it. Function names stay as they are.
std::string split_variable_words(std::string_view text);

// re.sub(r"(\d)\s*(?![eE][-+]?\d)([A-Za-z(])", r"\1*\2", text): 2x becomes 2*x,
// 2 (x) becomes 2*(x); 2e5 stays a number.
std::string product_after_digit(std::string_view text);
// re.sub(r"\)\s*([A-Za-z0-9(])", r")*\1", text): (x+1)(x-1) becomes (x+1)*(x-1).
std::string product_after_paren(std::string_view text);

// All of the above in order, on a text already trimmed of white space; a text
// that is not UTF-8 gets only the first, as the regular expressions refuse it.
std::string normalise_formula_text(std::string_view text);

}  // namespace dwem::sym
