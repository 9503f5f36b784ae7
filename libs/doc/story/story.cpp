#include "doc/story/story.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <utility>
#include <set>

#include "doc/detail/journal.hpp"
#include "doc/limits.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"

namespace qv {
namespace {

// Appends the decimal digits of an unsigned number wider than 64 bits (a sum of run lengths that no
// 64-bit counter could hold must still be reported as it is, not wrapped).
__extension__ typedef unsigned __int128 Wide;

std::string wide_to_string(Wide v) {
  if (v == 0) return "0";
  std::string out;
  while (v != 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return out;
}

std::string num(std::uint64_t v) { return std::to_string(v); }

std::string story_prefix(StoryId id) { return "story " + num(id.value) + ": "; }

std::unexpected<std::string> story_fail(std::string message) { return std::unexpected(std::move(message)); }

// Whether any of the formats names a table, from a look over every one.
bool some_para_names_table(const ParaList& paras) {
  bool found = false;
  paras.for_each([&](const ParaFormat& p) { found = found || p.table.has_value(); });
  return found;
}

// The marks' part of the check, from the marks counted in the text.
std::expected<void, std::string> check_mark_counts(const Story& story, const story::MarkCounts& marks) {
  const StoryId id = story.id;
  const std::size_t anchor_marks = marks.of(story::ANCHOR_MARK);
  const std::size_t xref_marks = marks.of(story::XREF_MARK);
  if (anchor_marks != story.anchors.size() || xref_marks != story.xrefs.size()) {
    return story_fail(story_prefix(id) + num(anchor_marks) + " anchor / " + num(xref_marks) +
                      " xref marks for " + num(story.anchors.size()) + " anchors / " +
                      num(story.xrefs.size()) + " xrefs");
  }
  const std::size_t object_marks = marks.of(story::OBJECT_MARK);
  if (object_marks != story.objects.size()) {
    return story_fail(story_prefix(id) + num(object_marks) + " object marks for " +
                      num(story.objects.size()) + " anchored objects");
  }
  const std::size_t editorial_marks = marks.of(story::EDITORIAL_MARK);
  if (editorial_marks != story.editorial.size()) {
    return story_fail(story_prefix(id) + num(editorial_marks) + " note marks for " +
                      num(story.editorial.size()) + " notes");
  }
  const std::size_t index_marks = marks.of(story::INDEX_MARK);
  if (index_marks != story.index_refs.size()) {
    return story_fail(story_prefix(id) + num(index_marks) + " index marks for " +
                      num(story.index_refs.size()) + " references");
  }
  return {};
}

}  // namespace

const StyleName& basic_paragraph_name() {
  static const StyleName name("[Basic Paragraph]");
  return name;
}

const CharFormat& no_format() {
  static const CharFormat format;
  return format;
}

Story::Story(StoryId story_id) : id(story_id), paras(1), chars(1) {}
Story::Story(const Story&) = default;
Story::Story(Story&&) noexcept = default;
Story& Story::operator=(const Story&) = default;
Story& Story::operator=(Story&&) noexcept = default;

namespace {

// Moves the notes, endnotes and tables of `s` onto the work lists of ~Story.
void take_nested(Story& s, std::vector<Shared<Footnote>>& notes, std::vector<Shared<Table>>& tables) {
  for (auto* list : {&s.notes, &s.endnotes}) {
    // Notes another copy of the story holds stay with it, which frees them.
    if (!list->empty() && list->alone()) {
      for (Shared<Footnote>& n : list->edit()) notes.push_back(std::move(n));
    }
    list->clear();
  }
  // Tables another copy of the story holds stay with it, which frees them.
  if (!s.tables.empty() && s.tables.alone()) {
    for (auto& [key, table] : s.tables.edit()) tables.push_back(std::move(table));
  }
  s.tables.clear();
}

}  // namespace

Story::~Story() {
  if (notes.empty() && endnotes.empty() && tables.empty()) return;
  std::vector<Shared<Footnote>> notes_left;
  std::vector<Shared<Table>> tables_left;
  std::vector<Shared<Story>> cells_left;
  take_nested(*this, notes_left, tables_left);
  // A note, table or cell text held nowhere else dies here: the stories inside it (its text, its
  // cells' texts) hand their own notes and tables to the work lists first, so that their destructors
  // find nothing to descend into. Parts were made non-const (shared.hpp), so taking them out is
  // defined. A cell text shared by two cells of one dying table is last held by the work list.
  while (!notes_left.empty() || !tables_left.empty() || !cells_left.empty()) {
    if (!cells_left.empty()) {
      Shared<Story> text = std::move(cells_left.back());
      cells_left.pop_back();
      if (text && text.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        take_nested(const_cast<Story&>(*text), notes_left, tables_left);
      }
    } else if (!notes_left.empty()) {
      Shared<Footnote> note = std::move(notes_left.back());
      notes_left.pop_back();
      if (note && note.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        take_nested(const_cast<Footnote&>(*note).text, notes_left, tables_left);
      }
    } else {
      Shared<Table> table = std::move(tables_left.back());
      tables_left.pop_back();
      if (table && table.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
        // Only the blocks of cells that die with the table: those another copy of it shares stay.
        const_cast<Table&>(*table).cells.for_each_held_alone([&](Cell& cell) {
          Shared<Story> text = cell.text.take();
          if (!text->notes.empty() || !text->endnotes.empty() || !text->tables.empty())
            cells_left.push_back(std::move(text));
        });
      }
    }
  }
}

std::vector<TextRange> Story::para_ranges() const {
  std::vector<TextRange> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) break;
    out.push_back({start, lf});
    start = lf + 1;
  }
  out.push_back({start, text.size()});
  return out;
}

bool Story::names_no_table() const {
  return no_table_refs_at == paras.stamp() || !some_para_names_table(paras.get());
}

bool Story::para_seen_holds() const { return para_seen.text == text.stamp() && para_seen.pos <= text.size(); }

std::size_t Story::para_at(std::size_t pos) const {
  const std::size_t p = story::snap(text, pos);
  const std::string_view t = text;
  // Counted from where a paragraph was last seen when that lies nearer than the text's start: the
  // next keystroke at the caret then counts the few line feeds between, not every one before it.
  if (para_seen_holds()) {
    const ParaSeen& seen = para_seen;
    if (p >= seen.pos && p - seen.pos < p) return seen.para + story::count_line_feeds(t.substr(seen.pos, p - seen.pos));
    if (p < seen.pos && seen.pos - p < p) return seen.para - story::count_line_feeds(t.substr(p, seen.pos - p));
  }
  return story::count_line_feeds(t.substr(0, p));
}

const ParaFormat& Story::para_format(std::size_t p) const {
  static const ParaFormat defaults;
  if (paras.empty()) return defaults;
  return p < paras.size() ? paras[p] : paras.back();
}

const CharFormat& Story::insertion_format(std::size_t pos) const {
  if (chars.empty()) return no_format();
  std::size_t start = 0;
  for (const CharRun& run : chars) {
    const std::size_t end = start + run.len;
    if (end > pos || (end == pos && start < pos)) return run;
    start = end;
  }
  return chars.back();
}

const CharFormat& Story::format_at(std::size_t pos) const {
  if (chars.empty()) return no_format();
  std::size_t end = 0;
  for (const CharRun& run : chars) {
    end += run.len;
    if (end > pos) return run;
  }
  return chars.back();
}

namespace detail {

RunsChanged normalize_runs(std::vector<CharRun>& chars) {
  // Compacts in place: runs [0, out) are the new list. No allocation, so the typing path (which
  // normalizes after every character) costs one pass of format comparisons between neighbours.
  // `start`: where input run k begins; a run merged, moved over an empty one or dropped marks its
  // bytes (an empty one its place) and the output index it lands at as changed.
  RunsChanged changed;
  const auto mark = [&](std::size_t index, std::size_t lo, std::size_t hi) {
    changed.first_run = std::min(changed.first_run, index);
    changed.lo = std::min(changed.lo, lo);
    changed.hi = std::max(changed.hi, hi);
  };
  std::size_t out = 0;
  std::size_t start = 0;
  std::size_t last_start = 0;  // where output run out − 1 begins
  for (std::size_t k = 0; k < chars.size(); ++k) {
    CharRun& run = chars[k];
    const std::size_t end = start + run.len;
    if (run.len == 0) {
      if (out == 0) {
        if (k != 0) {
          chars[0] = std::move(run);
          mark(0, start, end);
        }
        out = 1;
        last_start = start;
      } else {
        mark(out, start, end);
      }
      start = end;
      continue;
    }
    if (out > 0) {
      CharRun& last = chars[out - 1];
      if (last.format() == run.format()) {
        last.len += run.len;
        mark(out - 1, last_start, end);
        start = end;
        continue;
      }
      if (last.len == 0) {
        last = std::move(run);
        mark(out - 1, last_start, end);
        start = end;
        continue;
      }
    }
    if (out != k) {
      chars[out] = std::move(run);
      // The same run at another index: its bytes are as they were, the indices from here on not.
      changed.first_run = std::min(changed.first_run, out);
    }
    last_start = start;
    ++out;
    start = end;
  }
  chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(out), chars.end());
  if (chars.empty()) {
    chars.emplace_back();
    mark(0, 0, 0);
  }
  return changed;
}

std::uint64_t next_stamp() noexcept {
  // Process-wide and lock-free; relaxed, since a stamp only has to differ from every other (nothing
  // orders stamps). Each thread hands out a block of stamps it took from the counter at once: the
  // threads reading a document's stories side by side take several stamps for each story (and each
  // table cell's), and passed the counter's cache line back and forth for each.
  constexpr std::uint64_t kBlock = 1024;
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::uint64_t next = 0, end = 0;
  if (next == end) {
    next = counter.fetch_add(kBlock, std::memory_order_relaxed) + 1;
    end = next + kBlock;
  }
  return next++;
}

JournalledEdit::JournalledEdit(Story& story) : story_(story), before_(story.state()) {
  paras_before_ = story.paras.size();
  text_before_ = story.text.size();
  // Sound runs cover the text and hold no empty run unless it is the only one.
  if (story.runs_sound_at == before_) {
    in_step_ = !story.paras.empty();
    return;
  }
  const std::vector<CharRun>& runs = std::as_const(story.chars);
  std::size_t total = 0;
  bool empty_run = false;
  for (const CharRun& r : runs) {
    total += r.len;
    empty_run = empty_run || r.len == 0;
  }
  in_step_ = total == story.text.size() && !story.paras.empty() && (!empty_run || runs.size() == 1);
}

std::pair<std::size_t, std::size_t> JournalledEdit::runs_ending_before(std::size_t pos) const {
  std::size_t k = 0, at = 0;
  const std::vector<CharRun>& runs = std::as_const(story_.chars);
  while (k < runs.size() && at + runs[k].len < pos) at += runs[k++].len;
  return {k, at};
}

void JournalledEdit::finish(std::size_t prefix, std::size_t suffix, std::size_t runs_before, std::size_t runs_bytes,
                            std::ptrdiff_t lf_delta, const RunsChanged& runs) {
  // A write through the barrier meanwhile: the story's state is none the journal can describe.
  const bool clean = story_.state() == before_;
  const bool text_clean = story_.text.stamp() == before_.text;
  const std::uint64_t stamp = next_stamp();
  story_.text.set_stamp(stamp);
  story_.paras.set_stamp(stamp);
  story_.chars.set_stamp(stamp);
  const std::size_t size = story_.text.size();
  // The text log: the bytes between the kept `prefix` and `suffix` gave way to new ones (none for an
  // edit of formats only). It needs no runs or formats in step, only a text nothing else wrote.
  if (text_clean && prefix + suffix <= text_before_ && prefix + suffix <= size) {
    const TextReplaced r = keeps_text_ ? TextReplaced{prefix, 0, 0}
                                       : TextReplaced{prefix, text_before_ - prefix - suffix, size - prefix - suffix};
    story_.log_text_edit(before_.text, std::span<const TextReplaced>(&r, 1));
  }
  std::size_t total = 0;
  if (runs_cover_text_) {
    total = size;
  } else {
    for (const CharRun& r : std::as_const(story_.chars)) total += r.len;
  }
  if (total == size) story_.runs_sound_at = story_.state();
  const bool paras_followed =
      static_cast<std::ptrdiff_t>(story_.paras.size()) - static_cast<std::ptrdiff_t>(paras_before_) == lf_delta;
  if (!clean || !in_step_ || !paras_followed || total != size) return;
  StoryEdit e;
  e.from = before_;
  e.to = story_.state();
  if (runs.any()) {
    prefix = std::min(prefix, runs.lo);
    suffix = std::min(suffix, size - std::min(size, runs.hi));
    if (runs.first_run < runs_before) {
      // Fall back to the runs wholly before the first one normalizing touched.
      runs_before = 0;
      runs_bytes = 0;
      const std::vector<CharRun>& chars = std::as_const(story_.chars);
      while (runs_before < runs.first_run && runs_before < chars.size() &&
             runs_bytes + chars[runs_before].len <= prefix)
        runs_bytes += chars[runs_before++].len;
    }
  }
  e.change.prefix = std::min(prefix, size);
  e.change.suffix = std::min(suffix, size - e.change.prefix);
  e.change.runs_before = runs_before;
  e.change.runs_bytes = std::min(runs_bytes, e.change.prefix);
  if (e.change.runs_bytes != runs_bytes) {
    e.change.runs_before = 0;
    e.change.runs_bytes = 0;
  }
  auto next = std::make_shared<std::vector<StoryEdit>>();
  if (story_.journal) {
    const std::vector<StoryEdit>& held = *story_.journal;
    const std::size_t keep = std::min(held.size(), Story::kJournalLength - 1);
    next->reserve(keep + 1);
    next->assign(held.end() - static_cast<std::ptrdiff_t>(keep), held.end());
  }
  next->push_back(e);
  story_.journal = std::move(next);
}

std::vector<TextEdit>& writable_text_log(Story& story) {
  std::shared_ptr<const std::vector<TextEdit>>& log = story.text_log;
  // Every log is made below as a vector of its own, not a const one, so changing it in place is
  // sound once nobody else holds it.
  if (log && log.use_count() == 1) return const_cast<std::vector<TextEdit>&>(*log);
  auto next = std::make_shared<std::vector<TextEdit>>();
  if (log) {
    const std::size_t keep = std::min(log->size(), Story::kJournalLength - 1);
    next->reserve(keep + 1);
    next->assign(log->end() - static_cast<std::ptrdiff_t>(keep), log->end());
  }
  std::vector<TextEdit>& out = *next;
  log = std::move(next);
  return out;
}

}  // namespace detail

void Story::normalize() {
  if (detail::normalize_runs(chars.untracked()).any()) chars.touch();
}

void Story::log_text_edit(std::uint64_t from, std::span<const TextReplaced> replaced) {
  if (replaced.empty()) return;
  TextEdit e;
  e.from = from;
  e.to = text.stamp();
  if (replaced.size() == 1) {
    e.one = replaced.front();
  } else {
    e.many = std::make_shared<const std::vector<TextReplaced>>(replaced.begin(), replaced.end());
  }
  detail::writable_text_log(*this).push_back(std::move(e));
}

std::optional<std::vector<TextEdit>> Story::text_edits_since(std::uint64_t earlier) const {
  const std::uint64_t now = text.stamp();
  if (earlier == now) return std::vector<TextEdit>{};
  if (!text_log) return std::nullopt;
  const std::vector<TextEdit>& edits = *text_log;
  if (edits.empty() || edits.back().to != now) return std::nullopt;
  // Followed back from the last entry, which leads to the current text, to the one that starts at
  // `earlier`.
  for (std::size_t i = edits.size(); i-- > 0;) {
    if (i + 1 < edits.size() && edits[i].to != edits[i + 1].from) return std::nullopt;
    if (edits[i].from == earlier) {
      return std::vector<TextEdit>(edits.begin() + static_cast<std::ptrdiff_t>(i), edits.end());
    }
  }
  return std::nullopt;
}

std::optional<StoryChange> Story::changes_since(const StoryState& earlier) const {
  const StoryState now = state();
  if (earlier == now) return StoryChange{text.size(), 0, chars.size(), text.size()};
  if (!journal) return std::nullopt;
  const std::vector<StoryEdit>& edits = *journal;
  // The chain ends with the last entry, which must lead to the current state; it is followed back to
  // the entry that starts at `earlier`.
  if (edits.empty() || !(edits.back().to == now)) return std::nullopt;
  StoryChange out{std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max(),
                  std::numeric_limits<std::size_t>::max(), 0};
  for (std::size_t i = edits.size(); i-- > 0;) {
    const StoryEdit& e = edits[i];
    if (i + 1 < edits.size() && !(e.to == edits[i + 1].from)) return std::nullopt;
    out.prefix = std::min(out.prefix, e.change.prefix);
    out.suffix = std::min(out.suffix, e.change.suffix);
    if (e.change.runs_before < out.runs_before) {
      out.runs_before = e.change.runs_before;
      out.runs_bytes = e.change.runs_bytes;
    }
    if (e.from == earlier) return out;
  }
  return std::nullopt;
}

std::expected<void, std::string> Story::check() const { return check_nested(0); }

std::expected<void, std::string> Story::check_nested(int depth) const {
  if (depth > limits::MAX_NESTING) {
    return story_fail(story_prefix(id) + "notes and tables nested more than " + num(limits::MAX_NESTING) + " levels deep");
  }
  const std::string_view t = text;

  // 1. One paragraph format per paragraph.
  const std::size_t para_count = story::count_line_feeds(t) + 1;
  if (paras.size() != para_count) {
    return story_fail(story_prefix(id) + num(paras.size()) + " paragraph formats for " + num(para_count) + " paragraphs");
  }

  // 2-5. Runs cover the text on character boundaries. The sum is taken wide so that lengths from a
  // damaged file cannot wrap around to the text length.
  if (chars.empty() && t.empty()) return story_fail("no char runs");
  Wide sum = 0;
  for (const CharRun& run : chars) sum += run.len;
  if (sum != t.size()) {
    return story_fail(story_prefix(id) + "runs cover " + wide_to_string(sum) + " bytes, text has " + num(t.size()));
  }
  if (!t.empty()) {
    for (const CharRun& run : chars) {
      if (run.len == 0) return story_fail("empty run in non-empty story");
    }
  }
  std::size_t end = 0;
  for (const CharRun& run : chars) {
    end += run.len;
    if (end != 0 && end < t.size() && story::is_continuation(t[end])) {
      return story_fail("run boundary " + num(end) + " splits a character");
    }
  }

  // 6-7. Tables: each named by exactly one paragraph, which holds exactly one table marker.
  // Looked over in full rather than trusting no_table_refs_at: this check is what would show that
  // stamp gone wrong.
  if (!tables.empty() || some_para_names_table(paras.get())) {
    const std::vector<TextRange> ranges = para_ranges();
    std::set<std::uint64_t> claimed;
    for (std::size_t i = 0; i < paras.size(); ++i) {
      if (!paras[i].table) continue;
      const std::uint64_t k = *paras[i].table;
      const auto it = tables.find(k);
      if (it == tables.end() || !it->second) {
        return story_fail(story_prefix(id) + "paragraph " + num(i) + " points at missing table " + num(k));
      }
      const Table& table = *it->second;
      if (table.id != k) return story_fail(story_prefix(id) + "table key " + num(k) + " != id " + num(table.id));
      const TextRange r = ranges[i];
      if (story::count_char(t.substr(r.start, r.end - r.start), story::TABLE_MARK) != 1) {
        return story_fail(story_prefix(id) + "table " + num(k) + " paragraph must hold exactly one anchor");
      }
      if (!claimed.insert(k).second) return story_fail(story_prefix(id) + "table " + num(k) + " anchored twice");
      // The grid and the cells' stories, whose messages pass unchanged; the cells count one level
      // deeper, so nested tables stop at the nesting limit.
      if (auto grid = table.check_nested(depth); !grid) return grid;
    }
    if (claimed.size() != tables.size()) {
      return story_fail(story_prefix(id) + num(tables.size()) + " tables but " + num(claimed.size()) + " anchored");
    }
  }

  // 8-9. Footnotes: one per marker, ids unique, each text consistent itself.
  const story::MarkCounts marks = story::count_marks(t);
  const std::size_t note_marks = marks.of(story::FOOTNOTE_MARK);
  if (note_marks != notes.size()) {
    return story_fail(story_prefix(id) + num(note_marks) + " footnote references, " + num(notes.size()) + " footnotes");
  }
  std::set<std::uint64_t> note_ids;
  for (const Shared<Footnote>& note : notes) {
    if (!note) continue;
    if (!note_ids.insert(note->id).second) {
      return story_fail(story_prefix(id) + "footnote id " + num(note->id) + " used twice");
    }
    if (auto nested = note->text.check_nested(depth + 1); !nested) return nested;
  }

  // 10. Endnotes: one per marker; their texts are checked where the endnote story is made.
  const std::size_t endnote_marks = marks.of(story::ENDNOTE_MARK);
  if (endnote_marks != endnotes.size()) {
    return story_fail(story_prefix(id) + num(endnote_marks) + " endnote references, " + num(endnotes.size()) + " endnotes");
  }

  // 11. The other marks.
  return check_mark_counts(*this, marks);
}

std::expected<void, std::string> Story::check_marks() const {
  return check_mark_counts(*this, story::count_marks(text));
}

namespace {

bool story_for_each_text_mut(Story& story, const std::function<void(ParaFormat&)>& visit, int& depth) {
  const limits::Nesting level(depth);
  if (!level) return false;
  bool whole = true;
  for (ParaFormat& p : story.paras) visit(p);
  if (!story.tables.empty()) {
    for (auto& [key, table] : story.tables.edit()) {
      if (!table) continue;
      for (Cell& cell : make_mut(table).cells)
        whole = story_for_each_text_mut(cell.text.mut(), visit, depth) && whole;
    }
  }
  for (Shared<Footnote>& note : story.notes.edit()) {
    if (!note) continue;
    whole = story_for_each_text_mut(make_mut(note).text, visit, depth) && whole;
  }
  return whole;
}

}  // namespace

bool Story::for_each_text_mut(const std::function<void(ParaFormat&)>& visit) {
  int depth = 0;
  return story_for_each_text_mut(*this, visit, depth);
}

}  // namespace qv
