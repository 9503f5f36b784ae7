// The Glyphs panel in the headless harness over commands that record their calls, with a font
// database of Debian's DejaVu Sans and Cantarell: the query's code point and matches, the recent list,
// the starting face from the text cursor, the face boxes, the grid (background, image bands, inner
// lines, the hovered cell and its code, the columns a width gives), what a click on a glyph or a
// recent character sends and the status text of a refusal, and the grid image rendered in steps into
// the same pixels the renderer gives in one call, kept per key and freed past its limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"
#include "kit/textures.hpp"
#include "kit/theme.hpp"
#include "render/font_preview.hpp"
#include "ui/app.hpp"
#include "ui/panels/glyphs/glyphs.hpp"
#include "ui/panels/glyphs/grid.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace glyphs_panel_test {

namespace g = panels::glyphs;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";
constexpr const char* kCantarellBold = "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf";

void add_fonts(fonts::FontDb& db) {
  std::vector<fonts::FaceRef> faces;
  for (const char* path : {kDejaVu, kCantarell, kCantarellBold}) {
    auto f = fonts::load_faces_from_bytes(test::read_file(path));
    EXPECT_TRUE(f.has_value()) << path;
    if (f) faces.insert(faces.end(), f->begin(), f->end());
  }
  db.add_faces(faces);
}

struct Panel : testing::PanelRig {
  fonts::FontDb db{fonts::FontDb::Options{.compiled_in = false}};
  float width = 300.0f;  // of the panel's column
  bool mirrored = false;  // rows read from the right, as in a right-to-left language

  explicit Panel(bool with_fonts = true, float ppp = 1.0f) : PanelRig({"type.selectionAttrs", "text.insert"}, ppp) {
    if (with_fonts) add_fonts(db);
    rec.session().cache = std::make_shared<compose::cache::Cache>(db);
    rec.session().add_document(DocState(Document{}, std::nullopt));
    queries = {"type.selectionAttrs"};
    rec.answer("type.selectionAttrs", json::parse(R"({"char": {"fontFamily": "DejaVu Sans", "fontStyle": "Book"}})").value());
    body = [this](Context& c) {
      const rtl::MirroredRows rows(mirrored);
      ImGui::BeginChild("column", ImVec2(width, 840));
      g::show(app, c);
      ImGui::EndChild();
    };
    g::grid_images(h.ctx()).set_budget_ms(1e9);
  }
  g::State state() { return h.ctx().memory().get_temp<g::State>(Id::from_name("glyphs_panel")).value_or(g::State{}); }
  void set(g::State s) { h.ctx().memory().insert_temp(Id::from_name("glyphs_panel"), std::move(s)); }
  void query(std::string q) {
    g::State s = state();
    s.query = std::move(q);
    set(std::move(s));
    frame();
  }
  std::optional<WidgetRecord> grid() const { return h.find(WidgetRole::Other, "glyph_grid"); }
  // The centre of cell i of the grid, `columns` to a row.
  Pos2 cell(std::size_t i, std::size_t columns) const {
    const Rect r = grid()->rect;
    return {r.min.x + 30.0f * float(i % columns) + 15.0f, r.min.y + 30.0f * float(i / columns) + 15.0f};
  }
  std::vector<RecordingPainter::Op> recorded(Pos2 pointer) {
    h.move_to(pointer);
    frame();
    RecordingPainter painter(&h.ctx().fonts());
    h.ctx().impl().widget_recorder = &painter;
    frame();
    h.ctx().impl().widget_recorder = nullptr;
    return painter.ops();
  }
  bool shown(std::string_view label) const {
    const std::vector<std::string> l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
};

TEST(GlyphsPanel, QueryCodePoint) {
  const struct {
    const char* query;
    std::optional<std::uint32_t> code;
  } cases[] = {{"U+20AC", 0x20AC},     {"u+e9", 0xE9},          {"U++41", 0x41},       {"U+", std::nullopt},
               {"U+-41", std::nullopt}, {"U++", std::nullopt},   {"U+4G", std::nullopt}, {"U+ 41", std::nullopt},
               {"U+FFFFFFFF", 0xFFFFFFFFu}, {"U+0000000041", 0x41}, {"U+100000000", std::nullopt},
               {"41", std::nullopt},    {"U", std::nullopt},     {"+41", std::nullopt}, {"X+41", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(g::query_code_point(c.query), c.code) << c.query;
}

TEST(GlyphsPanel, CodeLabels) {
  const struct {
    char32_t c;
    const char* label;
  } cases[] = {{0, "U+0000"}, {U'A', "U+0041"}, {0xE9, "U+00E9"}, {0x20AC, "U+20AC"}, {0x1F600, "U+1F600"},
               {0x10FFFF, "U+10FFFF"}};
  for (const auto& c : cases) EXPECT_EQ(g::code_label(c.c), c.label) << c.label;
}

TEST(GlyphsPanel, ListedAndFoundCharacters) {
  // Controls go, the rest comes sorted and each once.
  const std::vector<std::pair<char32_t, std::uint32_t>> map{{0x41, 3}, {0x0A, 1}, {0x20, 2}, {0x7F, 4}, {0x85, 5},
                                                            {0x9F, 6}, {0xA0, 7}, {0x41, 3}, {0x1F, 8}, {0x30, 9}};
  EXPECT_EQ(g::listable(map), (std::vector<char32_t>{0x20, 0x30, 0x41, 0xA0}));

  const std::vector<char32_t> chars{U'+', U'0', U'2', U'9', U'A', U'C', U'U', U'e', 0xE9, 0x1E9E, 0x20AC, 0x2E90};
  const struct {
    const char* query;
    std::vector<char32_t> found;
  } cases[] = {
      {"", chars},
      // The code point, and the characters the query holds.
      {"U+20AC", {U'+', U'0', U'2', U'A', U'C', U'U', 0x20AC}},
      // Codes that hold "E9", and "e" and "9" themselves.
      {"e9", {U'9', U'e', 0xE9, 0x1E9E, 0x2E90}},
      {"\xe2\x82\xac", {0x20AC}},  // the euro sign typed
      {"zz", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(g::find_glyphs(chars, c.query), c.found) << c.query;

  std::vector<char32_t> many(5000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<char32_t>(0x100 + i);
  const std::vector<char32_t> first = g::find_glyphs(many, "");
  ASSERT_EQ(first.size(), g::kMaxGlyphs);
  EXPECT_EQ(first.back(), 0x100 + g::kMaxGlyphs - 1);
  EXPECT_EQ(g::find_glyphs(many, "1").size(), g::kMaxGlyphs) << "the first 1200 that match";
}

TEST(GlyphsPanel, RecentList) {
  std::vector<char32_t> recent;
  for (char32_t c = U'a'; c < U'a' + 13; ++c) recent = g::with_recent(std::move(recent), c);
  ASSERT_EQ(recent.size(), g::kMaxRecent) << "the thirteenth drops the oldest";
  EXPECT_EQ(recent.front(), U'a' + 12);
  EXPECT_EQ(recent.back(), U'b');
  recent = g::with_recent(std::move(recent), U'f');
  EXPECT_EQ(recent.front(), U'f');
  EXPECT_EQ(std::count(recent.begin(), recent.end(), U'f'), 1) << "moved, not repeated";
  EXPECT_EQ(recent.size(), g::kMaxRecent);
}

TEST(GlyphsPanel, StartsOnTheFontAtTheTextCursor) {
  const struct {
    const char* answer;
    const char* family;
    const char* style;
  } cases[] = {{R"({"char": {"fontFamily": "Cantarell", "fontStyle": "Bold"}})", "Cantarell", "Bold"},
               {R"({"char": {"fontFamily": "Cantarell"}})", "Cantarell", "Regular"},
               {R"({"char": {"fontFamily": "", "fontStyle": 3}})", "Source Serif 4", "Regular"},
               {"null", "Source Serif 4", "Regular"}};
  for (const auto& c : cases) {
    Panel p;
    p.rec.answer("type.selectionAttrs", json::parse(c.answer).value());
    p.frame();
    EXPECT_EQ(p.state().family, c.family) << c.answer;
    EXPECT_EQ(p.state().style, c.style) << c.answer;
    // Taken once: the answer changing later changes nothing.
    p.rec.answer("type.selectionAttrs", json::parse(R"({"char": {"fontFamily": "DejaVu Sans"}})").value());
    p.frame();
    EXPECT_EQ(p.state().family, c.family) << c.answer;
  }
}

TEST(GlyphsPanel, StyleBox) {
  Panel p;
  p.set({"Cantarell", "Regular", "", {}});
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "glyph_style"));
  const auto bold = p.h.find(WidgetRole::MenuItem, "Bold");
  ASSERT_TRUE(bold) << "the family's styles are listed";
  EXPECT_TRUE(p.h.find(WidgetRole::MenuItem, "Regular")->state.selected);
  p.click_at(bold->rect.center());
  EXPECT_EQ(p.state().style, "Bold");
  EXPECT_EQ(p.state().family, "Cantarell");
  EXPECT_TRUE(p.sent().empty()) << "the face only says what is browsed";
}

TEST(GlyphsPanel, GridDrawing) {
  Panel p;
  // "U+0041" lists A and the characters the query holds: + 0 1 4 A U.
  p.query("U+0041");
  ASSERT_TRUE(p.grid());
  const Rect r = p.grid()->rect;
  EXPECT_EQ(r.width(), 300.0f) << "ten columns in 300 points";
  EXPECT_EQ(r.height(), 30.0f) << "one row";
  EXPECT_TRUE(p.shown("6 glyphs \u2014 click to insert at the text cursor"));
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  const auto ops = p.recorded(p.cell(4, 10));
  int backgrounds = 0, images = 0, lines = 0, frames = 0;
  for (const auto& op : ops) {
    if (const auto* rect = std::get_if<RecordingPainter::RectOp>(&op)) {
      backgrounds += rect->rect == r && rect->fill == t.field;
      if (rect->stroke.color == t.link) {
        ++frames;
        EXPECT_EQ(rect->rect, (Rect{{r.min.x + 120.0f, r.min.y}, {r.min.x + 150.0f, r.min.y + 30.0f}}));
        EXPECT_EQ(rect->stroke.width, 1.5f);
        EXPECT_EQ(rect->kind, StrokeKind::Inside);
      }
    }
    if (const auto* img = std::get_if<RecordingPainter::Image>(&op)) {
      ++images;
      EXPECT_EQ(img->rect, r) << "the band of the one row";
    }
    if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) {
      ++lines;
      EXPECT_EQ(l->stroke, (Stroke{1.0f, t.divider}));
      EXPECT_EQ(l->a.x, l->b.x) << "one row: inner vertical lines only";
    }
  }
  EXPECT_EQ(backgrounds, 1);
  EXPECT_EQ(images, 1);
  EXPECT_EQ(lines, 9);
  EXPECT_EQ(frames, 1) << "the hovered cell (A)";
  EXPECT_TRUE(p.shown("U+0041")) << "its code in the tooltip";
  // Past the last glyph: neither frame nor code.
  const auto past = p.recorded(p.cell(7, 10));
  EXPECT_FALSE(std::ranges::any_of(past, [&](const auto& op) {
    const auto* rect = std::get_if<RecordingPainter::RectOp>(&op);
    return rect != nullptr && rect->stroke.color == t.link;
  }));
  EXPECT_FALSE(p.shown("U+0041"));
}

TEST(GlyphsPanel, ColumnsFollowTheWidth) {
  const struct {
    float width;
    float columns;
  } cases[] = {{45.0f, 1}, {59.0f, 1}, {60.0f, 2}, {89.0f, 2}, {90.0f, 3}};
  for (const auto& c : cases) {
    Panel p;
    p.width = c.width;
    p.query("U+0041");
    ASSERT_TRUE(p.grid()) << c.width;
    EXPECT_EQ(p.grid()->rect.width(), 30.0f * c.columns) << c.width;
    EXPECT_EQ(p.grid()->rect.height(), 30.0f * std::ceil(6.0f / c.columns)) << c.width;
  }
}

TEST(GlyphsPanel, ClicksInsert) {
  Panel p;
  p.query("U+0041");
  p.click_at(p.cell(4, 10));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(text.insert {"raw":true,"text":"A"})"});
  EXPECT_EQ(p.state().recent, std::vector<char32_t>{U'A'});
  p.click_at(p.cell(7, 10));
  EXPECT_TRUE(p.sent().empty()) << "an empty cell inserts nothing";
  p.click_at(p.cell(0, 10));
  EXPECT_EQ(p.state().recent, (std::vector<char32_t>{U'+', U'A'}));
  EXPECT_TRUE(p.shown("Recently Used"));
  // A recent character inserts again and comes first.
  ASSERT_TRUE(p.click(WidgetRole::Button, "A"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(text.insert {"raw":true,"text":"+"})",
                                                R"(text.insert {"raw":true,"text":"A"})"}));
  EXPECT_EQ(p.state().recent, (std::vector<char32_t>{U'A', U'+'}));
  // A refusal shows with the panel's prefix and leaves the recent list.
  p.rec.answer("text.insert", std::unexpected(EngineError::unavailable("text.insert", "no text insertion point")));
  p.click_at(p.cell(5, 10));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(text.insert {"raw":true,"text":"U"})"});
  EXPECT_EQ(p.app.ui_state.status.rfind("Glyphs: ", 0), 0u) << p.app.ui_state.status;
  EXPECT_NE(p.app.ui_state.status.find("no text insertion point"), std::string::npos) << p.app.ui_state.status;
  EXPECT_EQ(p.state().recent, (std::vector<char32_t>{U'A', U'+'}));
}

TEST(GlyphsPanel, AnUnreadableFaceListsNothing) {
  Panel p(false);
  p.frame();
  p.frame();
  EXPECT_FALSE(p.grid()) << "no height";
  EXPECT_TRUE(p.shown("0 glyphs \u2014 click to insert at the text cursor"));
  // Without a document the panel still browses the database's own faces.
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_TRUE(p.shown("0 glyphs \u2014 click to insert at the text cursor"));
}

TEST(GlyphsPanel, ALongListDrawsTheRowsInViewAndRendersInSteps) {
  Panel p;
  g::GridImages& images = g::grid_images(p.h.ctx());
  images.set_budget_ms(0);  // one step a frame
  p.frame();
  ASSERT_TRUE(p.grid());
  const Rect r = p.grid()->rect;
  EXPECT_TRUE(p.shown("1200 glyphs \u2014 click to insert at the text cursor"));
  // 9 columns beside the scroll bar, 134 rows, of which 320 points show.
  ASSERT_EQ(r.width(), 270.0f);
  const std::size_t rows = 134;
  EXPECT_EQ(r.height(), 30.0f * rows);
  EXPECT_EQ(images.steps(), 1u);
  const auto ops = p.recorded({0, 0});
  int images_drawn = 0, lines = 0;
  for (const auto& op : ops) {
    images_drawn += std::holds_alternative<RecordingPainter::Image>(op);
    lines += std::holds_alternative<RecordingPainter::Line>(op);
  }
  EXPECT_EQ(images_drawn, 1) << "the first band only";
  EXPECT_LE(lines, 8 + 12) << "the inner lines of the rows in view";
  for (int i = 0; i < 200 && images.steps() < rows; ++i) p.frame();
  EXPECT_EQ(images.steps(), rows) << "a step a frame until every row is rendered";
  const std::size_t steps = images.steps();
  p.frame();
  p.frame();
  EXPECT_EQ(images.steps(), steps) << "a held image is not rendered again";
}

// The count line under the grid stands at the start of the row: at the left, and under mirrored rows
// at the right end, as the grid above it does.
TEST(GlyphsPanel, TheCountLineStandsWhereTheRowsStart) {
  for (const bool mirrored : {false, true}) {
    Panel p;
    p.mirrored = mirrored;
    p.query("U+0041");
    p.frame();
    ASSERT_TRUE(p.grid()) << mirrored;
    const Rect grid = p.grid()->rect;
    const std::optional<WidgetRecord> line =
        p.h.find(WidgetRole::Label, "6 glyphs \u2014 click to insert at the text cursor");
    ASSERT_TRUE(line) << mirrored;
    ASSERT_LT(line->rect.width(), grid.width() - 10.0f) << "narrower than the row";
    if (mirrored) {
      EXPECT_NEAR(line->rect.max.x, grid.max.x, 1.0f);
    } else {
      EXPECT_NEAR(line->rect.min.x, grid.min.x, 1.0f);
    }
  }
}

// Under mirrored rows a grid taller than its area keeps its scrollbar at the left, the cells beside it,
// and a click on the bar's track scrolls it.
TEST(GlyphsPanel, AMirroredGridScrollsWithItsBarAtTheLeft) {
  Panel plain;
  plain.frame();
  plain.frame();
  ASSERT_TRUE(plain.grid());
  Panel p;
  p.mirrored = true;
  p.frame();
  p.frame();
  ASSERT_TRUE(p.grid());
  const Rect r = p.grid()->rect;
  const float bar = ImGui::GetStyle().ScrollbarSize;
  EXPECT_EQ(r.min.x, plain.grid()->rect.min.x + bar) << "the cells right of the bar";
  EXPECT_EQ(r.width(), plain.grid()->rect.width());
  p.click_at({r.min.x - bar * 0.5f, r.min.y + 300.0f});
  p.frame();
  ASSERT_TRUE(p.grid());
  EXPECT_LT(p.grid()->rect.min.y, r.min.y) << "a click on the bar's track scrolls";
}

// A press held still on the left bar's track leaves the grid where the press put it, however many
// frames pass before the release: the grid crept a pixel, or did not, with the frames a slow release
// took (the toolkit works the scroll out again from the pointer in each held frame, and the whole
// pixel it keeps could come out one less).
TEST(GlyphsPanel, ABarHeldStillKeepsTheScrollItsPressGave) {
  Panel p;
  p.mirrored = true;
  p.frame();
  p.frame();
  ASSERT_TRUE(p.grid());
  const Rect r = p.grid()->rect;
  const float bar = ImGui::GetStyle().ScrollbarSize;
  for (float down = 20.0f; down < 320.0f; down += 7.0f) {
    const Pos2 at{r.min.x - bar * 0.5f, r.min.y + down};
    p.h.move_to(at);
    p.frame();
    p.h.press(at);
    p.frame();
    ASSERT_TRUE(p.grid());
    const float pressed = p.grid()->rect.min.y;
    for (int held = 0; held < 3; ++held) {
      p.frame();
      EXPECT_EQ(p.grid()->rect.min.y, pressed) << down << " held " << held + 1;
    }
    p.h.release(at);
    p.frame();
    EXPECT_EQ(p.grid()->rect.min.y, pressed) << down << " released";
  }
}

TEST(GlyphsPanel, StepsGiveTheRenderersPixels) {
  Panel p(true, 2.0f);
  p.query("U+0041");
  // What the renderer draws of the list in one call.
  const fonts::ScopedFonts view = p.db.scoped(0);
  const std::vector<char32_t> list{U'+', U'0', U'1', U'4', U'A', U'U'};
  const Rendered whole = glyphs::glyph_grid(view, "DejaVu Sans", "Book", list, 10, 60, {0xf2, 0xf2, 0xf2, 255});
  ASSERT_EQ(whole.width, 600u);
  ASSERT_EQ(whole.height, 60u);
  const auto& textures = dynamic_cast<const MemoryTextures&>(p.h.ctx().textures());
  const auto ops = p.recorded({0, 0});
  const auto image = std::ranges::find_if(ops, [](const auto& op) { return std::holds_alternative<RecordingPainter::Image>(op); });
  ASSERT_NE(image, ops.end());
  const ColorImage* band = textures.image(std::get<RecordingPainter::Image>(*image).texture);
  ASSERT_TRUE(band);
  ASSERT_EQ(band->width, 600u) << "cells of 60 pixels at two pixels a point";
  ASSERT_EQ(band->height, 60u);
  std::size_t differ = 0, inked = 0;
  for (std::size_t i = 0; i < band->pixels.size(); ++i) {
    const Color32 c = band->pixels[i];
    differ += c.r != whole.pixels[i * 4] || c.g != whole.pixels[i * 4 + 1] || c.b != whole.pixels[i * 4 + 2] ||
              c.a != whole.pixels[i * 4 + 3];
    inked += c.a != 0;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(inked, 500u);
}

// Whether any pixel of row `row` of a band image (cells of `cell` pixels) has ink.
bool row_inked(const ColorImage& band, std::uint32_t row, std::uint32_t cell) {
  for (std::uint32_t y = row * cell; y < (row + 1) * cell && y < band.height; ++y) {
    for (std::uint32_t x = 0; x < band.width; ++x) {
      if (band.pixels[std::size_t(y) * band.width + x].a != 0) return true;
    }
  }
  return false;
}

TEST(GlyphsPanel, TheRowsInViewAreRenderedFirst) {
  Panel p;
  p.frame();
  const fonts::ScopedFonts view = p.db.scoped(0);
  const fonts::FaceRef face = view.face("DejaVu Sans", "Book");
  auto list = std::make_shared<const std::vector<char32_t>>(g::find_glyphs(g::listable(face->chars()), ""));
  g::GridImages images(p.h.ctx().textures());
  images.set_budget_ms(0);
  const g::GridKey key{"DejaVu Sans", "Book", 0, face->id(), "", 10, 30, Color32::from_gray(255)};
  std::vector<g::GridBand> bands;
  p.h.frame([&](Context& c, Rect) { bands = images.get(c, key, view, list, 40, 42); });
  ASSERT_EQ(bands.size(), 2u) << "120 rows in bands of 68";
  ASSERT_TRUE(bands[0].texture);
  EXPECT_EQ(bands[1].texture, TextureId{}) << "nothing rendered in the second band yet";
  const auto& textures = dynamic_cast<const MemoryTextures&>(p.h.ctx().textures());
  const auto inked = [&](std::uint32_t row) { return row_inked(*textures.image(bands[0].texture), row, 30); };
  EXPECT_TRUE(inked(40)) << "the first row in view first";
  EXPECT_FALSE(inked(41));
  EXPECT_FALSE(inked(0));
  p.h.frame([&](Context& c, Rect) { bands = images.get(c, key, view, list, 40, 42); });
  EXPECT_TRUE(inked(41));
  EXPECT_FALSE(inked(0));
  p.h.frame([&](Context& c, Rect) { bands = images.get(c, key, view, list, 40, 42); });
  EXPECT_TRUE(inked(0)) << "the rows in view done, the rest from the top";
  EXPECT_FALSE(inked(1));
  EXPECT_EQ(images.steps(), 3u);
  EXPECT_FALSE(images.complete(key));
}

TEST(GlyphsPanel, ImagesAreKeptPerKeyAndFreedPastTheLimit) {
  Panel p;
  const auto& textures = dynamic_cast<const MemoryTextures&>(p.h.ctx().textures());
  g::GridImages& images = g::grid_images(p.h.ctx());
  p.query("U+0041");
  const std::size_t held = textures.size();
  const std::size_t steps = images.steps();
  p.query("U+0042");
  p.query("U+0041");
  EXPECT_EQ(images.size(), 2u);
  EXPECT_EQ(images.steps(), steps + 1) << "the first query's image is drawn again as it was";
  for (char c = 'C'; c <= 'Z'; ++c) p.query(std::string("U+00") + c);
  EXPECT_EQ(images.size(), g::kMaxGrids);
  EXPECT_LE(textures.size(), held + g::kMaxGrids) << "freed with their images";
}

}  // namespace glyphs_panel_test
}  // namespace qv::ui
