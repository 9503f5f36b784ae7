// Text frames made together with their stories, a story's text replaced wholesale, the summary of a
// story, and text locations (a story, a footnote of it, a cell of one of its tables) resolved to the
// story value that holds the text.
#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/detail/local_ids.hpp"
#include "doc/detail/rev.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

// The cell at (row, col) of `table`, or null when the address lies outside its grid or its cells.
template <typename TableT>
auto cell_at(TableT& table, std::uint64_t row, std::uint64_t col) -> decltype(&table.cells[0]) {
  const std::uint64_t rows = table.rows.size(), cols = table.columns.size();
  // Both are tested before the multiplication: with 3 columns, (0, 3) would otherwise give index
  // 3, which is the first cell of row 1.
  if (row >= rows || col >= cols) return nullptr;
  // Cells lie row by row: with 3 columns, (2, 1) is at 2 * 3 + 1 = 7.
  const std::uint64_t index = row * cols + col;  // row < rows and col < cols: no overflow for real sizes
  // The cell list may be shorter than rows times columns, so the computed index is checked as
  // well.
  if (index >= table.cells.size()) return nullptr;
  return &table.cells[static_cast<std::size_t>(index)];
}

const Story* cell_text(const Table& table, std::uint64_t row, std::uint64_t col) {
  const Cell* cell = cell_at(table, row, col);
  return cell ? &*cell->text : nullptr;
}

// Asks for the writable text through `mut()`; callers that only read use the const overload above.
Story* cell_text(Table& table, std::uint64_t row, std::uint64_t col) {
  Cell* cell = cell_at(table, row, col);
  return cell ? &cell->text.mut() : nullptr;
}

// A rectangular frame showing `story`, with the default text frame object style's name and that
// style's fill and stroke where it sets them.
Item text_frame_item(const styles::Styles* styles, ItemId id, LayerId layer, const Rect& rect, StoryId story) {
  Item it(id, layer, Shape::rectangle, shapes::rectangle(rect));
  if (styles) {
    it.object_style = styles->default_text_frame;
    const auto& objects = styles->object;
    // Found by name. When no style has that name the frame still carries the name, and its fill
    // and stroke stay as the item was constructed.
    const auto style = std::find_if(objects.begin(), objects.end(),
                                    [&](const styles::ObjectStyle& o) { return o.name == it.object_style; });
    if (style != objects.end()) {
      if (style->fill) it.fill = *style->fill;
      if (style->stroke) it.stroke = *style->stroke;
    }
  }
  it.content = TextFrame{story, TextFrameOptions{}};
  return it;
}

}  // namespace

attrs::TextDirection Document::new_story_direction() const {
  return settings.right_to_left_binding ? attrs::TextDirection::rightToLeft : attrs::TextDirection::leftToRight;
}

// Makes the story and its single frame so that each names the other: the story lists the frame in
// `frames`, and the frame's content holds the story's id.
std::expected<std::pair<ItemId, StoryId>, DocError> Document::add_text_frame(SpreadRef which, const Rect& rect,
                                                                              LayerId layer, std::string_view text,
                                                                              ParaFormat para) {
  // The frame's id is drawn before the story's; add_threaded_frames draws two ids per frame in the
  // same order.
  const ItemId frame{ids::take(next_id)};
  const StoryId story_id{ids::take(next_id)};
  Story s = Story::with_text(story_id, text, para);
  s.direction = new_story_direction();
  s.frames = {frame};
  stories.insert_or_assign(story_id, share(std::move(s)));

  if (auto inserted = insert_item(which, text_frame_item(styles.get(), frame, layer, rect, story_id)); !inserted) {
    return std::unexpected(inserted.error());
  }
  return std::pair{frame, story_id};
}

// Adds one frame per entry to the thread `after` belongs to, directly behind it and in the order
// given. The story's text is not touched; the result lists the new frames' ids.
std::expected<std::vector<ItemId>, DocError> Document::add_threaded_frames(
    ItemId after, std::span<const std::pair<SpreadRef, Rect>> frames, LayerId layer) {
  const std::optional<ItemLocation> at = find(after);
  const Item* from = at ? item_at(*at) : nullptr;
  const TextFrame* text = from ? from->content.text() : nullptr;
  if (!text) return std::unexpected(DocError(DocError::NoSuchItem{after}));
  const StoryId id = text->story;
  if (!story(id)) return std::unexpected(DocError(DocError::NoSuchStory{id}));
  // Every target is checked before the first id is drawn or item inserted, so a bad spread in the
  // middle of the list changes nothing.
  for (const auto& [which, rect] : frames) {
    if (!spread(which)) return std::unexpected(DocError::other("no spread " + debug_string(which)));
    // Frames on document spreads may thread across different spreads; otherwise the new frame must
    // be on the very spread `after` is on.
    const bool both_doc = which.kind == SpreadRef::Kind::doc && at->spread.kind == SpreadRef::Kind::doc;
    if (!both_doc && which != at->spread) {
      return std::unexpected(DocError::other("frames on a parent spread thread only to frames on the same parent"));
    }
  }
  std::vector<ItemId> made;
  made.reserve(frames.size());
  for (const auto& [which, rect] : frames) {
    const ItemId frame{ids::take(next_id)};
    (void)ids::take(next_id);  // the id the frame's own story would have had before it joined the thread
    if (auto inserted = insert_item(which, text_frame_item(styles.get(), frame, layer, rect, id)); !inserted) {
      return std::unexpected(inserted.error());
    }
    made.push_back(frame);
  }
  Story* s = story_mut(id);
  const auto pos = std::find(s->frames.begin(), s->frames.end(), after);
  // With the thread [5, 8], `after` 5 and new frames [20, 22], the slot is 1 and the thread
  // becomes [5, 20, 22, 8]. An `after` that is not listed puts them at the end. The place is kept
  // as an index, so it does not depend on iterators taken before `edit()`.
  const std::size_t slot = pos == s->frames.end() ? s->frames.size() : static_cast<std::size_t>(pos - s->frames.begin()) + 1;
  std::vector<ItemId>& thread = s->frames.edit();
  thread.insert(thread.begin() + static_cast<std::ptrdiff_t>(slot), made.begin(), made.end());
  // One revision step per frame added: three frames raise it three times, an empty list not at
  // all.
  for (std::size_t k = 0; k < made.size(); ++k) detail::bump_rev(s->rev);
  return made;
}

// The new text takes the format of the old first paragraph and first character run throughout; a
// story without them falls back to default formats. Thread, direction and the other settings not
// named here stay.
std::expected<void, DocError> Document::set_story_text(StoryId id, std::string_view text) {
  Story* s = story_mut(id);
  if (!s) return std::unexpected(DocError(DocError::NoSuchStory{id}));
  ParaFormat para = s->paras.empty() ? ParaFormat{} : s->paras.front();
  // The tables are cleared below, so the copied paragraph format must not go on referring to one.
  para.table.reset();
  // Copied out before `chars` is replaced, as the assignment below discards the run it comes from.
  CharFormat format = s->chars.empty() ? CharFormat{} : s->chars.front().format();

  s->text = std::string(text);
  // One paragraph more than there are line feeds: "a\nb" gives two, and empty text still gives
  // one.
  s->paras.assign(story::count_line_feeds(s->text) + 1, para);
  // A single run spans the whole text; for empty text it has length 0.
  s->chars.assign(1, CharRun(std::move(format), s->text.size()));
  s->tables.clear();
  s->notes.clear();
  s->fix_notes();
  s->anchors.clear();
  s->xrefs.clear();
  s->index_refs.clear();
  s->objects.clear();
  s->fix_marks();
  // Endnotes fitted the way editorial notes are: kept in order, cut from the end or padded with new
  // empty ones, so the story keeps one endnote per U+E00F and stays readable once saved.
  const std::size_t endnote_marks = story::count_char(s->text, story::ENDNOTE_MARK);
  // With three endnotes and one mark, the last two go. `edit()` is called only when something has
  // to change.
  if (s->endnotes.size() > endnote_marks) s->endnotes.edit().resize(endnote_marks);
  // Built after the cut, so new ids are chosen against the endnotes that remain.
  detail::LocalIds endnote_ids = detail::LocalIds::of(s->endnotes);
  while (s->endnotes.size() < endnote_marks) s->endnotes.edit().push_back(share(Footnote{endnote_ids.next(), Story{}}));
  detail::bump_rev(s->rev);
  return {};
}

std::optional<json::Value> Document::story_summary(StoryId id) const {
  const Story* s = story(id);
  if (!s) return std::nullopt;
  json::Array frames;
  frames.reserve(s->frames.size());
  for (const ItemId f : s->frames) frames.emplace_back(f.value);
  json::Object o;
  o.insert_or_assign("id", json::Value(id.value));
  // The size of the stored string in bytes, not a count of characters.
  o.insert_or_assign("length", json::Value(std::uint64_t{s->text.size()}));
  o.insert_or_assign("direction",
                     json::Value(s->direction == attrs::TextDirection::rightToLeft ? "rightToLeft" : "leftToRight"));
  o.insert_or_assign("paragraphs", json::Value(std::uint64_t{s->paras.size()}));
  o.insert_or_assign("frames", json::Value(std::move(frames)));
  o.insert_or_assign("vertical", json::Value(s->vertical));
  o.insert_or_assign("text", json::Value(s->text.get()));
  return json::Value(std::move(o));
}

// Resolves in steps: no `cell` means the story itself, a footnote address means that note's text,
// and otherwise the table cell's text or, with `note` set, a footnote inside that cell. A step
// that finds nothing gives null.
const Story* Document::text_story(StoryId id, const std::optional<CellAddr>& cell) const {
  const Story* s = story(id);
  if (!s || !cell) return s;
  if (cell->is_footnote()) {
    // In a footnote address `row` carries the note's id, not a position. Null entries are skipped
    // before their id is read.
    const auto it = std::find_if(s->notes.begin(), s->notes.end(),
                                 [&](const Shared<Footnote>& n) { return n && n->id == cell->row; });
    return it == s->notes.end() ? nullptr : &(*it)->text;
  }
  const auto t = s->tables.find(cell->table);
  if (t == s->tables.end() || !t->second) return nullptr;
  const Story* text = cell_text(*t->second, cell->row, cell->col);
  if (!text || !cell->note) return text;
  const auto note = std::find_if(text->notes.begin(), text->notes.end(),
                                 [&](const Shared<Footnote>& n) { return n && n->id == *cell->note; });
  return note == text->notes.end() ? nullptr : &(*note)->text;
}

// The writable counterpart of text_story, taking the same steps. Each level is fetched through its
// own mutable accessor, so keep the two functions in step when an address gains a new form.
Story* Document::text_story_mut(StoryId id, const std::optional<CellAddr>& cell) {
  Story* s = story_mut(id);
  if (!s || !cell) return s;
  if (cell->is_footnote()) {
    Footnote* n = s->note_mut(cell->row);
    return n ? &n->text : nullptr;
  }
  Table* t = s->table_mut(cell->table);
  Story* text = t ? cell_text(*t, cell->row, cell->col) : nullptr;
  if (!text || !cell->note) return text;
  Footnote* n = text->note_mut(*cell->note);
  return n ? &n->text : nullptr;
}

}  // namespace qv
