// "preflight.run" over small documents set in DejaVu Sans, the only family of the session's font
// database: overset text, missing fonts and glyphs, typography kept but not carried out, missing and
// low-resolution graphics, empty frames and RGB swatches, with their items and pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "engine/preflight/commands.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/font_fixtures.hpp"
#include "images/png_write.hpp"
#include "text_fixture.hpp"

namespace qv::preflighttest {
namespace {

using compose::test::frame_item;
using compose::test::group_of;
using compose::test::spread_of;
using test::js;

// Built on the first call and kept for the whole run: the pointer made inside is never freed, so
// caches and sessions may hold the reference for as long as they like. With one font file in it, a
// character DejaVu Sans does not draw can be taken from no other face.
const fonts::FontDb& dejavu_only() {
  static const fonts::FontDb& db = *[] {
    auto* made = new fonts::FontDb(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
    const std::string f = fonts::testing::kDejaVu + "DejaVuSans.ttf";
    auto faces = fonts::load_faces(fonts::FontBytes::from_vector(fonts::testing::read_file(f)), {fonts::SourceKind::Installed, f});
    // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
    // value. When the file does not load, the database stays empty and the tests that follow fail
    // on their own comparisons.
    EXPECT_TRUE(faces) << f;
    if (faces) made->add_faces(*faces);
    return made;
  }();
  return db;
}

// A uniform image of four bytes a pixel. The width is widened to size_t before the multiplication,
// so the byte count is not worked out in 32 bits.
std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
  return *images::encode_png(std::vector<std::uint8_t>(std::size_t{w} * h * 4, 128), w, h);
}

// Names family and style together, so that text in this format finds its face in dejavu_only().
// Tests copy it and change the one setting they are about.
ParaFormat dejavu() {
  ParaFormat f;
  f.chars.edit().font_family = std::string("DejaVu Sans");
  f.chars.edit().font_style = std::string("Book");
  return f;
}

// The asset need not exist: a test places asset 99, which nothing adds, to get a graphic with
// nothing behind it.
Item picture(std::uint64_t id, std::uint64_t asset, Rect rect, Graphic::Size size, Affine xf = {}) {
  return test::graphic_frame(id, asset, rect, size, xf);
}

// An asset given no bytes keeps its bytes unset, which is how the tests make a missing graphic.
// Pixels and link are optional on their own, so an asset can have data but no known size, or a
// known size but no data.
void add_asset(Document& doc, std::uint64_t id, std::string name, std::vector<std::uint8_t> bytes,
               std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels, std::optional<std::string> link = {}) {
  Asset a;
  a.id = AssetId{id};
  a.name = std::move(name);
  a.link = std::move(link);
  a.pixels = pixels;
  if (!bytes.empty()) a.bytes = share(std::move(bytes));
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
}

class PreflightTest : public ::testing::Test {
 protected:
  // Spread 0 holds pages 0 and 1 (600 wide each, side by side), spread 1 page 2.
  Document doc_;

  // next_id starts above every id the tests write by hand, so an id handed out from it cannot meet
  // one of theirs.
  PreflightTest() {
    doc_.layers.emplace_back().id = LayerId{1};
    doc_.spreads.push_back(share(spread_of(2, {}, 1)));
    doc_.spreads.push_back(share(spread_of(1, {}, 2)));
    doc_.next_id = 1000;
  }
  // Adds to the end of the spread's items. Spreads are held shared, so the spread is first made
  // writable through make_mut. Call it before open(), which gives the session a copy of doc_.
  void put(std::size_t spread, Item item) { make_mut(doc_.spreads[spread]).items.push_back(share(std::move(item))); }
  // Frames are threaded in the order listed. The link has two ends: the frame item carries the
  // story's id and the story lists the frame's id, so the ids given to put() and story() must
  // agree. An empty list makes a story no frame shows.
  void story(std::uint64_t id, std::string_view text, std::vector<std::uint64_t> frames, ParaFormat format = dejavu()) {
    Story s = Story::with_text(StoryId{id}, text, format);
    for (std::uint64_t f : frames) s.frames.edit().push_back(ItemId{f});
    doc_.stories.insert_or_assign(s.id, share(std::move(s)));
  }
  // Call this once the document is complete. The session gets a copy, so later changes to doc_ do
  // not reach it; tests then go through test::change_document or a command. The cache is replaced
  // first, so that the text is composed with DejaVu Sans alone.
  Session& open() {
    session_.cache = std::make_shared<compose::cache::Cache>(dejavu_only());
    EXPECT_TRUE(doc_.check());
    session_.add_document(DocState(doc_, std::nullopt));
    return session_;
  }
  // A refusal comes back as its message, so a test compares answers and errors in the same way.
  std::string run(std::string_view params = "{}") {
    const EngineResult<json::Value> r = session_.execute("preflight.run", js(params));
    if (!r) return r.error().message();
    return json::to_compact(*r).value();
  }
  // The issues alone, one compact object a line.
  std::string issues(std::string_view params = "{}") {
    const EngineResult<json::Value> r = session_.execute("preflight.run", js(params));
    if (!r) return r.error().message();
    std::string out;
    // In the order the issue's fields are listed; an absent key stays absent.
    for (const json::Value& i : *r->find("issues")->if_array()) {
      std::string line;
      std::size_t keys = 0;
      // The fixed list puts severity first in each line, where the command's own compact form
      // sorts the keys. Keys found are counted because item and page may be absent, and the count
      // is then held against the object's size.
      for (const std::string_view key : {"severity", "kind", "message", "item", "page"}) {
        const json::Value* v = i.find(key);
        if (!v) continue;
        ++keys;
        line += (line.empty() ? "{\"" : ",\"") + std::string(key) + "\":" + json::to_compact(*v).value();
      }
      EXPECT_EQ(i.if_object()->size(), keys) << line;  // no other key
      out += line + "}\n";
    }
    return out;
  }

  Session session_;
};

TEST_F(PreflightTest, CleanPrintDocumentAndNoDocument) {
  // The refusal comes from the session's test of availability. The check behind the command,
  // called directly on the next line, has no such refusal and finds no issues in a session without
  // a document.
  EXPECT_EQ(run(), "command `preflight.run` is not available right now: no document open");
  EXPECT_TRUE(cmd::preflight::check(session_, 150).empty());
  put(0, frame_item(10, 1, {50, 50, 550, 750}));
  story(1, "Clean text.", {10});
  // The default swatches are part of the case: in a print document they must give no RGB warning.
  doc_.swatches = swatch::default_swatches();
  open();
  EXPECT_EQ(run(), R"({"errors":0,"issues":[],"warnings":0})");
  // Only reads: no undo step, no new revision.
  const std::uint64_t revision = session_.active_doc()->revision;
  EXPECT_EQ(run(R"({"minPpi": 300})"), R"({"errors":0,"issues":[],"warnings":0})");
  EXPECT_EQ(session_.active_doc()->revision, revision);
  EXPECT_TRUE(session_.active_doc()->history.undo.empty());
}

TEST_F(PreflightTest, GraphicsByResolutionAndLink) {
  // 300 × 300 pixels over 200 points square: 108 ppi.
  add_asset(doc_, 1, "photo.png", png(300, 300), std::pair{300u, 300u});
  put(0, picture(20, 1, {700, 100, 900, 300}, {300, 300}));
  // The drawing is declared as 1 × 1 pixel over 500 points, about 0.14 ppi. It would be reported
  // if a vector graphic were measured, and no issue is expected for it. The PDF below is set up in
  // the same way.
  add_asset(doc_, 2, "drawing.svg", std::vector<std::uint8_t>{'<', 's', 'v', 'g', '/', '>'}, std::pair{1u, 1u});
  put(0, picture(21, 2, {0, 0, 500, 500}, {1, 1}));
  const std::string pdf = "%PDF-1.4 page";
  add_asset(doc_, 3, "page.pdf", std::vector<std::uint8_t>(pdf.begin(), pdf.end()), std::pair{1u, 1u});
  put(0, picture(22, 3, {0, 0, 500, 500}, {1, 1}));
  // Two pixels over 500 points, but the asset does not record its pixel size. Without that no
  // resolution is worked out, so no warning is expected.
  add_asset(doc_, 4, "unknown.png", png(2, 2), std::nullopt);
  put(0, picture(23, 4, {0, 0, 500, 500}, {2, 2}));
  // Ten pixels over ten points would be 72 ppi, under the limit of 150, yet item 24 is expected
  // once, as a missing link. The three missing cases differ in what the message can name: the
  // link's path, else the asset's name, else nothing, when there is no asset at all.
  add_asset(doc_, 5, "gone.png", {}, std::pair{10u, 10u}, "/old/place/gone.png");
  put(1, picture(24, 5, {0, 0, 10, 10}, {10, 10}));
  add_asset(doc_, 6, "unlinked.png", {}, std::nullopt);
  put(1, picture(25, 6, {0, 0, 10, 10}, {10, 10}));
  put(1, picture(26, 99, {0, 0, 10, 10}, {10, 10}));
  // The same photo in a group scaled by 2 and moved onto page 2: 54 ppi, the group's scale counting.
  put(1, group_of(30, {picture(31, 1, {0, 0, 200, 200}, {300, 300})}, Affine{2, 0, 0, 2, 100, 0}));
  open();
  // Pages count from 0 through the whole document, so the single page of spread 1 is page 2.
  const std::string missing = R"({"severity":"error","kind":"missingLink","message":"Missing link: /old/place/gone.png","item":24,"page":2}
{"severity":"error","kind":"missingLink","message":"Missing link: unlinked.png","item":25,"page":2}
{"severity":"error","kind":"missingLink","message":"Missing graphic","item":26,"page":2}
)";
  // The effective resolution is pixels over placed inches: 300 / 200 × 72 = 108. The frame starts
  // at x = 700, past the first page's 600, which puts it on page 1. Item 31 covers 200 × 2 = 400
  // points, so 300 / 400 × 72 = 54.
  const std::string low108 = R"j({"severity":"warning","kind":"lowResolution","message":"photo.png: effective 108 ppi (< 150)","item":20,"page":1}
)j";
  const std::string low54 = R"j({"severity":"warning","kind":"lowResolution","message":"photo.png: effective 54 ppi (< 150)","item":31,"page":2}
)j";
  // Issues follow the spreads and the items in them, not the severity: the warning on spread 0
  // stands before the errors on spread 1.
  EXPECT_EQ(issues(), low108 + missing + low54);
  EXPECT_EQ(issues(R"({"minPpi": "high"})"), low108 + missing + low54);  // not a number: 150
  // With a limit of 100 the photo at 108 ppi passes and the one at 54 does not. The message gives
  // the limit asked for.
  EXPECT_EQ(issues(R"({"minPpi": 100})"), missing + R"j({"severity":"warning","kind":"lowResolution","message":"photo.png: effective 54 ppi (< 100)","item":31,"page":2}
)j");
  // No resolution is below zero, so a limit of 0 or less turns the resolution warnings off and
  // leaves the missing links.
  EXPECT_EQ(issues(R"({"minPpi": 0})"), missing);
  EXPECT_EQ(issues(R"({"minPpi": -5.5})"), missing);
  const json::Value counts = *session_.execute("preflight.run", js("{}"));
  EXPECT_EQ(counts.find("errors")->as_u64(), 3u);
  EXPECT_EQ(counts.find("warnings")->as_u64(), 2u);
  // A document for the screen warns of no resolution, however low.
  test::change_document(session_, [](Document& d) { d.settings.intent = Intent::web; });
  // The intent silences the resolution warnings only; a missing link is an error for the screen
  // too.
  EXPECT_EQ(issues(), missing);
}

TEST_F(PreflightTest, OversetEmptyFramesAndPages) {
  std::string longer;
  for (int i = 0; i < 200; ++i) longer += "w\u00F6rd ";  // five characters in six bytes
  // Item 10 goes on spread 1, whose one page has index 2, the page its issue names.
  put(1, frame_item(10, 1, {650, 50, 750, 70}));  // on page 1
  story(1, longer, {10});
  story(2, longer, {});  // overset, threaded through no frame
  put(1, frame_item(11, 3, {50, 50, 150, 150}));
  put(0, frame_item(12, 3, {50, 50, 150, 150}));
  // One empty story threaded through two frames gives a warning for each frame, not one for the
  // story.
  story(3, "", {12, 11});
  Session& s = open();
  // Where the text stops fitting depends on the font's metrics, so the expected count is taken
  // from the composition and not written down. `overset` is a byte offset into the text. The rest
  // starts at a word, and each word has one space and five characters: ten spaces left mean 50
  // characters, though they take 60 bytes.
  const auto chars_after = [&](std::uint64_t id) {
    const compose::ComposedRef c = s.cache->get(*s.active_doc()->document, StoryId{id});
    EXPECT_TRUE(c->overset);
    const std::string_view rest = std::string_view(longer).substr(*c->overset);
    EXPECT_TRUE(rest.starts_with("w")) << "the overset text starts at a word";
    return std::to_string(5 * std::ranges::count(rest, ' '));
  };
  // The message counts characters, not bytes. Story 2 has no frame to point to, so its issue has
  // neither item nor page.
  EXPECT_EQ(issues(), R"({"severity":"error","kind":"overset","message":"Overset text: )" + chars_after(1) +
                          R"( characters","item":10,"page":2}
{"severity":"error","kind":"overset","message":"Overset text: 1000 characters"}
{"severity":"warning","kind":"emptyText","message":"Empty text frame","item":12,"page":0}
{"severity":"warning","kind":"emptyText","message":"Empty text frame","item":11,"page":2}
)");
  // Nothing of story 2 is set, so all 200 words count: 200 × 5 = 1000 characters, where the bytes
  // would be 1200.
  EXPECT_EQ(chars_after(2), "1000");
}

TEST_F(PreflightTest, MissingFontsThroughCompositeFonts) {
  ParaFormat made_up = dejavu();
  made_up.chars.edit().font_family = std::string("Made Up Sans");
  put(0, frame_item(10, 1, {50, 50, 550, 750}));
  // Two paragraphs in the same missing family must give one issue.
  story(1, "One\nTwo", {10}, made_up);
  ParaFormat composite = dejavu();
  // The prefix stands twice, so the name does not lead to the composite font "Mixed" defined
  // below. The whole name is reported as it stands.
  composite.chars.edit().font_family = std::string("CompositeFont/CompositeFont/Mixed");
  put(0, frame_item(11, 2, {650, 50, 1150, 750}));
  story(2, "Mixed", {11}, composite);
  ParaFormat empty = dejavu();
  // A composite font that exists but has no entries is not reported as missing.
  empty.chars.edit().font_family = std::string("CompositeFont/Empty");
  put(1, frame_item(12, 3, {50, 50, 550, 750}));
  story(3, "Empty", {12}, empty);
  ParaFormat suffixed = dejavu();
  // Neither the different case nor the "(TTF)" suffix keeps this name from finding DejaVu Sans, so
  // no issue is expected.
  suffixed.chars.edit().font_family = std::string("dejavu sans (TTF)");
  put(1, frame_item(13, 4, {50, 50, 550, 750}));
  story(4, "Suffix", {13}, suffixed);
  attrs::CompositeFont mixed;
  mixed.name = "Mixed";
  // "Nowhere Serif" is in no database, yet it must not show up: the count of two issues leaves no
  // room for it.
  mixed.entries = {{"base", "", "DejaVu Sans", "Book"}, {"latin", "abc", "Nowhere Serif", "Regular"}};
  attrs::CompositeFont none;
  none.name = "Empty";
  doc_.styles_mut().composite_fonts = {mixed, none};
  open();
  // The two checks together fix the whole output: both issues stand side by side in this order,
  // and two line ends mean there is nothing else.
  const std::string out = issues();
  EXPECT_NE(out.find(R"({"severity":"error","kind":"missingFont","message":"Missing font: Made Up Sans"}
{"severity":"error","kind":"missingFont","message":"Missing font: CompositeFont/CompositeFont/Mixed"}
)"), std::string::npos) << out;
  EXPECT_EQ(std::ranges::count(out, '\n'), 2) << out;  // once each, however many paragraphs
}

TEST_F(PreflightTest, MissingGlyphsListTwentyAndCountTheRest) {
  // Twenty-five distinct CJK characters DejaVu Sans does not draw, some twice, among letters it does.
  std::string cjk;
  // Each of these characters takes three bytes in UTF-8, which the substr calls below count on: 9
  // bytes are three characters and 60 bytes are twenty.
  for (char32_t c = 0x4E00; c < 0x4E00 + 25; ++c) utf8::append(cjk, c);
  std::string first20;
  for (char32_t c = 0x4E00; c < 0x4E00 + 20; ++c) {
    if (c > 0x4E00) first20 += ' ';
    utf8::append(first20, c);
  }
  put(0, frame_item(10, 1, {50, 50, 550, 750}));
  // The first three characters appear again at the end. The message must still count 25 distinct
  // ones: twenty listed and "and 5 more".
  story(1, "Latin " + cjk + " " + cjk.substr(0, 9), {10});
  open();
  // One issue stands for the font over all its text, so it carries no item or page.
  EXPECT_EQ(issues(), R"({"severity":"error","kind":"missingGlyphs","message":"Missing glyphs in DejaVu Sans Book: )" +
                          first20 + R"( and 5 more"}
)");
  // Exactly twenty: no tail.
  test::change_document(session_, [&](Document& d) { ASSERT_TRUE(d.set_story_text(StoryId{1}, cjk.substr(0, 60))); });
  EXPECT_EQ(issues(), R"({"severity":"error","kind":"missingGlyphs","message":"Missing glyphs in DejaVu Sans Book: )" +
                          first20 + R"("}
)");
}

// The glyph check walks again only the frames an edit set again and takes the rest from the last
// check: over a seeded run of typing and deleting Latin and CJK text (DejaVu Sans draws no CJK) in a
// story threaded through 24 frames and a story of its own, each check of the session's version
// finds what a check of the same version composed afresh finds.
TEST_F(PreflightTest, MissingGlyphsFollowEachEditAsAFreshCheckFindsThem) {
  // Thirty CJK characters come round again and again over the 400 pieces, so deleting one
  // occurrence need not take the character off the list. Each seventh piece ends a paragraph.
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += "Line " + std::to_string(i) + " ";
    utf8::append(text, static_cast<char32_t>(0x4E00 + i % 30));
    text += i % 7 == 6 ? "\n" : " ";
  }
  // Enough frames that a recomposition shares those after the edit rather than copying them.
  std::vector<std::uint64_t> thread;
  // Frames stand four to a row. For k = 5, column 1 and row 1, the frame runs from x 340 to 590
  // and from y 170 to 240.
  for (std::uint64_t k = 0; k < 24; ++k) {
    put(0, frame_item(10 + k, 1, {50 + (k % 4) * 290.0, 50 + (k / 4) * 120.0, 300 + (k % 4) * 290.0, 120 + (k / 4) * 120.0}));
    thread.push_back(10 + k);
  }
  put(1, frame_item(40, 2, {300, 300, 550, 700}));
  story(1, text, thread);
  story(2, "Caption \u4E8C", {40});
  open();
  DocState& d = *session_.active_doc();
  // The pieces cover both kinds of change: text that adds no missing glyph, a character story 1
  // already has, and two that neither story starts with.
  const std::vector<std::string> pieces = {"a", "\u4E00", "\u56DB\u4E94", " ", "\n", "word "};
  const auto listed = [](const std::vector<cmd::preflight::Issue>& issues) {
    std::string out;
    for (const cmd::preflight::Issue& i : issues) out += json::to_compact(cmd::preflight::to_json(i)).value() + "\n";
    return out;
  };
  // A new cache for each call holds no composition and no findings from earlier steps, so its
  // answer cannot depend on the edits before it.
  const auto fresh = [&] {
    compose::cache::Cache cache(dejavu_only());
    return listed(cmd::preflight::check(*d.document, &cache, dejavu_only(), 150.0));
  };
  // The fixed seed makes a failing step repeatable with the same standard library. Another library
  // may draw other numbers from the distribution.
  std::mt19937 rng(5);
  // n must be at least 1, since n - 1 would wrap at 0. This is why the offset is drawn from size +
  // 1, which also works for an empty text and allows the position after the last byte.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int step = 0; step < 100; ++step) {
    const StoryId id{pick(5) == 0 ? 2u : 1u};
    const std::string_view now = d.document->story(id)->text.get();
    // A random byte offset can fall inside a three-byte character, so both ends of a selection go
    // through story::snap. The view `now` belongs to the current version and is used only to
    // choose the selection, before the command runs.
    const std::uint64_t at = story::snap(now, pick(now.size() + 1));
    // About one step in three deletes up to 11 bytes, cut off at the end of the text; the others
    // insert a piece. The commands' results are ignored, because a step that changes nothing must
    // still check the same.
    if (pick(3) == 0) {
      d.selection.text = TextSel{id, at, story::snap(now, std::min<std::uint64_t>(now.size(), at + pick(12))),
                                 std::nullopt, std::nullopt};
      (void)session_.execute("text.delete", js("{}"));
    } else {
      d.selection.text = TextSel{id, at, at, std::nullopt, std::nullopt};
      json::Object o;
      o.insert_or_assign("text", json::Value(pieces[pick(pieces.size())]));
      (void)session_.execute("text.insert", json::Value(std::move(o)));
    }
    const std::string found = listed(cmd::preflight::check(session_, 150.0));
    // Guards the comparison below: two empty lists would be equal and prove nothing.
    ASSERT_NE(found.find("\"missingGlyphs\""), std::string::npos) << found;
    ASSERT_EQ(found, fresh()) << "step " << step;
    // The fresh check kept its findings in its own cache: the session's are still those of its
    // version, and a check of it again finds the same.
    ASSERT_EQ(listed(cmd::preflight::check(session_, 150.0)), found) << "step " << step;
  }
}

// The last check's findings are kept in the cache its compositions come from: they, and the
// compositions they hold on to, go with that cache.
TEST_F(PreflightTest, GlyphFindingsGoWithTheirCache) {
  put(0, frame_item(10, 1, {50, 50, 300, 300}));
  story(1, "Caption \u4E8C", {10});
  open();
  const Document& doc = *session_.active_doc()->document;
  std::weak_ptr<const compose::ComposedStory> composed;
  {
    compose::cache::Cache cache(dejavu_only());
    // A cache of its own and not the session's, so that the end of the block destroys it while the
    // document lives on.
    const std::vector<cmd::preflight::Issue> issues = cmd::preflight::check(doc, &cache, dejavu_only(), 150.0);
    EXPECT_TRUE(std::ranges::any_of(issues, [](const cmd::preflight::Issue& i) { return i.kind == "missingGlyphs"; }));
    // Only a weak reference is kept. That it has not expired on the next line shows that something
    // inside the block still holds the composition, so its expiry afterwards means the cache let
    // it go.
    composed = cache.get(doc, StoryId{1});
    ASSERT_FALSE(composed.expired());
  }
  EXPECT_TRUE(composed.expired()) << "the last check's compositions outlive their cache";
}

TEST_F(PreflightTest, TypographyOnceAndRgbSwatchesInPrint) {
  ParaFormat moji = dejavu();
  moji.para.edit().mojikumi = std::string("LineEndAllOneHalfIdeographicSpace");
  std::string fifty;
  // Fifty paragraphs share one setting, which must be reported once.
  for (int i = 0; i < 50; ++i) fifty += "p\n";
  put(0, frame_item(10, 1, {50, 50, 550, 1550}));
  story(1, fifty, {10}, moji);
  ParaFormat arabic = dejavu();
  arabic.para.edit().arabic_justification = std::string("Naskh");
  arabic.para.edit().paragraph_kashida_width = 2.0;
  put(0, frame_item(11, 2, {650, 50, 1150, 750}));
  arabic.chars.edit().diacritic_position = attrs::DiacriticPosition::loose;
  arabic.chars.edit().positional_form = std::string("Bogus");
  story(2, "abc\n\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", {11}, arabic);  // only the second paragraph is Arabic
  // The same settings on Latin text only: nothing to report.
  ParaFormat latin = dejavu();
  latin.para.edit().arabic_justification = std::string("Kashida");
  latin.chars.edit().diacritic_position = attrs::DiacriticPosition::tight;
  latin.chars.edit().positional_form = std::string("Weird");
  put(1, frame_item(13, 4, {50, 800, 550, 900}));
  story(4, "latin", {13}, latin);
  ParaFormat nothing = dejavu();
  // "Nothing" stands for no mojikumi here, so it must give no warning.
  nothing.para.edit().mojikumi = std::string("Nothing");
  put(1, frame_item(12, 3, {50, 50, 550, 750}));
  story(3, "x", {12}, nothing);
  doc_.swatches = swatch::default_swatches();
  doc_.swatches.push_back(Swatch{"Screen Red", SwatchValue(SwatchValue::Color{Color::rgb(1, 0, 0)})});
  // The same RGB values as the swatch above, but as a spot colour, which is not reported.
  doc_.swatches.push_back(Swatch{"Spot Red", SwatchValue(SwatchValue::Color{Color::rgb(1, 0, 0), ColorType::Spot})});
  open();
  // The expected warnings are in the order of their messages, not of the stories: the mojikumi
  // line comes from story 1, yet it stands between lines from story 2.
  const std::string typography = R"({"severity":"warning","kind":"unsupportedTypography","message":"Arabic justification policy `Naskh` is preserved; vendor-specific Naskh/Arabic algorithms are not implemented"}
{"severity":"warning","kind":"unsupportedTypography","message":"Diacritic preset `Loose` is preserved; font OpenType anchors and explicit offsets are used"}
{"severity":"warning","kind":"unsupportedTypography","message":"Mojikumi `LineEndAllOneHalfIdeographicSpace` is preserved, but its spacing table is not applied"}
{"severity":"warning","kind":"unsupportedTypography","message":"Paragraph Kashida width preset is preserved; automatic elongation uses the engine's bounded allocation"}
{"severity":"warning","kind":"unsupportedTypography","message":"Unknown positional form `Bogus` is preserved but not applied"}
)";
  const std::string out = issues();
  EXPECT_NE(out.find(typography), std::string::npos) << out;
  // The three values set on story 4 only, whose text is Latin throughout.
  for (const char* latin_only : {"`Kashida`", "`Tight`", "`Weird`"}) EXPECT_EQ(out.find(latin_only), std::string::npos) << out;
  EXPECT_NE(out.find(R"({"severity":"warning","kind":"rgbColor","message":"RGB swatch in a print document: Screen Red"}
)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Spot Red"), std::string::npos) << out;
  // A document for mobile is not for print, so the RGB swatch is no longer worth a warning.
  test::change_document(session_, [](Document& d) { d.settings.intent = Intent::mobile; });
  EXPECT_EQ(issues().find("rgbColor"), std::string::npos);
}

}  // namespace
}  // namespace qv::preflighttest
