// The navigation actions: a typed question, a click or a start option becomes
// an open capability page and, when there is something to compute, a worker
// thread. They run on the UI thread and own the state while they do.
#pragma once

#include <string_view>

#include "app/app_state.h"

namespace qelmor {

// The Ask action: routes the trimmed ask text; a blank text changes nothing.
void submit_question(AppState& app);

// Applies the routed question to a capability: its own, or one of its
// alternatives that the user picked.
void apply_routed_question(AppState& app, std::string_view model_id, std::string_view key);

// Opens a capability page (nothing for another model or an unknown key) and
// computes it at once when asked to.
void open_capability_page(AppState& app, std::string_view model_id, std::string_view key, bool compute);

// Starts a computation of the open page's form on a worker thread; nothing
// without a page.
void start_computation(AppState& app);

// Ends the page's wait for a computation that will deliver nothing: it shows
// that the computation could not be started.
void show_not_started(CapabilityPage& page);

// Starts drawing the open page's figures again when they were drawn for the
// other palette and no redraw for this palette is under way.
void redraw_figures_for_theme(AppState& app);

inline constexpr std::string_view kNotStarted = "The computation could not be started. Press Compute to try again.";

}  // namespace qelmor
