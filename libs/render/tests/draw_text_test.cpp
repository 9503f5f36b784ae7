#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "base/tests/tool_util.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "doc/limits.hpp"
#include "doc/story/marks.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/bundled_face.hpp"
#include "render/paint.hpp"
#include "render/tests/draw_util.hpp"

namespace qv {
namespace {

using compose::ComposedRef;
using compose::ComposedStory;
using compose::FrameText;
using compose::Line;
using compose::PlacedGlyph;
using compose::RunStyle;
using raster::RecordedCall;
using test::count_kind;
using test::pixel;
using test::Px;
using test::kWhite;
using test::kRed;
using test::Scene;
using test::scene_doc;

using fonts::testing::sans;

// Glyphs of `text` at `size` pt set one after another from x = 0 in run style 0.
std::vector<PlacedGlyph> set_text(std::u32string_view text, double size = 10) {
  std::vector<PlacedGlyph> out;
  double x = 0;
  for (char32_t c : text) {
    PlacedGlyph g;
    g.face = sans();
    g.gid = sans()->glyph_for(c);
    g.sx = g.sy = size / sans()->units_per_em();
    g.x = x;
    g.advance = sans()->advance(g.gid) * g.sx;
    x += g.advance;
    out.push_back(g);
  }
  return out;
}

Line line_of(std::vector<PlacedGlyph> glyphs, double baseline, double ascent = 7.5) {
  Line l;
  l.glyphs = std::move(glyphs);
  l.baseline = baseline;
  l.ascent = ascent;
  l.descent = 2.5;
  l.end_x = l.glyphs.empty() ? 0 : l.glyphs.back().x + l.glyphs.back().advance;
  return l;
}

RunStyle filled(std::string fill, float tint = 1) {
  RunStyle s;
  s.fill = std::move(fill);
  s.fill_tint = tint;
  s.stroke = "[None]";
  return s;
}

ComposedRef composed(FrameText frame, std::vector<RunStyle> styles = {filled("[Black]")}, std::uint64_t story = 1) {
  ComposedStory s;
  s.story = StoryId{story};
  s.run_styles = std::move(styles);
  s.frames.push_back(std::move(frame));
  return std::make_shared<const ComposedStory>(std::move(s));
}

FrameText frame_of(std::vector<Line> lines, std::uint64_t id = 10) {
  FrameText f;
  f.frame = ItemId{id};
  f.lines = std::move(lines);
  return f;
}

// A document with story 1 shown by text frame 10 over `area`.
Document text_doc(const Rect& area, bool vertical = false, double page = 100) {
  Document doc = scene_doc(page, page);
  Story story = Story::with_text(StoryId{1}, "", ParaFormat{});
  story.frames = {ItemId{10}};
  story.vertical = vertical;
  doc.stories.insert_or_assign(story.id, share(std::move(story)));
  test::add_items(doc, {test::text_frame(10, 1, area)});
  return doc;
}

std::vector<RecordedCall> fills(const std::vector<RecordedCall>& calls) {
  std::vector<RecordedCall> out;
  for (const RecordedCall& c : calls) {
    if (c.kind == RecordedCall::Kind::Fill) out.push_back(c);
  }
  return out;
}

TEST(DrawText, VerticalStoriesRunDownFromTheTextAreasTopRight) {
  ASSERT_NE(sans(), nullptr);
  Document doc = text_doc({10, 20, 110, 220}, true, 240);
  Scene scene;
  scene.compositions[1] = composed(frame_of({line_of(set_text(U"HHHHH"), 10)}));
  const Rendered img = scene.draw(doc, 240, 240);
  const auto ink = test::ink_box(img);
  ASSERT_TRUE(ink.has_value());
  // Text x runs down the page from y = 20; text y (baseline 10, caps 6.5 pt tall) maps to x = 110 − y.
  EXPECT_NEAR(ink->y0, 20, 1.5);
  EXPECT_GT(ink->y1 - ink->y0, 25);
  EXPECT_NEAR(ink->x1, 110 - 10 + 6.6, 1.5);
  EXPECT_NEAR(ink->x0, 110 - 10, 1.5);

  // The same story set horizontally starts at the frame's top left.
  Document flat = text_doc({10, 20, 110, 220}, false, 240);
  const auto flat_ink = test::ink_box(scene.draw(flat, 240, 240));
  ASSERT_TRUE(flat_ink.has_value());
  EXPECT_NEAR(flat_ink->x0, 0.5, 1.5);  // text coordinates are the frame's own
  EXPECT_NEAR(flat_ink->y1, 10, 1.5);
}

// A story drawn in part: its frames up to the count given come from the composition in part, the
// others from the composition source, and another page's lookups (a parent frame's) from the source
// too. Two frames one above the other, the composition in part another text's: each half of the page
// is the one a render of that half's composition draws.
TEST(DrawText, AStoryDrawnInPartTakesItsFirstFramesFromThePart) {
  Document doc = scene_doc(240, 320);
  const auto threaded = [&](const std::string& words) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += words;
    Story story = Story::with_text(StoryId{1}, text, ParaFormat{});
    story.frames = {ItemId{10}, ItemId{11}};
    Document d = doc;
    d.stories.insert_or_assign(story.id, share(std::move(story)));
    test::add_items(d, {test::text_frame(10, 1, {20, 20, 220, 140}), test::text_frame(11, 1, {20, 180, 220, 300})});
    return d;
  };
  const Document shown = threaded("Text that runs on from frame to frame. ");
  const ComposedRef whole = std::make_shared<const ComposedStory>(compose::compose_story(shown, StoryId{1}));
  const ComposedRef other = std::make_shared<const ComposedStory>(
      compose::compose_story(threaded("Other words set in both frames alike. "), StoryId{1}));
  ASSERT_EQ(whole->frames.size(), 2u);
  ASSERT_FALSE(whole->frames[1].lines.empty());
  ASSERT_FALSE(other->frames[1].lines.empty());
  const auto page = [&](const ComposedRef& source, std::optional<Renderer::InPart> part) {
    Renderer r;
    r.threads = 0;
    r.compositions = [&](const Document&, StoryId, std::optional<std::uint64_t>) { return source; };
    r.in_part = std::move(part);
    std::optional<Rendered> image = r.render_page(shown, 0, false, 1, RenderOptions{});
    EXPECT_TRUE(image);
    return image ? std::move(*image) : Rendered{};
  };
  const Rendered from_whole = page(whole, std::nullopt), from_other = page(other, std::nullopt);
  // Rows [0, 160) hold the first frame, the rest the second.
  const auto rows = [](const Rendered& image, bool top) {
    const std::size_t half = std::size_t(image.width) * 4 * 160;
    return top ? std::vector<std::uint8_t>(image.pixels.begin(), image.pixels.begin() + half)
               : std::vector<std::uint8_t>(image.pixels.begin() + half, image.pixels.end());
  };
  ASSERT_NE(rows(from_whole, true), rows(from_other, true));
  ASSERT_NE(rows(from_whole, false), rows(from_other, false));
  const struct {
    std::size_t exact;
    const Rendered* top;
    const Rendered* bottom;
  } cases[] = {{0, &from_whole, &from_whole}, {1, &from_other, &from_whole}, {2, &from_other, &from_other},
               {5, &from_other, &from_other}};
  for (const auto& c : cases) {
    const Rendered got = page(whole, Renderer::InPart{StoryId{1}, other, c.exact});
    EXPECT_EQ(rows(got, true), rows(*c.top, true)) << c.exact;
    EXPECT_EQ(rows(got, false), rows(*c.bottom, false)) << c.exact;
  }
  // Another story's frames are never the part's.
  const Rendered elsewhere = page(whole, Renderer::InPart{StoryId{2}, other, 2});
  EXPECT_EQ(elsewhere.pixels, from_whole.pixels);
}

TEST(DrawText, GreeksLinesBelowTheThresholdInDevicePixels) {
  ASSERT_NE(sans(), nullptr);
  struct Case {
    double ascent;  // at 1 px/pt, in device pixels too
    bool greeked;
  };
  for (const Case c : {Case{6, true}, Case{7, false}}) {
    Document doc = text_doc({0, 0, 100, 100});
    Scene scene;
    scene.compositions[1] = composed(frame_of({line_of(set_text(U"Hello"), 20, c.ascent)}));
    RenderOptions options;
    options.greek_below = 7;
    scene.draw(doc, 100, 100, 1, options);
    const auto f = fills(scene.calls());
    ASSERT_EQ(f.size(), 1u) << c.ascent;
    const raster::Rgba greek = color_of(Color::gray(0.35f), 0.5f);
    EXPECT_EQ(std::get<raster::Rgba>(f[0].paint) == greek, c.greeked) << c.ascent;
    EXPECT_EQ(scene.renderer.glyphs_drawn, c.greeked ? 0u : 5u) << c.ascent;
    EXPECT_EQ(scene.renderer.glyphs.size(), c.greeked ? 0u : 1u) << c.ascent;
    if (c.greeked) {
      // From half the ascent above the baseline to the baseline, across the glyphs and the end x.
      const Rect bar = f[0].path.bounding_box();
      EXPECT_DOUBLE_EQ(bar.y0, 20 - 0.5 * c.ascent);
      EXPECT_DOUBLE_EQ(bar.y1, 20);
      EXPECT_DOUBLE_EQ(bar.x0, 0);
      EXPECT_NEAR(bar.x1, set_text(U"Hello").back().x + set_text(U"Hello").back().advance, 1e-9);
    }
  }
}

TEST(DrawText, OffScreenLinesNeverReachTheGlyphCache) {
  ASSERT_NE(sans(), nullptr);
  Document doc = text_doc({0, 0, 100, 1000}, false, 1000);
  Scene scene;
  scene.compositions[1] = composed(frame_of({line_of(set_text(U"Below"), 500)}));
  scene.draw(doc);
  EXPECT_EQ(scene.renderer.glyphs.size(), 0u);
  EXPECT_EQ(scene.renderer.glyphs_drawn, 0u);

  scene.compositions[1] = composed(frame_of({line_of(set_text(U"Shown"), 20), line_of(set_text(U"Below"), 500)}));
  scene.draw(doc);
  EXPECT_EQ(scene.renderer.glyphs.size(), 1u);
  EXPECT_EQ(scene.renderer.glyphs_drawn, 5u);  // the visible line's glyphs only
  EXPECT_EQ(count_kind(scene.calls(), RecordedCall::Kind::Fill), 1u);

  // A line whose box (ascent 7.5 above the baseline at 110) lies below the view while its 20 pt
  // capitals reach 13 pt up into it is drawn.
  scene.compositions[1] = composed(frame_of({line_of(set_text(U"HH", 20), 110)}));
  const Rendered img = scene.draw(doc);
  EXPECT_EQ(scene.renderer.glyphs_drawn, 2u);
  EXPECT_TRUE(test::ink_box(img));
}

// A line of a new composition that draws what a line drawn before drew, wherever it stands now (any
// fraction of a pixel lower), takes that line's outlines instead of building them, and gives the bytes
// a renderer that never drew the first gives; a line whose glyphs differ in size, in their place along
// the line or in their style's bars is built anew.
TEST(DrawText, ALineThatMovedDrawsFromTheOutlinesKeptAsAFreshOneDoes) {
  ASSERT_NE(sans(), nullptr);
  const Document doc = text_doc({0, 0, 100, 100});
  const std::vector<PlacedGlyph> glyphs = set_text(U"Hamburgefonstiv");
  std::vector<PlacedGlyph> larger = glyphs, along = glyphs;
  for (PlacedGlyph& g : larger) g.sx = g.sy = 11.0 / sans()->units_per_em();
  for (PlacedGlyph& g : along) g.x += 0.3;
  RunStyle underlined = filled("[Black]");
  underlined.underline = true;
  underlined.underline_color = "[Black]";
  underlined.underline_offset = 1.5;
  underlined.underline_weight = 0.7;
  struct Case {
    const char* name;
    std::vector<PlacedGlyph> glyphs;
    double baseline;
    RunStyle style;
    bool reused;
  };
  const Case cases[] = {
      {"moved down by a fraction", glyphs, 33.37, filled("[Black]"), true},
      {"moved up by a fraction", glyphs, 12.61, filled("[Black]"), true},
      {"a point larger", larger, 33.37, filled("[Black]"), false},
      {"three tenths of a point along", along, 33.37, filled("[Black]"), false},
      {"underlined", glyphs, 33.37, underlined, false},
  };
  constexpr double kScale = 1.7;  // every baseline a fraction of a pixel off the pixel grid
  for (const Case& c : cases) {
    Scene warm;
    warm.compositions[1] = composed(frame_of({line_of(glyphs, 20)}));
    const Rendered first = warm.draw(doc, 170, 170, kScale);
    warm.compositions[1] = composed(frame_of({line_of(c.glyphs, c.baseline)}), {c.style});
    const std::uint64_t reused = warm.renderer.glyphs.lines_reused();
    const Rendered again = warm.draw(doc, 170, 170, kScale);
    EXPECT_EQ(warm.renderer.glyphs.lines_reused() - reused, c.reused ? 1u : 0u) << c.name;
    Scene fresh;
    fresh.compositions[1] = warm.compositions[1];
    const Rendered drawn = fresh.draw(doc, 170, 170, kScale);
    EXPECT_EQ(fresh.renderer.glyphs.lines_reused(), 0u) << c.name;
    EXPECT_NE(drawn.pixels, first.pixels) << c.name;
    EXPECT_TRUE(again.pixels == drawn.pixels) << c.name;
  }
}

// A line drawn on a baseline at y = 0 and moved down to its own draws the bytes the same glyphs set
// at that height on a baseline at y = 0 draw, at baselines and scales off the pixel grid: moving a
// kept line by the transform gives no pixel another line there would not.
TEST(DrawText, ALineMovedToItsBaselineDrawsAsOneSetThere) {
  ASSERT_NE(sans(), nullptr);
  const Document doc = text_doc({3.3, 4.7, 103, 103});
  const std::vector<PlacedGlyph> glyphs = set_text(U"Hamburgefonstiv quick brown fox", 9.3);
  for (const double scale : {1.7, 0.61}) {
    for (int k = 0; k < 24; ++k) {
      const double baseline = 10 + k * 2.137 + k * k * 0.0173;
      std::vector<PlacedGlyph> set_there = glyphs;
      for (PlacedGlyph& g : set_there) g.y += baseline;
      Scene moved, there;
      moved.compositions[1] = composed(frame_of({line_of(glyphs, baseline)}));
      there.compositions[1] = composed(frame_of({line_of(set_there, 0)}));
      const Rendered a = moved.draw(doc, 180, 180, scale);
      const Rendered b = there.draw(doc, 180, 180, scale);
      ASSERT_TRUE(test::ink_box(a)) << scale << " " << baseline;
      EXPECT_TRUE(a.pixels == b.pixels) << scale << " " << baseline;
    }
  }
}

// One word far wider than its frame (composition sets it on one line) outlines only the pieces of
// it that show, and draws the pixels the whole line would.
TEST(DrawText, ALineFarWiderThanTheViewOutlinesWhatShows) {
  ASSERT_NE(sans(), nullptr);
  Document doc = text_doc({0, 0, 100, 100});
  std::u32string word;
  for (int i = 0; i < 10000; ++i) word += U"ab";
  const std::vector<PlacedGlyph> glyphs = set_text(word);
  Scene whole;
  whole.compositions[1] = composed(frame_of({line_of(glyphs, 20)}));
  const Rendered img = whole.draw(doc);
  EXPECT_EQ(whole.renderer.glyphs_drawn, text::kPieceGlyphs);  // the first piece: the view is 100 pt
  const std::uint64_t cost = whole.renderer.glyphs.total_cost();

  Scene start;  // the first two pieces alone, where the view is
  start.compositions[1] = composed(frame_of({line_of({glyphs.begin(), glyphs.begin() + 2 * text::kPieceGlyphs}, 20)}));
  EXPECT_EQ(start.draw(doc).pixels, img.pixels);
  EXPECT_EQ(cost, start.renderer.glyphs.total_cost());  // the same piece outlined, nothing more
  EXPECT_TRUE(test::ink_box(img));

}

// Glyphs naming a run style the composition does not have (a damaged composition) are left out where
// their outlines are gathered, so neither the outlines nor the fills read past the styles; the others
// are drawn.
TEST(DrawText, GlyphsOfAStyleTheCompositionLacksAreLeftOut) {
  ASSERT_NE(sans(), nullptr);
  Document doc = text_doc({0, 0, 100, 100});
  Scene scene;
  std::vector<PlacedGlyph> glyphs = set_text(U"HHHH", 20);
  glyphs[1].style = 1;
  glyphs[3].style = 7;
  scene.compositions[1] = composed(frame_of({line_of(glyphs, 30)}));
  scene.draw(doc);
  EXPECT_EQ(count_kind(scene.calls(), RecordedCall::Kind::Fill), 1u);
  scene.compositions[1] = composed(frame_of({line_of(glyphs, 30)}), {});
  scene.draw(doc);
  EXPECT_EQ(count_kind(scene.calls(), RecordedCall::Kind::Fill), 0u);
}

TEST(DrawText, TransformsThatCollapseThePlaneDrawNothing) {
  ASSERT_NE(sans(), nullptr);
  for (const Affine& xf : {Affine::scale(0, 1), Affine::scale(1e-7, 1e-7), Affine::identity()}) {
    const bool drawn = xf == Affine::identity();
    Document doc = scene_doc();
    Story story = Story::with_text(StoryId{1}, "", ParaFormat{});
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
    Item frame = test::text_frame(10, 1, {0, 0, 100, 100});
    frame.xf = xf;
    test::add_items(doc, {frame});
    Scene scene;
    FrameText f = frame_of({line_of(set_text(U"Zero"), 20)});
    f.decos.push_back({"R", {0, 0, 100, 100}, 1});
    scene.compositions[1] = composed(f);
    scene.draw(doc);
    EXPECT_EQ(scene.renderer.glyphs.size(), drawn ? 1u : 0u);
    EXPECT_EQ(count_kind(scene.calls(), RecordedCall::Kind::Fill), drawn ? 2u : 0u);
  }
}

TEST(DrawText, BlackTextOverprintsUnderThePreviewAtFullTint) {
  ASSERT_NE(sans(), nullptr);
  struct Case {
    const char* name;
    const char* fill;
    float tint;
    bool preview, doc_rule;
    bool multiplied;
  };
  const Case cases[] = {
      {"black", "[Black]", 1.0f, true, true, true},
      {"black at 0.999", "[Black]", 0.999f, true, true, true},
      {"black at 0.99", "[Black]", 0.99f, true, true, false},
      {"no preview", "[Black]", 1.0f, false, true, false},
      {"document rule off", "[Black]", 1.0f, true, false, false},
      {"another swatch", "C", 1.0f, true, true, false},
  };
  for (const Case& c : cases) {
    Document doc = text_doc({0, 0, 100, 100});
    doc.settings.overprint_black = c.doc_rule;
    Scene scene;
    FrameText f = frame_of({line_of(set_text(U"IIII", 40), 40, 30)});
    f.decos.push_back({"C", {0, 0, 100, 100}, 1});
    scene.compositions[1] = composed(f, {filled(c.fill, c.tint)});
    RenderOptions options;
    options.overprint_preview = c.preview;
    const Rendered img = scene.draw(doc, 100, 100, 1, options);
    const auto calls = scene.calls();
    ASSERT_EQ(count_kind(calls, RecordedCall::Kind::Push), c.multiplied ? 1u : 0u) << c.name;
    if (c.multiplied) {
      EXPECT_EQ(calls[1].blend, raster::Blend::Multiply) << c.name;
    }
    // Inside the first I's stem: black multiplied onto cyan comes out darker than black alone.
    const Px stem = pixel(img, 5, 30);
    const raster::Rgba black = color_of(Color::cmyk(0, 0, 0, 1), 1);
    const Px ink{int(std::lround(black.r * 255)), int(std::lround(black.g * 255)), int(std::lround(black.b * 255)), 255};
    if (std::string_view(c.fill) == "[Black]") {
      if (c.multiplied) {
        EXPECT_LT(stem.r, ink.r - 5) << c.name;  // cyan's red is gone under the multiplied black
      } else {
        EXPECT_NEAR(stem.r, ink.r, 2) << c.name;  // 0.99 of black is a shade lighter
      }
    }
  }
}

// Two cells filled red meet at x = 50.3; drawn at several zooms, the column of pixels at their shared
// edge is as red as the rest.
TEST(DrawText, CellFillsMeetWithoutASeam) {
  Document doc = text_doc({0, 0, 100, 100});
  compose::table::TableFrag frag;
  compose::table::PlacedCell left, right;
  left.fill = right.fill = "R";
  left.rect = {10.2, 10, 50.3, 40};
  right.rect = {50.3, 10, 90.1, 40};
  frag.cells = {left, right};
  FrameText f = frame_of({});
  f.tables = {frag};
  for (double zoom : {1.0, 1.37, 2.61}) {
    Scene scene;
    scene.compositions[1] = composed(f);
    const Rendered img = scene.draw(doc, 300, 300, zoom);
    const auto seam = static_cast<std::uint32_t>(50.3 * zoom);
    for (std::uint32_t x = seam - 1; x <= seam + 1; ++x) EXPECT_EQ(pixel(img, x, static_cast<std::uint32_t>(25 * zoom)), kRed) << zoom << " at " << x;
  }
}

TEST(DrawText, TableRulesByStrokeType) {
  struct Case {
    const char* name;
    StrokeType kind;
    std::vector<double> dashes;
    raster::Cap cap;
  };
  const Case cases[] = {
      {"solid", StrokeType{}, {}, raster::Cap::Square},
      {"dashed", StrokeType(StrokeType::Dashed{{3, 2}}), {3, 2}, raster::Cap::Butt},
      {"dashed without a pattern", StrokeType(StrokeType::Dashed{}), {}, raster::Cap::Square},
      {"dotted", StrokeType(StrokeType::Plain<StrokeType::Kind::dotted>{}), {0, 4}, raster::Cap::Round},
      {"thick-thin", StrokeType(StrokeType::Plain<StrokeType::Kind::thickThin>{}), {}, raster::Cap::Square},
  };
  for (const Case& c : cases) {
    Document doc = text_doc({0, 0, 100, 100});
    compose::table::TableFrag frag;
    frag.strokes = {{c.kind, "R", 2, 1, 10, 50, 90, 50}, {c.kind, "[None]", 2, 1, 10, 60, 90, 60}};
    FrameText f = frame_of({});
    f.tables = {frag};
    Scene scene;
    scene.compositions[1] = composed(f);
    const Rendered img = scene.draw(doc);
    const auto calls = scene.calls();
    ASSERT_EQ(calls.size(), 1u) << c.name;  // the rule whose colour does not resolve draws nothing
    EXPECT_EQ(calls[0].stroke.dashes, c.dashes) << c.name;
    EXPECT_EQ(calls[0].stroke.cap, c.cap) << c.name;
    EXPECT_EQ(calls[0].stroke.join, raster::Join::Round) << c.name;
    EXPECT_EQ(calls[0].stroke.width, 2) << c.name;
    EXPECT_LT(pixel(img, 10, 49).g, 128) << c.name;  // a dash, a dot or the square cap at the start
  }
}

// Decorations, tables (fill, cell text, rules), glyphs, footnotes and anchored objects in their order.
TEST(DrawText, DecorationsTablesNotesAndAnchoredObjectsInOrder) {
  ASSERT_NE(sans(), nullptr);
  Document doc = scene_doc(200, 200);
  {
    Story story = Story::with_text(StoryId{1}, "", ParaFormat{});
    story.frames = {ItemId{10}};
    AnchoredObject anchored;
    anchored.item = test::rect_item(20, {0, 0, 10, 10}, "B");
    story.objects = {share(std::move(anchored))};
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
    test::add_items(doc, {test::text_frame(10, 1, {0, 0, 200, 200})});
  }
  FrameText cell_text = frame_of({}, 0);
  cell_text.decos = {{"G", {0, 0, 5, 5}, 1}};
  FrameText note_text = frame_of({}, 0);
  note_text.decos = {{"C", {0, 0, 5, 5}, 1}};

  compose::table::PlacedCell cell;
  cell.fill = "R";
  cell.rect = {10, 10, 50, 30};
  cell.origin = {12, 12};
  cell.text = composed(cell_text, {});
  compose::table::PlacedCell picture;
  picture.rect = {50, 10, 90, 30};
  picture.inner = {52, 12, 88, 28};
  picture.graphic = Graphic{};
  picture.graphic->asset = AssetId{1};
  picture.graphic->size = {100, 100};
  picture.text = composed(cell_text, {});  // not drawn: the graphic takes its place
  compose::table::TableFrag frag;
  frag.cells = {cell, picture};
  frag.strokes = {{StrokeType{}, "R", 1, 1, 10, 30, 90, 30}};

  FrameText f = frame_of({line_of(set_text(U"A"), 60)});
  f.decos = {{"G", {0, 0, 200, 5}, 1}, {"G", {0, 300, 10, 310}, 1}};  // the second lies off screen
  f.tables = {frag};
  compose::PlacedNote note;
  note.composed = composed(note_text, {});
  note.origin = {100, 150};
  f.notes = {note};
  f.objects = {compose::PlacedObject{.x = 150, .y = 150, .width = 10, .height = 10, .index = 0},
               compose::PlacedObject{.x = 150, .y = 150, .width = 10, .height = 10, .index = 7}};  // no such object
  // A placed SVG drawing, drawn as its picture.
  Asset asset;
  asset.id = AssetId{1};
  asset.mime = "image/svg+xml";
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#336699"/></svg>)";
  asset.bytes = share(Asset::Bytes(svg.begin(), svg.end()));
  doc.assets.insert_or_assign(asset.id, share(std::move(asset)));

  Scene scene;
  scene.compositions[1] = composed(f);
  const Rendered img = scene.draw(doc, 200, 200);
  std::vector<std::string> order;
  for (const RecordedCall& c : scene.calls()) {
    std::string what = c.kind == RecordedCall::Kind::Fill     ? "fill"
                       : c.kind == RecordedCall::Kind::Stroke ? "stroke"
                       : c.kind == RecordedCall::Kind::Push   ? "push"
                                                              : "pop";
    if (std::holds_alternative<raster::ImagePaint>(c.paint)) {
      what += " picture";
    } else if (c.kind == RecordedCall::Kind::Fill || c.kind == RecordedCall::Kind::Stroke) {
      const auto& rgba = std::get<raster::Rgba>(c.paint);
      what += " " + test::str({int(std::lround(rgba.r * 255)), int(std::lround(rgba.g * 255)), int(std::lround(rgba.b * 255)), 255});
    }
    order.push_back(what);
  }
  const std::string ink = "fill " + test::str({int(std::lround(color_of(Color::cmyk(0, 0, 0, 1), 1).r * 255)),
                                               int(std::lround(color_of(Color::cmyk(0, 0, 0, 1), 1).g * 255)),
                                               int(std::lround(color_of(Color::cmyk(0, 0, 0, 1), 1).b * 255)), 255});
  const raster::Rgba cyan = color_of(Color::cmyk(1, 0, 0, 0), 1);
  const std::string cyan_fill = "fill " + test::str({int(std::lround(cyan.r * 255)), int(std::lround(cyan.g * 255)), int(std::lround(cyan.b * 255)), 255});
  const std::vector<std::string> want = {
      "fill (0, 255, 0, 255)",      // the decoration on screen
      "fill (255, 0, 0, 255)",      // the cell fill
      "fill (0, 255, 0, 255)",      // the cell's text
      "push",                       // the picture cell, clipped to its insets
      "fill picture",               // its graphic
      "pop",
      "stroke (255, 0, 0, 255)",  // the rule
      ink,                        // the glyph
      cyan_fill,                  // the footnote's text
      "fill (0, 0, 255, 255)",    // the anchored object
  };
  EXPECT_EQ(order, want);
  EXPECT_EQ(pixel(img, 155, 155), (Px{0, 0, 255, 255}));  // the object at its place in the frame
  EXPECT_EQ(pixel(img, 20, 20), kRed);
  EXPECT_EQ(pixel(img, 70, 20), (Px{51, 102, 153, 255}));
  EXPECT_EQ(pixel(img, 89, 20), kWhite);  // the picture stays inside the insets
}

// An anchored frame that shows its own story draws itself inside itself until the nesting limit.
TEST(DrawText, AnAnchoredFrameShowingItsOwnStoryStops) {
  Document doc = scene_doc(200, 200);
  Story story = Story::with_text(StoryId{1}, "", ParaFormat{});
  story.frames = {ItemId{10}};
  AnchoredObject anchored;
  anchored.item = test::text_frame(10, 1, {0, 0, 100, 100});
  story.objects = {share(std::move(anchored))};
  doc.stories.insert_or_assign(story.id, share(std::move(story)));
  test::add_items(doc, {test::text_frame(10, 1, {0, 0, 100, 100})});
  FrameText f = frame_of({});
  f.decos = {{"R", {0, 0, 1, 1}, 1}};
  f.objects = {compose::PlacedObject{.x = 1, .y = 1, .index = 0}};
  Scene scene;
  scene.compositions[1] = composed(f);
  scene.draw(doc, 200, 200);
  // One decoration per frame drawn: the frame itself and its anchored copies, as deep as items nest.
  EXPECT_EQ(count_kind(scene.calls(), RecordedCall::Kind::Fill), static_cast<std::size_t>(limits::MAX_NESTING));
}

// Table cells holding tables, and notes in notes, stop at the same limit.
TEST(DrawText, CellsInCellsStop) {
  Document doc = text_doc({0, 0, 100, 100});
  // A cell whose text is a frame with a decoration and a table of one such cell, 100 deep.
  ComposedRef inner = composed(frame_of({}, 0), {});
  for (int depth = 0; depth < 100; ++depth) {
    compose::table::PlacedCell cell;
    cell.text = inner;
    compose::table::TableFrag frag;
    frag.cells = {cell};
    FrameText f = frame_of({}, 0);
    f.decos = {{"R", {0, 0, 1, 1}, 1}};
    f.tables = {frag};
    inner = composed(f, {});
  }
  FrameText top = frame_of({});
  compose::table::PlacedCell cell;
  cell.text = inner;
  compose::table::TableFrag frag;
  frag.cells = {cell};
  top.tables = {frag};
  Scene scene;
  scene.compositions[1] = composed(top);
  scene.draw(doc);
  // The frame is the first level, each cell's text one more.
  EXPECT_EQ(count_kind(scene.calls(), RecordedCall::Kind::Fill), static_cast<std::size_t>(limits::MAX_NESTING - 1));
}

// A line composed in DejaVu Sans Book at 48 pt, drawn at 1 px/pt, has the ink bounds hb-view gives
// the same text. Recorded from HarfBuzz 6.0.0:
//   hb-view --font-size=48 --margin=0 --output-format=png -o hb.png
//           /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf Hamburgefonstiv
//   convert hb.png -trim info:   →   415x56 image, ink 409x47+4+8
// hb-view puts the pen at x = 0 and the baseline at the face's ascender, 1901 / 2048 × 48 = 44.555 px,
// so the ink spans x 4 to 413 and y −36.555 to +10.445 around the pen and the baseline.
TEST(DrawText, AComposedLineHasHbViewsInkBounds) {
  test::scan_dejavu();
  ASSERT_TRUE(fonts::FontDb::global().scoped(0).has_exact_family("DejaVu Sans"));

  Document doc = scene_doc(600, 200);
  ParaFormat para;
  para.chars.edit().font_family = "DejaVu Sans";
  para.chars.edit().font_style = "Book";
  para.chars.edit().size = 48;
  Story story = Story::with_text(StoryId{1}, "Hamburgefonstiv", para);
  story.frames = {ItemId{10}};
  doc.stories.insert_or_assign(story.id, share(std::move(story)));
  test::add_items(doc, {test::text_frame(10, 1, {20, 30, 580, 170})});

  const ComposedStory c = compose::compose_story(doc, StoryId{1});
  ASSERT_EQ(c.frames.size(), 1u);
  ASSERT_EQ(c.frames[0].lines.size(), 1u);
  const Line& line = c.frames[0].lines[0];
  ASSERT_FALSE(line.glyphs.empty());
  ASSERT_EQ(line.glyphs[0].face->family(), "DejaVu Sans");
  const double pen_x = line.glyphs[0].x, baseline = line.baseline;

  Scene scene;
  scene.renderer.compositions = nullptr;  // composed by the renderer itself, as without a cache
  const Rendered direct = scene.draw(doc, 600, 200);
  const auto ink = test::ink_box(direct);
  ASSERT_TRUE(ink.has_value());
  EXPECT_NEAR(ink->x0 - pen_x, 4, 1);
  EXPECT_NEAR(ink->x1 - pen_x, 413, 1);
  EXPECT_NEAR(ink->y0 - baseline, 8 - 44.555, 1);
  EXPECT_NEAR(ink->y1 - baseline, 55 - 44.555, 1);

  // Through the shared composition cache: the same pixels, the composition kept for the next reader,
  // and the renderer's own source as it was before.
  compose::cache::Cache cache;
  RenderOptions options;
  options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
  const Placed one{SpreadRef::doc(0), Affine::identity()};
  const Rendered cached = scene.renderer.render(doc, cache, std::span(&one, 1), 600, 200, Affine::identity(), options);
  EXPECT_EQ(cached.pixels, direct.pixels);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_FALSE(scene.renderer.compositions);
  const std::optional<Rendered> page = scene.renderer.render_page(doc, cache, 0, false, 1, options);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->pixels, direct.pixels);
  EXPECT_EQ(cache.size(), 1u);  // the unchanged story was not composed again
}

// ---- On-screen text indicators ----

struct Mark {
  raster::Rgba paint;
  Rect rect;  // in text coordinates
  bool rect_only = true;  // false for a path that is not an axis-aligned rectangle (the note flag)
};

RenderOptions every_indicator() {
  RenderOptions o;
  o.highlight_substituted_fonts = o.highlight_keeps = o.highlight_hj = o.highlight_custom_tracking = true;
  o.tag_markers = o.show_added_text = o.show_note_anchors = o.show_conditions = true;
  return o;
}

// The fills the options add to the frame's drawing (indicators come before the glyphs, and the test
// frames have no decorations), in drawing order.
std::vector<Mark> marks(const Document& doc, const ComposedRef& c, const RenderOptions& options, double scale = 1) {
  const auto size = static_cast<std::uint32_t>(100 * scale);
  Scene plain;
  plain.compositions[1] = c;
  (void)plain.draw(doc, size, size, scale);
  const std::size_t base = fills(plain.calls()).size();
  Scene scene;
  scene.compositions[1] = c;
  (void)scene.draw(doc, size, size, scale, options);
  const std::vector<RecordedCall> all = fills(scene.calls());
  std::vector<Mark> out;
  for (std::size_t i = 0; i + base < all.size(); ++i) {
    const RecordedCall& call = all[i];
    out.push_back({std::get<raster::Rgba>(call.paint), call.path.bounding_box(), call.path.elements.size() == 5});
  }
  return out;
}

constexpr raster::Rgba rgb255(int r, int g, int b, int a = 255) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
          static_cast<float>(a) / 255.0f};
}

void expect_rect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
  EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
  EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

RunStyle flagged(bool font_missing, bool spaced, bool inserted, std::optional<std::string> tag = {},
                 std::optional<std::string> condition = {}) {
  RunStyle s = filled("[Black]");
  s.font_missing = font_missing;
  s.spaced = spaced;
  s.inserted = inserted;
  s.xml_tag = std::move(tag);
  s.condition = std::move(condition);
  return s;
}

TEST(TextIndicators, GlyphBoxesByFlagSkipZeroAdvancesAndStylesOutOfRange) {
  Document doc = text_doc({0, 0, 100, 100});
  doc.conditions = {Condition{"Print", {10, 20, 30}, true}};
  // Glyph 0 plain, 1 flagged everywhere, 2 a zero-advance mark of the flagged style, 3 a style out of
  // range.
  std::vector<PlacedGlyph> glyphs = set_text(U"Abcd");
  for (PlacedGlyph& g : glyphs) g.len = 1;
  glyphs[1].style = glyphs[2].style = 1;
  glyphs[2].advance = 0;
  glyphs[3].style = 9;
  Line line = line_of(glyphs, 20);
  const ComposedRef c =
      composed(frame_of({line}), {filled("[Black]"), flagged(true, true, true, "Chapter", "Print")});

  EXPECT_TRUE(marks(doc, c, RenderOptions{}).empty()) << "every option off draws nothing";

  const double x = glyphs[1].x, w = glyphs[1].advance, top = 20 - 7.5, bottom = 22.5;
  const std::vector<Mark> got = marks(doc, c, every_indicator());
  // substituted font, tracking, 6 bracket rectangles, added text, condition bar.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0].paint, rgb255(255, 166, 214));
  expect_rect(got[0].rect, {x, top, x + w, bottom}, "substituted font");
  EXPECT_EQ(got[1].paint, rgb255(176, 236, 176));
  expect_rect(got[1].rect, {x, top, x + w, bottom}, "custom tracking");
  for (int i = 2; i < 8; ++i) EXPECT_EQ(got[i].paint, rgb255(100, 100, 220)) << "a tag the document lacks";
  EXPECT_EQ(got[8].paint, rgb255(120, 190, 255, 110));
  expect_rect(got[8].rect, {x, top, x + w, bottom}, "added text");
  EXPECT_EQ(got[9].paint, rgb255(10, 20, 30));
  expect_rect(got[9].rect, {x, 20 + 0.6 * 2.5, x + w, 20 + 0.6 * 2.5 + 2}, "condition bar");
}

TEST(TextIndicators, TagBracketsPerRunInTheTagsColours) {
  Document doc = text_doc({0, 0, 100, 100});
  doc.xml.tags = {XmlTag{"Title", {200, 0, 0}}, XmlTag{"Body", {0, 0, 200}}};
  std::vector<PlacedGlyph> glyphs = set_text(U"AAA-BB C");
  for (PlacedGlyph& g : glyphs) g.len = 1;
  for (int i : {0, 1, 2, 3}) glyphs[i].style = 1;  // Title
  glyphs[3].len = 0;                                 // a generated hyphen inside Title's run
  for (int i : {4, 5}) glyphs[i].style = 2;         // Body, right after Title
  glyphs[6].style = 0;                               // untagged
  glyphs[7].style = 2;                               // Body again: a run of its own
  const ComposedRef c = composed(frame_of({line_of(glyphs, 20)}),
                                 {filled("[Black]"), flagged(false, false, false, "Title"), flagged(false, false, false, "Body")});
  RenderOptions o;
  o.tag_markers = true;
  struct Case {
    double scale, t, e;
  };
  for (const Case& k : {Case{4, 0.3, 0.625}, Case{1, 1, 2.5}}) {
    const std::string at = "at " + std::to_string(k.scale) + " px/pt";
    const std::vector<Mark> got = marks(doc, c, o, k.scale);
    ASSERT_EQ(got.size(), 18u) << at;
    const double top = 12.5, bottom = 22.5, h = k.t / 2;
    const struct {
      double xs, xe;
      raster::Rgba colour;
    } runs[] = {{glyphs[0].x, glyphs[2].x + glyphs[2].advance, rgb255(200, 0, 0)},
                {glyphs[4].x, glyphs[5].x + glyphs[5].advance, rgb255(0, 0, 200)},
                {glyphs[7].x, glyphs[7].x + glyphs[7].advance, rgb255(0, 0, 200)}};
    for (int r = 0; r < 3; ++r) {
      const Mark* m = &got[r * 6];
      for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i].paint, runs[r].colour) << at << " run " << r;
      const double xs = runs[r].xs, xe = runs[r].xe;
      expect_rect(m[0].rect, {xs - h, top, xs + h, bottom}, at + " opening stem");
      expect_rect(m[1].rect, {xs, top, xs + k.e, top + k.t}, at + " opening top serif");
      expect_rect(m[2].rect, {xs, bottom - k.t, xs + k.e, bottom}, at + " opening bottom serif");
      expect_rect(m[3].rect, {xe - h, top, xe + h, bottom}, at + " closing stem");
      expect_rect(m[4].rect, {xe - k.e, top, xe, top + k.t}, at + " closing top serif");
      expect_rect(m[5].rect, {xe - k.e, bottom - k.t, xe, bottom}, at + " closing bottom serif");
    }
  }
}

TEST(TextIndicators, LineHighlightsConditionBarsAndNoteAnchors) {
  Document doc = text_doc({0, 0, 100, 100});
  doc.conditions = {Condition{"Web", {0, 150, 0}, true}};
  // The story holds an editorial note marker at byte 1.
  {
    Story story = **doc.stories.get(StoryId{1});
    story.text = "a\xEE\x80\x90" "b";
    story.editorial.edit().push_back(share(EditorialNote{}));
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
  }
  std::vector<PlacedGlyph> glyphs = set_text(U"aXb");
  glyphs[0].offset = 0;
  glyphs[1].offset = 1;
  glyphs[1].len = 3;
  glyphs[1].advance = 0;
  glyphs[1].visible = false;
  glyphs[2].offset = 4;
  for (PlacedGlyph& g : glyphs) g.len = std::max<std::uint64_t>(g.len, 1);
  glyphs[2].style = 1;
  Line tight = line_of(glyphs, 20, 2.0);  // an ascent of 2 pt
  tight.left = 10;
  tight.right = 90;
  tight.end_x = 5;  // left of `left`
  tight.spacing_class = 5;
  tight.keep_violation = true;
  const ComposedRef c = composed(frame_of({tight}), {filled("[Black]"), flagged(false, false, false, {}, "Web")});

  for (const double scale : {1.0, 4.0}) {
    const std::string at = "at " + std::to_string(scale) + " px/pt";
    const std::vector<Mark> got = marks(doc, c, every_indicator(), scale);
    ASSERT_EQ(got.size(), 5u) << at;
    EXPECT_EQ(got[0].paint, rgb255(255, 236, 120)) << at;
    expect_rect(got[0].rect, {10, 18, 90, 22.5}, at + ": the keep violation over the whole measure");
    EXPECT_EQ(got[1].paint, rgb255(255, 216, 48)) << at << ": spacing class 5 is level 3";
    expect_rect(got[1].rect, {10, 18, 11, 22.5}, at + ": the H&J box is still 1 pt wide");
    // The note anchor drawn as for a 4 pt ascent: the flag from b − 4, ±1 pt wide, down to b − 2.2.
    EXPECT_EQ(got[2].paint, rgb255(232, 160, 32)) << at;
    EXPECT_FALSE(got[2].rect_only) << at;
    const double x = glyphs[1].x;
    expect_rect(got[2].rect, {x - 1, 16, x + 1, 20 - 2.2}, at + ": the note flag");
    expect_rect(got[3].rect, {x - 0.12, 20 - 2.4, x + 0.12, 20 + 1.25}, at + ": the note stem");
    // The bar two device pixels high at 60 % of the descent, whatever the zoom.
    EXPECT_EQ(got[4].paint, rgb255(0, 150, 0)) << at;
    const double y = 20 + 0.6 * 2.5;
    expect_rect(got[4].rect, {glyphs[2].x, y, glyphs[2].x + glyphs[2].advance, y + 2 / scale}, at + ": the bar");
  }

  // A condition the document lacks draws no bar; no editorial notes, no anchors.
  doc.conditions = {Condition{"Print", {1, 2, 3}, true}};
  {
    Story story = **doc.stories.get(StoryId{1});
    story.editorial.clear();
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
  }
  RenderOptions o;
  o.show_conditions = o.show_note_anchors = true;
  EXPECT_TRUE(marks(doc, c, o).empty());
}

// A real composition rendered through render_page with and without each option: every pixel the
// option changes (as ImageMagick's compare counts them) lies inside the rectangles the composition's
// lines and glyphs predict for it.
TEST(TextIndicators, PixelsAnOptionChangesLieInsideThePredictedRectangles) {
  Document doc = scene_doc(240, 160);
  Story story = Story::with_text(StoryId{1},
                                 "Composition lays the text out through its frames.\nA second paragraph "
                                 "follows it, long enough to run over more than one line of the frame.",
                                 ParaFormat{});
  story.frames = {ItemId{10}};
  doc.stories.insert_or_assign(story.id, share(std::move(story)));
  test::add_items(doc, {test::text_frame(10, 1, {20, 20, 220, 140})});
  compose::ComposedStory flagged = compose::compose_story(doc, StoryId{1});
  ASSERT_FALSE(flagged.frames.empty());
  ASSERT_GT(flagged.frames[0].lines.size(), 2u);
  for (RunStyle& s : flagged.run_styles) {
    s.font_missing = s.spaced = s.inserted = true;
    s.xml_tag = "Body";
    s.condition = "Print";
  }
  doc.conditions = {Condition{"Print", {200, 0, 0}, true}};
  doc.xml.tags = {XmlTag{"Body", {0, 0, 200}}};
  const auto c = std::make_shared<const ComposedStory>(std::move(flagged));
  Renderer r;
  r.threads = 0;
  r.compositions = [&](const Document&, StoryId, std::optional<std::uint64_t>) { return c; };
  constexpr double kScale = 2;
  const auto off = r.render_page(doc, 0, false, kScale, RenderOptions{});
  ASSERT_TRUE(off);
  const auto dir = test::temp_dir();
  test::write_file(dir / "off.png", off->to_png());

  // Text coordinates are the frame's untransformed path space, here the page's; one device pixel of
  // antialiasing around each rectangle.
  const auto device = [&](const Rect& t) {
    return Rect{t.x0 * kScale - 1, t.y0 * kScale - 1, t.x1 * kScale + 1, t.y1 * kScale + 1};
  };
  const auto glyph_rects = [&](bool bars) {
    std::vector<Rect> out;
    for (const Line& line : c->frames[0].lines) {
      for (const PlacedGlyph& g : line.glyphs) {
        if (!(g.advance > 0)) continue;
        const double y = line.baseline + 0.6 * line.descent;
        out.push_back(device(bars ? Rect{g.x, y, g.x + g.advance, y + 2 / kScale}
                                  : Rect{g.x, line.baseline - line.ascent, g.x + g.advance, line.baseline + line.descent}));
      }
    }
    return out;
  };
  std::vector<Rect> tag_rects;
  for (const Line& line : c->frames[0].lines) {
    double x0 = 1e9, x1 = -1e9;
    for (const PlacedGlyph& g : line.glyphs) {
      if (g.len == 0) continue;
      x0 = std::min(x0, g.x);
      x1 = std::max(x1, g.x + g.advance);
    }
    if (x0 <= x1) tag_rects.push_back(device({x0 - 0.5, line.baseline - line.ascent, x1 + 0.5, line.baseline + line.descent}));
  }
  struct Case {
    const char* name;
    bool RenderOptions::*option;
    std::vector<Rect> rects;
  };
  const Case cases[] = {
      {"substituted fonts", &RenderOptions::highlight_substituted_fonts, glyph_rects(false)},
      {"custom tracking", &RenderOptions::highlight_custom_tracking, glyph_rects(false)},
      {"added text", &RenderOptions::show_added_text, glyph_rects(false)},
      {"tag markers", &RenderOptions::tag_markers, tag_rects},
      {"conditions", &RenderOptions::show_conditions, glyph_rects(true)},
  };
  for (const Case& k : cases) {
    RenderOptions o;
    o.*k.option = true;
    const auto on = r.render_page(doc, 0, false, kScale, o);
    ASSERT_TRUE(on) << k.name;
    const std::string png = std::string("on_") + std::to_string(&k - cases) + ".png";
    test::write_file(dir / png, on->to_png());
    long changed = 0, inside = 0;
    for (std::uint32_t y = 0; y < on->height; ++y) {
      for (std::uint32_t x = 0; x < on->width; ++x) {
        if (pixel(*on, x, y) == pixel(*off, x, y)) continue;
        ++changed;
        const double cx = x + 0.5, cy = y + 0.5;
        inside += std::any_of(k.rects.begin(), k.rects.end(),
                              [&](const Rect& q) { return cx >= q.x0 && cx <= q.x1 && cy >= q.y0 && cy <= q.y1; });
      }
    }
    EXPECT_GT(changed, 100) << k.name;
    EXPECT_EQ(inside, changed) << k.name;
    const std::string counted =
        test::run("compare -metric AE '" + (dir / "off.png").string() + "' '" + (dir / png).string() + "' null:");
    EXPECT_EQ(std::atol(counted.c_str()), changed) << k.name << ": ImageMagick counted " << counted;
  }
}

}  // namespace
}  // namespace qv
