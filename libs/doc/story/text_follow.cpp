/*
 * Carries the text ranges of hyperlinks from one state of a document to a later one. The
 * differences between two states of a story become a list of edits, and a range goes through them
 * one edit at a time, since each edit's positions refer to the text the edit before it left.
 * Within one edit, a range is first tested for being wiped out, then its two ends are moved
 * separately. The document-wide pass works out each story's changes once, rewrites the links in
 * place and closes the gaps left by those removed.
 */
#include "doc/story/text_follow.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "doc/document.hpp"
#include "doc/story/markers.hpp"

namespace qv {

TextChanges text_changes(const Story& before, const Story& after) {
  TextChanges out;
  if (std::optional<std::vector<TextEdit>> log = after.text_edits_since(before.text.stamp())) {
    out.edits.reserve(log->size());
    for (const TextEdit& e : *log) {
      const std::span<const TextReplaced> r = e.replaced();
      out.edits.emplace_back(r.begin(), r.end());
    }
    return out;
  }
  // Without a log that leads back to the earlier stamp, the two texts are compared byte by byte.
  out.exact = false;
  const std::string_view a = before.text;
  const std::string_view b = after.text;
  if (a == b) return out;
  const std::size_t most = std::min(a.size(), b.size());
  std::size_t prefix = 0;
  while (prefix < most && a[prefix] == b[prefix]) ++prefix;
  // Stopping at most - prefix keeps the shared end from overlapping the shared start: "aa" to
  // "aaa" gives prefix 2, suffix 0, so one byte inserted at 2.
  std::size_t suffix = 0;
  while (suffix < most - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  out.edits.push_back({TextReplaced{prefix, a.size() - prefix - suffix, b.size() - prefix - suffix}});
  return out;
}

namespace {

enum class Side : std::uint8_t { start, end, caret };

// Where offset `o` goes through one edit's stretches.
std::uint64_t moved(std::uint64_t o, std::span<const TextReplaced> replaced, Side side, bool exact) {
  // Signed, since stretches that shrink the text make it negative. Stretch positions are those
  // before the edit, so the offset is compared unshifted and the shift added only on return.
  std::int64_t shift = 0;
  const auto at = [&](std::uint64_t p) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + shift); };
  for (const TextReplaced& r : replaced) {
    const std::uint64_t end = r.at + r.removed;
    if (o < r.at) break;
    if (o == r.at) {
      // Text inserted just at a range's start goes before the range; at its end or at a caret, after.
      if (r.removed == 0 && side == Side::start) {
        shift += static_cast<std::int64_t>(r.inserted);
        continue;
      }
      return at(o);
    }
    if (o < end) {
      if (!exact) return at(r.at + std::min<std::uint64_t>(o - r.at, r.inserted));
      // With [4, 8) and bytes 6 to 10 replaced by 3 bytes, the end 8 becomes 6 + 3 = 9, so the
      // range takes in the replacement; a start inside a stretch goes to its beginning for the
      // same reason.
      return side == Side::end ? at(r.at + r.inserted) : at(r.at);
    }
    shift += static_cast<std::int64_t>(r.inserted) - static_cast<std::int64_t>(r.removed);
  }
  return at(o);
}

// Whether one edit did away with all of [start, end): a stretch removed it with more around it, or
// deleted it with nothing in its place.
bool wiped(std::uint64_t start, std::uint64_t end, std::span<const TextReplaced> replaced, bool exact) {
  for (const TextReplaced& r : replaced) {
    if (r.at > start) break;
    // An insertion (removed 0) always ends here, as the range is not empty and ends after its
    // start.
    if (end > r.at + r.removed) continue;
    if (r.inserted == 0) return true;
    if (exact && !(r.at == start && r.at + r.removed == end)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> follow_range(std::uint64_t start, std::uint64_t end,
                                                                     const TextChanges& changes) {
  for (const std::vector<TextReplaced>& edit : changes.edits) {
    if (start >= end) {
      start = moved(start, edit, Side::caret, changes.exact);
      end = moved(end, edit, Side::caret, changes.exact);
      continue;
    }
    if (wiped(start, end, edit, changes.exact)) return std::nullopt;
    const std::uint64_t s = moved(start, edit, Side::start, changes.exact);
    const std::uint64_t e = moved(end, edit, Side::end, changes.exact);
    // Several stretches can empty a range that none of them covers alone: deleting 4 to 6 and 6 to
    // 8 in one edit takes both ends of [4, 8) to 4.
    if (s >= e) return std::nullopt;
    start = s;
    end = e;
  }
  return std::pair{start, end};
}

void follow_text_edits(const Document& before, Document& after) {
  if (after.hyperlinks.empty() || before.hyperlinks.empty()) return;
  // The pointers lead into the hyperlinks of before, which stay unchanged throughout; of links
  // sharing an id, the first counts.
  std::unordered_map<std::uint64_t, const StoryTextPlace*> was;
  for (const Hyperlink& h : before.hyperlinks) {
    if (const auto* t = std::get_if<StoryTextPlace>(&h.source.value)) was.emplace(h.id, t);
  }
  if (was.empty()) return;
  // The changes of each story met, worked out once.
  std::unordered_map<std::uint64_t, std::optional<TextChanges>> changes;
  bool any_gone = false;
  std::vector<bool> gone(after.hyperlinks.size(), false);
  for (std::size_t k = 0; k < after.hyperlinks.size(); ++k) {
    auto* t = std::get_if<StoryTextPlace>(&after.hyperlinks[k].source.value);
    if (!t) continue;
    const auto it = was.find(after.hyperlinks[k].id);
    if (it == was.end() || !(*it->second == *t)) continue;
    // An entry left empty also records that the story has nothing to follow, so later links in it
    // skip the comparison.
    auto [slot, fresh] = changes.try_emplace(t->story.value);
    if (fresh) {
      const Story* b = before.story(t->story);
      const Story* a = after.story(t->story);
      if (b && a && b != a && b->text.stamp() != a->text.stamp()) slot->second = text_changes(*b, *a);
    }
    if (!slot->second) continue;
    const std::optional<std::pair<std::uint64_t, std::uint64_t>> range = follow_range(t->start, t->end, *slot->second);
    // The story exists here: the slot is filled only when both states have it.
    const std::string_view text = after.story(t->story)->text;
    const auto inside = [&](std::uint64_t p) {
      // The byte comparison can split a multi-byte character, so offsets are clamped to the text
      // and moved to a character boundary.
      return static_cast<std::uint64_t>(story::snap(text, static_cast<std::size_t>(std::min<std::uint64_t>(p, text.size()))));
    };
    // Read before the ends are overwritten, so that a link that was already empty is kept while
    // one that collapses is removed.
    const bool was_text = t->start < t->end;
    if (range) {
      t->start = inside(range->first);
      t->end = inside(range->second);
    }
    if (!range || (was_text && t->start >= t->end)) {
      gone[k] = true;
      any_gone = true;
    }
  }
  if (!any_gone) return;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < after.hyperlinks.size(); ++k) {
    if (gone[k]) continue;
    // Links kept move down in their order; the test avoids moving an element onto itself.
    if (kept != k) after.hyperlinks[kept] = std::move(after.hyperlinks[k]);
    ++kept;
  }
  after.hyperlinks.resize(kept);
}

}  // namespace qv
