// Bounding a figure's geometry before it is rasterised: numbers of the
// geometry attributes beyond 100000 in magnitude are clamped (an infinite one
// becomes 0), and long straight-line paths are clipped to the figure area
// grown by 4000 on every side. The figure builder never writes such numbers;
// this keeps a bad document from asking the rasteriser for absurd work.
#pragma once

#include <string>
#include <string_view>

namespace qelmor {

// Two decimals, trailing zeros and point dropped: 4520, 12.5, -0.
std::string format_svg_number(double x);

// Ends one pending number token of clamp_svg_numbers: appends its
// replacement to out and empties it.
void flush_svg_number(std::string& pending, std::string& out);

// Every number of an attribute value through flush_svg_number.
std::string clamp_svg_numbers(std::string_view value);

// A path's d value: a path of absolute M and L commands only is clipped (and
// stays byte for byte when its numbers lie within 3000); any other path has
// its numbers clamped.
std::string clip_path_data(std::string_view d);

// The geometry pass over a whole document: the values of d, x, y, r, cx, cy,
// x1, y1, x2, y2, rx, ry, width, height and points, each after a blank.
std::string bound_figure_geometry(std::string_view svg);

// The figures' text inks and their grey swapped for lighter ones on a dark page
// (node names stay black: they sit on series colours, which stay).
std::string dark_figure_greys(std::string svg);

}  // namespace qelmor
