// Texts of the figures: how numbers are written into SVG (one decimal, never a
// non-finite value), XML escaping, and the shortenings and case changes that
// make titles, labels and captions. Lengths count characters (code points),
// never bytes.
#pragma once

#include <string>
#include <string_view>

namespace dwem {

// A computed coordinate or size in fixed notation with exactly one decimal,
// correctly rounded (a tie goes to the even digit). NaN is written 0.0 and an
// infinity +-100000.0, so no SVG attribute ever holds a non-finite number.
std::string fixed1(double x);
void append_fixed1(std::string& out, double x);

// & < > and the double quote as entity references; the apostrophe stays.
std::string xml_escape(std::string_view text);

// More than n characters: the first n - 3, trailing white space dropped, then "...".
std::string shorten_text(std::string_view text, std::size_t n);
// More than n characters: ".." and the last n - 2.
std::string shorten_keep_end(std::string_view text, std::size_t n);

// The first character in upper case (full Unicode mapping); the rest unchanged.
std::string capitalize_first(std::string_view text);
// The first character in lower case when the first word is a capitalised
// word ("Arterial"), else unchanged (acronyms, symbols, single letters).
std::string lowercase_label(std::string_view text);
// The text before its last " (" when the text ends in ")", else unchanged.
std::string strip_paren_note(std::string_view text);
// "The computed {}" or, for a label beginning with "the ", "{}, as computed".
std::string computed_title(std::string_view label);

std::size_t char_count(std::string_view text);

}  // namespace dwem
