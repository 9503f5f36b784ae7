// The page and edit commands on large documents, run through Session::execute as the interface runs
// them: "layout.pages.insert" of 9,999 pages into a 10-page document (aim: 1 s, the document
// repaginated once, not per page), "edit.selectAll" over a spread of 10,000 items (aim: 10 ms), and
// the clip document of 500 items showing 100 stories in a 300-page document (aim: 5 ms); and the
// paste commands: "edit.pasteInto" of 200 items into a frame in a turned group (aim: 10 ms), a
// formatted paste of a 100 KB range holding 200 footnotes into a story threaded through 300 pages
// (aim: 20 ms), "anchored.list" of 1,000 anchored objects (aim: 2 ms) and a text pasted as a new text
// frame fitted to its text (aim: 5 ms, the text composed twice).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/anchored/commands.hpp"
#include "engine/edit/commands.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

Item edit_bench_box(std::uint64_t id, double x, double y) {
  return Item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{x, y, x + 20, y + 20}));
}

// `pages` single-page spreads of A4; on each page `boxes` rectangles and, with `frames`, a text frame
// (ids 1,000,000 + page). Frames take stories in turn: page p shows story 1 + p mod `stories`, so each
// story is threaded through pages / stories frames.
Document edit_bench_doc(std::size_t pages, std::size_t boxes, bool frames, std::size_t stories) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  std::uint64_t id = 10;
  std::vector<std::vector<ItemId>> threads(stories);
  for (std::size_t p = 0; p < pages; ++p) {
    Spread s;
    s.id = SpreadId{id++};
    Page page;
    page.id = PageId{id++};
    page.width = 595.28;
    page.height = 841.89;
    s.pages.push_back(page);
    layout_pages(s.pages);
    for (std::size_t b = 0; b < boxes; ++b) {
      s.items.push_back(share(edit_bench_box(id++, double(b % 20) * 25, double(b / 20 % 30) * 25)));
    }
    if (frames) {
      Item frame(ItemId{1'000'000 + p}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{50, 50, 500, 800}));
      frame.content = TextFrame{StoryId{1 + p % stories}, TextFrameOptions{}};
      threads[p % stories].push_back(frame.id);
      s.items.push_back(share(std::move(frame)));
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  for (std::size_t k = 0; k < stories && frames; ++k) {
    Story story = Story::with_text(StoryId{1 + k}, "A paragraph of text in story " + std::to_string(k) + ".\n"
                                                   "And a second one, a little longer than the first.", ParaFormat{});
    story.frames = threads[k];
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
  }
  doc.next_id = 2'000'000;
  return doc;
}

std::unique_ptr<Session> edit_bench_session(Document doc) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Up to the most pages a document holds (9,999).
void BM_InsertPages9989Into10(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(10, 5, false, 0));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"count": 9989, "after": 4})");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("layout.pages.insert", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InsertPages9989Into10)->Unit(benchmark::kMillisecond);

void BM_SelectAll10000Items(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(1, 10'000, false, 0));
  const json::Value params = *json::parse("{}");
  for (auto _ : state) {
    auto r = s->execute("edit.selectAll", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["selected"] = double(s->active_doc()->selection.items.size());
}
BENCHMARK(BM_SelectAll10000Items)->Unit(benchmark::kMillisecond);

// Every item of a spread selected and deleted, as Select All and Delete do: one walk over the
// document, not one search per item (10,000 items took 63 ms and 30,000 0.5 s when each was looked
// up and taken out of its list alone).
void BM_SelectAllAndClear(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(1, std::size_t(state.range(0)), false, 0));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse("{}");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    (void)s->execute("edit.selectAll", params);
    auto r = s->execute("edit.clear", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["left"] = double(s->active_doc()->document->spreads.front()->items.size());
}
BENCHMARK(BM_SelectAllAndClear)->Arg(1000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// 300 pages of five boxes and a frame (1,800 items, 100 stories of three frames each); the selection
// is every frame and 200 boxes: 500 items showing all 100 stories.
void BM_ClipDoc500Items100Stories(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(300, 5, true, 100));
  const Document& doc = *s->active_doc()->document;
  std::vector<ItemId> selected;
  for (std::size_t p = 0; p < 300; ++p) {
    selected.push_back(ItemId{1'000'000 + p});
    if (p < 200) selected.push_back(doc.spreads[p]->items.front()->id);
  }
  s->active_doc()->selection.items = selected;
  std::size_t stories = 0;
  for (auto _ : state) {
    EngineResult<Document> clip = cmd::edit::clip_doc(*s);
    if (!clip) state.SkipWithError(clip.error().message().c_str());
    stories = clip->stories.size();
    benchmark::DoNotOptimize(clip);
  }
  state.counters["items"] = double(selected.size());
  state.counters["stories"] = double(stories);
}
BENCHMARK(BM_ClipDoc500Items100Stories)->Unit(benchmark::kMillisecond);

// The 200 boxes of a page copied, then pasted into an empty frame inside a group turned by 30° and
// scaled, which overlaps none of them: the copies are re-expressed in the frame's coordinates and
// centred on it.
void BM_PasteInto200ItemsTurnedGroup(benchmark::State& state) {
  Document doc = edit_bench_doc(1, 200, false, 0);
  Item frame(ItemId{5'000'001}, LayerId{1}, Shape::rectangle, shapes::rectangle(Rect{0, 0, 200, 100}));
  Item group(ItemId{5'000'000}, LayerId{1}, Shape::group, PathData{});
  group.content = Content::Group({share(std::move(frame))});
  group.xf = Affine::translate(300, 1200) * Affine::rotate(0.5235987755982988) * Affine::scale(1.5, 0.75);
  make_mut(doc.spreads.front()).items.push_back(share(std::move(group)));
  auto s = edit_bench_session(std::move(doc));
  for (const Shared<Item>& it : s->active_doc()->document->spreads.front()->items) {
    if (it->id != ItemId{5'000'000}) s->active_doc()->selection.items.push_back(it->id);
  }
  s->clipboard = std::make_shared<const Document>(cmd::edit::clip_doc(*s).value());
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"id": 5000001})");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("edit.pasteInto", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PasteInto200ItemsTurnedGroup)->Unit(benchmark::kMillisecond);

// A 100 KB range of text with 200 footnotes in the text clip, pasted with its formatting at a caret in
// the middle of a story of about 300 KB threaded through the frames of 300 pages.
void BM_PasteFormatted100KBWith200Notes(benchmark::State& state) {
  Document doc = edit_bench_doc(300, 0, true, 1);
  std::string body;
  while (body.size() < 300'000) body += "Words of a long story set across three hundred pages of a book.\n";
  (void)doc.set_story_text(StoryId{1}, body);
  auto s = edit_bench_session(std::move(doc));
  std::string copied;
  while (copied.size() < 100'000) copied += "A copied paragraph with a note to hang on it, and more words.\n";
  Story clip = Story::with_text(StoryId{}, copied, ParaFormat{});
  for (std::size_t k = 0; k < 200; ++k) clip.insert_note(copied.size() - k * 480 - 2, "The note's text.", ParaFormat{});
  s->text_clipboard = TextClip{share(std::move(clip)), copied, {}};
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse("{}");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    s->active_doc()->selection = Selection{};
    s->active_doc()->selection.text = TextSel{StoryId{1}, 150'000, 150'000, std::nullopt, std::nullopt};
    auto r = s->execute("edit.paste", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PasteFormatted100KBWith200Notes)->Unit(benchmark::kMillisecond);

// A 32-bit FNV-1a digest of the compact text of an answer, shown beside the timing so that a change
// made for speed can show its answers unchanged.
double edit_bench_digest(const json::Value& v) {
  std::uint32_t h = 2166136261u;
  for (const char c : json::to_compact(v).value_or("")) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return double(h);
}

void BM_AnchoredList1000(benchmark::State& state) {
  Document doc = edit_bench_doc(1, 0, true, 1);
  std::vector<Item> items;
  for (std::uint64_t k = 0; k < 1000; ++k) items.push_back(edit_bench_box(3'000'000 + k, 0, 0));
  (void)cmd::anchored::anchor_items(doc, StoryId{1}, 10, std::move(items), AnchorPosition{});
  auto s = edit_bench_session(std::move(doc));
  const json::Value params = *json::parse("{}");
  std::size_t listed = 0;
  for (auto _ : state) {
    auto r = s->execute("anchored.list", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    listed = r->if_array()->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["listed"] = double(listed);
  state.counters["digest"] = edit_bench_digest(*s->execute("anchored.list", params));
}
BENCHMARK(BM_AnchoredList1000)->Unit(benchmark::kMillisecond);

// "anchored.insert" of `n` items named in one list, every fourth pair a group named after the member
// named before it, as the document's items lie on one spread: one walk finds them all and one pass
// takes them off the page. The digest covers the story's text and every anchored item's id and
// transform.
void BM_AnchoredInsertMany(benchmark::State& state) {
  const std::size_t n = std::size_t(state.range(0));
  Document doc = edit_bench_doc(1, 0, true, 1);
  std::string ids;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t id = 3'000'000 + 2 * k;
    Item box = edit_bench_box(id, double(k % 20) * 25, double(k / 20 % 30) * 25);
    if (k % 4 == 0) {
      Item group(ItemId{id + 1}, LayerId{1}, Shape::group, PathData{});
      group.content = Content::Group({share(std::move(box)), share(edit_bench_box(id + 3'000'000, 5, 5))});
      group.xf = Affine::translate(3, 4);
      make_mut(doc.spreads.front()).items.push_back(share(std::move(group)));
      ids += (ids.empty() ? "" : ",") + std::to_string(id) + "," + std::to_string(id + 1);
    } else {
      make_mut(doc.spreads.front()).items.push_back(share(std::move(box)));
      ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
  }
  doc.next_id = 9'000'000;
  auto s = edit_bench_session(std::move(doc));
  const DocPtr start = s->active_doc()->document;
  const json::Value params = *json::parse(R"({"story": 1, "pos": 0, "ids": [)" + ids + "]}");
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    auto r = s->execute("anchored.insert", params);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  const Story& story = *s->active_doc()->document->story(StoryId{1});
  std::uint32_t h = 2166136261u;
  const auto mix = [&](std::string_view bytes) {
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  };
  mix(story.text);
  for (const Shared<AnchoredObject>& o : story.objects) {
    o->item.walk([&](const Item& it) {
      mix(std::to_string(it.id.value));
      for (const double v : {it.xf.a, it.xf.b, it.xf.c, it.xf.d, it.xf.e, it.xf.f}) mix(std::to_string(v));
    });
  }
  state.counters["objects"] = double(story.objects.size());
  state.counters["digest"] = double(h);
}
BENCHMARK(BM_AnchoredInsertMany)->Arg(1000)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A copied story of `n` footnotes made fit for a table cell (its tables, notes and the like taken
// out), as a formatted paste into a cell does: one pass over the text (10,000 notes took 33 ms and
// 30,000 0.28 s when each marker was deleted alone).
void BM_StripObjects(benchmark::State& state) {
  std::string text;
  for (std::int64_t k = 0; k < state.range(0); ++k) text += "n\xEE\x80\x8A ";
  Story noted = Story::with_text(StoryId{9}, text, ParaFormat{});
  noted.fix_notes();
  for (auto _ : state) {
    Story out = cmd::edit::strip_objects(noted);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StripObjects)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A two-line text pasted with no insertion point: a frame on the margin area of the first page, its
// text composed, the frame shrunk and the text composed again. Each round's text differs, so no
// composition comes from the cache.
void BM_PasteTextFrameFitted(benchmark::State& state) {
  auto s = edit_bench_session(edit_bench_doc(3, 5, false, 0));
  const DocPtr start = s->active_doc()->document;
  std::uint64_t round = 0;
  for (auto _ : state) {
    s->active_doc()->document = start;
    s->active_doc()->history = History{};
    s->active_doc()->selection = Selection{};
    json::Object params;
    params.insert_or_assign("text", json::Value("A pasted paragraph of text, round " + std::to_string(++round) +
                                                ",\r\nand a second line."));
    auto r = s->execute("edit.paste", json::Value(std::move(params)));
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
  // The frame as fitted: a margin area of 842 points shrunk to two lines.
  const Item* frame = s->active_doc()->document->item(ItemId{2'000'001});
  state.counters["height"] = frame ? frame->bounds().height() : -1;
}
BENCHMARK(BM_PasteTextFrameFitted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
