// The edits that change a story's text while keeping paragraph formats, runs and object vectors in
// step with it.
//
// Every index computed from a marker count is clamped to its vector, and every paragraph lookup to
// `paras`: on a story that passes check() the clamps never act, and on one that does not (a damaged
// file, a caller that broke the pairing) an edit still stays inside its vectors and leaves a story
// that check() reports, instead of reading or writing past an end.
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/detail/journal.hpp"
#include "doc/detail/local_ids.hpp"
#include "doc/detail/rev.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

// The `count` entries make(0), make(1), ... put at `index` (clamped to the vector) in one insertion,
// as putting each at index + j in turn would leave them, but moving the entries after them once
// rather than once per entry.
template <typename T, typename Make>
void insert_block(std::vector<T>& v, std::size_t index, std::size_t count, Make make) {
  std::vector<T> block;
  block.reserve(count);
  for (std::size_t j = 0; j < count; ++j) block.push_back(make());
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(index, v.size())), std::make_move_iterator(block.begin()),
           std::make_move_iterator(block.end()));
}

template <typename V>
void erase_range(V& v, std::size_t from, std::size_t count) {
  const std::size_t b = std::min(from, v.size());
  const std::size_t e = std::min(b + std::min(count, v.size() - b), v.size());
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(b), v.begin() + static_cast<std::ptrdiff_t>(e));
}

// Story::split_at on the runs of `text` (pos already at a character start); whether it split one.
bool split_run(std::vector<CharRun>& chars, std::size_t pos) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const std::size_t end = start + chars[k].len;
    if (start < pos && pos < end) {
      chars[k].len = pos - start;
      CharRun rest(chars[k].format(), end - pos);
      chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(rest));
      return true;
    }
    start = end;
  }
  return false;
}

}  // namespace

namespace {

// Whether `runs` cover `size` bytes exactly and are merged as normalize_runs leaves them: no two
// neighbours of one format, no empty run unless it is the only one.
bool runs_sound(const std::vector<CharRun>& runs, std::size_t size) {
  if (runs.empty()) return false;
  if (runs.size() == 1) return runs[0].len == size;
  std::size_t total = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (runs[k].len == 0 || (k > 0 && runs[k - 1].format() == runs[k].format())) return false;
    total += runs[k].len;
  }
  return total == size;
}

// Whether the runs of `story` are sound (runs_sound), from what it last learnt when it is still in
// that state, else from a look over them, which it keeps.
bool runs_known_sound(Story& story) {
  if (story.runs_sound_at == story.state()) return true;
  if (!runs_sound(story.chars, story.text.size())) return false;
  story.runs_sound_at = story.state();
  return true;
}

// What every insertion does before its runs: an object for each live marker, a paragraph for each
// line feed (the split paragraph's format, table reference included: fix_tables later leaves the
// reference only on the part holding the marker), and the text itself at `p`. Gives the line feeds,
// and in `para` the paragraph that held `p` when finding it cost little or the formats needed it.
std::size_t insert_text(Story& story, std::size_t p, std::string_view inserted, std::uint64_t largest_anchor_elsewhere,
                        detail::JournalledEdit& journal, std::optional<std::size_t>& para) {
  // Objects for live markers, each at the index its marker will have. The counts before p are taken
  // on the text before the insertion, so b + j is the j-th new marker's place. Every kind is counted
  // in one pass over the inserted text: a book placed as one file was read once a kind.
  const story::MarkCounts marks = story::count_marks(inserted);
  if (const std::size_t k = marks.of(story::FOOTNOTE_MARK)) {
    story.notes_inserted(story.notes_before(p), k);
  }
  if (const std::size_t k = marks.of(story::ENDNOTE_MARK)) {
    detail::LocalIds ids = detail::LocalIds::of(story.endnotes);
    insert_block(story.endnotes.edit(), story.endnotes_before(p), k, [&] {
      Footnote note;
      note.id = ids.next();
      return share(std::move(note));
    });
  }
  if (const std::size_t k = marks.of(story::ANCHOR_MARK)) {
    detail::AnchorIds ids(story.id.value, story.anchors.get(), largest_anchor_elsewhere);
    insert_block(story.anchors.edit(), story.marks_before(story::ANCHOR_MARK, p), k, [&] {
      TextAnchor anchor;
      anchor.id = ids.next();
      anchor.name = detail::AnchorIds::default_name(anchor.id);
      return share(std::move(anchor));
    });
  }
  if (const std::size_t k = marks.of(story::XREF_MARK)) {
    insert_block(story.xrefs.edit(), story.marks_before(story::XREF_MARK, p), k, [] { return share(CrossRef{}); });
  }
  if (const std::size_t k = marks.of(story::INDEX_MARK)) {
    insert_block(story.index_refs.edit(), story.marks_before(story::INDEX_MARK, p), k, [] { return share(IndexRef{}); });
  }
  if (const std::size_t k = marks.of(story::EDITORIAL_MARK)) {
    detail::LocalIds ids = detail::LocalIds::of(story.editorial);
    insert_block(story.editorial.edit(), story.marks_before(story::EDITORIAL_MARK, p), k, [&] {
      EditorialNote note;
      note.id = ids.next();
      return share(std::move(note));
    });
  }
  if (const std::size_t k = marks.of(story::OBJECT_MARK)) {
    insert_block(story.objects.edit(), story.marks_before(story::OBJECT_MARK, p), k, [] { return share(AnchoredObject{}); });
  }

  const std::size_t line_feeds = story::count_line_feeds(inserted);
  if (line_feeds > 0 || story.para_seen_holds()) para = story.para_at(p);
  if (line_feeds > 0) {
    if (story.paras.empty()) story.paras.untracked().emplace_back();
    const ParaList& formats = story.paras.get();
    const std::size_t at = *para;
    if (at >= formats.size()) journal.refuse();
    const std::size_t i = std::min(at, formats.size() - 1);
    const std::vector<ParaFormat> added(line_feeds, formats[i]);
    story.paras.replace_untracked(i + 1, 0, added);
  }

  story.para_seen = {};
  story.text.replace_untracked(p, 0, inserted);
  return line_feeds;
}

// After an edit that made no paragraph name a table: what the story knew of that before holds for
// the formats' new stamp. `known` is whether it knew it before the edit.
void keep_no_table_refs(Story& story, bool known) {
  if (known) story.no_table_refs_at = story.paras.stamp();
}

// Whether `piece`, put in or taken out, leaves every paragraph the table it anchors: it holds no line
// feed and no table marker.
bool keeps_table_anchors(std::string_view piece) {
  return piece.find('\n') == std::string_view::npos &&
         story::find_char(piece, story::TABLE_MARK) == std::string_view::npos;
}

// After an edit that took out and put in `kept` pieces (keeps_table_anchors), made in a state whose
// tables were `sound` (Story::tables_known_sound): the tables stay sound, and the state after the
// edit is recorded as such; else fix_tables looks.
void tables_after_edit(Story& story, bool sound, bool kept) {
  if (sound && kept)
    story.tables_sound_at = {story.text.stamp(), story.paras.stamp(), story.tables.stamp()};
  else
    story.fix_tables();
}

}  // namespace

void Story::insert_with_raw(std::size_t pos, std::string_view inserted, CharFormat format,
                            std::uint64_t largest_anchor_elsewhere) {
  if (inserted.empty()) return;
  const std::size_t p = story::snap(text, pos);
  // Appending to sound runs touches only the last run: it grows when the format matches, else the
  // new run follows it, and either way the runs stay merged, so none is looked at but the last.
  const bool append = p == text.size() && runs_known_sound(*this);
  // The text, formats and runs are written untracked below and stamped anew, with the journal's
  // entry, at the end.
  detail::JournalledEdit journal(*this);
  const auto [runs_before, runs_bytes] =
      append ? std::pair(chars.size() - 1, text.size() - chars.back().len) : journal.runs_ending_before(p);
  const std::size_t tail = text.size() - p;
  const bool no_table_refs = no_table_refs_at == paras.stamp();
  std::optional<std::size_t> para;
  const std::size_t line_feeds = insert_text(*this, p, inserted, largest_anchor_elsewhere, journal, para);

  // Runs: grow the neighbour of that format, or put a new run between the runs meeting at p.
  const std::size_t len = inserted.size();
  std::vector<CharRun>& chars = this->chars.untracked();
  if (chars.size() == 1 && chars[0].len == 0) {
    chars[0] = CharRun(std::move(format), len);
  } else {
    // k: the fewest leading runs reaching p. When they pass it, run k - 1 holds p inside.
    std::size_t k = append ? chars.size() : 0;
    std::size_t sum = append ? p : 0;
    while (k < chars.size() && sum < p) sum += chars[k++].len;
    if (sum > p && chars[k - 1].format() == format) {
      // Typing inside a run of its own format, the common case: splitting the run and merging the
      // halves again in normalize() would give the same runs.
      chars[k - 1].len += len;
    } else if (sum > p) {
      split_run(chars, p);  // run k - 1 ends at p now; its other half is run k
      chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(k), CharRun(std::move(format), len));
    } else if (k > 0 && chars[k - 1].format() == format) {
      chars[k - 1].len += len;  // also when the runs end before p (out of step with the text)
    } else if (sum == p && k < chars.size() && chars[k].format() == format) {
      chars[k].len += len;
    } else {
      chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(k), CharRun(std::move(format), len));
    }
  }

  if (append) journal.runs_kept_in_step();
  const detail::RunsChanged merged = append ? detail::RunsChanged{} : detail::normalize_runs(chars);
  journal.finish(p, tail, runs_before, runs_bytes, static_cast<std::ptrdiff_t>(line_feeds), merged);
  keep_no_table_refs(*this, no_table_refs);
  if (para) para_seen = {text.stamp(), p + len, *para + line_feeds};
  detail::bump_rev(rev);
}

void Story::insert_runs(std::size_t pos, std::string_view inserted, std::vector<CharRun> runs,
                        std::uint64_t largest_anchor_elsewhere) {
  if (inserted.empty()) return;
  // The runs as they cover the text: empty ones dropped, the last cut at the text's end or grown to
  // it. Normalizing would merge the rest as the run-by-run insertions do.
  std::size_t covered = 0;
  std::erase_if(runs, [](const CharRun& r) { return r.len == 0; });
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (covered + runs[k].len >= inserted.size() || k + 1 == runs.size()) {
      runs[k].len = inserted.size() - covered;
      runs.resize(k + 1);
      break;
    }
    covered += runs[k].len;
  }
  if (runs.size() <= 1) {
    insert_with_raw(pos, inserted, runs.empty() ? insertion_format(pos) : std::move(runs.front().format()),
                    largest_anchor_elsewhere);
    return;
  }
  const std::size_t p = story::snap(text, pos);
  detail::JournalledEdit journal(*this);
  const auto [runs_before, runs_bytes] = journal.runs_ending_before(p);
  const std::size_t tail = text.size() - p;
  const bool no_table_refs = no_table_refs_at == paras.stamp();
  std::optional<std::size_t> para;
  const std::size_t line_feeds = insert_text(*this, p, inserted, largest_anchor_elsewhere, journal, para);

  // The runs go between those meeting at p (the one holding p inside split there), or after the
  // last when the runs end before p; normalizing then merges each end with a neighbour of its format.
  std::vector<CharRun>& chars = this->chars.untracked();
  std::size_t k = 0;
  std::size_t sum = 0;
  while (k < chars.size() && sum < p) sum += chars[k++].len;
  if (sum > p) split_run(chars, p);  // run k - 1 ends at p now; its other half is run k
  chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(std::min(k, chars.size())),
               std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));

  const detail::RunsChanged merged = detail::normalize_runs(chars);
  journal.finish(p, tail, runs_before, runs_bytes, static_cast<std::ptrdiff_t>(line_feeds), merged);
  keep_no_table_refs(*this, no_table_refs);
  if (para) para_seen = {text.stamp(), p + inserted.size(), *para + line_feeds};
  detail::bump_rev(rev);
}

void Story::insert(std::size_t pos, std::string_view inserted, std::uint64_t largest_anchor_elsewhere) {
  const bool sound = tables_known_sound();
  insert_with_raw(pos, inserted, insertion_format(pos), largest_anchor_elsewhere);
  tables_after_edit(*this, sound, keeps_table_anchors(inserted));
}

namespace {

// The bytes [s, e) of `story` (snapped, s < e) with the objects whose markers lie there, and the
// paragraphs the range spans joined into the first; runs shortened. Leaves normalizing, re-anchoring
// tables and `rev` to the caller.
// Story::remove_run_bytes on the runs untracked.
void remove_runs(Story& story, std::size_t start, std::size_t end) {
  const CharFormat noted = story.insertion_format(start);
  std::vector<CharRun>& chars = story.chars.untracked();
  std::size_t run_start = 0;
  for (CharRun& run : chars) {
    const std::size_t run_end = run_start + run.len;
    const std::size_t lo = std::max(run_start, start);
    const std::size_t hi = std::min(run_end, end);
    run_start = run_end;
    if (lo < hi) run.len -= hi - lo;
  }
  std::erase_if(chars, [](const CharRun& run) { return run.len == 0; });
  if (chars.empty()) chars.emplace_back(noted, 0);
}

void erase_text(Story& story, std::size_t s, std::size_t e) {
  const std::string_view gone = std::string_view(story.text).substr(s, e - s);

  // The objects whose markers go, every kind counted in one pass over the text that goes.
  const story::MarkCounts marks = story::count_marks(gone);
  if (const std::size_t k = marks.of(story::FOOTNOTE_MARK)) {
    erase_range(story.notes.edit(), story.notes_before(s), k);
  }
  if (const std::size_t k = marks.of(story::ENDNOTE_MARK)) {
    erase_range(story.endnotes.edit(), story.endnotes_before(s), k);
  }
  const auto drop = [&](auto& objects, char32_t marker) {
    if (const std::size_t k = marks.of(marker)) {
      erase_range(objects.edit(), story.marks_before(marker, s), k);
    }
  };
  drop(story.anchors, story::ANCHOR_MARK);
  drop(story.xrefs, story::XREF_MARK);
  drop(story.index_refs, story::INDEX_MARK);
  drop(story.objects, story::OBJECT_MARK);
  drop(story.editorial, story::EDITORIAL_MARK);

  // Paragraphs i to i + n join into i. Its table reference is decided on the text as it still is: it
  // stays when i's own marker lies before the range, passes from i + n when that one's marker lies
  // after the range, and is cleared otherwise.
  const std::size_t n = story::count_line_feeds(gone);
  const std::size_t i = n > 0 ? story.para_at(s) : 0;
  if (n > 0 && i < story.paras.size()) {
    // Taken only here: a deletion within one paragraph leaves the formats, and their content shared.
    ParaList& paras = story.paras.untracked();
    if (!story.tables.empty()) {
      const std::vector<TextRange> ranges = story.para_ranges();
      const std::size_t last = i + n;
      std::optional<std::uint64_t> table;
      if (paras[i].table && story::holds_table_mark(story.text, ranges[i].start, s)) {
        table = paras[i].table;
      } else if (last < paras.size() && last < ranges.size() && paras[last].table &&
                 story::holds_table_mark(story.text, e, ranges[last].end)) {
        table = paras[last].table;
      }
      paras[i].table = table;
    }
    erase_range(paras, i + 1, n);
  }

  story.para_seen = {};
  story.text.replace_untracked(s, e - s, {});
  remove_runs(story, s, e);
}

// The last line feed of [s, e) when deleting the range whole would join a table's marker and another
// marker into one paragraph (the first paragraph's part before s and the last one's part from e both
// hold one): keeping that line feed keeps each marker, and its table, in a paragraph of its own.
std::optional<std::size_t> line_feed_kept(const Story& story, std::size_t s, std::size_t e) {
  if (story.tables.empty()) return std::nullopt;
  const std::string_view t = story.text;
  const std::size_t lf = t.substr(s, e - s).rfind('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  const std::size_t i = story.para_at(s);
  const std::size_t last = i + story::count_line_feeds(t.substr(s, e - s));
  if (last >= story.paras.size() || !(story.paras[i].table || story.paras[last].table)) return std::nullopt;
  const std::size_t first_start = s == 0 ? 0 : t.rfind('\n', s - 1) + 1;  // npos + 1 == 0
  const std::size_t last_end = std::min(t.find('\n', e), t.size());
  if (!story::holds_table_mark(t, first_start, s) || !story::holds_table_mark(t, e, last_end)) return std::nullopt;
  return s + lf;
}

}  // namespace

void Story::delete_(std::size_t start, std::size_t end) {
  const std::size_t s = story::snap(text, start);
  const std::size_t e = story::snap(text, end);
  if (s >= e) return;
  detail::JournalledEdit journal(*this);
  const auto [runs_before, runs_bytes] = journal.runs_ending_before(s);
  const std::size_t tail = text.size() - e;
  const std::size_t lines_before = paras.size();
  // Only a deletion that joins the paragraphs it spans is journalled: the formats must have gone by
  // as many as the line feeds did, which erase_text does unless the formats were short of them.
  const std::size_t joined = story::count_line_feeds(std::string_view(text).substr(s, e - s));
  const bool no_table_refs = no_table_refs_at == paras.stamp();
  const bool tables_sound =
      tables_known_sound() && keeps_table_anchors(std::string_view(text).substr(s, e - s));
  // The paragraph of s, which the deletion leaves where it was.
  const std::optional<std::size_t> para =
      joined > 0 || para_seen_holds() ? std::optional(para_at(s)) : std::nullopt;
  if (joined > 0 && *para + joined >= lines_before) journal.refuse();
  if (const std::optional<std::size_t> lf = line_feed_kept(*this, s, e)) {
    // The part after the line feed first, so the positions of the part before stay as they are.
    if (*lf + 1 < e) erase_text(*this, *lf + 1, e);
    if (s < *lf) erase_text(*this, s, *lf);
  } else {
    erase_text(*this, s, e);
  }
  const detail::RunsChanged merged = detail::normalize_runs(chars.untracked());
  journal.finish(s, tail, runs_before, runs_bytes, -static_cast<std::ptrdiff_t>(joined), merged);
  keep_no_table_refs(*this, no_table_refs);
  if (para) para_seen = {text.stamp(), s, *para};
  tables_after_edit(*this, tables_sound, true);
  detail::bump_rev(rev);
}

void Story::delete_marks(std::span<const char32_t> marks) {
  std::vector<std::size_t> at;
  for (auto it = marks.begin(); it != marks.end(); ++it) {
    const char32_t mark = *it;
    if (std::find(marks.begin(), it, mark) != it) continue;  // a kind named twice goes once
    const std::size_t n = story::count_char(text, mark);
    if (n == 0) continue;
    for (std::size_t p = story::find_char(text, mark); p != std::string::npos; p = story::find_char(text, mark, p + 3)) {
      at.push_back(p);
    }
    // All of a kind go: the first entries of its list, as many as it had markers (fewer when the
    // list is short), which is what deleting them one by one takes.
    const auto drop = [n](auto& objects) { erase_range(objects, 0, n); };
    switch (mark) {
      case story::FOOTNOTE_MARK: drop(notes.edit()); break;
      case story::ENDNOTE_MARK: drop(endnotes.edit()); break;
      case story::ANCHOR_MARK: drop(anchors.edit()); break;
      case story::XREF_MARK: drop(xrefs.edit()); break;
      case story::INDEX_MARK: drop(index_refs.edit()); break;
      case story::OBJECT_MARK: drop(objects.edit()); break;
      case story::EDITORIAL_MARK: drop(editorial.edit()); break;
      default: break;  // a table goes with its marker through fix_tables
    }
  }
  if (at.empty()) return;
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());

  // The text without the markers, and each run shorter by the markers inside it. When every byte
  // goes, the one run left empty has the format new text would take at 0 before, that of the first
  // run with bytes, as the last of the one-by-one deletions leaves it.
  const CharFormat first = insertion_format(0);
  std::string kept;
  kept.reserve(text.size() - 3 * at.size());
  std::size_t from = 0;
  for (const std::size_t p : at) {
    kept.append(text, from, p - from);
    from = p + 3;
  }
  kept.append(text, from, std::string::npos);
  std::size_t run_start = 0;
  auto next = at.begin();
  for (CharRun& run : chars) {
    const std::size_t run_end = run_start + run.len;
    std::size_t inside = 0;
    while (next != at.end() && *next < run_end) {
      if (*next >= run_start) ++inside;
      ++next;
    }
    run_start = run_end;
    run.len -= std::min(run.len, 3 * inside);
  }
  std::erase_if(chars.untracked(), [](const CharRun& run) { return run.len == 0; });
  chars.touch();
  if (chars.empty()) chars.emplace_back(first, 0);
  text = std::move(kept);
  normalize();
  fix_tables();
  for (std::size_t k = 0; k < at.size(); ++k) detail::bump_rev(rev);
}

void Story::remove_run_bytes(std::size_t start, std::size_t end) {
  remove_runs(*this, start, end);
  chars.touch();
}

void Story::replace(std::size_t start, std::size_t end, std::string_view inserted, std::uint64_t largest_anchor_elsewhere) {
  CharFormat format = start < end ? format_at(start) : insertion_format(start);
  const std::uint64_t before = text.stamp();
  const std::size_t s = story::snap(text, start);
  const std::size_t e = std::max(s, story::snap(text, end));
  const bool sound = tables_known_sound();
  const bool kept =
      keeps_table_anchors(std::string_view(text).substr(s, e - s)) && keeps_table_anchors(inserted);
  delete_(start, end);
  insert_with_raw(start, inserted, std::move(format), largest_anchor_elsewhere);
  tables_after_edit(*this, sound, kept);
  // The deletion and the insertion are logged as one replacement, so that what followed the replaced
  // text as a whole (a hyperlink on exactly these words) goes over to the new text.
  if (!text_log || text_log->size() < 2) return;
  const std::vector<TextEdit>& log = *text_log;
  const TextEdit& gone = log[log.size() - 2];
  const TextEdit& added = log.back();
  if (gone.from != before || gone.to != added.from || added.to != text.stamp() || gone.many || added.many) return;
  const TextReplaced& g = gone.one;
  const TextReplaced& a = added.one;
  if (a.at < g.at || a.at + a.removed > g.at + g.inserted) return;
  TextEdit whole;
  whole.from = before;
  whole.to = added.to;
  whole.one = TextReplaced{g.at, g.removed, g.inserted + a.inserted - a.removed};
  // The two entries were just added, so the log is this story's own and loses nothing older here.
  std::vector<TextEdit>& own = detail::writable_text_log(*this);
  own.resize(own.size() - 2);
  own.push_back(std::move(whole));
}

void Story::split_at(std::size_t pos) {
  // A split inside a character would leave a run boundary there, which check() refuses.
  if (split_run(chars.untracked(), story::snap(text, pos))) chars.touch();
}

void Story::end_paragraphs_at_breaks() {
  std::vector<std::size_t> after;
  const std::string_view t = text;
  for (std::size_t at = t.find("\xEE\x80"); at != std::string_view::npos; at = t.find("\xEE\x80", at + 1)) {
    if (story::is_break_at(t, at) && (at + 3 == t.size() || t[at + 3] != '\n')) after.push_back(at + 3);
  }
  for (auto it = after.rbegin(); it != after.rend(); ++it) insert_with_raw(*it, "\n", insertion_format(*it));
  if (!after.empty()) fix_tables();
}

void Story::format_chars(std::size_t start, std::size_t end, const std::function<void(CharFormat&)>& change) {
  const std::size_t s = story::snap(text, start);
  const std::size_t e = story::snap(text, end);
  if (s >= e) return;
  detail::JournalledEdit journal(*this);
  const auto [runs_before, runs_bytes] = journal.runs_ending_before(s);
  const std::size_t tail = text.size() - e;
  journal.keeps_text();
  std::vector<CharRun>& runs = chars.untracked();
  split_run(runs, s);
  split_run(runs, e);
  std::size_t at = 0;
  for (CharRun& run : runs) {
    if (at >= e) break;
    const std::size_t run_end = at + run.len;
    if (run.len > 0 && at >= s && run_end <= e) change(run.format());
    at = run_end;
  }
  const detail::RunsChanged merged = detail::normalize_runs(runs);
  journal.finish(s, tail, runs_before, runs_bytes, 0, merged);
  detail::bump_rev(rev);
}

Story Story::with_text(StoryId story_id, std::string_view inserted, const ParaFormat& para) {
  Story s(story_id);
  s.paras.front() = para;
  s.insert(0, inserted);
  return s;
}

}  // namespace qv
