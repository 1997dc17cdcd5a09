// The chart primitives, byte for byte: ticks of linear and logarithmic axes,
// the axes frame, curve paths with gaps and jumps across zero, the plot frame's
// ranges, bands, legend and marked point, and vertical value bars.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "figures/chart.h"
#include "num/number_text.h"

namespace dwem {
namespace {

std::vector<std::string> tick_texts(const AxisScale& scale) {
  std::vector<std::string> texts;
  for (double t : axis_ticks(scale)) texts.push_back(format_g(t, 4));
  return texts;
}

TEST(FigureTicks, LinearAndLogarithmic) {
  using V = std::vector<std::string>;
  struct Case {
    AxisScale scale;
    V texts;
  } cases[] = {
      {horizontal_scale(0, 10, false), {"0", "2", "4", "6", "8", "10"}},
      {horizontal_scale(0, 1, false), {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      {horizontal_scale(3, 97, false), {"20", "40", "60", "80"}},
      {horizontal_scale(-5, 5, false), {"-4", "-2", "0", "2", "4"}},
      {horizontal_scale(0, 0.3, false), {"0", "0.05", "0.1", "0.15", "0.2", "0.25", "0.3"}},
      {horizontal_scale(-1e-17, 1, false), {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      {horizontal_scale(1, 1.0000001, false), {"1", "1", "1", "1", "1"}},
      {horizontal_scale(2, 2, false), {"2"}},
      {horizontal_scale(0, INFINITY, false), {"0"}},
      {horizontal_scale(0.5, 2000, true), {"1", "10", "100", "1000"}},
      {horizontal_scale(1e-3, 1e9, true), {"0.001", "1", "1000", "1e+06", "1e+09"}},
      {horizontal_scale(1, 1e12, true), {"1", "1000", "1e+06", "1e+09", "1e+12"}},
      {horizontal_scale(2, 8, true), {"4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tick_texts(c.scale), c.texts) << c.scale.lo << " " << c.scale.hi;
  EXPECT_EQ(axis_ticks(horizontal_scale(0, 1, false))[3], 0.6000000000000001);
}

TEST(FigureAxes, WritesGridTicksFrameAndLabels) {
  std::string out;
  axis_frame(out, horizontal_scale(0, 10, false), std::nullopt, "Flow", "", "");
  EXPECT_EQ(out,
            "<line class=\"dwemp-g\" x1=\"96.0\" y1=\"44\" x2=\"96.0\" y2=\"278\"/>"
            "<text class=\"dwemp-t\" x=\"96.0\" y=\"298\" text-anchor=\"middle\">0</text>"
            "<line class=\"dwemp-g\" x1=\"177.6\" y1=\"44\" x2=\"177.6\" y2=\"278\"/>"
            "<text class=\"dwemp-t\" x=\"177.6\" y=\"298\" text-anchor=\"middle\">2</text>"
            "<line class=\"dwemp-g\" x1=\"259.2\" y1=\"44\" x2=\"259.2\" y2=\"278\"/>"
            "<text class=\"dwemp-t\" x=\"259.2\" y=\"298\" text-anchor=\"middle\">4</text>"
            "<line class=\"dwemp-g\" x1=\"340.8\" y1=\"44\" x2=\"340.8\" y2=\"278\"/>"
            "<text class=\"dwemp-t\" x=\"340.8\" y=\"298\" text-anchor=\"middle\">6</text>"
            "<line class=\"dwemp-g\" x1=\"422.4\" y1=\"44\" x2=\"422.4\" y2=\"278\"/>"
            "<text class=\"dwemp-t\" x=\"422.4\" y=\"298\" text-anchor=\"middle\">8</text>"
            "<line class=\"dwemp-g\" x1=\"504.0\" y1=\"44\" x2=\"504.0\" y2=\"278\"/>"
            "<text class=\"dwemp-t\" x=\"504.0\" y=\"298\" text-anchor=\"middle\">10</text>"
            "<rect class=\"dwemp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"
            "<text class=\"dwemp-l\" x=\"300.0\" y=\"326\" text-anchor=\"middle\">Flow</text>");
  out.clear();
  axis_frame(out, std::nullopt, vertical_scale(0, 1, false), std::string(70, 'i'), std::string(34, 'y'), "a<b");
  EXPECT_TRUE(out.starts_with("<line class=\"dwemp-g\" x1=\"96\" y1=\"278.0\" x2=\"504\" y2=\"278.0\"/>"
                              "<text class=\"dwemp-t\" x=\"90\" y=\"283.0\" text-anchor=\"end\">0</text>"));
  // 70 narrow characters are cut to 62; 34 wide ones to what the canvas's height holds.
  EXPECT_NE(out.find(">" + std::string(59, 'i') + "...</text>"), std::string::npos);
  EXPECT_NE(out.find("<text class=\"dwemp-l\" transform=\"translate(16,161.0) rotate(-90)\" text-anchor=\"middle\">" +
                     std::string(30, 'y') + "...</text>"),
            std::string::npos);
  EXPECT_TRUE(out.ends_with("<text class=\"dwemp-mt\" x=\"96\" y=\"20\">a&lt;b</text>"));
  out.clear();
  axis_frame(out, std::nullopt, std::nullopt, "", "", "");
  EXPECT_EQ(out, "<rect class=\"dwemp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>");
}

std::string commands(const std::string& d) {
  std::string letters;
  for (char c : d) {
    if (c == 'M' || c == 'L') letters += c;
  }
  return letters;
}

// Texts near the edges and crowded texts: every label inside the canvas, none over another.
TEST(FigureAxes, LabelsStayInsideTheCanvasAndApart) {
  struct Case {
    double lo, hi;
    std::string ticks;  // the tick texts written, with their x
  } cases[] = {
      // The rightmost label is moved in from the edge; the grid line stays at 504.
      {0, 3.5e-06, "0@96.0 1e-06@212.6 2e-06@329.1 3e-06@445.7"},
      {0.0001, 0.00014, "0.00011@198.0 0.00012@300.0 0.00013@402.0 0.00014@488.5"},
      {1.2e+05, 1.26e+05, "1.2e+05@96.0 1.22e+05@232.0 1.24e+05@368.0 1.26e+05@484.3"},
      // Labels that would run together (the last one moved in meets its neighbour): every other one.
      {0, 0.0007, "0@96.0 0.0002@212.6 0.0004@329.1 0.0006@445.7"},
      {0.00001, 0.000016, "1.1e-05@164.0 1.3e-05@300.0 1.5e-05@436.0"},
      {0.0001, 0.00019, "0.0001@96.0 0.00012@186.7 0.00014@277.3 0.00016@368.0 0.00018@458.7"},
  };
  for (const Case& c : cases) {
    std::string out;
    axis_frame(out, horizontal_scale(c.lo, c.hi, false), std::nullopt, "", "", "");
    std::string written;
    for (std::size_t at = out.find("<text"); at != std::string::npos; at = out.find("<text", at + 1)) {
      const std::size_t x = out.find("x=\"", at) + 3;
      const std::size_t content = out.find('>', at) + 1;
      if (!written.empty()) written += ' ';
      written += out.substr(content, out.find('<', content) - content) + "@" + out.substr(x, out.find('"', x) - x);
    }
    EXPECT_EQ(written, c.ticks) << c.lo << " " << c.hi;
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(FigureAxes, ATickWithNoPlaceOnTheAxisGetsNoLabel) {
  // An infinite range has the single tick lo, whose place is not a number: its grid line is written at 0.0
  // (as every non-finite coordinate is), but no label at the canvas's edge.
  for (const bool horizontal : {true, false}) {
    std::string out;
    const AxisScale scale = horizontal ? horizontal_scale(-INFINITY, 0, false) : vertical_scale(-INFINITY, 0, false);
    axis_frame(out, horizontal ? std::optional(scale) : std::nullopt, horizontal ? std::nullopt : std::optional(scale),
               "", "", "");
    EXPECT_EQ(count_of(out, "<line "), 1u);
    EXPECT_EQ(count_of(out, "<text"), 0u) << out;
  }
}

TEST(FigureAxes, YTickLabelsTooWideForTheYLabelAreLeftOut) {
  // Nine-character labels (76 pixels) end at x 90 and so reach the rotated label at x 16.
  struct Case {
    double lo, hi;
    std::string y_label;
    std::size_t labels;
  } cases[] = {
      {122500, 122560, "", 7},
      {122500, 122560, "Q", 6},                                     // the label's few pixels at the middle
      {122500, 122560, "Pressure (mmHg)", 2},  // 148 pixels high: five ticks beside it
      {122500, 122560, "Pressure of the long name (mmHg)", 0},
      {0, 60, "Pressure of the long name (mmHg)", 7},               // short labels end clear of it
  };
  for (const Case& c : cases) {
    std::string out;
    axis_frame(out, std::nullopt, vertical_scale(c.lo, c.hi, false), "", c.y_label, "");
    EXPECT_EQ(count_of(out, "<line "), 7u) << c.y_label;  // every grid line stays
    EXPECT_EQ(count_of(out, "x=\"90\""), c.labels) << c.lo << " " << c.y_label;
  }
}

TEST(FigurePlot, LegendEntriesOfWideLabelsStayApartAndOnTheCanvas) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 4; ++i) entries.emplace_back("WIDE SERIES NAME " + std::to_string(i), "dwemp-b");
  std::string out;
  draw_legend(out, entries);
  // 7 pixels a character would give 126 for these 18 capitals, which take more: only three entries fit.
  EXPECT_EQ(count_of(out, "<text"), 3u);
  EXPECT_EQ(out.find("NAME 0"), std::string::npos);
  std::string narrow;
  draw_legend(narrow, {{"a", "dwemp-b"}, {"bc", "dwemp-b2"}});
  EXPECT_EQ(narrow, "<rect class=\"dwemp-b2\" x=\"468.0\" y=\"28\" width=\"12\" height=\"10\"/>"
                    "<text class=\"dwemp-lt\" x=\"484.0\" y=\"37\">bc</text>"
                    "<rect class=\"dwemp-b\" x=\"439.0\" y=\"28\" width=\"12\" height=\"10\"/>"
                    "<text class=\"dwemp-lt\" x=\"455.0\" y=\"37\">a</text>");
}

TEST(FigureAxes, LabelsKeepTheirUnitWhenShortened) {
  std::string out;
  const std::string long_label = "Volume of gas exhaled per breath at rest and under load in the lung, measured (m^3)";
  axis_frame(out, std::nullopt, std::nullopt, long_label, "Oxygen content of mixed venous blood (mL/dL)", "");
  EXPECT_NE(out.find(">Volume of gas exhaled per breath at rest... (m^3)</text>"), std::string::npos) << out;
  EXPECT_NE(out.find(">Oxygen content of mixed... (mL/dL)</text>"), std::string::npos) << out;
}

TEST(FigureNote, KeepsWholeItemsThatFitAndMarksWhatIsLeftOut) {
  struct Case {
    std::string note, shown;
  } cases[] = {
      {"Q = 5.25 L/min", "Q = 5.25 L/min"},
      {"flow_ratio = 1.296e-05;  resistance_ratio = 7.716e+04", "flow_ratio = 1.296e-05;  ..."},
      {"a = 1;  b = 2;  c = 3", "a = 1;  b = 2;  c = 3"},
      // One item wider than the canvas: whole words of it, never part of a number.
      {"values = [1.234e+05, 2.345e+05, 3.456e+05, 4.567e+05, ...] mmHg", "values = [1.234e+05, 2.345e+05, 3.456e+05, ..."},
      {"an_output_name_far_too_long_to_be_shown_on_one_figure = 2", "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_marker_note(c.note), c.shown) << c.note;
  std::string out;
  draw_marker_note(out, cases[1].note);
  // 28 characters of 9.03 pixels, on a backing 3 pixels wider on each side and 4 above.
  EXPECT_EQ(out,
            "<rect class=\"dwemp-mb\" x=\"93.0\" y=\"4.6\" width=\"258.9\" height=\"22.0\" rx=\"3\"/>"
            "<text class=\"dwemp-mt\" x=\"96\" y=\"20\">flow_ratio = 1.296e-05;  ...</text>");
}

// The backing of a marker text lies around its box whatever its anchor, and
// stays on the canvas.
TEST(FigureNote, MarkerBackingsCoverTheirText) {
  struct Case {
    std::string text;
    double x, baseline;
    std::string anchor, backing;
  } cases[] = {
      {"CO = 5.25", 310, 151, "start", R"(x="307.0" y="135.6" width="87.3" height="22.0")"},
      {"CO = 5.25", 310, 151, "end", R"(x="225.7" y="135.6" width="87.3" height="22.0")"},
      {"CO = 5.25", 300, 151, "middle", R"(x="256.4" y="135.6" width="87.3" height="22.0")"},
      // At the canvas's corners: cut to the canvas.
      {"ab", 1, 12, "start", R"(x="0.0" y="0.0" width="22.1" height="18.6")"},
      {"ab", 519, 338, "end", R"(x="497.9" y="322.6" width="22.1" height="17.4")"},
  };
  for (const Case& c : cases) {
    std::string out;
    draw_marker_backing(out, marker_text_box(c.text, c.x, c.baseline, c.anchor));
    EXPECT_EQ(out, "<rect class=\"dwemp-mb\" " + c.backing + " rx=\"3\"/>") << c.text << " " << c.anchor;
  }
  // A box with no room on the canvas gets no backing.
  std::string out;
  draw_marker_backing(out, marker_text_box("far", 900, 700, "start"));
  EXPECT_EQ(out, "");
}

TEST(FigureCurves, PathsBreakAtGapsAndAtJumpsAcrossZero) {
  const AxisScale x = horizontal_scale(0, 3, false), y = vertical_scale(-56, 56, false);
  EXPECT_EQ(commands(curve_path_data({PlotPoint{0, 5}, PlotPoint{1, 50}, PlotPoint{2, -50}, PlotPoint{3, -5}}, x, y)),
            "MLML");
  EXPECT_EQ(curve_path_data({PlotPoint{0, 0}, std::nullopt, PlotPoint{3, 56}}, x, vertical_scale(0, 56, false)),
            "M96.0,278.0 M504.0,44.0");
  EXPECT_EQ(curve_path_data({PlotPoint{0, -1}, PlotPoint{1, 1}}, x, vertical_scale(0.1, 10, true)), "M232.0,161.0");
  EXPECT_EQ(curve_path_data({std::nullopt}, x, y), "");
}

TEST(FigurePlot, ASmoothCurveOfFortyOnePoints) {
  PlotFrameArgs a;
  a.series.push_back({"y", {}});
  for (int i = 0; i <= 40; ++i) a.series[0].points.push_back(PlotPoint{i * 0.1, 1 + i * 0.1});
  a.x_lo = 0;
  a.x_hi = 4;
  const std::string body = plot_frame(a);
  const std::size_t d = body.find(" d=\"");
  ASSERT_NE(d, std::string::npos);
  const std::string path = body.substr(d, body.find('"', d + 4) - d);
  EXPECT_EQ(commands(path), "M" + std::string(40, 'L'));
  EXPECT_EQ(body.find("<circle"), std::string::npos);
  EXPECT_EQ(body.find("dwemp-lt"), std::string::npos);
  EXPECT_NE(body.find("<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>"
                      "<g clip-path=\"url(#CLIPID)\"><path class=\"dwemp-c\" d=\"M96.0,"),
            std::string::npos);
}

TEST(FigurePlot, RangesWidenTrimAndGoLogarithmic) {
  auto frame = [](std::vector<double> ys, std::optional<PlotPoint> marked = std::nullopt) {
    PlotFrameArgs a;
    a.series.push_back({"y", {}});
    for (std::size_t i = 0; i < ys.size(); ++i) a.series[0].points.push_back(PlotPoint{static_cast<double>(i), ys[i]});
    a.x_lo = 0;
    a.x_hi = static_cast<double>(ys.size() > 1 ? ys.size() - 1 : 1);
    a.marked = marked;
    a.marked_label = "m";
    return plot_frame(a);
  };
  // Logarithmic from 1/1.3 to 13000: tick texts 1, 10, 100, 1000, 1e+04.
  const std::string log = frame({1, 10, 100, 10000});
  EXPECT_NE(log.find("\"end\">1e+04</text>"), std::string::npos);
  EXPECT_EQ(log.find("\"end\">0</text>"), std::string::npos);
  EXPECT_NE(frame({0, 10, 100, 10000}).find("\"end\">0</text>"), std::string::npos);
  // 0..9 and 1000: trimmed to -1.02..18.02, ticks 0 to 15 by 5; the marked 1000 keeps its place.
  std::vector<double> spread = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000};
  const std::string trimmed = frame(spread);
  EXPECT_NE(trimmed.find("\"end\">15</text>"), std::string::npos);
  EXPECT_EQ(trimmed.find("\"end\">20</text>"), std::string::npos);
  spread.pop_back();
  EXPECT_NE(frame(spread, PlotPoint{5, 1000}).find("\"end\">1000</text>"), std::string::npos);
  // All equal to 5: 4.5..5.5 padded by 6 %; to 0: -1..1.
  EXPECT_NE(frame({5, 5, 5}).find("\"end\">5.4</text>"), std::string::npos);
  EXPECT_NE(frame({0, 0, 0}).find("\"end\">-1</text>"), std::string::npos);
}

TEST(FigurePlot, BandsLegendAndTheirRuns) {
  PlotFrameArgs a;
  a.x_lo = 1;
  a.x_hi = 5;
  const char* labels[] = {"A", "A", nullptr, "B", "B"};
  for (int i = 0; i < 5; ++i) {
    a.bands.push_back({static_cast<double>(i + 1), labels[i] ? std::optional<std::string>(labels[i]) : std::nullopt});
  }
  const std::string body = plot_frame(a);
  EXPECT_EQ(body.substr(0, body.find("<line")),
            "<rect class=\"dwemp-s\" x=\"96.0\" y=\"44\" width=\"153.0\" height=\"234\"/>"
            "<rect class=\"dwemp-s2\" x=\"351.0\" y=\"44\" width=\"153.0\" height=\"234\"/>"
            "<rect class=\"dwemp-s\" x=\"104\" y=\"245.0\" width=\"12\" height=\"10\"/>"
            "<text class=\"dwemp-lt\" x=\"120\" y=\"254.0\">A</text>"
            "<rect class=\"dwemp-s2\" x=\"104\" y=\"261.0\" width=\"12\" height=\"10\"/>"
            "<text class=\"dwemp-lt\" x=\"120\" y=\"270.0\">B</text>");
  EXPECT_EQ(body.find("<clipPath"), std::string::npos);  // no y values: no clip group
}

TEST(FigurePlot, LegendShowsTheLastFourSeries) {
  PlotFrameArgs a;
  for (int s = 0; s < 5; ++s) a.series.push_back({"s" + std::to_string(s), {PlotPoint{0, 1.0 * s}, PlotPoint{1, 2.0 + s}}});
  const std::string body = plot_frame(a);
  EXPECT_EQ(body.find(">s0</text>"), std::string::npos);
  const std::size_t s1 = body.find(">s1</text>"), s4 = body.find(">s4</text>");
  ASSERT_NE(s1, std::string::npos);
  EXPECT_LT(s4, s1);  // written from the last, which stands rightmost
  EXPECT_NE(body.find("<rect class=\"dwemp-b\" x=\"468.0\" y=\"28\" width=\"12\" height=\"10\"/>"
                      "<text class=\"dwemp-lt\" x=\"484.0\" y=\"37\">s4</text>"
                      "<rect class=\"dwemp-b4\" x=\"432.0\" y=\"28\" width=\"12\" height=\"10\"/>"),
            std::string::npos);
}

TEST(FigurePlot, MarkedTextSitsWhereItFits) {
  auto marked_text = [](double x, double y, std::string label) {
    PlotFrameArgs a;
    a.x_lo = 0;
    a.x_hi = 10;
    a.marked = PlotPoint{x, y};
    a.marked_label = std::move(label);
    const std::string body = plot_frame(a);
    return body.substr(body.find("<rect class=\"dwemp-mb\""));
  };
  // Alone, the marked point fixes the y range 4.44..5.56 and sits in the middle;
  // its text stands on a backing, under the ring so that the ring shows whole.
  EXPECT_EQ(marked_text(5, 5, "CO = 5.25"),
            "<rect class=\"dwemp-mb\" x=\"307.0\" y=\"135.6\" width=\"87.3\" height=\"22.0\" rx=\"3\"/>"
            "<circle class=\"dwemp-m\" cx=\"300.0\" cy=\"161.0\" r=\"6\"/>"
            "<text class=\"dwemp-mt\" x=\"310.0\" y=\"151.0\" text-anchor=\"start\">CO = 5.25</text>");
  EXPECT_NE(marked_text(9.5, 5, "a label of twenty chars").find("text-anchor=\"end\""), std::string::npos);
  EXPECT_NE(marked_text(5, 5, std::string(40, 'w')).find("x=\"300.0\" y=\"151.0\" text-anchor=\"middle\""),
            std::string::npos);
}

TEST(FigureBars, ThreeValuesOneSeries) {
  std::string out;
  draw_value_bars(out, {"a", "b", "c"}, {BarSeries{"", {1.0, 2.0, 3.0}}}, {}, "", "", "");
  // Axis -0.18..3.18 (zero at 265.5); slot 136; bars 60 wide drawn 59 wide; value texts at least at 55.
  EXPECT_NE(out.find("<rect class=\"dwemp-b\" x=\"134.0\" y=\"195.8\" width=\"59.0\" height=\"69.6\"/>"
                     "<text class=\"dwemp-t\" x=\"164.0\" y=\"298\" text-anchor=\"middle\">a</text>"),
            std::string::npos);
  // The value texts come after every bar, so that no bar lies over one.
  const std::size_t first_value = out.find("<text class=\"dwemp-bt\" x=\"164.0\" y=\"191.8\" text-anchor=\"middle\">1</text>");
  ASSERT_NE(first_value, std::string::npos);
  EXPECT_GT(first_value, out.rfind("<rect class=\"dwemp-b\""));
  EXPECT_NE(out.find("<text class=\"dwemp-bt\" x=\"436.0\" y=\"55.0\" text-anchor=\"middle\">3</text>"), std::string::npos);
}

TEST(FigureBars, LogarithmicNegativeHighlightedAndCrowded) {
  std::string log;
  draw_value_bars(log, {"a", "b"}, {BarSeries{"", {2.0, 50000.0}}}, {}, "", "", "");
  // 2/1.3 to 65000; the bars stand on the bottom of the plot.
  EXPECT_NE(log.find("<rect class=\"dwemp-b\" x=\"168.0\" y=\"272.2\" width=\"59.0\" height=\"5.8\"/>"), std::string::npos);
  EXPECT_NE(log.find("y=\"49.8\" width=\"59.0\" height=\"228.2\"/>"), std::string::npos);
  std::string negative;
  draw_value_bars(negative, {"a", "b"}, {BarSeries{"", {-2.0, 3.0}}}, {}, "", "", "");
  const std::size_t rect = negative.find("<rect class=\"dwemp-b\"");
  const std::size_t text = negative.find("<text class=\"dwemp-bt\"");
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(rect, text);
  std::string highlighted;
  draw_series_bars(highlighted, {"a", "b", "c"}, BarSeries{"", {1.0, 2.0, 3.0}}, 2, "", "", "");
  EXPECT_EQ(highlighted.find("class=\"dwemp-b\""), highlighted.rfind("class=\"dwemp-b\""));
  EXPECT_GT(highlighted.find("class=\"dwemp-b\""), highlighted.rfind("class=\"dwemp-b4\""));
  std::vector<std::string> forty;
  BarSeries values;
  for (int i = 0; i < 40; ++i) {
    forty.push_back("category" + std::to_string(i));
    values.values.push_back(i + 1.0);
  }
  std::string crowded;
  draw_value_bars(crowded, forty, {values}, {}, "", "", "");
  EXPECT_EQ(crowded.find("dwemp-bt"), std::string::npos);
  EXPECT_NE(crowded.find(">cat...</text>"), std::string::npos);
  std::size_t labels = 0;
  for (std::size_t at = crowded.find("y=\"298\""); at != std::string::npos; at = crowded.find("y=\"298\"", at + 1)) ++labels;
  EXPECT_EQ(labels, 7u);  // every sixth of 40: six-character labels need 5 slots and a gap
  // Five categories of twelve characters: every other label; sixteen bars: value texts that would cover
  // their neighbours' are left out.
  std::string five;
  draw_value_bars(five, {"Category one", "Category two", "Category 3..", "Category 4..", "Category 5.."},
                  {BarSeries{"", {1.0, 2.0, 3.0, 4.0, 5.0}}}, {}, "", "", "");
  std::size_t five_labels = 0;
  for (std::size_t at = five.find("y=\"298\""); at != std::string::npos; at = five.find("y=\"298\"", at + 1)) ++five_labels;
  EXPECT_EQ(five_labels, 3u);
  BarSeries sixteen;
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) {
    names.push_back(std::to_string(i));
    sixteen.values.push_back(123456.0 + i);
  }
  std::string dense;
  draw_value_bars(dense, names, {sixteen}, {}, "", "", "");
  std::size_t value_texts = 0;
  for (std::size_t at = dense.find("dwemp-bt"); at != std::string::npos; at = dense.find("dwemp-bt", at + 1)) ++value_texts;
  EXPECT_GT(value_texts, 0u);
  EXPECT_LT(value_texts, 16u);
  std::string none;
  draw_value_bars(none, {"a"}, {BarSeries{"", {std::nullopt}}}, {}, "x", "y", "n");
  EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace dwem
