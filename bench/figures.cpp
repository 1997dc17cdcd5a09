// The figures of a worked example: building them (SVG text only, every
// re-solve included, starting from the answer's solved result as the compute
// worker does), rasterising one at scale 2.0, and, as its peer, a bare
// librsvg render of the same document (no geometry pass, no dark greys, no
// un-premultiplying). Targets: all figures of an answer in under 5 ms; the
// rasterising within 1.3 times the bare render. The ratio is printed.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "figures/build.h"
#include "figures/figure_fonts.h"
#include "figures/render.h"
#include "lib.h"
#include "py/value.h"

namespace {

using namespace dwem;

constexpr std::string_view kRequest =
    R"({"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"101325 Pa","PH2O":"6266.15 Pa",)"
    R"("PaCO2":"5332.9 Pa","PaO2":"11999 Pa","RQ":"0.8"}})";

struct Solved {
  FigureRequest request;
  LastSolve earlier;
};

const Solved& solved() {
  static const Solved s = [] {
    Solved out;
    out.request = read_figure_request(parse_json(kRequest).value());
    const std::uint64_t before = work_meter().counter;
    out.earlier.result = solve_capability(physiology_model(), out.request.key, out.request.inputs, std::nullopt);
    out.earlier.work = work_meter().counter - before;
    return out;
  }();
  return s;
}

const std::string& first_svg() {
  static const std::string svg = [] {
    const Solved& s = solved();
    return build_figures(physiology_model(), s.request.key, s.request.inputs, std::nullopt, std::nullopt,
                         std::nullopt, s.earlier)
        .at(0)
        .svg;
  }();
  return svg;
}

void BM_BuildFiguresAaGradient(benchmark::State& state) {
  const Solved& s = solved();
  std::size_t figures = 0;
  for (auto _ : state) {
    std::vector<Figure> built = build_figures(physiology_model(), s.request.key, s.request.inputs, std::nullopt,
                                              std::nullopt, std::nullopt, s.earlier);
    figures = built.size();
    benchmark::DoNotOptimize(built);
  }
  state.counters["figures"] = static_cast<double>(figures);
}
BENCHMARK(BM_BuildFiguresAaGradient)->Unit(benchmark::kMillisecond);

void BM_RenderFigureSvg(benchmark::State& state) {
  const std::string& svg = first_svg();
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
  const std::string& svg = first_svg();
  qelmor::use_figure_fonts_on_this_thread();
  for (auto _ : state) bare_render(svg);
}
BENCHMARK(BM_BareLibrsvgRender)->Unit(benchmark::kMillisecond);

// Mean time of one call over a second's worth of calls, for the ratio line.
template <class F>
double mean_seconds(F&& f) {
  using clock = std::chrono::steady_clock;
  int n = 0;
  const auto start = clock::now();
  while (clock::now() - start < std::chrono::seconds(1) || n < 10) {
    f();
    ++n;
  }
  return std::chrono::duration<double>(clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string& svg = first_svg();
  qelmor::use_figure_fonts_on_this_thread();
  const double ours = mean_seconds([&] { benchmark::DoNotOptimize(qelmor::render_figure_svg(svg, false, 2.0f)); });
  const double bare = mean_seconds([&] { bare_render(svg); });
  std::printf("render_figure_svg / bare librsvg render at scale 2.0: %.3f (target at most 1.3)\n", ours / bare);
  return 0;
}
