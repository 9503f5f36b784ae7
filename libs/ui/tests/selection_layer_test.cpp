// The selection layer as the recording painter sees it: table cells, the highlight and the caret in
// text, on a path, in a cell; the inverse-video picture of a range; and the outlines, ports, handles,
// anchors and thread lines of selected items. Compositions are made by hand where the geometry
// matters, by the session's cache where a real story does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <string>
#include <thread>

#include "base/tests/read_stream.hpp"
#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "kit/memory.hpp"
#include "tools/thread.hpp"
#include "ui/app.hpp"
#include "ui/canvas/inverse_highlight.hpp"
#include "ui/canvas/render_worker.hpp"
#include "ui/canvas/selection.hpp"
#include "ui/canvas/text_selection.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui::canvas {
namespace {

using Op = RecordingPainter::Op;
using compose::ComposedStory;
using compose::FrameText;
using compose::Line;
using compose::PlacedGlyph;

// ---- Fixtures ----

// `n` glyphs 10 points wide standing for one byte each, from `start`; the line 10 up and 3 down.
Line text_line(std::uint64_t start, std::uint64_t n, double baseline) {
  Line line;
  line.start = start;
  line.end = start + n;
  line.baseline = baseline;
  line.ascent = 10;
  line.descent = 3;
  line.right = 200;
  line.end_x = 10.0 * n;
  line.last_in_para = true;
  std::vector<PlacedGlyph> glyphs;
  for (std::uint64_t i = 0; i < n; ++i) {
    PlacedGlyph g;
    g.x = 10.0 * i;
    g.advance = 10;
    g.offset = i;
    g.len = 1;
    glyphs.push_back(g);
  }
  line.glyphs = std::move(glyphs);
  return line;
}

FrameText frame_of(ItemId id, std::vector<Line> lines) {
  FrameText f;
  f.frame = id;
  f.lines = std::move(lines);
  return f;
}

compose::ComposedRef composed(std::vector<FrameText> frames) {
  auto s = std::make_shared<ComposedStory>();
  s->frames = std::move(frames);
  s->run_styles.resize(1);
  return s;
}

// One 600 × 800 page; frames A over (100, 100)–(300, 200) and B over (100, 300)–(300, 400) of one
// story, on layer 1 (green); item 1 a rectangle, 2 an oval, 3 a group holding 4.
struct Scene {
  testing::Harness h;
  Session session;
  DesignApp app{session, Services{}};
  ItemId a, b;
  StoryId story;

  Scene() {
    Document doc;
    doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1", .color = {0, 200, 0}}};
    Spread s;
    Page page;
    page.width = 600;
    page.height = 800;
    s.pages = {page};
    layout_pages(s.pages);
    doc.spreads.push_back(share(std::move(s)));
    doc.next_id = 100;
    const auto made = doc.add_text_frame(SpreadRef::doc(0), {100, 100, 300, 200}, LayerId{1}, "Hello world", ParaFormat{});
    a = made->first;
    story = made->second;
    b = doc.add_text_frame(SpreadRef::doc(0), {100, 300, 300, 400}, LayerId{1}, "", ParaFormat{})->first;
    EXPECT_TRUE(doc.thread_keeping_story(a, b));
    session.add_document(DocState(std::move(doc), std::nullopt));
  }
  DocState& state() { return *session.active_doc(); }
  const Document& doc() { return *state().document; }
  void edit(const std::function<void(Document&)>& change) {
    Document d = *state().document;
    change(d);
    state().document = std::make_shared<const Document>(std::move(d));
    ++state().revision;
  }
  tools::CanvasLayout layout() { return tools::CanvasLayout::make(doc(), false); }

  // One frame drawing `body` through a recording painter; the view maps canvas points 1:1 to the
  // screen, canvas (0, 0) at screen (400, 0).
  RecordingPainter draw(const std::function<void(const TextPaint&)>& body, double dt = 1.0 / 60.0) {
    RecordingPainter p;
    const tools::CanvasLayout l = layout();
    const Xf xf{{-400, 0}, {0, 0}, 1, {700, 450}, 0};
    h.frame(
        [&](Context& ctx, Rect) {
          ClipScope clip(p, {{0, 0}, {1400, 900}});
          body(TextPaint{ctx, p, xf, doc(), l.slots, &state()});
        },
        dt);
    return p;
  }
  // The screen point of a spread point (the page is centred on the spine: canvas x = x − 300).
  static Pos2 screen(Point spread) { return {static_cast<float>(spread.x - 300 + 400), static_cast<float>(spread.y)}; }
};

template <class T>
std::vector<const T*> ops_of(const RecordingPainter& p) {
  std::vector<const T*> out;
  for (const Op& op : p.ops()) {
    if (const T* t = std::get_if<T>(&op)) out.push_back(t);
  }
  return out;
}
std::size_t fills(const RecordingPainter& p, Color32 colour) {
  std::size_t n = 0;
  for (const auto* poly : ops_of<RecordingPainter::Polygon>(p)) n += poly->fill == colour;
  return n;
}
std::size_t caret_lines(const RecordingPainter& p) {
  std::size_t n = 0;
  for (const auto* l : ops_of<RecordingPainter::Line>(p)) n += l->stroke.color == kCaret;
  return n;
}

// ---- Text selection and caret ----

// Owners of a cell range are filled once per placement, repeats too; a merged cell once; another
// table's cells and another story's cell selection are left alone.
TEST(TextSelection, SelectedCells) {
  Scene t;
  t.edit([&](Document& d) {
    std::uint64_t next = 1000;
    Table table = Table::new_(1, 2, 3, 0, 0, 300);
    ASSERT_TRUE(table.merge({0, 0, 0, 1}, next));
    d.story_mut(t.story)->tables.edit()[1] = share(std::move(table));
  });
  const auto cell = [](std::uint64_t row, std::uint64_t col, bool repeated = false) {
    compose::table::PlacedCell c;
    c.row = row;
    c.col = col;
    c.rect = {10.0 * col, 10.0 * row, 10.0 * col + 10, 10.0 * row + 10};
    c.repeated = repeated;
    return c;
  };
  FrameText fa = frame_of(t.a, {});
  compose::table::TableFrag frag;
  frag.table = 1;
  frag.cells = {cell(0, 0), cell(0, 2), cell(1, 0), cell(1, 1), cell(1, 2)};
  compose::table::TableFrag other;
  other.table = 2;
  other.cells = {cell(0, 0), cell(1, 1)};
  fa.tables = {frag, other};
  FrameText fb = frame_of(t.b, {});
  compose::table::TableFrag repeat;
  repeat.table = 1;
  repeat.cells = {cell(0, 0, true)};
  fb.tables = {repeat};
  const compose::ComposedRef story = composed({fa, fb});

  const struct {
    CellRange range;
    std::size_t filled;
  } cases[] = {
      {{0, 0, 1, 2}, 6},  // the merged cell, (0, 2) and row 1, and the repeat of the merged cell
      {{0, 1, 0, 1}, 2},  // inside the merged cell: its owner, in both placements
      {{1, 1, 1, 1}, 1},  // one owner, compared directly
      {{5, 5, 6, 6}, 0},  // outside the grid
  };
  const TextSel text{t.story, 0, 0, std::nullopt, std::nullopt};
  for (const auto& c : cases) {
    const RecordingPainter p = t.draw([&](const TextPaint& paint) {
      draw_text_selection_on(paint, *story, text, TableSel{t.story, 1, c.range});
    });
    EXPECT_EQ(fills(p, kCellFill), c.filled) << c.range.r0 << "," << c.range.c0;
    EXPECT_EQ(p.ops().size(), c.filled + 2) << "only the fills inside the clip";
  }
  // A cell selection of another story: the text selection draws as usual (its frames' outlines).
  const RecordingPainter p = t.draw([&](const TextPaint& paint) {
    draw_text_selection_on(paint, *story, text, TableSel{StoryId{999}, 1, {0, 0, 1, 2}});
  });
  EXPECT_EQ(fills(p, kCellFill), 0u);
  EXPECT_EQ(ops_of<RecordingPainter::Polyline>(p).size(), 2u);
}

// Which part of each line a range collects: from a line's end only its end mark, to a line's end
// no end mark, an empty paragraph inside the range its mark; glyphs standing for text only.
TEST(TextSelection, RangesAtLineEnds) {
  FrameText frame = frame_of(ItemId{1}, {text_line(0, 5, 20), text_line(5, 5, 40), text_line(10, 0, 60), text_line(10, 5, 80)});
  const struct {
    std::uint64_t lo, hi;
    std::vector<std::pair<double, double>> quads;  // x extents
    std::size_t glyphs;
  } cases[] = {
      {5, 8, {{50, 53}, {0, 30}}, 3},           // starts at line 0's end: its mark only
      {2, 5, {{20, 50}}, 3},                    // ends at line 0's end: no mark
      {7, 12, {{20, 50}, {0, 3}, {0, 20}}, 5},  // through the empty line: its mark
  };
  for (const auto& c : cases) {
    HighlightFrame h;
    collect_highlight(frame, c.lo, c.hi, h);
    ASSERT_EQ(h.quads.size(), c.quads.size()) << c.lo << ".." << c.hi;
    for (std::size_t i = 0; i < c.quads.size(); ++i) {
      EXPECT_NEAR(std::fmin(h.quads[i][0].x, h.quads[i][1].x), c.quads[i].first, 1e-9) << c.lo << ".." << c.hi;
      EXPECT_NEAR(std::fmax(h.quads[i][0].x, h.quads[i][1].x), c.quads[i].second, 1e-9) << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(h.glyphs.size(), c.glyphs) << c.lo << ".." << c.hi;
  }
  // A drop cap lights up its full height for the selected drop-cap letters.
  Line capped = text_line(0, 5, 20);
  capped.drop_cap = compose::DropCap{{0, -30, 20, 20}, 2, 20};
  HighlightFrame h;
  collect_highlight(frame_of(ItemId{1}, {capped}), 1, 4, h);
  ASSERT_EQ(h.quads.size(), 2u);
  EXPECT_EQ(h.quads[1][0], (Point{10, -30}));
  EXPECT_EQ(h.quads[1][2], (Point{20, 20}));
}

TEST(TextSelection, PathSlices) {
  const struct {
    double width;
    int slices;
  } cases[] = {{9, 5}, {1, 1}, {10'000, 2000}, {0, 1}, {NAN, 1}, {-9, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(path_slices({Point{0, 0}, Point{c.width, 0}, Point{c.width, 10}, Point{0, 10}}), c.slices) << c.width;
  }
}

// A frame set on a 45° path: its highlight slices and its caret both follow the path's direction.
TEST(TextSelection, OnAPath) {
  Scene t;
  t.edit([&](Document& d) {
    Item* item = d.item_mut(t.a);
    item->path.subpaths = {SubPath{{Anchor::corner({100, 100}), Anchor::corner({300, 300})}, false}};
    item->xf = Affine::identity();
    item->content.text()->options.path = PathType{};
  });
  const compose::ComposedRef story = composed({frame_of(t.a, {text_line(0, 5, 0)})});
  // Ten points of text give five slices, fifty give 25.
  const RecordingPainter range = t.draw([&](const TextPaint& paint) {
    draw_text_selection_on(paint, *story, TextSel{t.story, 1, 2, std::nullopt, std::nullopt}, std::nullopt);
  });
  EXPECT_EQ(fills(range, kSoftHighlight), 5u);
  const RecordingPainter wide = t.draw([&](const TextPaint& paint) {
    draw_text_selection_on(paint, *story, TextSel{t.story, 0, 5, std::nullopt, std::nullopt}, std::nullopt);
  });
  EXPECT_EQ(fills(wide, kSoftHighlight), 25u);
  EXPECT_EQ(ops_of<RecordingPainter::Image>(wide).size(), 0u) << "no inverse video on a path";

  const RecordingPainter caret = t.draw(
      [&](const TextPaint& paint) {
        draw_text_selection_on(paint, *story, TextSel{t.story, 2, 2, std::nullopt, std::nullopt}, std::nullopt);
      },
      1.3);
  std::vector<const RecordingPainter::Line*> lines = ops_of<RecordingPainter::Line>(caret);
  ASSERT_EQ(lines.size(), 1u);
  const Vec2 d = lines[0]->b - lines[0]->a;
  EXPECT_NEAR(std::hypot(d.x, d.y), 13, 1e-3);
  EXPECT_NEAR(d.x, -d.y, 1e-3) << "across a 45° path";
}

// A range over a whole thread is pictured where it shows: a frame cut by the canvas's edge still
// gives its part, one wholly off the canvas none.
TEST(TextSelection, ARangeOverTheThreadIsPicturedWhereItShows) {
  Scene t;
  // On the screen the first frame's line lies from 10 to 23, the second's from 210 to 223.
  const compose::ComposedRef story =
      composed({frame_of(t.a, {text_line(0, 5, 20)}), frame_of(t.b, {text_line(5, 6, 220)})});
  struct Case {
    float clip_bottom;
    float image_bottom;  // the picture's lower edge: the second frame's line, the clip's, or the first's
  };
  for (const Case c : {Case{900, 223}, Case{215, 215}, Case{150, 23}}) {
    const RecordingPainter p = t.draw([&](const TextPaint& paint) {
      ClipScope clip(paint.painter, {{0, 0}, {1400, c.clip_bottom}});
      draw_text_selection_on(paint, *story, TextSel{t.story, 0, 11, std::nullopt, std::nullopt}, std::nullopt);
    });
    const std::vector<const RecordingPainter::Image*> images = ops_of<RecordingPainter::Image>(p);
    ASSERT_EQ(images.size(), 1u) << c.clip_bottom;
    EXPECT_NEAR(images[0]->rect.min.y, 10, 1) << c.clip_bottom;
    EXPECT_NEAR(images[0]->rect.max.y, c.image_bottom, 1) << c.clip_bottom;
  }
}

// A caret blinks on the GUI clock and asks for a frame 330 ms on either way; every frame of the
// story is outlined in its layer's colour at 60 %.
TEST(TextSelection, CaretBlinksAndFramesAreOutlined) {
  Scene t;
  const compose::ComposedRef story = composed({frame_of(t.a, {text_line(0, 5, 20)}), frame_of(t.b, {text_line(5, 6, 20)})});
  const TextSel caret{t.story, 3, 3, std::nullopt, std::nullopt};
  const auto at = [&](double dt) {
    return t.draw([&](const TextPaint& paint) { draw_text_selection_on(paint, *story, caret, std::nullopt); }, dt);
  };
  const RecordingPainter hidden = at(0.7);  // ⌊1.12⌋ = 1
  EXPECT_EQ(caret_lines(hidden), 0u);
  ASSERT_TRUE(t.h.last_output().repaint_after);
  EXPECT_NEAR(*t.h.last_output().repaint_after, 0.33, 1e-9);
  const RecordingPainter shown = at(0.6);  // t = 1.3: ⌊2.08⌋ = 2
  ASSERT_EQ(caret_lines(shown), 1u);
  const auto* line = ops_of<RecordingPainter::Line>(shown)[0];
  // A frame's text coordinates are its spread's (the frame's transform is the identity).
  EXPECT_EQ(line->a, Scene::screen({30, 10}));
  EXPECT_EQ(line->b, Scene::screen({30, 23}));
  EXPECT_NEAR(*t.h.last_output().repaint_after, 0.33, 1e-9);
  const std::vector<const RecordingPainter::Polyline*> outlines = ops_of<RecordingPainter::Polyline>(shown);
  ASSERT_EQ(outlines.size(), 2u);
  for (const auto* o : outlines) EXPECT_EQ(o->stroke.color, Color32::from_rgba_premultiplied(0, 120, 0, 153));
  // An offset composition cannot place: no caret and no repaint asked.
  (void)at(1.0);
  const RecordingPainter lost = t.draw([&](const TextPaint& paint) {
    draw_text_selection_on(paint, *story, TextSel{t.story, 500, 500, std::nullopt, std::nullopt}, std::nullopt);
  });
  EXPECT_EQ(caret_lines(lost), 0u);
  EXPECT_FALSE(t.h.last_output().repaint_after);
  // Items on a layer the document lacks are outlined in the default blue.
  t.edit([&](Document& d) { d.layers[0].id = LayerId{9}; });
  EXPECT_EQ(text_outline_colour(t.doc(), *t.doc().item(t.a)), kDefaultTextOutline);
}

// A range in a table cell placed twice takes the placement that is not a repeat, even when the
// repeat comes first; the caret in a cell stands where cell_caret puts it.
TEST(TextSelection, InATableCell) {
  Scene t;
  const compose::ComposedRef cell_text = composed({frame_of(ItemId{}, {text_line(0, 5, 10)})});
  const auto placed = [&](Point origin, bool repeated) {
    compose::table::PlacedCell c;
    c.row = 1;
    c.col = 2;
    c.rect = {origin.x, origin.y, origin.x + 60, origin.y + 20};
    c.origin = origin;
    c.text = cell_text;
    c.repeated = repeated;
    return c;
  };
  FrameText fa = frame_of(t.a, {});
  // A header row repeated in one fragment, placed for good in the next.
  compose::table::TableFrag first, second;
  first.table = second.table = 4;
  first.cells = {placed({0, 0}, true)};
  second.cells = {placed({20, 50}, false)};
  fa.tables = {first, second};
  const compose::ComposedRef story = composed({fa});
  const RecordingPainter p = t.draw([&](const TextPaint& paint) {
    draw_text_selection_on(paint, *story, TextSel{t.story, 1, 3, std::nullopt, CellAddr{4, 1, 2}}, std::nullopt);
  });
  const std::vector<const RecordingPainter::Polygon*> polys = ops_of<RecordingPainter::Polygon>(p);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->fill, kSoftHighlight);
  // The cell's text starts at (20, 50) in the frame's text coordinates (its spread's).
  EXPECT_EQ(polys[0]->points[0], Scene::screen({20 + 10, 50 + 10 - 10}));
  EXPECT_TRUE(ops_of<RecordingPainter::Polyline>(p).empty()) << "no frame outlines inside a cell";
  const RecordingPainter c = t.draw(
      [&](const TextPaint& paint) {
        draw_text_selection_on(paint, *story, TextSel{t.story, 2, 2, std::nullopt, CellAddr{4, 1, 2}}, std::nullopt);
      },
      1.3);
  ASSERT_EQ(caret_lines(c), 1u);
  EXPECT_EQ(ops_of<RecordingPainter::Line>(c)[0]->a, Scene::screen({20 + 20, 50}));
}

// A caret in a footnote of a real composed story stands upright in the placed note's line at the
// foot of frame A, where the note's own text puts it; a note placed nowhere draws none.
TEST(TextSelection, InAFootnote) {
  const std::vector<std::string> folders{"/usr/share/fonts/truetype/dejavu"};
  (void)fonts::FontDb::global().scan_folders(folders);
  Scene t;
  std::uint64_t note_id = 0;
  t.edit([&](Document& d) {
    Story* story = d.story_mut(t.story);
    ParaFormat format;
    format.chars.edit().font_family = std::string("DejaVu Sans");
    format.chars.edit().size = 12.0;
    Story fresh = Story::with_text(t.story, "Hello world", format);
    fresh.frames = story->frames;
    note_id = fresh.insert_note(5, "Footnote text", format);
    *story = std::move(fresh);
  });
  compose::cache::Cache cache;
  const compose::ComposedRef story = cache.get(t.doc(), t.story);
  ASSERT_TRUE(story && !story->frames.empty());
  ASSERT_EQ(story->frames[0].notes.size(), 1u);
  const compose::PlacedNote& note = story->frames[0].notes[0];
  ASSERT_TRUE(note.composed && !note.composed->frames.empty() && !note.composed->frames[0].lines.empty());
  const Line& line = note.composed->frames[0].lines[0];
  ASSERT_GT(note.origin.y, 150) << "the note stands at the foot of frame A";
  const double top = note.origin.y + line.baseline - line.ascent, bottom = note.origin.y + line.baseline + line.descent;

  const struct {
    const char* name;
    std::uint64_t key, offset;
    bool drawn;
  } cases[] = {
      {"footnote caret", note_id, 0, true},
      {"footnote caret after its text", note_id, 13, true},
      {"footnote placed nowhere", note_id + 100, 0, false},
  };
  for (const auto& c : cases) {
    const RecordingPainter p = t.draw(
        [&](const TextPaint& paint) {
          draw_text_selection_on(paint, *story, TextSel{t.story, c.offset, c.offset, std::nullopt, CellAddr::footnote(c.key)},
                                 std::nullopt);
        },
        1.3);
    if (!c.drawn) {
      EXPECT_EQ(caret_lines(p), 0u) << c.name;
      continue;
    }
    ASSERT_EQ(caret_lines(p), 1u) << c.name;
    const RecordingPainter::Line* caret = ops_of<RecordingPainter::Line>(p)[0];
    const double x = note.origin.x + compose::caret_x(line, c.offset);
    EXPECT_NEAR(caret->a.x, Scene::screen({x, 0}).x, 0.01) << c.name;
    EXPECT_EQ(caret->a.x, caret->b.x) << c.name << ": upright";
    EXPECT_NEAR(caret->a.y, top, 0.01) << c.name;
    EXPECT_NEAR(caret->b.y, bottom, 0.01) << c.name;
    EXPECT_GE(caret->a.x, Scene::screen({note.rect.x0, 0}).x) << c.name;
    EXPECT_LE(caret->a.x, Scene::screen({note.rect.x1, 0}).x) << c.name;
    EXPECT_GE(caret->a.y, note.rect.y0 - 0.01) << c.name;
    EXPECT_LE(caret->b.y, note.rect.y1 + 0.01) << c.name;
  }
}

// ---- The inverse highlight ----

TEST(InverseHighlight, ComponentsAndPlacement) {
  const struct {
    float c;
    int inverse;
  } components[] = {{0, 255}, {1, 0}, {0.5f, 127}, {-1, 255}, {2, 0}, {NAN, 255}};
  for (const auto& c : components) EXPECT_EQ(inverse_component(c.c), c.inverse) << c.c;

  // At 2 pixels a point, 10.3 … 20.2 is widened to 10.0 … 20.5: 21 pixels.
  const std::optional<InversePlacement> at = inverse_placement({{10.3f, 5}, {20.2f, 6}}, 2, 8192);
  ASSERT_TRUE(at);
  EXPECT_FLOAT_EQ(at->screen.min.x, 10.0f);
  EXPECT_FLOAT_EQ(at->screen.max.x, 20.5f);
  EXPECT_EQ(at->width, 21u);
  EXPECT_EQ(at->height, 2u);
  // Past the cap (the smaller of 8192 and the graphics layer's limit) the picture is capped, the
  // rectangle keeps its size; a box without area draws nothing.
  const std::optional<InversePlacement> huge = inverse_placement({{0, 0}, {40'000, 0.1f}}, 1, 4096);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->width, 4096u);
  EXPECT_EQ(huge->height, 1u);
  EXPECT_FLOAT_EQ(huge->screen.max.x, 40'000);
  EXPECT_FALSE(inverse_placement({{5, 5}, {5, 9}}, 1, 8192));
  EXPECT_FALSE(inverse_placement({{NAN, 5}, {9, 9}}, 1, 8192));
}

// Real glyphs from Debian's DejaVu Sans: black text turns white, red text cyan, text whose fill does
// not resolve stays a black box; a skewed run leans right; the picture is kept while its key holds.
struct GlyphScene : Scene {
  fonts::FaceRef face;
  GlyphScene() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<std::uint8_t> bytes = ::qv::test::read_stream_bytes(in);
    auto faces = fonts::load_faces_from_bytes(bytes);
    if (faces && !faces->empty()) face = faces->front();
    edit([](Document& d) {
      d.swatches.push_back(Swatch{"Black", SwatchValue{SwatchValue::Color{Color::rgb(0, 0, 0)}}});
      d.swatches.push_back(Swatch{"Red", SwatchValue{SwatchValue::Color{Color::rgb(1, 0, 0)}}});
    });
  }
  // Three 40-point "I"s in frame A: black, red, and in a swatch the document lacks; glyph 0 skewed.
  compose::ComposedRef glyphs_story(double skew) const {
    Line line = text_line(0, 3, 50);
    line.ascent = 40;
    line.descent = 10;
    std::vector<PlacedGlyph> glyphs(line.glyphs.begin(), line.glyphs.end());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      glyphs[i].face = face;
      glyphs[i].gid = face->glyph_for(U'I');
      glyphs[i].sx = glyphs[i].sy = 40 / face->units_per_em();
      glyphs[i].x = 40.0 * i;
      glyphs[i].advance = 40;
      glyphs[i].style = static_cast<std::uint32_t>(i);
    }
    line.glyphs = std::move(glyphs);
    line.end_x = 120;
    auto s = std::make_shared<ComposedStory>();
    s->frames = {frame_of(a, {line})};
    s->run_styles.resize(3);
    s->run_styles[0].fill = "Black";
    s->run_styles[0].skew = skew;
    s->run_styles[1].fill = "Red";
    s->run_styles[2].fill = "Nope";
    return s;
  }
};

struct Picture {
  const ColorImage* image = nullptr;
  Rect rect;
  Color32 at(int x, int y) const { return image->pixels[std::size_t(y) * image->width + std::size_t(x)]; }
};

Picture picture_of(GlyphScene& t, const RecordingPainter& p) {
  const std::vector<const RecordingPainter::Image*> images = ops_of<RecordingPainter::Image>(p);
  if (images.size() != 1) return {};
  auto& textures = dynamic_cast<MemoryTextures&>(t.h.ctx().textures());
  return {textures.image(images[0]->texture), images[0]->rect};
}

TEST(InverseHighlight, GlyphsInTheInverseOfTheirFill) {
  GlyphScene t;
  ASSERT_TRUE(t.face);
  const compose::ComposedRef story = t.glyphs_story(0);
  const auto draw = [&](std::uint64_t lo, std::uint64_t hi) {
    t.edit([&](Document&) {});
    t.state().selection.text = TextSel{t.story, lo, hi, std::nullopt, std::nullopt};
    return t.draw([&](const TextPaint& paint) {
      draw_text_selection_on(paint, *story, *t.state().selection.text, std::nullopt);
    });
  };
  const RecordingPainter p = draw(0, 3);
  const Picture pic = picture_of(t, p);
  ASSERT_TRUE(pic.image);
  EXPECT_EQ(pic.image->width, 120u);
  EXPECT_EQ(pic.image->height, 50u);
  // Count colours in each glyph's cell: white in the first, cyan in the second, none in the third.
  const auto count = [&](int cell, Color32 c) {
    int n = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = cell * 40; x < cell * 40 + 40; ++x) n += pic.at(x, y) == c;
    }
    return n;
  };
  EXPECT_GT(count(0, Color32::white()), 60);
  EXPECT_GT(count(1, Color32::from_rgb(0, 255, 255)), 60);
  EXPECT_EQ(count(2, Color32::black()), 40 * 50) << "an unresolved fill leaves its area black";
  EXPECT_EQ(count(0, Color32::transparent()), 0) << "the quad covers its cell";
}

TEST(InverseHighlight, SkewLeansTheOutline) {
  GlyphScene t;
  ASSERT_TRUE(t.face);
  const compose::ComposedRef story = t.glyphs_story(12);
  t.state().selection.text = TextSel{t.story, 0, 1, std::nullopt, std::nullopt};
  const Picture pic = picture_of(t, t.draw([&](const TextPaint& paint) {
    draw_text_selection_on(paint, *story, *t.state().selection.text, std::nullopt);
  }));
  ASSERT_TRUE(pic.image);
  // The mean x of the white pixels of a row, high and low on the "I" (cap height about 29 points
  // above the baseline at y = 40 of the picture).
  const auto mean_x = [&](int y) {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < static_cast<int>(pic.image->width); ++x) {
      if (pic.at(x, y) == Color32::white()) {
        sum += x;
        ++n;
      }
    }
    return n ? sum / n : NAN;
  };
  const double lean = (mean_x(15) - mean_x(35)) / 20.0;
  EXPECT_NEAR(lean, std::tan(12 * std::numbers::pi / 180), 0.06);
}

TEST(InverseHighlight, KeptWhileItsKeyHolds) {
  GlyphScene t;
  ASSERT_TRUE(t.face);
  const compose::ComposedRef story = t.glyphs_story(0);
  t.state().selection.text = TextSel{t.story, 0, 2, std::nullopt, std::nullopt};
  const auto draw = [&](const Xf* view = nullptr) {
    RecordingPainter p;
    const tools::CanvasLayout l = t.layout();
    const Xf xf = view ? *view : Xf{{-400, 0}, {0, 0}, 1, {700, 450}, 0};
    t.h.frame([&](Context& ctx, Rect) {
      ClipScope clip(p, {{0, 0}, {1400, 900}});
      draw_text_selection_on(TextPaint{ctx, p, xf, t.doc(), l.slots, &t.state()}, *story, *t.state().selection.text,
                             std::nullopt);
    });
    return p;
  };
  const auto cached = [&] { return t.h.ctx().memory().get_temp<InverseCache>(inverse_cache_id()); };
  auto& textures = dynamic_cast<MemoryTextures&>(t.h.ctx().textures());
  (void)draw();
  const std::optional<InverseCache> first = cached();
  ASSERT_TRUE(first);
  const ColorImage* before = textures.image(first->texture);
  ASSERT_TRUE(before);
  (void)draw();
  EXPECT_EQ(cached()->texture, first->texture) << "an unchanged key renders nothing";
  // Other ends with the same counts give another key; so does an edit.
  t.state().selection.text = TextSel{t.story, 2, 0, std::nullopt, std::nullopt};
  (void)draw();
  EXPECT_NE(cached()->key, first->key);
  EXPECT_FALSE(textures.image(first->texture)) << "the old texture is released";
  const std::uint64_t reversed = cached()->key;
  t.edit([](Document&) {});
  (void)draw();
  EXPECT_NE(cached()->key, reversed);
  EXPECT_EQ(textures.size(), 1u);
  // Scrolled out of the clip: nothing drawn and the cache kept.
  const InverseCache kept = *cached();
  const Xf away{{5000, 0}, {0, 0}, 1, {700, 450}, 0};
  const RecordingPainter out = draw(&away);
  EXPECT_TRUE(ops_of<RecordingPainter::Image>(out).empty());
  EXPECT_EQ(cached()->key, kept.key);
  EXPECT_EQ(cached()->texture, kept.texture);
  // Without a document state nothing is drawn.
  RecordingPainter none;
  const tools::CanvasLayout l = t.layout();
  const Xf xf{{-400, 0}, {0, 0}, 1, {700, 450}, 0};
  t.h.frame([&](Context& ctx, Rect) {
    draw_text_selection_on(TextPaint{ctx, none, xf, t.doc(), l.slots, nullptr}, *story, *t.state().selection.text,
                           std::nullopt);
  });
  EXPECT_TRUE(ops_of<RecordingPainter::Image>(none).empty());
}

// A highlight of more glyphs than a frame rasterises is made on the render worker after an edit,
// while the picture from before stays where it was drawn; the worker's picture, once a frame takes it
// in, is the one the frame itself would have made. One made for another view is not shown meanwhile.
TEST(InverseHighlight, LargeOneMadeOnTheWorker) {
  GlyphScene t;
  ASSERT_TRUE(t.face);
  // 30 lines of 40 ten-point "I"s in frame A, all black.
  std::vector<Line> lines;
  for (std::uint64_t k = 0; k < 30; ++k) {
    Line line = text_line(k * 40, 40, 12.0 * (k + 1));
    std::vector<PlacedGlyph> glyphs(line.glyphs.begin(), line.glyphs.end());
    for (PlacedGlyph& g : glyphs) {
      g.face = t.face;
      g.gid = t.face->glyph_for(U'I');
      g.sx = g.sy = 10 / t.face->units_per_em();
      g.style = 0;
    }
    line.glyphs = std::move(glyphs);
    lines.push_back(std::move(line));
  }
  auto many = std::make_shared<ComposedStory>();
  many->frames = {frame_of(t.a, std::move(lines))};
  many->run_styles.resize(1);
  many->run_styles[0].fill = "Black";
  const compose::ComposedRef story = many;
  std::optional<render_worker::Worker> worker = render_worker::Worker::spawn(RepaintHandle());
  ASSERT_TRUE(worker);
  const auto draw = [&](render_worker::Worker* on, const Xf& xf) {
    RecordingPainter p;
    const tools::CanvasLayout l = t.layout();
    t.h.frame([&](Context& ctx, Rect) {
      ClipScope clip(p, {{0, 0}, {1400, 900}});
      TextPaint paint{ctx, p, xf, t.doc(), l.slots, &t.state()};
      paint.worker = on;
      draw_text_selection_on(paint, *story, *t.state().selection.text, std::nullopt, SIZE_MAX,
                             ShownText{nullptr, false, std::nullopt, story});
    });
    return p;
  };
  const Xf view{{-400, 0}, {0, 0}, 1, {700, 450}, 0};
  const auto cached = [&] { return t.h.ctx().memory().get_temp<InverseCache>(inverse_cache_id()); };
  auto& textures = dynamic_cast<MemoryTextures&>(t.h.ctx().textures());
  const auto pixels_of = [&](TextureId id) {
    const ColorImage* image = textures.image(id);
    return image ? image->pixels : std::vector<Color32>{};
  };
  t.state().selection.text = TextSel{t.story, 0, 1200, std::nullopt, std::nullopt};
  (void)draw(worker ? &*worker : nullptr, view);
  const std::optional<InverseCache> first = cached();
  ASSERT_TRUE(first && first->texture);
  EXPECT_FALSE(inverse_highlight_pending(t.h.ctx())) << "with no picture before it, the frame makes its own";

  // An edit: the old picture is drawn while the worker makes the new one.
  t.edit([](Document&) {});
  const RecordingPainter meanwhile = draw(&*worker, view);
  const std::vector<const RecordingPainter::Image*> shown = ops_of<RecordingPainter::Image>(meanwhile);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->texture, first->texture);
  for (int i = 0; i < 2000 && inverse_highlight_pending(t.h.ctx()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(inverse_highlight_pending(t.h.ctx()));
  (void)draw(&*worker, view);
  const std::optional<InverseCache> made = cached();
  ASSERT_TRUE(made && made->texture);
  EXPECT_NE(made->texture, first->texture);
  EXPECT_NE(made->key, first->key);
  EXPECT_FALSE(textures.image(first->texture)) << "the old texture is released";
  const std::vector<Color32> from_worker = pixels_of(made->texture);
  // The same key made in the frame: the same pixels.
  t.h.ctx().memory().insert_temp(inverse_cache_id(), InverseCache{});
  (void)draw(nullptr, view);
  EXPECT_EQ(pixels_of(cached()->texture), from_worker);

  // Another view: the picture from before no longer stands where it was drawn, so the frame makes it.
  t.edit([](Document&) {});
  const Xf scrolled{{-380, 0}, {0, 0}, 1, {700, 450}, 0};
  (void)draw(&*worker, scrolled);
  EXPECT_FALSE(inverse_highlight_pending(t.h.ctx()));
  EXPECT_FALSE(cached()->job);
}

// Real scripts set in Debian's fonts: an Arabic word, a Hebrew and Latin line, vertical Japanese, each
// selected whole. Every selected glyph's box lies inside the highlight's quads, and the inverted
// picture draws nothing outside them.
TEST(InverseHighlight, RealScripts) {
  const std::vector<std::string> folders{"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/noto",
                                         "/usr/share/fonts/opentype/noto"};
  (void)fonts::FontDb::global().scan_folders(folders);
  const struct {
    const char* name;
    const char* family;
    std::string text;
    bool rtl, vertical;
  } cases[] = {
      {"Arabic", "Noto Sans Arabic", "\u0645\u0631\u062d\u0628\u0627", true, false},
      {"Hebrew and Latin", "DejaVu Sans", "\u05e9\u05dc\u05d5\u05dd world \u05e2\u05d5\u05dc\u05dd", false, false},
      {"vertical Japanese", "Noto Sans CJK JP", "\u7e26\u66f8\u304d\u306e\u65e5\u672c\u8a9e", false, true},
  };
  for (const auto& c : cases) {
    Scene t;
    t.edit([&](Document& d) {
      d.swatches.push_back(Swatch{"Black", SwatchValue{SwatchValue::Color{Color::rgb(0, 0, 0)}}});
      Story* story = d.story_mut(t.story);
      ParaFormat format;
      format.chars.edit().font_family = std::string(c.family);
      format.chars.edit().size = 24.0;
      format.chars.edit().fill = std::string("Black");
      if (c.rtl) format.para.edit().direction = attrs::TextDirection::rightToLeft;
      Story fresh = Story::with_text(t.story, c.text, format);
      fresh.frames = story->frames;
      fresh.vertical = c.vertical;
      *story = std::move(fresh);
    });
    compose::cache::Cache cache;
    const compose::ComposedRef story = cache.get(t.doc(), t.story);
    ASSERT_TRUE(story && !story->frames.empty() && !story->frames[0].lines.empty()) << c.name;
    HighlightFrame h;
    collect_highlight(story->frames[0], 0, c.text.size(), h);
    ASSERT_FALSE(h.glyphs.empty()) << c.name;
    const auto inside = [&](Point p) {
      return std::any_of(h.quads.begin(), h.quads.end(), [&](const compose::Quad& q) {
        const double x0 = std::min({q[0].x, q[1].x, q[2].x, q[3].x}), x1 = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
        const double y0 = std::min({q[0].y, q[1].y, q[2].y, q[3].y}), y1 = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
        return p.x >= x0 - 0.01 && p.x <= x1 + 0.01 && p.y >= y0 - 0.01 && p.y <= y1 + 0.01;
      });
    };
    for (const auto& [k, g] : h.glyphs) {
      const Line& line = story->frames[0].lines[k];
      const PlacedGlyph& glyph = line.glyphs[g];
      const double mid = glyph.x + glyph.advance / 2;
      EXPECT_TRUE(inside({mid, line.baseline - line.ascent + 0.5}) && inside({mid, line.baseline + line.descent - 0.5}))
          << c.name << " glyph " << g << " of line " << k;
    }
    // The picture: nothing outside the quads' screen boxes (a pixel's width of smoothing allowed).
    t.state().selection.text = TextSel{t.story, 0, c.text.size(), std::nullopt, std::nullopt};
    const RecordingPainter p = t.draw([&](const TextPaint& paint) {
      draw_text_selection_on(paint, *story, *t.state().selection.text, std::nullopt);
    });
    const std::vector<const RecordingPainter::Image*> images = ops_of<RecordingPainter::Image>(p);
    ASSERT_EQ(images.size(), 1u) << c.name;
    const ColorImage* image = dynamic_cast<MemoryTextures&>(t.h.ctx().textures()).image(images[0]->texture);
    ASSERT_TRUE(image) << c.name;
    const std::optional<Affine> f = frame_canvas_xf(t.doc(), t.layout().slots, t.a);
    ASSERT_TRUE(f);
    std::vector<Rect> boxes;
    for (const compose::Quad& q : h.quads) {
      Rect b = Rect::nothing();
      for (const Point& corner : q) {
        const Pos2 sp = Scene::screen(f->apply(corner) + Point{300, 0});
        b = b.united({sp, sp});
      }
      boxes.push_back(b.expand(1));
    }
    std::size_t stray = 0, drawn = 0;
    for (std::uint32_t y = 0; y < image->height; ++y) {
      for (std::uint32_t x = 0; x < image->width; ++x) {
        if (image->pixels[std::size_t(y) * image->width + x].a == 0) continue;
        ++drawn;
        const Pos2 at = images[0]->rect.min + Vec2{x + 0.5f, y + 0.5f};
        stray += std::none_of(boxes.begin(), boxes.end(), [&](const Rect& b) { return b.contains(at); });
      }
    }
    EXPECT_GT(drawn, 0u) << c.name;
    EXPECT_EQ(stray, 0u) << c.name;
  }
}

// ---- The selection layer ----

struct LayerScene : Scene {
  LayerScene() {
    edit([](Document& d) {
      Item rect(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle({400, 100, 500, 150}));
      Item oval(ItemId{2}, LayerId{1}, Shape::oval, shapes::ellipse({400, 200, 500, 250}));
      Item member(ItemId{4}, LayerId{1}, Shape::rectangle, shapes::rectangle({400, 300, 450, 350}));
      Item group(ItemId{3}, LayerId{1}, Shape::group, PathData{});
      group.content = Content::Group(std::vector<Shared<Item>>{share(std::move(member))});
      Item picture(ItemId{5}, LayerId{1}, Shape::rectangle, shapes::rectangle({400, 500, 500, 600}));
      Graphic g;
      g.size = {50, 40};
      g.xf = Affine::translate(410, 510);
      picture.content = Content{g};
      Item path(ItemId{6}, LayerId{1}, Shape::path, PathData{});
      path.path.subpaths = {SubPath{{Anchor{{400, 700}, {400, 700}, {420, 680}, AnchorKind::Smooth}, Anchor::corner({500, 700})}, false}};
      Item* spread_items[] = {&rect, &oval, &group, &picture, &path};
      Spread s = *d.spreads[0];
      for (Item* i : spread_items) s.items.push_back(share(std::move(*i)));
      d.spreads[0] = share(std::move(s));
    });
  }
  std::optional<Rect> rect;
  RecordingPainter layer(std::vector<std::uint64_t> ids, std::string_view tool = "selection", bool content = false) {
    qv::Selection sel;
    for (const std::uint64_t id : ids) sel.items.push_back(ItemId{id});
    sel.content = content;
    return with(sel, tool);
  }
  RecordingPainter with(const qv::Selection& sel, std::string_view tool = "selection") {
    const tools::CanvasLayout l = layout();
    return draw([&](const TextPaint& paint) { rect = paint_selection_layer(app, paint, l, sel, tool, 1.0f); });
  }
};

std::size_t squares(const RecordingPainter& p, float half, Color32 fill) {
  std::size_t n = 0;
  for (const auto* r : ops_of<RecordingPainter::RectOp>(p)) {
    n += r->fill == fill && std::abs(r->rect.width() - 2 * half) < 1e-3f;
  }
  return n;
}

TEST(SelectionLayer, BoxHandlesAndLiveCorner) {
  LayerScene t;
  const struct {
    std::vector<std::uint64_t> ids;
    std::size_t handles, live_corners, grabbers;
  } cases[] = {
      {{1}, 8, 1, 0},     // a rectangle
      {{2}, 8, 0, 0},     // an oval
      {{3}, 8, 0, 0},     // a group with children
      {{5}, 8, 1, 2},     // a graphic frame: the content grabber's two rings
      {{1, 2}, 8, 0, 0},  // the box of two
  };
  for (const auto& c : cases) {
    const RecordingPainter p = t.layer(c.ids);
    EXPECT_EQ(squares(p, 3.25f, Color32::white()), c.handles) << c.ids[0];
    EXPECT_EQ(squares(p, 3.0f, kLiveCorner), c.live_corners) << c.ids[0];
    EXPECT_EQ(ops_of<RecordingPainter::Circle>(p).size(), c.grabbers) << c.ids[0];
    ASSERT_TRUE(t.rect) << c.ids[0];
  }
  EXPECT_EQ(*t.rect, (Rect{Scene::screen({400, 100}), Scene::screen({500, 250})}));
  EXPECT_EQ(squares(t.layer({1, 2}), 1.75f, Color32::from_rgb(0, 200, 0)), 1u);

  // A path tool with nothing selected draws nothing; with the path selected, its anchors and the one
  // handle that is off its point, and no box.
  EXPECT_TRUE(t.layer({}, "directSelection").ops().size() == 2);
  EXPECT_FALSE(t.rect);
  const RecordingPainter anchors = t.layer({6}, "pen");
  EXPECT_EQ(squares(anchors, 2.5f, Color32::white()), 2u);
  EXPECT_EQ(squares(anchors, 3.25f, Color32::white()), 0u);
  EXPECT_EQ(ops_of<RecordingPainter::Circle>(anchors).size(), 1u) << "a zero-length handle draws no dot";
  EXPECT_EQ(ops_of<RecordingPainter::Line>(anchors).size(), 1u);

  // The content box of a graphic selected directly.
  const RecordingPainter content = t.layer({5}, "selection", true);
  std::size_t boxes = 0;
  for (const auto* r : ops_of<RecordingPainter::RectOp>(content)) {
    if (r->stroke.color == kContentBox) {
      ++boxes;
      EXPECT_EQ(r->rect, (Rect{Scene::screen({410, 510}), Scene::screen({460, 550})}));
    }
  }
  EXPECT_EQ(boxes, 1u);
}

// A caret: no box and no handles, but the caret's frame is the selection's rectangle.
TEST(SelectionLayer, CaretPlacesTheRectangle) {
  LayerScene t;
  qv::Selection sel;
  sel.text = TextSel{t.story, 2, 2, t.b, std::nullopt};
  const RecordingPainter p = t.with(sel);
  EXPECT_EQ(squares(p, 3.25f, Color32::white()), 0u);
  ASSERT_TRUE(t.rect);
  EXPECT_EQ(*t.rect, (Rect{Scene::screen({100, 300}), Scene::screen({300, 400})}));
}

// Ports of a thread of three: the first frame's out port a triangle, the middle frame's in and out
// ports triangles, the last one's out port the red plus of overset text; an unthreaded frame's ports
// are empty; thread lines join the port centres.
TEST(SelectionLayer, PortsAndThreadLines) {
  LayerScene t;
  ItemId c, lone;
  t.edit([&](Document& d) {
    c = d.add_text_frame(SpreadRef::doc(0), {100, 500, 120, 510}, LayerId{1}, "", ParaFormat{})->first;
    ASSERT_TRUE(d.thread_keeping_story(t.b, c));
    lone = d.add_text_frame(SpreadRef::doc(0), {100, 600, 300, 700}, LayerId{1}, "", ParaFormat{})->first;
    Story* s = d.story_mut(t.story);
    std::string words;
    for (int i = 0; i < 400; ++i) words += "overset words ";
    s->insert(s->text.size(), words);
  });
  const auto triangles = [](const RecordingPainter& p) { return ops_of<RecordingPainter::Polygon>(p).size(); };
  const auto pluses = [](const RecordingPainter& p) {
    std::size_t n = 0;
    for (const auto* l : ops_of<RecordingPainter::Line>(p)) n += l->stroke.color == kOversetPlus;
    return n;
  };
  const struct {
    std::vector<ItemId> ids;
    std::size_t ports, triangles, plus_lines;
  } cases[] = {
      {{t.a}, 2, 1, 0},
      {{t.b}, 2, 2, 0},
      {{c}, 2, 1, 2},
      {{lone}, 2, 0, 0},
  };
  for (const auto& k : cases) {
    qv::Selection sel;
    sel.items = k.ids;
    const RecordingPainter p = t.with(sel);
    EXPECT_EQ(squares(p, 4.25f, Color32::white()), k.ports) << k.ids[0].value;
    EXPECT_EQ(triangles(p), k.triangles) << k.ids[0].value;
    EXPECT_EQ(pluses(p), k.plus_lines) << k.ids[0].value;
  }
  // The thread lines of the selected story: from each out port to the next frame's in port, once
  // however many of its frames are selected.
  qv::Selection sel;
  sel.items = {t.a, t.b};
  const RecordingPainter p = t.with(sel);
  const tools::CanvasLayout l = t.layout();
  std::vector<std::pair<Pos2, Pos2>> want;
  for (const auto& [from, to] : {std::pair{t.a, t.b}, std::pair{t.b, c}}) {
    const auto s = [&](ItemId id, bool out) {
      const Point q = *tools::thread::port_center(t.doc(), l, id, out, 1);
      return Pos2{static_cast<float>(q.x + 400), static_cast<float>(q.y)};
    };
    want.emplace_back(s(from, true), s(to, false));
  }
  std::vector<std::pair<Pos2, Pos2>> got;
  for (const auto* line : ops_of<RecordingPainter::Line>(p)) {
    if (line->stroke.width == 1.0f && line->stroke.color == Color32::from_rgb(0, 200, 0)) got.emplace_back(line->a, line->b);
  }
  EXPECT_EQ(got, want);
}

// Top-level item `id` taken from spread `from` onto spread `to`, where it stands as it stood.
void move_to_spread(Document& d, ItemId id, std::size_t from, std::size_t to) {
  Spread was = *d.spreads[from], now = *d.spreads[to];
  const auto at = std::ranges::find_if(was.items, [&](const Shared<Item>& i) { return i->id == id; });
  ASSERT_NE(at, was.items.end());
  now.items.push_back(*at);
  was.items.erase(at);
  d.spreads[from] = share(std::move(was));
  d.spreads[to] = share(std::move(now));
}

// The scene's story threaded on from b through a frame on each spread of `on`, the document grown to
// forty spreads, the copies of the first empty; gives the thread.
std::vector<ItemId> long_thread(Scene& t, std::span<const std::size_t> on) {
  std::vector<ItemId> chain{t.a, t.b};
  t.edit([&](Document& d) {
    for (int i = 1; i < 40; ++i) d.spreads.push_back(d.spreads[0]);
    // The copies share the first spread's frames: they get spreads of their own, empty.
    for (int i = 1; i < 40; ++i) {
      Spread s = *d.spreads[0];
      s.items.clear();
      d.spreads[i] = share(std::move(s));
    }
    ItemId prev = t.b;
    for (const std::size_t i : on) {
      const ItemId f = d.add_text_frame(SpreadRef::doc(i), {100.0 + double(i), 100, 300, 200}, LayerId{1}, "", ParaFormat{})->first;
      EXPECT_TRUE(d.thread_keeping_story(prev, f));
      prev = f;
      chain.push_back(f);
    }
  });
  return chain;
}

// A story threaded over forty spreads, the view on the eleventh: the text selection drawn as far as
// the canvas shows the story (its frames found once per state of the document, its composition set
// only so far once the cache has one to resume) is what reading every frame of the whole composition
// draws: the frames' outlines, a range's highlight and the caret. So it stays after a paragraph break
// (the frames kept), a frame moved onto a spread near the view, and one more frame threaded.
TEST(TextSelection, AsFarAsTheCanvasShowsIsWhatTheWholeThreadDraws) {
  Scene t;
  std::vector<std::size_t> on{20, 10, 11, 12, 30, 5};
  for (std::size_t i = 25; i < 39; ++i) on.push_back(i);
  std::vector<ItemId> chain = long_thread(t, on);
  t.edit([&](Document& d) {
    std::string text;
    for (int p = 0; p < 300; ++p) text += "Words of a paragraph, on and on.\n";
    d.story_mut(t.story)->insert(0, text);
  });
  compose::cache::Cache& cache = *t.session.cache;
  const Xf xf{{-400, 8770}, {0, 0}, 1, {700, 450}, 0};
  const Rect screen{{0, 0}, {1400, 900}};
  const qv::Rect box = shown_box(xf, screen);
  // What was drawn, op by op (textures by their place alone: a picture may be made again).
  const auto ops = [](const RecordingPainter& p) {
    std::vector<std::string> out;
    const auto pos = [](Pos2 v) { return std::to_string(v.x) + "," + std::to_string(v.y) + " "; };
    const auto colour = [](Color32 c) { return std::to_string(c.r) + "." + std::to_string(c.g) + "." + std::to_string(c.b) + "." + std::to_string(c.a) + " "; };
    for (const Op& op : p.ops()) {
      std::string d = std::to_string(op.index()) + " ";
      if (const auto* l = std::get_if<RecordingPainter::Line>(&op)) d += pos(l->a) + pos(l->b) + colour(l->stroke.color);
      if (const auto* l = std::get_if<RecordingPainter::Polyline>(&op))
        for (const Pos2 v : l->points) d += pos(v);
      if (const auto* g = std::get_if<RecordingPainter::Polygon>(&op)) {
        for (const Pos2 v : g->points) d += pos(v);
        d += colour(g->fill);
      }
      if (const auto* q = std::get_if<RecordingPainter::Quad>(&op))
        for (const Pos2 v : q->corners) d += pos(v);
      if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op)) d += pos(r->rect.min) + pos(r->rect.max) + colour(r->fill);
      out.push_back(std::move(d));
    }
    return out;
  };
  const auto draw = [&](const TextSel& sel, bool shown) {
    RecordingPainter p;
    const tools::CanvasLayout l = t.layout();
    t.h.frame([&](Context& ctx, Rect) {
      ClipScope clip(p, screen);
      if (shown) {
        draw_text_selection(t.app, TextPaint{ctx, p, xf, t.doc(), l.slots, &t.state(), box}, sel, std::nullopt);
        // The frames kept for the state are those found afresh.
        const Story& story = *t.doc().story(t.story);
        EXPECT_EQ(frames_shown(ctx, t.doc(), l.slots, story, box)->frames, frames_shown(t.doc(), l.slots, story, box).frames);
      } else {
        draw_text_selection_on(TextPaint{ctx, p, xf, t.doc(), l.slots, &t.state()}, *cache.get(t.doc(), t.story), sel,
                               std::nullopt);
      }
    });
    return ops(p);
  };
  bool in_part = false;
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const tools::CanvasLayout l = t.layout();
    const Story& story = *t.doc().story(t.story);
    const std::size_t last = frames_shown(t.doc(), l.slots, story, box).last();
    in_part = in_part || !cache.get_through(t.doc(), t.story, last).whole();
    // A caret in the frame on the twelfth spread, and a range from the first frame to it.
    const compose::ComposedRef whole_before = cache.get(t.doc(), t.story);
    const std::size_t k = static_cast<std::size_t>(std::ranges::find(story.frames, chain[4]) - story.frames.begin());
    ASSERT_LT(k, whole_before->frames.size());
    const std::uint64_t at = whole_before->frames[k].start + 3;
    for (const TextSel& sel : {TextSel{t.story, at, at, std::nullopt, std::nullopt}, TextSel{t.story, 2, at, std::nullopt, std::nullopt}}) {
      // Drawn in part first (the whole composition, once made, is what the cache holds).
      const std::vector<std::string> shown = draw(sel, true), whole = draw(sel, false);
      EXPECT_EQ(shown, whole);
      EXPECT_FALSE(whole.empty());
    }
  };
  check("as placed");
  cache.wait_prepared();
  const auto typed = [&](std::uint64_t where, const char* what) {
    t.edit([&](Document& d) { d.story_mut(t.story)->insert(where, what); });
  };
  typed(40, "\n\n");
  check("a paragraph break before the view");
  EXPECT_TRUE(in_part) << "the composition in part was read";
  t.edit([&](Document& d) { move_to_spread(d, chain[6], 30, 9); });
  check("a frame moved next to the view");
  t.edit([&](Document& d) {
    const ItemId f = d.add_text_frame(SpreadRef::doc(11), {100, 500, 300, 600}, LayerId{1}, "", ParaFormat{})->first;
    ASSERT_TRUE(d.thread_keeping_story(chain.back(), f));
    chain.push_back(f);
  });
  check("one more frame, in view");
}

// The story on a parent spread, the canvas showing the parent spreads: the text selection drawn as far
// as the canvas shows the story (a caret, a range) is what reading the whole composition draws.
TEST(TextSelection, OnAParentSpreadAsFarAsTheCanvasShowsIsWhatTheWholeStoryDraws) {
  Scene t;
  t.edit([](Document& d) {
    d.parents = d.spreads;
    Spread plain;
    plain.pages = d.spreads.at(0)->pages;
    d.spreads = {share(std::move(plain))};
  });
  t.state().show_parents = true;
  compose::cache::Cache& cache = *t.session.cache;
  const tools::CanvasLayout l = tools::CanvasLayout::make(t.doc(), true);
  const Xf xf{{-400, 0}, {0, 0}, 1, {700, 450}, 0};
  const Rect screen{{0, 0}, {1400, 900}};
  const qv::Rect box = shown_box(xf, screen);
  for (const TextSel& sel : {TextSel{t.story, 3, 3, std::nullopt, std::nullopt}, TextSel{t.story, 1, 8, std::nullopt, std::nullopt}}) {
    RecordingPainter shown, whole;
    t.h.frame([&](Context& ctx, Rect) {
      ClipScope clip(shown, screen);
      draw_text_selection(t.app, TextPaint{ctx, shown, xf, t.doc(), l.slots, &t.state(), box}, sel, std::nullopt);
    });
    t.h.frame([&](Context& ctx, Rect) {
      ClipScope clip(whole, screen);
      draw_text_selection_on(TextPaint{ctx, whole, xf, t.doc(), l.slots, &t.state()}, *cache.get(t.doc(), t.story), sel,
                             std::nullopt);
    });
    EXPECT_FALSE(whole.ops().empty()) << sel.anchor;
    ASSERT_EQ(shown.ops().size(), whole.ops().size()) << sel.anchor;
    for (std::size_t i = 0; i < whole.ops().size(); ++i)
      EXPECT_TRUE(testing::same_drawing(shown.ops()[i], whole.ops()[i])) << sel.anchor << " op " << i;
  }
}

// The frames a pane shows of a long thread, kept from frame to frame: taken again (the same result)
// while the spreads, the thread, the slots and the box are those they were found for, whether the
// document still shares its spread list and the layout is the one kept, or a text edit made a new
// snapshot and layout over the same spreads and slots; found afresh after every change they rest on,
// and then equal to what a walk of the document finds.
TEST(TextSelection, TheShownFramesKeptFollowTheSpreadsThreadSlotsAndBox) {
  Scene t;
  std::vector<std::size_t> on{20, 10, 11, 12, 30, 5};
  for (std::size_t i = 25; i < 39; ++i) on.push_back(i);
  std::vector<ItemId> chain = long_thread(t, on);
  const Xf xf{{-400, 8770}, {0, 0}, 1, {700, 450}, 0};
  const Rect screen{{0, 0}, {1400, 900}};
  qv::Rect box = shown_box(xf, screen);
  std::shared_ptr<const tools::CanvasLayout> layout = std::make_shared<const tools::CanvasLayout>(t.layout());
  std::shared_ptr<const ShownFrames> last;
  const auto shown = [&] {
    std::shared_ptr<const ShownFrames> got;
    t.h.frame([&](Context& ctx, Rect) {
      got = frames_shown(ctx, t.doc(), layout->slots, *t.doc().story(t.story), box, layout);
    });
    return got;
  };
  // What a step must give: the kept frames themselves, frames found again that are the same, or
  // frames that differ.
  enum class Gives { kept, found_same, changed };
  const auto step = [&](const char* name, Gives gives) {
    SCOPED_TRACE(name);
    const std::shared_ptr<const ShownFrames> got = shown();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->frames, frames_shown(t.doc(), layout->slots, *t.doc().story(t.story), box).frames);
    if (gives == Gives::kept) {
      EXPECT_EQ(got, last) << "the kept frames are taken";
    } else {
      EXPECT_NE(got, last) << "the frames are found again";
      EXPECT_EQ(got->frames == last->frames, gives == Gives::found_same);
    }
    EXPECT_EQ(shown(), got) << "and kept for the frame after";
    last = got;
  };
  last = shown();
  ASSERT_TRUE(last);
  ASSERT_FALSE(last->frames.empty());
  step("nothing changed", Gives::kept);
  t.edit([&](Document& d) { d.story_mut(t.story)->insert(0, "Typed. "); });
  ASSERT_TRUE(t.state().document->spreads.shares(t.doc().spreads));
  layout = std::make_shared<const tools::CanvasLayout>(t.layout());
  step("a text edit, a new snapshot and layout of the same spreads", Gives::kept);
  t.edit([&](Document& d) { d.spreads[7] = share(Spread(*d.spreads[7])); });
  layout = std::make_shared<const tools::CanvasLayout>(t.layout());
  step("a spread record replaced by its copy", Gives::found_same);
  {
    tools::CanvasLayout moved = *layout;
    const double pitch = moved.slots[1].bounds.y0;
    for (tools::SpreadSlot& slot : moved.slots) {
      slot.xf = Affine::translate(0, pitch) * slot.xf;
      slot.bounds = tools::mapped_box(Affine::translate(0, pitch), slot.bounds);
    }
    layout = std::make_shared<const tools::CanvasLayout>(std::move(moved));
  }
  step("the slots a spread lower", Gives::changed);
  layout = std::make_shared<const tools::CanvasLayout>(t.layout());
  step("the slots as made", Gives::changed);
  t.edit([&](Document& d) { move_to_spread(d, chain[6], 30, 9); });
  step("a frame moved next to the view, the layout kept", Gives::changed);
  layout = std::make_shared<const tools::CanvasLayout>(t.layout());
  step("the same with a layout of its own", Gives::kept);
  t.edit([&](Document& d) {
    const ItemId f = d.add_text_frame(SpreadRef::doc(11), {100, 500, 300, 600}, LayerId{1}, "", ParaFormat{})->first;
    ASSERT_TRUE(d.thread_keeping_story(chain.back(), f));
    chain.push_back(f);
  });
  layout = std::make_shared<const tools::CanvasLayout>(t.layout());
  step("one more frame threaded, in view", Gives::changed);
  t.edit([&](Document& d) {
    Story& story = *d.story_mut(t.story);
    std::vector<ItemId>& frames = story.frames.edit();
    frames.erase(frames.begin() + 2);
  });
  step("a frame unthreaded", Gives::changed);
  box = shown_box(Xf{{-400, 8770 + 2000}, {0, 0}, 1, {700, 450}, 0}, screen);
  step("scrolled two spreads down", Gives::changed);
  box = shown_box(xf, screen);
  step("scrolled back", Gives::changed);
}

// A range's highlight is kept from frame to frame for the composition and range it was collected
// for: the picture drawn with the kept shares is the one the shares collected afresh draw, frame
// after frame, after another range, after an edit with the same range, after a scroll that leaves a
// frame out and one that brings it back, and with two panes drawing in turn.
TEST(TextSelection, TheKeptHighlightDrawsWhatOneCollectedAfreshDraws) {
  Scene t;
  t.edit([&](Document& d) {
    std::string text;
    for (int p = 0; p < 12; ++p) text += "Words of a paragraph, on and on.\n";
    d.story_mut(t.story)->insert(0, text);
  });
  compose::cache::Cache& cache = *t.session.cache;
  auto& textures = dynamic_cast<MemoryTextures&>(t.h.ctx().textures());
  // The picture one frame renders and where it stands, with the shares kept (`keep`) or collected
  // afresh.
  const auto picture = [&](const TextSel& sel, const Xf& xf, bool keep) {
    const compose::ComposedRef story = cache.get(t.doc(), t.story);
    t.state().selection.text = sel;
    t.h.ctx().memory().remove_temp<InverseCache>(inverse_cache_id());
    RecordingPainter p;
    const tools::CanvasLayout l = t.layout();
    t.h.frame([&](Context& ctx, Rect) {
      ClipScope clip(p, {{0, 0}, {1400, 900}});
      draw_text_selection_on(TextPaint{ctx, p, xf, t.doc(), l.slots, &t.state()}, *story, sel, std::nullopt, SIZE_MAX,
                             ShownText{nullptr, false, std::nullopt, keep ? story : nullptr});
    });
    std::pair<Rect, std::vector<Color32>> out;
    const std::vector<const RecordingPainter::Image*> images = ops_of<RecordingPainter::Image>(p);
    if (images.size() == 1)
      if (const ColorImage* image = textures.image(images[0]->texture)) out = {images[0]->rect, image->pixels};
    return out;
  };
  const auto check = [&](const char* name, const TextSel& sel, const Xf& xf) {
    SCOPED_TRACE(name);
    const auto kept = picture(sel, xf, true);
    const auto fresh = picture(sel, xf, false);
    ASSERT_FALSE(fresh.second.empty());
    EXPECT_EQ(kept.first, fresh.first);
    EXPECT_TRUE(kept.second == fresh.second) << "the pictures differ";
  };
  // Frame A at screen heights 100 to 200 and B at 300 to 400; scrolled, A lies above the screen.
  const Xf view{{-400, 0}, {0, 0}, 1, {700, 450}, 0};
  const Xf scrolled{{-400, 250}, {0, 0}, 1, {700, 450}, 0};
  const std::uint64_t end = t.doc().story(t.story)->text.size();
  const TextSel all{t.story, 0, end, std::nullopt, std::nullopt};
  const TextSel part{t.story, 40, 260, std::nullopt, std::nullopt};
  check("the whole story", all, view);
  check("again", all, view);
  check("another range", part, view);
  check("the first range again", all, view);
  check("the range", part, view);
  t.edit([&](Document& d) { d.story_mut(t.story)->insert(0, "Another beginning. "); });
  check("the range after an edit before it", part, view);
  check("scrolled, the first frame off the screen", part, scrolled);
  check("scrolled back", part, view);
  for (int i = 0; i < 2; ++i) {
    check("one pane", part, scrolled);
    check("the other", part, view);
  }
}

// A story threaded through frames on forty spreads, the view on the eleventh: the thread lines are
// those of every pair of frames whose line crosses the view, the two ends off screen or not, and the
// ports those on screen; after edits that move a frame, move one to another spread or thread one
// more, they are still the lines the document has then (the frames are kept from frame to frame).
TEST(SelectionLayer, ALongThreadDrawsWhatCrossesTheView) {
  Scene t;
  const std::vector<std::size_t> on{20, 10, 11, 12, 30, 5};
  std::vector<ItemId> chain = long_thread(t, on);
  // Spread 10 starts at canvas height 8720; the view shows 900 points from 50 below it.
  const Xf xf{{-400, 8770}, {0, 0}, 1, {700, 450}, 0};
  const Rect screen{{0, 0}, {1400, 900}};
  const auto lines = [&](const RecordingPainter& p) {
    std::vector<std::pair<Pos2, Pos2>> got;
    for (const auto* line : ops_of<RecordingPainter::Line>(p)) {
      if (line->stroke.width == 1.0f && line->stroke.color == Color32::from_rgb(0, 200, 0)) got.emplace_back(line->a, line->b);
    }
    return got;
  };
  const auto draw = [&](const qv::Selection& sel) {
    RecordingPainter p;
    const tools::CanvasLayout l = t.layout();
    t.h.frame([&](Context& ctx, Rect) {
      ClipScope clip(p, screen);
      (void)paint_selection_layer(t.app, TextPaint{ctx, p, xf, t.doc(), l.slots, &t.state()}, l, sel, "selection", 1.0f);
    });
    return p;
  };
  // Every pair's line, placed afresh, that is not wholly beyond one edge of the view.
  const auto want = [&] {
    const tools::CanvasLayout l = t.layout();
    const std::vector<ItemId>& frames = t.doc().story(t.story)->frames;
    const Rect seen = screen.expand(2.0f);
    std::vector<std::pair<Pos2, Pos2>> out;
    for (std::size_t k = 0; k + 1 < frames.size(); ++k) {
      const Pos2 a = xf.to_screen(*tools::thread::port_center(t.doc(), l, frames[k], true, 1));
      const Pos2 b = xf.to_screen(*tools::thread::port_center(t.doc(), l, frames[k + 1], false, 1));
      const bool beyond = (a.x < seen.min.x && b.x < seen.min.x) || (a.x > seen.max.x && b.x > seen.max.x) ||
                          (a.y < seen.min.y && b.y < seen.min.y) || (a.y > seen.max.y && b.y > seen.max.y);
      if (!beyond) out.emplace_back(a, b);
    }
    return out;
  };
  qv::Selection sel;
  sel.items = chain;
  const RecordingPainter first = draw(sel);
  const auto crossing = want();
  // b to the 20th spread's frame and the 30th's to the 5th's cross the view with both ends off it;
  // the 10th spread's frame to the 20th's, and on to the 11th's, have an end on it.
  EXPECT_EQ(crossing.size(), 4u);
  EXPECT_EQ(lines(first), crossing);
  EXPECT_EQ(squares(first, 4.25f, Color32::white()), 2u);  // the in and out ports of the frame in view

  // A frame moved (the same spread's record replaced), one moved onto another spread, one more frame
  // threaded: each time the lines the document has.
  t.edit([&](Document& d) {
    Item* moved = d.item_mut(chain[4]);  // on the 11th spread
    moved->xf = Affine::translate(40, 500) * moved->xf;
  });
  EXPECT_EQ(lines(draw(sel)), want());
  t.edit([&](Document& d) { move_to_spread(d, chain[6], 30, 9); });
  const auto moved_across = want();
  EXPECT_NE(moved_across, crossing);
  EXPECT_EQ(lines(draw(sel)), moved_across);
  t.edit([&](Document& d) {
    const ItemId f = d.add_text_frame(SpreadRef::doc(39), {100, 100, 300, 200}, LayerId{1}, "", ParaFormat{})->first;
    ASSERT_TRUE(d.thread_keeping_story(chain.back(), f));
    chain.push_back(f);
  });
  EXPECT_EQ(lines(draw(sel)), want());
  EXPECT_EQ(lines(draw(sel)), want());  // and again for the same snapshot
}

// Far more than a person selects, and values no view should meet.
TEST(SelectionLayer, LargeAndDegenerate) {
  LayerScene t;
  t.edit([](Document& d) {
    Spread s = *d.spreads[0];
    for (std::uint64_t i = 0; i < 10'000; ++i) {
      s.items.push_back(share(Item(ItemId{10'000 + i}, LayerId{1}, Shape::rectangle,
                                   shapes::rectangle({double(i % 500), double(i / 20), double(i % 500) + 5, double(i / 20) + 5}))));
    }
    Item nan(ItemId{30'000}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}));
    nan.xf = Affine{NAN, 0, 0, 0, 0, 0};
    s.items.push_back(share(std::move(nan)));
    d.spreads[0] = share(std::move(s));
  });
  qv::Selection sel;
  for (std::uint64_t i = 0; i <= 10'000; ++i) sel.items.push_back(ItemId{10'000 + i});
  sel.items.push_back(ItemId{30'000});
  (void)t.with(sel);
  EXPECT_TRUE(t.rect);
  // Offsets past the story and at 2^64 − 1.
  for (const std::uint64_t far : {std::uint64_t{100'000}, ~std::uint64_t{0}}) {
    qv::Selection text;
    text.text = TextSel{t.story, 0, far, std::nullopt, std::nullopt};
    (void)t.with(text);
    text.text = TextSel{t.story, far, far, std::nullopt, CellAddr{far, far, far}};
    (void)t.with(text);
  }
  // A story of 100,000 lines selected whole, at zoom 1000: the picture covers the visible canvas only.
  std::vector<Line> lines;
  lines.reserve(100'000);
  for (std::uint64_t i = 0; i < 100'000; ++i) lines.push_back(text_line(i * 5, 5, 10 + 15.0 * double(i)));
  const compose::ComposedRef story = composed({frame_of(t.a, std::move(lines))});
  t.state().selection.text = TextSel{t.story, 0, 500'000, std::nullopt, std::nullopt};
  RecordingPainter p;
  const tools::CanvasLayout l = t.layout();
  const Xf zoomed{{-300, 0}, {0, 0}, 1000, {700, 450}, 0};
  t.h.frame([&](Context& ctx, Rect) {
    ClipScope clip(p, {{0, 0}, {1400, 900}});
    draw_text_selection_on(TextPaint{ctx, p, zoomed, t.doc(), l.slots, &t.state()}, *story, *t.state().selection.text,
                           std::nullopt);
  });
  const std::vector<const RecordingPainter::Image*> images = ops_of<RecordingPainter::Image>(p);
  ASSERT_EQ(images.size(), 1u);
  const auto info = t.h.ctx().textures().info(images[0]->texture);
  ASSERT_TRUE(info);
  EXPECT_LE(info->width, 1400u);
  EXPECT_LE(info->height, 900u);
}

}  // namespace
}  // namespace qv::ui::canvas
