// Small writers of SVG attributes that the figure kinds share: a computed
// number with one decimal, a whole number (a font size, a tie to the even
// one), an opacity with two decimals, and a text attribute as it stands.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "figures/text.h"

namespace dwem {

inline void put_attr1(std::string& out, const char* name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_fixed1(out, value);
  out += '"';
}

inline void put_attr(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// A whole number, rounded to the nearest with a tie to the even one.
inline std::string whole_text(double x) {
  if (!std::isfinite(x)) x = 0.0;
  const double r = std::nearbyint(x);
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, r == 0 ? 0.0 : r, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

inline std::string fixed2_text(double x) {
  if (!std::isfinite(x)) x = 0.0;
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr);
}

}  // namespace dwem
