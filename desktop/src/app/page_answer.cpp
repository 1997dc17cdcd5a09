// The capability page's header (what the capability is), the outcome of the
// last computation with its values and copy buttons, and the figures.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "app/card.h"
#include "app/panels.h"
#include "app/widgets.h"
#include "data/model_index.h"
#include "math/blocks.h"
#include "math/math_node.h"

namespace qelmor {

namespace {

// The most characters of a value that are drawn. The tooltip and the Copy button use full_text
// instead.
constexpr std::size_t kValueCut = 1500;

void caption_label(const FontSet& fonts, Rgb colour, const std::string& text) {
  styled_text(fonts, {FontFamily::Bold, 11.5f}, text, colour);
}

// A frame filled with `fill` around what `body` draws, as tall as it.
template <class Body>
void inset_box(Rgb fill, const Rgb* outline, ImVec2 margin, float rounding, Body&& body) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The box's height is known only once the body is drawn, yet the fill must lie beneath it. So
  // the body goes into channel 1 and the fill, added later, into channel 0, which Merge puts
  // first.
  ImDrawListSplitter splitter;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + margin.x, start.y + margin.y));
  ImGui::BeginGroup();
  {
    RegionRight narrow(start.x + width - margin.x);
    body();
  }
  ImGui::EndGroup();
  // Right after EndGroup the last item is the group, so its rectangle gives the bottom of the
  // body.
  const ImVec2 end(start.x + width, ImGui::GetItemRectMax().y + margin.y);
  splitter.SetCurrentChannel(dl, 0);
  dl->AddRectFilled(start, end, fill.u32(), rounding);
  if (outline != nullptr) dl->AddRect(start, end, outline->u32(), rounding, 0, 1.0f);
  splitter.Merge(dl);
  // Goes back and submits the whole box as one item, so that what follows starts below the bottom
  // margin, which the group does not cover.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, end.y - start.y));
}

void show_equation_block(const FontSet& fonts, const CapData& cap, Rgb ink) {
  if (cap.math) {
    math::MathRead read = math::read_math_node(*cap.math);
    if (read.ok()) {
      math::show_equation(fonts, read.node(), ink.u32());
      return;
    }
  }
  std::vector<math::EqSegment> segments;
  for (const EqRun& run : cap.eq) segments.push_back({run.text, run.style});
  math::show_equation_text(fonts, segments, ink.u32());
}

// A string is returned bare, since writing it as JSON would put it in quotes; other values are
// shown in their JSON form.
std::string condition_text(const dwem::JsonValue& condition) {
  return condition.is_string() ? condition.as_string() : dwem::write_json(condition);
}

// Draws one result: name, value and unit as wrapped text, a Copy button at the top right, and the
// label beneath. The text goes straight to the draw list, which the layout knows nothing of, so a
// Dummy of its size takes its place inside the group and makes it hoverable.
void show_value_row(const FontSet& fonts, const AnswerRow& row, const Palette& p) {
  const float copy_width = text_width("Copy") + 2 * ImGui::GetStyle().FramePadding.x;
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  {
    // The sections of one text: name, " = ", the value, the unit. Each keeps
    // its own font, size and colour; the text wraps before the copy button,
    // at blanks, or inside a value too long for a line (values have none).
    RegionRight narrow(right - 60);
    struct Section {
      TextStyle style;
      std::string text;
      Rgb colour;
      ImFont* font = nullptr;
      float size = 0;
      std::size_t begin = 0;  // where it starts in the whole text
    };
    std::vector<Section> sections = {{{FontFamily::Monospace, 17}, std::string(row.name), p.accent},
                                     {{FontFamily::Monospace, 17}, " = ", p.muted},
                                     {{FontFamily::Bold, 19}, shown_value_text(row.display), p.ink}};
    if (!row.unit.empty()) sections.push_back({{FontFamily::Proportional, 16}, " " + std::string(row.unit), p.ink});
    std::string whole;
    float line_height = 0;
    for (Section& s : sections) {
      s.font = fonts.font(s.style.family);
      if (s.font == nullptr) s.font = ImGui::GetFont();
      s.size = fonts.imgui_size(s.style.family, s.style.points);
      // Offsets into the joined text: with the name "x", " = " begins at 1 and the value at 4.
      // Lines are broken in the joined text, and these offsets lead back to each part's style.
      s.begin = whole.size();
      whole += s.text;
      line_height = std::max(line_height, s.size);
    }
    // Calls `piece` with each section's part of the bytes [begin, end).
    auto each_piece = [&](std::size_t begin, std::size_t end, auto&& piece) {
      for (const Section& s : sections) {
        // The overlap of the asked range with this section. For the bytes [2, 6) and the name "x",
        // the name gives b = 2, e = 1 and is skipped, " = " gives 2 to 4, and the value 4 to 6.
        const std::size_t b = std::max(begin, s.begin), e = std::min(end, s.begin + s.text.size());
        if (b < e) piece(s, whole.data() + b, whole.data() + e);
      }
    };
    // Measures with each section's own font and size, exactly as the drawing below advances, so
    // that a line that fits here also fits when drawn.
    const TextMeasure measure = [&](std::size_t begin, std::size_t end) {
      float w = 0;
      each_piece(begin, end, [&](const Section& s, const char* b, const char* e) {
        w += s.font->CalcTextSizeA(s.size, FLT_MAX, 0, b, e).x;
      });
      return w;
    };
    const std::vector<TextLine> lines = break_lines(whole, right - 60 - start.x, measure);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float widest = 1;
    ImVec2 at = start;
    for (const TextLine& line : lines) {
      at.x = start.x;
      each_piece(line.begin, line.end, [&](const Section& s, const char* b, const char* e) {
        // The sections share the line's bottom.
        dl->AddText(s.font, s.size, ImVec2(at.x, at.y + line_height - s.size), s.colour.u32(), b, e);
        at.x += s.font->CalcTextSizeA(s.size, FLT_MAX, 0, b, e).x;
      });
      widest = std::max(widest, at.x - start.x);
      at.y += line_height;
    }
    ImGui::Dummy(ImVec2(widest, at.y - start.y));
  }
  ImGui::EndGroup();
  // The length is passed along, so no terminating zero is needed, and a percent sign in the text
  // is not taken for a format.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%.*s", static_cast<int>(row.full_text.size()), row.full_text.data());
  ImGui::SameLine(0, 0);
  ImGui::SetCursorScreenPos(ImVec2(right - copy_width, start.y));
  // Each row's button has the same label, so the row's address keeps their IDs apart. A click
  // spans several frames, so the row must stay at that address between press and release.
  ImGui::PushID(&row);
  {
    // No vertical padding of its own, like the toolkit's small button, but
    // as tall as every widget that reacts.
    InteractivePadding padding(ImVec2(ImGui::GetStyle().FramePadding.x, 0));
    if (ImGui::Button("Copy")) ImGui::SetClipboardText(copy_text(row).c_str());
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Copy every digit");
  ImGui::PopID();
  // Continues at the row's left edge, below the button or at the cursor the layout left, whichever
  // is lower, as the text may be one line or many.
  ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(ImGui::GetItemRectMax().y, ImGui::GetCursorScreenPos().y)));
  ImGui::Dummy(ImVec2(0, 0));
  if (!row.label.empty()) styled_text(fonts, kBodyStyle, row.label, p.muted);
}

void show_figure_card(const FontSet& fonts, const ShownFigure& shown, const Palette& p) {
  styled_text(fonts, {FontFamily::Bold, 15}, shown.figure.title);
  if (!shown.texture) {
    styled_text(fonts, kBodyStyle, "This figure could not be drawn.", p.bad);
  } else {
    const float w = shown.texture.width(), h = shown.texture.height();
    const float available = ImGui::GetContentRegionAvail().x;
    // At most 0.8 of the texture's width (1000 pixels become 800), and less in a narrower column.
    // The height follows from the texture's proportions, and the line below centres what is
    // narrower than the column.
    const float d = std::min(available, 0.5f * w * 1.6f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((available - d) / 2, 0.0f));
    ImGui::Image(reinterpret_cast<ImTextureID>(shown.texture.id()), ImVec2(d, d * h / w));
  }
  if (!shown.figure.caption.empty()) styled_text(fonts, kSmallStyle, shown.figure.caption, p.muted);
}

}  // namespace

// Turns an outcome code into the heading that show_outcome draws; a code that is not in the table
// gives "Not computed".
std::string outcome_title(std::string_view outcome) {
  static const std::pair<std::string_view, std::string_view> kTitles[] = {
      {"SOLVED", "Answer"},
      {"NO_SOLUTION", "No admissible answer"},
      {"UNRECOGNIZED_FORMAT", "Not understood"},
      {"AMBIGUOUS", "More than one reading"},
      {"OUT_OF_SCOPE", "Outside this model"},
      {"MISSING_INPUT", "A value is missing"},
      {"INVALID_INPUT", "An input cannot be used"},
  };
  for (const auto& [code, title] : kTitles) {
    if (code == outcome) return std::string(title);
  }
  return "Not computed";
}

std::string time_line(double elapsed_ms) {
  char number[64];
  // Fewer decimals as the time grows: 0.42, 12.3, 250.
  const int digits = elapsed_ms < 1 ? 2 : elapsed_ms < 100 ? 1 : 0;
  std::snprintf(number, sizeof number, "%.*f", digits, elapsed_ms);
  return "Computed in " + std::string(number) + " ms on this computer.";
}

std::string shown_value_text(std::string_view value) {
  // Counted in characters, not bytes; a cut never splits one.
  std::size_t chars = 0, at = 0;
  for (; at < value.size(); ++at) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character and is not counted. The cut falls
    // where character 1501 would start, so a value of exactly 1500 characters comes back whole and
    // without the ellipsis.
    if ((static_cast<unsigned char>(value[at]) & 0xC0) != 0x80) {
      if (chars == kValueCut) return std::string(value.substr(0, at)) + " \u2026";
      ++chars;
    }
  }
  return std::string(value);
}

// Takes full_text, not the shortened display text; a unit follows after a blank, as in "9.81 m/s".
std::string copy_text(const AnswerRow& row) {
  std::string text(row.full_text);
  if (!row.unit.empty()) text.append(" ").append(row.unit);
  return text;
}

// The model's id comes from the descriptor, or from the form when there is none. An id that the
// index does not know is shown as it is. Without cap_data the header ends after the title.
void show_capability_header(const FontSet& fonts, const CapabilityPage& page, const Palette& p) {
  const std::string_view model_id = page.descriptor != nullptr ? page.descriptor->id : page.form.model_id;
  const IndexModel* model = find_index_model(model_id);
  caption_label(fonts, p.muted, (model != nullptr ? model->display : std::string(model_id)) + " \u00B7 " + page.topic);
  styled_text(fonts, {FontFamily::Bold, 24}, page.title);
  const CapData* cap = page.cap_data;
  if (cap == nullptr) return;
  if (!cap->eq.empty() || cap->math) {
    space(4);
    inset_box(p.inset, &p.border, ImVec2(14, 10), 8, [&] { show_equation_block(fonts, *cap, p.ink); });
  }
  if (!cap->purpose.empty()) {
    space(4);
    styled_text(fonts, kBodyStyle, cap->purpose);
  }
  if (!cap->conditions.empty()) {
    space(4);
    caption_label(fonts, p.muted, "Holds when");
    for (std::size_t i = 0; i < cap->conditions.size(); ++i) {
      std::optional<math::MathNode> formula;
      // cond_math goes by the same index as conditions, but may be shorter or have absent or null
      // entries. Such a condition, like one whose formula cannot be read, is passed on with a null
      // formula and its text.
      if (i < cap->cond_math.size() && cap->cond_math[i] && !cap->cond_math[i]->is_null()) {
        math::MathRead read = math::read_math_node(*cap->cond_math[i]);
        // Moved out because `read` ends with this block, while the formula is still needed by
        // pointer below.
        if (read.ok()) formula = std::move(read).node();
      }
      math::show_condition_line(fonts, p.ink.u32(), p.accent.u32(), formula ? &*formula : nullptr,
                                condition_text(cap->conditions[i]));
    }
  }
}

// An outcome that is not solved ends after its message; the rows, the equation, the assumptions
// and the time are drawn for solved ones.
void show_outcome(const FontSet& fonts, const AnswerView& answer, const Palette& p) {
  styled_text(fonts, {FontFamily::Bold, 17}, outcome_title(answer.outcome), answer.solved ? p.good : p.bad);
  if (!answer.solved) {
    styled_text(fonts, kBodyStyle, answer.message);
    return;
  }
  for (const AnswerRow& row : answer.rows) {
    inset_box(p.inset, nullptr, ImVec2(12, 8), 8, [&] { show_value_row(fonts, row, p); });
    space(2);
  }
  if (!answer.equation_line.empty()) styled_text(fonts, kSmallStyle, answer.equation_line, p.muted);
  if (!answer.assumptions.empty()) {
    std::string joined;
    for (const std::string_view a : answer.assumptions) joined.append(joined.empty() ? "" : "; ").append(a);
    styled_text(fonts, kSmallStyle, "Assumes: " + joined, p.muted);
  }
  styled_text(fonts, kSmallStyle, time_line(answer.elapsed_ms), p.muted);
}

void show_explanation(const FontSet& fonts, const std::string& text) {
  styled_text(fonts, {FontFamily::Bold, 17}, "What this means");
  styled_text(fonts, kBodyStyle, text);
}

// The note that there is no figure waits for a solved answer with no computation running; before
// that, an empty list draws nothing.
void show_figures(const FontSet& fonts, const CapabilityPage& page, const Palette& p) {
  if (!page.shown_figures.empty()) {
    caption_label(fonts, p.muted, "Figures for these inputs");
    // Two columns from 900 pixels of width up, otherwise one.
    const int k = ImGui::GetContentRegionAvail().x >= 900 ? 2 : 1;
    equal_columns(static_cast<int>(page.shown_figures.size()), k, 8, [&](int i) {
      Card card(p);
      show_figure_card(fonts, page.shown_figures[static_cast<std::size_t>(i)], p);
    });
  } else if (page.shown_answer && page.shown_answer->solved && !page.computing) {
    styled_text(fonts, kSmallStyle, "No figure is drawn for these inputs.", p.muted);
  }
}

}  // namespace qelmor
