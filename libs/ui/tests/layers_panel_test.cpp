// The Layers panel in the headless harness over commands that record their calls: the item labels,
// the order of the layer and item rows, what a row draws (fill, pen, triangle, colour bar, squares,
// dimmed icons), what each control and menu entry sends, the expansion flags, the footer, and a spread
// of many items of which only the rows in view are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/memory.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"
#include "kit/text.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/layers.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"
#include "ui/tests/recorded_ops.hpp"

namespace qv::ui {
namespace layers_panel_test {

namespace ly = panels::layers;

const std::vector<std::string> kCommands{"layer.set",   "layer.activate", "layer.new",          "layer.delete",
                                         "layer.merge", "layer.others",   "layer.deleteUnused", "object.setFlags",
                                         "object.setLayer", "selection.set"};

Item item(std::uint64_t id, std::uint64_t layer, Shape shape = Shape::rectangle) {
  return Item(ItemId{id}, LayerId{layer}, shape, PathData{});
}

Item text_frame(std::uint64_t id, std::uint64_t layer, std::uint64_t story) {
  Item i = item(id, layer);
  i.content = TextFrame{StoryId{story}, {}};
  return i;
}

void add_story(Document& doc, std::uint64_t id, std::string text) {
  Story story;
  story.id = StoryId{id};
  story.text = std::move(text);
  doc.stories.insert_or_assign(StoryId{id}, share(std::move(story)));
}

// Layers A (id 1, first in the list) and B (id 2, hidden); one single-page spread holding, back to
// front, items 10 (A), 11 (B), 12 (A, hidden) and 13 (A, locked), then a second spread with item 20.
Document two_layers() {
  Document doc;
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "A", .color = {255, 0, 0}},
                qv::Layer{.id = LayerId{2}, .name = "B", .color = {0, 0, 255}, .visible = false}};
  Spread s;
  s.id = SpreadId{3};
  s.pages = {Page{}};
  s.pages[0].width = 612;
  s.pages[0].height = 792;
  Item hidden = item(12, 1, Shape::oval);
  hidden.hidden = true;
  Item locked = item(13, 1, Shape::graphicLine);
  locked.locked = true;
  locked.name = "Rule";
  for (Item& i : std::vector<Item>{item(10, 1), item(11, 2), hidden, locked}) s.items.push_back(share(std::move(i)));
  doc.spreads.push_back(share(std::move(s)));
  Spread second;
  second.id = SpreadId{4};
  second.pages = {Page{}};
  second.items.push_back(share(item(20, 1)));
  doc.spreads.push_back(share(std::move(second)));
  return doc;
}

struct Panel : testing::PanelRig {
  explicit Panel(Document doc = two_layers()) : PanelRig(kCommands) {
    body = [this](Context& c) { ly::show(app, c); };
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
  }
  DocState& state() { return *rec.session().active_doc(); }
  std::optional<WidgetRecord> widget(std::string_view label) { return h.find(WidgetRole::Button, label); }
  // The labels of the rows shown, top to bottom ("layer 2", "item 13", ...).
  std::vector<std::string> rows() {
    std::vector<WidgetRecord> found;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button && (w.label.starts_with("layer ") || w.label.starts_with("item ")))
        found.push_back(w);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const WidgetRecord& a, const WidgetRecord& b) { return a.rect.min.y < b.rect.min.y; });
    std::vector<std::string> out;
    for (const WidgetRecord& w : found) out.push_back(w.label);
    return out;
  }
  std::vector<RecordingPainter::Op> recorded_frame() {
    RecordingPainter painter(&h.ctx().fonts());
    h.ctx().impl().widget_recorder = &painter;
    frame();
    h.ctx().impl().widget_recorder = nullptr;
    return painter.ops();
  }
};

TEST(LayersPanel, ItemLabels) {
  Document doc;
  add_story(doc, 1, "Lorem ipsum dolor sit amet, consectetur");
  add_story(doc, 2, std::string(30, 'x'));
  add_story(doc, 3, "Short  and\tsweet\n");
  add_story(doc, 4, "\xEE\x80\x8A\x01 \n\xEE\x80\x80");  // a footnote marker, a control, white space
  add_story(doc, 5, "a\xEE\x80\x8A" "b\xC2\x85" "c");  // a marker and NEL between letters
  add_story(doc, 6, "\xC3\xA9t\xC3\xA9 " + std::string(21, 'y'));  // 3 + 1 + 21 characters
  add_story(doc, 7, "\xC3\xA9t\xC3\xA9 " + std::string(20, 'y'));  // 24 characters
  Item named = text_frame(1, 1, 1);
  named.name = "Headline";
  Item graphic = item(2, 1);
  graphic.content = Graphic{};
  Item group = item(3, 1, Shape::group);
  group.content = Content::Group{};
  const struct {
    Item item;
    std::string label;
  } cases[] = {
      {named, "Headline"},
      {graphic, "<image>"},
      {group, "<group>"},
      {item(4, 1), "<rectangle>"},
      {item(4, 1, Shape::oval), "<ellipse>"},
      {item(4, 1, Shape::polygon), "<polygon>"},
      {item(4, 1, Shape::graphicLine), "<line>"},
      {item(4, 1, Shape::path), "<path>"},
      {item(4, 1, Shape::group), "<path>"},
      {text_frame(5, 1, 1), "<Lorem ipsum dolor sit\xE2\x80\xA6>"},
      {text_frame(5, 1, 2), "<" + std::string(24, 'x') + "\xE2\x80\xA6>"},
      {text_frame(5, 1, 3), "<Short and sweet>"},
      {text_frame(5, 1, 4), "<text frame>"},
      {text_frame(5, 1, 5), "<a b c>"},
      {text_frame(5, 1, 6), "<\xC3\xA9t\xC3\xA9\xE2\x80\xA6>"},
      {text_frame(5, 1, 7), "<\xC3\xA9t\xC3\xA9 " + std::string(20, 'y') + ">"},
      {text_frame(5, 1, 99), "<text frame>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ly::item_label(doc, c.item, ""), c.label) << c.label;
}

// A label wider than its row is cut to the row by the width it is drawn at, and ends in an ellipsis
// (an excerpt keeps its closing bracket); one that fits is drawn whole. Japanese, without spaces,
// filled the row before the excerpt's 24 characters and was clipped mid-glyph.
TEST(LayersPanel, LabelsWiderThanTheRowEndInAnEllipsis) {
  Document doc;
  add_story(doc, 1, std::string(30, 'W'));  // fits: 24 letters and the ellipsis
  add_story(doc, 2, "Short and sweet");
  Spread s;
  s.id = SpreadId{3};
  s.pages = {Page{}};
  // Wider than the row, as an excerpt of 24 kana is in the interface's fonts (these have no kana).
  Item named = text_frame(13, 1, 2);
  named.name = std::string(40, 'M');
  Item bracketed = text_frame(12, 1, 2);
  bracketed.name = "<" + std::string(40, 'M') + ">";
  for (Item& i : std::vector<Item>{text_frame(10, 1, 1), text_frame(11, 1, 2), bracketed, named}) {
    s.items.push_back(share(std::move(i)));
  }
  doc.layers = {qv::Layer{.id = LayerId{1}, .name = "A", .color = {255, 0, 0}}};
  doc.spreads.push_back(share(std::move(s)));
  Panel p(std::move(doc));
  p.frame();
  const std::vector<RecordingPainter::Op> ops = p.recorded_frame();
  const struct Case {
    const char* row;
    bool cut;
    const char* ending;
  } cases[] = {{"item 10", false, "\xE2\x80\xA6>"},
               {"item 11", false, "<Short and sweet>"},
               {"item 12", true, "\xE2\x80\xA6>"},
               {"item 13", true, "\xE2\x80\xA6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::optional<WidgetRecord> row = p.widget(c.row);
    ASSERT_TRUE(row);
    // The row's label: the text painted from its left, past the eye, lock and triangle.
    const RecordingPainter::Text* label = nullptr;
    for (const RecordingPainter::Op& op : ops) {
      const auto* t = std::get_if<RecordingPainter::Text>(&op);
      if (t && t->galley && row->rect.contains(t->pos) && t->pos.x > row->rect.min.x + 60.0f) label = t;
    }
    ASSERT_NE(label, nullptr);
    const std::string_view text = label->galley->text();
    EXPECT_TRUE(text.ends_with(c.ending)) << text;
    EXPECT_LE(label->pos.x + label->galley->size().x, row->rect.max.x - 26.0f) << text;
    if (c.cut) {
      EXPECT_GT(label->galley->size().x, row->rect.width() - 26.0f - 74.0f - 12.0f) << "fills the row";
    }
  }
}

// The generic names are the interface's, not the engine's: a change of language redraws the rows,
// though the document is the same version.
TEST(LayersPanel, GenericNamesFollowTheLanguage) {
  Panel p;
  const auto shown = [&](std::string_view text) {
    const std::vector<RecordingPainter::Op> ops = p.recorded_frame();
    return std::any_of(ops.begin(), ops.end(), [&](const RecordingPainter::Op& op) {
      const auto* x = std::get_if<RecordingPainter::Text>(&op);
      return x && x->galley && x->galley->text() == text;
    });
  };
  EXPECT_TRUE(shown("<rectangle>"));
  p.app.ui_state.language = "de";
  EXPECT_TRUE(shown("<Rechteck>"));
  EXPECT_FALSE(shown("<rectangle>"));
  EXPECT_TRUE(shown("<Ellipse>"));
  EXPECT_TRUE(shown("Rule"));  // a name of its own stays as written
}

TEST(LayersPanel, NothingWithoutADocument) {
  Panel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_TRUE(p.h.widgets().empty());
}

TEST(LayersPanel, RowsInOrder) {
  Panel p;
  p.frame();
  // B, the last layer, on top; A, the active layer, open by default with its items of the first
  // spread, frontmost first; B's item waits until B is opened.
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"layer 2", "layer 1", "item 13", "item 12", "item 10"}));
  const auto b = p.widget("layer 2");
  const auto a = p.widget("layer 1");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->rect.min.y - b->rect.min.y, 24.0f) << "rows of 24 that touch";
  ASSERT_TRUE(p.click(WidgetRole::Button, "tri 2"));
  EXPECT_EQ(p.rows(),
            (std::vector<std::string>{"layer 2", "item 11", "layer 1", "item 13", "item 12", "item 10"}));
  EXPECT_TRUE(p.sent().empty()) << "the triangle runs nothing";
  // A collapsed layer stays so when another layer becomes active and back.
  ASSERT_TRUE(p.click(WidgetRole::Button, "tri 1"));
  p.state().active_layer = LayerId{2};
  p.frame();
  p.state().active_layer = LayerId{1};
  p.frame();
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"layer 2", "item 11", "layer 1"}));
}

TEST(LayersPanel, FollowsEachNewDocumentAndSelection) {
  Panel p;
  p.frame();
  EXPECT_FALSE(p.widget("select item 10")->state.selected);
  EXPECT_FALSE(p.widget("select layer 1")->state.selected);
  p.state().selection.items = {ItemId{10}};
  p.state().raise_selection_revision();
  p.frame();
  EXPECT_TRUE(p.widget("select item 10")->state.selected);
  EXPECT_TRUE(p.widget("select layer 1")->state.selected);
  // A command puts another document in place: its rows show from the next frame.
  Document next = *p.state().document;
  Spread s = *next.spreads[0];
  s.items.erase(s.items.begin());
  next.spreads[0] = share(std::move(s));
  p.state().document = std::make_shared<const Document>(std::move(next));
  ++p.state().revision;
  p.frame();
  EXPECT_EQ(p.rows(), (std::vector<std::string>{"layer 2", "layer 1", "item 13", "item 12"}));
  EXPECT_FALSE(p.widget("select layer 1")->state.selected) << "the selected item is gone";
}

TEST(LayersPanel, RowDrawing) {
  Panel p;
  p.state().selection.items = {ItemId{12}};
  p.frame();
  const std::vector<RecordingPainter::Op> ops = p.recorded_frame();
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  const auto a = p.widget("layer 1");
  const auto b = p.widget("layer 2");
  const auto hidden = p.widget("item 12");
  ASSERT_TRUE(a && b && hidden);
  const Rect ra = a->rect, rb = b->rect;
  const auto has_rect = [&](Rect r, Color32 fill) {
    return std::any_of(ops.begin(), ops.end(), [&](const RecordingPainter::Op& op) {
      const auto* x = std::get_if<RecordingPainter::RectOp>(&op);
      return x && x->rect == r && x->fill == fill;
    });
  };
  const auto square = [](Rect row, float half) {
    const Pos2 c{row.max.x - 12.0f, row.center().y};
    return Rect{{c.x - half, c.y - half}, {c.x + half, c.y + half}};
  };
  EXPECT_TRUE(has_rect(ra, t.row_selected)) << "the active layer's fill";
  EXPECT_FALSE(has_rect(rb, t.row_selected));
  EXPECT_TRUE(has_rect({{ra.min.x + 62, ra.min.y + 7}, {ra.min.x + 66, ra.min.y + 17}}, Color32::from_rgb(255, 0, 0)));
  EXPECT_TRUE(has_rect({{rb.min.x + 62, rb.min.y + 7}, {rb.min.x + 66, rb.min.y + 17}}, Color32::from_rgb(0, 0, 255)));
  // The layer holding the selected item and the item itself have their squares filled.
  EXPECT_TRUE(has_rect(square(ra, 4.0f), Color32::from_rgb(255, 0, 0)));
  EXPECT_FALSE(has_rect(square(rb, 4.0f), Color32::from_rgb(0, 0, 255)));
  EXPECT_TRUE(has_rect(square(hidden->rect, 3.5f), Color32::from_rgb(255, 0, 0)));
  const auto centred = [](float x, float y, float side) {
    return Rect{{x - side / 2, y - side / 2}, {x + side / 2, y + side / 2}};
  };
  EXPECT_TRUE(testing::contains_run(
      ops, testing::icon_ops("tool-pen", centred(ra.max.x - 32, ra.min.y + 12, 13), t.icon)));
  EXPECT_FALSE(testing::contains_run(
      ops, testing::icon_ops("tool-pen", centred(rb.max.x - 32, rb.min.y + 12, 13), t.icon)));
  // A's eye; none on hidden B or the hidden item.
  EXPECT_TRUE(testing::contains_run(ops, testing::icon_ops("eye", centred(ra.min.x + 11, ra.min.y + 12, 15), t.icon)));
  for (const Rect r : {rb, hidden->rect}) {
    EXPECT_FALSE(testing::contains_run(ops, testing::icon_ops("eye", centred(r.min.x + 11, r.min.y + 12, 15), t.icon)));
  }
  // Triangles: A open (pointing down), B closed (pointing right).
  const auto has_polygon = [&](std::vector<Pos2> pts) {
    return std::any_of(ops.begin(), ops.end(), [&](const RecordingPainter::Op& op) {
      const auto* x = std::get_if<RecordingPainter::Polygon>(&op);
      return x && x->points == pts && x->fill == t.icon;
    });
  };
  const float ca = ra.min.x + 53, ya = ra.min.y + 12, yb = rb.min.y + 12;
  EXPECT_TRUE(has_polygon({{ca - 4, ya - 2}, {ca + 4, ya - 2}, {ca, ya + 3}}));
  EXPECT_TRUE(has_polygon({{ca - 2, yb - 4}, {ca + 3, yb}, {ca - 2, yb + 4}}));
  // The hidden item's label in the muted colour, the visible one's in the text colour.
  const auto text_colour = [&](std::string_view text) -> std::optional<Color32> {
    for (const RecordingPainter::Op& op : ops) {
      const auto* x = std::get_if<RecordingPainter::Text>(&op);
      if (x && x->galley && x->galley->text() == text) return x->fallback;
    }
    return std::nullopt;
  };
  EXPECT_EQ(text_colour("<ellipse>"), t.text_muted);
  EXPECT_EQ(text_colour("<rectangle>"), t.text);
  EXPECT_EQ(text_colour("Rule"), t.text);
  EXPECT_EQ(text_colour("A"), t.text_strong);
}

// Mirrored (an Arabic interface) each row reads from the right: the eye stands at the row's right end
// and the name ends where it began unmirrored; the English rows keep their places. The item rows of an
// open layer too: their lock column, name and selection square stand at their mirror places.
TEST(LayersPanel, MirroredRows) {
  for (const bool mirrored : {false, true}) {
    Panel p;
    p.state().selection.items = {ItemId{12}};
    p.body = [&](Context& c) {
      const rtl::MirroredRows rows(mirrored);
      ly::show(p.app, c);
    };
    p.frame();
    const std::vector<RecordingPainter::Op> ops = p.recorded_frame();
    const Tokens t = Tokens::get_or_dark(p.h.ctx());
    const auto a = p.widget("layer 1");
    ASSERT_TRUE(a) << mirrored;
    const Rect r = a->rect;
    const float eye_x = mirrored ? r.max.x - 11 : r.min.x + 11;
    const Rect eye{{eye_x - 7.5f, r.min.y + 4.5f}, {eye_x + 7.5f, r.min.y + 19.5f}};
    EXPECT_TRUE(testing::contains_run(ops, testing::icon_ops("eye", eye, t.icon))) << mirrored;
    const RecordingPainter::Text* name = nullptr;
    for (const RecordingPainter::Op& op : ops) {
      const auto* x = std::get_if<RecordingPainter::Text>(&op);
      if (x && x->galley && x->galley->text() == "A") name = x;
    }
    ASSERT_NE(name, nullptr) << mirrored;
    if (mirrored) {
      EXPECT_NEAR(name->pos.x + name->galley->size().x, r.max.x - 72, 1.0f) << "the name ends at the reading side";
    } else {
      EXPECT_NEAR(name->pos.x, r.min.x + 72, 1.0f);
    }

    // Item 13 ("Rule", locked) and item 12 (selected, hidden) in the open layer A.
    const auto locked = p.widget("item 13");
    const auto selected = p.widget("item 12");
    ASSERT_TRUE(locked && selected) << mirrored;
    const Rect lr = locked->rect;
    const float lock_x = mirrored ? lr.max.x - 33 : lr.min.x + 33;
    const Rect lock{{lock_x - 6.5f, lr.min.y + 5.5f}, {lock_x + 6.5f, lr.min.y + 18.5f}};
    EXPECT_TRUE(testing::contains_run(ops, testing::icon_ops("lock", lock, t.icon))) << mirrored;
    const RecordingPainter::Text* rule = nullptr;
    for (const RecordingPainter::Op& op : ops) {
      const auto* x = std::get_if<RecordingPainter::Text>(&op);
      if (x && x->galley && x->galley->text() == "Rule") rule = x;
    }
    ASSERT_NE(rule, nullptr) << mirrored;
    if (mirrored) {
      EXPECT_NEAR(rule->pos.x + rule->galley->size().x, lr.max.x - 74, 1.0f) << "the item's name ends at the reading side";
    } else {
      EXPECT_NEAR(rule->pos.x, lr.min.x + 74, 1.0f);
    }
    const Rect sr = selected->rect;
    const float square_x = mirrored ? sr.min.x + 12 : sr.max.x - 12;
    const Rect square{{square_x - 3.5f, sr.center().y - 3.5f}, {square_x + 3.5f, sr.center().y + 3.5f}};
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const RecordingPainter::Op& op) {
      const auto* x = std::get_if<RecordingPainter::RectOp>(&op);
      return x && x->rect == square && x->fill == Color32::from_rgb(255, 0, 0);
    })) << "the selected item's square, mirrored " << mirrored;
  }
}

// In a right-to-left interface what the user wrote reads in its own direction: a layer's name, an
// item's name and the excerpt of a frame's text, "PDF אב" still reading from the left, where the
// interface's own texts read from the right.
TEST(LayersPanel, AUsersNameKeepsItsOwnDirection) {
  const std::string name = "PDF \u05d0\u05d1";
  const struct Case {
    const char* what;
    std::function<void(Document&)> give;
    std::string drawn, painted;  // the row's text, and its characters as painted from the left
  } cases[] = {
      {"a layer's name", [&](Document& d) { d.layers[0].name = name; }, name, "PDF \u05d1\u05d0"},
      {"an item's name",
       [&](Document& d) {
         Item named = item(10, 1);
         named.name = name;
         Spread s = *d.spreads[0];
         s.items[0] = share(std::move(named));
         d.spreads[0] = share(std::move(s));
       },
       name, "PDF \u05d1\u05d0"},
      {"a frame's text",
       [&](Document& d) {
         add_story(d, 1, name);
         Spread s = *d.spreads[0];
         s.items[0] = share(text_frame(10, 1, 1));
         d.spreads[0] = share(std::move(s));
       },
       "<" + name + ">", "<PDF \u05d1\u05d0>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = two_layers();
    c.give(doc);
    Panel p(std::move(doc));
    p.body = [&](Context& ctx) {
      rtl::set_interface_from_right(ctx, true);
      const rtl::MirroredRows rows(true);
      ly::show(p.app, ctx);
    };
    p.frame();
    std::vector<std::string> painted;
    for (const RecordingPainter::Op& op : p.recorded_frame()) {
      if (const auto* x = std::get_if<RecordingPainter::Text>(&op); x && x->galley && x->galley->text() == c.drawn) {
        std::string shown;
        for (const Row& line : x->galley->rows) {
          for (const Glyph& g : line.glyphs) utf8::append(shown, g.chr);
        }
        painted.push_back(shown);
      }
    }
    EXPECT_EQ(painted, std::vector<std::string>{c.painted});
  }
}

TEST(LayersPanel, ItemsOfAHiddenLayerDimTheirIcons) {
  Panel p;
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "tri 2"));
  const std::vector<RecordingPainter::Op> ops = p.recorded_frame();
  const Tokens t = Tokens::get_or_dark(p.h.ctx());
  const auto on_b = p.widget("item 11");
  const auto locked = p.widget("item 13");
  ASSERT_TRUE(on_b && locked);
  const auto centred = [](float x, float y, float side) {
    return Rect{{x - side / 2, y - side / 2}, {x + side / 2, y + side / 2}};
  };
  const Rect r = on_b->rect, l = locked->rect;
  EXPECT_TRUE(testing::contains_run(ops, testing::icon_ops("eye", centred(r.min.x + 11, r.min.y + 12, 15), t.text_faint)));
  EXPECT_TRUE(testing::contains_run(ops, testing::icon_ops("lock", centred(l.min.x + 33, l.min.y + 12, 13), t.icon)));
}

TEST(LayersPanel, Controls) {
  const struct {
    const char* widget;
    Modifiers held;
    const char* sent;
  } cases[] = {
      {"eye layer 1", {}, R"(layer.set {"id":1,"visible":false})"},
      {"eye layer 2", {}, R"(layer.set {"id":2,"visible":true})"},
      {"lock layer 1", {}, R"(layer.set {"id":1,"locked":true})"},
      {"select layer 1", {}, R"(selection.set {"ids":[13,12,10]})"},
      {"layer 2", {}, R"(layer.activate {"id":2})"},
      {"layer 1", {.shift = true}, R"(layer.activate {"id":1})"},
      {"eye item 12", {}, R"(object.setFlags {"hidden":false,"ids":[12]})"},
      {"eye item 10", {}, R"(object.setFlags {"hidden":true,"ids":[10]})"},
      {"lock item 13", {}, R"(object.setFlags {"ids":[13],"locked":false})"},
      {"item 10", {}, R"(selection.set {"add":false,"ids":[10]})"},
      {"item 10", {.shift = true}, R"(selection.set {"add":true,"ids":[10]})"},
      {"item 12", {.ctrl = true, .command = true}, R"(selection.set {"add":true,"ids":[12]})"},
      {"select item 13", {}, R"(selection.set {"add":false,"ids":[13]})"},
      {"select item 13", {.alt = true}, R"(selection.set {"add":false,"ids":[13]})"},
  };
  for (const auto& c : cases) {
    Panel p;
    p.frame();
    p.h.held = c.held;
    ASSERT_TRUE(p.click(WidgetRole::Button, c.widget)) << c.widget;
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.widget;
  }
  // A layer without items on the current spread: its square selects nothing.
  Document doc = two_layers();
  doc.layers.push_back(qv::Layer{.id = LayerId{5}, .name = "C"});
  Panel p(std::move(doc));
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "select layer 5"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(selection.set {"ids":[]})"});
}

TEST(LayersPanel, LayerMenu) {
  const struct {
    const char* row;
    const char* entry;
    const char* sent;
  } cases[] = {
      {"layer 2", "Delete Layer", R"(layer.delete {"id":2})"},
      {"layer 2", "Move Selection Here", R"(object.setLayer {"layer":2})"},
      {"layer 2", "Merge into Active Layer", R"(layer.merge {"ids":[1,2],"into":1})"},
      {"layer 2", "Hide Others", R"(layer.others {"hide":true,"id":2})"},
      {"layer 1", "Lock Others", R"(layer.others {"id":1,"lock":true})"},
      {"layer 1", "Show All Layers", R"(layer.others {"id":1,"show":true})"},
      {"layer 1", "Unlock All Layers", R"(layer.others {"id":1,"unlock":true})"},
      {"layer 1", "Delete Unused Layers", R"(layer.deleteUnused {})"},
  };
  for (const auto& c : cases) {
    Panel p;
    p.frame();
    const auto row = p.widget(c.row);
    ASSERT_TRUE(row) << c.row;
    p.click_at(row->rect.center(), PointerButton::Secondary);
    const auto entry = p.h.find(WidgetRole::MenuItem, c.entry);
    ASSERT_TRUE(entry) << c.row << " " << c.entry;
    EXPECT_TRUE(p.sent().empty());
    p.click_at(entry->rect.center());
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.entry;
    EXPECT_FALSE(p.h.find(WidgetRole::MenuItem, c.entry)) << "the menu closes";
  }
  // The active layer's menu offers no merge into itself; an item row has no menu.
  Panel p;
  p.frame();
  p.click_at(p.widget("layer 1")->rect.center(), PointerButton::Secondary);
  EXPECT_TRUE(p.h.find(WidgetRole::MenuItem, "Delete Layer"));
  EXPECT_FALSE(p.h.find(WidgetRole::MenuItem, "Merge into Active Layer"));
  p.click_at({900.0f, 600.0f});
  EXPECT_FALSE(p.h.find(WidgetRole::MenuItem, "Delete Layer"));
  p.click_at(p.widget("item 10")->rect.center(), PointerButton::Secondary);
  EXPECT_FALSE(p.h.find(WidgetRole::MenuItem, "Delete Layer"));
  EXPECT_TRUE(p.sent().empty());
}

TEST(LayersPanel, Footer) {
  Document one = two_layers();
  one.layers.pop_back();
  one.sections = {Section{.start = 0, .start_number = 7}};
  const struct {
    Document doc;
    bool absolute;
    const char* text;
  } cases[] = {
      {two_layers(), false, "Page: 1, 2 Layers"},
      {one, false, "Page: 7, 1 Layer"},
      {one, true, "Page: 1, 1 Layer"},
  };
  for (const auto& c : cases) {
    Panel p(c.doc);
    p.rec.session().prefs.absolute_page_numbers = c.absolute;
    p.frame();
    const std::vector<std::string> labels = p.labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.text), labels.end()) << c.text;
  }
  Panel p;
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Create New Layer"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Delete Layer"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(layer.new {})", R"(layer.delete {"id":1})"}));
}

TEST(LayersPanel, AFullSpreadDrawsOnlyTheRowsInView) {
  Document doc = two_layers();
  Spread s = *doc.spreads[0];
  for (std::uint64_t i = 0; i < 20000; ++i) s.items.push_back(share(item(1000 + i, 1)));
  doc.spreads[0] = share(std::move(s));
  Panel p(std::move(doc));
  p.frame();
  p.frame();
  const std::vector<std::string> rows = p.rows();
  EXPECT_GT(rows.size(), 10u);
  EXPECT_LE(rows.size(), 40u) << "an 860-point column holds about 36 rows";
  EXPECT_EQ(rows.front(), "layer 2");
  EXPECT_EQ(rows[2], "item 20999") << "the frontmost first";
}

}  // namespace layers_panel_test
}  // namespace qv::ui
