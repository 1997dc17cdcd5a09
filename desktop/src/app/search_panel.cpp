// The left panel: the search box over the model's capabilities, its ranked
// results, and the browse list of topics while the query is empty.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/actions.h"
#include "app/panels.h"
#include "app/widgets.h"
#include "base/utf8.h"
#include "data/model_index.h"
#include "lib.h"

namespace qelmor {

namespace {

// Redraws the panel every frame from state held in AppState: the query, the selected index, and
// the focus and reveal requests, which are cleared once taken up. show_search_panel runs the
// search box first, searches with the query as this frame's typing left it, then applies the keys
// and passes the hits to show_search_results. That function hands over to show_browse_list when
// the query is blank. Enter and row clicks both lead to open_capability_page; a click is noted
// inside the row loop and acted on after it.
constexpr std::size_t kSearchLimit = 60;

// A negative index means the key has no mapping, and IsKeyPressed must not be given one. Repeat is
// on, so a held arrow key keeps moving the selection.
bool key_pressed(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  return index >= 0 && ImGui::IsKeyPressed(index, true);
}

// The accent with every channel, alpha included, scaled by `factor`: a
// premultiplied colour, which Dear ImGui (blending straight alpha) draws as the
// accent at that alpha.
ImU32 scaled_accent(Rgb accent, float factor) {
  // Adding 0.5 before the cast rounds to nearest: factor 0.22 gives 56.1 + 0.5 = 56.6, stored as
  // 56.
  const auto alpha = static_cast<ImU32>(std::clamp(255.0f * factor + 0.5f, 0.0f, 255.0f));
  return IM_COL32(accent.r, accent.g, accent.b, alpha);
}

void show_browse_list(AppState& app, const Palette& p) {
  // Takes the request out of the state, so it opens a topic and scrolls in one frame only;
  // afterwards the user can collapse or scroll freely.
  const std::optional<CapabilityRef> reveal = std::exchange(app.reveal_capability, std::nullopt);
  const CapabilityPage* page = app.page();
  const IndexModel* model = find_index_model(hp::kModelId);
  if (model == nullptr) return;
  std::size_t total = 0;
  for (const IndexTopic& topic : model->topics) total += topic.caps.size();
  const std::string overview = "Overview \u00B7 " + std::to_string(total) + " capabilities";
  if (link(overview, p.accent.vec4())) {
    app.screen = ModelOverviewScreen{hp::kModelId};
    app.scroll_to_top = true;
  }
  std::optional<std::string> marked;
  ScopedTextStyle rows(app.fonts, {FontFamily::Proportional, 13.5f});
  for (const IndexTopic& topic : model->topics) {
    ImGui::PushID(model->id.c_str());
    ImGui::PushID(topic.name.c_str());
    const bool reveal_here = reveal && reveal->model_id == model->id &&
                             std::any_of(topic.caps.begin(), topic.caps.end(),
                                         [&](const IndexCapability& c) { return c.key == reveal->key; });
    if (reveal_here) ImGui::SetNextItemOpen(true);
    bool open = false;
    {
      InteractivePadding padding;
      open = ImGui::CollapsingHeader(topic.name.c_str());
    }
    if (open) {
      for (const IndexCapability& cap : topic.caps) {
        const bool selected = page != nullptr && page->key == cap.key;
        // Dear ImGui displays only what precedes "##" but hashes the whole label, so capabilities
        // with equal titles keep separate ids.
        if (selectable((cap.title + "##" + cap.key).c_str(), selected)) marked = cap.key;
        if (selected && reveal) ImGui::SetScrollHereY(0.5f);
      }
    }
    ImGui::PopID();
    ImGui::PopID();
  }
  if (marked) {
    open_capability_page(app, hp::kModelId, *marked, true);
    // The clicked row is already in view; a reveal request left by the opening would recentre the
    // list next frame.
    if (app.reveal_capability) app.reveal_capability.reset();
  }
}

void show_search_results(AppState& app, const Palette& p, const std::vector<CapabilityHit>& hits) {
  // Tests the query again because Escape may have cleared it after the hits were computed; the
  // browse list then appears in the same frame.
  if (dwem::trim_white_space(app.search_query).empty()) {
    show_browse_list(app, p);
    return;
  }
  if (hits.empty()) {
    styled_text(app.fonts, kBodyStyle, "Nothing matches. Try fewer or shorter words.", p.muted);
    return;
  }
  const ImU32 fill = scaled_accent(p.accent, app.dark ? 0.22f : 0.10f);
  const CapabilityHit* marked = nullptr;
  ImGui::PushID("results");
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const CapabilityHit& hit = hits[i];
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The row's height is known only once its text is laid out, so the text goes into channel 1
    // first and the fill into channel 0, which the merge places underneath.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(top.x + 8, top.y + 5));
    ImGui::BeginGroup();
    {
      RegionRight narrow(top.x + width - 8);
      styled_text(app.fonts, kBodyStyle, hit.title, p.ink);
      styled_text(app.fonts, kSmallStyle, hit.model_display + " \u00B7 " + hit.topic, p.muted);
    }
    ImGui::EndGroup();
    // Repeats the 5 pixels left above the text: with top at 100 and text 34 high, the text spans
    // 105 to 139 and the row ends at 144.
    const float bottom = ImGui::GetItemRectMax().y + 5;
    dl->ChannelsSetCurrent(0);
    if (i == app.search_selected) dl->AddRectFilled(top, ImVec2(top.x + width, bottom), fill, 6.0f);
    dl->ChannelsMerge();
    // Back to the row's corner, so that the invisible button covers the text and its height
    // advances the layout to the next row.
    ImGui::SetCursorScreenPos(top);
    if (ImGui::InvisibleButton("##row", ImVec2(width, bottom - top.y))) marked = &hit;
    // The least scrolling that shows the selected row whole.
    if (i == app.search_selected && hits.size() >= 2) {
      ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(top, ImVec2(top.x + width, bottom)));
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  if (marked != nullptr) open_capability_page(app, marked->model_id, marked->key, true);
}

}  // namespace

void show_search_panel(AppState& app, const Palette& p) {
  // Must be computed at the same ID stack level as the box below, with the same label, or the
  // comparisons with the active id would never match.
  const ImGuiID box_id = ImGui::GetID("##search");
  if (app.focus_search) {
    // Taken again even when the box has it, so that the query is selected.
    if (ImGui::GetActiveID() == box_id) ImGui::ClearActiveID();
    // Applies to the next widget submitted, so no other widget may come between this call and the
    // search box.
    ImGui::SetKeyboardFocusHere();
    app.focus_search = false;
    app.select_search = true;
  }
  const bool focused_before = ImGui::GetActiveID() == box_id;
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Taking the focus by Ctrl+K selects the whole query, so that typing
  // replaces it; a click into the box places the cursor as usual.
  const ImGuiInputTextFlags flags = app.select_search ? ImGuiInputTextFlags_AutoSelectAll : 0;
  bool changed = false;
  {
    InteractivePadding padding(ImVec2(8, 5));
    changed = ImGui::InputTextWithHint("##search", "Search this model  (Ctrl+K)", &app.search_query, flags);
  }
  // The flag outlives the frame of the request and is dropped only once the box is active, as
  // focus may arrive later than it was asked for.
  if (ImGui::GetActiveID() == box_id) app.select_search = false;
  const bool deactivated = ImGui::IsItemDeactivated();
  // A new query ranks anew, so the old index could point at an unrelated row or past the end.
  if (changed) app.search_selected = 0;
  const std::vector<CapabilityHit> hits = dwem::trim_white_space(app.search_query).empty()
                                              ? std::vector<CapabilityHit>{}
                                              : search_model(app.search_query, kSearchLimit);
  // Escape also ends the edit, so the keys count while the box held the focus
  // as the frame began.
  if (focused_before && ImGui::IsWindowFocused()) {
    // Adding on the left keeps the unsigned arithmetic sound for an empty list: 0 + 1 < 0 is
    // false, whereas size() - 1 would wrap around.
    if (key_pressed(ImGuiKey_DownArrow) && app.search_selected + 1 < hits.size()) ++app.search_selected;
    if (key_pressed(ImGuiKey_UpArrow) && app.search_selected > 0) --app.search_selected;
    if (key_pressed(ImGuiKey_Escape)) app.search_query.clear();
  }
  const bool enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  bool opened = false;
  // Enter ends the edit of a single-line box, but so does clicking elsewhere; requiring both tells
  // them apart. The index check also covers an empty list.
  if (deactivated && enter && app.search_selected < hits.size()) {
    const CapabilityHit hit = hits[app.search_selected];
    open_capability_page(app, hit.model_id, hit.key, true);
    opened = true;
  }
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginChild("##search_results", ImVec2(0, 0), false);
  // Skipped after Enter opened a page, so that a row click cannot open a second one in the same
  // frame. EndChild is still needed, whatever was drawn.
  if (!opened) show_search_results(app, p, hits);
  ImGui::EndChild();
}

}  // namespace qelmor
