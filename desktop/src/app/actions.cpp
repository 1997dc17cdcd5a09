/*
 * Turns questions, clicks and start options into an open page in `app.screen` and jobs for worker
 * threads. submit_question stores the routing in `app.routed`; apply_routed_question reads it,
 * opens a page, fills the form, then starts the computation or picks the field to focus. Opening a
 * page and starting a computation both raise `app.generation`, so an answer that carries an older
 * number is dropped when results are drained.
 */
#include "app/actions.h"

#include <algorithm>

#include "base/abort.h"
#include "base/utf8.h"
#include "data/model_index.h"
#include "lib.h"

namespace qelmor {

namespace {

const ReadValue* read_value_named(const Routed& routed, std::string_view name) {
  for (const ReadValue& value : routed.read_values) {
    if (value.name == name) return &value;
  }
  return nullptr;
}

bool is_blank(std::string_view text) { return dwem::trim_white_space(text).empty(); }

}  // namespace

// The page shows why nothing will arrive rather than computing forever.
void show_not_started(CapabilityPage& page) {
  page.computing = false;
  AnswerView answer;
  answer.outcome = "INTERNAL_ERROR";
  answer.message = std::string(kNotStarted);
  page.shown_answer = std::move(answer);
  page.shown_request.reset();
  page.shown_figures.clear();
  page.redraw_dark.reset();
}

void redraw_figures_for_theme(AppState& app) {
  CapabilityPage* page = app.page();
  // An empty `redraw_dark` equals neither true nor false, so only a redraw already under way for
  // this palette holds back another.
  if (page == nullptr || page->shown_figures.empty() || page->figures_dark == app.dark ||
      page->redraw_dark == app.dark) {
    return;
  }
  // The job carries the generation of the shown figures, not `app.generation`, because
  // drain_results matches a redraw against `figures_generation`.
  RedrawJob job{app.result_tx, {}, app.services.repaint, page->figures_generation, app.dark};
  for (const ShownFigure& shown : page->shown_figures) job.figures.push_back(shown.figure);
  // The palette is marked only after a successful start, so a later call can try again when no
  // thread could be started.
  if (app.services.spawn([job = std::move(job)]() mutable { redraw_figures_worker(std::move(job)); })) {
    page->redraw_dark = app.dark;
  }
}

void submit_question(AppState& app) {
  const std::string_view question = dwem::trim_white_space(app.ask_text);
  if (question.empty()) return;
  // The engine contains its own aborts; this boundary keeps one that escapes
  // the router from ending the window: the question is then not read.
  RoutedQuestion result = dwem::at_computation_boundary(
      [&] { return app.services.route(question); },
      [] { return RoutedQuestion(NotRouted{std::string(kNoModelReads), {}}); });
  if (auto* not_routed = std::get_if<NotRouted>(&result)) {
    app.routed.reset();
    app.unrouted = NotRoutedCard{std::move(not_routed->message), std::move(not_routed->alternatives)};
    return;
  }
  Routed& routed = std::get<Routed>(result);
  app.unrouted.reset();
  const std::string_view model_id = routed.hit.model_id;
  // The key is copied before the move below, which may leave the source string empty.
  const std::string key = routed.hit.key;
  app.routed = std::move(routed);
  apply_routed_question(app, model_id, key);
}

void apply_routed_question(AppState& app, std::string_view model_id, std::string_view key) {
  if (!app.routed) {
    open_capability_page(app, model_id, key, true);
    return;
  }
  const Routed& routed = *app.routed;
  const bool own = routed.hit.model_id == model_id && routed.hit.key == key;
  open_capability_page(app, model_id, key, false);
  CapabilityPage* page = app.page();
  // A refused open leaves the previous screen in place; without this test the question's values
  // would go into another capability's form.
  if (page == nullptr || page->key != key) return;
  // This must follow the open, which clears `question_capability`.
  app.question_capability = CapabilityRef{hp::kModelId, std::string(key)};
  CapabilityForm& form = page->form;
  if (form.target_choosable && routed.target &&
      std::any_of(form.fields.begin(), form.fields.end(),
                  [&](const InputField& f) { return f.name == *routed.target; })) {
    form.target = routed.target;
  }
  auto is_target = [&](const InputField& f) { return form.target && f.name == *form.target; };
  // For a picked alternative that shares no input with the question, the form stays as it was
  // built and is computed as it is.
  if (!own) {
    const bool any_fits = std::any_of(form.fields.begin(), form.fields.end(), [&](const InputField& f) {
      return !is_target(f) && read_value_named(routed, f.name) != nullptr;
    });
    if (form.fields.empty() || routed.read_values.empty() || !any_fits) {
      start_computation(app);
      return;
    }
  }
  // Inputs the question did not give are emptied, so no default passes for something the user
  // asked. With fields a and b both required and only a read as 2, a becomes "2", b becomes blank
  // and, for an alternative, b gets the focus instead of a computation starting.
  for (InputField& field : form.fields) {
    if (is_target(field)) continue;
    if (const ReadValue* read = read_value_named(routed, field.name)) {
      field.value = read->value;
      if (!field.kind_unit.empty() && field.kind_unit != "1") field.unit = read->unit;
    } else {
      field.value.clear();
    }
  }
  std::optional<std::string> first_missing;
  for (const InputField& field : form.fields) {
    if (!is_target(field) && field.required && is_blank(field.value)) {
      first_missing = field.name;
      break;
    }
  }
  // For its own capability the router's verdict decides, and its first need takes precedence over
  // the first blank required field.
  if (own) {
    if (routed.answered) {
      start_computation(app);
    } else {
      app.focus_input = !routed.needs.empty() ? std::optional<std::string>(routed.needs.front()) : first_missing;
    }
  } else if (!first_missing) {
    start_computation(app);
  } else {
    app.focus_input = first_missing;
  }
}

void open_capability_page(AppState& app, std::string_view model_id, std::string_view key, bool compute) {
  if (model_id != hp::kModelId) return;
  std::optional<CapabilityForm> form = build_capability_form(key);
  if (!form) return;
  const std::optional<std::size_t> position = find_model_descriptor(hp::kModelId);
  const ModelDescriptor& descriptor = model_descriptors()[*position];
  const CapData* cap = model_document(*position).find_cap(key);
  CapabilityPage page;
  page.key = std::string(key);
  if (cap != nullptr) {
    page.title = cap->name;
  } else {
    page.title = page.key;
    std::replace(page.title.begin(), page.title.end(), '_', ' ');
  }
  if (const IndexModel* index = find_index_model(hp::kModelId)) {
    for (const IndexTopic& topic : index->topics) {
      if (std::any_of(topic.caps.begin(), topic.caps.end(), [&](const IndexCapability& c) { return c.key == key; })) {
        page.topic = topic.name;
        break;
      }
    }
  }
  page.form = std::move(*form);
  page.descriptor = &descriptor;
  page.cap_data = cap;
  page.figures_dark = app.dark;
  // This destroys the previous page and releases its textures. Pointers into that page end here,
  // and `key` must not view its strings, as it is read again below.
  app.screen = PageScreen{std::move(page)};
  app.reveal_capability = CapabilityRef{hp::kModelId, std::string(key)};
  app.question_capability.reset();
  app.scroll_to_top = true;
  ++app.generation;
  if (compute) start_computation(app);
}

void start_computation(AppState& app) {
  CapabilityPage* page = app.page();
  if (page == nullptr) return;
  // The new number makes any computation still running outdated. The previous answer stays on the
  // page until the new one replaces it.
  const std::uint64_t generation = ++app.generation;
  page->computing = true;
  ComputeJob job{app.result_tx, page->form, page->descriptor, app.services.repaint, generation, app.dark,
                 app.services.figures};
  const bool started = app.services.spawn([job = std::move(job)]() mutable { compute_worker(std::move(job)); });
  if (!started) show_not_started(*page);
}

}  // namespace qelmor
