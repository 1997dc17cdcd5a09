// The central panel: the card of a question that was not read, then the
// model overview or the open capability page, in a centred column.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/actions.h"
#include "app/card.h"
#include "app/panels.h"
#include "app/widgets.h"
#include "base/utf8.h"
#include "data/model_index.h"
#include "lib.h"

namespace qelmor {

namespace {

constexpr float kMaxColumn = 1180;

// Returns the clicked alternative instead of opening it, so the caller can finish the card first.
// If several links reported a click, the last would win.
std::optional<CapabilityRef> show_closest_capabilities(const FontSet& fonts, const std::string& ask_text,
                                                       const Palette& p, const NotRoutedCard& card) {
  const Rgb muted = p.muted, bad = p.bad;
  std::optional<CapabilityRef> clicked;
  styled_text(fonts, {FontFamily::Bold, kBodyStyle.points}, "Not read");
  italic_text("Your question: " + std::string(dwem::trim_white_space(ask_text)), muted.vec4());
  styled_text(fonts, kBodyStyle, card.message, bad);
  if (!card.alternatives.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, muted.vec4());
    wrapped_text("Closest capabilities:");
    ImGui::PopStyleColor();
    // The card is a copy made each frame: links are known by their place.
    for (std::size_t i = 0; i < card.alternatives.size(); ++i) {
      const CapabilityHit& hit = card.alternatives[i];
      const std::string text = hit.title + " (" + hit.model_display + ")";
      wrap_next(text_width(text), false);
      // The links share one label, so the index pushed here is what tells them apart, even when
      // two texts are equal.
      ImGui::PushID(static_cast<int>(i));
      if (link(text, p.accent.vec4(), "alternative")) clicked = CapabilityRef{hit.model_id, hit.key};
      ImGui::PopID();
    }
  }
  return clicked;
}

void show_overview_header(const FontSet& fonts, const IndexModel& model, const Palette& p) {
  styled_text(fonts, {FontFamily::Bold, 11.5f}, model.field, p.muted);
  styled_text(fonts, {FontFamily::Bold, 26}, model.display);
  styled_text(fonts, kBodyStyle, model.summary, p.muted);
  std::size_t total = 0;
  // Counts entries per topic: topics with 3 and 4 capabilities give "7 capabilities in 2 topics",
  // and a capability listed under two topics counts twice.
  for (const IndexTopic& topic : model.topics) total += topic.caps.size();
  styled_text(fonts, kSmallStyle,
              std::to_string(total) + " capabilities in " + std::to_string(model.topics.size()) +
                  " topics \u00B7 version " + model.version,
              p.accent);
}

std::optional<std::string> show_topic_card(const FontSet& fonts, const IndexTopic& topic, const Palette& p) {
  std::optional<std::string> clicked;
  styled_text(fonts, {FontFamily::Bold, 15}, topic.name);
  space(2);
  for (const IndexCapability& cap : topic.caps) {
    if (link(cap.title, p.accent.vec4(), &cap)) clicked = cap.key;
  }
  return clicked;
}

void show_model_overview(AppState& app, const Palette& p, std::string_view model_id) {
  const IndexModel* model = find_index_model(model_id);
  if (model == nullptr) return;
  {
    // A card draws its frame when it is destroyed, so the braces end it before the space below is
    // added.
    Card card(p);
    show_overview_header(app.fonts, *model, p);
  }
  space(10);
  const float width = ImGui::GetContentRegionAvail().x;
  // One column per full 360 points, from 1 to 3: a width of 800 gives 2.2 and so 2 columns, 300
  // gives 0 and is raised to 1, and the full 1180 gives 3.
  const int k = std::clamp(static_cast<int>(std::floor(width / 360)), 1, 3);
  std::optional<std::string> clicked;
  equal_columns(static_cast<int>(model->topics.size()), k, 6, [&](int i) {
    Card card(p);
    if (auto key = show_topic_card(app.fonts, model->topics[static_cast<std::size_t>(i)], p)) clicked = key;
  });
  // The click is acted on only after the last topic card is drawn, so the screen does not change
  // in the middle of the layout.
  if (clicked) open_capability_page(app, model_id, *clicked, true);
}

void show_page(AppState& app, const Palette& p) {
  // A window in its first frames has no size yet: a focus request then would
  // scroll the page to bring the field into a view that does not exist.
  std::optional<std::string> focus;
  if (ImGui::GetCurrentWindow()->HiddenFramesCannotSkipItems == 0 && !ImGui::IsWindowAppearing()) {
    // Taking the request empties it, so the field is focused once; until the window is ready it
    // stays in `app` for a later frame.
    focus = std::exchange(app.focus_input, std::nullopt);
  }
  // The caller must have made sure that a page is open, as the pointer is not tested here.
  CapabilityPage& page = *app.page();
  const std::string_view model_id = page.descriptor != nullptr ? page.descriptor->id : hp::kModelId;
  PageRequests requests;
  const CapabilityRef here{model_id, page.key};
  // The reading appears only on the page the question was applied to. Opening the same capability
  // by a click clears `question_capability`, and a later question that is not routed clears
  // `app.routed` while the page stays open; either one removes this card.
  if (app.question_capability && *app.question_capability == here && app.routed) {
    const Routed& routed = *app.routed;
    const bool own = routed.hit.model_id == model_id && routed.hit.key == page.key;
    const bool alternative =
        std::any_of(routed.alternatives.begin(), routed.alternatives.end(),
                    [&](const CapabilityHit& h) { return h.model_id == model_id && h.key == page.key; });
    if (own || alternative) {
      {
        Card card(p);
        requests.picked = show_question_reading(app, page, p, own);
      }
      space(10);
    }
  }
  {
    Card card(p);
    show_capability_header(app.fonts, page, p);
  }
  space(10);
  {
    Card card(p);
    show_input_form(app.fonts, page, p, focus, requests);
  }
  space(10);
  if (page.shown_answer) {
    {
      Card card(p);
      show_outcome(app.fonts, *page.shown_answer, p);
    }
    space(10);
    if (page.shown_answer->solved && page.shown_answer->explanation) {
      {
        Card card(p);
        show_explanation(app.fonts, *page.shown_answer->explanation);
      }
      space(10);
    }
  }
  show_figures(app.fonts, page, p);
  // Requests are carried out after everything is drawn. The reset comes before the start because
  // the job takes the form as it stands at that moment.
  if (requests.reset) {
    for (InputField& field : page.form.fields) {
      field.value = field.default_value;
      field.unit = field.default_unit;
    }
    page.form.target = page.form.default_target;
  }
  if (requests.compute || requests.reset) start_computation(app);
  // This stays last: opening the picked capability replaces the screen, after which `page` refers
  // to a destroyed object. A computation started just above then counts as outdated, since opening
  // raises the generation.
  if (requests.picked) apply_routed_question(app, requests.picked->model_id, requests.picked->key);
}

void show_central_panel(AppState& app, const Palette& p) {
  if (app.unrouted) {
    std::optional<CapabilityRef> clicked;
    {
      Card card(p);
      const NotRoutedCard copy = *app.unrouted;
      clicked = show_closest_capabilities(app.fonts, app.ask_text, p, copy);
    }
    space(10);
    if (clicked) {
      app.unrouted.reset();
      open_capability_page(app, clicked->model_id, clicked->key, true);
    }
  }
  // The screen is examined after the click above was handled, so a newly opened alternative is
  // already drawn in this frame.
  if (std::holds_alternative<HomeScreen>(app.screen)) {
    show_model_overview(app, p, hp::kModelId);
  } else if (const auto* overview = std::get_if<ModelOverviewScreen>(&app.screen)) {
    show_model_overview(app, p, overview->model_id);
  } else {
    show_page(app, p);
  }
  space(24);
}

}  // namespace

void show_central_scroll_area(AppState& app, const Palette& p) {
  ImGui::BeginChild("##central_scroll", ImVec2(0, 0), false);
  if (app.scroll_to_top) {
    ImGui::SetScrollY(0);
    app.scroll_to_top = false;
  }
  const float width = ImGui::GetContentRegionAvail().x;
  // Leaves at least 14 points free beside the column, split between both sides: a width of 800
  // gives a column of 786 and a margin of 7, while 1400 gives 1180 and 110. The margin is rounded
  // to steps of 1/32 point.
  const float column = std::min(width - 14, kMaxColumn);
  const float margin = std::max(std::round((width - column) / 2 * 32) / 32, 0.0f);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y));
  ImGui::BeginGroup();
  {
    // The limit has to outlive the drawing of the panel, as cards without a width of their own
    // take the width available here.
    RegionRight narrow(start.x + margin + column);
    show_central_panel(app, p);
  }
  ImGui::EndGroup();
  ImGui::EndChild();
}

}  // namespace qelmor
