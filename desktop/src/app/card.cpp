#include "app/card.h"

namespace qelmor {

namespace {
constexpr float kMargin = 16;
constexpr float kRounding = 10;
}  // namespace

// The frame's height is known only after its content, so the content goes to
// a second draw channel and the frame is drawn beneath it at the end.
Card::Card(const Palette& palette, float width) : palette_(palette) {
  start_ = ImGui::GetCursorScreenPos();
  width_ = width > 0 ? width : ImGui::GetContentRegionAvail().x;
  splitter_.Split(ImGui::GetWindowDrawList(), 2);
  splitter_.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  ImGui::SetCursorScreenPos(ImVec2(start_.x + kMargin, start_.y + kMargin));
  ImGui::BeginGroup();
  region_.emplace(start_.x + width_ - kMargin);
  ImGui::PushTextWrapPos(0.0f);
}

Card::~Card() {
  ImGui::PopTextWrapPos();
  region_.reset();
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + kMargin;
  const ImVec2 end(start_.x + width_, bottom);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  splitter_.SetCurrentChannel(draw, 0);
  draw->AddRectFilled(start_, end, palette_.card.u32(), kRounding);
  draw->AddRect(start_, end, palette_.border.u32(), kRounding, 0, 1.0f);
  splitter_.Merge(draw);
  // Leave the cursor below the card, with the usual item spacing.
  ImGui::SetCursorScreenPos(start_);
  ImGui::Dummy(ImVec2(width_, bottom - start_.y));
}

}  // namespace qelmor
