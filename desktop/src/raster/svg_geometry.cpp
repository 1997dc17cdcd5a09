// Bounding a figure's geometry before it is rasterised (see svg_geometry.h).
#include "raster/svg_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "num/number_text.h"

namespace qelmor {

namespace {

constexpr double kClampBound = 100000;

// A decimal literal: optional sign, digits with an optional point, optional exponent.
std::optional<double> read_decimal(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  return dwem::parse_float_text(t);
}

bool ends_in_exponent(const std::string& pending) {
  return !pending.empty() && (pending.back() == 'e' || pending.back() == 'E');
}

}  // namespace

std::string format_svg_number(double x) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
  std::string text(buf, r.ptr);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

void flush_svg_number(std::string& pending, std::string& out) {
  if (pending.empty()) return;
  const std::optional<double> value = read_decimal(pending);
  if (!value || std::fabs(*value) <= kClampBound) {
    out += pending;
  } else if (std::isinf(*value)) {
    out += '0';
  } else {
    out += format_svg_number(std::clamp(*value, -kClampBound, kClampBound));
  }
  pending.clear();
}

std::string clamp_svg_numbers(std::string_view value) {
  std::string out, pending;
  for (const char c : value) {
    if ((c >= '0' && c <= '9') || c == '.') {
      pending += c;
    } else if ((c == '+' || c == '-') && (pending.empty() || ends_in_exponent(pending))) {
      pending += c;
    } else if ((c == 'e' || c == 'E') && !pending.empty()) {
      pending += c;
    } else {
      flush_svg_number(pending, out);
      out += c;
    }
  }
  flush_svg_number(pending, out);
  return out;
}

namespace {

struct PathCommand {
  char letter;
  std::vector<double> numbers;
};

// The commands of path data, or none when it is more than moves and lines
// through pairs of finite numbers.
std::optional<std::vector<PathCommand>> read_line_path(std::string_view d) {
  std::vector<PathCommand> commands;
  bool simple = true;
  std::string pending;
  auto end_number = [&] {
    if (pending.empty()) return;
    const std::optional<double> value = read_decimal(pending);
    const double number = value.value_or(NAN);
    if (!std::isfinite(number) || commands.empty()) {
      simple = false;
    } else {
      commands.back().numbers.push_back(number);
    }
    pending.clear();
  };
  for (const char c : d) {
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && c != 'e' && c != 'E') {
      end_number();
      commands.push_back({c, {}});
    } else if (c == ' ' || c == ',') {
      end_number();
    } else if (c == '-' && !pending.empty() && !ends_in_exponent(pending)) {
      end_number();
      pending += c;
    } else {
      pending += c;
    }
  }
  end_number();
  for (const PathCommand& command : commands) {
    if ((command.letter != 'M' && command.letter != 'L') || command.numbers.size() % 2 != 0) simple = false;
  }
  if (!simple) return std::nullopt;
  return commands;
}

// Far enough beyond the canvas that a clipped line looks as the whole one.
constexpr double kClipXMin = -4000, kClipXMax = 4520, kClipYMin = -4000, kClipYMax = 4340;

struct Segment {
  double ax, ay, bx, by;
};

// The part of the segment inside the clip box (Liang-Barsky: x bounds first,
// then y bounds), or none.
std::optional<Segment> clip_segment(double x0, double y0, double x, double y) {
  const double dx = x - x0, dy = y - y0;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - kClipXMin, kClipXMax - x0, y0 - kClipYMin, kClipYMax - y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return std::nullopt;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0) {
      if (r > t1) return std::nullopt;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return std::nullopt;
      if (r < t1) t1 = r;
    }
  }
  return Segment{x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy};
}

// Writes the clipped path: a move only where the pen is not already there.
struct ClippedPath {
  std::string out;
  bool pen_down = false;
  double pen_x = 0, pen_y = 0;

  void write(char letter, double x, double y) {
    out += letter;
    out += format_svg_number(x);
    out += ',';
    out += format_svg_number(y);
    out += ' ';
  }

  void move_to(double x, double y) {
    pen_down = x >= kClipXMin && x <= kClipXMax && y >= kClipYMin && y <= kClipYMax;
    if (!pen_down) return;
    write('M', x, y);
    pen_x = x;
    pen_y = y;
  }

  void line(const Segment& s) {
    if (!pen_down || pen_x != s.ax || pen_y != s.ay) write('M', s.ax, s.ay);
    write('L', s.bx, s.by);
    pen_down = true;
    pen_x = s.bx;
    pen_y = s.by;
  }
};

}  // namespace

std::string clip_path_data(std::string_view d) {
  const std::optional<std::vector<PathCommand>> commands = read_line_path(d);
  if (!commands) return clamp_svg_numbers(d);
  bool small = true;
  for (const PathCommand& command : *commands) {
    for (const double x : command.numbers) small = small && std::fabs(x) <= 3000;
  }
  if (small) return std::string(d);

  ClippedPath path;
  // The previous pair as read.
  bool has_previous = false;
  double px = 0, py = 0;
  for (const PathCommand& command : *commands) {
    for (std::size_t i = 0; i + 1 < command.numbers.size(); i += 2) {
      const double x = command.numbers[i], y = command.numbers[i + 1];
      const bool move = (command.letter == 'M' && i == 0) || (command.letter == 'L' && !has_previous);
      if (move) {
        path.move_to(x, y);
      } else if (const std::optional<Segment> s = clip_segment(px, py, x, y)) {
        path.line(*s);
      }
      has_previous = true;
      px = x;
      py = y;
    }
  }
  std::string& out = path.out;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? "M0,0" : out;
}

std::string bound_figure_geometry(std::string_view svg) {
  static constexpr std::string_view kGeometry[] = {"d",  "x",  "y",  "r",  "cx",    "cy",     "x1",    "y1",
                                                   "x2", "y2", "rx", "ry", "width", "height", "points"};
  std::string out;
  out.reserve(svg.size() + 64);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t eq = svg.find("=\"", pos);
    const std::size_t close = eq == std::string_view::npos ? eq : svg.find('"', eq + 2);
    if (close == std::string_view::npos) {
      out += svg.substr(pos);
      return out;
    }
    std::size_t name_start = eq;
    while (name_start > pos) {
      const char c = svg[name_start - 1];
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) break;
      --name_start;
    }
    // A name may start before pos only when pos sits inside it, which the
    // scan never does: pos is after a closing quote.
    const std::string_view name = svg.substr(name_start, eq - name_start);
    const std::string_view value = svg.substr(eq + 2, close - eq - 2);
    out += svg.substr(pos, eq + 2 - pos);
    bool geometry = false;
    for (const std::string_view g : kGeometry) geometry = geometry || name == g;
    if (geometry && name_start > 0 && svg[name_start - 1] == ' ') {
      out += name == "d" ? clip_path_data(value) : clamp_svg_numbers(value);
    } else {
      out += value;
    }
    out += '"';
    pos = close + 1;
  }
}

std::string dark_figure_greys(std::string svg) {
  // The card's white (halos, marker backings) goes first: heat cell numbers become white after it.
  static constexpr std::pair<std::string_view, std::string_view> kSwaps[] = {
      {"#ffffff", "#1d1c25"},  // halos and marker backings: the dark card
      {"#6b6878", "#b4b1bf"},  // tick texts
      {"#57545f", "#b9b6c4"},  // labels and legends
      {"#2e2c38", "#f4f3f8"},  // bar and cell values
      {"#141319", "#ffffff"},  // heat cell numbers
      {"#06633f", "#3dd69b"},  // marker and value texts
      {"#8a8794", "#a19eac"}};  // frames, strokes and the fourth series
  for (const auto& [from, to] : kSwaps) {
    for (std::size_t at = svg.find(from); at != std::string::npos; at = svg.find(from, at + to.size())) {
      svg.replace(at, from.size(), to);
    }
  }
  return svg;
}

}  // namespace qelmor
