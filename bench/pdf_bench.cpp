// The PDF writer on a book-sized file: 1,000 pages of 2,000 path operations each (fills and strokes
// of small curved and straight paths in changing colours, a group and a clip now and then), timed
// beside cairo's PDF surface drawing the same operations in the same run. The writer deflates pages on
// threads of its own and cairo on one, so the processor time of each (every thread of the process)
// stands beside its wall time. Peak memory of each is measured in a forked child, so the other's
// allocations do not count.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/surface.hpp"
#include "peak_memory.hpp"

namespace {

constexpr int kPages = 1000;
constexpr int kOpsPerPage = 2000;

// One path operation: a closed or open path of four segments at a place on the page.
struct Op {
  enum Kind : std::uint8_t { Fill, Stroke, ClipFill, GroupFill } kind;
  std::uint8_t r, g, b;
  bool curved;
  float x, y, w, h, width;
};

const std::vector<Op>& page_ops() {
  static const std::vector<Op> ops = [] {
    std::mt19937 rng(57);
    std::uniform_real_distribution<float> pos(0, 560), size(2, 40), width(0.25f, 3);
    std::vector<Op> v;
    for (int i = 0; i < kOpsPerPage; ++i) {
      Op op{};
      const unsigned k = rng() % 100;
      op.kind = k < 55 ? Op::Fill : k < 95 ? Op::Stroke : k < 98 ? Op::ClipFill : Op::GroupFill;
      op.r = std::uint8_t(rng());
      op.g = std::uint8_t(rng());
      op.b = std::uint8_t(rng());
      op.curved = rng() % 2 == 0;
      op.x = pos(rng);
      op.y = pos(rng) * 1.4f;
      op.w = size(rng);
      op.h = size(rng);
      op.width = width(rng);
      v.push_back(op);
    }
    return v;
  }();
  return ops;
}

qv::pdf::Path writer_path(const Op& op) {
  qv::pdf::PathBuilder b;
  b.move_to({op.x, op.y});
  if (op.curved) {
    b.cubic_to({op.x + op.w, op.y - op.h / 2}, {op.x + op.w, op.y + op.h}, {op.x + op.w / 2, op.y + op.h});
    b.cubic_to({op.x, op.y + op.h}, {op.x - op.w / 3, op.y + op.h / 2}, {op.x, op.y});
  } else {
    b.line_to({op.x + op.w, op.y});
    b.line_to({op.x + op.w, op.y + op.h});
    b.line_to({op.x, op.y + op.h});
  }
  if (op.kind != Op::Stroke) b.close();
  return *b.finish();
}

std::size_t write_with_writer() {
  qv::pdf::Document doc;
  qv::pdf::Metadata meta;
  meta.title = "Benchmark";
  meta.date = qv::pdf::DateTime{2026, 1, 1, 0, 0, 0};
  doc.set_metadata(meta);
  const auto& ops = page_ops();
  for (int p = 0; p < kPages; ++p) {
    qv::pdf::Page page = doc.start_page({.width = 595, .height = 842});
    qv::pdf::Surface& s = page.surface();
    for (const Op& op : ops) {
      const qv::pdf::Path path = writer_path(op);
      const qv::pdf::Color color = qv::pdf::Rgb{op.r, op.g, op.b};
      switch (op.kind) {
        case Op::Fill: s.fill_path(path, qv::pdf::Fill{color}); break;
        case Op::Stroke: {
          qv::pdf::Stroke st;
          st.paint = color;
          st.width = op.width;
          s.stroke_path(path, st);
          break;
        }
        case Op::ClipFill:
          s.push_clip(path, qv::pdf::FillRule::NonZero);
          s.fill_path(*qv::pdf::Path::from_rect({op.x - 5, op.y - 5, op.x + op.w, op.y + op.h}), qv::pdf::Fill{color});
          s.pop();
          break;
        case Op::GroupFill:
          s.push_opacity(0.5f);
          s.fill_path(path, qv::pdf::Fill{color});
          s.pop();
          break;
      }
    }
  }
  auto bytes = std::move(doc).finish();
  return bytes ? bytes->size() : 0;
}

void cairo_path(cairo_t* cr, const Op& op) {
  cairo_move_to(cr, op.x, op.y);
  if (op.curved) {
    cairo_curve_to(cr, op.x + op.w, op.y - op.h / 2, op.x + op.w, op.y + op.h, op.x + op.w / 2, op.y + op.h);
    cairo_curve_to(cr, op.x, op.y + op.h, op.x - op.w / 3, op.y + op.h / 2, op.x, op.y);
  } else {
    cairo_line_to(cr, op.x + op.w, op.y);
    cairo_line_to(cr, op.x + op.w, op.y + op.h);
    cairo_line_to(cr, op.x, op.y + op.h);
  }
  if (op.kind != Op::Stroke) cairo_close_path(cr);
}

cairo_status_t count_bytes(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<std::size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

std::size_t write_with_cairo() {
  std::size_t written = 0;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(count_bytes, &written, 595, 842);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Benchmark");
  cairo_t* cr = cairo_create(surface);
  const auto& ops = page_ops();
  for (int p = 0; p < kPages; ++p) {
    for (const Op& op : ops) {
      cairo_set_source_rgb(cr, op.r / 255.0, op.g / 255.0, op.b / 255.0);
      switch (op.kind) {
        case Op::Fill:
          cairo_path(cr, op);
          cairo_fill(cr);
          break;
        case Op::Stroke:
          cairo_set_line_width(cr, op.width);
          cairo_path(cr, op);
          cairo_stroke(cr);
          break;
        case Op::ClipFill:
          cairo_save(cr);
          cairo_path(cr, op);
          cairo_clip(cr);
          cairo_rectangle(cr, op.x - 5, op.y - 5, op.w + 5, op.h + 5);
          cairo_fill(cr);
          cairo_restore(cr);
          break;
        case Op::GroupFill:
          cairo_push_group(cr);
          cairo_path(cr, op);
          cairo_fill(cr);
          cairo_pop_group_to_source(cr);
          cairo_paint_with_alpha(cr, 0.5);
          break;
      }
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return written;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of every thread of this process so far (the writer's deflating threads end with
// the document, so a write's time is whole once it returns).
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_WriterBesideCairo(benchmark::State& state) {
  double ours = 0, theirs = 0, our_cpu = 0, their_cpu = 0;
  std::size_t our_bytes = 0, their_bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = process_cpu_seconds();
    our_bytes = write_with_writer();
    const double mine = seconds_since(t0);
    ours += mine;
    our_cpu += process_cpu_seconds() - c0;
    t0 = std::chrono::steady_clock::now();
    c0 = process_cpu_seconds();
    their_bytes = write_with_cairo();
    theirs += seconds_since(t0);
    their_cpu += process_cpu_seconds() - c0;
    state.SetIterationTime(mine);
  }
  const double n = double(state.iterations());
  state.counters["writer_s"] = ours / n;
  state.counters["cairo_s"] = theirs / n;
  state.counters["ratio"] = ours / theirs;
  state.counters["writer_cpu_s"] = our_cpu / n;
  state.counters["cairo_cpu_s"] = their_cpu / n;
  state.counters["cpu_ratio"] = our_cpu / their_cpu;
  state.counters["writer_MiB"] = double(our_bytes) / (1 << 20);
  state.counters["cairo_MiB"] = double(their_bytes) / (1 << 20);
}
BENCHMARK(BM_WriterBesideCairo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The peak resident memory one write adds, in a forked child.
double peak_mib(const std::function<std::size_t()>& write) {
  return qv::bench::in_child<double>([&]() -> std::optional<double> {
           rusage before{};
           getrusage(RUSAGE_SELF, &before);
           const std::size_t n = write();
           rusage after{};
           getrusage(RUSAGE_SELF, &after);
           return n > 0 ? double(after.ru_maxrss - before.ru_maxrss) / 1024.0 : -1;
         })
      .value_or(-1);
}

void BM_WriterBesideCairoPeakMemory(benchmark::State& state) {
  page_ops();  // made before the children fork, so neither counts it
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours = peak_mib(write_with_writer);
    theirs = peak_mib(write_with_cairo);
    if (ours < 0 || theirs < 0) state.SkipWithError("child failed");
  }
  state.counters["writer_peak_MiB"] = ours;
  state.counters["cairo_peak_MiB"] = theirs;
}
BENCHMARK(BM_WriterBesideCairoPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
