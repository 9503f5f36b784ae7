// Placing text files: fit and autoflow, imported style mapping and place_text, on documents composed
// with the half-em font database of the compose fixtures (12 pt text sets 6 pt per character).
#include "engine/place_text/place_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/zip.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "format/document.hpp"
#include "engine/checks.hpp"
#include "engine/detail/counts.hpp"
#include "engine/file/place.hpp"
#include "engine/file/prepared.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "text_fixture.hpp"
#include "textimport/import.hpp"
#include "textimport/tests/docx_util.hpp"

namespace qv {
namespace {

using compose::test::plain_fonts;
using test::js;

// A new document of `pages` pages (612 × 792, margins 36, facing unless `single`) whose primary
// story runs through a frame on each page and holds `text`.
Document place_flow_doc(std::string_view text, std::size_t pages = 1, bool single = false) {
  NewDocument n;
  n.pages = pages;
  n.facing_pages = !single;
  n.primary_text_frame = true;
  Document doc = Document::new_(n);
  EXPECT_TRUE(doc.set_story_text(*doc.settings.primary_story, text));
  return doc;
}

// `n` lines of 80 characters.
std::string place_flow_lines(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(80, 'x');
    out += line;
    if (i + 1 < n) out += '\n';
  }
  return out;
}

StoryId place_primary(const Document& doc) { return *doc.settings.primary_story; }

// The story's frames with their page indexes, in thread order.
std::vector<std::size_t> place_frame_pages(const Document& doc, StoryId id) {
  std::vector<std::size_t> out;
  for (const ItemId f : doc.story(id)->frames) out.push_back(doc.page_of_item(f).value_or(999));
  return out;
}

// Every byte of the story is shown by exactly one frame, in thread order.
void place_expect_partition(const Document& doc, StoryId id) {
  const compose::ComposedStory c = compose::compose_with_db(doc, *doc.story(id), compose::frame_specs(doc, id), {}, plain_fonts());
  EXPECT_FALSE(c.overset);
  // A frame ending at a paragraph's end leaves its line feed to no frame.
  const std::string& text = doc.story(id)->text;
  std::uint64_t at = 0;
  for (const compose::FrameText& f : c.frames) {
    if (f.end == f.start) continue;
    if (f.start == at + 1 && text[at] == '\n') ++at;
    EXPECT_EQ(f.start, at);
    at = f.end;
  }
  EXPECT_EQ(at, text.size());
}

TEST(Autoflow, FlowsOverflowOntoAddedPages) {
  Document doc = place_flow_doc(place_flow_lines(300));
  const StoryId id = place_primary(doc);
  ASSERT_TRUE(place_text::fit(doc, id, plain_fonts()).overset);
  const auto added = place_text::autoflow(doc, id, 2000, "file.place", plain_fonts());
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_GE(*added, 5u);
  EXPECT_EQ(qv::page_count(doc), 1 + *added);
  EXPECT_FALSE(place_text::fit(doc, id, plain_fonts()).overset);
  const std::vector<std::size_t> pages = place_frame_pages(doc, id);
  ASSERT_EQ(pages.size(), 1 + *added);
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], i);
  place_expect_partition(doc, id);
  EXPECT_TRUE(doc.check());
}


// The edge cases of autoflow, each on its own document.
TEST(Autoflow, RefusesOrLeavesAloneWhereItMust) {
  // A story that fits: nothing added, nothing changed.
  {
    Document doc = place_flow_doc("short text");
    const Document before = doc;
    EXPECT_EQ(place_text::autoflow(doc, place_primary(doc), 2000, "file.place", plain_fonts()), 0u);
    EXPECT_EQ(doc.spreads, before.spreads);
    EXPECT_EQ(doc.stories, before.stories);
  }
  const struct {
    StoryId story;
    std::string_view message;
  } cases[] = {
      // Its only frame is on a parent spread, overset or not.
      {StoryId{6}, "invalid parameters for `file.place`: autoflow works only from a frame on a document page"},
      {StoryId{77}, "invalid parameters for `file.place`: the story has no frame"},
      {StoryId{8}, "invalid parameters for `file.place`: the story has no frame"},
  };
  for (const auto& c : cases) {
    Document doc = test::text_document();
    compose::test::add_story(doc, compose::test::story_of(8, "frameless", {}));
    const Document before = doc;
    const auto r = place_text::autoflow(doc, c.story, 2000, "file.place", plain_fonts());
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(doc.spreads, before.spreads);
    EXPECT_EQ(doc.next_id, before.next_id);
  }
}

// A frame counts towards the estimate only when it shows text without a column, frame or page break.
TEST(Autoflow, MeasuresFramesWithoutBreaks) {
  // Two frames on one page: the first shows a frame break only.
  Document doc = place_flow_doc("", 1, true);
  const StoryId id = place_primary(doc);
  const ItemId first = doc.story(id)->frames.front();
  const auto second = doc.add_text_frame(SpreadRef::doc(0), {36, 400, 576, 420}, doc.layers.front().id, "", {});
  ASSERT_TRUE(second);
  ASSERT_TRUE(doc.thread(first, second->first));
  ASSERT_TRUE(doc.set_story_text(id, "\xEE\x80\x83\nabc"));
  place_text::Fit f = place_text::fit(doc, id, plain_fonts());
  EXPECT_FALSE(f.overset);
  EXPECT_EQ(f.measured_frames, 1u);
  EXPECT_EQ(f.measured_bytes, 3u);
  ASSERT_TRUE(doc.set_story_text(id, "\xEE\x80\x83\n\xEE\x80\x84\nmore"));
  f = place_text::fit(doc, id, plain_fonts());
  EXPECT_TRUE(f.overset);
  EXPECT_EQ(f.measured_frames, 0u);
  // Nothing measured: one page per round, and the rest flows on.
  const auto added = place_text::autoflow(doc, id, 2000, "file.place", plain_fonts());
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(*added, 1u);
  EXPECT_FALSE(place_text::fit(doc, id, plain_fonts()).overset);
  EXPECT_EQ(place_text::fit(doc, StoryId{999}, plain_fonts()), place_text::Fit{});
}

// New pages go right after the page of the last frame, before the pages that followed it, which keep
// their items; the new frames lie inside the margins of their page's side.
TEST(Autoflow, InsertsAfterTheLastFramesPageWithinItsMargins) {
  NewDocument n;
  n.pages = 3;
  n.margins = Margins{30, 40, 20, 50};
  Document doc = Document::new_(n);
  const auto made = doc.add_text_frame(SpreadRef::doc(0), doc.spreads[0]->pages[0].margin_rect(),
                                       doc.layers.front().id, place_flow_lines(400), {});
  ASSERT_TRUE(made);
  const auto later = [&](std::size_t page) {
    const std::optional<detail::PageAt> at = detail::page_at(doc, page);
    const Rect m = at->page->margin_rect();
    const auto marker = doc.add_text_frame(SpreadRef::doc(at->spread), {m.x0, m.y0, m.x0 + 10, m.y0 + 10},
                                           doc.layers.front().id, "page " + std::to_string(page), {});
    return marker->first;
  };
  const ItemId on1 = later(1), on2 = later(2);
  const auto added = place_text::autoflow(doc, made->second, 2000, "file.place", plain_fonts());
  ASSERT_TRUE(added) << added.error().message();
  ASSERT_GE(*added, 6u);
  EXPECT_EQ(qv::page_count(doc), 3 + *added);
  EXPECT_EQ(doc.page_of_item(on1), 1 + *added);
  EXPECT_EQ(doc.page_of_item(on2), 2 + *added);
  const std::vector<ItemId> frames = doc.story(made->second)->frames;
  ASSERT_EQ(frames.size(), 1 + *added);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    ASSERT_EQ(doc.page_of_item(frames[i]), i);
    const std::optional<detail::PageAt> at = detail::page_at(doc, i);
    const Page& page = *at->page;
    const bool left = page.side == PageSide::left;
    EXPECT_EQ(page.side, i % 2 == 1 ? PageSide::left : PageSide::right) << i;
    const Rect b = doc.item(frames[i])->bounds();
    EXPECT_DOUBLE_EQ(b.x0, page.x + (left ? 50 : 20)) << i;
    EXPECT_DOUBLE_EQ(b.x1, page.x + page.width - (left ? 20 : 50)) << i;
    EXPECT_DOUBLE_EQ(b.y0, 30) << i;
    EXPECT_DOUBLE_EQ(b.y1, page.height - 40) << i;
    EXPECT_EQ(page.parent, detail::page_at(doc, 0)->page->parent) << i;
  }
  place_expect_partition(doc, made->second);
  EXPECT_TRUE(doc.check());
}

// A first frame a quarter of the page makes each round's estimate four times what the pages hold:
// the pages autoflow added that the story does not reach are taken out again (every frame of the
// thread shows text), and a page the user made, empty as it is, stays.
TEST(Autoflow, TakesOutThePagesItAddedThatTheStoryDoesNotReach) {
  NewDocument n;
  n.pages = 2;
  n.facing_pages = false;
  Document doc = Document::new_(n);
  const Rect m = doc.spreads[0]->pages[0].margin_rect();
  const auto made = doc.add_text_frame(SpreadRef::doc(0), {m.x0, m.y0, (m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2},
                                       doc.layers.front().id, place_flow_lines(400), {});
  ASSERT_TRUE(made);
  const auto added = place_text::autoflow(doc, made->second, 2000, "file.place", plain_fonts());
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(qv::page_count(doc), 2 + *added);
  const std::vector<ItemId> frames = doc.story(made->second)->frames;
  ASSERT_EQ(frames.size(), 1 + *added);
  const compose::ComposedStory c =
      compose::compose_with_db(doc, *doc.story(made->second), compose::frame_specs(doc, made->second), {}, plain_fonts());
  ASSERT_EQ(c.frames.size(), frames.size());
  for (const compose::FrameText& f : c.frames) EXPECT_LT(f.start, f.end) << "an empty frame on page " << *doc.page_of_item(f.frame);
  // The user's second page, empty, is now the last.
  const std::optional<detail::PageAt> last = detail::page_at(doc, qv::page_count(doc) - 1);
  ASSERT_TRUE(last);
  EXPECT_TRUE(doc.spreads[last->spread]->items.empty());
  place_expect_partition(doc, made->second);
  EXPECT_TRUE(doc.check());
}

// Through the composition cache autoflow ends with the composition of the document it leaves in the
// cache, the same as composing that document afresh, and the same pages as measuring each round
// afresh; where the pages it took out held nothing of the text, that composition is the last round's
// without them, composing nothing more (two compositions: the first frame, then the one round), and
// where one did (an empty last paragraph after a frame break), it is composed again (three).
TEST(Autoflow, ThroughTheCacheEndsComposedAsTheDocumentItLeaves) {
  const struct {
    std::string name;
    std::string text;
    bool facing;
    bool quarter;  // the first frame a quarter of its page: an estimate far beyond what the pages hold
    std::uint64_t compositions;  // by the cache during the autoflow
  } cases[] = {
      {"plain", place_flow_lines(400), false, false, 2},
      {"facing pages", place_flow_lines(400), true, false, 2},
      {"quarter frame", place_flow_lines(400), false, true, 2},
      // The last paragraph, empty, starts in the frame after the break: a frame the first round may
      // have made beyond the text is then no longer one the text never reached.
      {"frame break at the end", place_flow_lines(250) + "\n\xEE\x80\x83\n", false, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewDocument n;
    n.facing_pages = c.facing;
    Document doc = Document::new_(n);
    const Rect m = doc.spreads[0]->pages[0].margin_rect();
    const Rect rect = c.quarter ? Rect{m.x0, m.y0, (m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2} : m;
    const auto made = doc.add_text_frame(SpreadRef::doc(0), rect, doc.layers.front().id, c.text, {});
    ASSERT_TRUE(made);
    const StoryId id = made->second;
    Document afresh = doc;
    compose::cache::Cache cache(plain_fonts());
    const auto added = place_text::autoflow(doc, id, 2000, "file.place", cache);
    ASSERT_TRUE(added) << added.error().message();
    const std::uint64_t composed = cache.compositions();
    const auto added_afresh = place_text::autoflow(afresh, id, 2000, "file.place", plain_fonts());
    ASSERT_TRUE(added_afresh) << added_afresh.error().message();
    EXPECT_EQ(*added, *added_afresh);
    EXPECT_EQ(place_frame_pages(doc, id), place_frame_pages(afresh, id));
    EXPECT_EQ(doc.story(id)->frames, afresh.story(id)->frames);
    const compose::ComposedRef cached = cache.get(doc, id);
    EXPECT_EQ(cache.compositions(), composed) << "the cache holds the document's composition";
    EXPECT_EQ(*cached, compose::compose_with_db(doc, *doc.story(id), compose::frame_specs(doc, id), {}, plain_fonts()));
    EXPECT_FALSE(cached->overset);
    EXPECT_EQ(composed, c.compositions);
    EXPECT_TRUE(doc.check());
    // An edit afterwards is composed from that composition as from any other.
    std::string edited = doc.story(id)->text;
    edited.insert(0, "an edit ");
    ASSERT_TRUE(doc.set_story_text(id, edited));
    EXPECT_EQ(*cache.get(doc, id), compose::compose_with_db(doc, *doc.story(id), compose::frame_specs(doc, id), {}, plain_fonts()));
  }
}

// The cache takes a composition over only for the thread's first frames, with the frames left out
// holding none of the text: pages taken from its end that the text did not reach cost no
// composition; a page taken from the middle, or one the text reached, is composed again. Each
// result is what composing the document afresh gives.
TEST(Autoflow, TheCacheTakesOverACompositionOnlyWithoutAnUnreachedTail) {
  const struct {
    std::string name;
    std::size_t lines;    // of the text, 50 a page
    std::size_t deleted;  // the page taken out of three
    std::uint64_t compositions;
  } cases[] = {
      {"the last page, unreached", 60, 2, 0},
      {"a middle page, unreached", 60, 1, 1},
      {"the last page, reached", 120, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = place_flow_doc(place_flow_lines(c.lines), 3, true);
    const StoryId id = place_primary(doc);
    compose::cache::Cache cache(plain_fonts());
    const compose::ComposedRef longer = cache.get(doc, id);
    ASSERT_EQ(longer->frames.size(), 3u);
    const std::uint64_t before = cache.compositions();
    const std::size_t pages[] = {c.deleted};
    ASSERT_TRUE(doc.delete_pages(pages));
    const compose::ComposedRef got = cache.get_without_tail(doc, id, *longer);
    EXPECT_EQ(cache.compositions() - before, c.compositions);
    EXPECT_EQ(*got, compose::compose_with_db(doc, *doc.story(id), compose::frame_specs(doc, id), {}, plain_fonts()));
    EXPECT_EQ(cache.get(doc, id), got);
  }
}

// At its limit autoflow fails and keeps the pages it added.
TEST(Autoflow, StopsAtItsLimitKeepingThePages) {
  Document doc = place_flow_doc(place_flow_lines(400));
  const auto r = place_text::autoflow(doc, place_primary(doc), 2, "Smart Text Reflow", plain_fonts());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "invalid parameters for `Smart Text Reflow`: autoflow stopped after 2 pages");
  EXPECT_EQ(qv::page_count(doc), 3u);
  EXPECT_EQ(doc.story(place_primary(doc))->frames.size(), 3u);
  EXPECT_TRUE(doc.check());
}

// Near the document's page limit a round takes the pages left under it, then autoflow fails naming
// the limit, keeping what it added as it does at its own limit.
TEST(Autoflow, StopsAtTheDocumentsPageLimit) {
  Document doc = place_flow_doc(place_flow_lines(400), 1, true);
  ASSERT_TRUE(doc.insert_pages(std::nullopt, limits::MAX_PAGES - 2, std::nullopt));
  const auto r = place_text::autoflow(doc, place_primary(doc), 2000, "file.place", plain_fonts());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "a document holds at most 9,999 pages");
  EXPECT_EQ(qv::page_count(doc), limits::MAX_PAGES);
  EXPECT_EQ(doc.story(place_primary(doc))->frames.size(), 2u);
  EXPECT_TRUE(doc.check());
}

// A paragraph set larger than any frame never fits: a round that leaves the overflow where it was is
// undone, and autoflow fails naming the pages it really added.
Document place_never_fitting(std::string_view before) {
  Document doc = place_flow_doc(std::string(before) + "\nhuge");
  Story& story = make_mut(*doc.stories.get(place_primary(doc)));
  EXPECT_TRUE(story.paras.back().chars.set_json("size", json::Value(1200.0)));
  return doc;
}

TEST(Autoflow, UndoesARoundThatMovesNothingOn) {
  const struct {
    std::string text;
    std::size_t kept;
  } cases[] = {
      {"fits", 0},
      // 100 lines past the first frame and the huge word: three pages by the estimate, then nothing.
      {place_flow_lines(150), 3},
  };
  for (const auto& c : cases) {
    Document doc = place_never_fitting(c.text);
    const std::size_t pages = qv::page_count(doc);
    const auto r = place_text::autoflow(doc, place_primary(doc), 2000, "file.place", plain_fonts());
    ASSERT_FALSE(r) << c.kept;
    EXPECT_EQ(r.error().message(),
              "invalid parameters for `file.place`: autoflow stopped after " + std::to_string(c.kept) + " pages");
    EXPECT_EQ(qv::page_count(doc), pages + c.kept);
    EXPECT_TRUE(doc.check());
  }
}

// Smart Text Reflow meets the same story after every command: the document does not grow.
TEST(Autoflow, SmartTextReflowDoesNotGrowANeverFittingStory) {
  Session s(test::test_registry());
  s.cache = std::make_shared<compose::cache::Cache>(plain_fonts());
  s.set_text_fit(std::make_shared<ComposedTextFit>(s.cache));
  s.add_document(DocState(place_never_fitting("fits"), std::nullopt));
  DocState& d = *s.active_doc();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(s.execute("test.edit", js("{}")));
  EXPECT_EQ(qv::page_count(*d.document), 1u);
  EXPECT_EQ(d.document->next_id, d.history.undo.front().document->next_id);
  EXPECT_EQ(d.document->spreads, d.history.undo.front().document->spreads);
}


// ---- Imported style mapping ----

// An imported text whose paragraphs are (paragraph style, text) pairs, every run in "[None]" except
// where `char_style` names one for the whole of a paragraph.
textimport::Imported place_imported(std::vector<std::pair<std::string, std::string>> paras,
                                    std::vector<textimport::ImportedStyle> para_styles = {},
                                    std::vector<textimport::ImportedStyle> char_styles = {}) {
  textimport::Imported out;
  std::string text;
  for (std::size_t i = 0; i < paras.size(); ++i) text += (i ? "\n" : "") + paras[i].second;
  out.story = Story::with_text(StoryId{0}, text, ParaFormat{});
  for (std::size_t i = 0; i < paras.size(); ++i) out.story.paras[i].style = paras[i].first;
  out.para_styles = std::move(para_styles);
  out.char_styles = std::move(char_styles);
  return out;
}

textimport::ImportedStyle place_style(std::string name, std::optional<std::string> parent = {}, double size = 0) {
  textimport::ImportedStyle s;
  s.name = std::move(name);
  s.parent = std::move(parent);
  if (size > 0) {
    EXPECT_TRUE(s.chars.set_json("size", json::Value(size)));
  }
  return s;
}

std::vector<std::string> place_para_styles(const Story& story) {
  std::vector<std::string> out;
  for (const ParaFormat& p : story.paras) out.push_back(p.style);
  return out;
}

std::vector<std::string> place_names(const std::vector<textimport::ImportedStyle>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.name + (s.parent ? "<" + *s.parent : ""));
  return out;
}

// Document styles: paragraph styles Heading, Heading_wrd_1 and Body (based on Heading, next style
// Heading, shortcut "Cmd+1", size 10), character style Emph.
styles::Styles place_doc_styles() {
  styles::Styles st;
  st.paragraph.push_back({.name = "Heading", .based_on = std::nullopt, .next_style = std::nullopt, .para = {}, .chars = {}, .shortcut = {}});
  st.paragraph.push_back({.name = "Heading_wrd_1", .based_on = std::nullopt, .next_style = std::nullopt, .para = {}, .chars = {}, .shortcut = {}});
  styles::ParagraphStyle body{.name = "Body", .based_on = "Heading", .next_style = "Heading", .para = {}, .chars = {}, .shortcut = "Cmd+1"};
  EXPECT_TRUE(body.chars.set_json("size", json::Value(10.0)));
  st.paragraph.push_back(std::move(body));
  st.character.push_back({.name = "Emph", .based_on = std::nullopt, .chars = {}, .shortcut = {}});
  return st;
}

TEST(ImportedStyles, MapsRenamesAndDrops) {
  const styles::Styles doc_styles = place_doc_styles();
  const struct {
    const char* name;
    place_text::Conflicts mode;
    place_text::StyleMap map;
    bool strip;
    std::vector<std::string> paras_after;        // the story's paragraph styles
    std::vector<std::string> para_styles_after;  // imported paragraph styles (name<parent)
    std::vector<std::string> char_styles_after;
  } cases[] = {
      {"strip, then [Basic Paragraph] mapped", place_text::Conflicts::useExisting, {{"[Basic Paragraph]", "Body"}}, true,
       {"Body", "Body", "Body"}, {}, {}},
      {"a clash renamed past the names taken", place_text::Conflicts::autoRename, {}, false,
       {"Heading_wrd_2", "Emph", "Note"}, {"Heading_wrd_2", "Emph", "Note<Heading_wrd_2"}, {}},
      {"map keys never come in; parents follow the map", place_text::Conflicts::autoRename, {{"Heading", "Body"}}, false,
       {"Body", "Emph", "Note"}, {"Emph", "Note<Body"}, {}},
      {"use existing changes nothing", place_text::Conflicts::useExisting, {}, false,
       {"Heading", "Emph", "Note"}, {"Heading", "Emph", "Note<Heading"}, {}},
      {"redefine changes nothing here", place_text::Conflicts::redefine, {}, false,
       {"Heading", "Emph", "Note"}, {"Heading", "Emph", "Note<Heading"}, {}},
  };
  for (const auto& c : cases) {
    // "Emph" is only a character style of the document: no clash for a paragraph style.
    textimport::Imported imported = place_imported({{"Heading", "Title"}, {"Emph", "text"}, {"Note", "note"}},
                                                   {place_style("Heading"), place_style("Emph"), place_style("Note", "Heading")});
    if (c.strip) place_text::strip(imported);
    place_text::map_styles(imported, c.mode, c.map, doc_styles);
    EXPECT_EQ(place_para_styles(imported.story), c.paras_after) << c.name;
    EXPECT_EQ(place_names(imported.para_styles), c.para_styles_after) << c.name;
    EXPECT_EQ(place_names(imported.char_styles), c.char_styles_after) << c.name;
    EXPECT_TRUE(imported.story.check()) << c.name;
  }

  // The rename table serves both kinds: a character style clashing renames its runs.
  textimport::Imported chars = place_imported({{"[Basic Paragraph]", "emphasised"}}, {}, {place_style("Emph")});
  chars.story.chars[0].style = "Emph";
  place_text::map_styles(chars, place_text::Conflicts::autoRename, {}, doc_styles);
  EXPECT_EQ(place_names(chars.char_styles), std::vector<std::string>{"Emph_wrd_1"});
  EXPECT_EQ(chars.story.chars[0].style, "Emph_wrd_1");
}

// A file's table cells and notes name its styles as its body does: a rename or a strip reaches them
// too, and a style they alone use comes in.
TEST(ImportedStyles, RenamesAndStripsInCellsAndNotes) {
  const std::string heading = "<w:p><w:pPr><w:pStyle w:val=\"H\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
  const auto bytes = textimport::test::docx_of(
      "<w:p><w:r><w:t>a</w:t><w:footnoteReference w:id=\"1\"/></w:r></w:p><w:tbl><w:tr><w:tc>" + heading +
          "</w:tc></w:tr></w:tbl>",
      "<w:style w:type=\"paragraph\" w:styleId=\"H\"><w:name w:val=\"Heading\"/></w:style>",
      "<w:footnote w:id=\"1\">" + heading + "</w:footnote>");
  for (const bool strip : {false, true}) {
    auto imported = textimport::import("file.docx", std::span<const std::uint8_t>(bytes));
    ASSERT_TRUE(imported);
    EXPECT_EQ(place_names(imported->para_styles), std::vector<std::string>{"Heading"});
    if (strip) place_text::strip(*imported);
    place_text::map_styles(*imported, place_text::Conflicts::autoRename, {}, place_doc_styles());
    const std::string want = strip ? "[Basic Paragraph]" : "Heading_wrd_2";
    ASSERT_EQ(imported->story.tables.size(), 1u);
    ASSERT_EQ(imported->story.notes.size(), 1u);
    EXPECT_EQ(imported->story.tables.begin()->second->cells[0].text->paras[0].style, want) << strip;
    EXPECT_EQ((*imported->story.notes.begin())->text.paras[0].style, want) << strip;
    EXPECT_TRUE(imported->story.check()) << strip;
  }
}

TEST(ImportedStyles, AddsRedefinesAndKeeps) {
  for (const bool redefine : {false, true}) {
    Document doc;
    doc.styles_mut() = place_doc_styles();
    const textimport::Imported imported =
        place_imported({{"Body", "x"}}, {place_style("Body", "Other", 20), place_style("Fresh", {}, 8), place_style("Fresh", {}, 9)},
                       {place_style("Emph", {}, 30), place_style("Strong")});
    place_text::add_styles(doc, imported, redefine);
    const styles::Styles& st = *doc.styles;
    const styles::ParagraphStyle* body = st.para("Body");
    ASSERT_TRUE(body);
    // Name, basedOn, nextStyle and shortcut stay; only the attributes are the file's.
    EXPECT_EQ(body->based_on, std::optional<std::string>("Heading"));
    EXPECT_EQ(body->next_style, std::optional<std::string>("Heading"));
    EXPECT_EQ(body->shortcut, "Cmd+1");
    EXPECT_EQ(body->chars->size, std::optional<double>(redefine ? 20.0 : 10.0));
    EXPECT_EQ(st.char_style("Emph")->chars.count(), redefine ? 1u : 0u);
    // Of two new styles of one name, the first; a new paragraph style without a parent is based on
    // [Basic Paragraph], a character style stays without one.
    EXPECT_EQ(std::count_if(st.paragraph.begin(), st.paragraph.end(), [](const auto& p) { return p.name == "Fresh"; }), 1);
    EXPECT_EQ(st.para("Fresh")->based_on, std::optional<std::string>("[Basic Paragraph]"));
    EXPECT_EQ(st.para("Fresh")->chars->size, std::optional<double>(8.0));
    ASSERT_TRUE(st.char_style("Strong"));
    EXPECT_EQ(st.char_style("Strong")->based_on, std::nullopt);
  }
}

TEST(ImportedStyles, ReadsItsParameters) {
  const struct {
    std::string_view params;
    std::string result;  // the mode's number, or the error
  } cases[] = {
      {"{}", "0"},
      {R"({"styleConflicts": 3})", "0"},
      {R"({"styleConflicts": "useExisting"})", "0"},
      {R"({"styleConflicts": "redefine"})", "1"},
      {R"({"styleConflicts": "autoRename"})", "2"},
      {R"({"styleConflicts": "Redefine"})",
       "invalid parameters for `file.place`: unknown styleConflicts `Redefine` (useExisting, redefine, autoRename)"},
      {R"([1, 2])", "0"},
  };
  for (const auto& c : cases) {
    const auto r = place_text::read_conflicts(js(c.params), "file.place");
    EXPECT_EQ(r ? std::to_string(static_cast<int>(*r)) : r.error().message(), c.result) << c.params;
  }
  const place_text::StyleMap map = place_text::read_style_map(js(R"({"styleMap": {"a": "A", "b": 2, "c": null, "d": ""}})"));
  EXPECT_EQ(map, (place_text::StyleMap{{"a", "A"}, {"d", ""}}));
  EXPECT_TRUE(place_text::read_style_map(js(R"({"styleMap": ["a", "A"]})")).empty());
}


// ---- Placing ----

// The session of the text tests, its reflow composing with the same half-em fonts.
std::unique_ptr<Session> place_session(Document doc = test::text_document()) {
  auto s = std::make_unique<Session>(test::text_registry());
  s->cache = std::make_shared<compose::cache::Cache>(plain_fonts());
  s->set_text_fit(std::make_shared<ComposedTextFit>(s->cache));
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// The compact result of placing `text` as the file `name`, or the error's message.
std::string place_run(Session& s, std::string_view params, std::string_view text, std::string_view name = "file.txt") {
  const auto r = place_text::place_text(s, js(params), name,
                                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

const std::string& place_text_of(const Session& s, std::uint64_t story) {
  return s.active_doc()->document->story(StoryId{story})->text;
}

TEST(PlaceText, AtTheCaretIgnoringFramePageAndRect) {
  auto s = place_session();
  DocState& d = *s->active_doc();
  d.selection.text = TextSel{StoryId{1}, 0, 5, ItemId{10}, std::nullopt};
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(place_run(*s, R"({"frame": 40, "page": 3, "rect": [0, 0, 10, 10]})", "A\r\nB"),
            R"({"overset":false,"pagesAdded":0,"story":1,"warnings":[]})");
  EXPECT_EQ(place_text_of(*s, 1), "A\nB world");
  EXPECT_EQ(d.selection.text, (TextSel{StoryId{1}, 3, 3, ItemId{10}, std::nullopt}));
  EXPECT_EQ(d.selection.items, std::vector{ItemId{40}});
  EXPECT_EQ(d.document->item(ItemId{40})->content.kind(), Content::Kind::graphic);
  EXPECT_EQ(d.document->next_id, 1000u);
  EXPECT_TRUE(d.document->check());
}

TEST(PlaceText, IntoFrames) {
  const struct {
    const char* name;
    std::optional<TextSel> caret;
    std::vector<ItemId> selected;
    std::string_view params;
    std::string result;
    ItemId frame;      // the frame selected after
    std::uint64_t story;
  } cases[] = {
      // A caret in a footnote or table cell is no insertion point: the selected frame takes the text.
      {"footnote caret", TextSel{StoryId{1}, 0, 0, ItemId{10}, CellAddr::footnote(1)}, {ItemId{10}}, "{}",
       R"({"overset":false,"pagesAdded":0,"story":1,"warnings":[]})", ItemId{10}, 1},
      {"cell caret, frame given", TextSel{StoryId{1}, 0, 0, ItemId{10}, CellAddr{1, 0, 0}}, {}, R"({"frame": 10})",
       R"({"overset":false,"pagesAdded":0,"story":1,"warnings":[]})", ItemId{10}, 1},
      // The selection's first text or empty frame; a graphic frame selected is passed over.
      {"selected empty frame", std::nullopt, {ItemId{40}, ItemId{41}}, "{}",
       R"({"overset":false,"pagesAdded":0,"story":1001,"warnings":[]})", ItemId{41}, 1001},
      // Given by id, a graphic frame becomes a text frame; its picture goes.
      {"graphic frame by id", std::nullopt, {}, R"({"frame": 40})",
       R"({"overset":false,"pagesAdded":0,"story":1001,"warnings":[]})", ItemId{40}, 1001},
      {"nested frame", std::nullopt, {}, R"({"frame": 22, "autoflow": "yes"})",
       R"({"overset":false,"pagesAdded":0,"story":2,"warnings":[]})", ItemId{22}, 2},
  };
  for (const auto& c : cases) {
    auto s = place_session();
    DocState& d = *s->active_doc();
    d.selection.text = c.caret;
    d.selection.items = c.selected;
    EXPECT_EQ(place_run(*s, c.params, "one\ntwo"), c.result) << c.name;
    EXPECT_EQ(place_text_of(*s, c.story), "one\ntwo") << c.name;
    Selection only;
    only.items = {c.frame};
    EXPECT_EQ(d.selection, only) << c.name;
    const TextFrame* text = d.document->item(c.frame)->content.text();
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(text->story, StoryId{c.story}) << c.name;
    EXPECT_TRUE(d.document->check()) << c.name;
  }
}

// A frame given a story runs it right to left in a document bound on the right.
TEST(PlaceText, GivesAFrameAStoryInTheBindingsDirection) {
  for (const bool rtl : {false, true}) {
    Document doc = test::text_document();
    doc.settings.right_to_left_binding = rtl;
    auto s = place_session(std::move(doc));
    EXPECT_EQ(place_run(*s, R"({"frame": 41})", "x"), R"({"overset":false,"pagesAdded":0,"story":1001,"warnings":[]})");
    EXPECT_EQ(s->active_doc()->document->story(StoryId{1001})->direction,
              rtl ? attrs::TextDirection::rightToLeft : attrs::TextDirection::leftToRight);
  }
}

// Placing into any frame of a thread replaces the whole story; the imported first paragraph's format
// comes along.
TEST(PlaceText, ReplacesAThreadsWholeStory) {
  Document doc = test::text_document();
  ASSERT_TRUE(doc.set_story_text(StoryId{1}, "old first\nold second"));
  ASSERT_TRUE(doc.thread(ItemId{10}, ItemId{41}));
  auto s = place_session(std::move(doc));
  DocState& d = *s->active_doc();
  EXPECT_EQ(place_run(*s, R"({"frame": 41, "styleMap": {"[Basic Paragraph]": "Lead"}})", "new"),
            R"({"overset":false,"pagesAdded":0,"story":1,"warnings":[]})");
  const Story& story = *d.document->story(StoryId{1});
  EXPECT_EQ(story.text, "new");
  EXPECT_EQ(story.frames, (std::vector{ItemId{10}, ItemId{41}}));
  EXPECT_EQ(place_para_styles(story), std::vector<std::string>{"Lead"});
}

TEST(PlaceText, IntoANewFrame) {
  const struct {
    std::string_view params;
    std::size_t page;
    Rect rect;
  } cases[] = {
      {"{}", 0, {36, 36, 576, 756}},
      {R"({"page": 0})", 0, {36, 36, 576, 756}},
      {R"({"page": 1})", 0, {36, 36, 576, 756}},
      // Pages 2 and 3 face each other on the second spread.
      {R"({"page": 2})", 1, {36, 36, 576, 756}},
      {R"({"page": 99})", 2, {612 + 36, 36, 612 + 576, 756}},
      {R"({"page": -1})", 0, {36, 36, 576, 756}},
      {R"({"page": 2, "rect": [700, 100, 900, 300, "extra"]})", 2, {700, 100, 900, 300}},
      // Short or not all numbers: the margin box.
      {R"({"rect": [10, 10, 100]})", 0, {36, 36, 576, 756}},
      {R"({"rect": [10, 10, "100", 100]})", 0, {36, 36, 576, 756}},
      // Spans too large to be finite: the margin box.
      {R"({"rect": [-1e308, 0, 1e308, 10]})", 0, {36, 36, 576, 756}},
  };
  for (const auto& c : cases) {
    NewDocument n;
    n.pages = 3;
    auto s = place_session(Document::new_(n));
    DocState& d = *s->active_doc();
    const std::uint64_t next = d.document->next_id;
    EXPECT_EQ(place_run(*s, c.params, "text"),
              R"({"overset":false,"pagesAdded":0,"story":)" + std::to_string(next + 2) + R"(,"warnings":[]})")
        << c.params;
    const ItemId frame{next + 1};
    EXPECT_EQ(d.document->page_of_item(frame), c.page) << c.params;
    EXPECT_EQ(d.document->item(frame)->bounds(), c.rect) << c.params;
    EXPECT_EQ(d.document->item(frame)->layer, d.document->layers.front().id) << c.params;
    EXPECT_EQ(d.selection.items, std::vector{frame}) << c.params;
    EXPECT_EQ(place_text_of(*s, next + 2), "text") << c.params;
  }
}

TEST(PlaceText, OversetAndAutoflow) {
  const std::string text = place_flow_lines(120);
  {
    auto s = place_session();
    EXPECT_EQ(place_run(*s, R"({"frame": 10})", text), R"({"overset":true,"pagesAdded":0,"story":1,"warnings":[]})");
    EXPECT_EQ(qv::page_count(*s->active_doc()->document), 1u);
  }
  auto s = place_session();
  const std::string r = place_run(*s, R"({"frame": 10, "autoflow": true})", text);
  const Document& doc = *s->active_doc()->document;
  const std::size_t added = qv::page_count(doc) - 1;
  EXPECT_GE(added, 2u);
  EXPECT_EQ(r, R"({"overset":false,"pagesAdded":)" + std::to_string(added) + R"(,"story":1,"warnings":[]})");
  EXPECT_EQ(doc.story(StoryId{1})->frames.size(), 1 + added);
  EXPECT_TRUE(doc.check());
  // The last round of the autoflow composed the document as it was left, in the session's cache:
  // the export or canvas that shows it next composes nothing.
  const std::uint64_t composed = s->cache->compositions();
  EXPECT_FALSE(s->cache->get(doc, StoryId{1})->overset);
  EXPECT_EQ(s->cache->compositions(), composed);
}

// Failures name "file.place" and change nothing.
TEST(PlaceText, FailsChangingNothing) {
  const struct {
    std::string_view params;
    std::string_view name;
    std::string message;
  } cases[] = {
      {"{}", "a.docx", "invalid parameters for `file.place`: can't read the file: invalid Zip archive: no central directory found"},
      {R"({"styleConflicts": "merge"})", "a.txt",
       "invalid parameters for `file.place`: unknown styleConflicts `merge` (useExisting, redefine, autoRename)"},
      {R"({"frame": 555})", "a.txt", "invalid parameters for `file.place`: no such frame"},
      {R"({"frame": 20})", "a.txt", "invalid parameters for `file.place`: `frame` names a group"},
      {R"({"frame": 60, "autoflow": true})", "a.txt",
       "invalid parameters for `file.place`: autoflow works only from a frame on a document page"},
  };
  for (const auto& c : cases) {
    auto s = place_session();
    DocState& d = *s->active_doc();
    const DocPtr before = d.document;
    const Selection selection = d.selection;
    EXPECT_EQ(place_run(*s, c.params, place_flow_lines(200), c.name), c.message) << c.params;
    EXPECT_EQ(d.document, before) << c.params;
    EXPECT_EQ(d.selection, selection) << c.params;
  }
  // A caret in a story the document lacks.
  auto s = place_session();
  s->active_doc()->selection.text = TextSel{StoryId{77}, 0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(place_run(*s, "{}", "x"), "no such story s77");
  // No page for a new frame, no document.
  Document pageless = test::text_document();
  make_mut(pageless.spreads[0]).pages.clear();
  auto bare = place_session(std::move(pageless));
  EXPECT_EQ(place_run(*bare, "{}", "x"), "invalid parameters for `file.place`: no such page");
  bare->close_document(0);
  EXPECT_EQ(place_run(*bare, "{}", "x"), "no active document");
}

// A Word document placed into a frame: its styles join the document with their parents, and its
// table, footnote and endnote come along; the drawing it holds is reported.
TEST(PlaceText, PlacesWordDocuments) {
  const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  const std::string p = "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>Title</w:t>"
                        "<w:footnoteReference w:id=\"1\"/><w:endnoteReference w:id=\"1\"/><w:drawing/></w:r></w:p>"
                        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  zip::Writer w;
  ASSERT_TRUE(w.add("word/document.xml", "<w:document " + ns + "><w:body>" + p + "</w:body></w:document>",
                    zip::Method::deflated));
  ASSERT_TRUE(w.add("word/styles.xml",
                    "<w:styles " + ns + "><w:style w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
                    "<w:style w:styleId=\"H1\"><w:name w:val=\"Heading 1\"/><w:basedOn w:val=\"Normal\"/>"
                    "<w:rPr><w:b/></w:rPr></w:style></w:styles>",
                    zip::Method::deflated));
  ASSERT_TRUE(w.add("word/footnotes.xml",
                    "<w:footnotes " + ns + "><w:footnote w:id=\"1\"><w:p><w:r><w:t>Note</w:t></w:r></w:p>"
                    "</w:footnote></w:footnotes>",
                    zip::Method::deflated));
  ASSERT_TRUE(w.add("word/endnotes.xml",
                    "<w:endnotes " + ns + "><w:endnote w:id=\"1\"><w:p><w:r><w:t>End</w:t></w:r></w:p>"
                    "</w:endnote></w:endnotes>",
                    zip::Method::deflated));
  const auto bytes = std::move(w).finish();
  ASSERT_TRUE(bytes);
  auto s = place_session();
  const std::string out = place_run(*s, R"({"frame": 10})",
                                    std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), "a.docx");
  EXPECT_NE(out.find("Images and drawings in the Word file were not imported"), std::string::npos) << out;
  const Document& doc = *s->active_doc()->document;
  const Story& story = *doc.story(StoryId{1});
  EXPECT_NE(story.text.find("Title\xEE\x80\x8A\xEE\x80\x8F"), std::string::npos);
  ASSERT_EQ(story.notes.size(), 1u);
  EXPECT_EQ(story.notes[0]->text.text, "Note");
  ASSERT_EQ(story.endnotes.size(), 1u);
  EXPECT_EQ(story.endnotes[0]->text.text, "End");
  ASSERT_EQ(story.tables.size(), 1u);
  EXPECT_EQ(story.tables.begin()->second->plain_text(), "A");
  const styles::ParagraphStyle* heading = doc.styles->para("Heading 1");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->based_on, "[Basic Paragraph]");
  EXPECT_EQ(heading->chars->font_style, "Bold");
  EXPECT_TRUE(doc.check());
}

// RTF and tagged text go to their readers. Tagged text names the built-in "[Basic Paragraph]" for
// every plain paragraph: placing it neither redefines that style nor copies it under a new name.
TEST(PlaceText, PlacesRtfAndTaggedText) {
  auto s = place_session();
  EXPECT_EQ(place_run(*s, R"({"frame": 10})", "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\b Bold}\\par next\\par}", "a.rtf"),
            R"({"overset":false,"pagesAdded":0,"story":1,"warnings":[]})");
  const Story& rtf = *s->active_doc()->document->story(StoryId{1});
  EXPECT_EQ(rtf.text, "Bold\nnext");
  EXPECT_EQ(rtf.chars.front().over->font_style, "Bold");

  for (const std::string_view mode : {"redefine", "autoRename"}) {
    auto t = place_session();
    const std::size_t styles = t->active_doc()->document->styles_or_default().paragraph.size();
    const styles::ParagraphStyle basic = *t->active_doc()->document->styles_or_default().para("[Basic Paragraph]");
    const std::string tagged = "<ASCII-WIN>\r\n<ParaStyle:[Basic Paragraph]>plain\r\n<ParaStyle:Head>head";
    place_run(*t, R"({"frame": 10, "styleConflicts": ")" + std::string(mode) + "\"}", tagged, "notes.txt");
    const Document& doc = *t->active_doc()->document;
    const Story& story = *doc.story(StoryId{1});
    EXPECT_EQ(story.text, "plain\nhead") << mode;
    EXPECT_EQ(story.paras[0].style, "[Basic Paragraph]") << mode;
    EXPECT_EQ(story.paras[1].style, "Head") << mode;
    EXPECT_EQ(doc.styles_or_default().paragraph.size(), styles + 1) << mode;
    EXPECT_EQ(*doc.styles_or_default().para("[Basic Paragraph]"), basic) << mode;
    EXPECT_TRUE(doc.check()) << mode;
  }
}

TEST(PlaceText, ReportsTheImportersWarnings) {
  auto s = place_session();
  EXPECT_EQ(place_run(*s, R"({"frame": 10})", "a \xEE\x80\x89 b"),
            R"({"overset":false,"pagesAdded":0,"story":1,"warnings":[")" + std::string(textimport::kMarkerWarning) + R"("]})");
  EXPECT_TRUE(s->active_doc()->document->story(StoryId{1})->tables.empty());
}


// What a shell command writes to standard output.
std::string place_shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// Debian's licence texts placed with autoflow into a new frame of a one-page document: the story is
// the file, one paragraph per line (wc -l counts the line feeds), every byte shown by one frame, the
// thread running through the pages in order.
TEST(PlaceText, PlacesTheLicenceTextsWithAutoflow) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
    if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 5u);
  for (const auto& path : files) {
    const std::optional<std::string> bytes = test::read_file(path);
    ASSERT_TRUE(bytes) << path;
    NewDocument n;
    auto s = place_session(Document::new_(n));
    const std::string r = place_run(*s, R"({"autoflow": true})", *bytes, path.filename().string());
    const Document& doc = *s->active_doc()->document;
    const StoryId id{json::parse(r).value().find("story")->as_u64().value()};
    const Story& story = *doc.story(id);
    EXPECT_EQ(story.text, *bytes) << path;
    const std::string lines = place_shell("wc -l < '" + path.string() + "'");
    EXPECT_EQ(story.paras.size(), std::stoul(lines) + 1) << path;
    const std::vector<std::size_t> pages = place_frame_pages(doc, id);
    EXPECT_EQ(pages.size(), qv::page_count(doc)) << path;
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], i) << path;
    EXPECT_EQ(r, R"({"overset":false,"pagesAdded":)" + std::to_string(pages.size() - 1) + R"(,"story":)" +
                     std::to_string(id.value) + R"(,"warnings":[]})");
    place_expect_partition(doc, id);
  }
}

// A megabyte of text flows to its end.
TEST(PlaceText, AutoflowsAMegabyte) {
  const std::string text = place_flow_lines(13000);
  ASSERT_GE(text.size(), 1000000u);
  auto s = place_session(Document::new_(NewDocument{}));
  const json::Value r = json::parse(place_run(*s, R"({"autoflow": true})", text)).value();
  const Document& doc = *s->active_doc()->document;
  EXPECT_EQ(r.find("overset")->as_bool(), false);
  EXPECT_EQ(r.find("pagesAdded")->as_u64(), qv::page_count(doc) - 1);
  EXPECT_GT(qv::page_count(doc), 200u);
  EXPECT_EQ(doc.story(StoryId{*r.find("story")->as_u64()})->text, text);
}


// ---- Random sequences ----

// The text commands with "test.placeText" ({file, name?, ...place parameters}), which places the
// text of "file" as the file "name" ("file.txt" without one) as "file.place" will.
std::span<const CommandSpec> place_registry() {
  static const std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> v(test::text_registry().begin(), test::text_registry().end());
    CommandSpec place;
    place.name = "test.placeText";
    place.label = "Place";
    place.params = "{file, name?}";
    place.enabled = [](const Session& s) -> CheckResult {
      if (!s.active_doc()) return std::unexpected(std::string("no document open"));
      return {};
    };
    place.run = [](Session& s, const json::Value& params) {
      const std::string file = cmd::text_param(params, "file");
      const std::string name = cmd::str_param(params, "name").value_or("file.txt");
      return place_text::place_text(s, params, name,
                                    std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    };
    place.recorded = true;
    place.undoable = true;
    v.push_back(std::move(place));
    return v;
  }();
  return specs;
}

// A parameter value of any kind, the odd ones included.
json::Value place_random_value(std::mt19937& rng) {
  switch (rng() % 9) {
    case 0: return json::Value(static_cast<std::uint64_t>(rng() % 60));
    case 1: return json::Value(-1);
    case 2: return json::Value(1e300);
    case 3: return json::Value("autoRename");
    case 4: return json::Value(rng() % 2 == 0);
    case 5: return js(R"([10, 10, 300, 200])");
    case 6: return js(R"({"Heading": "Body", "x": 1})");
    case 7: return js("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]");
    default: return json::Value();
  }
}

// Placing, typing, undo and redo in random order, with Smart Text Reflow on: after every step the
// document passes its check, a step that changed it can be undone to the one before, and a failure
// changes nothing.
TEST(PlaceText, RandomSequencesKeepTheDocumentSound) {
  const std::string texts[] = {"", "one line", "para one\npara two\r\nthree", place_flow_lines(70),
                               "bad \xFF\xFE utf \xEE\x80\x8A note", "\xEF\xBB\xBF" "bom"};
  const char* keys[] = {"frame", "page", "rect", "autoflow", "removeStyles", "styleConflicts", "styleMap", "name"};
  const char* names[] = {"a.txt", "b.md", "c.docx", "d"};
  std::size_t placed = 0, failed = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    Document start = test::text_document();
    start.settings.primary_story = StoryId{1};
    Session s(place_registry());
    s.cache = std::make_shared<compose::cache::Cache>(plain_fonts());
    s.set_text_fit(std::make_shared<ComposedTextFit>(s.cache));
    s.add_document(DocState(std::move(start), std::nullopt));
    DocState& d = *s.active_doc();
    for (int step = 0; step < 25; ++step) {
      const DocPtr before = d.document;
      const std::size_t undo_steps = d.history.undo.size();
      const unsigned what = rng() % 6;
      if (what == 4 || what == 5) {
        test::text_undo_step(d, what == 5);
        ASSERT_TRUE(d.document->check()) << "seed " << seed << " step " << step;
        continue;
      }
      EngineResult<json::Value> r;
      if (what == 3) {
        // A caret somewhere in a story that exists, then typing.
        const std::uint64_t story = 1 + rng() % 6;
        const Story* st = d.document->story(StoryId{story});
        if (!st) continue;
        const std::uint64_t at = rng() % (st->text.size() + 1);
        d.selection.text = TextSel{StoryId{story}, at, at, std::nullopt, std::nullopt};
        r = s.execute("text.insert", js(R"({"text": "typed\n"})"));
      } else {
        json::Object params;
        params.insert_or_assign("file", json::Value(texts[rng() % std::size(texts)]));
        for (const char* key : keys) {
          if (rng() % 3 == 0) params.insert_or_assign(key, place_random_value(rng));
        }
        if (rng() % 2 == 0) params.insert_or_assign("name", json::Value(names[rng() % std::size(names)]));
        if (rng() % 2 == 0) d.selection.text.reset();
        r = s.execute("test.placeText", json::Value(std::move(params)));
      }
      ASSERT_TRUE(d.document->check()) << "seed " << seed << " step " << step;
      ++(r ? placed : failed);
      if (!r) {
        EXPECT_EQ(d.document, before) << "seed " << seed << " step " << step << ": " << r.error().message();
        EXPECT_NE(r.error().kind, EngineError::Kind::Internal) << r.error().message();
      } else if (d.document != before) {
        ASSERT_EQ(d.history.undo.size(), undo_steps + 1) << "seed " << seed << " step " << step;
        EXPECT_EQ(d.history.undo.back().document, before) << "seed " << seed << " step " << step;
      }
    }
  }
  // Both roads were taken often.
  EXPECT_GT(placed, 60u);
  EXPECT_GT(failed, 10u);
}

// A Word file parsed ahead of its place (as the interface does on a worker) is placed from that
// parse only while the file has the size and time it had when read: the place's answer and the
// document are those of a place that read the file itself, whatever the options, and a
// file changed since is read again.
TEST(PlaceText, APreparedParseIsTakenOnlyForTheFileAsItWasRead) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("qv_prepared_" + std::to_string(::getpid()) + ".docx");
  const auto write = [&](std::string_view body) {
    const std::vector<std::uint8_t> bytes = textimport::test::docx_of(
        body, "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"Heading 1\"/><w:rPr><w:b/></w:rPr></w:style>");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  const std::string body = "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>Title</w:t></w:r><w:r><w:drawing/></w:r></w:p>"
                           "<w:p><w:r><w:t>Body text</w:t></w:r></w:p>";
  write(body);
  const auto document_text = [](const Session& s) { return format::write_document(*s.active_doc()->document).value(); };
  const auto place = [&](Session& s, std::string_view options) {
    json::Value params = js(options);
    params.if_object()->insert_or_assign("path", path.string());
    const auto r = cmd::file::file_place(s, params);
    return r ? json::to_compact(*r).value() : r.error().message();
  };
  for (const std::string_view options :
       {R"({"frame": 10})", R"({"frame": 10, "removeStyles": true})",
        R"({"frame": 10, "styleConflicts": "autoRename", "styleMap": {"Heading 1": "Caption"}})"}) {
    SCOPED_TRACE(options);
    auto read = place_session();
    const std::string read_answer = place(*read, options);
    auto prepared = place_session();
    std::optional<cmd::file::PreparedPlace> parse = cmd::file::prepare_place(path.string());
    ASSERT_TRUE(parse);
    prepared->prepared_places->put(std::move(*parse));
    EXPECT_EQ(place(*prepared, options), read_answer);
    EXPECT_NE(read_answer.find("Images and drawings"), std::string::npos) << read_answer;
    EXPECT_EQ(prepared->prepared_places->size(), 0u);
    EXPECT_EQ(document_text(*prepared), document_text(*read));
  }

  // The parse is what is placed: one standing for other bytes under the file's stamp shows them.
  const auto placed_text = [](const Session& s) { return s.active_doc()->document->story(StoryId{1})->text; };
  {
    auto s = place_session();
    std::optional<cmd::file::PreparedPlace> parse = cmd::file::prepare_place(path.string());
    ASSERT_TRUE(parse);
    parse->parsed = textimport::import("x.txt", std::string_view("stand-in"));
    s->prepared_places->put(std::move(*parse));
    place(*s, R"({"frame": 10})");
    EXPECT_EQ(placed_text(*s), "stand-in");
  }
  // A file rewritten, or only touched, after it was parsed is read again; so is one placed under
  // another path, which leaves the parse of this one in place.
  struct Change {
    std::string_view name;
    std::function<void()> change;
  };
  const Change changes[] = {
      {"rewritten", [&] { write("<w:p><w:r><w:t>Changed since</w:t></w:r></w:p>"); }},
      {"touched", [&] { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2)); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    auto s = place_session();
    std::optional<cmd::file::PreparedPlace> parse = cmd::file::prepare_place(path.string());
    ASSERT_TRUE(parse);
    parse->parsed = textimport::import("x.txt", std::string_view("stale"));
    s->prepared_places->put(std::move(*parse));
    c.change();
    place(*s, R"({"frame": 10})");
    EXPECT_NE(placed_text(*s), "stale");
    EXPECT_EQ(s->prepared_places->size(), 0u);
  }
  {
    auto s = place_session();
    std::optional<cmd::file::PreparedPlace> parse = cmd::file::prepare_place(path.string());
    ASSERT_TRUE(parse);
    parse->path = "/elsewhere/other.docx";
    parse->parsed = textimport::import("x.txt", std::string_view("other"));
    s->prepared_places->put(std::move(*parse));
    place(*s, R"({"frame": 10})");
    EXPECT_EQ(placed_text(*s), "Changed since");
    EXPECT_EQ(s->prepared_places->size(), 1u);
  }
  // Files the place does not parse as text are not prepared.
  EXPECT_FALSE(cmd::file::prepare_place((fs::temp_directory_path() / "qv_no_such_file.docx").string()));
  const fs::path picture = path.string() + ".png";
  fs::copy_file(path, picture);
  EXPECT_FALSE(cmd::file::prepare_place(picture.string()));
  fs::remove(picture);
  fs::remove(path);
}

}  // namespace
}  // namespace qv
