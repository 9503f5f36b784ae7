// Right-to-left interface text and icons, with the interface fonts: the right-to-left test on ASCII
// (aim 2 GB/s, a 30-byte label under 50 ns), a cached layout found again (aim under 5 us), a frame of
// 300 right-to-left labels (aim under 1.5 ms), a 200-cluster Arabic paragraph broken at a width afresh
// (aim under 5 ms; beside the breaker that measures every line, which the width bound spares), a
// megabyte of Arabic laid out once, and a frame's worth of 150 icons (aim under 0.5 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/detail/rtl_layout.hpp"
#include "kit/icons.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"

namespace {

using namespace qv::ui;

RawInput rtl_bench_input() {
  RawInput in;
  in.screen_rect = {{0, 0}, {1440, 900}};
  return in;
}

struct Interface {
  Context ctx;
  Interface() {
    theme::install_fonts(ctx, "ar");
    theme::apply(ctx, Tokens::for_brightness(Brightness::Dark));
    ctx.begin_pass(rtl_bench_input());
  }
  ~Interface() { ctx.end_pass(); }
};

void BM_MayHaveRtlAscii(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'e');
  for (auto _ : state) benchmark::DoNotOptimize(rtl::may_have_rtl(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MayHaveRtlAscii)->Arg(30)->Arg(1 << 20);

const std::vector<std::string>& arabic_labels() {
  static const std::vector<std::string> labels = [] {
    const char* words[] = {"\u0645\u0644\u0641", "\u062a\u062e\u0637\u064a\u0637", "\u0625\u063a\u0644\u0627\u0642",
                           "\u062a\u062c\u0645\u064a\u0639", "\u0623\u0639\u0645\u062f\u0629", "\u0643\u062a\u0627\u0628",
                           "\u0627\u0644\u0635\u0641\u062d\u0629", "\u0645\u0633\u062a\u0646\u062f"};
    std::vector<std::string> out;
    for (int i = 0; i < 300; ++i) {
      out.push_back(std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i));
    }
    return out;
  }();
  return labels;
}

void BM_CachedRtlLayout(benchmark::State& state) {
  Interface ui;
  const LayoutJob job = LayoutJob::simple(arabic_labels()[7], FontId{11, FontFamily::proportional()},
                                          Color32::from_gray(216), 200.0f);
  const GalleyPtr first = rtl::layout(ui.ctx, job);
  for (auto _ : state) {
    LayoutJob copy = job;  // callers build their job each frame
    benchmark::DoNotOptimize(rtl::layout(ui.ctx, std::move(copy)));
  }
  if (rtl::layout(ui.ctx, job) != first) state.SkipWithError("the cache handed out another layout");
}
BENCHMARK(BM_CachedRtlLayout);

// One frame: 300 labels, found in the cache after the first frame.
void BM_FrameOf300RtlLabels(benchmark::State& state) {
  Context ctx;
  theme::install_fonts(ctx, "ar");
  theme::apply(ctx, Tokens::for_brightness(Brightness::Dark));
  const auto frame = [&] {
    ctx.begin_pass(rtl_bench_input());
    ctx.root_ui([&](Rect) {
      for (const std::string& label : arabic_labels()) rtl::label(ctx, label);
    });
    ctx.end_pass();
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_FrameOf300RtlLabels)->Unit(benchmark::kMicrosecond);

// The same frame with 300 empty labels' worth of frame around them, to subtract.
void BM_FrameOf300LatinLabels(benchmark::State& state) {
  Context ctx;
  theme::install_fonts(ctx, "");
  theme::apply(ctx, Tokens::for_brightness(Brightness::Dark));
  std::vector<std::string> labels;
  for (int i = 0; i < 300; ++i) labels.push_back("Paragraph Style Options " + std::to_string(i));
  const auto frame = [&] {
    ctx.begin_pass(rtl_bench_input());
    ctx.root_ui([&](Rect) {
      for (const std::string& label : labels) rtl::label(ctx, label);
    });
    ctx.end_pass();
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_FrameOf300LatinLabels)->Unit(benchmark::kMicrosecond);

// A paragraph of 200 grapheme clusters of Arabic words broken at 150 points, laid out without the
// cache: with the width bound, and measuring every line as the breaker is specified.
void BM_ArabicParagraphMiss(benchmark::State& state, bool every_line) {
  Interface ui;
  // Every character of these words is a cluster of its own: 200 of them.
  const std::string words = "\u0645\u0633\u062a\u0646\u062f \u062c\u062f\u064a\u062f \u0644\u0644\u0635\u0641\u062d\u0629 ";
  std::string text;
  for (std::size_t clusters = 0; clusters + 18 <= 200; clusters += 18) text += words;
  text += "\u0645\u0633";
  LayoutJob job = LayoutJob::simple(text, FontId{11, FontFamily::proportional()}, Color32::from_gray(216), 150.0f);
  std::size_t rows = 0;
  for (auto _ : state) {
    const GalleyPtr g = detail::lay_out_rtl(ui.ctx, job, every_line);
    rows = g->rows.size();
    benchmark::DoNotOptimize(g);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(BM_ArabicParagraphMiss, bounded, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ArabicParagraphMiss, every_line, true)->Unit(benchmark::kMicrosecond);

// A megabyte of Arabic words wrapped at 1,000 points, laid out once (texts past the cache's limits
// are kept in a memo of their own, so this is a first frame's cost), and cut to one row of 300.
void BM_MegabyteOfArabic(benchmark::State& state, bool truncated) {
  Interface ui;
  const std::string words = "\u0645\u0633\u062a\u0646\u062f \u062c\u062f\u064a\u062f \u0644\u0627 (\u0661\u0662) ";
  std::string text;
  while (text.size() < (1u << 20)) text += words;
  const FontId font{11, FontFamily::proportional()};
  for (auto _ : state) {
    LayoutJob job = LayoutJob::simple(text, font, Color32::from_gray(216), 1000.0f);
    if (truncated) job.wrap = TextWrapping::truncate_at_width(300.0f);
    benchmark::DoNotOptimize(rtl::layout_uncached(ui.ctx, std::move(job)));
  }
}
BENCHMARK_CAPTURE(BM_MegabyteOfArabic, wrapped, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_MegabyteOfArabic, truncated, true)->Unit(benchmark::kMillisecond)->Iterations(3);

// 150 icons of the catalogue at 16 points into the window's draw list.
void BM_Paint150Icons(benchmark::State& state) {
  Context ctx;
  theme::install_fonts(ctx, "");
  const auto names = icons::names();
  const auto frame = [&] {
    ctx.begin_pass(rtl_bench_input());
    ctx.root_ui([&](Rect) {
      DrawListPainter p = ctx.painter();
      for (int i = 0; i < 150; ++i) {
        const float x = static_cast<float>(i % 30) * 24.0f, y = static_cast<float>(i / 30) * 24.0f;
        icons::paint(p, Rect::from_min_size({x, y}, {16, 16}), names[static_cast<std::size_t>(i) % names.size()],
                     Color32::from_gray(200));
      }
    });
    ctx.end_pass();
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_Paint150Icons)->Unit(benchmark::kMicrosecond);

// The frame around them alone.
void BM_EmptyFrame(benchmark::State& state) {
  Context ctx;
  theme::install_fonts(ctx, "");
  const auto frame = [&] {
    ctx.begin_pass(rtl_bench_input());
    ctx.root_ui([&](Rect) {});
    ctx.end_pass();
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
