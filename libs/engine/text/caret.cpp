// Caret placement and the start of a text drag ("text.placeCaret", "text.extendTo").
#include <algorithm>
#include <limits>

#include "compose/caret.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

// Both the placing and the extending command report their parameter errors under this name.
constexpr std::string_view kPlace = "text.placeCaret";

json::Value story_result(StoryId story, std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign("story", json::Value(story.value));
  o.insert_or_assign(std::string(key), std::move(value));
  return json::Value(std::move(o));
}

// Whether the press at `hit` lands in the selected range `sel`: same story and cell, a range, and the
// offset from its first byte up to (not at) its end.
bool inside(const TextSel& sel, const TextHit& hit) {
  const std::uint64_t lo = std::min(sel.anchor, sel.focus);
  const std::uint64_t hi = std::max(sel.anchor, sel.focus);
  return sel.story == hit.story && sel.cell == hit.cell && lo < hi && lo <= hit.byte && hit.byte < hi;
}

// A table cell (not a footnote, which shares the form) of the same table as `other`, in another slot.
bool another_cell_of_the_table(const CellAddr& cell, const CellAddr& other) {
  return !cell.is_footnote() && !other.is_footnote() && cell.table == other.table &&
         (cell.row != other.row || cell.col != other.col);
}

std::uint32_t index32(std::uint64_t i) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(i, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

EngineResult<json::Value> place(Session& session, const json::Value& params, bool extend) {
  const std::optional<std::uint64_t> frame_id = id_param(params, "frame");
  if (!frame_id) return std::unexpected(bad(kPlace, "missing frame"));
  const ItemId frame{*frame_id};
  const Point at = point_param(params, "point").value_or(Point{0, 0});
  if (!session.active_doc()) return std::unexpected(EngineError::no_document());

  // An empty frame becomes a text frame first: its own command, with its own undo step.
  if (const Item* item = session.active_doc()->document->item(frame);
      item && item->content.kind() == Content::Kind::unassigned) {
    json::Object args;
    args.insert_or_assign("ids", json::Value(json::Array{json::Value(frame.value)}));
    args.insert_or_assign("type", json::Value("text"));
    if (auto converted = session.execute("object.content", json::Value(std::move(args))); !converted) {
      return std::unexpected(std::move(converted.error()));
    }
  }

  const std::optional<TextHit> hit = hit_byte_with(session, frame, compose::hit, at);
  if (!hit) return std::unexpected(bad(kPlace, "not a text frame"));
  DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_document());
  return place_hit(session, *doc, *hit, frame, extend);
}

json::Value place_hit(Session& session, DocState& doc, const TextHit& hit, ItemId frame, bool extend) {
  Selection& sel = doc.selection;

  // A press inside the selected text arms a drag and changes nothing else; extending while a drag is
  // armed changes nothing at all.
  if (!extend) {
    if (sel.text && inside(*sel.text, hit)) {
      session.text_drag = true;
      return story_result(hit.story, "dragging", json::Value(true));
    }
    session.text_drag = false;
  } else if (session.text_drag) {
    return story_result(hit.story, "dragging", json::Value(true));
  }

  session.typing_format.reset();

  std::uint64_t anchor = hit.byte;
  std::optional<CellAddr> cell = hit.cell;
  if (extend && sel.text && sel.text->story == hit.story) {
    const TextSel& from = *sel.text;
    if (from.cell && hit.cell && another_cell_of_the_table(*from.cell, *hit.cell)) {
      // From one cell to another of the same table: the block of cells between them, the caret kept.
      const CellRange range{index32(std::min(from.cell->row, hit.cell->row)),
                            index32(std::min(from.cell->col, hit.cell->col)),
                            index32(std::max(from.cell->row, hit.cell->row)),
                            index32(std::max(from.cell->col, hit.cell->col))};
      sel.cells = TableSel{hit.story, hit.cell->table, range};
      doc.raise_selection_revision();
      return story_result(hit.story, "cells", json::to_value(range));
    }
    // Within the story's own text, or within one cell or footnote, the range grows; anywhere else the
    // caret goes to the hit.
    if (from.cell == hit.cell) anchor = from.anchor;
  }

  sel = Selection{};
  sel.text = TextSel{hit.story, anchor, hit.byte, frame, cell};
  doc.raise_selection_revision();
  json::Object o;
  o.insert_or_assign("story", json::Value(hit.story.value));
  o.insert_or_assign("pos", json::Value(hit.byte));
  o.insert_or_assign("cell", cell ? json::to_value(*cell) : json::Value());
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::text
