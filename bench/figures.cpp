// The figures of the worked examples: building them (SVG text only, every
// re-solve included, starting from the answer's solved result as the compute
// worker does), rasterising them at scale 2.0, and, as the raster's peer, a
// bare librsvg render of the same documents (no geometry pass, no dark inks,
// no un-premultiplying). Targets: all figures of one answer built in under
// 5 ms; the rasterising within 1.3 times the bare render.
//
// After the Google Benchmark runs, main prints the slowest answer's build
// (median of its runs) and the raster ratio over the figures of every worked
// example, the two renders alternating figure by figure (which goes first
// alternates too), so that both see the same load of the machine.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compute/answer.h"
#include "compute/capability_form.h"
#include "data/model_document.h"
#include "figures/build.h"
#include "raster/figure_fonts.h"
#include "raster/render.h"
#include "lib.h"
#include "py/value.h"

namespace {

using namespace dwem;
using Clock = std::chrono::steady_clock;

// One worked example's request, its solved result and its figures.
struct Example {
  std::string key;
  FigureRequest request;
  LastSolve earlier;
  std::vector<std::string> svgs;
};

std::vector<Figure> build(const Example& e) {
  return build_figures(physiology_model(), e.request.key, e.request.inputs, e.request.target, std::nullopt,
                       std::nullopt, e.earlier);
}

const std::vector<Example>& examples() {
  static const std::vector<Example> all = [] {
    std::vector<Example> out;
    const qelmor::ModelDescriptor& model = qelmor::model_descriptors()[0];
    for (const Capability& cap : physiology_model().procedures) {
      const std::optional<qelmor::CapabilityForm> form = qelmor::build_capability_form(cap.key);
      if (!form) continue;
      const qelmor::ComputedAnswer computed = qelmor::compute_answer(model, *form);
      if (!computed.view.solved) continue;
      Example e;
      e.key = cap.key;
      e.request = read_figure_request(parse_json(computed.request_text).value());
      const std::uint64_t before = work_meter().counter;
      e.earlier.result = solve_capability(physiology_model(), e.request.key, e.request.inputs, e.request.target);
      e.earlier.work = work_meter().counter - before;
      for (const Figure& f : build(e)) e.svgs.push_back(f.svg);
      out.push_back(std::move(e));
    }
    return out;
  }();
  return all;
}

const Example& aa_gradient() {
  for (const Example& e : examples()) {
    if (e.key == "hp_aa_gradient") return e;
  }
  return examples().front();
}

void BM_BuildFiguresAaGradient(benchmark::State& state) {
  const Example& e = aa_gradient();
  std::size_t figures = 0;
  for (auto _ : state) {
    std::vector<Figure> built = build(e);
    figures = built.size();
    benchmark::DoNotOptimize(built);
  }
  state.counters["figures"] = static_cast<double>(figures);
}
BENCHMARK(BM_BuildFiguresAaGradient)->Unit(benchmark::kMillisecond);

void BM_RenderFigureSvg(benchmark::State& state) {
  const std::string& svg = aa_gradient().svgs.at(0);
  for (auto _ : state) {
    std::optional<qelmor::FigureBitmap> bitmap = qelmor::render_figure_svg(svg, false, 2.0f);
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_RenderFigureSvg)->Unit(benchmark::kMillisecond);

// The peer: librsvg alone onto a premultiplied cairo surface, same fonts.
void bare_render(const std::string& svg) {
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1040, 680);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 2.0, 2.0);
  const RsvgRectangle viewport{0, 0, 520, 340};
  rsvg_handle_render_document(handle, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  cairo_surface_destroy(surface);
  g_object_unref(handle);
}

void BM_BareLibrsvgRender(benchmark::State& state) {
  const std::string& svg = aa_gradient().svgs.at(0);
  qelmor::use_figure_fonts_on_this_thread();
  for (auto _ : state) bare_render(svg);
}
BENCHMARK(BM_BareLibrsvgRender)->Unit(benchmark::kMillisecond);

template <class F>
double seconds_of(F&& f) {
  const Clock::time_point start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The slowest answer: the median of 7 builds of each worked example.
void report_builds() {
  double slowest = 0, total = 0;
  std::string which;
  for (const Example& e : examples()) {
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) runs.push_back(seconds_of([&] { benchmark::DoNotOptimize(build(e)); }));
    const double m = median(runs);
    total += m;
    if (m > slowest) {
      slowest = m;
      which = e.key;
    }
  }
  std::printf("figure builds of %zu worked examples: mean %.3f ms, slowest %.3f ms (%s; target under 5 ms)\n",
              examples().size(), 1e3 * total / static_cast<double>(examples().size()), 1e3 * slowest, which.c_str());
}

// Every figure of every worked example rendered both ways, alternating, for
// several rounds; the ratio of the summed times, and its spread over rounds.
void report_raster_ratio() {
  qelmor::use_figure_fonts_on_this_thread();
  std::vector<const std::string*> svgs;
  for (const Example& e : examples()) {
    for (const std::string& svg : e.svgs) svgs.push_back(&svg);
  }
  double ours_total = 0, bare_total = 0;
  std::vector<double> ratios;
  for (int round = 0; round < 5; ++round) {
    double ours = 0, bare = 0;
    for (std::size_t i = 0; i < svgs.size(); ++i) {
      auto ours_once = [&] {
        ours += seconds_of([&] { benchmark::DoNotOptimize(qelmor::render_figure_svg(*svgs[i], false, 2.0f)); });
      };
      auto bare_once = [&] { bare += seconds_of([&] { bare_render(*svgs[i]); }); };
      if ((i + static_cast<std::size_t>(round)) % 2 == 0) {
        ours_once();
        bare_once();
      } else {
        bare_once();
        ours_once();
      }
    }
    ratios.push_back(ours / bare);
    ours_total += ours;
    bare_total += bare;
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("render_figure_svg / bare librsvg render at scale 2.0, %zu figures x 5 rounds alternating: %.3f "
              "(rounds %.3f to %.3f; target at most 1.3)\n",
              svgs.size(), ours_total / bare_total, ratios.front(), ratios.back());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report_builds();
  report_raster_ratio();
  return 0;
}
