// The figures as a reader sees them: every figure of the worked examples and
// of the engine's figure-shapes fixture, in both themes, with each text laid
// out by pango in the carried fonts as librsvg lays it out. Every text lies
// wholly inside the canvas, no two texts cover each other, and every text
// reads at 4.5:1 or more (relative-luminance contrast) against what it is
// drawn on: the card of the theme and the fills beneath it, by the colours of
// the document's style sheet. Inside the box of every marker text (the marked
// point's label, the answer note) no pixel of a curve, dot, grid line or frame
// shows, counted on the rasterised figure.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compute/answer.h"
#include "compute/capability_form.h"
#include "data/model_document.h"
#include "figures/build.h"
#include "figures/chart.h"
#include "figures/document.h"
#include "figures/kinds.h"
#include "raster/figure_fonts.h"
#include "raster/svg_geometry.h"
#include "figures_support.h"

namespace qelmor {
namespace {

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;  // sRGB channels 0..255, alpha 0..1
};

std::optional<Colour> read_colour(std::string_view hex) {
  if (hex.size() != 7 && hex.size() != 9) return std::nullopt;
  if (hex[0] != '#') return std::nullopt;
  auto byte = [&](std::size_t at) { return std::stoi(std::string(hex.substr(at, 2)), nullptr, 16); };
  Colour c{static_cast<double>(byte(1)), static_cast<double>(byte(3)), static_cast<double>(byte(5)), 1.0};
  if (hex.size() == 9) c.a = byte(7) / 255.0;
  return c;
}

double luminance(const Colour& c) {
  auto channel = [](double v) {
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast(const Colour& a, const Colour& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Cairo blends in sRGB values.
Colour over(const Colour& top, double alpha, const Colour& under) {
  return {top.r * alpha + under.r * (1 - alpha), top.g * alpha + under.g * (1 - alpha),
          top.b * alpha + under.b * (1 - alpha), 1};
}

// What one class of the style sheet sets.
struct ClassStyle {
  std::optional<Colour> fill;  // none: "fill:none" or no fill
  std::optional<Colour> stroke;
  double stroke_width = 1;
  bool halo = false;  // a text painted over its own stroke ("paint-order:stroke")
  bool mono = false;
  bool bold = false;
  double size = 0;  // 0: inherited
};

std::map<std::string, ClassStyle> read_style_sheet(std::string_view svg) {
  std::map<std::string, ClassStyle> classes;
  const std::size_t start = svg.find("<style>") + 7, end = svg.find("</style>");
  std::string_view sheet = svg.substr(start, end - start);
  for (std::size_t at = 0; at < sheet.size();) {
    const std::size_t open = sheet.find('{', at), close = sheet.find('}', at);
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    const std::string_view selectors = sheet.substr(at, open - at), body = sheet.substr(open + 1, close - open - 1);
    for (std::size_t s = 0; s < selectors.size();) {
      std::size_t comma = selectors.find(',', s);
      if (comma == std::string_view::npos) comma = selectors.size();
      ClassStyle& style = classes[std::string(selectors.substr(s + 1, comma - s - 1))];
      for (std::size_t d = 0; d < body.size();) {
        std::size_t semi = body.find(';', d);
        if (semi == std::string_view::npos) semi = body.size();
        const std::string_view decl = body.substr(d, semi - d);
        const std::size_t colon = decl.find(':');
        const std::string_view name = decl.substr(0, colon), value = decl.substr(colon + 1);
        if (name == "fill") style.fill = read_colour(value);
        if (name == "stroke") style.stroke = read_colour(value);
        if (name == "stroke-width") style.stroke_width = std::stod(std::string(value));
        if (name == "paint-order") style.halo = value.starts_with("stroke");
        if (name == "font-family") style.mono = value.find("monospace") != std::string_view::npos;
        if (name == "font-weight") style.bold = value == "600";
        if (name == "font-size") style.size = std::stod(std::string(value));
        d = semi + 1;
      }
      s = comma + 1;
    }
    at = close + 1;
  }
  return classes;
}

std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  return std::string(tag.substr(from, tag.find('"', from) - from));
}

double number_attribute(std::string_view tag, std::string_view name, double otherwise = 0) {
  const std::string text = attribute(tag, name);
  return text.empty() ? otherwise : std::stod(text);
}

std::string unescape(std::string text) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                 {"&amp;", "&"}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

struct Box {
  double left, top, right, bottom;
};

// A filled shape a text may lie on.
struct Fill {
  Box box;
  bool circle = false;
  double cx = 0, cy = 0, r = 0;
  Colour colour;
  double alpha = 1;
  std::size_t order = 0;  // its place among the drawn elements
  bool covers(double x, double y) const {
    if (circle) return std::hypot(x - cx, y - cy) <= r;
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
  }
};

// A stroked line, path, outline or ring, as the points along it that are drawn.
struct Stroke {
  std::string cls;
  std::vector<std::pair<double, double>> points;  // every half pixel along it, inside its clip
  double width = 1;
  std::size_t order = 0;
};

constexpr std::string_view kMarkerText = "dwemp-mt";

struct PlacedText {
  std::string content;
  std::string cls;
  Box ink;
  Box set;  // the ink box widened to the text's advance: where the text stands
  Colour colour;
  std::optional<Colour> halo;  // the stroke it is painted over
  double halo_width = 0;
  std::size_t fills_before = 0;
  std::size_t order = 0;
};

// Points every half pixel from (x1, y1) to (x2, y2), those inside the clip.
void add_segment(std::vector<std::pair<double, double>>& points, double x1, double y1, double x2, double y2,
                 const std::optional<Box>& clip) {
  const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(x2 - x1, y2 - y1) / 0.5)));
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double x = x1 + t * (x2 - x1), y = y1 + t * (y2 - y1);
    if (clip && (x < clip->left || x > clip->right || y < clip->top || y > clip->bottom)) continue;
    points.emplace_back(x, y);
  }
}

// The points of a path's d of absolute M, L and Z commands (all the figures write).
void add_path(std::vector<std::pair<double, double>>& points, const std::string& d, const std::optional<Box>& clip) {
  std::istringstream in(d);
  bool drawing = false;
  double pen_x = 0, pen_y = 0, start_x = 0, start_y = 0;
  for (std::string token; in >> token;) {
    const char command = token[0];
    if (command == 'Z') {
      if (drawing) add_segment(points, pen_x, pen_y, start_x, start_y, clip);
      pen_x = start_x;
      pen_y = start_y;
      continue;
    }
    std::string rest = token.substr(1);
    if (rest.find(',') == std::string::npos) {  // "M x,y" written apart
      std::string more;
      in >> more;
      rest += more;
    }
    const std::size_t comma = rest.find(',');
    const double x = std::stod(rest.substr(0, comma)), y = std::stod(rest.substr(comma + 1));
    if (command == 'L' && drawing) add_segment(points, pen_x, pen_y, x, y, clip);
    if (command == 'M') {
      start_x = x;
      start_y = y;
    }
    drawing = true;
    pen_x = x;
    pen_y = y;
  }
}

// The ink box of a text as librsvg sets it: pango in the carried faces,
// anchored by its logical width, at the baseline; and that box widened to
// the whole advance (`set`, of texts that are not rotated).
Box ink_box(const std::string& text, const ClassStyle& style, double size, double x, double y,
            const std::string& anchor, bool rotated, Box* set = nullptr) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, style.mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  const double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  const double width = logical.width / static_cast<double>(PANGO_SCALE);
  const double start = anchor == "middle" ? -width / 2 : anchor == "end" ? -width : 0;
  const double left = start + ink.x / static_cast<double>(PANGO_SCALE);
  const double right = left + ink.width / static_cast<double>(PANGO_SCALE);
  const double top = ink.y / static_cast<double>(PANGO_SCALE) - baseline;
  const double bottom = top + ink.height / static_cast<double>(PANGO_SCALE);
  if (set != nullptr) *set = {x + std::min(left, start), y + top, x + std::max(right, start + width), y + bottom};
  if (!rotated) return {x + left, y + top, x + right, y + bottom};
  // rotate(-90) about the origin, then translate: (u, v) goes to (v, -u).
  return {x + top, y - right, x + bottom, y - left};
}

std::vector<PlacedText> read_texts(const std::string& svg, std::vector<Fill>& fills, std::vector<Stroke>& strokes) {
  const std::map<std::string, ClassStyle> classes = read_style_sheet(svg);
  std::vector<PlacedText> texts;
  const std::size_t body = svg.find("</desc>");
  std::size_t clip_end = 0;
  std::optional<Box> clip_rect, clip;  // the clip path's rectangle; the clip of the open group
  std::size_t order = 0;
  for (std::size_t at = svg.find('<', body + 1); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::size_t end = svg.find('>', at);
    const std::string_view tag = std::string_view(svg).substr(at, end - at + 1);
    if (tag.starts_with("<clipPath")) clip_end = svg.find("</clipPath>", at);
    if (at < clip_end) {
      if (tag.starts_with("<rect")) {
        const double x = number_attribute(tag, "x"), y = number_attribute(tag, "y");
        clip_rect = Box{x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")};
      }
      continue;
    }
    if (tag.starts_with("<g") && !attribute(tag, "clip-path").empty()) clip = clip_rect;
    if (tag.starts_with("</g")) clip.reset();
    ++order;
    const std::string cls = attribute(tag, "class");
    const auto style = classes.find(cls);
    if (style != classes.end() && style->second.stroke && !tag.starts_with("<text")) {
      Stroke k{cls, {}, style->second.stroke_width, order};
      if (tag.starts_with("<line")) {
        add_segment(k.points, number_attribute(tag, "x1"), number_attribute(tag, "y1"), number_attribute(tag, "x2"),
                    number_attribute(tag, "y2"), clip);
      } else if (tag.starts_with("<path")) {
        add_path(k.points, attribute(tag, "d"), clip);
      } else if (tag.starts_with("<rect")) {
        const double x = number_attribute(tag, "x"), y = number_attribute(tag, "y");
        const double r = x + number_attribute(tag, "width"), b = y + number_attribute(tag, "height");
        add_path(k.points, "M" + std::to_string(x) + "," + std::to_string(y) + " L" + std::to_string(r) + "," +
                               std::to_string(y) + " L" + std::to_string(r) + "," + std::to_string(b) + " L" +
                               std::to_string(x) + "," + std::to_string(b) + " Z",
                 clip);
      } else if (tag.starts_with("<circle")) {
        const double cx = number_attribute(tag, "cx"), cy = number_attribute(tag, "cy"), r = number_attribute(tag, "r");
        const int steps = std::max(8, static_cast<int>(std::ceil(2 * std::numbers::pi * r / 0.5)));
        for (int i = 0; i < steps; ++i) {
          const double a = 2 * std::numbers::pi * i / steps;
          const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
          if (!clip || (x >= clip->left && x <= clip->right && y >= clip->top && y <= clip->bottom)) {
            k.points.emplace_back(x, y);
          }
        }
      }
      if (!k.points.empty()) strokes.push_back(std::move(k));
    }
    if (tag.starts_with("<rect") || tag.starts_with("<circle") || tag.starts_with("<path")) {
      if (style == classes.end() || !style->second.fill) continue;
      if (tag.starts_with("<path")) continue;  // the figures' filled paths are small marks
      Fill f;
      f.order = order;
      f.colour = *style->second.fill;
      f.alpha = style->second.fill->a * number_attribute(tag, "fill-opacity", 1);
      if (tag.starts_with("<circle")) {
        f.circle = true;
        f.cx = number_attribute(tag, "cx");
        f.cy = number_attribute(tag, "cy");
        f.r = number_attribute(tag, "r");
      } else {
        const double x = number_attribute(tag, "x"), y = number_attribute(tag, "y");
        f.box = {x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")};
      }
      fills.push_back(f);
    } else if (tag.starts_with("<text")) {
      EXPECT_NE(style, classes.end()) << "a text without a class of the style sheet: " << tag;
      if (style == classes.end()) continue;
      const std::size_t close = svg.find("</text>", end);
      PlacedText t;
      t.content = unescape(svg.substr(end + 1, close - end - 1));
      t.cls = cls;
      t.order = order;
      if (style->second.halo) {
        t.halo = style->second.stroke;
        t.halo_width = style->second.stroke_width;
      }
      // A rule of the style sheet wins over the font-size attribute, as in any SVG reader.
      const double size = style->second.size > 0 ? style->second.size : number_attribute(tag, "font-size", 12);
      const std::string transform = attribute(tag, "transform");
      double x = number_attribute(tag, "x"), y = number_attribute(tag, "y");
      if (!transform.empty()) {
        EXPECT_EQ(transform.find(") rotate(-90)"), transform.size() - 13) << transform;
        x = std::stod(transform.substr(transform.find('(') + 1));
        y = std::stod(transform.substr(transform.find(',') + 1));
      }
      std::string anchor = attribute(tag, "text-anchor");
      t.ink = ink_box(t.content, style->second, size, x, y, anchor, !transform.empty(), &t.set);
      t.colour = style->second.fill.value_or(Colour{});
      t.fills_before = fills.size();
      texts.push_back(std::move(t));
      at = close;
    }
  }
  return texts;
}

// What a reader would find wrong with one figure in one theme, one line each.
std::vector<std::string> reading_faults(const std::string& document, bool dark) {
  const std::string svg = dark ? dark_figure_greys(document) : document;
  const Colour card = dark ? Colour{29, 28, 37, 1} : Colour{255, 255, 255, 1};
  std::vector<Fill> fills;
  std::vector<Stroke> strokes;
  const std::vector<PlacedText> texts = read_texts(svg, fills, strokes);
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const PlacedText& t = texts[i];
    const Box& b = t.ink;
    if (b.left < 0 || b.top < 0 || b.right > 520 || b.bottom > 340) {
      std::ostringstream why;
      why << "\"" << t.content << "\" runs off the canvas (" << b.left << ", " << b.top << ", " << b.right << ", "
          << b.bottom << ")";
      faults.push_back(why.str());
    }
    // Its halo paints over what was drawn before it, the texts too.
    const double h = t.halo ? t.halo_width / 2 : 0;
    for (std::size_t j = 0; j < i; ++j) {
      const Box& o = texts[j].ink;
      if (b.left - h < o.right && o.left < b.right + h && b.top - h < o.bottom && o.top < b.bottom + h) {
        faults.push_back("\"" + t.content + "\" covers \"" + texts[j].content + "\"");
      }
    }
    // The weakest contrast over the box's corners (1 px in) and its middle.
    const double xs[] = {b.left + 1, (b.left + b.right) / 2, b.right - 1};
    const double ys[] = {b.top + 1, (b.top + b.bottom) / 2, b.bottom - 1};
    double weakest = 21;
    for (double x : xs) {
      for (double y : ys) {
        Colour under = card;
        for (std::size_t k = 0; k < t.fills_before; ++k) {
          if (fills[k].covers(x, y)) under = over(fills[k].colour, fills[k].alpha, under);
        }
        weakest = std::min(weakest, contrast(t.colour, under));
      }
    }
    // A fill drawn after the text would lie over it.
    for (std::size_t k = t.fills_before; k < fills.size(); ++k) {
      bool covered = false;
      for (double x : xs) {
        for (double y : ys) covered = covered || fills[k].covers(x, y);
      }
      if (covered) {
        faults.push_back("\"" + t.content + "\" lies under a fill drawn after it");
        break;
      }
    }
    // A line or curve through a text hides which glyph is which, unless the
    // text is painted over a halo of the card's colour after it. A marker
    // text must do without for lines: one between its glyphs or through its
    // decimal point misreads the number, and only an opaque fill under it
    // hides that. The ring of the point it names may come near it.
    if (t.halo && (t.halo->r != card.r || t.halo->g != card.g || t.halo->b != card.b || t.halo->a != 1)) {
      faults.push_back("\"" + t.content + "\" has a halo not of the card's colour");
    }
    for (const Stroke& k : strokes) {
      const bool halo_clears = t.halo && (t.cls != kMarkerText || k.cls == "dwemp-m");
      if (halo_clears && k.order < t.order) continue;
      const double reach = k.width / 2;
      const bool crosses = std::any_of(k.points.begin(), k.points.end(), [&](const std::pair<double, double>& p) {
        const auto [x, y] = p;
        if (x < b.left - reach || x > b.right + reach || y < b.top - reach || y > b.bottom + reach) return false;
        // An opaque shape drawn between the stroke and the text hides it there.
        return std::none_of(fills.begin(), fills.end(), [&](const Fill& f) {
          return f.order > k.order && f.order < t.order && f.alpha >= 1 && f.covers(x, y);
        });
      });
      if (crosses) {
        faults.push_back("\"" + t.content + "\" (" + t.cls + ") is crossed by a " + k.cls +
                         (halo_clears ? " drawn after it" : t.halo ? " between its glyphs" : " and has no halo"));
        break;
      }
    }
    if (weakest < 4.5) {
      std::ostringstream why;
      why << "\"" << t.content << "\" reads at " << weakest << ":1";
      faults.push_back(why.str());
    }
  }
  return faults;
}

// The page draws figures at scale 2.0.
constexpr float kPageScale = 2.0f;

// The document with its lines taken away: no stroke on the grid, the frame,
// the curves and the outlines, no fill on the dots (a later rule wins).
std::string without_lines(std::string svg) {
  svg.insert(svg.find("</style>"),
             ".dwemp-g,.dwemp-f,.dwemp-c,.dwemp-c2,.dwemp-c3,.dwemp-c4,.dwemp-k{stroke:none}"
             ".dwemp-d,.dwemp-d2,.dwemp-d3,.dwemp-d4{fill:none}");
  return svg;
}

struct LinesShowing {
  std::string text;
  std::size_t pixels = 0;
};

// For every marker text, the pixels inside its box (where it stands: its ink
// and its advance) at which a line shows: the figure rasterised at the page's scale
// differs there from the same figure rasterised without its lines.
std::vector<LinesShowing> lines_in_marker_texts(const std::string& document, bool dark) {
  std::vector<Fill> fills;
  std::vector<Stroke> strokes;
  std::vector<LinesShowing> found;
  std::vector<PlacedText> marker_texts;
  for (PlacedText& t : read_texts(document, fills, strokes)) {
    if (t.cls == kMarkerText) marker_texts.push_back(std::move(t));
  }
  if (marker_texts.empty()) return found;
  const std::optional<FigureBitmap> with = render_figure_svg(document, dark, kPageScale);
  const std::optional<FigureBitmap> without = render_figure_svg(without_lines(document), dark, kPageScale);
  EXPECT_TRUE(with && without);
  if (!with || !without) return found;
  for (const PlacedText& t : marker_texts) {
    auto pixel = [](double v, std::uint32_t n) {
      return static_cast<std::uint32_t>(std::clamp(std::floor(v * kPageScale), 0.0, static_cast<double>(n)));
    };
    // Half a pixel beyond the measured box: pango rounds it to whole pixels.
    const std::uint32_t x0 = pixel(t.set.left - 0.5, with->width), x1 = pixel(t.set.right + 0.5, with->width);
    const std::uint32_t y0 = pixel(t.set.top - 0.5, with->height), y1 = pixel(t.set.bottom + 0.5, with->height);
    LinesShowing showing{t.content, 0};
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * with->width + x) * 4;
        if (!std::equal(with->pixels.begin() + at, with->pixels.begin() + at + 4, without->pixels.begin() + at)) {
          ++showing.pixels;
        }
      }
    }
    found.push_back(std::move(showing));
  }
  return found;
}

struct NamedFigure {
  std::string name;  // where it comes from, for the messages and the PNG files
  std::string svg;
};

void read_figure_list(const std::string& list_text, const std::string& stem, std::vector<NamedFigure>& out) {
  const dwem::JsonParseResult list = dwem::parse_json(list_text);
  ASSERT_TRUE(list.ok()) << stem;
  for (const dwem::JsonValue& figure : list.value().items()) {
    out.push_back({stem + "-" + figure.find("slug")->as_string(), figure.find("svg")->as_string()});
  }
}

// The figures of every worked example, computed as the page computes them.
std::vector<NamedFigure> worked_example_figures() {
  std::vector<NamedFigure> figures;
  const ModelDescriptor& model = model_descriptors()[0];
  for (const dwem::Capability& cap : model.engine().procedures) {
    const std::optional<CapabilityForm> form = build_capability_form(cap.key);
    if (!form) continue;
    const ComputedAnswer computed = compute_answer(model, *form);
    if (!computed.view.solved) continue;
    read_figure_list(dwem::figures_json(model.engine(), computed.request_text, testing::still_clock), "worked",
                     figures);
  }
  return figures;
}

// Answers whose texts run long: a note of two values far apart in size.
std::vector<NamedFigure> extreme_figures() {
  std::vector<NamedFigure> figures;
  for (const char* request : {R"({"key":"hp_radius_flow_ratio","inputs":{"r1":"1","r2":"0.06"}})"}) {
    testing::solve_and_remember(request);
    read_figure_list(dwem::figures_json(dwem::physiology_model(), request, testing::still_clock), "extreme", figures);
  }
  return figures;
}

std::vector<NamedFigure> fixture_figures() {
  std::vector<NamedFigure> figures;
  const std::filesystem::path dir =
      std::filesystem::path(QELMOR_TEST_DATA) / ".." / ".." / ".." / "dwem-engine" / "tests" / "data" / "figure_shapes";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    read_figure_list(text.str(), entry.path().stem().string(), figures);
  }
  return figures;
}

// The page draws figures at scale 2.0; the pixels are only looked at, so the
// test renders at 1.0 unless PNGs are asked for.
const float kPngScale = std::getenv("QELMOR_FIGURE_PNG_DIR") != nullptr ? 2.0f : 1.0f;

void expect_readable(const std::vector<NamedFigure>& figures) {
  use_figure_fonts_on_this_thread();
  for (const NamedFigure& f : figures) {
    for (const bool dark : {false, true}) {
      for (const std::string& fault : reading_faults(f.svg, dark)) {
        ADD_FAILURE() << f.name << (dark ? " (dark): " : " (light): ") << fault;
      }
      for (const LinesShowing& lines : lines_in_marker_texts(f.svg, dark)) {
        EXPECT_EQ(lines.pixels, 0u) << f.name << (dark ? " (dark): " : " (light): ") << "lines show through \""
                                    << lines.text << "\"";
      }
      const std::optional<FigureBitmap> bitmap = render_figure_svg(f.svg, dark, kPngScale);
      ASSERT_TRUE(bitmap) << f.name;
      testing::write_png(*bitmap, "reader-" + f.name + (dark ? "-dark" : "-light"), dark ? 0x1d1c25 : 0xffffff);
      if (const char* dir = std::getenv("QELMOR_FIGURE_PNG_DIR"); dir != nullptr && !dark) {
        std::ofstream(std::string(dir) + "/reader-" + f.name + ".svg") << f.svg;
      }
    }
  }
}

TEST(FiguresAsRead, EveryWorkedExampleFigure) {
  const std::vector<NamedFigure> figures = worked_example_figures();
  EXPECT_EQ(figures.size(), 200u);
  expect_readable(figures);
}

TEST(FiguresAsRead, ALongAnswerNote) {
  const std::vector<NamedFigure> figures = extreme_figures();
  ASSERT_FALSE(figures.empty());
  // The note keeps the first value whole and says that one was left out.
  EXPECT_NE(figures[0].svg.find(">flow_ratio = 1.296e-05;  ...</text>"), std::string::npos);
  expect_readable(figures);
}

std::string document(const std::string& body) {
  std::vector<dwem::Figure> built;
  dwem::svg_document("", "crowded", built, dwem::FigureDraft{"crowded", body, ""});
  return built.at(0).svg;
}

// Crowded charts drawn by the chart primitives: many categories with long
// names, many bars with long values, axes whose tick labels are long.
std::vector<NamedFigure> crowded_figures() {
  std::vector<NamedFigure> figures;
  for (const std::size_t n : {5, 9, 12, 16, 40}) {
    std::vector<std::string> names;
    dwem::BarSeries values;
    for (std::size_t i = 0; i < n; ++i) {
      names.push_back("Category number " + std::to_string(i + 1));
      values.values.push_back(123456.0 * static_cast<double>(i + 1) - 400000.0);
    }
    dwem::FigureDraft draft{"bars", "", ""};
    dwem::draw_value_bars(draft.body, names, {values}, {}, "Categories of a long kind, as the model names them (unit)",
                          "Values of every category (mmHg)", "values = [1.235e+05, 2.469e+05, 3.704e+05, ...] mmHg");
    std::vector<dwem::Figure> built;
    dwem::svg_document("", "crowded-bars", built, draft);
    figures.push_back({"crowded-bars-" + std::to_string(n), built.at(0).svg});
  }
  for (const auto& [lo, hi] : {std::pair{0.0001, 0.00019}, {1.2e5, 1.26e5}, {-1.23456e-5, 9.8765e-6}}) {
    dwem::PlotFrameArgs args;
    args.series = {{"", {dwem::PlotPoint{lo, 1}, dwem::PlotPoint{(lo + hi) / 2, 2}, dwem::PlotPoint{hi, 1.5}}}};
    args.x_lo = lo;
    args.x_hi = hi;
    args.x_label = "A swept input of a very long name indeed, longer than the canvas (m^3/s)";
    args.y_label = "The answer, with a long name as well (mL/min)";
    args.marked = dwem::PlotPoint{hi, 1.5};
    args.marked_label = "Q = 1.5 at x = " + std::to_string(hi);
    std::vector<dwem::Figure> built;
    dwem::svg_document("", "crowded-axes", built, dwem::FigureDraft{"axes", dwem::plot_frame(args), ""});
    figures.push_back({"crowded-axes-" + std::to_string(figures.size()), built.at(0).svg});
  }
  // Four series of wide names and an axis of long tick labels beside a long y label.
  dwem::PlotFrameArgs many;
  for (int i = 0; i < 4; ++i) {
    many.series.push_back({"WIDE SERIES NAME " + std::to_string(i),
                           {dwem::PlotPoint{0, 1.2251e5 + i}, dwem::PlotPoint{1, 1.2256e5 - i}}});
  }
  many.x_hi = 1;
  many.y_label = "An answer whose name is long enough (mmHg)";
  figures.push_back({"crowded-legend", document(dwem::plot_frame(many))});
  // Truth tables and maps with long names and values wider than their cells.
  std::vector<std::optional<double>> big;
  for (int i = 0; i < 64; ++i) big.push_back(123456.7 * (i % 5) - 1e5);
  const std::vector<std::string> four = {"first_long_variable", "second_long_variable", "c", "d"};
  figures.push_back({"crowded-truth",
                     document(dwem::draw_truth_table(four, {{"an output of a long name", big}, {"y", big}}, 3, ""))});
  const std::vector<std::string> six = {"first_long_variable", "second_long_variable", "third_long_variable",
                                        "fourth_long_variable", "fifth_long_variable", "sixth_long_variable"};
  figures.push_back({"crowded-karnaugh", document(dwem::draw_karnaugh_map(six, big, 5, "score = 1.235e+05"))});
  return figures;
}

TEST(FiguresAsRead, CrowdedCharts) { expect_readable(crowded_figures()); }

TEST(FiguresAsRead, EveryFixtureFigure) {
  const std::vector<NamedFigure> figures = fixture_figures();
  EXPECT_GE(figures.size(), 18u);
  expect_readable(figures);
}

// The test's own reading, on documents whose faults are known.
TEST(FiguresAsRead, FindsTheFaultsItLooksFor) {
  use_figure_fonts_on_this_thread();
  const std::string head =
      "<svg class=\"dwemp\" viewBox=\"0 0 520 340\" xmlns=\"http://www.w3.org/2000/svg\" font-family=\"system-ui, "
      "sans-serif\" font-size=\"12\" width=\"520\" height=\"340\"><style>.dwemp-t{fill:#6b6878;font-family:"
      "monospace;font-size:14px}.dwemp-w{fill:#85828f;font-size:14px}.dwemp-d{fill:#e0306f}"
      ".dwemp-g{stroke:#8a879455;stroke-width:1}.dwemp-h{fill:#06633f;font-size:14px;stroke:#ffffff;"
      "stroke-width:3px;paint-order:stroke}.dwemp-x{fill:#06633f;font-size:14px;stroke:#000000;stroke-width:3px;"
      "paint-order:stroke}</style><title>t</title>"
      "<desc>d</desc>";
  struct Case {
    std::string body;
    std::size_t faults;
  } cases[] = {
      {"<text class=\"dwemp-t\" x=\"300\" y=\"298\" text-anchor=\"middle\">0.0007</text>", 0},
      {"<text class=\"dwemp-t\" x=\"504\" y=\"298\" text-anchor=\"middle\">3.5e-06</text>", 1},  // off the edge
      {"<text class=\"dwemp-t\" x=\"200\" y=\"298\" text-anchor=\"middle\">0.0001</text>"
       "<text class=\"dwemp-t\" x=\"230\" y=\"298\" text-anchor=\"middle\">0.00012</text>",
       1},                                                                                      // run together
      {"<text class=\"dwemp-w\" x=\"200\" y=\"100\">faint</text>", 1},                          // 3.8:1 on white
      {"<circle class=\"dwemp-d\" cx=\"200\" cy=\"100\" r=\"30\"/><text class=\"dwemp-t\" x=\"200\" y=\"104\" "
       "text-anchor=\"middle\">A</text>",
       1},  // grey on the pink node
      {"<text class=\"dwemp-t\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">Pressure</text>",
       0},
      {"<text class=\"dwemp-t\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">A label much "
       "longer than the height of the canvas can hold</text>",
       1},
      // A grid line through a text: a fault without a halo, none under one, a
      // fault again when the line is drawn after the text.
      {"<line class=\"dwemp-g\" x1=\"96\" y1=\"95\" x2=\"504\" y2=\"95\"/><text class=\"dwemp-t\" x=\"200\" "
       "y=\"100\">9.73</text>",
       1},
      {"<line class=\"dwemp-g\" x1=\"96\" y1=\"95\" x2=\"504\" y2=\"95\"/><text class=\"dwemp-h\" x=\"200\" "
       "y=\"100\">9.73</text>",
       0},
      {"<text class=\"dwemp-h\" x=\"200\" y=\"100\">9.73</text><line class=\"dwemp-g\" x1=\"96\" y1=\"95\" "
       "x2=\"504\" y2=\"95\"/>",
       1},
      // A curve clipped away before it reaches the text does not cross it.
      {"<clipPath id=\"k\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath><g "
       "clip-path=\"url(#k)\"><path class=\"dwemp-g\" d=\"M96.0,20.0 L504.0,20.0\"/></g><text class=\"dwemp-t\" "
       "x=\"200\" y=\"24\">9.73</text>",
       0},
      // A halo that is not the card's colour.
      {"<text class=\"dwemp-x\" x=\"200\" y=\"100\">9.73</text>", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reading_faults(head + c.body + "</svg>", false).size(), c.faults) << c.body;
  }
}

// The count of lines inside marker texts, on figures whose answer is known.
TEST(FiguresAsRead, CountsLinesThroughMarkerTexts) {
  use_figure_fonts_on_this_thread();
  // Tall accents and deep descenders: the backing covers what its box estimate misses.
  const std::string text = "\xc3\x89jy = -276.8 (g|Q)";
  const std::string label = "<text class=\"dwemp-mt\" x=\"200\" y=\"100\">" + text + "</text>";
  std::string backing;
  dwem::draw_marker_backing(backing, dwem::marker_text_box(text, 200, 100, "start"));
  const std::string grid = "<line class=\"dwemp-g\" x1=\"96\" y1=\"95.5\" x2=\"504\" y2=\"95.5\"/>";
  const std::string curve = "<path class=\"dwemp-c\" d=\"M150.0,80.0 L450.0,106.0\"/>";
  const std::string dots = "<circle class=\"dwemp-d2\" cx=\"230.0\" cy=\"96.0\" r=\"3\"/>";
  std::string faint = backing;
  faint.insert(faint.find("/>"), " fill-opacity=\"0.9\"");
  struct Case {
    std::string body;
    bool lines_show;
  } cases[] = {
      {grid + label, true},  // the halo alone leaves the room between glyphs open
      {grid + curve + dots + backing + label, false},
      {backing + grid + label, true},  // a line drawn over the backing
      {grid + faint + label, true},    // a backing that is not opaque
      {label, false},
  };
  for (const Case& c : cases) {
    for (const bool dark : {false, true}) {
      const std::vector<LinesShowing> found = lines_in_marker_texts(document(c.body), dark);
      ASSERT_EQ(found.size(), 1u) << c.body;
      EXPECT_EQ(found[0].pixels > 0, c.lines_show) << c.body << (dark ? " (dark)" : " (light)");
    }
  }
  // The reading of the geometry agrees: a halo does not clear a marker text, its backing does.
  EXPECT_EQ(reading_faults(document(grid + label), false).size(), 1u);
  EXPECT_EQ(reading_faults(document(grid + backing + label), false).size(), 0u);
}

}  // namespace
}  // namespace qelmor
