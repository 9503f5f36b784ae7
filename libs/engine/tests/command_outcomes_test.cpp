// What a person expects of the object commands and the gestures that send them, one row each, run
// through the session as the canvas and the interface run them: a line-tool click, a horizontal
// line's handles, the shear tool's direction, a command that changes nothing, a command given its one
// target by id, collecting onto the conveyor, and a data-merge preview under the recovery timer.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "creation_fixture.hpp"
#include "engine/edit/commands.hpp"
#include "engine/file/commands.hpp"
#include "engine/file/place.hpp"
#include "file_fixture.hpp"
#include "tools/canvas_layout.hpp"

namespace qv {
namespace {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// %g keeps six significant digits and drops trailing zeros, so 112.0 prints as "112" and a
// rounding error such as 100.0000001 prints as "100". The expected texts rely on this.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string box(const Rect& r) {
  return "[" + number(r.x0) + "," + number(r.y0) + "," + number(r.x1) + "," + number(r.y1) + "]";
}

// The canvas as a person drives it: pointer events at spread points, answered by the current tool.
struct Canvas {
  // Held by reference, so the session must outlive the canvas.
  Session& s;
  tools::ViewOptions view;

  explicit Canvas(Session& session) : s(session) {
    // With guide snapping on, a drag could end away from the point a row names, and the exact
    // boxes would no longer match.
    view.snap_to_guides = false;
    view.smart_guides = false;
  }
  Point at(Point spread_point) const {
    // The session takes canvas coordinates, so the point goes through the transform of the first
    // slot. The layout is rebuilt from the current document on every call, because an earlier
    // event may have changed it.
    return tools::CanvasLayout::make(doc_of(s), false).slots.at(0).xf.apply(spread_point);
  }
  // Empty when the event went through, else the error it met.
  std::string pointer(tools::PointerPhase phase, Point spread_point) {
    const EngineResult<void> r = s.pointer({at(spread_point), 1, phase, {}}, view);
    return r ? std::string() : r.error().message();
  }
  // Sends a press, four moves at quarter steps and a release. From x 200 to 260 the moves land on
  // 215, 230, 245 and 260. Errors from all six events are joined, so a drag without errors returns
  // an empty string and any error shows up in the row's text.
  std::string drag(Point from, Point to) {
    std::string out = pointer(tools::PointerPhase::Down, from);
    for (int k = 1; k <= 4; ++k) out += pointer(tools::PointerPhase::Drag, from + (to - from) * (k / 4.0));
    return out + pointer(tools::PointerPhase::Up, to);
  }
};

// Commands append new objects at the back, so right after a creation this is the new one. The
// first spread must hold at least one item.
const Item& last_item(const Session& s) { return *doc_of(s).spreads[0]->items.back(); }

// The press and release share one point with no drag between them, which is what makes this a
// click.
std::string line_click(Session& s) {
  Canvas c(s);
  s.set_tool("line");
  const std::size_t before = doc_of(s).spreads[0]->items.size();
  // Drops requests left from earlier, so that only those raised by this click are reported.
  s.ui_requests.clear();
  std::string out = c.pointer(tools::PointerPhase::Down, {40, 40});
  out += c.pointer(tools::PointerPhase::Up, {40, 40});
  if (!s.ui_requests.empty()) out += "asks for a dialog; ";

  // Without this check, a click that made nothing would go on to describe whatever item was
  // already last.
  if (doc_of(s).spreads[0]->items.size() != before + 1) return out + "made nothing";
  const Item& made = last_item(s);
  return out + (made.shape == Shape::graphicLine ? "line " : "not a line ") + box(made.bounds());
}

std::string lengthen_level_line(Session& s) {
  Canvas c(s);
  run(s, "line.create", R"({"a": [100, 300], "b": [200, 300]})");
  s.set_tool("selection");
  // The top handle of a line without height would stretch nothing: the press there moves it instead.
  std::string out = c.drag({150, 300}, {150, 340});
  // The press at x 150 is the middle of the line, where a top handle would sit. The drag adds 40
  // to y, so the whole box goes from 300 to 340 with its width unchanged.
  out += " moved to " + box(last_item(s).bounds()) + ";";
  // Puts the line back at y 300, so that the next press at (200, 300) meets its right end. Pulling
  // that end by 60 gives x 260 while the left end stays at 100.
  run(s, "edit.undo");
  out += c.drag({200, 300}, {260, 300});
  return out + " right end to " + box(last_item(s).bounds());
}

std::string shear_above_centre(Session& s) {
  Canvas c(s);
  run(s, "frame.create", R"({"rect": [100, 100, 200, 200]})");
  s.set_tool("shear");
  // The frame's centre is (150, 150), so this drag runs 40 units above it.
  const std::string out = c.drag({150, 110}, {190, 110});
  const Item& item = last_item(s);
  // Maps the middles of the top and bottom edges through the item's transform. Both start at x
  // 150, and a shear about the centre moves them in opposite directions. Both conditions must hold
  // for "right", so an unsheared frame is also reported as leaning left.
  const Point top = item.xf.apply(Point{150, 100}), bottom = item.xf.apply(Point{150, 200});
  return out + (top.x > 150 && bottom.x < 150 ? "the top leans right" : "the top leans left");
}

// Undo steps and revisions a command adds.
std::string changes_of(Session& s, std::string_view name, std::string_view params) {
  // Both counters are read before the command, and the text reports the differences. The result is
  // included too, so a refusal can't pass for a command that changed nothing.
  const std::size_t steps = s.active_doc()->history.undo.size();
  const std::uint64_t revision = s.active_doc()->revision;
  const std::string result = run(s, name, params);
  return std::string(name) + " " + result + ": steps +" + std::to_string(s.active_doc()->history.undo.size() - steps) +
         ", revision +" + std::to_string(s.active_doc()->revision - revision);
}

std::string commands_changing_nothing(Session& s) {
  const std::string made = run(s, "frame.create", R"({"rect": [100, 100, 200, 200]})");
  std::string out;
  // The commands name no ids and act on the frame just created, which is selected. The last move,
  // by 5, is the control: it must add one step and one revision, which shows that the zeros before
  // it are real.
  for (const auto& [name, params] : {std::pair{"transform.move", R"({"dx": 0, "dy": 0})"},
                                     std::pair{"transform.rotate", R"({"angle": 0})"},
                                     std::pair{"transform.move", R"({"dx": 5, "dy": 0})"}}) {
    out += changes_of(s, name, params) + "; ";
  }
  return out;
}

std::string one_id_without_selection(Session& s) {
  run(s, "frame.create", R"({"rect": [100, 100, 200, 200]})");
  const std::string id = std::to_string(last_item(s).id.value);
  // Creating the frame selected it. Clearing the selection ensures that only the `id` parameter
  // can supply the target.
  run(s, "selection.set", R"({"ids": []})");
  // An empty frame is neither a PDF nor media, so these calls fail, but with a complaint about the
  // target itself. That shows the id was resolved. The unknown id below is instead refused as not
  // available.
  std::string out = run(s, "object.pdfLayers", R"({"id": )" + id + "}");
  out += " | " + run(s, "media.get", R"({"id": )" + id + "}");
  return out + " | " + run(s, "object.pdfLayers", R"({"id": 999999})");
}

std::string collect_two(Session& s) {
  run(s, "frame.create", R"({"rect": [100, 100, 200, 200]})");
  const ItemId a = last_item(s).id;
  run(s, "frame.create", R"({"rect": [300, 100, 400, 200], "content": "text", "text": "abc", "caret": false})");
  const ItemId b = last_item(s).id;
  run(s, "selection.set", R"({"ids": [100]})");
  // The value and its revision are both kept, so that a change to either one is noticed.
  const Selection before = s.active_doc()->selection;
  const std::uint64_t revision = s.active_doc()->selection_revision;
  // The ids are sent as b, then a, against the order of creation. The comparison below uses the
  // same sequence, so it also checks that the conveyor follows the request.
  std::string out = run(s, "conveyor.collect", R"({"ids": [)" + std::to_string(b.value) + "," +
                                                   std::to_string(a.value) + "]}");
  if (s.active_doc()->selection != before || s.active_doc()->selection_revision != revision) {
    out += " moved the selection";
  }
  // Each entry is the clip of its object alone, as a copy of that object makes it.
  const ItemId order[] = {b, a};
  for (std::size_t k = 0; k < 2; ++k) {
    // Builds a clip of one object at a time and compares its bytes with the conveyor entry at the
    // same position. An entry holding both objects, or the other one, would read "another clip".
    const EngineResult<Document> clip = cmd::edit::clip_doc(s, std::span<const ItemId>(&order[k], 1));
    const auto bytes = cmd::file::snippet_bytes_of(*clip);
    out += bytes && *bytes == s.conveyor.at(k).second ? " same clip" : " another clip";
  }
  return out;
}

// Lets a row pass its CSV inside the command's JSON, so no source file is needed. The cast only
// views the characters as bytes.
std::string csv_base64(std::string_view text) {
  return cmd::file::base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string preview_under_autosave(Session& s) {
  const std::filesystem::path dir = filetest::scratch() / "outcomes-recovery";
  std::filesystem::create_directories(dir);
  s.recovery_dir = dir;
  // The first line is the field name and the next two are records, so record 2 is Bob.
  run(s, "data.source.select", R"({"bytes": ")" + csv_base64("Name\nAda\nBob\n") +
                                   R"(", "name": "list.csv"})");
  run(s, "data.placeholder.add", R"({"field": "Name", "story": 1})");
  std::string out = run(s, "data.preview", R"({"record": 2})");
  // The save runs while the preview is on. The preview record is read straight afterwards, before
  // any recorded command could end it.
  out += " " + run(s, "file.recovery.save");
  out += s.active_doc()->preview_record ? " still record " + std::to_string(*s.active_doc()->preview_record)
                                        : " preview ended";
  // Keeps only the first character: "{" means the command succeeded with a JSON object, while an
  // error message would start with a letter. The options themselves stay out of the expected text.
  out += " | " + run(s, "data.options", R"({"center": true})").substr(0, 1);
  return out + (s.active_doc()->preview_record ? " still previewing" : " ended by a recorded command");
}

TEST(CommandOutcomes, AsAPersonExpects) {
  const struct {
    const char* name;
    std::function<Document()> document;
    std::function<std::string(Session&)> act;
    std::string want;
  } rows[] = {
      {"a line-tool click draws a level line of 72 pt, not a 72 × 72 rectangle",
       [] { return test::pages_document(1, false); }, line_click, "line [40,40,112,40]"},
      {"a level line offers its end handles only, and its right one lengthens it",
       [] { return test::pages_document(1, false); }, lengthen_level_line,
       " moved to [100,340,200,340]; right end to [100,300,260,300]"},
      {"a rightward shear drag above the centre leans the top to the right",
       [] { return test::pages_document(1, false); }, shear_above_centre, "the top leans right"},
      {"a command that changes nothing makes no undo step and no revision",
       [] { return test::pages_document(1, false); }, commands_changing_nothing,
       R"(transform.move {"ids":[4],"moved":1}: steps +0, revision +0; transform.rotate null: steps +0, revision +0; )"
       R"(transform.move {"ids":[4],"moved":1}: steps +1, revision +1; )"},
      {"a command given its one target by id needs no selection", [] { return test::pages_document(1); },
       one_id_without_selection,
       "invalid parameters for `object.pdfLayers`: not a placed PDF | invalid parameters for `media.get`: not a video "
       "or sound | command `object.pdfLayers` is not available right now: no object with id 999999"},
      {"collecting leaves the selection and keeps each object's own clip", [] { return test::pages_document(1); },
       collect_two, R"({"count":2} same clip same clip)"},
      {"the recovery timer leaves a data-merge preview on screen", [] { return test::text_document(); },
       preview_under_autosave, R"({"record":2} {"saved":1} still record 2 | { ended by a recorded command)"},
  };
  for (const auto& r : rows) {
    // Every row gets its own document and session, so rows don't affect one another, and ids in
    // the expected texts, such as 4, don't depend on row order.
    auto s = session_on(r.document());
    EXPECT_EQ(r.act(*s), r.want) << r.name;
  }
}

}  // namespace
}  // namespace qv
