#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "doc/limits.hpp"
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
  // A placed SVG drawing, shown as the grey box.
  Asset asset;
  asset.id = AssetId{1};
  asset.mime = "image/svg+xml";
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)";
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
    if (c.kind == RecordedCall::Kind::Fill || c.kind == RecordedCall::Kind::Stroke) {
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
      "fill (178, 178, 178, 255)",  // its graphic
      "pop",
      "stroke (255, 0, 0, 255)",  // the rule
      ink,                        // the glyph
      cyan_fill,                  // the footnote's text
      "fill (0, 0, 255, 255)",    // the anchored object
  };
  EXPECT_EQ(order, want);
  EXPECT_EQ(pixel(img, 155, 155), (Px{0, 0, 255, 255}));  // the object at its place in the frame
  EXPECT_EQ(pixel(img, 20, 20), kRed);
  EXPECT_EQ(pixel(img, 70, 20), (Px{178, 178, 178, 255}));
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
  const std::string folder = "/usr/share/fonts/truetype/dejavu";
  fonts::FontDb::global().scan_folders(std::span(&folder, 1));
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

}  // namespace
}  // namespace qv
