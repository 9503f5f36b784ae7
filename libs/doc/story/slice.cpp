// Moving formatted text with everything it carries between stories: a range copied out as a story of
// its own, a story pasted into another, a story appended to another.
//
// The source of insert_story and append_story must pair its markers with its vectors (Story::check);
// where it does not, every index is still bounded by both vectors and by the markers actually in the
// text, so a damaged source gives a damaged result, never a read or write past an end.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/detail/local_ids.hpp"
#include "doc/detail/rev.hpp"
#include "doc/ids.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

using TableMap = SharedMap<std::uint64_t, Shared<Table>>::Map;

// Entries [a, b) of `from`, both clamped to it.
template <typename T>
std::vector<Shared<T>> slice_of(const std::vector<Shared<T>>& from, std::size_t a, std::size_t b) {
  a = std::min(a, from.size());
  b = std::clamp(b, a, from.size());
  return {from.begin() + static_cast<std::ptrdiff_t>(a), from.begin() + static_cast<std::ptrdiff_t>(b)};
}

// The objects of one kind whose markers lie in a piece of the text: the piece's markers of the kind
// `in_piece`, and the text before it `before` (counted only when some kind has markers in the piece).
template <typename T>
std::vector<Shared<T>> objects_in(const SharedList<Shared<T>>& from, char32_t marker, const story::MarkCounts& in_piece,
                                  const std::optional<story::MarkCounts>& before) {
  const std::size_t n = in_piece.of(marker);
  if (n == 0 || !before) return {};
  const std::size_t a = before->of(marker);
  return slice_of(from.get(), a, a + n);
}

// For each source entry k that has a marker in the pasted text and a target entry at base + k (the
// one the edit made for that marker), `replace(target entry, source entry)`. A paste without markers
// of the kind leaves the target's list as it is (shared, when a copy shares it).
template <typename T, typename Replace>
void pair_pasted(SharedList<Shared<T>>& target_list, std::size_t base, const SharedList<Shared<T>>& source,
                 std::size_t pasted_markers, Replace replace) {
  const std::size_t n = std::min(source.size(), pasted_markers);
  if (n == 0 || base >= target_list.size()) return;
  std::vector<Shared<T>>& target = target_list.edit();
  for (std::size_t k = 0; k < n && base + k < target.size(); ++k) {
    if (source[k]) replace(target[base + k], source[k]);
  }
}

// A key for a table joining `tables`: the next id of the document counter, passed over while this
// story already holds a table under it (a counter behind a key must not replace that table).
std::uint64_t new_table_key(const TableMap& tables, std::uint64_t& next_id) {
  std::uint64_t key = ids::take(next_id);
  while (tables.contains(key)) key = ids::take(next_id);
  return key;
}

// A new note with `id` and a copy of the text of `from` (an empty text when there is none).
Shared<Footnote> note_copy(std::uint64_t id, const Shared<Footnote>& from) {
  return share(Footnote{id, from ? from->text : Story{}});
}

}  // namespace

Story Story::extract(std::size_t start, std::size_t end) const {
  const std::size_t s = story::snap(text, start);
  const std::size_t e = std::max(s, story::snap(text, end));
  Story out{StoryId{0}};
  out.direction = direction;
  out.text = text.substr(s, e - s);
  const std::string_view piece = out.text;

  // The formats of the paragraphs holding start and end, table references included (fix_tables below
  // keeps a reference only where its marker came along).
  const std::size_t first = para_at(s);
  const std::size_t last = first + story::count_line_feeds(piece);
  if (first < paras.size()) {
    out.paras.assign(paras.begin() + static_cast<std::ptrdiff_t>(first),
                     paras.begin() + static_cast<std::ptrdiff_t>(std::min(last + 1, paras.size())));
  }
  // A source with fewer formats than paragraphs: the missing ones default.
  out.paras.resize(last - first + 1);

  out.chars.clear();
  for (const RunSpan r : runs()) {
    const std::size_t a = std::max(r.start, s), b = std::min(r.end, e);
    if (a < b) out.chars.emplace_back(*r.format, b - a);
  }
  if (out.chars.empty()) out.chars.emplace_back(insertion_format(s), 0);

  // Every kind of marker counted in one pass over the piece, and in one over the text before it
  // where the piece holds any.
  const story::MarkCounts in_piece = story::count_marks(piece);
  std::optional<story::MarkCounts> before;
  if (std::any_of(in_piece.counts.begin(), in_piece.counts.end(), [](std::size_t n) { return n > 0; }))
    before = story::count_marks(std::string_view(text).substr(0, s));
  out.notes = objects_in(notes, story::FOOTNOTE_MARK, in_piece, before);
  out.anchors = objects_in(anchors, story::ANCHOR_MARK, in_piece, before);
  out.xrefs = objects_in(xrefs, story::XREF_MARK, in_piece, before);
  out.index_refs = objects_in(index_refs, story::INDEX_MARK, in_piece, before);
  out.objects = objects_in(objects, story::OBJECT_MARK, in_piece, before);
  out.endnotes = objects_in(endnotes, story::ENDNOTE_MARK, in_piece, before);
  out.editorial = objects_in(editorial, story::EDITORIAL_MARK, in_piece, before);

  if (story::find_char(piece, story::TABLE_MARK) != std::string_view::npos) {
    for (const ParaFormat& f : out.paras) {
      if (!f.table) continue;
      if (const auto it = tables.find(*f.table); it != tables.end())
        out.tables.edit().emplace(*f.table, it->second);
    }
  }
  out.fix_tables();
  return out;
}

std::size_t Story::insert_story(std::size_t pos, const Story& source, std::uint64_t& next_id) {
  std::size_t p = story::snap(text, pos);
  if (source.text.empty()) return p;

  // A pasted table marker never joins a paragraph that holds a marker on that side already, when
  // either is a table's: the paragraph is split at `pos` first (the paste then goes before the split
  // when the clash is after `pos`, after it when the clash is before), so each table keeps a
  // paragraph of its own and none is dropped.
  {
    const std::string_view t = text;
    const std::size_t para_start = p == 0 ? 0 : t.rfind('\n', p - 1) + 1;  // npos + 1 == 0
    const std::size_t para_end = std::min(t.find('\n', p), t.size());
    const std::string_view src = source.text;
    const std::size_t src_first_end = std::min(src.find('\n'), src.size());
    const std::size_t src_last_start = src.rfind('\n') == std::string_view::npos ? 0 : src.rfind('\n') + 1;
    const auto anchors_table = [](const Story& s, std::size_t para) {
      return para < s.paras.size() && s.paras[para].table && s.tables.contains(*s.paras[para].table);
    };
    const bool own = anchors_table(*this, para_at(p));
    const bool after = story::holds_table_mark(src, src_last_start, src.size()) &&
                       story::holds_table_mark(t, p, para_end) &&
                       (own || anchors_table(source, story::count_line_feeds(src)));
    const bool before = story::holds_table_mark(src, 0, src_first_end) &&
                        story::holds_table_mark(t, para_start, p) && (own || anchors_table(source, 0));
    if (after) {
      insert_with_raw(p, "\n", insertion_format(p));
      fix_tables();
    }
    if (before) {
      insert_with_raw(p, "\n", insertion_format(p));
      fix_tables();
      ++p;
    }
  }

  // Before the text changes: the paragraph pasted into, where its own table marker stands relative to
  // `pos`, and the markers of each kind before `pos`.
  const std::size_t P = para_at(p);
  std::optional<std::uint64_t> own_table;
  bool own_table_moves = false;  // its marker lies after `pos`, so it ends in the last pasted paragraph
  // Read through a const view: a write access would stamp the formats anew and leave the paste out
  // of the journal, which a paste of one paragraph (no format changes) can stay in.
  if (P < paras.size() && std::as_const(paras)[P].table) {
    own_table = std::as_const(paras)[P].table;
    const std::size_t lf = text.find('\n', p);
    const std::size_t para_end = lf == std::string::npos ? text.size() : lf;
    const std::size_t mark = story::find_char(text, story::TABLE_MARK, p);
    own_table_moves = mark != std::string::npos && mark < para_end;
  }
  // (Every kind in one pass over the text before `pos`, as marks_before counts them.)
  const story::MarkCounts before = story::count_marks(std::string_view(text).substr(0, p));
  const std::size_t notes_base = before.of(story::FOOTNOTE_MARK), endnotes_base = before.of(story::ENDNOTE_MARK);
  const std::size_t anchors_base = before.of(story::ANCHOR_MARK);
  const std::size_t xrefs_base = before.of(story::XREF_MARK);
  const std::size_t index_base = before.of(story::INDEX_MARK);
  const std::size_t objects_base = before.of(story::OBJECT_MARK);
  const std::size_t editorial_base = before.of(story::EDITORIAL_MARK);

  // Text and runs in the source's formats, spliced in as one edit (the source's text as far as its
  // runs cover it); the edit makes a paragraph per line feed and an empty object per marker.
  std::size_t covered = 0;
  std::vector<CharRun> runs;
  runs.reserve(source.chars.size());
  for (const CharRun& run : source.chars) {
    if (covered >= source.text.size()) break;
    const std::size_t len = std::min(run.len, source.text.size() - covered);
    covered += len;
    if (len > 0) runs.emplace_back(run.format(), len);
  }
  insert_runs(p, std::string_view(source.text).substr(0, covered), std::move(runs));
  fix_tables();
  const std::size_t c = p + covered;
  const std::string_view pasted = std::string_view(text).substr(p, c - p);
  const std::size_t pasted_paras = story::count_line_feeds(pasted) + 1;

  // Paragraph formats: the first pasted paragraph is paragraph P and keeps its format; the others
  // take the source's. Their table references are set below.
  const std::size_t formats = std::min(source.paras.size(), pasted_paras);
  for (std::size_t k = 1; k < pasted_paras && P + k < paras.size(); ++k) {
    if (k < formats) paras[P + k] = source.paras[k];
    paras[P + k].table.reset();
  }
  // Paragraph P's own table goes with its marker: when that lay after `pos` it now stands in the last
  // pasted paragraph, whose format came from the source.
  if (own_table && own_table_moves && pasted_paras > 1 && P + pasted_paras - 1 < paras.size()) {
    paras[P].table.reset();
    paras[P + pasted_paras - 1].table = own_table;
  }

  // Every kind of marker pasted, counted in one pass.
  const story::MarkCounts in_paste = story::count_marks(pasted);
  pair_pasted(objects, objects_base, source.objects, in_paste.of(story::OBJECT_MARK),
              [](Shared<AnchoredObject>& to, const Shared<AnchoredObject>& from) { to = from; });
  pair_pasted(xrefs, xrefs_base, source.xrefs, in_paste.of(story::XREF_MARK),
              [](Shared<CrossRef>& to, const Shared<CrossRef>& from) { to = from; });
  pair_pasted(index_refs, index_base, source.index_refs, in_paste.of(story::INDEX_MARK),
              [](Shared<IndexRef>& to, const Shared<IndexRef>& from) { to = from; });
  const auto renote = [](Shared<Footnote>& to, const Shared<Footnote>& from) {
    to = note_copy(to ? to->id : 0, from);
  };
  pair_pasted(notes, notes_base, source.notes, in_paste.of(story::FOOTNOTE_MARK), renote);
  pair_pasted(endnotes, endnotes_base, source.endnotes, in_paste.of(story::ENDNOTE_MARK), renote);
  pair_pasted(anchors, anchors_base, source.anchors, in_paste.of(story::ANCHOR_MARK),
              [](Shared<TextAnchor>& to, const Shared<TextAnchor>& from) {
                to = share(TextAnchor{to ? to->id : 0, from->name});
              });
  pair_pasted(editorial, editorial_base, source.editorial, in_paste.of(story::EDITORIAL_MARK),
              [](Shared<EditorialNote>& to, const Shared<EditorialNote>& from) {
                to = share(EditorialNote{to ? to->id : 0, from->author, from->text});
              });

  // Tables: full copies under new keys from the document counter, in text order. A key is the
  // table's name in the whole document (a command naming only the key finds the first story holding
  // it), so a key merely free in this story could name another story's table as well.
  if (!source.tables.empty()) {
    for (std::size_t k = 0; k < formats; ++k) {
      const std::optional<std::uint64_t> t = source.paras[k].table;
      if (!t) continue;
      const auto it = source.tables.find(*t);
      if (it == source.tables.end() || !it->second) continue;
      const std::uint64_t key = new_table_key(tables, next_id);
      Table copy = *it->second;
      copy.id = key;
      tables.edit()[key] = share(std::move(copy));
      if (P + k < paras.size()) paras[P + k].table = key;
    }
  }
  fix_tables();
  detail::bump_rev(rev);
  return c;
}

void Story::rekey_tables(std::uint64_t& next_id) {
  if (tables.empty()) return;
  TableMap rekeyed;
  std::map<std::uint64_t, std::uint64_t> keys;
  TableMap held = tables.take();  // moved from when this story holds the map alone
  for (auto& [old_key, table] : held) {
    const std::uint64_t key = ids::take(next_id);
    if (table && table->id != key) make_mut(table).id = key;  // copied only when another holder shares it
    keys.emplace(old_key, key);
    rekeyed.emplace(key, std::move(table));
  }
  tables = std::move(rekeyed);
  // A reference to a key the story did not hold names nothing, and must not come to name a new key.
  for (ParaFormat& f : paras) {
    if (!f.table) continue;
    const auto it = keys.find(*f.table);
    f.table = it == keys.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
  }
  detail::bump_rev(rev);
}

void Story::append_story(Story source, std::uint64_t& next_id) {
  if (source.text.empty()) return;
  if (text.empty()) {
    text = std::move(source.text);
    paras = std::move(source.paras);
    chars = std::move(source.chars);
    tables = std::move(source.tables);
    notes = std::move(source.notes);
    endnotes = std::move(source.endnotes);
    anchors = std::move(source.anchors);
    xrefs = std::move(source.xrefs);
    index_refs = std::move(source.index_refs);
    objects = std::move(source.objects);
    editorial = std::move(source.editorial);
    direction = source.direction;
    vertical = source.vertical;
    detail::bump_rev(rev);
    return;
  }

  // The moved tables keep their keys, which no other story of a sound document holds; only a key
  // this story holds already is replaced, by a new one from the counter.
  if (!source.tables.empty()) {
    std::map<std::uint64_t, std::uint64_t> rekeyed;
    // Moved from when the source holds its map alone, copied from when another copy shares it.
    TableMap moved = source.tables.take();
    for (auto& [old_key, table] : moved) {
      if (!table) continue;
      const std::uint64_t key = tables.contains(old_key) ? new_table_key(tables, next_id) : old_key;
      if (table->id != key) make_mut(table).id = key;  // copied only when another holder shares it
      tables.edit()[key] = std::move(table);
      rekeyed.emplace(old_key, key);
    }
    for (ParaFormat& f : source.paras) {
      if (!f.table) continue;
      const auto it = rekeyed.find(*f.table);
      f.table = it == rekeyed.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
    }
  }

  text += '\n';
  text += source.text;
  // The joining line feed belongs to the run that ended the old text.
  if (chars.empty()) chars.emplace_back(no_format(), 0);
  chars.back().len += 1;
  for (CharRun& run : source.chars) {
    if (run.len > 0) chars.push_back(std::move(run));
  }
  paras.insert(paras.end(), std::make_move_iterator(source.paras.begin()), std::make_move_iterator(source.paras.end()));

  // A missing record (a damaged source) becomes an empty one, so entries keep pairing with markers.
  detail::LocalIds note_ids = detail::LocalIds::of(notes);
  for (const Shared<Footnote>& n : source.notes) notes.edit().push_back(note_copy(note_ids.next(), n));
  detail::LocalIds endnote_ids = detail::LocalIds::of(endnotes);
  for (const Shared<Footnote>& n : source.endnotes) {
    endnotes.edit().push_back(note_copy(endnote_ids.next(), n));
  }
  detail::LocalIds editorial_ids = detail::LocalIds::of(editorial);
  for (const Shared<EditorialNote>& n : source.editorial) {
    editorial.edit().push_back(share(EditorialNote{editorial_ids.next(), n ? n->author : "", n ? n->text : ""}));
  }
  // The source's lists, held by no other copy, are moved from; shared ones are copied.
  const auto append = [](auto& to, auto& from) {
    if (from.empty()) return;
    auto moved = from.take();
    auto& list = to.edit();
    list.insert(list.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  };
  append(anchors, source.anchors);
  append(xrefs, source.xrefs);
  append(index_refs, source.index_refs);
  append(objects, source.objects);
  detail::bump_rev(rev);
}

}  // namespace qv
