// The style dialogs: one frame of the host with Paragraph Style Options open over a document of 1,000
// paragraph styles, per page (aim under 1 ms; a section's page, aim under 0.3 ms beside the General
// page), next_style_name over 10,000 styles (aim under 1 ms), and the summary of a character style
// setting all 61 attributes (aim under 50 µs).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "doc/attrs/char.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/state.hpp"

namespace {

using namespace qv;

// The active document given `count` more paragraph and character styles, each based on the one before.
void add_styles(Session& session, int count) {
  auto document = std::make_shared<Document>(*session.active_doc()->document);
  auto styles = std::make_shared<styles::Styles>(document->styles_or_default());
  for (int i = 0; i < count; ++i) {
    styles::ParagraphStyle& p = styles->paragraph.emplace_back();
    p.name = "Paragraph Style " + std::to_string(i + 1);
    if (i) p.based_on = "Paragraph Style " + std::to_string(i);
    (void)p.chars.set_json("size", json::Value(10 + i % 7));
    styles::CharacterStyle& c = styles->character.emplace_back();
    c.name = "Character Style " + std::to_string(i + 1);
    if (i) c.based_on = "Character Style " + std::to_string(i);
  }
  document->styles = styles;
  session.active_doc()->document = document;
}

constexpr const char* kPages[] = {"general", "chars", "rules", "color", "indents"};

// Host frames with the dialog open on the 500th style, its page by range(1) (kPages), 1,000 styles;
// range(0) 1 for the character dialog.
void BM_StyleDialogFrame(benchmark::State& state) {
  Session session;
  (void)session.execute("file.new", json::Object());
  add_styles(session, 1000);
  ui::DesignApp app(session, {});
  const bool character = state.range(0) != 0;
  const char* page = kPages[state.range(1)];
  const auto open = [&] {
    ui::dialogs::open_style_options(app, !character, character ? "Character Style 500" : "Paragraph Style 500");
    app.ui_state.dialog->set("section", json::Value(page));
  };
  bench::Frames f;
  f.app.fn = [&](ui::Context& c, ui::Rect) {
    if (!app.ui_state.dialog) open();
    ui::dialogs::show(app, c);
  };
  for (int i = 0; i < 5; ++i) f.frame();
  for (auto _ : state) f.frame();
  state.SetLabel(std::string(character ? "character " : "paragraph ") + page);
}
BENCHMARK(BM_StyleDialogFrame)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMicrosecond);

void BM_NextStyleName(benchmark::State& state) {
  styles::Styles styles;
  for (int i = 0; i < state.range(0); ++i) styles.paragraph.emplace_back().name = "Paragraph Style " + std::to_string(i + 1);
  std::string name;
  for (auto _ : state) {
    name = ui::dialogs::next_style_name(styles, true);
    benchmark::DoNotOptimize(name);
  }
  state.SetLabel(name);
}
BENCHMARK(BM_NextStyleName)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The summary of a style that sets every character attribute, with one edited field over it.
void BM_SettingsSummary(benchmark::State& state) {
  const json::Value own = attrs::CharProps().serialize();
  ui::Dialog d;
  d.set("c.size", json::Value(14.5));
  std::size_t length = 0;
  for (auto _ : state) {
    const std::string line = ui::dialogs::settings_summary("", own, d, "[None]");
    length = line.size();
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["attributes"] = static_cast<double>(own.if_object() ? own.if_object()->size() : 0);
  state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_SettingsSummary)->Unit(benchmark::kMicrosecond);

}  // namespace
