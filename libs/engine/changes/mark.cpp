// Deleting and inserting text under tracked changes, and inserting it unmarked with tracking off.
#include <algorithm>
#include <string_view>
#include <vector>

#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/changes/changes.hpp"

namespace qv::cmd::changes {

std::size_t mark_deleted(Story& story, std::size_t start, std::size_t end) {
  const std::size_t s = story::snap(story.text, start);
  std::size_t e = story::snap(story.text, end);
  if (s >= e) return s;

  // The tracked insertions overlapping the range, clipped to it, in text order.
  std::vector<TextRange> inserted;
  for (const RunSpan& run : story.runs()) {
    if (run.start >= e) break;
    const auto& mark = run.format->over->change;
    if (run.end > s && mark == attrs::ChangeMark::inserted) {
      inserted.push_back({std::max(run.start, s), std::min(run.end, e)});
    }
  }
  // Last first, so the parts before keep their offsets. The end shrinks by what each deletion really
  // removed: a deletion keeps a line feed that would join a table's paragraph with another marker's.
  for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) {
    const std::size_t before = story.text.size();
    story.delete_(it->start, it->end);
    e -= std::min(e - s, before - story.text.size());
  }
  if (s < e) {
    story.format_chars(s, e, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::deleted; });
  }
  unmark_empty(story);
  return e;
}

void mark_inserted(Story& story, std::size_t start, std::size_t end) {
  story.format_chars(start, end, [](CharFormat& f) { f.over.edit().change = attrs::ChangeMark::inserted; });
}

void replace_unmarked(Story& story, std::size_t start, std::size_t end, std::string_view text) {
  const CharFormat& into = start == end ? story.insertion_format(start) : story.format_at(start);
  const bool marked = into.over->change.has_value();
  story.replace(start, end, text);
  if (marked && !text.empty()) story.format_chars(start, start + text.size(), clear_mark);
}

void replace_text(Story& story, std::size_t start, std::size_t end, std::string_view text, bool tracked) {
  if (!tracked) {
    replace_unmarked(story, start, end, text);
    return;
  }
  const std::size_t at = mark_deleted(story, start, end);
  insert_marked(story, at, text, story.insertion_format(at));
}

void insert_marked(Story& story, std::size_t at, std::string_view text, CharFormat format) {
  format.over.edit().change = attrs::ChangeMark::inserted;
  story.insert_with_raw(at, text, std::move(format));
  story.fix_tables();
}

}  // namespace qv::cmd::changes
