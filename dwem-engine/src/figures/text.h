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

// The faces the desktop sets figure texts in (DejaVu Sans, Sans Bold for the
// classes of weight 600, Sans Mono), and how wide a text is set in one of them
// at a font size, in pixels, from the faces' advance widths (figures/
// font_advances.h), so that a text judged to fit does fit. A character its
// face lacks counts as the widest carried face that has it; one that no
// carried face has counts one em.
enum class TextFace { Sans, SansBold, Mono };
double text_width(std::string_view text, TextFace face, double size);

// The text shortened until it has at most `max_chars` characters and is at
// most `width` pixels wide in the face: its start, trailing white space
// dropped, then "...". A trailing note in parentheses (a unit, " (m^3)") is
// kept whole when the rest can be cut to make room for it.
std::string fit_label(std::string_view text, std::size_t max_chars, TextFace face, double size, double width);
// The same with the part to keep whole given: `head` is cut, `end` kept
// (when even "..." and the end do not fit, the whole text is cut).
std::string fit_label_keeping(std::string_view head, std::string_view end, std::size_t max_chars, TextFace face,
                              double size, double width);

}  // namespace dwem
