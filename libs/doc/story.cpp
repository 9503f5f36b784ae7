#include "doc/story.hpp"

#include <atomic>
#include <cstring>
#include <set>

#include "doc/limits.hpp"
#include "doc/markers.hpp"
#include "doc/table.hpp"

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

}  // namespace

const CharFormat& no_format() {
  static const CharFormat format;
  return format;
}

Story::Story(StoryId story_id) : id(story_id), paras(1), chars(1) {}

namespace {

// Moves the notes, endnotes and tables of `s` onto the work lists of ~Story.
void take_nested(Story& s, std::vector<Shared<Footnote>>& notes, std::vector<Shared<Table>>& tables) {
  for (auto* list : {&s.notes, &s.endnotes}) {
    for (Shared<Footnote>& n : *list) notes.push_back(std::move(n));
    list->clear();
  }
  for (auto& [key, table] : s.tables) tables.push_back(std::move(table));
  s.tables.clear();
}

}  // namespace

Story::~Story() {
  if (notes.empty() && endnotes.empty() && tables.empty()) return;
  std::vector<Shared<Footnote>> notes_left;
  std::vector<Shared<Table>> tables_left;
  take_nested(*this, notes_left, tables_left);
  // A note or table held nowhere else dies here: the stories inside it (its text, its cells' texts)
  // hand their own notes and tables to the work lists first, so that their destructors find nothing
  // to descend into. Parts were made non-const (shared.hpp), so taking them out is defined.
  while (!notes_left.empty() || !tables_left.empty()) {
    if (!notes_left.empty()) {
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
        for (Cell& cell : const_cast<Table&>(*table).cells) take_nested(cell.text, notes_left, tables_left);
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

std::size_t Story::para_at(std::size_t pos) const {
  return story::count_line_feeds(std::string_view(text).substr(0, story::snap(text, pos)));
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

void Story::normalize() {
  // Compacts in place: runs [0, out) are the new list. No allocation, so the typing path (which
  // normalizes after every character) costs one pass of format comparisons between neighbours.
  std::size_t out = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    CharRun& run = chars[k];
    if (run.len == 0) {
      if (out == 0) {
        if (k != 0) chars[0] = std::move(run);
        out = 1;
      }
      continue;
    }
    if (out > 0) {
      CharRun& last = chars[out - 1];
      if (last.format() == run.format()) {
        last.len += run.len;
        continue;
      }
      if (last.len == 0) {
        last = std::move(run);
        continue;
      }
    }
    if (out != k) chars[out] = std::move(run);
    ++out;
  }
  chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(out), chars.end());
  if (chars.empty()) chars.emplace_back();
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
  bool any_table = !tables.empty();
  for (const ParaFormat& p : paras) any_table = any_table || p.table.has_value();
  if (any_table) {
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
  const std::size_t note_marks = story::count_char(t, story::FOOTNOTE_MARK);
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
  const std::size_t endnote_marks = story::count_char(t, story::ENDNOTE_MARK);
  if (endnote_marks != endnotes.size()) {
    return story_fail(story_prefix(id) + num(endnote_marks) + " endnote references, " + num(endnotes.size()) + " endnotes");
  }

  // 11. The other marks.
  return check_marks();
}

std::expected<void, std::string> Story::check_marks() const {
  const std::string_view t = text;
  const std::size_t anchor_marks = story::count_char(t, story::ANCHOR_MARK);
  const std::size_t xref_marks = story::count_char(t, story::XREF_MARK);
  if (anchor_marks != anchors.size() || xref_marks != xrefs.size()) {
    return story_fail(story_prefix(id) + num(anchor_marks) + " anchor / " + num(xref_marks) + " xref marks for " +
                num(anchors.size()) + " anchors / " + num(xrefs.size()) + " xrefs");
  }
  const std::size_t object_marks = story::count_char(t, story::OBJECT_MARK);
  if (object_marks != objects.size()) {
    return story_fail(story_prefix(id) + num(object_marks) + " object marks for " + num(objects.size()) + " anchored objects");
  }
  const std::size_t editorial_marks = story::count_char(t, story::EDITORIAL_MARK);
  if (editorial_marks != editorial.size()) {
    return story_fail(story_prefix(id) + num(editorial_marks) + " note marks for " + num(editorial.size()) + " notes");
  }
  const std::size_t index_marks = story::count_char(t, story::INDEX_MARK);
  if (index_marks != index_refs.size()) {
    return story_fail(story_prefix(id) + num(index_marks) + " index marks for " + num(index_refs.size()) + " references");
  }
  return {};
}


namespace {

bool story_for_each_text_mut(Story& story, const std::function<void(ParaFormat&)>& visit, int& depth) {
  const limits::Nesting level(depth);
  if (!level) return false;
  bool whole = true;
  for (ParaFormat& p : story.paras) visit(p);
  for (auto& [key, table] : story.tables) {
    if (!table) continue;
    for (Cell& cell : make_mut(table).cells) whole = story_for_each_text_mut(cell.text, visit, depth) && whole;
  }
  for (Shared<Footnote>& note : story.notes) {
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
