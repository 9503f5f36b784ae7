/*
 * Turns pointer and key events into text commands, table commands and the preview of a new text
 * frame. A press clears the state of the last gesture and picks the next one from what lies under
 * the pointer; drag and release then only read that choice. A press that picks none leaves just
 * the pressed flag, and a drag past the threshold then draws a frame. Points are compared in
 * canvas coordinates but go into commands in spread coordinates.
 */
#include "tools/type.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/frame.hpp"
#include "tools/params.hpp"
#include "tools/snap.hpp"

namespace qv::tools {
namespace {


// A canvas point in the coordinates of the spread nearest to it; unchanged without spreads.
Point spread_point(const ToolContext& ctx, Point at) {
  const auto on = ctx.layout->spread_at(at);
  return on ? on->second : at;
}

using detail::run;

// The parameters shared by the caret, extend, select and release commands; the point is expected
// in spread coordinates already.
json::Object frame_point(ItemId frame, Point p) {
  json::Object o;
  o.insert_or_assign("frame", frame.value);
  o.insert_or_assign("point", point_json(p));
  return o;
}

// Whether the selection is whole rows or whole columns of a table its story still holds.
bool whole_lines_of_cells(const Document& doc, const Selection& selection) {
  if (!selection.cells) return false;
  const TableSel& sel = *selection.cells;
  const Story* story = doc.story(sel.story);
  if (!story) return false;
  const auto t = story->tables.find(sel.table);
  if (t == story->tables.end() || !t->second) return false;
  const std::size_t rows = t->second->rows.size(), cols = t->second->columns.size();
  // An empty table has no whole rows or columns; leaving here keeps the comparisons below to real
  // edges.
  if (rows == 0 || cols == 0) return false;
  const CellRange& r = sel.range;
  // The range's corners may come in either order, so they are sorted first. With 3 columns, c0 = 2
  // and c1 = 0 become 0 and 2, and 2 + 1 == 3 means the range spans the full width: whole rows.
  const std::uint32_t c0 = std::min(r.c0, r.c1), c1 = std::max(r.c0, r.c1);
  const std::uint32_t r0 = std::min(r.r0, r.r1), r1 = std::max(r.r0, r.r1);
  return (c0 == 0 && c1 + 1 == cols) || (r0 == 0 && r1 + 1 == rows);
}

// Counts of 2 or less give a word, so a DoubleClick event that carries a count of 1 still selects
// one; 5 and more give the story.
std::string_view select_unit(unsigned clicks) {
  if (clicks <= 2) return "word";
  if (clicks == 3) return "line";
  if (clicks == 4) return "paragraph";
  return "story";
}

}  // namespace

bool TypeTool::wants_text(const ToolContext& ctx) { return ctx.selection.text.has_value(); }

std::vector<Action> TypeTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  switch (event.phase) {
    case PointerPhase::Down:
    case PointerPhase::DoubleClick: return press(ctx, event);
    case PointerPhase::Drag: return drag(ctx, event);
    case PointerPhase::Up: return release(ctx, event);
    case PointerPhase::Move: return {};
  }
  return {};
}

// The resets come before the early returns, so a press on nothing cannot inherit a gesture from
// the press before it.
std::vector<Action> TypeTool::press(const ToolContext& ctx, const PointerEvent& event) {
  pressed_ = true;
  press_at_ = event.at;
  text_frame_.reset();
  pending_cells_.reset();
  frame_drag_ = false;
  multi_click_ = false;
  guides_.clear();
  if (!ctx.doc) return {};
  const auto hit = ctx.hit(event.at);
  if (!hit) return {};
  const std::optional<ItemLocation> at = ctx.doc->find(hit->second);
  const Item* item = at ? ctx.doc->item_at(*at) : nullptr;
  if (!item) return {};
  const Content::Kind content = item->content.kind();
  // Graphics and groups are treated like empty canvas: no gesture is set, and a drag from here
  // draws a new text frame over them.
  if (content == Content::Kind::graphic || content == Content::Kind::group) return {};
  const ItemId frame = hit->second;
  const Point p = spread_point(ctx, event.at);
  // The multi-click flag keeps later drags from extending the selected unit, while the stored
  // frame still makes the release send "text.release".
  if (event.phase == PointerPhase::DoubleClick || event.clicks >= 2) {
    text_frame_ = frame;
    multi_click_ = true;
    json::Object o = frame_point(frame, p);
    o.insert_or_assign("unit", select_unit(event.clicks));
    return {run("text.selectAt", std::move(o))};
  }
  if (event.mods.shift) {
    text_frame_ = frame;
    return {run("text.extendTo", frame_point(frame, p))};
  }
  // Nothing is sent yet, since only the release tells a drag of the cells from a click. Shift was
  // handled above, so a Shift-click extends the selection even when whole rows or columns are
  // selected.
  if (whole_lines_of_cells(*ctx.doc, ctx.selection)) {
    pending_cells_ = std::pair{frame, p};
    return {};
  }
  text_frame_ = frame;
  return {run("text.placeCaret", frame_point(frame, p))};
}

std::vector<Action> TypeTool::drag(const ToolContext& ctx, const PointerEvent& event) {
  // Held cells wait for the release, and a multi-click selection stays as it is.
  if (!pressed_ || pending_cells_ || multi_click_) return {};
  if (text_frame_) return {run("text.extendTo", frame_point(*text_frame_, spread_point(ctx, event.at)))};
  // The threshold only holds back the start. Once the frame is being drawn, moving back close to
  // the press still updates the preview.
  if (!frame_drag_ && distance(event.at, press_at_) < detail::drag_threshold(ctx)) return {};
  // The spread comes from the press, not from the pointer, so the frame stays on it when the drag
  // crosses to another. A press off all spreads draws nothing.
  const auto on = ctx.layout->spread_at(press_at_);
  if (!on) return {};
  const SpreadRef spread = on->first;
  Point start = on->second;
  // The press point is stored unsnapped, so its snap is worked out again on each drag event.
  if (frame::snapping_on(ctx)) start = snap::snap_point(ctx, spread, start).first;
  const Point current = ctx.layout->to_spread(spread, event.at);
  auto [rect, guides] = frame::snapped_drag_rect(ctx, spread, event.mods, start, current);
  guides_ = std::move(guides);
  std::vector<Action> out;
  // Begin goes out once, ahead of the first preview, and the release answers it with Commit.
  if (!frame_drag_) {
    frame_drag_ = true;
    out.push_back(action::Begin{"Create Text Frame"});
  }
  json::Object p;
  p.insert_or_assign("spread", spread_json(spread));
  p.insert_or_assign("shape", "rectangle");
  p.insert_or_assign("content", "text");
  p.insert_or_assign("rect", rect_json(rect));
  p.insert_or_assign("caret", true);
  p.insert_or_assign("vertical", vertical_);
  out.push_back(action::Preview{"frame.create", json::Value(std::move(p))});
  return out;
}

std::vector<Action> TypeTool::release(const ToolContext& ctx, const PointerEvent& event) {
  guides_.clear();
  const bool was_pressed = pressed_;
  pressed_ = false;
  // Taken and cleared in one step, so no return below leaves cells pending.
  const std::optional<std::pair<ItemId, Point>> cells = std::exchange(pending_cells_, std::nullopt);
  // Measures press to release in a straight line: a drag that comes back to where it began counts
  // as not moved.
  const bool moved = was_pressed && distance(event.at, press_at_) >= detail::drag_threshold(ctx);
  if (cells) {
    const Point p = spread_point(ctx, event.at);
    if (moved) {
      json::Object o;
      o.insert_or_assign("frame", cells->first.value);
      o.insert_or_assign("from", point_json(cells->second));
      o.insert_or_assign("to", point_json(p));
      return {run("table.dropCells", std::move(o))};
    }
    // The click held back at the press: the caret goes to the press point, not to where the button
    // came up.
    return {run("text.placeCaret", frame_point(cells->first, cells->second))};
  }
  if (frame_drag_) {
    frame_drag_ = false;
    text_frame_.reset();
    return {action::Commit{}};
  }
  if (text_frame_) {
    const ItemId frame = *std::exchange(text_frame_, std::nullopt);
    json::Object o = frame_point(frame, spread_point(ctx, event.at));
    // Both flags are passed on as they are; the choice between a click, a move and a copy is left
    // to the command.
    o.insert_or_assign("moved", moved);
    o.insert_or_assign("copy", event.mods.alt);
    return {run("text.release", std::move(o))};
  }
  return {};
}

// Without a text selection no key gives an action, Escape included.
std::vector<Action> TypeTool::key(const ToolContext& ctx, ToolKey key, Mods mods) {
  if (!ctx.selection.text) return {};
  const auto insert = [](std::string_view text) {
    json::Object o;
    o.insert_or_assign("text", text);
    return run("text.insert", std::move(o));
  };
  const auto erase = [&](bool forward) {
    json::Object o;
    o.insert_or_assign("forward", forward);
    o.insert_or_assign("word", mods.alt);
    return run("text.delete", std::move(o));
  };
  // Shift extends, Alt or Ctrl goes by words and Cmd goes far; they are independent flags and may
  // be set together.
  const auto move = [&](std::string_view dir) {
    json::Object o;
    o.insert_or_assign("dir", dir);
    o.insert_or_assign("extend", mods.shift);
    o.insert_or_assign("word", mods.alt || mods.ctrl);
    o.insert_or_assign("far", mods.cmd);
    return run("text.move", std::move(o));
  };
  switch (key) {
    // Shift+Enter inserts U+2028, the Unicode line separator, instead of a newline.
    case ToolKey::Enter: return {insert(mods.shift ? "\u2028" : "\n")};
    case ToolKey::Tab: {
      // Shift+Tab in a cell goes back a cell, as Tab goes on to the next; in a note it is a tab.
      const std::optional<CellAddr>& cell = ctx.selection.text->cell;
      if (mods.shift && cell && !cell->is_footnote() && !cell->note) return {run("table.prevCell", {})};
      return {insert("\t")};
    }
    case ToolKey::Backspace: return {erase(false)};
    case ToolKey::Delete: return {erase(true)};
    case ToolKey::Up: return {move("up")};
    case ToolKey::Down: return {move("down")};
    case ToolKey::Left: return {move("left")};
    case ToolKey::Right: return {move("right")};
    case ToolKey::Home: return {move("lineStart")};
    case ToolKey::End: return {move("lineEnd")};
    // Actions run in list order, so the tool is switched before the text is left.
    case ToolKey::Escape: return {action::SetTool{"selection"}, run("text.exitToFrame", {})};
  }
  return {};
}

// Guides belong to the drawing of a new frame; text selection shows none.
std::vector<Overlay> TypeTool::overlays(const ToolContext&) {
  if (!frame_drag_) return {};
  return guides_;
}

}  // namespace qv::tools
