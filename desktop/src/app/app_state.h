// The application object: everything the window shows and every request
// between its panels, owned by the window for its lifetime.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "app/cli.h"
#include "fonts.h"

namespace qelmor {

// What the central panel shows. Capability pages join these when the pages
// are built.
struct HomeScreen {};
struct ModelOverviewScreen {
  std::string_view model_id;
};
using Screen = std::variant<HomeScreen, ModelOverviewScreen>;

struct AppState {
  Screen screen = HomeScreen{};
  std::string search_query;
  std::string ask_text;  // asking does not clear it
  std::uint64_t generation = 0;
  bool dark = true;
  bool focus_search = false;  // one-shot, taken by the search panel
  bool about_open = false;
  bool scroll_to_top = false;  // one-shot, taken by the central panel
  FontSet fonts;
};

// Builds the state once the window and its Dear ImGui context exist: applies
// the theme that `--theme` names (or the default one) and puts the `--ask`
// value into the ask box.
AppState create_app(const FontSet& fonts, StartOptions options);

}  // namespace qelmor
