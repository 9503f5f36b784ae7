// The text formatting commands with their undo step: "type.bold" and "type.changeCase" over the
// selected frame of the 300-page story (its whole text; aim 30 ms each), "type.sizeUp" and
// "type.openType" at a caret (aim 1 ms), "type.fillWithPlaceholder" of an empty A4 frame, composed
// in the compiled-in fonts (aim 300 ms), and change case over one paragraph of 10^3 to 10^6
// ligatures or combining marks, which must grow linearly; "font.list" (aim 200 ms) and
// "font.replace" (aim 100 ms with its undo step) over a 1,000-page document whose every fifth
// paragraph is set in a composite font and every third in Inter.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "compose/cache.hpp"
#include "engine/session.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

json::Value format_params(std::string_view text) { return json::parse(text).value(); }

// A session over `doc`, the document put back after each run so every iteration does the same work.
struct Formatting {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  DocPtr start;

  explicit Formatting(Document doc) {
    fonts::FontDb::global();
    session->cache = std::make_shared<compose::cache::Cache>();
    session->add_document(DocState(std::move(doc), std::nullopt));
    start = session->active_doc()->document;
  }

  void run(benchmark::State& state, std::string_view name, const json::Value& params) {
    const Selection selection = session->active_doc()->selection;
    for (auto _ : state) {
      auto r = session->execute(name, params);
      if (!r) state.SkipWithError(r.error().message().c_str());
      benchmark::DoNotOptimize(r);
      state.PauseTiming();
      DocState& d = *session->active_doc();
      d.document = start;
      d.selection = selection;
      d.history = History{};
      session->typing_format.reset();
      state.ResumeTiming();
    }
  }
};

Formatting& format_book() {
  static Formatting f(bench::document(300, 6600, 0));
  return f;
}

void format_select_frame(Formatting& f) {
  DocState& d = *f.session->active_doc();
  d.selection = Selection{};
  d.selection.items = {f.start->story(StoryId{1})->frames[150]};
}

void format_caret(Formatting& f) {
  DocState& d = *f.session->active_doc();
  d.selection = Selection{};
  const std::uint64_t middle = f.start->story(StoryId{1})->text.size() / 2;
  d.selection.text = TextSel{StoryId{1}, middle, middle, f.start->story(StoryId{1})->frames[150], std::nullopt};
}

void BM_BoldSelectedFrame(benchmark::State& state) {
  Formatting& f = format_book();
  format_select_frame(f);
  f.run(state, "type.bold", format_params("{}"));
  state.counters["bytes"] = static_cast<double>(f.start->story(StoryId{1})->text.size());
}
BENCHMARK(BM_BoldSelectedFrame)->Unit(benchmark::kMillisecond);

void BM_ChangeCaseSelectedFrame(benchmark::State& state) {
  Formatting& f = format_book();
  format_select_frame(f);
  f.run(state, "type.changeCase", format_params(state.range(0) ? R"({"case": "title"})" : R"({"case": "upper"})"));
}
BENCHMARK(BM_ChangeCaseSelectedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SizeUpAtCaret(benchmark::State& state) {
  Formatting& f = format_book();
  format_caret(f);
  f.run(state, "type.sizeUp", format_params("{}"));
}
BENCHMARK(BM_SizeUpAtCaret)->Unit(benchmark::kMicrosecond);

void BM_FillPlaceholderA4(benchmark::State& state) {
  static Formatting f(bench::document(1, 0, 0));
  DocState& d = *f.session->active_doc();
  d.selection.items = {f.start->story(StoryId{1})->frames[0]};
  f.run(state, "type.fillWithPlaceholder", format_params("{}"));
  (void)f.session->execute("type.fillWithPlaceholder", format_params("{}"));
  state.counters["bytes"] = static_cast<double>(f.session->active_doc()->document->story(StoryId{1})->text.size());
}
BENCHMARK(BM_FillPlaceholderA4)->Unit(benchmark::kMillisecond);

void BM_OpenTypeAtCaret(benchmark::State& state) {
  Formatting& f = format_book();
  format_caret(f);
  f.run(state, "type.openType", format_params(R"({"feature": "smcp", "figures": "tabularOldstyle"})"));
}
BENCHMARK(BM_OpenTypeAtCaret)->Unit(benchmark::kMicrosecond);

Formatting& font_book() {
  static Formatting f([] {
    Document doc = bench::document(1000, 22'000, 0);
    attrs::CompositeFont mixed;
    mixed.name = "Mixed";
    mixed.entries = {{"base", "", "Source Serif 4", "Regular"}, {"vowels", "aeiou", "Source Sans 3", "Regular"},
                     {"digits", "0123456789", "Inter", "Regular"}};
    doc.styles_mut().composite_fonts.push_back(mixed);
    Story& story = *doc.story_mut(StoryId{1});
    const std::vector<TextRange> paras = story.para_ranges();
    for (std::size_t p = 0; p < paras.size(); ++p) {
      if (p % 5 == 0) {
        story.format_chars(paras[p].start, paras[p].end, [](CharFormat& c) { c.over.edit().font_family = std::string("CompositeFont/Mixed"); });
      } else if (p % 3 == 0) {
        story.format_chars(paras[p].start, paras[p].end, [](CharFormat& c) { c.over.edit().font_family = std::string("Inter"); });
      }
    }
    return doc;
  }());
  return f;
}

void BM_FontList(benchmark::State& state) {
  Formatting& f = font_book();
  f.run(state, "font.list", format_params("{}"));
  state.counters["rows"] = static_cast<double>(f.session->execute("font.list", format_params("{}"))->if_array()->size());
  state.counters["runs"] = static_cast<double>(f.start->story(StoryId{1})->chars.size());
}
BENCHMARK(BM_FontList)->Unit(benchmark::kMillisecond);

void BM_FontReplace(benchmark::State& state) {
  Formatting& f = font_book();
  f.run(state, "font.replace", format_params(R"({"family": "inter", "toFamily": "Source Sans 3", "toStyle": "Semibold"})"));
}
BENCHMARK(BM_FontReplace)->Unit(benchmark::kMillisecond);

// One paragraph of n ligatures (range 0: "ﬁ", upper case gives "FI") or n combining marks (1: no
// change) selected whole.
void BM_ChangeCaseHostile(benchmark::State& state) {
  std::string text;
  const char32_t c = state.range(1) ? U'\u0301' : U'\uFB01';
  for (std::int64_t i = 0; i < state.range(0); ++i) utf8::append(text, c);
  Document doc = bench::document(1, 0, 0);
  (void)doc.set_story_text(StoryId{1}, text);
  Formatting f(std::move(doc));
  DocState& d = *f.session->active_doc();
  d.selection.text = TextSel{StoryId{1}, 0, text.size(), std::nullopt, std::nullopt};
  f.run(state, "type.changeCase", format_params(R"({"case": "upper"})"));
  (void)f.session->execute("type.changeCase", format_params(R"({"case": "upper"})"));
  state.counters["bytes"] = static_cast<double>(f.session->active_doc()->document->story(StoryId{1})->text.size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChangeCaseHostile)
    ->ArgsProduct({{1000, 10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
