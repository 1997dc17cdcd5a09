// The panels and pages of the window, each drawn into the current Dear ImGui
// window by the per-frame update.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/theme.h"

namespace qelmor {

// The top bar's row: title, ask box and Ask, theme switch and About.
void show_top_bar(AppState& app, Rgb accent);
void show_about_window(const FontSet& fonts, Rgb muted, Rgb accent);

// The left panel: the search box and its results, or the browse list.
void show_search_panel(AppState& app, const Palette& p);

// The central panel's scroll area with the overview or the open page.
void show_central_scroll_area(AppState& app, const Palette& p);

// What the page's cards ask for while they draw, carried out after the last.
struct PageRequests {
  bool compute = false;
  bool reset = false;
  std::optional<CapabilityRef> picked;
};

// Cards of the capability page.
std::optional<CapabilityRef> show_question_reading(const AppState& app, const CapabilityPage& page, const Palette& p,
                                                   bool own);
void show_input_form(const FontSet& fonts, CapabilityPage& page, const Palette& p,
                     const std::optional<std::string>& focus, PageRequests& requests);
void show_capability_header(const FontSet& fonts, const CapabilityPage& page, const Palette& p);
void show_outcome(const FontSet& fonts, const AnswerView& answer, const Palette& p);
void show_explanation(const FontSet& fonts, const std::string& text);
void show_figures(const FontSet& fonts, const CapabilityPage& page, const Palette& p);

// The outcome's title: "Answer" for SOLVED and so on; "Not computed" for
// every code without a title of its own.
std::string outcome_title(std::string_view outcome);
// "Computed in 12.3 ms on this computer."
std::string time_line(double elapsed_ms);
// The value as shown, cut to 1500 characters and " …" when longer.
std::string shown_value_text(std::string_view value);
// What the copy button puts on the clipboard.
std::string copy_text(const AnswerRow& row);
// "FiO2 = 0.21, PaO2 = 90 mmHg"
std::string read_values_text(const std::vector<ReadValue>& values);

// Figure textures made from a message's figures, in order.
std::vector<ShownFigure> make_figure_textures(const std::shared_ptr<TextureStore>& store,
                                              std::vector<FigureView> figures);

// True while something on the screen moves by itself (the spinner of a running
// computation): the window then keeps drawing instead of waiting for events.
bool app_is_animating(AppState& app);

}  // namespace qelmor
