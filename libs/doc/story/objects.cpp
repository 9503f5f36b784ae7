// Putting objects into a story's text, finding them again by id or position, handing them out for
// change, and fitting the object vectors to the markers after the text was set wholesale.
#include <algorithm>
#include <string>

#include "base/utf8.hpp"
#include "doc/detail/local_ids.hpp"
#include "doc/detail/rev.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

std::string encoded(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

// Inserts `marker` at `pos` (already snapped) through Story::insert and gives the index of the entry
// the edit made in `vec`: the marker count before `pos`, clamped as the edit clamps it.
template <typename T>
std::size_t insert_marker(Story& story, const SharedList<Shared<T>>& vec, char32_t marker, std::size_t pos,
                          std::uint64_t largest_anchor_elsewhere = 0) {
  const std::size_t at = std::min(story.marks_before(marker, pos), vec.size());
  story.insert(pos, encoded(marker), largest_anchor_elsewhere);
  return at;
}

// Footnotes and endnotes: the marker in the character format at `pos`, then the note's text.
std::uint64_t insert_note_kind(Story& story, SharedList<Shared<Footnote>>& notes, char32_t marker, std::size_t pos,
                               std::string_view note_text, const ParaFormat& para) {
  const std::size_t p = story::snap(story.text, pos);
  const std::size_t at = std::min(story.marks_before(marker, p), notes.size());
  story.insert_with_raw(p, encoded(marker), story.insertion_format(p));
  story.fix_tables();
  Footnote& note = make_mut(notes.edit()[at]);
  note.text = Story::with_text(StoryId{0}, note_text, para);
  return note.id;
}

// Writable access to the first entry with `id`, raising `rev`; the list is copied only when an entry
// has the id and another copy of the story shares it.
template <typename T>
T* first_with_id(SharedList<Shared<T>>& list, std::uint64_t id, std::uint64_t& rev) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (list[k] && list[k]->id == id) {
      detail::bump_rev(rev);
      return &make_mut(list.edit()[k]);
    }
  }
  return nullptr;
}

// Position of the marker of the first entry with `id`.
template <typename T>
std::optional<std::size_t> marker_of(const Story& story, const std::vector<Shared<T>>& vec, char32_t marker,
                                     std::uint64_t id) {
  const auto it = std::find_if(vec.begin(), vec.end(), [&](const Shared<T>& e) { return e && e->id == id; });
  if (it == vec.end()) return std::nullopt;
  const std::size_t at = story::nth_char(story.text, marker, static_cast<std::size_t>(it - vec.begin()));
  if (at == std::string::npos) return std::nullopt;
  return at;
}

// Cuts `list` to the number of `marker`s in the text, or pads it with entries from `make`; a list
// that fits already is left shared.
template <typename T, typename Make>
void fit_to_markers(const std::string& text, SharedList<Shared<T>>& list, char32_t marker, Make make) {
  const std::size_t count = story::count_char(text, marker);
  if (list.size() == count) return;
  std::vector<Shared<T>>& vec = list.edit();
  if (vec.size() > count) vec.resize(count);
  while (vec.size() < count) vec.push_back(share(make()));
}

}  // namespace

std::uint64_t Story::insert_note(std::size_t pos, std::string_view note_text, const ParaFormat& para) {
  return insert_note_kind(*this, notes, story::FOOTNOTE_MARK, pos, note_text, para);
}

std::uint64_t Story::insert_endnote(std::size_t pos, std::string_view note_text, const ParaFormat& para) {
  return insert_note_kind(*this, endnotes, story::ENDNOTE_MARK, pos, note_text, para);
}

std::uint64_t Story::insert_anchor(std::size_t pos, std::string_view name, std::uint64_t largest_anchor_elsewhere) {
  const std::size_t p = story::snap(text, pos);
  const std::size_t at = insert_marker(*this, anchors, story::ANCHOR_MARK, p, largest_anchor_elsewhere);
  TextAnchor& anchor = make_mut(anchors.edit()[at]);
  anchor.name = std::string(name);
  return anchor.id;
}

std::uint64_t Story::insert_editorial(std::size_t pos, std::string note_text, std::string author) {
  const std::size_t at = insert_marker(*this, editorial, story::EDITORIAL_MARK, story::snap(text, pos));
  EditorialNote& note = make_mut(editorial.edit()[at]);
  note.text = std::move(note_text);
  note.author = std::move(author);
  return note.id;
}

void Story::insert_xref(std::size_t pos, CrossRef xref) {
  const std::size_t at = insert_marker(*this, xrefs, story::XREF_MARK, story::snap(text, pos));
  xrefs.edit()[at] = share(std::move(xref));
}

void Story::insert_index_ref(std::size_t pos, IndexRef ref) {
  const std::size_t at = insert_marker(*this, index_refs, story::INDEX_MARK, story::snap(text, pos));
  index_refs.edit()[at] = share(std::move(ref));
}

void Story::insert_object(std::size_t pos, AnchoredObject object) {
  const std::size_t at = insert_marker(*this, objects, story::OBJECT_MARK, story::snap(text, pos));
  objects.edit()[at] = share(std::move(object));
}

std::size_t Story::insert_table(std::size_t pos, Table table) {
  const std::size_t p = story::snap(text, pos);
  const std::size_t para_start = p == 0 ? 0 : text.rfind('\n', p - 1) + 1;  // npos + 1 is 0
  const bool before = para_start < p;
  std::string inserted = before ? "\n" : "";
  inserted += encoded(story::TABLE_MARK);
  if (!(p < text.size() && text[p] == '\n')) inserted += '\n';

  const std::uint64_t key = table.id;
  tables.edit()[key] = share(std::move(table));
  // A paragraph that anchored a table stored under this key before lets go of it: otherwise the
  // earlier paragraph would keep the key (fix_tables keeps the first claim) and the new marker stand
  // without its table.
  for (ParaFormat& f : paras) {
    if (f.table == key) f.table.reset();
  }
  insert_with_raw(p, inserted, insertion_format(p));

  const std::size_t mark = before ? p + 1 : p;
  if (!paras.empty()) paras[std::min(para_at(mark), paras.size() - 1)].table = key;
  fix_tables();
  detail::bump_rev(rev);
  return mark;
}

std::optional<std::size_t> Story::note_anchor(std::uint64_t note_id) const {
  return marker_of(*this, notes.get(), story::FOOTNOTE_MARK, note_id);
}

std::optional<std::size_t> Story::anchor_pos(std::uint64_t anchor_id) const {
  return marker_of(*this, anchors.get(), story::ANCHOR_MARK, anchor_id);
}

std::optional<std::size_t> Story::table_anchor(std::uint64_t key) const {
  const auto it = std::find_if(paras.begin(), paras.end(), [&](const ParaFormat& f) { return f.table == key; });
  if (it == paras.end()) return std::nullopt;
  const std::vector<TextRange> ranges = para_ranges();
  const auto i = static_cast<std::size_t>(it - paras.begin());
  if (i >= ranges.size()) return std::nullopt;
  const std::size_t at = story::find_char(text, story::TABLE_MARK, ranges[i].start);
  if (at == std::string::npos || at >= ranges[i].end) return std::nullopt;
  return at;
}

std::optional<std::uint64_t> Story::table_at(std::size_t pos) const {
  const std::size_t i = para_at(pos);
  return i < paras.size() ? paras[i].table : std::nullopt;
}

Footnote* Story::note_mut(std::uint64_t note_id) { return first_with_id(notes, note_id, rev); }

Footnote* Story::endnote_mut(std::uint64_t note_id) { return first_with_id(endnotes, note_id, rev); }

Table* Story::table_mut(std::uint64_t key) {
  const auto found = tables.find(key);
  if (found == tables.end() || !found->second) return nullptr;
  detail::bump_rev(rev);
  return &make_mut(tables.edit().find(key)->second);
}

void Story::fix_notes() {
  const std::size_t count = story::count_char(text, story::FOOTNOTE_MARK);
  if (notes.size() > count) {
    notes.edit().resize(count);
  } else {
    notes_inserted(notes.size(), count - notes.size());
  }
}

void Story::fix_marks(std::uint64_t largest_anchor_elsewhere) {
  detail::AnchorIds anchor_ids(id.value, anchors.get(), largest_anchor_elsewhere);
  fit_to_markers(text, anchors, story::ANCHOR_MARK, [&] {
    TextAnchor a;
    a.id = anchor_ids.next();
    a.name = detail::AnchorIds::default_name(a.id);
    return a;
  });
  fit_to_markers(text, xrefs, story::XREF_MARK, [] { return CrossRef{}; });
  fit_to_markers(text, index_refs, story::INDEX_MARK, [] { return IndexRef{}; });
  // One above the largest id (ids::next_local_id, so an id of 2^64 − 1 does not wrap to a taken one).
  detail::LocalIds editorial_ids = detail::LocalIds::of(editorial);
  fit_to_markers(text, editorial, story::EDITORIAL_MARK, [&] {
    EditorialNote n;
    n.id = editorial_ids.next();
    return n;
  });
  fit_to_markers(text, objects, story::OBJECT_MARK, [] { return AnchoredObject{}; });
}

}  // namespace qv
