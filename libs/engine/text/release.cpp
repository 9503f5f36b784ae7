// The end of a press in text ("text.release"): a click places the caret, a drag that started in the
// selected text moves or copies it.
#include <algorithm>
#include <cmath>

#include "compose/caret.hpp"
#include "doc/story/markers.hpp"
#include "engine/changes/changes.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

json::Value coordinate(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

json::Value drag_result(std::uint64_t moved, std::uint64_t at) {
  json::Object o;
  o.insert_or_assign("moved", json::Value(moved));
  o.insert_or_assign("at", json::Value(at));
  return json::Value(std::move(o));
}

// The click: the caret at the point, as a press outside the selection places it. The selection is
// let go first, or the press would land in it again; should the placing fail, it comes back.
EngineResult<json::Value> click(Session& session, ItemId frame, Point at) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::uint64_t uid = d->uid;
  std::optional<TextSel> held = std::move(d->selection.text);
  d->selection.text.reset();
  json::Object args;
  args.insert_or_assign("frame", json::Value(frame.value));
  args.insert_or_assign("point", json::Value(json::Array{coordinate(at.x), coordinate(at.y)}));
  EngineResult<json::Value> placed = place(session, json::Value(std::move(args)), false);
  if (!placed) {
    if (DocState* still = session.active_doc(); still && still->uid == uid && !still->selection.text) {
      still->selection.text = std::move(held);
    }
  }
  return placed;
}

}  // namespace

EngineResult<json::Value> release(Session& session, const json::Value& params) {
  const bool pending = session.text_drag;
  session.text_drag = false;
  if (!pending) return json::Value();
  const std::optional<std::uint64_t> frame_id = id_param(params, "frame");
  if (!frame_id) return std::unexpected(bad("text.release", "missing frame"));
  const ItemId frame{*frame_id};
  const Point at = point_param(params, "point").value_or(Point{0, 0});
  if (!bool_param(params, "moved").value_or(false)) return click(session, frame, at);

  const bool copy = bool_param(params, "copy").value_or(false);
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return json::Value();
  const TextSel sel = *d->selection.text;
  const std::optional<TextHit> hit = hit_byte_with(session, frame, compose::hit, at);
  // Text is dragged only within the text it lies in.
  if (!hit || hit->story != sel.story || hit->cell != sel.cell) return json::Value();
  const std::uint64_t start = std::min(sel.anchor, sel.focus);
  const std::uint64_t end = std::max(sel.anchor, sel.focus);
  if (!copy && start <= hit->byte && hit->byte < end) return json::Value();  // onto itself

  if (!copy) {
    // Right after its own end the text would go back where it is: it stays, selected, and the
    // document is not changed (no undo step for a move that moved nothing).
    const Story* source = d->document->text_story(sel.story, sel.cell);
    if (!source) return std::unexpected(EngineError::from(DocError::NoSuchStory{sel.story}));
    const auto snapped = [&](std::uint64_t offset) {
      return story::snap(source->text, static_cast<std::size_t>(std::min<std::uint64_t>(offset, source->text.size())));
    };
    const std::size_t lo = snapped(start);
    const std::size_t hi = snapped(end);
    if (snapped(hit->byte) == hi) {
      TextSel& moved = *d->selection.text;
      moved.frame = frame;
      moved.anchor = lo;
      moved.focus = hi;
      d->raise_selection_revision();
      return drag_result(hi - lo, lo);
    }
  }

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Story* target = doc.text_story_mut(sel.story, sel.cell);
    if (!target) return std::unexpected(EngineError::from(DocError::NoSuchStory{sel.story}));
    const auto within = [&](std::uint64_t offset) {
      return story::snap(target->text, static_cast<std::size_t>(std::min<std::uint64_t>(offset, target->text.size())));
    };
    const std::size_t lo = within(start);
    const std::size_t hi = within(end);
    std::size_t drop = within(hit->byte);
    const Story piece = target->extract(lo, hi);
    const bool tracked = doc.settings.track_changes && !sel.cell;
    TextSel& moved = *selection.text;
    moved.frame = frame;
    if (!copy) {
      // The drop names its place in the text the range leaves behind: what a deletion really takes
      // (one keeps a line feed between two tables' paragraphs; a tracked one takes only the tracked
      // insertions inside) is what moves a drop after the range.
      const std::size_t before = target->text.size();
      if (tracked) changes::mark_deleted(*target, lo, hi);
      else target->delete_(lo, hi);
      if (drop > lo) drop -= std::min(drop - lo, before - target->text.size());
    }
    const std::size_t after = target->insert_story(drop, piece, doc.next_id);
    if (tracked) changes::mark_inserted(*target, drop, after);
    moved.anchor = drop;
    moved.focus = after;
    return drag_result(piece.text.size(), drop);
  });
}

}  // namespace qv::cmd::text
