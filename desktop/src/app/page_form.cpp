// The capability page's question box (how the routed question was read onto
// this capability, and its other readings) and its input form.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/panels.h"
#include "app/widgets.h"
#include "base/utf8.h"

namespace qelmor {

namespace {

// A fixed colour that does not follow the palette; show_form_buttons sets its hover and pressed
// shades and a white label to go with it.
constexpr ImU32 kComputeFill = IM_COL32(0xE0, 0x30, 0x6F, 0xFF);

// An empty kind_unit or "1" means the input has no unit to enter, and show_input_widget then keeps
// no room for the box.
bool has_unit_box(const InputField& field) { return !field.kind_unit.empty() && field.kind_unit != "1"; }

std::string field_entry(const InputField& field) { return field.name + " \u2014 " + field.meaning; }

// Picks the quantity to find. form.target holds a field's name, and show_input_form leaves that
// field out of the inputs, so a new choice also changes which inputs are drawn.
void show_target_choice(const FontSet& fonts, CapabilityForm& form, const std::string& key) {
  // On the drop-down's baseline.
  ImGui::AlignTextToFramePadding();
  styled_text(fonts, {FontFamily::Bold, kBodyStyle.points}, "Find");
  ImGui::SameLine();
  std::string shown;
  // The bare name stays when no field matches it; without a target the box is blank.
  if (form.target) {
    shown = *form.target;
    for (const InputField& field : form.fields) {
      if (field.name == *form.target) shown = field_entry(field);
    }
  }
  ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x - 8, 460.0f));
  if (begin_combo(("##target-" + key).c_str(), shown.c_str())) {
    for (const InputField& field : form.fields) {
      const bool selected = form.target && *form.target == field.name;
      if (selectable(field_entry(field).c_str(), selected) && !selected) form.target = field.name;
    }
    ImGui::EndCombo();
  }
}

void show_input_label(const FontSet& fonts, const InputField& field, const Palette& p) {
  styled_text(fonts, kMonoStyle, field.name, p.accent, false);
  styled_text(fonts, kSmallStyle, field.required ? field.meaning : field.meaning + " (optional)", p.muted);
}

// An empty value stands for "nothing chosen" and shows the placeholder. An optional input can go
// back to it through the first entry; a required one has no such entry, so once chosen it can only
// be changed to another choice.
void show_choice(InputField& field, std::size_t position, const std::vector<std::string>& choices, float width) {
  const std::string id = "##value-" + std::to_string(position) + "-" + field.name;
  const char* placeholder = field.required ? "\u2014 choose \u2014" : "\u2014 default \u2014";
  ImGui::SetNextItemWidth(width);
  if (begin_combo(id.c_str(), field.value.empty() ? placeholder : field.value.c_str())) {
    if (!field.required && selectable("\u2014 default \u2014", field.value.empty()) && !field.value.empty()) {
      field.value.clear();
    }
    for (const std::string& choice : choices) {
      const bool selected = field.value == choice;
      if (selectable(choice.c_str(), selected) && !selected) field.value = choice;
    }
    ImGui::EndCombo();
  }
}

// Edits go straight into `field`; nothing is checked here. A type that is neither choice nor
// boolean gets a text box, and `focus` applies to those boxes alone.
void show_input_widget(InputField& field, std::size_t position, const std::optional<std::string>& focus,
                       PageRequests& requests) {
  // Room for the 84-wide unit box and the gap before it. With 300 available the value gets 300 -
  // 96 - 8 = 196, and never less than 60.
  const float units = has_unit_box(field) ? 96.0f : 0.0f;
  const float width = std::max(ImGui::GetContentRegionAvail().x - units - 8, 60.0f);
  // The labels "##value" and "##unit" repeat in each input. The position is the index in
  // form.fields, not among the visible ones, so an input keeps its ID when another target is
  // chosen.
  ImGui::PushID(static_cast<int>(position));
  if (field.type == "choice") {
    show_choice(field, position, field.choices, width);
  } else if (field.type == "boolean") {
    static const std::vector<std::string> kBooleans = {"true", "false"};
    show_choice(field, position, kBooleans, width);
  } else {
    const char* hint = field.type == "vector"   ? "e.g. 1, 2, 3"
                       : field.type == "matrix" ? "e.g. [[1, 2], [3, 4]]"
                       : field.required         ? ""
                                                : "leave empty for the default";
    InteractivePadding padding(ImVec2(6, 4));
    // Acts on the next widget submitted, so it has to stand before the text box.
    if (focus && *focus == field.name) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint("##value", hint, &field.value);
    // Tab or a click elsewhere ends the editing too; only when Enter goes with it is a computation
    // requested.
    if (ImGui::IsItemDeactivated() && enter_pressed()) requests.compute = true;
  }
  if (units > 0) {
    ImGui::SameLine();
    InteractivePadding padding(ImVec2(6, 4));
    ImGui::SetNextItemWidth(84);
    ImGui::InputText("##unit", &field.unit);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Unit (any unit of the same kind, e.g. %s)", field.kind_unit.c_str());
    if (ImGui::IsItemDeactivated() && enter_pressed()) requests.compute = true;
  }
  ImGui::PopID();
}

void show_form_buttons(const FontSet& fonts, bool computing, const Palette& p, PageRequests& requests) {
  {
    ScopedTextStyle bold(fonts, {FontFamily::Bold, kButtonStyle.points});
    ImGui::PushStyleColor(ImGuiCol_Button, kComputeFill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0xEA, 0x4A, 0x84, 0xFF));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0xC8, 0x24, 0x5E, 0xFF));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
    // While a computation runs the button takes no click.
    ImGui::BeginDisabled(computing);
    // Measured while the bold font is in force, so the label fits; 110 is the least width.
    const float width = std::max(110.0f, text_width("Compute") + 2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button("Compute", ImVec2(width, 30))) requests.compute = true;
    ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
  }
  // Still refers to the Compute button, the last item. Without the flag a disabled button would
  // not count as hovered and would lose its tooltip.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Enter");
  ImGui::SameLine();
  {
    ScopedTextStyle button(fonts, kButtonStyle);
    if (ImGui::Button("Reset", ImVec2(std::max(80.0f, text_width("Reset") + 20), 30))) requests.reset = true;
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Back to the worked example");
  if (computing) {
    ImGui::SameLine();
    spinner(kInteractiveHeight, p.accent.u32());
  }
  ImGui::SameLine();
  ScopedTextStyle small(fonts, kSmallStyle);
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, p.muted.vec4());
  wrapped_text("Runs on this computer, offline.");
  ImGui::PopStyleColor();
}

}  // namespace

// Joins the values as in "m = 2 kg, n = 3"; a value without a unit ends after the number.
std::string read_values_text(const std::vector<ReadValue>& values) {
  std::string out;
  for (const ReadValue& v : values) {
    if (!out.empty()) out += ", ";
    out += v.name + " = " + v.value;
    if (!v.unit.empty()) out += " " + v.unit;
  }
  return out;
}

// app.routed must hold a value, as it is read without a check. When `own` is false the title is
// marked as the user's choice, and the routing's message and read values are left out. Returns the
// other reading clicked in this frame, or nothing.
std::optional<CapabilityRef> show_question_reading(const AppState& app, const CapabilityPage& page, const Palette& p,
                                                   bool own) {
  const Routed& routed = *app.routed;
  const std::string_view model_id = page.descriptor != nullptr ? page.descriptor->id : page.form.model_id;
  const FontSet& fonts = app.fonts;
  {
    ScopedTextStyle bold(fonts, {FontFamily::Bold, kBodyStyle.points});
    wrapped_text("Read as:");
    wrap_next(text_width(page.title), false);
    ImGui::PushStyleColor(ImGuiCol_Text, p.accent.vec4());
    wrapped_text(page.title);
    ImGui::PopStyleColor();
  }
  if (!own) {
    ScopedTextStyle small(fonts, kSmallStyle);
    wrap_next(text_width("(your choice)"), false);
    ImGui::PushStyleColor(ImGuiCol_Text, p.muted.vec4());
    wrapped_text("(your choice)");
    ImGui::PopStyleColor();
  }
  italic_text("Your question: " + std::string(dwem::trim_white_space(app.ask_text)), p.muted.vec4());
  if (own && !routed.answered && !routed.message.empty()) styled_text(fonts, kBodyStyle, routed.message, p.bad);
  if (own && !routed.read_values.empty()) {
    styled_text(fonts, kSmallStyle, "Read from the question: " + read_values_text(routed.read_values) + ".", p.muted);
  }
  std::vector<const CapabilityHit*> others;
  auto consider = [&](const CapabilityHit& hit) {
    // Leaves out the reading that the page shows. Both the model and the key must match, so the
    // same key in another model is still offered. The pointers refer into app.routed and are used
    // only within this call.
    if (!(hit.model_id == model_id && hit.key == page.key)) others.push_back(&hit);
  };
  // The routed hit is considered as well, so a page opened from an alternative offers the way back
  // to it.
  consider(routed.hit);
  for (const CapabilityHit& hit : routed.alternatives) consider(hit);
  std::optional<CapabilityRef> picked;
  if (!others.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, p.muted.vec4());
    wrapped_text("Or read as:");
    ImGui::PopStyleColor();
    for (const CapabilityHit* hit : others) {
      // The model's name is added only when the reading belongs to another model.
      const std::string text = hit->model_id == model_id ? hit->title : hit->title + " (" + hit->model_display + ")";
      wrap_next(text_width(text), false);
      if (link(text, p.accent.vec4(), hit)) picked = CapabilityRef{hit->model_id, hit->key};
    }
  }
  return picked;
}

// Computes nothing itself: the buttons and Enter only set flags in `requests` for the caller to
// act on.
void show_input_form(const FontSet& fonts, CapabilityPage& page, const Palette& p,
                     const std::optional<std::string>& focus, PageRequests& requests) {
  CapabilityForm& form = page.form;
  styled_text(fonts, {FontFamily::Bold, 17}, "Compute");
  styled_text(fonts, kBodyStyle,
              form.target_choosable
                  ? "Choose the quantity to find, fill in the others (any unit of the right kind), then press Compute."
                  : "Fill in the inputs (prefilled with a worked example), then press Compute.",
              p.muted);
  space(6);
  if (form.target_choosable) {
    show_target_choice(fonts, form, page.key);
    space(4);
  }
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    // Keeps positions rather than fields, so that the column callback can find the field to edit
    // and its lasting ID.
    if (!(form.target && form.fields[i].name == *form.target)) visible.push_back(i);
  }
  // One column for each full 330 pixels, from 1 to 3: a width of 200 gives 1, 700 gives 2 and 1400
  // gives 3.
  const int k = std::clamp(static_cast<int>(std::floor(ImGui::GetContentRegionAvail().x / 330)), 1, 3);
  equal_columns(static_cast<int>(visible.size()), k, 4, [&](int i) {
    const std::size_t position = visible[static_cast<std::size_t>(i)];
    InputField& field = form.fields[position];
    show_input_label(fonts, field, p);
    show_input_widget(field, position, focus, requests);
  });
  space(6);
  show_form_buttons(fonts, page.computing, p, requests);
}

}  // namespace qelmor
