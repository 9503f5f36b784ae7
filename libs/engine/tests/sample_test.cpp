// The sample magazine: its generated pictures, its document setup and style sheet, what it places on
// each page, the stand-in for a failed build, and the document as "file.newSample" opens it, saved
// and reopened. Its PDF, set in the compiled-in fonts, is checked in sample_pdf_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/file/bytes.hpp"
#include "engine/sample/sample.hpp"
#include "file_fixture.hpp"
#include "images/raster.hpp"
#include "render/rendered.hpp"

namespace qv {
namespace {

using Px = std::array<int, 3>;

// Pixels are four bytes each in unpadded rows from the top, and the alpha byte is dropped. At
// width 1200, pixel (2, 1) starts at (1 * 1200 + 2) * 4 = byte 4808. The index is not checked, so
// x and y must lie inside the picture and width must be the one the buffer was drawn with.
Px pixel_at(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

// Each picture is drawn on first use and kept in a function-local static, so the tests of this
// fixture share one buffer per picture. They get it as a const reference and may keep pointers to
// it.
struct SamplePictures : ::testing::Test {
  static const std::vector<std::uint8_t>& cover() {
    static const auto px = sample::image_pixels(1400, 1812, 0.0f);
    return px;
  }
  static const std::vector<std::uint8_t>& feature() {
    static const auto px = sample::image_pixels(1200, 760, 0.6f);
    return px;
  }
};

TEST_F(SamplePictures, KnownPixelsOfBothPictures) {
  struct Case {
    bool cover;
    std::uint32_t x, y;
    Px rgb;
  };
  // The sun sits at the same fractions of both pictures, about 0.68 across and 0.42 down: 0.68 *
  // 1400 = 952 and 0.42 * 1812 = 761 on the cover, 0.68 * 1200 = 816 and 0.42 * 760 = 319 on the
  // feature.
  const Case cases[] = {
      {true, 0, 0, {25, 30, 81}},  // the top sky, no glow, no hills
      {false, 0, 0, {56, 30, 96}},
      {true, 952, 761, {255, 219, 140}},  // beside the sun's centre
      {false, 816, 319, {255, 219, 140}},
      // Down the middle column of the cover: sky, glow, sun, glow below it, middle and near hills.
      {true, 700, 0, {49, 47, 88}},
      {true, 700, 300, {153, 101, 101}},
      {true, 700, 700, {255, 219, 140}},
      {true, 700, 1000, {255, 183, 110}},
      {true, 700, 1200, {51, 25, 56}},
      {true, 700, 1600, {25, 15, 35}},
  };
  // The width passed on must change with the buffer, since it is the row length pixel_at steps by.
  for (const Case& c : cases) {
    const auto& px = c.cover ? cover() : feature();
    EXPECT_EQ(pixel_at(px, c.cover ? 1400 : 1200, c.x, c.y), c.rgb)
        << (c.cover ? "cover" : "feature") << " (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(SamplePictures, BuffersAreFullSizeOpaqueAndEndInNearHills) {
  struct Case {
    const std::vector<std::uint8_t>* px;
    std::uint32_t width, height;
  };
  for (const Case& c : {Case{&cover(), 1400, 1812}, Case{&feature(), 1200, 760}}) {
    ASSERT_EQ(c.px->size(), std::size_t{c.width} * c.height * 4) << c.width;
    // Misses are counted and compared once after the loops, so a wrong picture gives one message
    // rather than one for each of the cover's 2,536,800 pixels. Alpha is every fourth byte,
    // starting at index 3.
    std::size_t translucent = 0, not_hill = 0;
    for (std::size_t i = 3; i < c.px->size(); i += 4) translucent += (*c.px)[i] != 255;
    for (std::uint32_t x = 0; x < c.width; ++x)
      not_hill += pixel_at(*c.px, c.width, x, c.height - 1) != Px{25, 15, 35};
    EXPECT_EQ(translucent, 0u) << c.width;
    EXPECT_EQ(not_hill, 0u) << c.width;
  }
  // Drawing depends on the arguments alone: the same three give equal bytes again. The line after
  // keeps the feature's size and changes just the last argument, so that argument must account for
  // the difference.
  EXPECT_EQ(sample::image_pixels(1400, 1812, 0.0f), cover());
  EXPECT_NE(sample::image_pixels(1200, 760, 0.0f), feature());
  // A side of zero gives an empty buffer whatever the other side is, and one pixel is the smallest
  // picture with data.
  EXPECT_TRUE(sample::image_pixels(0, 5, 0).empty());
  EXPECT_TRUE(sample::image_pixels(5, 0, 0).empty());
  EXPECT_EQ(sample::image_pixels(1, 1, 0).size(), 4u);
}

// The stored asset is a PNG that decodes to exactly the drawn pixels, under a new id from the counter.
TEST_F(SamplePictures, ImageStoresAnEmbeddedPngAsset) {
  Document doc = Document::new_(NewDocument{});
  // The counter holds the id given out last, not the next free one: a new id is the old value plus
  // one, and the counter then equals that id.
  const std::uint64_t before = doc.next_id;
  const AssetId id = sample::image(doc, "hills.png", 1200, 760, 0.6f);
  EXPECT_EQ(id.value, before + 1);
  EXPECT_EQ(doc.next_id, before + 1);
  ASSERT_TRUE(doc.assets.contains(id));
  const Asset& a = *doc.assets.find(id)->second;
  EXPECT_EQ(a.id, id);
  EXPECT_EQ(a.name, "hills.png");
  EXPECT_EQ(a.mime, "image/png");
  EXPECT_FALSE(a.link);
  EXPECT_EQ(a.pixels, std::pair(1200u, 760u));
  EXPECT_EQ(a.page, 0u);
  ASSERT_TRUE(a.has_bytes());
  // PNG is lossless, so the decoded pixels can be compared exactly. The four-iterator std::equal
  // below also fails when the two lengths differ.
  const auto decoded = images::decode_rgba(*a.bytes);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width, 1200u);
  ASSERT_EQ(decoded->height, 760u);
  EXPECT_TRUE(std::equal(decoded->pixels.begin(), decoded->pixels.end(), feature().begin(), feature().end()));

  // A picture stored under the id the counter gives next is replaced, not kept.
  Asset old;
  // The id is worked out ahead of the call, so the next picture lands on an entry that is already
  // taken. This has to follow the first image call, which moved the counter.
  old.id = AssetId{doc.next_id + 1};
  old.name = "old.png";
  doc.assets.insert_or_assign(old.id, share(old));
  const AssetId again = sample::image(doc, "dot.png", 1, 1, 0);
  EXPECT_EQ(again, old.id);
  EXPECT_EQ(doc.assets.find(again)->second->name, "dot.png");
}

// A picture stored again shares the file stored the first time, in another document too, and that
// file is the picture's own encoding; another shading or size is a picture of its own.
TEST_F(SamplePictures, APictureStoredAgainSharesItsFile) {
  Document first = Document::new_(NewDocument{});
  Document second = Document::new_(NewDocument{});
  // The picture is stored while the argument of find is evaluated, so it is in the map before the
  // lookup runs. The reference is to the asset behind the map's pointer, and the document keeps
  // that asset alive.
  const Asset& a = *first.assets.find(sample::image(first, "hills.png", 1200, 760, 0.6f))->second;
  const Asset& b = *second.assets.find(sample::image(second, "hills.png", 1200, 760, 0.6f))->second;
  ASSERT_TRUE(a.has_bytes());
  // This compares the two handles as they are. The content is compared further down, where the
  // handle is dereferenced and set against a fresh encoding of the same pixels.
  EXPECT_EQ(a.bytes, b.bytes);
  Rendered fresh;
  fresh.width = 1200;
  fresh.height = 760;
  fresh.pixels = feature();
  EXPECT_EQ(*b.bytes, fresh.to_png());

  // Same size as the stored picture but another shading, then the same shading but one pixel
  // narrower. A lookup of stored files that left out either the shading or the exact width would
  // hand back the wrong file in one of these cases.
  const Asset& shaded = *second.assets.find(sample::image(second, "other.png", 1200, 760, 0.0f))->second;
  const Asset& smaller = *second.assets.find(sample::image(second, "small.png", 1199, 760, 0.6f))->second;
  ASSERT_TRUE(shaded.has_bytes());
  ASSERT_TRUE(smaller.has_bytes());
  EXPECT_NE(*shaded.bytes, *a.bytes);
  const auto decoded = images::decode_rgba(*smaller.bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1199u);
  EXPECT_TRUE(std::ranges::equal(decoded->pixels, sample::image_pixels(1199, 760, 0.6f)));
}

// ---- The document ----

const Document& sample_doc() {
  // Built by the first test that asks and shared by the rest, so tests must not change it; one
  // that needs changes takes a copy. A failed build is recorded in that first test, and an empty
  // document is returned because the ASSERT macros cannot be used in a function that returns a
  // value.
  static const Document doc = [] {
    auto built = sample::build();
    EXPECT_TRUE(built) << built.error().message();
    return built ? *std::move(built) : Document();
  }();
  return doc;
}

// Both lookups use at(), so an index out of range throws instead of reading past the end, and
// GoogleTest reports the exception as a failure of the running test.
const Item& item_on(const Document& doc, std::size_t spread, std::size_t index) {
  return *doc.spreads.at(spread)->items.at(index);
}
// A frame without text, or one whose story is not in the document, records a failure with the
// frame's id and yields an empty static story, so the caller goes on with a valid reference
// instead of a null pointer.
const Story& story_of(const Document& doc, const Item& frame) {
  const TextFrame* text = frame.content.text();
  EXPECT_TRUE(text) << frame.id.value;
  const Story* story = text ? doc.story(text->story) : nullptr;
  EXPECT_TRUE(story) << frame.id.value;
  static const Story none;
  return story ? *story : none;
}
// Unlike story_of, this records no failure of its own: an item that holds no text reads as a frame
// with default options.
const TextFrameOptions& options_of(const Item& frame) {
  static const TextFrameOptions none;
  return frame.content.text() ? frame.content.text()->options : none;
}
std::string text_of(const Document& doc, const Item& frame) {
  return std::string(story_of(doc, frame).text);
}

TEST(SampleDocument, SettingsPagesAndParent) {
  const Document& doc = sample_doc();
  EXPECT_TRUE(doc.check()) << doc.check().error().message();
  EXPECT_EQ(doc.title, "Quarterly \u2014 Spring Issue");
  EXPECT_EQ(doc.settings.page_width, 612);
  EXPECT_EQ(doc.settings.page_height, 792);
  EXPECT_TRUE(doc.settings.facing_pages);
  EXPECT_FALSE(doc.settings.primary_text_frame);
  EXPECT_EQ(doc.settings.intent, Intent::print);
  EXPECT_EQ(doc.settings.bleed, (EdgeWidths{9, 9, 9, 9}));
  EXPECT_EQ(doc.settings.slug, EdgeWidths{});
  EXPECT_EQ(doc.settings.horizontal_units, Unit::picas);
  EXPECT_EQ(doc.settings.vertical_units, Unit::picas);
  // With facing pages the four pages fall into spreads of one, two and one: the cover alone, pages
  // 2 and 3 side by side, then page 4 alone. The other tests index spreads 0 to 2 on this basis.
  ASSERT_EQ(doc.spreads.size(), 3u);
  EXPECT_EQ(doc.spreads[0]->pages.size(), 1u);
  EXPECT_EQ(doc.spreads[1]->pages.size(), 2u);
  EXPECT_EQ(doc.spreads[2]->pages.size(), 1u);
  ASSERT_EQ(doc.layers.size(), 1u);
  for (const auto& spread : doc.spreads) {
    for (const Page& p : spread->pages) {
      EXPECT_EQ(p.margins, (Margins{54, 54, 54, 42}));
      EXPECT_EQ(p.columns.count, 3u);
      EXPECT_EQ(p.columns.gutter, 14);
    }
  }
  // The cover shows no parent; pages 2 to 4 show "A": its left page on the left pages 2 and 4, its
  // right page on page 3.
  EXPECT_FALSE(doc.spreads[0]->pages[0].parent);
  // Page indexes count from 0, so 1, 2 and 3 are the pages numbered 2, 3 and 4. The result pairs
  // the parent's index with the page inside that parent: index 2, the right-hand page, gives 1 and
  // the other two give 0.
  for (std::size_t page : {1u, 2u, 3u}) {
    const auto governing = doc.parent_page_for(page);
    ASSERT_TRUE(governing) << page;
    EXPECT_EQ(governing->first, 0u);
    EXPECT_EQ(governing->second, page == 2 ? 1u : 0u) << page;
  }
  EXPECT_FALSE(doc.parent_page_for(0));
  EXPECT_EQ(doc.footnote_options.para_style, "Footnote");
}

TEST(SampleDocument, SwatchesAndStylesFollowTheBuiltInOnes) {
  const Document& doc = sample_doc();
  const Document plain = Document::new_(NewDocument{});
  // The count has to be asserted before the comparison, because the three-iterator std::equal
  // reads as many entries from the sample's list as the plain document has. With n built-in
  // swatches, the sample's own sit at n to n + 3.
  ASSERT_EQ(doc.swatches.size(), plain.swatches.size() + 4);
  EXPECT_TRUE(std::equal(plain.swatches.begin(), plain.swatches.end(), doc.swatches.begin()));
  const std::vector<std::string> names = {"Ink Plum", "Sunset", "Paper Warm", "Dusk Gradient"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Swatch& s = doc.swatches[plain.swatches.size() + i];
    EXPECT_EQ(s.name, names[i]);
    EXPECT_TRUE(s.named && !s.locked && !s.hidden) << s.name;
  }
  const auto* plum = doc.swatch("Ink Plum")->value.get_if<SwatchValue::Color>();
  ASSERT_TRUE(plum);
  EXPECT_EQ(plum->color, Color::cmyk(0.62f, 0.95f, 0.30f, 0.25f));
  EXPECT_EQ(plum->color_type, ColorType::Process);
  const auto* dusk = doc.swatch("Dusk Gradient")->value.get_if<SwatchValue::Gradient>();
  ASSERT_TRUE(dusk);
  EXPECT_EQ(dusk->gradient.kind, GradientKind::Linear);
  ASSERT_EQ(dusk->gradient.stops.size(), 2u);
  // The gradient holds plain colours rather than swatch names. Its first stop repeats the CMYK
  // figures of "Ink Plum" checked above, so a change to that swatch does not reach the gradient by
  // itself.
  EXPECT_EQ(dusk->gradient.stops[0], (GradientStop{0, Color::cmyk(0.62f, 0.95f, 0.30f, 0.25f), 1, 0.5f}));
  EXPECT_EQ(dusk->gradient.stops[1], (GradientStop{1, Color::cmyk(0, 0.62f, 0.78f, 0), 1, 0.5f}));

  const styles::Styles& sheet = doc.styles_or_default();
  const styles::Styles& builtin = plain.styles_or_default();
  // The order matters as well as the names: the loop below compares the styles by position,
  // starting right after the built-in ones.
  const std::vector<std::string> paras = {"Body",   "Footnote",    "Body First", "Headline",   "Deck",
                                          "Kicker", "Pull Quote",  "Caption",    "Table Head", "Table Body",
                                          "Folio",  "Cover Title", "Cover Deck"};
  ASSERT_EQ(sheet.paragraph.size(), builtin.paragraph.size() + paras.size());
  EXPECT_TRUE(std::equal(builtin.paragraph.begin(), builtin.paragraph.end(), sheet.paragraph.begin()));
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const styles::ParagraphStyle& s = sheet.paragraph[builtin.paragraph.size() + i];
    EXPECT_EQ(s.name, paras[i]);
    EXPECT_TRUE(s.shortcut.empty() && !s.next_style) << s.name;
  }
  ASSERT_EQ(sheet.character.size(), builtin.character.size() + 2);
  EXPECT_EQ(sheet.character[builtin.character.size()].name, "Emphasis");
  EXPECT_EQ(sheet.character[builtin.character.size() + 1].name, "Accent");
  EXPECT_EQ(sheet.char_style("Accent")->chars->fill, "Sunset");

  // "Body First" is "Body" but for its first-line indent.
  styles::ResolvedPara body = sheet.resolve_para_style("Body");
  const styles::ResolvedPara first = sheet.resolve_para_style("Body First");
  EXPECT_EQ(body.para.first_line_indent, 12);
  EXPECT_EQ(first.para.first_line_indent, 0);
  body.para.first_line_indent = 0;
  EXPECT_EQ(first, body);
  EXPECT_EQ(first.chars.font_family, "Source Serif 4");
  EXPECT_EQ(first.chars.size, 9.75);
  EXPECT_EQ(first.chars.leading, attrs::Leading::points(13.5));
  EXPECT_EQ(first.para.hyph_min_word, 6u);
  EXPECT_EQ(first.para.align, attrs::Align::leftJustified);

  const styles::ResolvedPara kicker = sheet.resolve_para_style("Kicker");
  EXPECT_TRUE(kicker.para.rule_below.on);
  EXPECT_EQ(kicker.para.rule_below.color, "Sunset");
  EXPECT_EQ(kicker.para.rule_below.weight, 1.5);
  EXPECT_FALSE(kicker.para.rule_below.column_width);
  EXPECT_EQ(kicker.chars.capitalization, attrs::Capitalization::allCaps);
  const styles::ResolvedPara footnote = sheet.resolve_para_style("Footnote");
  // The tab stop at 10 and the first-line indent of -10 are the same distance in opposite
  // directions, which is how a hanging note number is usually set. Change them together.
  ASSERT_EQ(footnote.para.tabs.size(), 1u);
  EXPECT_EQ(footnote.para.tabs[0], (attrs::TabStop{10, attrs::TabAlign::left, "", ""}));
  EXPECT_EQ(footnote.para.first_line_indent, -10);
}

// The character attributes each paragraph style sets itself, and those it leaves unset.
TEST(SampleDocument, ParagraphStylesSetTheirType) {
  // Zero and null work as "not set" marks because no style listed here sets such a value itself. A
  // style that set a tracking of 0 outright would not match its row, since an optional holding 0
  // differs from an empty one.
  struct Case {
    const char* name;
    const char* family;
    const char* face;
    double size, leading, tracking;  // 0: not set
    const char* fill;                // null: not set
    float tint;                      // 0: not set
  };
  const Case cases[] = {
      {"Body", "Source Serif 4", "Regular", 9.75, 13.5, 0, nullptr, 0},
      {"Footnote", "Source Serif 4", "Regular", 7, 9, 0, nullptr, 0},
      {"Headline", "Source Serif 4", "Bold", 46, 46, -20, "Ink Plum", 0},
      {"Deck", "Source Serif 4", "Italic", 14, 19, 0, "[Black]", 0.75f},
      {"Kicker", "Source Sans 3", "Semibold", 9, 0, 160, "Sunset", 0},
      {"Pull Quote", "Source Serif 4", "Italic", 19, 24, 0, "Ink Plum", 0},
      {"Caption", "Source Sans 3", "Regular", 7.5, 10.5, 0, nullptr, 0.7f},
      {"Table Head", "Source Sans 3", "Semibold", 7.5, 10, 40, "[Paper]", 0},
      {"Table Body", "Source Sans 3", "Regular", 8.5, 11, 0, nullptr, 0},
      {"Folio", "Source Sans 3", "Semibold", 7.5, 0, 60, nullptr, 0},
      {"Cover Title", "Source Serif 4", "Bold", 84, 82, -30, "[Paper]", 0},
      {"Cover Deck", "Source Serif 4", "Italic", 17, 22, 0, "[Paper]", 0},
  };
  const styles::Styles& sheet = sample_doc().styles_or_default();
  for (const Case& c : cases) {
    const styles::ParagraphStyle* style = sheet.para(c.name);
    ASSERT_TRUE(style) << c.name;
    // These are the style's own settings, not the resolved ones, so a value inherited from a base
    // style counts as unset here. Resolved values are looked at in the test before this one.
    const auto& chars = *style->chars;
    EXPECT_EQ(chars.font_family, c.family) << c.name;
    EXPECT_EQ(chars.font_style, c.face) << c.name;
    EXPECT_EQ(chars.size, c.size) << c.name;
    // "Body" with 13.5 expects a leading of 13.5 points, while "Kicker" with 0 expects an empty
    // optional. The tracking, fill and tint checks below turn their marks into empty optionals in
    // the same way.
    EXPECT_EQ(chars.leading, c.leading ? std::optional(attrs::Leading::points(c.leading)) : std::nullopt)
        << c.name;
    EXPECT_EQ(chars.tracking, c.tracking ? std::optional(c.tracking) : std::nullopt) << c.name;
    EXPECT_EQ(chars.fill, c.fill ? std::optional<std::string>(c.fill) : std::nullopt) << c.name;
    EXPECT_EQ(chars.fill_tint, c.tint ? std::optional(c.tint) : std::nullopt) << c.name;
    // Of the styles in the table, "Body" and "Footnote" alone have a base. The names are wrapped
    // in string_view so that their characters are compared and not the addresses of the literals.
    EXPECT_EQ(style->based_on.has_value(),
              c.name == std::string_view("Body") || c.name == std::string_view("Footnote"))
        << c.name;
  }
  // "Body First" sets no character attribute itself and takes its type from "Body", so a change to
  // the type of "Body" carries over to opening paragraphs.
  EXPECT_TRUE(sheet.para("Body First")->chars.is_empty());
  EXPECT_EQ(sheet.para("Body First")->based_on, "Body");
}

TEST(SampleDocument, ParentFoliosAndRules) {
  const Document& doc = sample_doc();
  ASSERT_EQ(doc.parents.size(), 1u);
  const auto& items = doc.parents[0]->items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(text_of(doc, *items[0]), "\uE000  \u00B7  QUARTERLY");
  EXPECT_EQ(text_of(doc, *items[1]), "SPRING ISSUE  \u00B7  \uE000");
  // Parent items use coordinates that run across both pages, the right page starting at 612. The
  // folios mirror each other: one starts 42 from the left edge of the spread, the other ends at
  // 1224 - 42 = 1182, and both are 258 wide.
  EXPECT_EQ(items[0]->bounds(), (Rect{42, 750, 300, 762}));
  EXPECT_EQ(items[1]->bounds(), (Rect{924, 750, 1182, 762}));
  // The left folio leaves its alignment to the style, while the right one overrides it in its
  // paragraph, so both can use the same style.
  EXPECT_FALSE(story_of(doc, *items[0]).paras[0].para->align);
  EXPECT_EQ(story_of(doc, *items[1]).paras[0].para->align, attrs::Align::right);
  EXPECT_EQ(story_of(doc, *items[1]).paras[0].style, "Folio");
  for (std::size_t i : {2u, 3u}) {
    EXPECT_EQ(items[i]->shape, Shape::graphicLine);
    EXPECT_EQ(items[i]->stroke.swatch, "[Black]");
    EXPECT_EQ(items[i]->stroke.weight, 0.5);
    EXPECT_EQ(items[i]->stroke.tint, 0.4f);
    EXPECT_EQ(items[i]->fill, Fill::none());
  }
  EXPECT_EQ(items[2]->bounds(), (Rect{42, 742, 558, 742}));
  EXPECT_EQ(items[3]->bounds(), (Rect{654, 742, 1170, 742}));
}

// Ids are taken in creation order, a text frame's story right after it, and every spread lists its
// items bottom to top in that order.
TEST(SampleDocument, IdsFollowTheCreationOrder) {
  const Document& doc = sample_doc();
  std::uint64_t last = 0;
  // The parent's items come first because they are created before those of any spread, and last
  // carries over from one list to the next. Placing items in another order changes the ids and
  // fails here.
  for (const auto* list :
       {&doc.parents[0]->items, &doc.spreads[0]->items, &doc.spreads[1]->items, &doc.spreads[2]->items}) {
    for (const auto& item : *list) {
      EXPECT_GT(item->id.value, last);
      last = item->id.value;
      // The second frame of the feature shows the first frame's story, which came before it.
      const TextFrame* text = item->content.text();
      // Say the first feature frame is 20 and its story 21. The second frame, 22, also points at
      // 21, which is lower than its own id, so the story check is skipped. Ids may leave gaps,
      // hence greater than and not exactly one more.
      if (!text || text->story.value < item->id.value) continue;
      EXPECT_EQ(text->story.value, item->id.value + 1);
      last = text->story.value;
    }
  }
  EXPECT_LT(last, doc.next_id);  // the table key came last
  EXPECT_EQ(doc.spreads[0]->items.size(), 4u);
  EXPECT_EQ(doc.spreads[1]->items.size(), 9u);
  EXPECT_EQ(doc.spreads[2]->items.size(), 12u);
  EXPECT_EQ(doc.assets.size(), 2u);
}

TEST(SampleDocument, CoverPictureFillsThePageAndItsBleed) {
  const Document& doc = sample_doc();
  const Item& picture = item_on(doc, 0, 0);
  // The page is 612 by 792 and the bleed 9 on each side, so the frame runs from -9 to 621 and from
  // -9 to 801: 630 by 810 points.
  EXPECT_EQ(picture.bounds(), (Rect{-9, -9, 621, 801}));
  EXPECT_EQ(picture.object_style, "[Basic Graphics Frame]");
  const Graphic* g = picture.content.graphic();
  ASSERT_TRUE(g);
  const Asset& asset = *doc.assets.find(g->asset)->second;
  EXPECT_EQ(asset.name, "dusk-cover.png");
  EXPECT_EQ(asset.pixels, std::pair(1400u, 1812u));
  EXPECT_EQ(g->size, (Graphic::Size{1400, 1812}));
  // Filling takes the larger of the two ratios, 630 / 1400 = 0.45 and 810 / 1812 = 0.447, so no
  // part of the frame stays bare. The width then fits exactly and the left offset is the frame's
  // own -9. The scale and the offsets come from divisions, hence the tolerance.
  EXPECT_NEAR(g->xf.a, 0.45, 1e-12);
  EXPECT_NEAR(g->xf.d, 0.45, 1e-12);
  EXPECT_EQ(g->xf.b, 0);
  EXPECT_EQ(g->xf.c, 0);
  EXPECT_NEAR(g->xf.e, -9, 1e-9);
  EXPECT_NEAR(g->xf.f, -9 - 2.7, 1e-9);  // 815.4 pt tall, centred on the 810 pt frame
  EXPECT_EQ(g->fit_align, 4);
  EXPECT_EQ(g->auto_fit, Fitting::fillProportionally);
  EXPECT_EQ(g->crop, Sides{});

  EXPECT_EQ(text_of(doc, item_on(doc, 0, 1)), "THE SPRING ISSUE  \u00B7  NO. 01");
  const Story& kicker = story_of(doc, item_on(doc, 0, 1));
  // The "Kicker" style fills with "Sunset", so the paper colour on the cover has to come from an
  // override on every run of the text.
  for (const CharRun& run : kicker.chars.get()) EXPECT_EQ(run.over->fill, "[Paper]");
  EXPECT_EQ(kicker.paras[0].style, "Kicker");
  const Story& title = story_of(doc, item_on(doc, 0, 2));
  EXPECT_EQ(std::string(title.text), "The Quiet\nArt of Layout");
  ASSERT_EQ(title.paras.size(), 2u);
  EXPECT_EQ(title.paras[1].style, "Cover Title");
  EXPECT_EQ(text_of(doc, item_on(doc, 0, 3)),
            "Grids, type and color: how great pages are made \u2014 and the tools that make them.");
}

TEST(SampleDocument, FeatureSpreadThreadsOneBodyStoryWithAFootnote) {
  const Document& doc = sample_doc();
  const auto& items = doc.spreads[1]->items;
  ASSERT_EQ(items.size(), 9u);
  const Item& picture = *items[3];
  const Graphic* g = picture.content.graphic();
  ASSERT_TRUE(g);
  EXPECT_EQ(doc.assets.find(g->asset)->second->name, "hills.png");
  // The same rule as on the cover: 516 / 1200 = 0.43 across beats 300 / 760 = 0.39 down. The
  // picture becomes 760 * 0.43 = 326.8 tall, and half of the 26.8 left over puts its top 13.4
  // above the frame's.
  EXPECT_NEAR(g->xf.a, 0.43, 1e-12);
  EXPECT_NEAR(g->xf.e, 42, 1e-9);
  EXPECT_NEAR(g->xf.f, 252 - 13.4, 1e-9);  // 326.8 pt tall on a 300 pt frame

  const Item& first = *items[5];
  const Item& second = *items[6];
  ASSERT_TRUE(first.content.text() && second.content.text());
  // Both frames must name one story, and the story must list both frames in reading order, as
  // checked below. The first frame's story is the one that survives the threading.
  const StoryId body_id = first.content.text()->story;
  EXPECT_EQ(second.content.text()->story, body_id);
  EXPECT_EQ(body_id.value, first.id.value + 1);
  EXPECT_FALSE(doc.story(StoryId{second.id.value + 1}));  // the second frame's own story is gone
  EXPECT_EQ(options_of(first).columns, 2u);
  EXPECT_EQ(options_of(second).columns, 3u);
  EXPECT_EQ(options_of(second).gutter, 14);

  const Story& body = *doc.story(body_id);
  EXPECT_EQ(body.frames, (std::vector<ItemId>{first.id, second.id}));
  // The copy has six paragraphs and is set three times, which makes 18. The newlines between the
  // copies part paragraphs as well, so the second and third copies open in "Body" and not in "Body
  // First".
  ASSERT_EQ(body.para_ranges().size(), 18u);
  ASSERT_EQ(body.paras.size(), 18u);
  EXPECT_EQ(body.paras[0].style, "Body First");
  for (std::size_t p = 1; p < 18; ++p) EXPECT_EQ(body.paras[p].style, "Body") << p;
  const std::string copy(sample::feature_copy());
  const std::string marker = "\uE00A";
  EXPECT_EQ(std::string(body.text), copy + "\n" + copy + "\n" + copy + marker);
  ASSERT_GE(body.chars.size(), 2u);
  EXPECT_EQ(body.chars[0].style, "Accent");
  // The accent covers "Every page begins as", 5 + 1 + 4 + 1 + 6 + 1 + 2 = 20 bytes, the opening
  // that FeatureCopyKeepsItsShape also pins down. Rewording the start of the copy means revisiting
  // this length.
  EXPECT_EQ(body.chars[0].len, 20u);
  EXPECT_TRUE(body.chars[0].over.is_empty());
  EXPECT_EQ(body.chars[1].style, "[None]");
  ASSERT_EQ(body.notes.size(), 1u);
  // Anchors are byte offsets. The text is 3 * 1713 + 2 newlines + 3 bytes for the marker in UTF-8
  // = 5144 bytes, so the note hangs at 5141, right after the last full stop.
  EXPECT_EQ(body.note_anchor(body.notes[0]->id), body.text.size() - marker.size());
  const Story& note = body.notes[0]->text;
  EXPECT_EQ(std::string(note.text),
            "Every image, swatch and paragraph in this sample is generated in code \u2014 no stock assets.");
  EXPECT_EQ(note.paras[0].style, "Footnote");

  const Item& quote = *items[7];
  EXPECT_EQ(text_of(doc, quote), "\u201CThe best layouts disappear. What remains is the story.\u201D");
  EXPECT_EQ(quote.fill, Fill::with_swatch("Paper Warm"));
  EXPECT_EQ(quote.wrap.mode, WrapMode::boundingBox);
  EXPECT_EQ(quote.wrap.offsets, (Sides{10, 10, 10, 10}));
  EXPECT_EQ(options_of(quote).inset, (Sides{14, 14, 14, 14}));
  EXPECT_EQ(options_of(quote).vertical_justification, VerticalJustification::center);
  EXPECT_EQ(options_of(quote).first_baseline, FirstBaseline::ascent);

  const Item& bar = *items[8];
  // Spread coordinates again: 666 is 54 into the right-hand page and 1182 is 42 short of its outer
  // edge, so the bar spans the 516 points between the margins.
  EXPECT_EQ(bar.bounds(), (Rect{666, 720, 1182, 726}));
  EXPECT_EQ(bar.fill, Fill::with_swatch("Dusk Gradient"));
  EXPECT_EQ(bar.stroke, Stroke::none());
  EXPECT_EQ(text_of(doc, *items[0]), "Feature  \u00B7  Design");
  EXPECT_EQ(text_of(doc, *items[1]), "Notes on the Grid");
}

TEST(SampleDocument, FeatureCopyKeepsItsShape) {
  const std::string_view copy = sample::feature_copy();
  EXPECT_EQ(copy.size(), 1713u);
  EXPECT_TRUE(copy.starts_with("Every page begins as"));
  EXPECT_TRUE(copy.ends_with("."));
  // Plain printable ASCII means one byte per character, so the byte counts used for the copy, its
  // paragraphs and the accent are character counts too.
  EXPECT_TRUE(
      std::all_of(copy.begin(), copy.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
  std::vector<std::size_t> lengths;
  // The first newline is at 332, so the next search starts at 333. After the last paragraph find
  // returns npos, which min brings down to the size, so the tail is measured before the loop ends.
  // The six lengths and five newlines add up to 1713.
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(copy.find('\n', at), copy.size());
    lengths.push_back(end - at);
    if (end == copy.size()) break;
    at = end + 1;
  }
  EXPECT_EQ(lengths, (std::vector<std::size_t>{332, 292, 266, 271, 276, 271}));
}

TEST(SampleDocument, BackPageChipsAndTable) {
  const Document& doc = sample_doc();
  const auto& items = doc.spreads[2]->items;
  ASSERT_EQ(items.size(), 12u);
  // The panel covers the top half of the page, down to 792 / 2 = 396, and runs 9 points into the
  // bleed at the top, left and right.
  EXPECT_EQ(items[0]->bounds(), (Rect{-9, -9, 621, 396}));
  EXPECT_EQ(items[0]->fill, Fill::with_swatch("Ink Plum"));
  EXPECT_EQ(text_of(doc, *items[1]), "Coming next");
  const Story& title = story_of(doc, *items[2]);
  EXPECT_EQ(std::string(title.text), "Color, Ink & Paper");
  for (const CharRun& run : title.chars.get()) {
    EXPECT_EQ(run.over->size, 64.0);
    EXPECT_EQ(run.over->leading, attrs::Leading::points(64));
  }

  // The third chip is not one of the four swatches the sample adds, so it has to be among those a
  // new document starts with. The names serve as both the fills and the labels.
  const std::array<std::string, 4> chips = {"Ink Plum", "Sunset", "C=100 M=0 Y=0 K=0", "Paper Warm"};
  for (std::size_t i = 0; i < chips.size(); ++i) {
    // Chips and labels alternate from item 3: chips at 3, 5, 7 and 9, labels at 4, 6, 8 and 10,
    // which leaves 11 for the notes frame. An item inserted before or between them shifts all of
    // these indexes.
    const Item& chip = *items[3 + 2 * i];
    // Left edges fall at 42, 174, 306 and 438. Each chip is 116 wide, so the gaps are 16 and the
    // last chip ends at 554, inside the page.
    const double x0 = 42 + 132.0 * static_cast<double>(i);
    EXPECT_EQ(chip.shape, Shape::oval) << i;
    EXPECT_EQ(chip.bounds(), (Rect{x0, 440, x0 + 116, 556})) << i;
    EXPECT_EQ(chip.fill, Fill::with_swatch(chips[i])) << i;
    ASSERT_TRUE(doc.swatch(chips[i])) << chips[i];
    Stroke light;
    light.weight = 0.5;
    EXPECT_EQ(chip.stroke, i == 3 ? light : Stroke::none()) << i;
    EXPECT_EQ(text_of(doc, *items[4 + 2 * i]), chips[i]);
    EXPECT_EQ(items[4 + 2 * i]->bounds(), (Rect{x0, 566, x0 + 116, 580})) << i;
  }

  const Item& notes = *items[11];
  EXPECT_EQ(options_of(notes).columns, 2u);
  const Story& story = story_of(doc, notes);
  const std::string_view copy = sample::feature_copy();
  EXPECT_TRUE(
      std::string_view(story.text).starts_with(std::string(copy.substr(0, copy.find('\n'))) + "\n\uE009"));
  ASSERT_EQ(story.tables.size(), 1u);
  const Table& table = *story.tables.begin()->second;
  // The story took the id right after its frame, so a larger table id shows that the table was
  // added once the story existed.
  EXPECT_GT(table.id, notes.id.value + 1);
  const auto at = story.table_anchor(table.id);
  ASSERT_TRUE(at);
  const ParaFormat& holder = story.para_format_at(*at);
  EXPECT_EQ(holder.table, table.id);
  // The start rule belongs to the paragraph that holds the table, not to the copy before it. In
  // this two-column frame it sends the table to the second column however short the copy runs.
  EXPECT_EQ(holder.para->start_paragraph, attrs::StartParagraph::nextColumn);
  EXPECT_EQ(story.paras[0].style, "Body First");
  EXPECT_FALSE(story.paras[0].para->start_paragraph);

  ASSERT_EQ(table.rows.size(), 5u);
  ASSERT_EQ(table.columns.size(), 3u);
  EXPECT_EQ(table.rows[0].kind, RowKind::header);
  double width = 0;
  for (const Column& c : table.columns) width += c.width;
  // The middle column is not checked by itself; it follows from the sum, 258 - 74 - 94 = 90.
  EXPECT_EQ(width, 258);
  EXPECT_EQ(table.columns[0].width, 74);
  EXPECT_EQ(table.columns[2].width, 94);
  const std::array<std::array<std::string, 3>, 5> texts = {
      {{"SWATCH", "BUILD", "USED FOR"},
       {"Ink Plum", "C62 M95 Y30 K25", "Backgrounds, heads"},
       {"Sunset", "M62 Y78", "Kickers, rules"},
       {"Cyan", "C100", "Charts, links"},
       {"Paper Warm", "M3 Y8", "Pull quotes"}}};
  for (std::size_t r = 0; r < 5; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Cells are stored row by row, three to a row: row 2, column 1 is cell 7, "M62 Y78".
      const Cell& cell = table.cells.at(r * 3 + c);
      EXPECT_EQ(std::string(cell.text->text), texts[r][c]) << r << "," << c;
      EXPECT_EQ(cell.text->paras[0].style, r == 0 ? "Table Head" : "Table Body");
      // Body cells have no fill of their own; the "Paper Warm" rows come from the table's
      // alternating row options checked below.
      EXPECT_EQ(cell.fill, r == 0 ? "Ink Plum" : "[None]");
      EXPECT_EQ(cell.insets, (std::array<double, 4>{4, 6, 4, 6}));
      EXPECT_EQ(cell.vj, VerticalJustification::center);
      EXPECT_EQ(cell.strokes[0].color, "Ink Plum");
      EXPECT_EQ(cell.strokes[0].weight, 0.5);
      EXPECT_EQ(cell.strokes[2].tint, 0.35f);
      EXPECT_EQ(cell.strokes[1], CellStroke::none());
      EXPECT_EQ(cell.strokes[3], CellStroke::none());
    }
  }
  EXPECT_EQ(table.options.border.color, "Ink Plum");
  EXPECT_EQ(table.options.border.weight, 1);
  EXPECT_EQ(table.options.space_before, 0);
  ASSERT_TRUE(table.options.alt_rows);
  EXPECT_EQ(table.options.alt_rows->first_color, "Paper Warm");
  EXPECT_EQ(table.options.alt_rows->first_tint, 1);
  EXPECT_EQ(table.options.alt_rows->next_color, "[None]");
}

// Two builds are the same document but for the times Document::new_ stamps.
TEST(SampleDocument, BuildingTwiceGivesTheSameDocument) {
  auto again = sample::build();
  ASSERT_TRUE(again);
  // A copy, because the shared document is const and the times have to be made equal before the
  // bytes are compared.
  Document first = sample_doc();
  first.created = again->created;
  first.modified = again->modified;
  const auto a = cmd::file::to_bytes(first), b = cmd::file::to_bytes(*again);
  ASSERT_TRUE(a && b);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files. The id counter
  // is then compared by itself.
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(first.next_id, again->next_id);
}

// ---- Placements and the stand-in document ----

TEST(SampleDocument, PlacementsReportAMissingSpreadAndChangeNothingElse) {
  // A blank document has a single spread, so index 7 does not exist. No picture is stored for
  // AssetId{1} here either: the frame is placed from the sizes passed in.
  Document doc = Document::new_(NewDocument{});
  const std::size_t stories = doc.stories.size();
  const auto text = sample::text(doc, SpreadRef::doc(7), {0, 0, 10, 10}, "x", "Body");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "no spread Doc(7)");
  const auto picture = sample::graphic_frame(doc, 7, {0, 0, 10, 10}, AssetId{1}, 10, 10);
  ASSERT_FALSE(picture);
  EXPECT_EQ(picture.error().message(), "no spread Doc(7)");
  EXPECT_TRUE(doc.spreads[0]->items.empty());
  EXPECT_LE(doc.stories.size(), stories + 1);  // add_text_frame keeps the story it made

  // A frame of no width over a picture of no width: the ratio 0 / 0 drops out.
  const auto thin = sample::graphic_frame(doc, 0, {10, 20, 10, 70}, AssetId{1}, 0, 100);
  ASSERT_TRUE(thin);
  const Graphic* g = doc.item(*thin)->content.graphic();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->xf.a, 0.5);
  EXPECT_EQ(g->xf.e, 10);
  EXPECT_EQ(g->xf.f, 20);
}

// Flattens each record to "LEVEL target message" and ignores the second argument of write. The
// vector is borrowed, so it must outlive the time the sink is installed.
struct SampleLogCapture : log::Sink {
  std::vector<std::string>* out;
  explicit SampleLogCapture(std::vector<std::string>* o) : out(o) {}
  void write(const log::Record& r, std::string_view) override {
    out->push_back(std::string(log::level_name(r.level)) + " " + std::string(r.target) + " " +
                   std::string(r.message));
  }
};

TEST(SampleDocument, AFailedBuildGivesABlankLetterDocumentAndOneErrorRecord) {
  std::vector<std::string> records;
  // The filter and sink are shared with the rest of the process, so both are kept here and put
  // back before the checks. The sink points at the local records, which end with this test.
  const log::Filter filter_before = log::filter();
  log::set_filter(log::Filter::parse("warn"));
  const auto previous = log::set_sink(std::make_shared<SampleLogCapture>(&records));
  const Document blank = sample::magazine_or_blank(std::unexpected(DocError::other("no spread Doc(1)")));
  // A build that succeeds passes through and must log nothing at this level, so the single record
  // expected below also covers this call.
  const Document built = sample::magazine_or_blank(sample::build());
  log::set_sink(previous);
  log::set_filter(filter_before);
  EXPECT_EQ(records,
            (std::vector<std::string>{"ERROR quorvel_engine::sample sample document: no spread Doc(1)"}));
  EXPECT_EQ(blank.title, "Untitled-1");
  EXPECT_EQ(qv::page_count(blank), 1u);
  EXPECT_TRUE(blank.assets.empty());
  EXPECT_TRUE(blank.spreads[0]->items.empty());
  EXPECT_EQ(blank.settings.page_width, 612);
  EXPECT_EQ(blank.settings.page_height, 792);
  EXPECT_EQ(blank.spreads[0]->pages[0].margins, (Margins{36, 36, 36, 36}));
  EXPECT_EQ(blank.spreads[0]->pages[0].columns.count, 1u);
  EXPECT_EQ(blank.settings.horizontal_units, Unit::picas);
  EXPECT_EQ(built.title, "Quarterly \u2014 Spring Issue");
  EXPECT_EQ(qv::page_count(built), 4u);
}

// ---- Through the commands ----

class SampleCommands : public filetest::FileTest {};

TEST_F(SampleCommands, OpensSavesAndReopens) {
  // A document is opened first so that the sample lands at index 1, which shows that it is added
  // beside the open one and made active rather than replacing it.
  ASSERT_TRUE(session_.execute("file.new", test::js("{}")));
  EXPECT_EQ(run("file.newSample", "{}"), R"({"index":1})");
  EXPECT_EQ(session_.active, 1u);
  const DocState& opened = *session_.active_doc();
  EXPECT_FALSE(opened.path);
  EXPECT_EQ(opened.document->title, "Quarterly \u2014 Spring Issue");

  const std::filesystem::path file = dir_ / "sample.quorvel";
  // The reply is JSON text, and position 1 is right after the opening brace, so "bytes" must be
  // its first key.
  ASSERT_EQ(run("file.saveAs", "{\"path\": " + quoted(file) + "}").find("\"bytes\""), 1u);
  // Holds on to the saved document itself, because opening the file makes another document the
  // active one.
  const DocPtr saved = session_.active_doc()->document;
  // The saved copy is still open at index 1, yet opening its file adds a third document at index 2
  // instead of going back to it.
  ASSERT_EQ(*value("file.open", "{\"path\": " + quoted(file) + "}").find("index"), json::Value(2));
  const Document& reopened = *session_.active_doc()->document;
  EXPECT_TRUE(reopened.check());
  EXPECT_EQ(reopened.title, saved->title);
  EXPECT_EQ(reopened.assets.size(), 2u);
  for (const auto& [id, asset] : saved->assets) {
    ASSERT_TRUE(reopened.assets.contains(id));
    EXPECT_TRUE(Asset::same_bytes(reopened.assets.find(id)->second->bytes, asset->bytes)) << asset->name;
  }
  // Writing the reopened document must give the same bytes as writing the saved one, so whatever
  // the format stores has to survive reading unchanged, in content and in order.
  const auto again = cmd::file::to_bytes(reopened), before = cmd::file::to_bytes(*saved);
  ASSERT_TRUE(again && before);
  EXPECT_TRUE(*again == *before);
}

}  // namespace
}  // namespace qv
