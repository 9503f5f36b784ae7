// The style commands on large texts, run through Session::execute as the interface runs them (Smart
// Text Reflow off, so the command alone is timed): "style.character.apply" over a selection crossing
// 10,000 runs (aim: 5 ms), "style.paragraph.apply" with clearOverrides over a 300-paragraph story
// (aim: 5 ms), and "style.paragraph.delete" in a 300-page book (aim: 100 ms): 100,000 words, each its
// own run (one in ten with overrides), in 2,500 paragraphs of the deleted style, 200 tables of 5 × 4
// cells and 2,000 footnotes, as the native format's story benchmark builds it. And the colour commands:
// "object.color" on 1,000 items (aim: 5 ms) and "swatch.addToSwatches" renaming an unnamed colour used
// by 10,000 runs and every table cell of that book (aim: 100 ms). Every iteration starts from the same
// document.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

constexpr std::string_view kStyleBenchWords[] = {"the", "of", "composition", "and", "à", "page", "margin", "in",
                                                 "frame", "leading", "café", "—", "line", "hyphenation", "glyph"};

// A document of `pages` pages, each with a text frame threaded through story 1, which is `story`;
// paragraph style "Body" and character style "Em".
Document style_bench_doc(Story story, std::size_t pages) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::uint64_t next = 100;
  for (std::size_t p = 0; p < pages; ++p) {
    Spread s;
    s.id = SpreadId{next++};
    Page page;
    page.id = PageId{next++};
    page.width = 595.28;
    page.height = 841.89;
    s.pages.push_back(page);
    layout_pages(s.pages);
    Item frame(ItemId{next}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{56, 56, 538, 785}));
    frame.content = TextFrame{StoryId{1}, TextFrameOptions{}};
    story.frames.edit().push_back(ItemId{next++});
    s.items.push_back(share(std::move(frame)));
    doc.spreads.push_back(share(std::move(s)));
  }
  doc.next_id = next + 10'000;
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  styles::Styles& set = doc.styles_mut();
  set.paragraph.emplace_back().name = "Body";
  set.character.emplace_back().name = "Em";
  return doc;
}

// `words` words in paragraphs of `per_para`, each word (with the space or line feed before it) its own
// run, alternate runs in "Em" and every tenth with an override, so no two runs merge; every paragraph
// in "Body" with overrides. With `book`: a 5 × 4 table after every twelfth paragraph (200 at most) and
// a footnote of 15 words after every 50th word.
Story style_bench_story(std::size_t words, std::size_t per_para, bool book) {
  Story s(StoryId{1});
  s.text.clear();
  s.paras.clear();
  s.chars.clear();
  ParaFormat body;
  body.style = "Body";
  body.para.edit().space_before = 3;
  body.chars.edit().size = 11;
  std::string table_mark, note_mark;
  utf8::append(table_mark, story::TABLE_MARK);
  utf8::append(note_mark, story::FOOTNOTE_MARK);
  std::uint64_t table_id = 1'000'000;
  std::size_t pick = 0;
  const auto word = [&] { return kStyleBenchWords[(pick++ * 7) % std::size(kStyleBenchWords)]; };
  const auto run = [&](std::size_t len, std::size_t i) {
    CharRun r;
    r.len = len;
    r.style = i % 2 ? "[None]" : "Em";
    if (i % 10 == 0) r.over.edit().tracking = 10;
    s.chars.push_back(std::move(r));
  };
  for (std::size_t w = 0; w < words; ++w) {
    const std::size_t start = s.text.size();
    if (w % per_para == 0) {
      if (w) s.text += '\n';
      s.paras.push_back(body);
      if (book && w && (w / per_para) % 12 == 0 && s.tables.size() < 200) {
        s.text += table_mark + "\n";
        s.paras.back().table = table_id;
        s.paras.push_back(body);
        Table t = Table::new_(table_id, 4, 4, 1, 0, 400);
        for (std::size_t c = 0; c < t.cells.size(); ++c) {
          t.cells[c].text = Story::with_text(StoryId{}, std::string(word()) + " " + std::to_string(c), body);
        }
        s.tables.edit().insert_or_assign(table_id, share(std::move(t)));
        ++table_id;
      }
    } else {
      s.text += ' ';
    }
    s.text += word();
    if (book && w % 50 == 49) {
      s.text += note_mark;
      std::string note;
      for (int i = 0; i < 15; ++i) (note += i ? " " : "") += word();
      s.notes.edit().push_back(share(Footnote{s.notes.size() + 1, Story::with_text(StoryId{}, note, body)}));
    }
    run(s.text.size() - start, w);
  }
  return s;
}

std::unique_ptr<Session> style_bench_session(Document doc, bool whole_story) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  DocState& d = *s->active_doc();
  const std::uint64_t length = d.document->story(StoryId{1})->text.size();
  if (whole_story) d.selection.text = TextSel{StoryId{1}, 0, length, ItemId{102}, std::nullopt};
  return s;
}

// Runs `name` with `params` from the same document every iteration; fails the benchmark on an error.
void style_bench_run(benchmark::State& state, Session& s, std::string_view name, std::string_view params) {
  DocState& d = *s.active_doc();
  const DocPtr start = d.document;
  const Selection selection = d.selection;
  const json::Value p = json::parse(params).value();
  for (auto _ : state) {
    const EngineResult<json::Value> r = s.execute(name, p);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    state.PauseTiming();
    d.document = start;
    d.selection = selection;
    d.history = History{};
    s.command_log = CommandLog();
    state.ResumeTiming();
  }
}

void BM_CharacterApply10000Runs(benchmark::State& state) {
  auto s = style_bench_session(style_bench_doc(style_bench_story(10'000, 40, false), 1), true);
  state.counters["runs"] = double(s->active_doc()->document->story(StoryId{1})->chars.size());
  style_bench_run(state, *s, "style.character.apply", R"({"name": "Em"})");
}
BENCHMARK(BM_CharacterApply10000Runs)->Unit(benchmark::kMillisecond);

void BM_ParagraphApplyClear300Paragraphs(benchmark::State& state) {
  auto s = style_bench_session(style_bench_doc(style_bench_story(12'000, 40, false), 1), true);
  state.counters["paragraphs"] = double(s->active_doc()->document->story(StoryId{1})->paras.size());
  style_bench_run(state, *s, "style.paragraph.apply", R"({"name": "[Basic Paragraph]", "clearOverrides": true})");
}
BENCHMARK(BM_ParagraphApplyClear300Paragraphs)->Unit(benchmark::kMillisecond);

void BM_ParagraphDelete300Pages(benchmark::State& state) {
  auto s = style_bench_session(style_bench_doc(style_bench_story(100'000, 40, true), 300), false);
  const Story& story = *s->active_doc()->document->story(StoryId{1});
  state.counters["paragraphs"] = double(story.paras.size());
  state.counters["tables"] = double(story.tables.size());
  state.counters["notes"] = double(story.notes.size());
  style_bench_run(state, *s, "style.paragraph.delete", R"({"name": "Body"})");
}
BENCHMARK(BM_ParagraphDelete300Pages)->Unit(benchmark::kMillisecond);

// 1,000 rectangles on one spread, all selected: each iteration colours their fills.
void BM_ObjectColor1000Items(benchmark::State& state) {
  Document doc = style_bench_doc(style_bench_story(10, 10, false), 1);
  Spread& spread = make_mut(doc.spreads[0]);
  std::vector<ItemId> ids;
  for (std::uint64_t k = 0; k < 1000; ++k) {
    const double x = double(k % 40) * 12, y = double(k / 40) * 12;
    Item it(ItemId{50'000 + k}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 10, y + 10}));
    spread.items.push_back(share(std::move(it)));
    ids.push_back(ItemId{50'000 + k});
  }
  doc.next_id = 60'000;
  auto s = style_bench_session(std::move(doc), false);
  s->active_doc()->selection.items = ids;
  style_bench_run(state, *s, "object.color", R"({"color": [255, 128, 0]})");
}
BENCHMARK(BM_ObjectColor1000Items)->Unit(benchmark::kMillisecond);

// The book with one run in ten and every cell filled with an unnamed colour, renamed by Add to
// Swatches.
void BM_AddToSwatchesRename300Pages(benchmark::State& state) {
  Story story = style_bench_story(100'000, 40, true);
  for (std::size_t i = 0; i < story.chars.size(); i += 10) story.chars[i].over.edit().fill = "R=255 G=128 B=0";
  for (auto& [key, table] : story.tables.edit()) {
    for (Cell& cell : make_mut(table).cells) cell.fill = "R=255 G=128 B=0";
  }
  Document doc = style_bench_doc(std::move(story), 300);
  doc.swatches.push_back(Swatch{"R=255 G=128 B=0", SwatchValue::Color{Color::rgb(1, 128.0f / 255, 0), ColorType::Process},
                                false, false, true});
  auto s = style_bench_session(std::move(doc), false);
  style_bench_run(state, *s, "swatch.addToSwatches", R"({"swatch": "R=255 G=128 B=0", "name": "Orange"})");
}
BENCHMARK(BM_AddToSwatchesRename300Pages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
