// Typing into a long story as the interface does: the book text (GPL-3 × N, bench/book_text.hpp)
// placed into a new A4 document with autoflow, the caret in the middle of the story, and the
// keystrokes run through Session::execute: "text.insert" of one letter, of a line feed (Enter) and
// "text.delete" backwards (Backspace), each with its undo step, and a letter and a Backspace by turns
// (each keystroke then unlike the one before it), at N = 20, 80 and 160 (159, 636 and about 1,270
// pages). Between two keystrokes the story is composed again outside the timing, as the
// canvas does on the next frame, so each keystroke meets the session in the state the interface
// leaves it in. Aim: the same time at every N, well within one frame (16 ms). The keystrokes come
// back to back, or paced: with the text's copy made ahead of the next keystroke ready before it
// (doc/story/tracked.hpp, detail::copy_text_ahead), as the 30 ms or more between two keystrokes of
// a person (an auto-repeat at 30 a second) give it, waited for outside the timing.
//
// The same keystrokes with nothing composed between them (a script's or a control client's typing),
// with the text written in place and copied, at N = 160.
//
// Typing into a cell the same way: a letter typed by "text.insert" into the middle cell of the middle
// row of a table of 20, 200 or 2,000 rows by 5 within a 300-paragraph story, the story composed again
// between keystrokes outside the timing. Aim: under 1 ms, flat in the table's rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "base/heap.hpp"
#include "book_document.hpp"
#include "book_text.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/marks.hpp"
#include "doc/tables/table.hpp"
#include "engine/history.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "format/container.hpp"
#include "story_document.hpp"

namespace qv {
namespace {

// The heap as the application sets it up: every edit copies megabytes, and with the default trim
// threshold each copy would be faulted in afresh. Set for the whole binary, before any benchmark runs.
[[maybe_unused]] const bool kAppHeap = heap::prefer_huge_pages();

// A session holding the placed book, its story composed once; `middle` is a character start half
// way through the text and `frame` the frame that shows it.
struct TypedBook {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  StoryId story;
  std::size_t middle = 0;
  ItemId frame;
  std::size_t pages = 0;
  DocPtr placed;

  explicit TypedBook(int repeats) {
    const std::optional<std::string> text = bench::book_text(bench::kBookTextPath, repeats);
    if (!text) return;
    fonts::FontDb::global();
    Document doc = bench::book_new_document();
    session->add_document(DocState(std::move(doc), std::nullopt));
    json::Object place;
    place.insert_or_assign("autoflow", json::Value(true));
    const auto result = place_text::place_text(
        *session, json::Value(std::move(place)), "book.txt",
        std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
    if (!result) return;
    story = StoryId{result->find("story")->as_u64().value_or(0)};
    DocState& d = *session->active_doc();
    d.history = History{};
    placed = d.document;
    const Document& placed_doc = *placed;
    for (const Shared<Spread>& s : placed_doc.spreads) pages += s->pages.size();
    const Story* s = placed_doc.story(story);
    if (!s) return;
    middle = compose::char_start(s->text, s->text.size() / 2);
    const compose::ComposedRef composed = session->cache->get(placed_doc, story);
    const compose::CaretPos caret = compose::caret(*composed, middle).value_or(compose::CaretPos{});
    if (caret.frame < composed->frames.size()) frame = composed->frames[caret.frame].frame;
  }

  // The placed book again, with the caret in the middle and no history.
  void reset() {
    DocState& d = *session->active_doc();
    d.document = placed;
    d.history = History{};
    d.selection = Selection{};
    d.selection.text = TextSel{story, middle, middle, frame, std::nullopt};
  }

  // The next frame's composition of the story, as the canvas asks for it.
  void compose() const { benchmark::DoNotOptimize(session->cache->get(*session->active_doc()->document, story)); }
};

// A 64-bit FNV-1a digest of a story's text, runs and paragraph formats, shown beside the timing so
// that a change made for speed shows the edits' results unchanged.
std::uint64_t story_digest(const Story& s) {
  std::uint64_t h = 14695981039346656037ull;
  const auto feed = [&](std::string_view bytes) {
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  };
  const auto number = [&](std::uint64_t n) { feed(std::string_view(reinterpret_cast<const char*>(&n), sizeof n)); };
  feed(s.text);
  for (const CharRun& r : s.chars.get()) {
    number(r.len);
    feed(r.style);
    number(r.over == attrs::CharAttrs{} ? 0 : 1);
  }
  for (const ParaFormat& p : s.paras.get()) {
    feed(p.style);
    number(p.table.value_or(~std::uint64_t{0}));
  }
  number(s.rev);
  return h;
}

// The session T(args...), made once for those arguments and kept for every later run given the same
// ones: making one composes its whole story.
template <class T, class... Args>
T& kept(const Args&... args) {
  static std::map<std::tuple<Args...>, std::unique_ptr<T>> made;
  std::unique_ptr<T>& t = made[std::tuple<Args...>(args...)];
  if (!t) t = std::make_unique<T>(args...);
  return *t;
}

TypedBook& typed_book(int repeats) { return kept<TypedBook>(repeats); }

enum class Key { letter, enter, backspace, by_turns };

// The keystroke a row types: a letter ("e"), Enter or a Backspace, or by turns a letter and a
// Backspace (the odd keystrokes, counted from the last reset).
struct Keystroke {
  Key key;
  std::string_view command;
  json::Value params;
  json::Value no_params{json::Object{}};

  explicit Keystroke(Key k) : key(k), command(k == Key::backspace ? "text.delete" : "text.insert") {
    json::Object o;
    if (k != Key::backspace) o.insert_or_assign("text", json::Value(k == Key::enter ? "\n" : "e"));
    params = json::Value(std::move(o));
  }
  // Runs keystroke number `since_reset` in the session; a failure ends the row with its message.
  void type(benchmark::State& state, Session& session, std::size_t since_reset) const {
    auto r = key == Key::by_turns && since_reset % 2 == 1 ? session.execute("text.delete", no_params)
                                                          : session.execute(command, params);
    if (!r) state.SkipWithError(r.error().message().c_str());
  }
  const char* name() const {
    static const char* names[] = {"letter", "enter", "backspace", "letter and backspace by turns"};
    return names[static_cast<int>(key)];
  }
};

// The memory the process holds, in MB (its resident set).
double resident_mb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// `state.range(0)` is N, `state.range(1)` the key, `state.range(2)` whether the keystrokes are paced. Each keystroke follows the previous one at the
// caret it left, so the edits pile up in one place as a person's do; the book is put back after
// every 50 keystrokes, so the story's length stays within 50 bytes of the placed one. The label
// shows the state after the last 50: the caret, the undo steps and a digest of the story.
void BM_TypeInPlacedBook(benchmark::State& state) {
  const int repeats = static_cast<int>(state.range(0));
  const bool paced = state.range(2) != 0;
  TypedBook& b = typed_book(repeats);
  if (!b.placed || b.frame.value == 0) {
    state.SkipWithError("cannot place the book text");
    return;
  }
  const Keystroke keystroke(static_cast<Key>(state.range(1)));
  // Paced, the caret placed in the book asks for the copy as any command run with a caret does.
  const auto copied_ahead = [&] {
    if (!paced) return;
    b.session->active_doc()->document->story(b.story)->text.copy_ahead(b.middle, 1);
    detail::wait_text_copy();
  };
  b.reset();
  b.compose();
  copied_ahead();
  std::size_t since_reset = 0;
  const double rss_start = resident_mb();
  double mb_per_step = 0;
  double mb_held = 0;
  // The first keystroke after each reset (the first after the caret was put into the text, as a
  // person's first after a click) and the others, in µs, for their medians.
  std::vector<double> first_us;
  std::vector<double> later_us;
  for (auto _ : state) {
    if (since_reset == 50) {
      state.PauseTiming();
      if (mb_per_step == 0) mb_per_step = (resident_mb() - rss_start) / 50;
      if (mb_held == 0) {
        const DocState& d = *b.session->active_doc();
        mb_held = double(history_bytes(d.history, *d.document)) / (1024.0 * 1024.0);
      }
      b.reset();
      b.compose();
      copied_ahead();
      since_reset = 0;
      state.ResumeTiming();
    }
    // By turns, the odd keystrokes are Backspaces.
    const auto started = std::chrono::steady_clock::now();
    keystroke.type(state, *b.session, since_reset);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
    (since_reset == 0 ? first_us : later_us).push_back(us);
    ++since_reset;
    state.PauseTiming();
    b.compose();
    if (paced) detail::wait_text_copy();
    state.ResumeTiming();
  }
  // What the first 50 keystrokes and their undo steps added to the memory the process holds, per
  // keystroke.
  state.counters["MB_per_step"] = mb_per_step;
  // The story text, formats and runs the first 50 undo steps held beyond the document: the placed
  // book's story (the oldest step's document, which the benchmark keeps) and the top step's whole,
  // the others what their keystroke changed.
  state.counters["MB_held"] = mb_held;
  const auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["first_us"] = median(first_us);
  state.counters["later_us"] = median(later_us);
  const DocState& d = *b.session->active_doc();
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx",
                static_cast<unsigned long long>(story_digest(*d.document->story(b.story))));
  state.SetLabel(std::string(keystroke.name()) + (paced ? " paced" : "") + ", " + std::to_string(b.pages) + " pages, caret " +
                 std::to_string(d.selection.text ? d.selection.text->focus : 0) + ", undo steps " +
                 std::to_string(d.history.undo.size()) + ", digest " + digest);
}
BENCHMARK(BM_TypeInPlacedBook)
    ->ArgsProduct({{20, 80, 160}, {0, 1, 2, 3}, {0, 1}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The same keystrokes back to back with nothing composed between them, as a script or a control
// client types: nothing but the session holds the document, so a keystroke writes the text in place
// and its undo step keeps what it took out. `state.range(2)` 0 has the session copy the text as any
// other edit does instead (Session::text_in_place off): the two give the same digest.
void BM_TypeUncomposed(benchmark::State& state) {
  const int repeats = static_cast<int>(state.range(0));
  TypedBook& b = typed_book(repeats);
  if (!b.placed || b.frame.value == 0) {
    state.SkipWithError("cannot place the book text");
    return;
  }
  b.session->text_in_place = state.range(2) != 0;
  const Keystroke keystroke(static_cast<Key>(state.range(1)));
  b.reset();
  std::size_t since_reset = 0;
  for (auto _ : state) {
    if (since_reset == 50) {
      state.PauseTiming();
      b.reset();
      since_reset = 0;
      state.ResumeTiming();
    }
    keystroke.type(state, *b.session, since_reset);
    ++since_reset;
  }
  b.session->text_in_place = true;
  const DocState& d = *b.session->active_doc();
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx",
                static_cast<unsigned long long>(story_digest(*d.document->story(b.story))));
  state.SetLabel(std::string(keystroke.name()) + (state.range(2) ? " in place" : " copied") + ", " +
                 std::to_string(b.pages) + " pages, undo steps " + std::to_string(d.history.undo.size()) +
                 ", digest " + digest);
}
BENCHMARK(BM_TypeUncomposed)
    ->ArgsProduct({{160}, {0, 1, 2, 3}, {1, 0}})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The FNV-1a digest of the document's native file, in hex; "unsaved" and why when it cannot be saved.
// bench::document numbers its frames without moving next_id past them, which saving refuses: the
// copy saved has it moved on.
std::string native_digest(const Document& doc) {
  Document saved = doc;
  saved.next_id = std::max<std::uint64_t>(saved.next_id, std::uint64_t{1} << 40);
  const auto bytes = format::save(saved);
  if (!bytes) return "unsaved (" + bytes.error().detail + ")";
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : *bytes) h = (h ^ b) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// A session holding one document whose story 1 is typed into at `caret`, the document as placed kept
// to be put back.
struct TypedSession {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  DocPtr placed;
  TextSel caret;

  void reset() {
    DocState& d = *session->active_doc();
    d.document = placed;
    d.history = History{};
    d.selection = Selection{};
    d.selection.text = caret;
  }
  void compose() const { benchmark::DoNotOptimize(session->cache->get(*session->active_doc()->document, StoryId{1})); }
  // Opens `doc` with its story 1 composed once and the caret at `at` in it, in the story's first frame.
  void open(Document doc, TextSel at) {
    session->add_document(DocState(std::move(doc), std::nullopt));
    placed = session->active_doc()->document;
    caret = at;
    const compose::ComposedRef composed = session->cache->get(*placed, StoryId{1});
    if (!composed->frames.empty()) caret.frame = composed->frames.front().frame;
  }
};

// Types "e" at the caret once an iteration, composing outside the timing and putting the document back
// after every 50 keystrokes; false when a keystroke failed (the row then shows the error).
bool type_letters(benchmark::State& state, TypedSession& t) {
  json::Object o;
  o.insert_or_assign("text", json::Value("e"));
  const json::Value params(std::move(o));
  t.reset();
  t.compose();
  std::size_t since_reset = 0;
  for (auto _ : state) {
    if (since_reset == 50) {
      state.PauseTiming();
      t.reset();
      t.compose();
      since_reset = 0;
      state.ResumeTiming();
    }
    auto r = t.session->execute("text.insert", params);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return false;
    }
    ++since_reset;
    state.PauseTiming();
    t.compose();
    state.ResumeTiming();
  }
  return true;
}

// The native file's digest after the keystrokes and after every step since the last reset undone
// (the document put back): a change made for speed shows both unchanged.
std::string typed_digests(TypedSession& t) {
  std::string label = "native " + native_digest(*t.session->active_doc()->document);
  while (t.session->execute("edit.undo", json::Value(json::Object{}))) {
  }
  return label + ", undone " + native_digest(*t.session->active_doc()->document);
}

// A session holding bench::document_with_table at `rows` rows, its story composed once, the caret at
// offset 3 of the middle cell of the middle row.
struct TypedTable : TypedSession {
  static constexpr std::uint64_t kKey = 5000;

  explicit TypedTable(std::uint32_t rows) {
    fonts::FontDb::global();
    open(bench::document_with_table(kKey, rows), TextSel{StoryId{1}, 3, 3, std::nullopt, CellAddr{kKey, rows / 2, 2}});
  }
};

// `state.range(0)` rows. The letters pile up at the caret; the document is put back after every 50,
// outside the timing. The label shows the cell's text after the last keystroke and typed_digests'
// digests.
void BM_TypeInTableCell(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  TypedTable& t = kept<TypedTable>(rows);
  if (!type_letters(state, t)) return;
  const Document& doc = *t.session->active_doc()->document;
  const Table& table = *doc.story(StoryId{1})->tables.at(TypedTable::kKey);
  std::string label = std::string(table.cells[(rows / 2) * 5 + 2].text->text);
  state.SetLabel(label + ", " + typed_digests(t));
}
BENCHMARK(BM_TypeInTableCell)->Arg(20)->Arg(200)->Arg(2000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// A session holding a 100-page story of 2,000 paragraphs with `notes` footnotes, one after every
// fourth paragraph, its story composed once, the caret in the middle of the text.
struct TypedNotes : TypedSession {
  explicit TypedNotes(std::size_t notes) {
    fonts::FontDb::global();
    Document doc = bench::document(100, 2000, 0, 15);
    Story& story = *doc.story_mut(StoryId{1});
    const std::vector<TextRange> ranges = story.para_ranges();
    std::vector<std::size_t> at;
    for (std::size_t p = 3; p < ranges.size() && at.size() < notes; p += 4) at.push_back(ranges[p].end);
    for (auto it = at.rbegin(); it != at.rend(); ++it)
      story.insert_note(*it, "A note of a few words, set at the foot of its column.", ParaFormat{});
    const std::size_t middle = story.para_ranges()[1000].start + 3;
    open(std::move(doc), TextSel{StoryId{1}, middle, middle, std::nullopt, std::nullopt});
  }
};

// The engine's side of a keystroke (the command and its undo step, composition outside the timing)
// in a story holding `state.range(0)` footnotes; the document is put back after every 50. The label
// shows the native file's digests after the last keystroke and after every step since undone.
void BM_TypeInStoryWithNotes(benchmark::State& state) {
  const auto notes = static_cast<std::size_t>(state.range(0));
  TypedNotes& t = kept<TypedNotes>(notes);
  if (!type_letters(state, t)) return;
  state.counters["notes"] = static_cast<double>(t.session->active_doc()->document->story(StoryId{1})->notes.size());
  state.SetLabel(typed_digests(t));
}
BENCHMARK(BM_TypeInStoryWithNotes)->Arg(50)->Arg(500)->Iterations(200)->Unit(benchmark::kMicrosecond);

// A session holding the 100-page story of TypedNotes (2,000 paragraphs) with `count` objects of the
// kind `kind` at the ends of paragraphs spread evenly over it: text anchors (0), index entries (1),
// or that many of each of anchors, cross-references to them, index entries and editorial notes (2).
struct TypedObjects : TypedSession {
  TypedObjects(std::size_t count, int kind) {
    fonts::FontDb::global();
    Document doc = bench::document(100, 2000, 0, 15);
    Story& story = *doc.story_mut(StoryId{1});
    const std::vector<TextRange> ranges = story.para_ranges();
    const std::size_t step = count ? std::max<std::size_t>(1, ranges.size() / count) : ranges.size();
    std::vector<std::size_t> at;
    for (std::size_t p = 0; p < ranges.size() && at.size() < count; p += step) at.push_back(ranges[p].end);
    for (auto it = at.rbegin(); it != at.rend(); ++it) {
      if (kind != 1) {
        const std::uint64_t anchor = story.insert_anchor(*it, "Anchor " + std::to_string(*it));
        if (kind == 2) {
          story.insert_xref(*it, CrossRef{.target = anchor, .format = "Page Number"});
          story.insert_editorial(*it, "Check this.", "Ann");
        }
      }
      if (kind != 0) {
        IndexRef ref;
        ref.topics = {"topic " + std::to_string(*it % 97)};
        story.insert_index_ref(*it, std::move(ref));
      }
    }
    const std::size_t middle = story.para_ranges()[1000].start + 3;
    open(std::move(doc), TextSel{StoryId{1}, middle, middle, std::nullopt, std::nullopt});
  }
};

// The engine's side of a keystroke as in BM_TypeInStoryWithNotes, in a story holding
// `state.range(0)` objects of the kind `state.range(1)` (TypedObjects). Aim: what a keystroke in the
// story without them costs. The label shows typed_digests' digests.
void BM_TypeInStoryWithObjects(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  TypedObjects& t = kept<TypedObjects>(count, kind);
  if (!type_letters(state, t)) return;
  const Story& story = *t.session->active_doc()->document->story(StoryId{1});
  state.counters["objects"] = static_cast<double>(story.anchors.size() + story.xrefs.size() + story.index_refs.size() +
                                                  story.editorial.size());
  state.SetLabel(typed_digests(t));
}
BENCHMARK(BM_TypeInStoryWithObjects)
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// A session holding the 100-page story of TypedNotes (2,000 paragraphs) with `count` 2 × 2 tables,
// each in a paragraph of its own after a paragraph end spread evenly over the story, keyed from
// kFirstKey on in text order; the caret in the middle of the text (`in_cell` false) or in the first
// cell of the middle table.
struct TypedTables : TypedSession {
  static constexpr std::uint64_t kFirstKey = 9000;

  TypedTables(std::size_t count, bool in_cell) {
    fonts::FontDb::global();
    Document doc = bench::document(100, 2000, 0, 15);
    Story& story = *doc.story_mut(StoryId{1});
    const std::vector<TextRange> ranges = story.para_ranges();
    const std::size_t step = count ? std::max<std::size_t>(1, ranges.size() / count) : ranges.size();
    std::vector<std::size_t> at;
    for (std::size_t p = 0; p < ranges.size() && at.size() < count; p += step) at.push_back(ranges[p].end);
    for (std::size_t k = at.size(); k-- > 0;)
      story.insert_table(at[k], Table::from_strings(kFirstKey + k, {{"a", "b"}, {"c", "d"}}, ParaFormat{},
                                                    CharFormat{}, 200));
    if (in_cell && count > 0) {
      open(std::move(doc), TextSel{StoryId{1}, 1, 1, std::nullopt, CellAddr{kFirstKey + count / 2, 0, 0}});
    } else {
      const std::size_t middle = story.para_ranges()[1000].start + 3;
      open(std::move(doc), TextSel{StoryId{1}, middle, middle, std::nullopt, std::nullopt});
    }
  }
};

// The engine's side of a keystroke as in BM_TypeInStoryWithNotes, in a story holding
// `state.range(0)` small tables (TypedTables), typed outside them (`state.range(1)` 0) or in a cell
// of one (1). Aim: what a keystroke in the story without them costs. The label shows typed_digests'
// digests.
void BM_TypeInStoryWithTables(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const bool in_cell = state.range(1) != 0;
  TypedTables& t = kept<TypedTables>(count, in_cell);
  if (!type_letters(state, t)) return;
  state.counters["tables"] =
      static_cast<double>(t.session->active_doc()->document->story(StoryId{1})->tables.size());
  state.SetLabel(typed_digests(t));
}
BENCHMARK(BM_TypeInStoryWithTables)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1000, 0})
    ->Args({10, 1})
    ->Args({1000, 1})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv
