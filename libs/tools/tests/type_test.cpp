// The type tools: the actions of clicks, drags and keys as JSON.
#include "tools/type.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "tools_fixture.hpp"

namespace qv::tools::type_tests {
namespace {

using test::actions_json;
using test::event;
using test::page;
using test::rect;
using test::spread;

// One 600 × 800 page (canvas x = spread x − 300) holding a group over (400, 400)–(500, 500) and a
// text frame over (100, 100)–(300, 200); snapping off.
struct TypeScene {
  // The frame and story ids are read back from the document, so tests build their expected text
  // from these fields and not from fixed numbers.
  test::Scene s;
  ItemId frame;
  StoryId story;

  TypeScene() {
    s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
    // Starts above 1 to 3, the ids written by hand for the layer, the group and its rectangle.
    s.doc.next_id = 10;
    s.doc.spreads = {spread({page(600, 800)}, {test::group(2, {rect(3, {400, 400, 500, 500})})})};
    const auto made = s.doc.add_text_frame(SpreadRef::doc(0), {100, 100, 300, 200}, LayerId{1}, "Hello", ParaFormat{});
    frame = made->first;
    story = made->second;
    // With both switches off the coordinates come out as they went in: a drag to x 53 must give
    // 53.0 in the expected text, not a nearby guide's position.
    s.ctx.view.snap_to_guides = false;
    s.ctx.view.smart_guides = false;
  }
  // Start and end are both 0, so this is a bare caret in the story's own text, with no cell. The
  // key tests need it, since without a text selection the tool answers no key.
  void caret() { s.ctx.selection.text = TextSel{story, 0, 0, frame, std::nullopt}; }
};

// Takes page coordinates, so steps and expected points share their numbers: at(150, 150) is canvas
// (-150, 150), and the tool must answer with [150.0,150.0].
Point at(double x, double y) { return {x - 300, y}; }

using Step = std::variant<PointerEvent, std::pair<ToolKey, Mods>>;

// Feeds the steps to one tool in order and returns an array with one list per step, an empty list
// where the tool answered nothing. The actions are only recorded, not carried out, so the document
// and the selection stay as the test set them between steps.
std::string run(Tool& tool, test::Scene& s, const std::vector<Step>& steps) {
  std::string out = "[";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ToolContext& ctx = s.context();
    std::vector<Action> actions;
    if (const auto* e = std::get_if<PointerEvent>(&steps[i])) {
      actions = tool.pointer(ctx, *e);
    } else {
      const auto& [key, mods] = std::get<std::pair<ToolKey, Mods>>(steps[i]);
      actions = tool.key(ctx, key, mods);
    }
    out += (i ? "," : "") + actions_json(actions);
  }
  return out + "]";
}

// x and y are page coordinates. clicks is the running count of a multiple click: 2 selects a word,
// 3 a line, 4 a paragraph and 7 the story.
PointerEvent ev(PointerPhase phase, double x, double y, Mods m = {}, std::uint8_t clicks = 1) {
  return event(phase, at(x, y), m, clicks);
}
constexpr auto kDown = PointerPhase::Down, kDrag = PointerPhase::Drag, kUp = PointerPhase::Up;
constexpr Mods kShift{.shift = true};

// The point is ready-made JSON text such as [150.0,150.0]. Results are compared as exact strings,
// so the keys must stand in alphabetical order and whole numbers must keep their .0.
std::string placed(ItemId f, const char* point) {
  return R"({"params":{"frame":)" + std::to_string(f.value) + R"(,"point":)" + point + R"(},"run":"text.placeCaret"})";
}

TEST(TypeTool, PointerGesturesAsActions) {
  TypeScene base;
  // Taken from a scene of its own, while each row below runs in another one. This works because
  // the same construction steps give the frame the same id each time.
  const std::string f = std::to_string(base.frame.value);
  // The first preview, at exactly 3 pixels. Its rectangle starts at the press, x 50, not where the
  // drag was recognised, and it goes out although its height is still 0.
  const std::string frame_drag = R"({"params":{"caret":true,"content":"text","rect":[50.0,300.0,53.0,300.0],)"
                                 R"("shape":"rectangle","spread":{"index":0,"kind":"doc"},"vertical":false},)"
                                 R"("preview":"frame.create"})";
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string want;
  } rows[] = {
      {"a click within 3 pixels: placeCaret, then release with moved false",
       {ev(kDown, 150, 150), ev(kDrag, 151, 150), ev(kUp, 152, 150)},
       "[[" + placed(base.frame, "[150.0,150.0]") + R"(],[{"params":{"frame":)" + f +
           R"(,"point":[151.0,150.0]},"run":"text.extendTo"}],[{"params":{"copy":false,"frame":)" + f +
           R"(,"moved":false,"point":[152.0,150.0]},"run":"text.release"}]])"},
      {"empty canvas within 3 pixels: nothing on press, drag or release",
       {ev(kDown, 50, 300), ev(kDrag, 52, 300), ev(kUp, 52, 300)},
       "[[],[],[]]"},
      {"a drag of exactly 3 pixels from empty canvas draws a frame",
       {ev(kDown, 50, 300), ev(kDrag, 53, 300), ev(kDrag, 80, 330), ev(kUp, 80, 330)},
       R"([[],[{"begin":"Create Text Frame"},)" + frame_drag +
           R"(],[{"params":{"caret":true,"content":"text","rect":[50.0,300.0,80.0,330.0],"shape":"rectangle",)"
           R"("spread":{"index":0,"kind":"doc"},"vertical":false},"preview":"frame.create"}],[{"commit":true}]])"},
      {"a press on a group draws a frame too",
       {ev(kDown, 450, 450), ev(kDrag, 460, 460)},
       R"([[],[{"begin":"Create Text Frame"},{"params":{"caret":true,"content":"text",)"
       R"("rect":[450.0,450.0,460.0,460.0],"shape":"rectangle","spread":{"index":0,"kind":"doc"},)"
       R"("vertical":false},"preview":"frame.create"}]])"},
      {"a drag beside the spread draws on the spread nearest vertically",
       {ev(kDown, -400, 820), ev(kDrag, -380, 850)},
       R"([[],[{"begin":"Create Text Frame"},{"params":{"caret":true,"content":"text",)"
       R"("rect":[-400.0,820.0,-380.0,850.0],"shape":"rectangle","spread":{"index":0,"kind":"doc"},)"
       R"("vertical":false},"preview":"frame.create"}]])"},
      {"clicks 2 with Shift selects a word",
       {ev(kDown, 150, 150, kShift, 2)},
       R"([[{"params":{"frame":)" + f + R"(,"point":[150.0,150.0],"unit":"word"},"run":"text.selectAt"}]])"},
      {"DoubleClick with clicks 1 selects a word; its drags do nothing; release ends the press",
       {ev(PointerPhase::DoubleClick, 150, 150), ev(kDrag, 180, 150), ev(kUp, 180, 150)},
       R"([[{"params":{"frame":)" + f + R"(,"point":[150.0,150.0],"unit":"word"},"run":"text.selectAt"}],[],)" +
           R"([{"params":{"copy":false,"frame":)" + f +
           R"(,"moved":true,"point":[180.0,150.0]},"run":"text.release"}]])"},
      {"clicks 3, 4 and 7: line, paragraph, story",
       {ev(kDown, 150, 150, {}, 3), ev(kDown, 150, 150, {}, 4), ev(kDown, 150, 150, {}, 7)},
       R"([[{"params":{"frame":)" + f + R"(,"point":[150.0,150.0],"unit":"line"},"run":"text.selectAt"}],)" +
           R"([{"params":{"frame":)" + f + R"(,"point":[150.0,150.0],"unit":"paragraph"},"run":"text.selectAt"}],)" +
           R"([{"params":{"frame":)" + f + R"(,"point":[150.0,150.0],"unit":"story"},"run":"text.selectAt"}]])"},
      {"Shift-click extends; an Alt release copies",
       {ev(kDown, 150, 150, kShift), ev(kUp, 190, 150, Mods{.alt = true})},
       R"([[{"params":{"frame":)" + f + R"(,"point":[150.0,150.0]},"run":"text.extendTo"}],)" +
           R"([{"params":{"copy":true,"frame":)" + f + R"(,"moved":true,"point":[190.0,150.0]},"run":"text.release"}]])"},
      {"moves do nothing", {ev(PointerPhase::Move, 150, 150)}, "[[]]"},
  };
  for (const auto& r : rows) {
    // A fresh scene and tool for each row, because some rows, such as the press on the group, stop
    // in the middle of a gesture and would leave their press to the next row.
    TypeScene t;
    TypeTool tool(false);
    EXPECT_EQ(run(tool, t.s, r.steps), r.want) << r.name;
  }

  // The vertical tool's frames are vertical.
  TypeScene v;
  TypeTool vertical(true);
  EXPECT_EQ(vertical.id(), "verticalType");
  // The answer is dropped here: a press on empty canvas gives no action, and the frame begins only
  // with the drag that follows.
  vertical.pointer(v.s.context(), ev(kDown, 50, 300));
  const std::string drawn = actions_json(vertical.pointer(v.s.context(), ev(kDrag, 60, 310)));
  EXPECT_NE(drawn.find(R"("vertical":true)"), std::string::npos) << drawn;
  // There has been no release yet, so the gesture is still open.
  EXPECT_TRUE(vertical.busy());
  EXPECT_EQ(vertical.cursor(v.s.context(), {}, {}), Cursor::Text);

  // No spreads at all: a frame drag yields nothing throughout.
  test::Scene empty;
  // The drag is far beyond 3 pixels, but there is no spread to draw on. Nothing begins, so the
  // release must not send a commit either.
  TypeTool none(false);
  EXPECT_EQ(run(none, empty, {ev(kDown, 0, 0), ev(kDrag, 50, 50), ev(kUp, 50, 50)}), "[[],[],[]]");
}

TEST(TypeTool, WholeColumnsOfATableDragOrClickOnRelease) {
  TypeScene t;
  Story* story = t.s.doc.story_mut(t.story);
  // Table 77 has 2 rows and 3 columns and goes in at the end of the story's text.
  story->insert_table(story->text.size(), Table::new_(77, 2, 3, 0, 0, 120));
  // The range reads first row, first column, last row, last column, both ends included: rows 0 to
  // 1 of column 1.
  t.s.ctx.selection.cells = TableSel{t.story, 77, CellRange{0, 1, 1, 1}};  // the whole second column
  const std::string f = std::to_string(t.frame.value);
  TypeTool tool(false);
  // With a whole column selected the press is held back, as it may start a move of the cells. The
  // release decides: it is 1 pixel from the press, so this is a click although the drag between
  // went 10 pixels away, and the caret goes to the press point, 150 and not 151.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 150, 150), ev(kDrag, 160, 150), ev(kUp, 151, 150)}),
            "[[],[],[" + placed(t.frame, "[150.0,150.0]") + "]]");
  // A release exactly 3 pixels away already counts as a drop and carries both the press and the
  // release point.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 150, 150), ev(kUp, 153, 150)}),
            R"([[],[{"params":{"frame":)" + f + R"(,"from":[150.0,150.0],"to":[153.0,150.0]},"run":"table.dropCells"}]])");
  // Not whole rows or columns: an ordinary click.
  t.s.ctx.selection.cells = TableSel{t.story, 77, CellRange{0, 1, 0, 1}};
  // Row 0 of column 1 is a single cell, so the caret is placed on the press itself instead of
  // waiting for the release.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 150, 150)}), "[[" + placed(t.frame, "[150.0,150.0]") + "]]");
  // A table the story no longer holds: an ordinary click.
  t.s.ctx.selection.cells = TableSel{t.story, 78, CellRange{0, 0, 1, 2}};
  // The range would cover all of a table with 2 rows and 3 columns; only the id 78 differs from
  // the table in the story. The press before this one was not released, and a new press must start
  // afresh all the same.
  EXPECT_EQ(run(tool, t.s, {ev(kDown, 150, 150)}), "[[" + placed(t.frame, "[150.0,150.0]") + "]]");
}

TEST(TypeTool, KeysAsActions) {
  // In the rows below Alt and Ctrl both turn on word steps, while Cmd turns on far.
  const Mods none, shift{.shift = true}, alt{.alt = true}, ctrl{.ctrl = true}, cmd{.cmd = true};
  const struct {
    ToolKey key;
    Mods mods;
    const char* want;
  } rows[] = {
      {ToolKey::Enter, none, R"([{"params":{"text":"\n"},"run":"text.insert"}])"},
      {ToolKey::Enter, shift, "[{\"params\":{\"text\":\"\u2028\"},\"run\":\"text.insert\"}]"},
      {ToolKey::Tab, none, R"([{"params":{"text":"\t"},"run":"text.insert"}])"},
      {ToolKey::Backspace, alt, R"([{"params":{"forward":false,"word":true},"run":"text.delete"}])"},
      {ToolKey::Delete, none, R"([{"params":{"forward":true,"word":false},"run":"text.delete"}])"},
      {ToolKey::Left, shift, R"([{"params":{"dir":"left","extend":true,"far":false,"word":false},"run":"text.move"}])"},
      {ToolKey::Up, ctrl, R"([{"params":{"dir":"up","extend":false,"far":false,"word":true},"run":"text.move"}])"},
      {ToolKey::End, cmd, R"([{"params":{"dir":"lineEnd","extend":false,"far":true,"word":false},"run":"text.move"}])"},
      {ToolKey::Home, alt, R"([{"params":{"dir":"lineStart","extend":false,"far":false,"word":true},"run":"text.move"}])"},
      {ToolKey::Escape, none, R"([{"setTool":"selection"},{"params":{},"run":"text.exitToFrame"}])"},
  };
  for (const auto& r : rows) {
    TypeScene t;
    // Each row needs the caret: wants_text and the answers to keys both depend on a text
    // selection.
    t.caret();
    TypeTool tool(false);
    EXPECT_TRUE(tool.wants_text(t.s.context()));
    EXPECT_EQ(actions_json(tool.key(t.s.context(), r.key, r.mods)), r.want) << static_cast<int>(r.key);
  }
  // Shift+Tab goes back a cell from a cell's text only; elsewhere, in notes too, it types a tab.
  const struct {
    // No value means the story's own text. Three numbers are the table, row and column; a fourth
    // names a note inside that cell, and footnote(3) is a note outside tables.
    std::optional<CellAddr> cell;
    const char* want;
  } tabs[] = {
      {std::nullopt, R"([{"params":{"text":"\t"},"run":"text.insert"}])"},
      {CellAddr{77, 1, 2}, R"([{"params":{},"run":"table.prevCell"}])"},
      {CellAddr{77, 1, 2, 4}, R"([{"params":{"text":"\t"},"run":"text.insert"}])"},
      {CellAddr::footnote(3), R"([{"params":{"text":"\t"},"run":"text.insert"}])"},
  };
  for (const auto& r : tabs) {
    TypeScene t;
    // No table 77 is inserted in this scene, so the expected answer to Shift+Tab rests on the
    // address in the selection alone.
    t.s.ctx.selection.text = TextSel{t.story, 0, 0, t.frame, r.cell};
    TypeTool tool(false);
    EXPECT_EQ(actions_json(tool.key(t.s.context(), ToolKey::Tab, shift)), r.want);
    // True only for the plain cell address. There Tab without Shift must still type a tab and not
    // step to another cell.
    if (r.cell && !r.cell->is_footnote() && !r.cell->note) {
      EXPECT_EQ(actions_json(tool.key(t.s.context(), ToolKey::Tab, none)), R"([{"params":{"text":"\t"},"run":"text.insert"}])");
    }
  }
  // Without a caret or selected text every key does nothing, Escape included.
  TypeScene t;
  TypeTool tool(false);
  EXPECT_FALSE(tool.wants_text(t.s.context()));
  for (const ToolKey k : {ToolKey::Enter, ToolKey::Escape, ToolKey::Backspace, ToolKey::Left}) {
    EXPECT_TRUE(tool.key(t.s.context(), k, {}).empty()) << static_cast<int>(k);
  }
}

}  // namespace
}  // namespace qv::tools::type_tests
