// One frame of the window: the top bar, the search panel, the central panel
// and the About window, drawn with the theme's palette.
#pragma once

#include "app/app_state.h"

namespace qelmor {

// Draws one frame between ImGui::NewFrame and ImGui::Render.
void app_update(AppState& app);

// Gives the memory that malloc holds free, in every thread's arena, back to
// the system.
void release_free_memory();

}  // namespace qelmor
