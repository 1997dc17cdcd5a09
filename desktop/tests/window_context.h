// A Dear ImGui context the size of the program's window, with the program's
// fonts built into its atlas and the GLFW backend's key codes: what the app's
// headless tests draw their frames in.
#pragma once

#include <imgui.h>

#include "fonts.h"

namespace qelmor {

inline ImGuiContext* create_window_context(FontSet& fonts) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1320, 860);
  io.DeltaTime = 1.0f / 60;
  // As the GLFW backend says: panels are then resized by their edges.
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  io.KeyMap[ImGuiKey_Enter] = 257;
  io.KeyMap[ImGuiKey_KeyPadEnter] = 335;
  io.KeyMap[ImGuiKey_Escape] = 256;
  io.KeyMap[ImGuiKey_UpArrow] = 265;
  io.KeyMap[ImGuiKey_DownArrow] = 264;
  io.KeyMap[ImGuiKey_Tab] = 258;
  io.KeyMap[ImGuiKey_Backspace] = 259;
  fonts = install_fonts(*io.Fonts);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return ctx;
}

}  // namespace qelmor
