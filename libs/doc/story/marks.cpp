// Pairing markers with their objects: counting markers before a position, ids for new notes and
// anchors, and keeping tables anchored to their paragraphs.
#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/detail/local_ids.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"

namespace qv {
std::size_t Story::marks_before(char32_t marker, std::size_t pos) const {
  return story::count_char(std::string_view(text).substr(0, story::snap(text, pos)), marker);
}

std::size_t Story::notes_before(std::size_t pos) const { return marks_before(story::FOOTNOTE_MARK, pos); }

std::size_t Story::endnotes_before(std::size_t pos) const { return marks_before(story::ENDNOTE_MARK, pos); }

std::uint64_t Story::next_note_id() const { return detail::LocalIds::of(notes).next(); }

void Story::notes_inserted(std::size_t at, std::size_t count) {
  if (count == 0) return;
  // Made first and put in with one insertion, as inserting each at `at` + k in turn would leave them.
  detail::LocalIds ids = detail::LocalIds::of(notes);
  std::vector<Shared<Footnote>> block;
  block.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    Footnote note;
    note.id = ids.next();
    block.push_back(share(std::move(note)));
  }
  std::vector<Shared<Footnote>>& list = notes.edit();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())),
               std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
}

std::uint64_t Story::next_anchor_id(std::uint64_t largest_elsewhere) const {
  return detail::AnchorIds(id.value, anchors.get(), largest_elsewhere).next();
}

void Story::fix_tables() {
  if (tables.empty() && names_no_table()) {
    no_table_refs_at = paras.stamp();
    return;
  }
  if (tables_known_sound()) return;

  std::set<std::uint64_t> claimed;
  const std::string_view t = text;
  // Paragraph i spans [start, its line feed or the text's end); a story with more formats than
  // paragraphs is out of step, and its extra formats hold no text.
  std::size_t start = 0;
  bool in_text = true;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const std::size_t lf = in_text ? std::min(t.find('\n', start), t.size()) : t.size();
    const std::size_t from = start;
    const bool had_text = in_text;
    if (lf == t.size()) in_text = false;
    start = lf + 1;
    const std::optional<std::uint64_t>& key = std::as_const(paras)[i].table;
    if (!key) continue;
    const bool has_mark =
        had_text && story::find_char(t.substr(from, lf - from), story::TABLE_MARK) != std::string_view::npos;
    if (has_mark && tables.contains(*key) && claimed.insert(*key).second) continue;
    paras[i].table.reset();
  }
  // Every key claimed is in `tables`: as many claimed as held means none to drop.
  if (claimed.size() != tables.size())
    tables.edit().erase_if([&](const auto& entry) { return !claimed.contains(entry.first); });
  if (claimed.empty()) no_table_refs_at = paras.stamp();
  tables_sound_at = {text.stamp(), paras.stamp(), tables.stamp()};
}

void Story::tables_checked() {
  if (tables.empty()) no_table_refs_at = paras.stamp();
  tables_sound_at = {text.stamp(), paras.stamp(), tables.stamp()};
}


IndexRange::IndexRange(const IndexRange&) = default;
IndexRange::IndexRange(IndexRange&&) noexcept = default;
IndexRange& IndexRange::operator=(const IndexRange&) = default;
IndexRange& IndexRange::operator=(IndexRange&&) noexcept = default;
IndexRange::~IndexRange() = default;
bool operator==(const IndexRange&, const IndexRange&) = default;

}  // namespace qv
