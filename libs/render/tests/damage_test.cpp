// Damage between document versions: the edge cases of identity, item and frame areas, stroke reach
// through groups, transforms and miters, document-wide changes; and the fault catcher, which patches
// the old render with the new one inside the damage and has ImageMagick compare it with the new full
// render.
#include "render/damage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "compose/cache.hpp"
#include "compose/running_index.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/endnote_start.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "render/renderer.hpp"
#include "render/tests/draw_util.hpp"

namespace qv {
namespace {

using damage::Entry;
using test::add_items;
using test::rect_item;
using test::scan_dejavu;
using test::scene_doc;
using test::text_frame;

Item stroked(Item item, double weight) {
  item.stroke = Stroke();
  item.stroke.weight = weight;
  return item;
}

Story story_with(std::uint64_t id, std::string_view text, std::vector<std::uint64_t> frames, double size = 12) {
  ParaFormat para;
  para.chars.edit().font_family = "DejaVu Sans";
  para.chars.edit().font_style = "Book";
  para.chars.edit().size = size;
  Story s = Story::with_text(StoryId{id}, text, para);
  for (const std::uint64_t f : frames) s.frames.edit().push_back(ItemId{f});
  return s;
}

void add_story(Document& doc, Story s) { doc.stories.insert_or_assign(s.id, share(std::move(s))); }

// Two spreads; spread 1 holds rectangle 1 (10, 10)–(50, 30) with a 3 pt stroke, rectangle 2 and the
// text frame 3 of story 7.
Document two_spreads() {
  Document doc = scene_doc(300, 200);
  Spread second = *doc.spreads[0];
  second.items = {share(stroked(rect_item(1, {10, 10, 50, 30}, "R"), 3)), share(rect_item(2, {60, 60, 90, 90}, "G")),
                  share(text_frame(3, 7, {100, 20, 250, 120}))};
  doc.spreads.push_back(share(std::move(second)));
  add_story(doc, story_with(7, "Some text in a frame", {3}));
  return doc;
}

Item& item_in(Document& doc, std::uint64_t id) { return *doc.item_mut(ItemId{id}); }

::testing::AssertionResult entries_are(const std::optional<std::vector<Entry>>& got, const std::vector<Entry>& want) {
  if (!got) return ::testing::AssertionFailure() << "everything";
  if (got->size() != want.size()) return ::testing::AssertionFailure() << got->size() << " entries";
  for (std::size_t k = 0; k < want.size(); ++k) {
    const Rect a = (*got)[k].rect, b = want[k].rect;
    if (!((*got)[k].spread == want[k].spread) || std::abs(a.x0 - b.x0) > 1e-9 || std::abs(a.y0 - b.y0) > 1e-9 ||
        std::abs(a.x1 - b.x1) > 1e-9 || std::abs(a.y1 - b.y1) > 1e-9) {
      return ::testing::AssertionFailure() << "entry " << k << ": [" << a.x0 << ", " << a.y0 << ", " << a.x1 << ", "
                                           << a.y1 << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Damage, SameVersionAndDocumentWideChanges) {
  const Document doc = two_spreads();
  EXPECT_TRUE(entries_are(damage::damage_with(doc, doc, nullptr), {}));
  // A copy shares every part: nothing to draw.
  const Document copy = doc;
  EXPECT_TRUE(entries_are(damage::damage_with(doc, copy, nullptr), {}));

  struct Case {
    const char* name;
    void (*edit)(Document&);
  };
  const std::vector<Case> everything = {
      {"a swatch renamed", [](Document& d) { d.swatches.back().name = "Blue"; }},
      {"styles replaced", [](Document& d) { d.styles_mut(); }},
      {"a layer hidden", [](Document& d) { d.layers[0].visible = false; }},
      {"a setting", [](Document& d) { d.settings.overprint_black = !d.settings.overprint_black; }},
      {"a page added", [](Document& d) { d.spread_mut(SpreadRef::doc(1))->pages.push_back(Page{}); }},
      {"a spread added", [](Document& d) { d.spreads.push_back(d.spreads[0]); }},
      {"a parent item", [](Document& d) { d.parents.push_back(d.spreads[0]); }},
      {"a drop shadow", [](Document& d) { item_in(d, 2).effects.drop_shadow.on = true; }},
      {"a text wrap", [](Document& d) { item_in(d, 2).wrap.mode = WrapMode::boundingBox; }},
      {"a relinked asset", [](Document& d) {
         Asset a;
         a.id = AssetId{40};
         a.link = "/elsewhere.png";
         d.assets.insert_or_assign(AssetId{40}, share(std::move(a)));
       }},
      {"a hidden condition", [](Document& d) { d.conditions.push_back(Condition{.name = "Draft", .visible = false}); }},
      {"a named stroke style", [](Document& d) { d.stroke_styles.emplace_back(); }},
      {"a position out of range", [](Document& d) { item_in(d, 2).xf.e = 1e308; item_in(d, 2).path = shapes::rectangle({1e308, 0, 1e308, 1}); }},
      {"a footnote inserted", [](Document& d) { d.story_mut(StoryId{7})->notes.edit().emplace_back(); }},
  };
  for (const Case& c : everything) {
    Document changed = doc;
    c.edit(changed);
    EXPECT_FALSE(damage::damage_with(doc, changed, nullptr)) << c.name;
  }
}

TEST(Damage, ItemAreas) {
  const Document doc = two_spreads();
  // Moving a rectangle: its old and its new area, grown by its stroke weight and 2 points.
  Document moved = doc;
  item_in(moved, 1).xf.e += 100;
  EXPECT_TRUE(entries_are(damage::damage_with(doc, moved, nullptr),
                          {{SpreadRef::doc(1), {5, 5, 55, 35}}, {SpreadRef::doc(1), {105, 5, 155, 35}}}));

  struct Case {
    const char* name;
    Item item;
    Rect area;
  };
  Item line(ItemId{5}, LayerId{1}, Shape::graphicLine, shapes::line(0, 0, 100, 0));
  line.stroke = Stroke();
  line.stroke.end = Arrowhead::triangle;
  // A 20 pt stroke on a member counts, not the group's own.
  Item group = test::group_item(6, {stroked(rect_item(61, {0, 0, 10, 10}), 20)});
  // A text frame scaled 4× in its xf draws its 2 pt stroke 8 pt wide.
  Item scaled = stroked(text_frame(8, 7, {0, 0, 10, 10}), 2);
  scaled.xf = Affine::scale(4, 4);
  // A thin triangle: its miter at the tip reaches 1 / sin(θ / 2) half widths (θ = 2·atan(5 / 100)).
  Item triangle(ItemId{9}, LayerId{1}, Shape::polygon, PathData{});
  triangle.path.subpaths.push_back(
      SubPath{{Anchor::corner({0, 0}), Anchor::corner({100, 5}), Anchor::corner({0, 10})}, true});
  triangle.stroke = Stroke();
  triangle.stroke.weight = 2;
  triangle.stroke.miter_limit = 100;
  const double tip = 1 / std::sin(std::atan(5.0 / 100));
  const std::vector<Case> cases = {
      {"a 1 pt line with an arrowhead", line, {-7.5, -7.5, 107.5, 7.5}},
      {"a group with a 20 pt member stroke", group, {-22, -22, 32, 32}},
      {"a text frame scaled 4 times", scaled, {-8 - 26, -8 - 26, 40 + 34, 40 + 34}},
      {"a miter triangle", triangle, {-tip - 2, -tip - 2, 100 + tip + 2, 10 + tip + 2}},
  };
  for (const Case& c : cases) {
    const std::optional<Rect> area = damage::item_area(c.item);
    ASSERT_TRUE(area) << c.name;
    EXPECT_NEAR(area->x0, c.area.x0, 1e-9) << c.name;
    EXPECT_NEAR(area->y0, c.area.y0, 1e-9) << c.name;
    EXPECT_NEAR(area->x1, c.area.x1, 1e-9) << c.name;
    EXPECT_NEAR(area->y1, c.area.y1, 1e-9) << c.name;
  }
  EXPECT_EQ(damage::text_stories(test::group_item(20, {text_frame(21, 4, {0, 0, 1, 1}), test::group_item(22, {text_frame(23, 5, {0, 0, 1, 1})})})),
            (std::vector<StoryId>{StoryId{4}, StoryId{5}}));

  // Bringing an item to the front damages every top-level item of the spread.
  Document front = doc;
  auto& items = front.spread_mut(SpreadRef::doc(1))->items;
  std::rotate(items.begin(), items.begin() + 1, items.end());
  const auto arranged = damage::damage_with(doc, front, nullptr);
  ASSERT_TRUE(arranged);
  EXPECT_EQ(arranged->size(), 3u);
}

TEST(Damage, TextNarrowedToChangedFrames) {
  scan_dejavu();
  Document doc = two_spreads();
  // Story 7 threads through two frames; its two short lines sit in the first, the second is empty.
  doc.spread_mut(SpreadRef::doc(1))->items.push_back(share(text_frame(4, 7, {100, 130, 250, 190})));
  add_story(doc, story_with(7, "First paragraph\nSecond", {3, 4}));
  compose::cache::Cache cache;
  (void)cache.get(doc, StoryId{7});

  // Typing at the end changes only the first frame's last line: its old and new areas, not the
  // whole frame (whose area begins 24 points above it, at -4) and not the second frame.
  Document typed = doc;
  Story* s = typed.story_mut(StoryId{7});
  s->insert(s->text.size(), "!");
  const auto damaged = damage::damage_with(doc, typed, &cache);
  ASSERT_TRUE(damaged);
  ASSERT_EQ(damaged->size(), 2u);
  const compose::ComposedRef now = cache.get(typed, StoryId{7});
  ASSERT_GE(now->frames.size(), 1u);
  ASSERT_EQ(now->frames.begin()->lines.size(), 2u);
  const double first_baseline = now->frames.begin()->lines[0].baseline;
  for (const Entry& e : *damaged) {
    EXPECT_EQ(e.spread, SpreadRef::doc(1));
    EXPECT_GT(e.rect.y0, 20 - 24);
    EXPECT_GT(e.rect.y1, first_baseline + 14);  // down to the second line and its margins
    EXPECT_LT(e.rect.y1, 150);  // not the second frame (130 to 190)
  }

  // A story holding a text variable is compared as any other (AnEditAReferenceShowsDamagesTheReferringLine
  // shows what it damages); the contents: everything.
  Document variable = typed;
  variable.story_mut(StoryId{7})->insert(0, "\xEE\x84\x80");
  EXPECT_TRUE(damage::damage_with(doc, variable, &cache));
  Document toc = typed;
  toc.toc = Toc{};
  toc.toc->story = StoryId{7};
  EXPECT_FALSE(damage::damage_with(doc, toc, &cache));
  // An item on a parent spread: everything.
  Document parent = doc;
  parent.parents.push_back(share(Spread{}));
  Document parent_typed = parent;
  Spread typed_spread;
  typed_spread.items = {share(text_frame(30, 7, {0, 0, 50, 50}))};
  parent_typed.parents[0] = share(std::move(typed_spread));
  EXPECT_FALSE(damage::damage_with(parent, parent_typed, &cache));

  // Moving the frame: its old and new areas grown by its 1 pt stroke and 26, and the text it carries
  // at both places.
  Document moved = doc;
  item_in(moved, 3).xf.e += 10;
  const auto carried = damage::damage_with(doc, moved, &cache);
  ASSERT_TRUE(carried);
  ASSERT_GE(carried->size(), 2u);
  EXPECT_TRUE(entries_are(std::vector<Entry>(carried->begin(), carried->begin() + 2),
                          {{SpreadRef::doc(1), {100 - 27, 20 - 27, 250 + 27, 120 + 27}},
                           {SpreadRef::doc(1), {110 - 27, 20 - 27, 260 + 27, 120 + 27}}}));
}

// Whether a story holds a text variable's marker, as story_has_variable keeps it, is what a look over
// its whole text finds after every edit of a seeded run: letters, markers, private-use characters
// that are no markers, line feeds, deletions and replacements, each at a character boundary; now and
// then a text set outside the journal, and a second story of the same id with a history of its own
// asked about between them (another document's). Deleting the last marker clears it again.
TEST(Damage, AStoryHoldsAVariableAsALookOverItsWholeTextFinds) {
  const auto look = [](std::string_view t) {
    for (std::size_t i = 0; i + 2 < t.size(); ++i)
      if (static_cast<unsigned char>(t[i]) == 0xEE && static_cast<unsigned char>(t[i + 1]) >= 0x84 &&
          static_cast<unsigned char>(t[i + 1]) <= 0x87)
        return true;
    return false;
  };
  const std::vector<std::string> pieces{"a",          "word ",       "\n",          "\xEE\x84\x80", "\xEE\x87\xBF",
                                        "\xEE\x80\x80", "\xEE\x83\xBF", "\xC3\xA9",   "\xEE\x88\x80"};
  for (const unsigned seed : {181u, 182u, 183u}) {
    std::mt19937 rng(seed);
    Story one = story_with(7, "The text of a story, long enough to edit in many places.", {});
    Story other = story_with(7, "Another story under the same id.", {});
    const auto boundary = [&](const Story& st, std::size_t at) {
      const std::string_view t = st.text;
      while (at > 0 && at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80) --at;
      return std::min(at, t.size());
    };
    for (int step = 0; step < 400; ++step) {
      Story& s = rng() % 5 == 0 ? other : one;
      const std::size_t size = s.text.size();
      const std::size_t at = boundary(s, rng() % (size + 1));
      const std::size_t to = boundary(s, std::min(size, at + rng() % 12));
      switch (rng() % 10) {
        case 0:
        case 1:
        case 2:
        case 3: s.insert(at, pieces[rng() % pieces.size()]); break;
        case 4:
        case 5: s.delete_(at, to); break;
        case 6: s.replace(at, to, pieces[rng() % pieces.size()]); break;
        case 7: {
          // Every marker deleted, one edit at a time.
          for (;;) {
            const std::string_view t = s.text;
            std::size_t i = 0;
            while (i + 2 < t.size() && !(static_cast<unsigned char>(t[i]) == 0xEE &&
                                         static_cast<unsigned char>(t[i + 1]) >= 0x84 &&
                                         static_cast<unsigned char>(t[i + 1]) <= 0x87))
              ++i;
            if (i + 2 >= t.size()) break;
            s.delete_(i, i + 3);
          }
          break;
        }
        case 8:
          if (rng() % 4 == 0) s = story_with(7, std::string(s.text) + "\xEE\x85\x80", {});  // outside the journal
          break;
        default: break;
      }
      ASSERT_EQ(damage::story_has_variable(s), look(s.text)) << "seed " << seed << ", step " << step;
    }
  }
}

// The lines' glyph extents, taken as they are set, give each line's reach bit for bit as measuring
// every glyph onto the line's edges does, and so the frame's area: on a turned frame, on a line whose
// glyphs hold a NaN, a negative advance, a zero of either sign and a lifted glyph, and on a line
// without glyphs.
TEST(Damage, FrameAreasFromLineExtentsEqualThoseFromGlyphs) {
  scan_dejavu();
  Document doc = two_spreads();
  add_story(doc, story_with(7, "A first paragraph of several words\nand a second one", {3}));
  item_in(doc, 3).xf = Affine{0.8, 0.6, -0.6, 0.8, 40, -10};
  compose::cache::Cache cache;
  compose::ComposedStory composed = *cache.get(doc, StoryId{7});
  ASSERT_FALSE(composed.frames.empty());
  ASSERT_GE(composed.frames[0].lines.size(), 3u);
  std::vector<compose::Line>& lines = composed.frames[0].lines.edit();
  ASSERT_GE(lines[0].glyphs.size(), 3u);
  ASSERT_GE(lines[2].glyphs.size(), 2u);
  // Lines start at the frame's left edge, x 100 on the spread.
  lines[0].glyphs.edit()[0].x = std::numeric_limits<double>::quiet_NaN();
  lines[0].glyphs.edit()[1].advance = -300;
  lines[0].glyphs.edit()[2].y = -7;
  lines[1].glyphs.clear();
  lines[2].glyphs.edit()[0].x = 0.0;
  lines[2].glyphs.edit()[1].x = -0.0;
  for (std::size_t k : {0, 1, 2}) lines[k].glyph_extent.value = compose::glyph_extent(lines[k].glyphs);
  // Each line's reach as damage measured it glyph by glyph, folded onto the line's own edges.
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const compose::Line& l : lines) {
    double x0 = std::min({l.left, l.right, l.end_x}), x1 = std::max({l.left, l.right, l.end_x}), lift = 0;
    for (const compose::PlacedGlyph& g : l.glyphs) {
      x0 = std::min({x0, g.x, g.x + g.advance});
      x1 = std::max({x1, g.x, g.x + g.advance});
      lift = std::max(lift, std::abs(g.y));
    }
    ASSERT_TRUE(l.glyph_extent.value);
    const compose::GlyphExtent::Value& e = *l.glyph_extent.value;
    EXPECT_EQ(bits(std::min({l.left, l.right, l.end_x, e.x0})), bits(x0));
    EXPECT_EQ(bits(std::max({l.left, l.right, l.end_x, e.x1})), bits(x1));
    EXPECT_EQ(bits(e.lift), bits(lift));
  }
  compose::ComposedStory measured = composed;
  for (compose::Line& l : measured.frames[0].lines.edit()) l.glyph_extent.value.reset();
  const auto a = damage::frame_area(doc, ItemId{3}, &composed);
  const auto b = damage::frame_area(doc, ItemId{3}, &measured);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->first, b->first);
  EXPECT_TRUE(bits(a->second.x0) == bits(b->second.x0) && bits(a->second.y0) == bits(b->second.y0) &&
              bits(a->second.x1) == bits(b->second.x1) && bits(a->second.y1) == bits(b->second.y1))
      << "[" << a->second.x0 << ", " << a->second.y0 << ", " << a->second.x1 << ", " << a->second.y1 << "] against ["
      << b->second.x0 << ", " << b->second.y0 << ", " << b->second.x1 << ", " << b->second.y1 << "]";
}

TEST(Damage, LargeAndExtremeDocuments) {
  // 10^5 items, one of them moved; ids up to 2^64 − 1.
  Document doc = scene_doc(600, 800);
  std::vector<Item> items;
  for (std::uint64_t k = 0; k < 100'000; ++k) items.push_back(rect_item(k == 0 ? UINT64_MAX : k, {0, 0, 1, 1}));
  add_items(doc, std::move(items));
  Document moved = doc;
  moved.spread_mut(SpreadRef::doc(0))->items[0] = share([&] {
    Item it = *doc.spreads[0]->items[0];
    it.xf.e = 5;
    return it;
  }());
  const auto d = damage::damage_with(doc, moved, nullptr);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size(), 2u);

  // A rectangle from −1e308 to 1e308 is damaged as it is; with a stroke as wide its area overflows,
  // so everything.
  Document far = doc;
  far.spread_mut(SpreadRef::doc(0))->items[1] = share(rect_item(1, {-1e308, -1e308, 1e308, 1e308}));
  const auto huge = damage::damage_with(doc, far, nullptr);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->back().rect.x1, 1e308);
  Document overflow = doc;
  overflow.spread_mut(SpreadRef::doc(0))->items[1] = share(stroked(rect_item(1, {-1e308, -1e308, 1e308, 1e308}), 1e308));
  EXPECT_FALSE(damage::damage_with(doc, overflow, nullptr));

  // Groups nested to the model's limit, the innermost member changed.
  Item inner = stroked(rect_item(1'000'001, {0, 0, 10, 10}), 1);
  for (int depth = 0; depth < limits::MAX_NESTING; ++depth) inner = test::group_item(2'000'000 + depth, {inner});
  Document nested = scene_doc(600, 800);
  add_items(nested, {inner});
  Document changed = nested;
  changed.item_mut(ItemId{1'000'001})->stroke.weight = 30;
  const auto n = damage::damage_with(nested, changed, nullptr);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->size(), 2u);
  EXPECT_NEAR((*n)[1].rect.x0, -32, 1e-9);
}

// ---- The fault catcher ----

std::filesystem::path temp_png(const std::string& name, const Rendered& img) {
  // In the process's own folder: two test runs on one machine (two clones) would overwrite each
  // other's images under one shared name and compare the wrong pictures.
  const std::filesystem::path p = test::temp_dir() / ("qv_damage_" + name + ".png");
  const std::vector<std::uint8_t> png = img.to_png();
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return p;
}

// ImageMagick's count of pixels that differ by more than 1 %.
std::string compare_ae(const Rendered& a, const Rendered& b, const std::string& name) {
  const std::string cmd = "compare -metric AE -fuzz 1% " + temp_png(name + "_a", a).string() + " " +
                          temp_png(name + "_b", b).string() + " null: 2>&1";
  std::string out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

// The first spread drawn at `scale` pixels per point on white through a cache of its own (the DejaVu
// fonts scanned), and an old drawing patched with a new one inside the areas of a damage on that
// spread.
struct FirstSpread {
  std::uint32_t width, height;
  double scale;
  compose::cache::Cache cache;
  Renderer renderer;
  RenderOptions options;
  // The spread drawn and patched (the first document spread unless a test says otherwise).
  SpreadRef which = SpreadRef::doc(0);

  // `indexes`: the cache builds the cross-reference and running-header indexes, as the program's does.
  FirstSpread(std::uint32_t w, std::uint32_t h, double s, bool indexes = false)
      : width(w),
        height(h),
        scale(s),
        cache(fonts::FontDb::global(), indexes ? compose::cache::document_indexes() : compose::cache::IndexBuilders{}) {
    scan_dejavu();
    renderer.threads = 0;
    options.background = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    options.paper = true;
  }
  Rendered draw(const Document& d) {
    const Placed one{which, Affine::identity()};
    return renderer.render(d, cache, std::span(&one, 1), width, height, Affine::scale(scale, scale), options);
  }
  // The `w` × `h` pixels of the drawing from (`left`, `top`) on, drawn alone by a fresh renderer as a
  // patch after an edit is.
  Rendered draw_patch(const Document& d, std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h) {
    const Placed one{which, Affine::identity()};
    Renderer patch_renderer;
    patch_renderer.threads = 0;
    return patch_renderer.render(d, cache, std::span(&one, 1), w, h,
                                 Affine::translate(-double(left), -double(top)) * Affine::scale(scale, scale), options);
  }
  // The render of `after`, checked to differ from `old_image` and to equal it patched inside `damage`.
  Rendered drawn_as_patched(const Rendered& old_image, const Document& after, const std::vector<Entry>& damage) {
    Rendered new_image = draw(after);
    EXPECT_NE(new_image.pixels, old_image.pixels);
    EXPECT_EQ(patched(old_image, new_image, damage).pixels, new_image.pixels);
    return new_image;
  }
  // `old` with `now`'s pixels inside `damage`, in an image kept from one call to the next: a new one
  // for each call, a render's size, was memory touched afresh every time. It stands until the next call.
  // The bytes are moved with memcpy: a vector's assignment and std::copy come to memmove, which the
  // address sanitizer's runtime does a byte at a time (its memcpy is the C library's).
  const Rendered& patched(const Rendered& old, const Rendered& now, const std::vector<Entry>& damage) {
    patched_.width = old.width;
    patched_.height = old.height;
    patched_.pixels.resize(old.pixels.size());
    if (!old.pixels.empty()) std::memcpy(patched_.pixels.data(), old.pixels.data(), old.pixels.size());
    for (const Entry& e : damage) {
      if (e.spread != which) continue;  // not drawn
      const auto px = [&](double v, std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::clamp(v * scale, 0.0, static_cast<double>(limit)));
      };
      const std::uint32_t x0 = px(std::floor(e.rect.x0), width), x1 = px(std::ceil(e.rect.x1) + 1, width);
      const std::uint32_t y0 = px(std::floor(e.rect.y0), height), y1 = px(std::ceil(e.rect.y1) + 1, height);
      for (std::uint32_t y = y0; y < y1; ++y) {
        const std::size_t row = (static_cast<std::size_t>(y) * width + x0) * 4;
        std::memcpy(patched_.pixels.data() + row, now.pixels.data() + row, std::size_t{x1 - x0} * 4);
      }
    }
    return patched_;
  }

 private:
  Rendered patched_;
};

// The largest difference of a channel between `patch` and the pixels of `whole` it stands for, from
// (`left`, `top`) on, as far as `whole` reaches.
int largest_difference(const Rendered& patch, const Rendered& whole, std::uint32_t left, std::uint32_t top) {
  int worst = 0;
  for (std::uint32_t y = 0; y < patch.height && top + y < whole.height; ++y) {
    for (std::uint32_t x = 0; x < patch.width && left + x < whole.width; ++x) {
      const test::Px a = test::pixel(patch, x, y), b = test::pixel(whole, left + x, top + y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
    }
  }
  return worst;
}

TEST(Damage, OldRenderPatchedInsideTheDamageEqualsTheNewRender) {
  scan_dejavu();
  constexpr double kScale = 2;
  constexpr std::uint32_t kW = 600, kH = 400;

  Document doc = scene_doc(300, 200);
  Item sharp(ItemId{4}, test::kLayer, Shape::polygon, PathData{});
  sharp.path.subpaths.push_back(SubPath{{Anchor::corner({150, 150}), Anchor::corner({230, 160}), Anchor::corner({150, 170})}, true});
  sharp.stroke = Stroke();
  sharp.stroke.weight = 3;
  sharp.stroke.miter_limit = 20;
  Item member = stroked(rect_item(51, {20, 120, 60, 160}, "B"), 8);
  Item group = test::group_item(5, {member});
  add_items(doc, {stroked(rect_item(1, {10, 10, 60, 40}, "R"), 4), rect_item(2, {70, 20, 110, 90}, "G"),
                  text_frame(3, 7, {120, 20, 280, 110}), sharp, group});
  add_story(doc, story_with(7, "Damage is drawn again, nothing else", {3}, 22));

  struct Step {
    const char* name;
    void (*edit)(Document&);
  };
  const std::vector<Step> script = {
      {"move", [](Document& d) { item_in(d, 1).xf.e += 37; item_in(d, 1).xf.f += 11; }},
      {"resize", [](Document& d) { item_in(d, 2).path = shapes::rectangle({70, 20, 130, 120}); }},
      {"rotate a group", [](Document& d) {
         Item& g = item_in(d, 5);
         g.xf = Affine::translate(40, 140) * Affine::rotate(0.5) * Affine::translate(-40, -140) * g.xf;
       }},
      {"typing on the last line", [](Document& d) { Story* s = d.story_mut(StoryId{7}); s->insert(s->text.size(), "!"); }},
      {"a steep skew on the last word", [](Document& d) {
         Story* s = d.story_mut(StoryId{7});
         s->format_chars(s->text.size() - 5, s->text.size(), [](CharFormat& f) { f.over.edit().skew = 70; });
       }},
      {"typing", [](Document& d) { Story* s = d.story_mut(StoryId{7}); s->insert(7, "really "); }},
      {"restyle the stroke", [](Document& d) { item_in(d, 4).stroke.weight = 7; }},
      {"a member's stroke", [](Document& d) { d.item_mut(ItemId{51})->stroke.weight = 16; }},
      {"arrange", [](Document& d) {
         auto& items = d.spread_mut(SpreadRef::doc(0))->items;
         std::rotate(items.begin(), items.begin() + 1, items.end());
       }},
      {"move the text frame", [](Document& d) { item_in(d, 3).xf.f += 60; }},
      {"delete", [](Document& d) {
         auto& items = d.spread_mut(SpreadRef::doc(0))->items;
         items.erase(items.begin());
       }},
  };

  FirstSpread spread(kW, kH, kScale);
  Document before = doc;
  Rendered old_image = spread.draw(before);
  for (const Step& step : script) {
    SCOPED_TRACE(step.name);
    Document after = before;
    step.edit(after);
    const auto damage = damage::damage_with(before, after, &spread.cache);
    ASSERT_TRUE(damage) << "everything";
    Rendered new_image = spread.draw(after);
    const Rendered& patched = spread.patched(old_image, new_image, *damage);
    // The edit drew something, and the damage covers all of it.
    EXPECT_NE(new_image.pixels, old_image.pixels);
    EXPECT_EQ(compare_ae(patched, new_image, "step"), "0");
    before = std::move(after);
    old_image = std::move(new_image);
  }
}



// Story 7 in frame 3, (20, 20)–(280, 80): "Heading one" with an anchor on it, then "Body text here";
// story 8 in frame 4, (20, 100)–(280, `bottom`): "See ", a cross-reference to the heading shown in
// `format`, then " for more.".
Document referring_doc(std::string_view format, double bottom) {
  Document doc = scene_doc(300, 200);
  doc.xref_formats = xref::default_formats();
  add_items(doc, {text_frame(3, 7, {20, 20, 280, 80}), text_frame(4, 8, {20, 100, 280, bottom})});
  Story target = story_with(7, "Heading one\nBody text here", {3});
  const std::uint64_t heading = target.insert_anchor(0, "heading");
  add_story(doc, std::move(target));
  Story referring = story_with(8, "See  for more.", {4});
  referring.insert_xref(4, CrossRef{heading, std::string(format)});
  add_story(doc, std::move(referring));
  return doc;
}

// A story holding a cross-reference shows another story's paragraph, and one holding a running
// header the page's first heading: an edit of that heading damages the referring frame's line and
// the header's, an edit elsewhere in the other story reaches neither frame, and typing in the
// referring story damages its own line alone. Each time the old render patched inside the damage
// equals the new render. The referring story on a parent spread applied to the page is compared as
// the page shows it: an edit of the heading damages its line there, one of the body does not.
TEST(Damage, AnEditAReferenceShowsDamagesTheReferringLine) {
  constexpr double kScale = 2;
  FirstSpread spread(600, 400, kScale, true);
  Document doc = referring_doc("Paragraph Text", 150);
  TextVariable header;
  header.name = "Header";
  header.kind = VarKind::RunningHeader{"Head", Use::firstOnPage, false};
  doc.text_variables = {header};
  doc.story_mut(StoryId{7})->paras[0].style = "Head";
  add_items(doc, {text_frame(6, 9, {20, 160, 280, 195})});
  add_story(doc, story_with(9, "\xEE\x84\x80", {6}));  // variable 0, the running header

  struct Step {
    const char* name;
    std::uint64_t story;
    std::size_t at;      // where the text goes in, from the story's end
    bool referring;      // the referring frame (100 to 150) is damaged
    bool header;         // the header's frame (160 to 195) is damaged
  };
  const Step steps[] = {
      {"the heading the reference and the header show", 7, sizeof("\nBody text here") - 1, true, true},
      {"the other story's body", 7, 0, false, false},
      {"the referring story", 8, 0, true, false},
  };
  const auto reaches = [](const std::vector<Entry>& damage, double y0, double y1) {
    return std::ranges::any_of(damage, [&](const Entry& e) { return e.rect.y1 > y0 && e.rect.y0 < y1; });
  };
  Document before = doc;
  Rendered old_image = spread.draw(before);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Document after = before;
    Story* s = after.story_mut(StoryId{step.story});
    s->insert(s->text.size() - step.at, " and more");
    const auto damage = damage::damage_with(before, after, &spread.cache);
    ASSERT_TRUE(damage) << "everything";
    EXPECT_EQ(reaches(*damage, 100, 150), step.referring);
    EXPECT_EQ(reaches(*damage, 160, 195), step.header);
    Rendered new_image = spread.draw(after);
    EXPECT_NE(new_image.pixels, old_image.pixels);
    EXPECT_EQ(spread.patched(old_image, new_image, *damage).pixels, new_image.pixels);
    before = std::move(after);
    old_image = std::move(new_image);
  }
  // The referring story in a frame of a parent spread applied to the page, set for the page.
  Document on_parent = before;
  Spread parent;
  parent.id = SpreadId{50};
  parent.pages = on_parent.spreads[0]->pages;
  parent.items = {share(text_frame(5, 8, {20, 100, 280, 180}))};
  on_parent.parents.push_back(share(std::move(parent)));
  on_parent.spread_mut(SpreadRef::doc(0))->pages[0].parent = SpreadId{50};
  std::erase_if(on_parent.spread_mut(SpreadRef::doc(0))->items, [](const Shared<Item>& it) { return it->id == ItemId{4}; });
  on_parent.story_mut(StoryId{8})->frames = {ItemId{5}};
  Rendered parent_image = spread.draw(on_parent);
  const Step parent_steps[] = {
      {"the heading the reference on the parent page shows", 7, sizeof("\nBody text here and more") - 1, true, true},
      {"the other story's body, beside the parent page's reference", 7, 0, false, false},
  };
  for (const Step& step : parent_steps) {
    SCOPED_TRACE(step.name);
    Document typed = on_parent;
    Story* s = typed.story_mut(StoryId{step.story});
    s->insert(s->text.size() - step.at, " and the end");
    const auto damage = damage::damage_with(on_parent, typed, &spread.cache);
    ASSERT_TRUE(damage) << "everything";
    EXPECT_EQ(reaches(*damage, 100, 180), step.referring);
    parent_image = spread.drawn_as_patched(parent_image, typed, *damage);
    on_parent = std::move(typed);
  }
  // A shape moved, text wrapping at it nowhere, moves no text: its areas alone. With text wrapping at
  // it, the stories are compared: everything.
  Document shape = on_parent;
  add_items(shape, {rect_item(10, {200, 150, 240, 190}, "G")});
  (void)spread.cache.get(shape, StoryId{7});
  (void)spread.cache.get(shape, StoryId{8});
  Document shape_moved = shape;
  item_in(shape_moved, 10).xf.e += 20;
  const auto shape_damage = damage::damage_with(shape, shape_moved, &spread.cache);
  ASSERT_TRUE(shape_damage) << "everything";
  EXPECT_EQ(shape_damage->size(), 2u);
  Document wrapping = shape;
  item_in(wrapping, 10).wrap.mode = WrapMode::boundingBox;
  Document wrapping_moved = wrapping;
  item_in(wrapping_moved, 10).xf.e += 20;
  EXPECT_FALSE(damage::damage_with(wrapping, wrapping_moved, &spread.cache));
}

// A reference showing a paragraph over several lines of a narrow frame and on into the next frame of
// its story: edits that make the shown text longer and shorter, so that it breaks elsewhere over its
// lines and frames, and a keystroke before it. Each time the old render patched inside the damage
// equals the new render, and the referring frames are damaged.
TEST(Damage, AReferenceBrokenOverLinesAndFramesIsDamagedWhereItsTextMoves) {
  FirstSpread spread(600, 400, 2, true);
  Document doc = scene_doc(300, 200);
  doc.xref_formats = xref::default_formats();
  add_items(doc, {text_frame(3, 7, {20, 20, 280, 80}), text_frame(4, 8, {20, 100, 140, 140}),
                  text_frame(5, 8, {160, 100, 280, 195})});
  Story target = story_with(7, "The heading shown in full by the reference, long enough for lines\nBody", {3});
  const std::uint64_t heading = target.insert_anchor(0, "heading");
  add_story(doc, std::move(target));
  Story referring = story_with(8, "See  for more words after it.", {4, 5});
  referring.insert_xref(4, CrossRef{heading, "Paragraph Text"});
  add_story(doc, std::move(referring));
  struct Step {
    const char* name;
    std::uint64_t story;
    std::size_t at;  // from the start of the story's text
    std::size_t removed;
    std::string_view typed;
  };
  const Step steps[] = {
      {"the shown paragraph made longer", 7, 7, 0, " and made longer by some words"},
      {"the shown paragraph made shorter", 7, 7, 30, ""},
      {"a word taken from the shown paragraph", 7, 15, 6, ""},
      {"a keystroke before the reference", 8, 2, 0, "e"},
  };
  Document before = doc;
  // The reference's text goes on from line to line and into the second frame.
  const compose::ComposedRef first = spread.cache.get(before, StoryId{8});
  ASSERT_TRUE(first && first->frames.size() == 2);
  ASSERT_GT(first->frames[0].lines.size(), 1u);
  ASSERT_FALSE(first->frames[1].lines.empty());
  EXPECT_LT(first->frames[1].lines[0].start, first->frames[0].lines.back().end);
  Rendered old_image = spread.draw(before);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Document after = before;
    Story* s = after.story_mut(StoryId{step.story});
    if (step.removed > 0) s->delete_(step.at, step.at + step.removed);
    if (!step.typed.empty()) s->insert(step.at, step.typed);
    const auto damage = damage::damage_with(before, after, &spread.cache);
    ASSERT_TRUE(damage) << "everything";
    EXPECT_TRUE(std::ranges::any_of(*damage, [](const Entry& e) { return e.rect.y1 > 100 && e.rect.y0 < 195; }));
    Rendered new_image = spread.draw(after);
    EXPECT_NE(new_image.pixels, old_image.pixels);
    EXPECT_EQ(spread.patched(old_image, new_image, *damage).pixels, new_image.pixels);
    before = std::move(after);
    old_image = std::move(new_image);
  }
}

// A book of five 300 × 200 pages under one parent spread (with `facing`, three spreads of a left and a
// right page, under a parent spread of two pages too with `facing_parent`), whose header frames
// (frame 90 + j on parent page j,
// (20, 4) to (280, 34) on it) hold story 20 + j with `header`, given to `fill` when set with the first
// heading's anchor; story 1 threads the body frames (20, 40) to (280, 190), one a page, some ten lines
// each: "Heading A" on page 0, then 28 one-line paragraphs, "Heading B" (both in style "Head", the
// first with an anchor), 15 more. Text variables: 0 the running header (the page's first "Head"), 1
// the chapter number, 2 the file name.
Document parent_book(std::string_view header, const std::function<void(Story&, std::uint64_t)>& fill = {},
                     bool facing = false, bool facing_parent = false) {
  Document doc = scene_doc(300, 200);
  doc.xref_formats = xref::default_formats();
  TextVariable running;
  running.name = "Header";
  running.kind = VarKind::RunningHeader{"Head", Use::firstOnPage, false};
  TextVariable chapter;
  chapter.name = "Chapter";
  chapter.kind = VarKind::ChapterNumber{};
  TextVariable file;
  file.name = "File";
  file.kind = VarKind::FileName{};
  doc.text_variables = {running, chapter, file};
  doc.title = "Book";
  std::vector<Page> pages = doc.spreads[0]->pages;
  if (facing) {
    pages.push_back(pages[0]);
    pages[0].side = PageSide::left;
    pages[1].side = PageSide::right;
    layout_pages(pages);
  }
  Spread parent;
  parent.id = SpreadId{60};
  parent.pages = pages;
  if (!facing_parent) parent.pages.resize(1);
  parent.parent = ParentInfo{"A", "A-Parent", std::nullopt};
  for (std::uint64_t j = 0; j < parent.pages.size(); ++j) {
    const double x = parent.pages[j].x;
    parent.items.push_back(share(text_frame(90 + j, 20 + j, {x + 20, 4, x + 280, 34})));
  }
  const std::size_t parent_pages = parent.pages.size();
  doc.parents.push_back(share(std::move(parent)));
  std::vector<std::uint64_t> thread;
  const std::uint64_t spreads = facing ? 3 : 5;
  doc.spreads.clear();
  for (std::uint64_t k = 0; k < spreads; ++k) {
    Spread spread;
    spread.id = SpreadId{k + 1};
    spread.pages = pages;
    for (std::uint64_t j = 0; j < pages.size(); ++j) {
      const double x = pages[j].x;
      spread.pages[j].parent = SpreadId{60};
      const std::uint64_t frame = 100 + k * pages.size() + j;
      spread.items.push_back(share(text_frame(frame, 1, {x + 20, 40, x + 280, 190})));
      thread.push_back(frame);
    }
    doc.spreads.push_back(share(std::move(spread)));
  }
  std::string text = "Heading A";
  for (int p = 1; p <= 28; ++p) text += "\nBody paragraph " + std::to_string(p);
  text += "\nHeading B";
  for (int p = 29; p <= 43; ++p) text += "\nBody paragraph " + std::to_string(p);
  Story body = story_with(1, text, thread);
  body.paras[0].style = "Head";
  body.paras[29].style = "Head";
  const std::uint64_t anchor = body.insert_anchor(0, "A");
  add_story(doc, std::move(body));
  for (std::uint64_t j = 0; j < parent_pages; ++j) {
    Story shown = story_with(20 + j, header, {90 + j});
    if (fill) fill(shown, anchor);
    add_story(doc, std::move(shown));
  }
  return doc;
}

// Stories holding text variables or cross-references in a frame of a parent spread are set once for
// each page showing the frame, for that page: an edit damages the frame on the pages where what it
// shows changed and on no other, a running header's on those whose first heading reads otherwise, a
// reference's on every page when the paragraph it shows changed, a page number or chapter number's
// on none; each page's old render patched inside the damage equals its new render, on single pages
// and on facing ones (a left and a right page, each showing its own parent page's frames, or both
// the one parent page's, moved to their places). Fails
// with a changed page missed (stale pixels), and with a page whose text stayed damaged.
TEST(Damage, AParentPageStorysEditDamagesThePagesWhoseTextChanged) {
  const std::function<void(Story&, std::uint64_t)> reference = [](Story& s, std::uint64_t anchor) {
    s.insert_xref(4, CrossRef{anchor, "Paragraph Text"});
  };
  const auto insert_in = [](std::size_t paragraph, std::size_t at, std::string_view text) {
    return [=](Document& d) {
      Story* s = d.story_mut(StoryId{1});
      s->insert(s->para_ranges()[paragraph].start + at, text);
    };
  };
  struct Case {
    const char* name;
    std::string_view header;
    std::function<void(Story&, std::uint64_t)> fill;
    std::function<void(Document&)> edit;
    bool some_page;  // whether the header changes on any page
    // Whether the old version's body text is written over with the new before the comparison, as a
    // keystroke writing in place leaves it (read through the write's note); the edit is then an
    // insertion into the first paragraph at 7.
    std::string_view in_place = {};
  };
  const Case cases[] = {
      {"running header, the first heading edited", "\uE100 page \uE000", {}, insert_in(0, 7, " one"), true},
      {"running header, the second heading edited", "\uE100 page \uE000", {}, insert_in(29, 7, " two"), true},
      {"running header, body text edited", "\uE100 page \uE000", {}, insert_in(10, 4, " more"), false},
      {"running header, paragraphs before the second heading taken out",
       "\uE100 page \uE000",
       {},
       [](Document& d) {
         Story* s = d.story_mut(StoryId{1});
         const std::vector<TextRange> p = s->para_ranges();
         s->delete_(p[25].start, p[29].start);
       },
       true},
      {"page number, body text edited", "page \uE000", {}, insert_in(10, 4, " more"), false},
      {"chapter number and header, body text edited", "chapter \uE101: \uE100", {}, insert_in(20, 4, " more"), false},
      {"cross-reference to the first heading, the heading edited", "See  here", reference, insert_in(0, 7, " one"), true},
      {"cross-reference to the first heading, body text edited", "See  here", reference, insert_in(10, 4, " more"), false},
      {"cross-reference to the first heading, the heading written in place", "See  here", reference,
       insert_in(0, 7, " one"), true, " one"},
  };
  struct Layout {
    const char* name;
    bool facing, facing_parent;
  };
  for (const Layout& layout : {Layout{"single pages", false, false}, Layout{"facing pages", true, true},
                               Layout{"facing pages under a single parent page", true, false}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(layout.name);
      const bool facing = layout.facing;
      const std::size_t spreads = facing ? 3 : 5, width = facing ? 1200 : 600;
      FirstSpread spread(static_cast<std::uint32_t>(width), 400, 2, true);
      const Document doc = parent_book(c.header, c.fill, facing, layout.facing_parent);
      std::vector<Rendered> old_images;
      for (std::size_t k = 0; k < spreads; ++k) {
        spread.which = SpreadRef::doc(k);
        old_images.push_back(spread.draw(doc));
      }
      Document after = doc;
      c.edit(after);
      std::optional<damage::WrittenText> note;
      if (!c.in_place.empty()) {
        const_cast<Story&>(*doc.story(StoryId{1})).text.give_back(7, 0, c.in_place);
        ASSERT_EQ(doc.story(StoryId{1})->text.get(), after.story(StoryId{1})->text.get());
        note = damage::WrittenText{StoryId{1}, 7, c.in_place.size(), {}};
      }
      const auto damage = damage::damage_with(doc, after, &spread.cache, {}, note ? &*note : nullptr);
      ASSERT_TRUE(damage) << "everything";
      std::size_t changed = 0;
      for (std::size_t k = 0; k < spreads; ++k) {
        SCOPED_TRACE(k);
        spread.which = SpreadRef::doc(k);
        const Rendered now = spread.draw(after);
        EXPECT_EQ(spread.patched(old_images[k], now, *damage).pixels, now.pixels);
        // The headers' band, 36 pt down the spread, drew otherwise exactly where it was damaged.
        bool differs = false;
        for (std::size_t i = 0; i < width * 72 * 4; ++i) differs = differs || now.pixels[i] != old_images[k].pixels[i];
        const bool damaged = std::ranges::any_of(*damage, [&](const Entry& e) {
          return e.spread == SpreadRef::doc(k) && e.rect.y0 < 4;
        });
        EXPECT_EQ(damaged, differs);
        changed += differs ? 1 : 0;
      }
      EXPECT_EQ(changed > 0, c.some_page) << changed << " pages";
    }
  }
}

// A book of 21 single 300 × 200 pages under one parent spread whose header frame (frame 90, (20, 4) to
// (280, 34)) shows the running header (story 20: the page's first "Head" paragraph); the body, story
// 1, threads frames 100 to 119 on pages 0 to 19 (one a page, ten lines each): "Heading A", 40
// paragraphs, "Heading B", 2 paragraphs, "Heading C" (both on page 4), 160 paragraphs, "Heading D" in
// the overset text, 4 paragraphs. Page 20 holds no body frame: its header is the last heading set.
Document long_parent_book() {
  Document doc = scene_doc(300, 200);
  TextVariable running;
  running.name = "Header";
  running.kind = VarKind::RunningHeader{"Head", Use::firstOnPage, false};
  doc.text_variables = {running};
  Spread parent;
  parent.id = SpreadId{60};
  parent.pages = doc.spreads[0]->pages;
  parent.parent = ParentInfo{"A", "A-Parent", std::nullopt};
  parent.items.push_back(share(text_frame(90, 20, {20, 4, 280, 34})));
  doc.parents.push_back(share(std::move(parent)));
  const std::vector<Page> pages = doc.spreads[0]->pages;
  doc.spreads.clear();
  std::vector<std::uint64_t> thread;
  for (std::uint64_t k = 0; k < 21; ++k) {
    Spread spread;
    spread.id = SpreadId{k + 1};
    spread.pages = pages;
    spread.pages[0].parent = SpreadId{60};
    if (k < 20) {
      spread.items.push_back(share(text_frame(100 + k, 1, {20, 40, 280, 190})));
      thread.push_back(100 + k);
    }
    doc.spreads.push_back(share(std::move(spread)));
  }
  std::string text;
  std::vector<std::size_t> heads;
  const auto add = [&](std::string_view line, bool head = false) {
    if (head) heads.push_back(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.empty() ? 0 : 1));
    text += (text.empty() ? "" : "\n") + std::string(line);
  };
  int n = 0;
  for (const auto& [head, after] : {std::pair{"Heading A", 40}, {"Heading B", 2}, {"Heading C", 160}, {"Heading D", 4}}) {
    add(head, true);
    for (int p = 0; p < after; ++p) add("Body paragraph " + std::to_string(++n));
  }
  Story body = story_with(1, text, thread);
  for (const std::size_t p : heads) body.paras[p].style = "Head";
  add_story(doc, std::move(body));
  add_story(doc, story_with(20, "\uE100", {90}));
  return doc;
}

// Shown only as far as its first frame, the body is set in part after an edit there, and the running
// headers are read from that composition where it gives them: a page past it that the caller may
// show (page 20, which holds no frame of the body) takes the whole index. Taking out the paragraphs
// between headings A and B, from page 0 on, brings "Heading D" out of the overset text, so page 20's
// header, far after the edit, changes from C to D, where the composition in part, which ends with
// heading C, gives C as before: page 20's old render patched inside the damage equals its new one, and
// so does page 0's (its header stays A). Fails when the pages past the composition in part read its
// index.
TEST(Damage, AHeaderChangedFarPastTheTextSetInPartIsDamaged) {
  FirstSpread spread(600, 400, 2, true);
  compose::cache::Cache& cache = spread.cache;
  auto before = std::make_shared<const Document>(long_parent_book());
  std::vector<Rendered> old_images;
  for (const std::size_t k : {std::size_t{0}, std::size_t{20}}) {
    spread.which = SpreadRef::doc(k);
    old_images.push_back(spread.draw(*before));
  }
  cache.prepare_through(before, StoryId{1}, 0);
  cache.wait_prepared();
  Document after = *before;
  Story& body = *after.story_mut(StoryId{1});
  const std::vector<TextRange> paras = body.para_ranges();
  body.delete_(paras[1].start, paras[41].start);
  {
    compose::cache::Cache whole(fonts::FontDb::global(), compose::cache::document_indexes());
    ASSERT_EQ(whole.running_index(*before)->value("Head", false, Use::firstOnPage, 20), "Heading C");
    ASSERT_EQ(whole.running_index(after)->value("Head", false, Use::firstOnPage, 20), "Heading D");
  }
  const auto shown = [](StoryId) -> std::size_t { return 0; };
  // Set in part as the damage reads it (the index's fallback sets it whole).
  ASSERT_FALSE(cache.get_through(after, StoryId{1}, 0).whole());
  const auto damage = damage::damage_with(*before, after, &cache, shown);
  ASSERT_TRUE(damage) << "everything";
  std::size_t k = 0;
  for (const std::size_t page : {std::size_t{0}, std::size_t{20}}) {
    SCOPED_TRACE(page);
    spread.which = SpreadRef::doc(page);
    const Rendered now = spread.draw(after);
    EXPECT_EQ(spread.patched(old_images[k], now, *damage).pixels, now.pixels);
    // Page 20's header changed; page 0's did not.
    bool differs = false;
    for (std::size_t i = 0; i < 600 * 72 * 4; ++i) differs = differs || now.pixels[i] != old_images[k].pixels[i];
    EXPECT_EQ(differs, page == 20);
    ++k;
  }
}

// The body's first two frames share page 0 (its top and bottom halves) and the caller shows only the
// first: typing in "Heading A", on that page, changes the header drawn at the page's top, which the
// caller shows, though the page's spread also holds a frame past those shown. Page 0's old render
// patched inside the damage equals its new one. Fails when a spread holding a frame past those shown
// is left out of the headers' comparison whatever else of it is shown.
TEST(Damage, AHeaderOnASpreadPartlyShownIsDamaged) {
  FirstSpread spread(600, 400, 2, true);
  compose::cache::Cache& cache = spread.cache;
  Document doc = long_parent_book();
  doc.spread_mut(SpreadRef::doc(0))->items = {share(text_frame(100, 1, {20, 40, 280, 110})),
                                              share(text_frame(101, 1, {20, 120, 280, 190}))};
  doc.spread_mut(SpreadRef::doc(1))->items.clear();
  auto before = std::make_shared<const Document>(std::move(doc));
  const Rendered old_image = spread.draw(*before);
  cache.prepare_through(before, StoryId{1}, 0);
  cache.wait_prepared();
  Document after = *before;
  after.story_mut(StoryId{1})->insert(8, "Z");
  const auto shown = [](StoryId) -> std::size_t { return 0; };
  const auto damage = damage::damage_with(*before, after, &cache, shown);
  ASSERT_TRUE(damage) << "everything";
  const Rendered now = spread.draw(after);
  bool header_differs = false;
  for (std::size_t i = 0; i < 600 * 72 * 4; ++i) header_differs = header_differs || now.pixels[i] != old_image.pixels[i];
  ASSERT_TRUE(header_differs);
  EXPECT_EQ(spread.patched(old_image, now, *damage).pixels, now.pixels);
}

// Shown as far as its first frame, on page 0, the body's edit there renames "Heading A" (to "Heading
// ZA"), which page 1, holding no heading, shows in its header too: the caller shows page 1's header,
// above its first frame, though that frame is past those it shows. Page 1's old render patched inside
// the damage equals its new one. Fails when a spread holding only frames past those shown is left out
// of the headers' comparison where the composition in part knows them.
TEST(Damage, AHeaderAboveAFramePastThoseShownIsDamaged) {
  FirstSpread spread(600, 400, 2, true);
  spread.which = SpreadRef::doc(1);
  compose::cache::Cache& cache = spread.cache;
  auto before = std::make_shared<const Document>(long_parent_book());
  const Rendered old_image = spread.draw(*before);
  cache.prepare_through(before, StoryId{1}, 0);
  cache.wait_prepared();
  Document after = *before;
  after.story_mut(StoryId{1})->insert(8, "Z");
  {
    compose::cache::Cache whole(fonts::FontDb::global(), compose::cache::document_indexes());
    ASSERT_EQ(whole.running_index(*before)->value("Head", false, Use::firstOnPage, 1), "Heading A");
    ASSERT_EQ(whole.running_index(after)->value("Head", false, Use::firstOnPage, 1), "Heading ZA");
  }
  const auto shown = [](StoryId) -> std::size_t { return 0; };
  const auto damage = damage::damage_with(*before, after, &cache, shown);
  ASSERT_TRUE(damage) << "everything";
  const Rendered now = spread.draw(after);
  EXPECT_EQ(spread.patched(old_image, now, *damage).pixels, now.pixels);
}

// As above with the caller showing the body as far as each of its first twelve frames (every place in
// the counts the cache sets compositions in part by, and more): the edit renames the heading page
// `last + 1`, the first page past those shown, shows in its header, and that page's old render patched
// inside the damage equals its new one. Fails when the frames set exactly for the shown ones stop at
// the last shown for some of those places, leaving the next page's header unknown and not compared.
TEST(Damage, AHeaderAboveTheFramePastThoseShownIsDamagedWhereverTheShownFrameFalls) {
  const auto book = std::make_shared<const Document>(long_parent_book());
  compose::cache::Cache whole(fonts::FontDb::global(), compose::cache::document_indexes());
  for (std::size_t last = 0; last < 12; ++last) {
    SCOPED_TRACE(last);
    FirstSpread spread(600, 400, 2, true);
    spread.which = SpreadRef::doc(last + 1);
    compose::cache::Cache& cache = spread.cache;
    const Rendered old_image = spread.draw(*book);
    cache.prepare_through(book, StoryId{1}, last);
    cache.wait_prepared();
    const std::string head = whole.running_index(*book)->value("Head", false, Use::firstOnPage, last + 1);
    const std::size_t at = book->story(StoryId{1})->text.find(head);
    ASSERT_NE(at, std::string::npos) << head;
    Document after = *book;
    after.story_mut(StoryId{1})->insert(at + 8, "Z");
    const auto shown = [last](StoryId) -> std::size_t { return last; };
    const auto damage = damage::damage_with(*book, after, &cache, shown);
    ASSERT_TRUE(damage) << "everything";
    const Rendered now = spread.draw(after);
    ASSERT_NE(now.pixels, old_image.pixels) << head;
    EXPECT_EQ(spread.patched(old_image, now, *damage).pixels, now.pixels) << "page " << last + 1 << ", " << head;
  }
}

// The parent spread drawn itself (shown for editing) sets its stories for their frames' own pages:
// an edit that changes what they show there damages everything (the damage has no areas on parent
// spreads).
TEST(Damage, AParentSpreadShownItselfIsDrawnAgainWhenItsStoriesChange) {
  FirstSpread spread(600, 400, 2, true);
  const std::function<void(Story&, std::uint64_t)> reference = [](Story& s, std::uint64_t anchor) {
    s.insert_xref(4, CrossRef{anchor, "Paragraph Text"});
  };
  const Document doc = parent_book("See  here", reference);
  spread.which = SpreadRef::parent(0);
  const Rendered old_image = spread.draw(doc);
  Document after = doc;
  Story* s = after.story_mut(StoryId{1});
  s->insert(7, " one");
  const auto damage = damage::damage_with(doc, after, &spread.cache);
  const Rendered now = spread.draw(after);
  EXPECT_NE(now.pixels, old_image.pixels);
  EXPECT_FALSE(damage);
}

// A file-name variable shows the document's title, which no story holds: a new title damages
// everything.
TEST(Damage, ANewTitleDamagesEverything) {
  FirstSpread spread(600, 400, 2, true);
  const Document doc = parent_book("\uE102");
  (void)spread.draw(doc);
  Document renamed = doc;
  renamed.title = "Another book";
  EXPECT_FALSE(damage::damage_with(doc, renamed, &spread.cache));
}

// A cross-reference shows the page its anchor falls on: a frame holding the anchor moved to the next
// spread changes the referring line, though no story changed, and the damage reaches it (the old
// render patched inside it equals the new render).
TEST(Damage, AnAnchorsFrameMovedToAnotherPageDamagesThePageNumberShowingIt) {
  constexpr double kScale = 2;
  FirstSpread spread(600, 400, kScale, true);
  Document doc = referring_doc("Page Number", 180);
  {
    Spread next;
    next.pages.push_back(doc.spreads[0]->pages[0]);
    doc.spreads.push_back(share(std::move(next)));
  }
  const Rendered old_image = spread.draw(doc);

  Document moved = doc;
  Spread first = *moved.spreads[0], second = *moved.spreads[1];
  const auto at = std::ranges::find_if(first.items, [](const Shared<Item>& it) { return it && it->id == ItemId{3}; });
  ASSERT_NE(at, first.items.end());
  second.items.push_back(*at);
  first.items.erase(at);
  moved.spreads[0] = share(std::move(first));
  moved.spreads[1] = share(std::move(second));
  const auto damage = damage::damage_with(doc, moved, &spread.cache);
  ASSERT_TRUE(damage) << "everything";
  spread.drawn_as_patched(old_image, moved, *damage);
}

// A long thread set only as far as the place the caller shows (Cache::get_through): the first eight
// frames on the spread drawn, the other twelve on a spread the caller does not show. A paragraph
// break moves the text of every later frame, those the composition in part set past its exact ones
// included, and the drawn spread's old render patched inside the damage equals its new render whole.
// Two 600 × 500 spreads holding the twenty frames 100 to 119 of story 7, the first eight on spread 0
// and the rest on spread 1, `columns` to a row (135 × 85 each, `across` and `down` apart); `place`
// gives what stands on the spread for a frame (the frame itself, or a group holding it). The frames
// in thread order come back in `thread`.
Document thread_over_two_spreads(std::uint64_t columns, double across, double down,
                                 const std::function<Item(std::uint64_t, Item)>& place,
                                 std::vector<std::uint64_t>& thread) {
  Document doc = scene_doc(600, 500);
  doc.spreads.push_back(doc.spreads[0]);
  for (std::uint64_t i = 0; i < 20; ++i) {
    const std::size_t on = i < 8 ? 0 : 1;
    const std::uint64_t k = i < 8 ? i : i - 8;
    const double x = 10 + static_cast<double>(k % columns) * across, y = 10 + static_cast<double>(k / columns) * down;
    Spread s = *doc.spreads[on];
    s.items.push_back(share(place(i, text_frame(100 + i, 7, {x, y, x + 135, y + 85}))));
    doc.spreads[on] = share(std::move(s));
    thread.push_back(100 + i);
  }
  return doc;
}

TEST(Damage, TextSetAsFarAsShownPatchesToTheWholeRender) {
  FirstSpread spread(600, 500, 1);
  std::vector<std::uint64_t> thread;
  Document doc = thread_over_two_spreads(4, 145, 95, [](std::uint64_t, Item frame) { return frame; }, thread);
  std::string text;
  for (int p = 0; p < 40; ++p) text += (p ? "\n" : "") + std::string("Words of a paragraph, on and on.");
  add_story(doc, story_with(7, text, thread, 10));

  compose::cache::Cache& cache = spread.cache;
  const auto shown = [](StoryId) -> std::size_t { return 3; };

  auto before = std::make_shared<const Document>(doc);
  Rendered old_image = spread.draw(*before);
  cache.prepare_through(before, StoryId{7}, 3);
  cache.wait_prepared();
  for (const std::size_t at : {std::size_t{5}, std::size_t{40}, std::size_t{300}}) {
    SCOPED_TRACE(at);
    auto after = std::make_shared<Document>(*before);
    after->story_mut(StoryId{7})->insert(at, "\n");
    const auto damage = damage::damage_with(*before, *after, &cache, shown);
    ASSERT_TRUE(damage) << "everything";
    // The damage read the new text in part: the whole is not composed yet.
    ASSERT_FALSE(cache.get_through(*after, StoryId{7}, 3).whole());
    Rendered new_image = spread.draw(*after);
    const Rendered& patched = spread.patched(old_image, new_image, *damage);
    EXPECT_NE(new_image.pixels, old_image.pixels);
    EXPECT_EQ(patched.pixels, new_image.pixels);
    before = std::move(after);
    old_image = std::move(new_image);
  }
}

// The old version read through its composition in part (as far as the caller showed the thread) and
// the new one whole: the cache came to hold the new state's whole composition first, the render
// worker having set the old one's meanwhile. A paragraph break moves the text of every later frame,
// those past the old composition's included: the damage is bounded all the same, and both spreads'
// old renders patched inside it equal their new ones, whether the caller gives the old composition
// or the cache holds it. Fails with everything damaged (a whole render for a key).
TEST(Damage, AnOldVersionSetInPartAgainstAWholeNewOneIsBounded) {
  FirstSpread spread(600, 500, 1);
  std::vector<std::uint64_t> thread;
  Document before = thread_over_two_spreads(4, 145, 95, [](std::uint64_t, Item frame) { return frame; }, thread);
  std::string text;
  for (int p = 0; p < 40; ++p) text += (p ? "\n" : "") + std::string("Words of a paragraph, on and on.");
  add_story(before, story_with(7, text, thread, 10));
  Document after = before;
  after.story_mut(StoryId{7})->insert(5, "\n");
  std::vector<Rendered> old_images, new_images;
  for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
    spread.which = SpreadRef::doc(k);
    old_images.push_back(spread.draw(before));
    new_images.push_back(spread.draw(after));
  }
  // The comparison's own cache: the old version set only through the frames shown, the new one whole.
  compose::cache::Cache reading(fonts::FontDb::global(), compose::cache::IndexBuilders{});
  const compose::cache::Through part = reading.get_through_from_start(before, StoryId{7}, 3);
  ASSERT_FALSE(part.whole());
  ASSERT_LT(part.composed->frames.size(), thread.size());
  ASSERT_TRUE(reading.get(after, StoryId{7}));
  ASSERT_FALSE(reading.composed_for(before, StoryId{7}));
  const auto shown = [](StoryId) -> std::size_t { return 3; };
  const auto drawn_from = [&](StoryId id) { return id == StoryId{7} ? part.composed : compose::ComposedRef{}; };
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "drawn from it" : "held by the cache");
    const auto damage = given ? damage::damage_with(before, after, &reading, shown, nullptr, drawn_from)
                              : damage::damage_with(before, after, &reading, shown);
    ASSERT_TRUE(damage) << "everything";
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(k);
      spread.which = SpreadRef::doc(k);
      EXPECT_NE(new_images[k].pixels, old_images[k].pixels);
      EXPECT_EQ(spread.patched(old_images[k], new_images[k], *damage).pixels, new_images[k].pixels);
    }
  }
}

// A paragraph break, a join and typing in a long thread, compared whole: every later frame's text
// moves, so the comparison finds the thread's frames in one walk (one of them inside a group, and the
// last twelve on a spread not drawn), and the drawn spread's old render patched inside the damage
// equals its new render whole.
TEST(Damage, EveryFrameOfALongThreadPatchesToTheWholeRender) {
  FirstSpread spread(600, 500, 1);
  std::vector<std::uint64_t> thread;
  Document doc = thread_over_two_spreads(
      2, 300, 120,
      [](std::uint64_t i, Item frame) { return i == 5 ? test::group_item(200, {std::move(frame)}) : frame; }, thread);
  std::string text;
  for (int p = 0; p < 40; ++p) text += (p ? "\n" : "") + std::string("Words of a paragraph, on and on.");
  Story story = story_with(7, text, thread, 10);
  // The later paragraphs hang far out of their frames on the left, past what a neighbour's area holds:
  // each frame's area must be its own text's.
  for (std::size_t p = 12; p < story.paras.get().size(); ++p) story.paras.untracked()[p].para.edit().left_indent = -70;
  add_story(doc, std::move(story));

  Document before = doc;
  Rendered old_image = spread.draw(before);
  const struct {
    const char* name;
    void (*edit)(Story&);
  } steps[] = {
      // A style of its own ahead of the rest: the frames' lines are not compared, each frame is taken whole.
      {"a larger first word", [](Story& s) { s.format_chars(0, 5, [](CharFormat& f) { f.over.edit().size = 13; }); }},
      {"a paragraph break", [](Story& s) { s.insert(5, "\n"); }},
      {"a join", [](Story& s) { s.delete_(5, 6); }},
      {"three breaks", [](Story& s) { s.insert(40, "\n\n\n"); }},
      {"typing", [](Story& s) { s.insert(300, "more "); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    Document after = before;
    step.edit(*after.story_mut(StoryId{7}));
    const auto damage = damage::damage_with(before, after, &spread.cache);
    ASSERT_TRUE(damage) << "everything";
    old_image = spread.drawn_as_patched(old_image, after, *damage);
    before = std::move(after);
  }
}

// Typing in a thread holding footnotes on every frame: the frames after the edit keep their lines
// and notes, so only the typed frame's changed lines are damaged (not the frame whole, nor any other
// frame holding notes); a note's text edited, a longer one, damages its own frame. Either way the
// drawn spread's old render patched inside the damage equals its new render whole.
TEST(Damage, TypingBesideFootnotesDamagesOnlyWhatItChanges) {
  FirstSpread spread(600, 500, 1);
  std::vector<std::uint64_t> thread;
  Document doc = thread_over_two_spreads(4, 145, 95, [](std::uint64_t, Item frame) { return frame; }, thread);
  std::string text;
  for (int p = 0; p < 60; ++p) text += (p ? "\n" : "") + std::string("Words of a paragraph, on and on.");
  Story story = story_with(7, text, thread, 8);
  const std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t p = ranges.size(); p >= 2; p -= 2) story.insert_note(ranges[p - 1].end, "A note.", ParaFormat{});
  add_story(doc, std::move(story));

  compose::cache::Cache& cache = spread.cache;
  const compose::ComposedRef composed = cache.get(doc, StoryId{7});
  // The typed frame: the third, on the drawn spread at (300, 10), 135 × 85.
  ASSERT_GE(composed->frames.size(), 8u);
  const compose::FrameText& third = composed->frames[2];
  std::size_t drawn_with_notes = 0;
  for (std::size_t f = 0; f < 8; ++f) drawn_with_notes += composed->frames[f].notes.empty() ? 0 : 1;
  ASSERT_FALSE(third.notes.empty());
  ASSERT_GE(drawn_with_notes, 6u);
  ASSERT_GE(third.lines.size(), 3u);
  const std::uint64_t typed_at = third.lines[1].start + 2;

  Document before = doc;
  Rendered old_image = spread.draw(before);
  {
    SCOPED_TRACE("typing");
    Document after = before;
    after.story_mut(StoryId{7})->insert(typed_at, "x");
    const auto damage = damage::damage_with(before, after, &cache);
    ASSERT_TRUE(damage) << "everything";
    EXPECT_EQ(damage->size(), 2u);  // the line typed into, before and after
    for (const Entry& e : *damage) {
      EXPECT_EQ(e.spread, SpreadRef::doc(0));
      EXPECT_GT(e.rect.x0, 300 - 30);
      EXPECT_LT(e.rect.x1, 435 + 30);
      EXPECT_LT(e.rect.y1 - e.rect.y0, 40);  // lines, not the frame
    }
    old_image = spread.drawn_as_patched(old_image, after, *damage);
    before = std::move(after);
  }
  {
    SCOPED_TRACE("a note's text");
    Document after = before;
    Story& s = *after.story_mut(StoryId{7});
    const compose::FrameText& frame = cache.get(before, StoryId{7})->frames[2];
    s.note_mut(s.notes[frame.notes.front().index]->id)->text.insert(0, "A longer and longer note, on two lines. ");
    const auto damage = damage::damage_with(before, after, &cache);
    ASSERT_TRUE(damage) << "everything";
    EXPECT_FALSE(damage->empty());
    old_image = spread.drawn_as_patched(old_image, after, *damage);
    before = std::move(after);
  }
  // A note's reference put in, in the second frame, and one taken out, from the third on: the notes
  // after it are numbered anew and lines move on, which the damage covers without taking in
  // everything; the first frame, before both, is not damaged.
  const std::string mark = "\xEE\x80\x8A";  // a footnote's reference
  for (const bool inserted : {true, false}) {
    SCOPED_TRACE(inserted ? "a note put in" : "a note taken out");
    const compose::ComposedRef now = cache.get(before, StoryId{7});
    const compose::FrameText& second = now->frames[1];
    ASSERT_GE(second.lines.size(), 2u);
    Document after = before;
    Story& s = *after.story_mut(StoryId{7});
    const std::size_t notes = s.notes.size();
    if (inserted) {
      s.insert_note(second.lines[1].start + 3, "A new note.", ParaFormat{});
    } else {
      const std::size_t at = std::string_view(s.text).find(mark, now->frames[2].start);
      ASSERT_NE(at, std::string_view::npos);
      s.delete_(at, at + mark.size());
    }
    ASSERT_EQ(s.notes.size(), inserted ? notes + 1 : notes - 1);
    const auto damage = damage::damage_with(before, after, &cache);
    ASSERT_TRUE(damage) << "everything";
    // The first frame stands at (10, 10) to (145, 95); the later frames of its column from 105 down.
    for (const Entry& e : *damage)
      EXPECT_FALSE(e.spread == SpreadRef::doc(0) && e.rect.x0 < 60 && e.rect.y0 < 60) << e.rect.x0 << ", " << e.rect.y0;
    old_image = spread.drawn_as_patched(old_image, after, *damage);
    before = std::move(after);
  }
}

// Footnotes are numbered on from story to story in reading order, a story's table cells' notes
// among its own, and endnotes through the stories holding them: a footnote put in or taken out of the
// first story, in its text or in a cell of its table, numbers the second story's footnotes anew, and
// an endnote its endnote references, though the second story's record is the same in both versions.
// The damage covers the second story's frame, so the old render patched inside it equals the new one.
TEST(Damage, ANoteComingOrGoingRenumbersTheNotesOfTheStoriesAfter) {
  static constexpr std::uint64_t kTable = 500;
  // The story whose notes change: the first story's own text, or the text of its table's first cell.
  using Text = Story& (*)(Story&);
  struct Case {
    const char* name;
    Text text;
    bool endnote;
  };
  const Case cases[] = {
      {"a footnote in the story's text", [](Story& s) -> Story& { return s; }, false},
      {"a footnote in a cell of its table",
       [](Story& s) -> Story& { return make_mut(s.tables.edit().at(kTable)).cells[0].text.mut(); }, false},
      {"an endnote in the story's text", [](Story& s) -> Story& { return s; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirstSpread spread(600, 300, 1);
    Document doc = scene_doc(600, 300);
    add_items(doc, {text_frame(1, 7, {10, 10, 290, 290}), text_frame(2, 8, {310, 10, 590, 290})});
    Story first = story_with(7, "The first story, with notes.", {1});
    first.insert_note(first.text.size(), "A note of the first story.", ParaFormat{});
    first.insert_endnote(first.text.size(), "An endnote of the first story.", ParaFormat{});
    const ParaFormat cell_para = first.para_format(0);
    first.insert_table(first.text.size(), Table::from_strings(kTable, {{"A cell", "Another"}}, cell_para, CharFormat{}, 200));
    Story second = story_with(8, "The second story, with notes.", {2});
    second.insert_note(second.text.size(), "A note of the second story.", ParaFormat{});
    second.insert_endnote(second.text.size(), "An endnote of the second story.", ParaFormat{});
    add_story(doc, std::move(first));
    add_story(doc, std::move(second));
    const std::string_view mark = c.endnote ? "\xEE\x80\x8F" : "\xEE\x80\x8A";  // the reference's marker
    const auto second_start = [&](const Document& d) {
      return c.endnote ? endnote_start(d, StoryId{8}) : std::uint64_t{d.footnote_start(StoryId{8})};
    };
    ASSERT_EQ(second_start(doc), 2u);

    Document before = doc;
    Rendered old_image = spread.draw(before);
    for (const bool inserted : {true, false}) {
      SCOPED_TRACE(inserted ? "a note put in" : "a note taken out");
      Document after = before;
      Story& s = c.text(*after.story_mut(StoryId{7}));
      if (inserted && c.endnote) {
        s.insert_endnote(4, "Another endnote.", ParaFormat{});
      } else if (inserted) {
        s.insert_note(4, "Another note.", ParaFormat{});
      } else {
        const std::size_t at = std::string_view(s.text).find(mark);
        ASSERT_NE(at, std::string_view::npos);
        s.delete_(at, at + mark.size());
      }
      ASSERT_EQ(second_start(after), inserted ? 3u : 2u);
      ASSERT_TRUE(after.story(StoryId{8}) == before.story(StoryId{8}));
      const auto damage = damage::damage_with(before, after, &spread.cache);
      ASSERT_TRUE(damage) << "everything";
      bool second_frame = false;
      for (const Entry& e : *damage) second_frame = second_frame || (e.spread == SpreadRef::doc(0) && e.rect.x1 > 310);
      EXPECT_TRUE(second_frame) << "the second story's frame is not damaged";
      old_image = spread.drawn_as_patched(old_image, after, *damage);
      before = std::move(after);
    }
  }
}

// The text of cell (`row`, `col`) of a table of four columns, to change.
Story& cell_text(Table& t, std::size_t row, std::size_t col) { return t.cells[row * 4 + col].text.mut(); }

// The table scenes' ids: the story's table, the table in its cell, and that cell's row and column.
namespace table_scene_ids {
constexpr std::uint64_t kTable = 500, kInner = 1;
constexpr std::size_t kInnerRow = 2, kInnerCol = 1;
}  // namespace table_scene_ids

// A story through two frames side by side: a line above a table of `rows` rows of four cells (row
// 2's second cell holding a table of its own) and a line below it.
Document table_scene(std::size_t rows) {
  using namespace table_scene_ids;
  Document doc = scene_doc(600, 400);
  add_items(doc, {text_frame(1, 7, {10, 10, 290, 390}), text_frame(2, 7, {310, 10, 590, 390})});
  Story story = story_with(7, "Above the table.", {1, 2}, 9);
  const ParaFormat cell_para = story.para_format(0);
  std::vector<std::vector<std::string>> cells;
  for (std::size_t r = 0; r < rows; ++r) cells.push_back({"Row " + std::to_string(r), "a cell of two words", "x", "y"});
  Table table = Table::from_strings(kTable, cells, cell_para, CharFormat{}, 260);
  Story& host = table.cells[kInnerRow * 4 + kInnerCol].text.mut();
  host.insert_table(host.text.size(), Table::from_strings(kInner, {{"in", "ner"}}, cell_para, CharFormat{}, 50));
  story.insert_table(story.text.size(), std::move(table));
  story.insert(story.text.size(), "\nBelow the table.");
  add_story(doc, std::move(story));
  return doc;
}

// Typing in a cell of a table that runs down its whole frame and on into the next damages the lines of
// the cell typed in, not the frame: at the end of the cell's text, within it, in a cell of a table in a
// cell, and with the cell's text over two lines. Where more than the cells' text changes (the typed
// cell's row grows and moves every row below it and the text after the table, a cell's fill), the
// table is damaged in each frame it changed in, not the frames with their margins. Each time the old render patched inside the damage equals the new render.
TEST(Damage, TypingInATableCellDamagesTheCellsChangedLinesOrTheTable) {
  static constexpr std::uint64_t kTable = table_scene_ids::kTable, kInner = table_scene_ids::kInner;
  FirstSpread spread(1200, 800, 2);
  Document doc = table_scene(20);

  using Edit = void (*)(Table&);
  struct Case {
    const char* name;
    Edit edit;
    bool lines;  // only the cells' lines damaged, not the table
  };
  const Case cases[] = {
      {"a letter at a cell's end", [](Table& t) { Story& s = cell_text(t, 0, 2); s.insert(s.text.size(), "z"); }, true},
      {"a word within a cell", [](Table& t) { cell_text(t, 5, 1).insert(2, "so "); }, true},
      {"a letter taken out", [](Table& t) { Story& s = cell_text(t, 5, 1); s.delete_(0, 1); }, true},
      {"a cell's text onto a second line, its row as tall",
       [](Table& t) { Story& s = cell_text(t, 7, 3); s.insert(s.text.size(), " and more"); }, true},
      {"a letter on the cell's second line",
       [](Table& t) { Story& s = cell_text(t, 7, 3); s.insert(s.text.size(), "s"); }, true},
      {"a cell's text onto a third line, its row taller",
       [](Table& t) { Story& s = cell_text(t, 7, 3); s.insert(s.text.size(), " and a good many more words"); }, false},
      {"a letter in the table in a cell",
       [](Table& t) {
         Story& s = cell_text(t, 2, 1);
         Table& inner = make_mut(s.tables.edit().at(kInner));
         Story& c = inner.cells[0].text.mut();
         c.insert(c.text.size(), "k");
       },
       true},
      {"a cell's fill", [](Table& t) { t.cells[9 * 4 + 2].fill = "G"; }, false},
  };
  Document before = doc;
  Rendered old_image = spread.draw(before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document after = before;
    c.edit(make_mut(after.story_mut(StoryId{7})->tables.edit().at(kTable)));
    const auto damage = damage::damage_with(before, after, &spread.cache);
    ASSERT_TRUE(damage) << "everything";
    ASSERT_FALSE(damage->empty());
    // The table spans x 10 to 270 of the first frame's 10 to 290 and on from the top of the second,
    // x 310 to 570 of its 310 to 590, the text after it below. A frame damaged whole reaches 62
    // points past its sides; a line of its text, the line's height.
    double tallest = 0;
    for (const Entry& e : *damage) {
      tallest = std::max(tallest, e.rect.y1 - e.rect.y0);
      EXPECT_TRUE((e.rect.x0 > -10 && e.rect.x1 < 310) || (e.rect.x0 > 290 && e.rect.x1 < 610))
          << "a frame's margins: " << e.rect.x0 << " to " << e.rect.x1;
    }
    if (c.lines) {
      EXPECT_LT(tallest, 60) << "more than the cell's lines";
    } else {
      EXPECT_GT(tallest, 340) << "less than the table";
    }
    old_image = spread.drawn_as_patched(old_image, after, *damage);
    before = std::move(after);
  }
}

// Seeded random edits of a table running through two frames, its header and footer rows repeated
// in the second, with rules of several weights and kinds, a table in a cell and text after it: letters and words typed, text taken out, a cell
// emptied or made to wrap, a paragraph broken, a fill or a rule set, the table in the cell typed in,
// the text above the table edited. After each, the old render patched inside the damage equals the
// new render, and the new one patched inside the damage of the undo equals the old; a failing step
// names its seed and edit.
TEST(Damage, RandomTableEditsPatchedInsideTheDamageEqualTheNewRender) {
  static constexpr std::uint64_t kTable = table_scene_ids::kTable, kInner = table_scene_ids::kInner;
  static constexpr std::size_t kRows = 30, kInnerRow = table_scene_ids::kInnerRow, kInnerCol = table_scene_ids::kInnerCol;
  FirstSpread spread(1200, 800, 2);
  Document doc = table_scene(kRows);
  {
    // Two header rows and a footer row, which the table's part in the second frame repeats: typed
    // into, they change in both frames.
    Table& t = make_mut(doc.story_mut(StoryId{7})->tables.edit().at(kTable));
    t.rows[0].kind = t.rows[1].kind = RowKind::header;
    t.rows.back().kind = RowKind::footer;
  }

  static constexpr const char* kWords[] = {"z", "so ", "and more", " and a good many more words than fit", "\n", "Wy"};
  const StrokeType kinds[] = {StrokeType{}, StrokeType::of(StrokeType::Kind::dotted), StrokeType(StrokeType::Dashed{{5, 3}})};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    Document before = doc;
    Rendered old_image = spread.draw(before);
    for (int step = 0; step < 14; ++step) {
      Document after = before;
      Story& top = *after.story_mut(StoryId{7});
      Table& t = make_mut(top.tables.edit().at(kTable));
      // A cell without the table in a cell, whose text is plain letters.
      // A header row a third of the time.
      std::size_t row = pick(3) == 0 ? pick(2) : pick(kRows), col = pick(4);
      if (row == kInnerRow && col == kInnerCol) col = 0;
      Story& s = cell_text(t, row, col);
      const std::size_t kind = pick(8);
      std::string what;
      switch (kind) {
        case 0:
        case 1: {
          const char* word = kWords[pick(std::size(kWords))];
          const std::size_t at = pick(s.text.size() + 1);
          s.insert(at, word);
          what = "typed \"" + std::string(word) + "\" at " + std::to_string(at);
          break;
        }
        case 2: {
          if (s.text.size() == 0) continue;
          const std::size_t from = pick(s.text.size()), to = from + 1 + pick(std::min<std::size_t>(s.text.size() - from, 6));
          s.delete_(from, std::min(to, s.text.size()));
          what = "took out " + std::to_string(from) + ".." + std::to_string(to);
          break;
        }
        case 3:
          s.delete_(0, s.text.size());
          what = "emptied";
          break;
        case 4: {
          Cell& cell = t.cells[row * 4 + col];
          cell.fill = cell.fill == "G" ? table::no_fill() : "G";
          what = "fill " + cell.fill;
          break;
        }
        case 5: {
          Cell& cell = t.cells[row * 4 + col];
          const std::size_t edge = pick(4);
          cell.strokes[edge] = CellStroke{0.5 + double(pick(8)), pick(2) ? "[Black]" : "R", 1, kinds[pick(std::size(kinds))]};
          cell.stroke_defined[edge] = true;
          cell.border_overrides[edge] = true;
          what = "rule on edge " + std::to_string(edge);
          break;
        }
        case 6: {
          Story& in = cell_text(t, kInnerRow, kInnerCol);
          Table& inner = make_mut(in.tables.edit().at(kInner));
          Story& c = inner.cells[pick(2)].text.mut();
          const char* word = kWords[pick(std::size(kWords))];
          c.insert(pick(c.text.size() + 1), word);
          what = "typed \"" + std::string(word) + "\" in the table in a cell";
          break;
        }
        default: {
          top.insert(pick(6), pick(2) ? "x" : "more words above, ");
          what = "the text above the table";
          break;
        }
      }
      SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ", row " + std::to_string(row) +
                   ", col " + std::to_string(col) + ": " + what);
      const auto damage = damage::damage_with(before, after, &spread.cache);
      Rendered new_image = spread.draw(after);
      if (damage) {
        ASSERT_TRUE(spread.patched(old_image, new_image, *damage).pixels == new_image.pixels);
      }
      // The edit undone: the new render patched inside the damage back is the old one.
      if (const auto back = damage::damage_with(after, before, &spread.cache)) {
        ASSERT_TRUE(spread.patched(new_image, old_image, *back).pixels == old_image.pixels) << "undone";
      }
      old_image = std::move(new_image);
      before = std::move(after);
    }
  }
}

// A story's first frame moved to a later page puts its notes after those of a story it came before,
// which then numbers its notes from 1: the second story's record is the same in both versions, and
// the damage covers its frame as well as the frame moved, so the old render patched inside it equals
// the new one. Moved back, the numbers are as they were.
TEST(Damage, AFrameMovedPastAnotherStorysRenumbersItsNotes) {
  FirstSpread spread(600, 300, 1);
  Document doc = scene_doc(300, 300);
  {
    Spread s = *doc.spreads[0];
    s.pages.push_back(s.pages[0]);
    s.pages[1].x = 300;
    doc.spreads[0] = share(std::move(s));
  }
  add_items(doc, {text_frame(1, 7, {10, 10, 100, 290}), text_frame(2, 8, {180, 10, 290, 290})});
  Story first = story_with(7, "The first story.", {1});
  first.insert_note(first.text.size(), "A note of the first story.", ParaFormat{});
  Story second = story_with(8, "The second story.", {2});
  second.insert_note(second.text.size(), "A note of the second story.", ParaFormat{});
  add_story(doc, std::move(first));
  add_story(doc, std::move(second));
  ASSERT_EQ(doc.footnote_start(StoryId{8}), 2u);

  Document before = doc;
  Rendered old_image = spread.draw(before);
  for (const bool onward : {true, false}) {
    SCOPED_TRACE(onward ? "the first story's frame moved onto the second page" : "moved back");
    Document after = before;
    Spread s = *after.spreads[0];
    const auto frame = std::ranges::find(s.items, ItemId{1}, [](const Shared<Item>& it) { return it->id; });
    ASSERT_NE(frame, s.items.end());
    *frame = share(text_frame(1, 7, onward ? Rect{400, 10, 490, 290} : Rect{10, 10, 100, 290}));
    after.spreads[0] = share(std::move(s));
    ASSERT_EQ(after.footnote_start(StoryId{8}), onward ? 1u : 2u);
    ASSERT_TRUE(after.story(StoryId{8}) == before.story(StoryId{8}));
    const auto damage = damage::damage_with(before, after, &spread.cache);
    Rendered new_image = spread.draw(after);
    ASSERT_NE(new_image.pixels, old_image.pixels);
    ASSERT_TRUE(damage) << "everything";
    EXPECT_TRUE(spread.patched(old_image, new_image, *damage).pixels == new_image.pixels);
    before = std::move(after);
    old_image = std::move(new_image);
  }
}

// A patch rendered on its own shows what a whole render shows inside it, also where a glyph of a
// line outside the patch reaches in: capitals skewed far enough that their tops lean well beyond
// their advances and the line's height, cut by the patch's edges.
TEST(Damage, PatchOverALeaningGlyphEqualsTheWholeRender) {
  constexpr double kScale = 2;
  constexpr std::uint32_t kW = 600, kH = 300;
  Document doc = scene_doc(300, 150);
  add_items(doc, {text_frame(3, 7, {10, 10, 290, 140})});
  Story story = story_with(7, "HH", {3}, 40);
  story.format_chars(0, 2, [](CharFormat& f) { f.over.edit().skew = 75; });
  add_story(doc, std::move(story));

  FirstSpread first(kW, kH, kScale);
  const Rendered whole = first.draw(doc);
  const std::optional<Rect> ink = test::ink_box(whole);
  ASSERT_TRUE(ink);
  // The letters' advances end near x = 10 + 2 × 27 points; their tops lean past twice that.
  ASSERT_GT(ink->x1, (10 + 2 * 27 + 2 * 40) * kScale);

  // Patches along the far edge of the lean, each a fresh renderer's as after an edit.
  const auto x1 = static_cast<std::uint32_t>(ink->x1);
  for (const std::uint32_t left : {x1 - 12, x1 - 40, x1 - 90}) {
    SCOPED_TRACE(left);
    const auto y0 = static_cast<std::uint32_t>(ink->y0) + 3, w = x1 + 5 - left, h = 30u;
    const Rendered patch = first.draw_patch(doc, left, y0, w, h);
    ASSERT_EQ(patch.width, w);
    ASSERT_EQ(patch.height, h);
    // The lean reaches into the patch.
    EXPECT_TRUE(std::ranges::any_of(patch.pixels, [](std::uint8_t v) { return v != 255; }));
    // The rasteriser rounds the coverage of a shape cut by a surface's left or right side its own
    // way, a few levels apart here and there; a line left out of the patch would leave white where
    // the whole render has ink.
    EXPECT_LE(largest_difference(patch, whole, left, y0), 16);
  }
}


// Patches of a table show what the whole render shows inside them, where heavy rules end just
// outside a patch and reach in with their caps or dots, where a patch's edge runs along a rule, and
// over cells filled: rules and fills outside a patch are left out of its drawing, never those whose
// ink reaches in.
TEST(Damage, PatchesOfATableEqualTheWholeRender) {
  constexpr double kScale = 2;
  constexpr std::uint32_t kW = 600, kH = 400;
  Document doc = scene_doc(300, 200);
  add_items(doc, {text_frame(3, 7, {10, 10, 290, 190})});
  Story story = story_with(7, "Above.", {3}, 9);
  std::vector<std::vector<std::string>> rows(8, std::vector<std::string>{"a", "b", "c", "d"});
  Table table = Table::from_strings(500, rows, story.para_format(0), CharFormat{}, 240);
  for (std::size_t col = 0; col < 4; ++col) {
    Cell& cell = table.cells[3 * 4 + col];
    // Row 3's foot a solid 8-point rule, whose square caps reach 4 points past the table's sides;
    // row 1's a dotted one; row 5's cells' right sides dashed, on the table's outer side too.
    cell.strokes[2] = CellStroke{8, "[Black]", 1, StrokeType{}};
    cell.stroke_defined[2] = true;
    Cell& dotted = table.cells[1 * 4 + col];
    dotted.strokes[2] = CellStroke{6, "[Black]", 1, StrokeType::of(StrokeType::Kind::dotted)};
    dotted.stroke_defined[2] = true;
    Cell& right = table.cells[5 * 4 + col];
    right.strokes[3] = CellStroke{6, "R", 1, StrokeType(StrokeType::Dashed{{5, 3}})};
    right.stroke_defined[3] = true;
    right.border_overrides[3] = true;
  }
  table.cells[6 * 4 + 2].fill = "G";
  story.insert_table(story.text.size(), std::move(table));
  add_story(doc, std::move(story));

  FirstSpread first(kW, kH, kScale);
  const Rendered whole = first.draw(doc);
  const compose::ComposedRef composed = first.cache.get(doc, StoryId{7});
  ASSERT_FALSE(composed->frames.empty());
  ASSERT_EQ(composed->frames[0].tables.size(), 1u);
  const Item* frame = doc.item(ItemId{3});
  ASSERT_NE(frame, nullptr);
  const Affine to_page = doc.text_xf(*frame);
  const Rect bounds = composed->frames[0].tables[0].bounds;
  const Point top_left = to_page.apply({bounds.x0, bounds.y0}), bottom_right = to_page.apply({bounds.x1, bounds.y1});
  const Rect table_box{top_left.x, top_left.y, bottom_right.x, bottom_right.y};  // in page points
  // Patches in pixels: x0, y0, width, height.
  struct Patch {
    const char* name;
    double x0, y0, w, h;
  };
  const double right = table_box.x1 * kScale;
  const Patch patches[] = {
      {"past the rules' right ends", right + 1, table_box.y0 * kScale, 20, 200},
      {"past the rules' right ends, farther", right + 5, table_box.y0 * kScale, 20, 200},
      {"a band of rows", 0, table_box.y0 * kScale + 60, kW, 30},
      {"its top edge along a rule", 0, std::floor(table_box.y0 * kScale), kW, 40},
      {"a small box inside", 200, 150, 37, 23},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    const auto left = static_cast<std::uint32_t>(p.x0), top = static_cast<std::uint32_t>(p.y0);
    const auto w = static_cast<std::uint32_t>(p.w), h = static_cast<std::uint32_t>(p.h);
    const Rendered patch = first.draw_patch(doc, left, top, w, h);
    ASSERT_EQ(patch.width, w);
    // As in the patch over a leaning glyph: the coverage of a shape cut by the surface's side is
    // rounded its own way, a few levels apart; a rule or a fill left out leaves white where the whole
    // render has ink.
    EXPECT_LE(largest_difference(patch, whole, left, top), 16);
  }
}

// A keystroke may write the old version's text where it lies (the engine's write in place): the old
// version then reads the text as written, and its compositions still stand for the text from before.
// Read through the write's note, the damage is the damage of the old version as it was, line for
// line; read as it stands, the lines after the write compare with the wrong bytes.
TEST(Damage, TextWrittenInPlaceIsReadAsItWasThroughTheWritesNote) {
  scan_dejavu();
  // Paragraphs of a line each: an edit in one leaves the lines of the others drawn as they were.
  const std::string text =
      "The first paragraph, one line.\nA second one set on a line.\nThe third, typed into here.\n"
      "A fourth after it.\nThe fifth and last one.";
  const std::size_t third = text.find("typed"), join = text.find("\nThe third"), last = text.size();
  struct Case {
    const char* name;
    std::size_t at, removed;
    std::string added;
    bool lines_after_stay;  // lines follow the write, drawn where they were
  };
  const std::vector<Case> cases = {
      {"a letter mid-line", third, 0, "x", true},
      {"a Backspace", third + 3, 1, "", true},
      {"a two-byte letter", third + 5, 0, "\xC3\xA9", true},
      {"typing over words", third, 10, "set in", true},
      {"a Backspace joining two paragraphs", join, 1, "", false},
      {"a letter at the end", last, 0, "!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    compose::cache::Cache cache;
    Document before = scene_doc(300, 200);
    add_items(before, {text_frame(3, 7, {20, 20, 200, 180})});
    add_story(before, story_with(7, text, {3}));
    ASSERT_TRUE(cache.get(before, StoryId{7}));
    Document after = before;
    after.story_mut(StoryId{7})->replace(c.at, c.at + c.removed, c.added);
    const auto copied = damage::damage_with(before, after, &cache);
    ASSERT_TRUE(copied);
    // The write: the old story's own text written over with the new bytes, its record kept.
    const std::string removed = text.substr(c.at, c.removed);
    Story& written = const_cast<Story&>(*before.story(StoryId{7}));
    written.text.give_back(c.at, c.removed, c.added);
    ASSERT_EQ(written.text.get(), after.story(StoryId{7})->text.get());
    const damage::WrittenText note{StoryId{7}, c.at, c.added.size(), removed};
    EXPECT_EQ(damage::damage_with(before, after, &cache, {}, &note), copied);
    // Without the note the lines after the write read other bytes than they were set from: lines
    // that stayed count as changed (or, where the bytes happen to match, changed ones as not).
    if (c.lines_after_stay) {
      EXPECT_NE(damage::damage_with(before, after, &cache), copied);
    }
  }
}

}  // namespace
}  // namespace qv
