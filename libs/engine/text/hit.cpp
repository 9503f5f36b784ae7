#include "engine/text/hit.hpp"

#include "compose/cache.hpp"
#include "compose/path_text.hpp"
#include "compose/table.hpp"
#include "engine/session.hpp"

namespace qv::cmd::text {

std::optional<TextHit> hit_byte_with(Session& session, ItemId frame, compose::HitFn hit, Point at,
                                     compose::ComposedRef* composed_out) {
  const DocState* d = session.active_doc();
  if (!d || !session.cache) return std::nullopt;
  const DocPtr doc = d->document;  // held for the call: the document stays as it is read
  const std::optional<ItemLocation> where = doc->find(frame);
  if (!where) return std::nullopt;
  const Item* item = doc->item_at(*where);
  const TextFrame* text = item ? item->content.text() : nullptr;
  if (!text) return std::nullopt;

  // From the frame's text coordinates to the spread's: the frame's own text transform, then the groups
  // around it. A transform that collapses the plane has no inverse and so no hit, and a point carried
  // past the finite numbers hits nothing rather than giving an offset from meaningless coordinates.
  const std::optional<Affine> inverse = (doc->parent_xf(*where) * doc->text_xf(*item)).inverse();
  if (!inverse) return std::nullopt;
  const Point local = inverse->apply(at);
  if (!is_finite(local)) return std::nullopt;

  const compose::ComposedRef composed = session.cache->get(*doc, text->story);
  if (!composed) return std::nullopt;
  for (std::size_t k = 0; k < composed->frames.size(); ++k) {
    if (composed->frames[k].frame != frame) continue;
    if (composed_out) *composed_out = composed;
    return hit_in_frame(*composed, k, *item, text->story, local, hit);
  }
  return std::nullopt;
}

TextHit hit_in_frame(const compose::ComposedStory& composed, std::size_t k, const Item& item, StoryId story, Point at,
                     compose::HitFn hit) {
  const compose::FrameText& frame = composed.frames[k];
  if (const std::optional<compose::PathTextMap> path = compose::PathTextMap::new_(item, frame)) at = path->to_text(at);

  if (const std::optional<compose::table::CellHit> cell = compose::table::hit_cell_with(composed, k, hit, at)) {
    return TextHit{story, cell->offset, CellAddr{cell->table, cell->row, cell->col}};
  }

  if (const std::optional<compose::notes::NoteHit> note = compose::notes::hit_note_with(composed, k, hit, at)) {
    if (note->cell) return TextHit{story, note->offset, CellAddr{note->cell->table, note->cell->row, note->cell->col, note->key}};
    return TextHit{story, note->offset, CellAddr::footnote(note->key)};
  }
  return TextHit{story, hit(composed, k, at).value_or(0), std::nullopt};
}

}  // namespace qv::cmd::text
