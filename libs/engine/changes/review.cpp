// The review of tracked changes: switching tracking, listing the changes, and accepting or rejecting
// one of them or all.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/changes/changes.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/detail/follow.hpp"
#include "engine/detail/structure.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::changes {
namespace {

using attrs::ChangeMark;

bool is_change(const CharFormat& f) {
  const std::optional<ChangeMark>& mark = f.over->change;
  return mark == ChangeMark::inserted || mark == ChangeMark::deleted;
}


// Deletes [start, end) and unmarks what of it the deletion had to keep (a line feed between two
// tables' paragraphs stays): left marked, it would be a change that no review could ever resolve.
void delete_change(Story& story, std::size_t start, std::size_t end) {
  const std::size_t before = story.text.size();
  story.delete_(start, end);
  const std::size_t removed = before - story.text.size();
  if (removed < end - start) story.format_chars(start, start + (end - start - removed), clear_mark);
  unmark_empty(story);
}

// A text selection keeps its positions but no end past the text it lies in (a cell's text for a
// caret in a cell): an end that pointed past the removed text now stands at the new end.
void clamp_selection(const Document& doc, Selection& sel, std::optional<StoryId> only = std::nullopt) {
  if (!sel.text || (only && sel.text->story != *only)) return;
  const Story* text = doc.text_story(sel.text->story, sel.text->cell);
  if (!text) return;
  const std::string_view now = text->text;
  for (std::uint64_t* end : {&sel.text->anchor, &sel.text->focus}) {
    *end = story::snap(now, static_cast<std::size_t>(*end));
  }
}

EngineResult<json::Value> resolve_one(Session& session, const json::Value& params, bool accept,
                                      std::string_view name) {
  const std::optional<std::uint64_t> story_id = id_param(params, "story");
  if (!story_id) return std::unexpected(bad(name, "`story` required"));
  const std::optional<std::uint64_t> at = id_param(params, "start");
  if (!at) return std::unexpected(bad(name, "`start` required"));
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    const StoryId id{*story_id};
    if (!doc.story(id)) return std::unexpected(bad(name, "no such story"));
    std::optional<RunSpan> change;
    for (const RunSpan& run : doc.story(id)->runs()) {
      if (run.start > *at) break;
      if (*at < run.end && is_change(*run.format)) {
        change = run;
        break;
      }
    }
    if (!change) return std::unexpected(bad(name, "no change there"));
    const bool deleted = change->format->over->change == ChangeMark::deleted;
    const std::size_t start = change->start, end = change->end;
    Story& story = *doc.story_mut(id);
    if (deleted == accept) {
      const std::size_t before = story.text.size();
      delete_change(story, start, end);
      // A caret after the change keeps to its characters; one inside it goes to where it began.
      const qv::detail::Replaced gone{start, end - start, end - start - (before - story.text.size())};
      qv::detail::follow(sel, id, std::span(&gone, 1));
    } else {
      story.format_chars(start, end, clear_mark);
    }
    clamp_selection(doc, sel, id);
    json::Object o;
    o.insert_or_assign("start", json::Value(std::uint64_t{start}));
    o.insert_or_assign("end", json::Value(std::uint64_t{end}));
    return json::Value(std::move(o));
  });
}

// Whether any run of the story's main text carries a change mark, "none" included: a story without
// one has nothing to resolve and is left untouched (not even copied).
bool has_marks(const Story& story) {
  return std::any_of(story.chars.begin(), story.chars.end(),
                     [](const CharRun& r) { return r.over->change.has_value(); });
}

// The byte ranges of the runs carrying `mark`, highest start first: the order in which they can be
// deleted one after another without moving those still to come.
std::vector<TextRange> marked_ranges(const Story& story, ChangeMark mark) {
  std::vector<TextRange> out;
  for (const RunSpan& run : story.runs()) {
    if (run.format->over->change == mark && run.end > run.start) out.push_back({run.start, run.end});
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// resolve in one pass over the text and runs, when every run marked `goes` holds text that touches
// no paragraph or object (and the runs cover the text): the text and runs rebuilt without those runs,
// the others unmarked. This leaves what deleting the ranges one by one does, in time linear in the
// story rather than in the story times the changes, and logs the text removed as they would, so
// what follows the text (a hyperlink's range) stays on it. Gives false, changing nothing, otherwise.
bool resolve_at_once(Story& story, ChangeMark goes) {
  const std::string_view old = story.text;
  const std::vector<CharRun>& from = story.chars;
  std::size_t covered = 0;
  std::size_t kept = 0;
  for (const CharRun& run : from) {
    const std::string_view piece = old.substr(std::min(covered, old.size()), run.len);
    if (run.over->change == goes) {
      if (detail::may_touch_structure(piece)) return false;
    } else {
      kept += run.len;
    }
    covered += run.len;
  }
  if (covered != old.size()) return false;
  std::string text;
  text.reserve(kept);
  std::vector<CharRun> runs;
  runs.reserve(from.size());
  // The stretches removed, for the text log; neighbouring runs that go make one stretch.
  std::vector<TextReplaced> removed;
  std::size_t at = 0;
  for (const CharRun& run : from) {
    if (run.over->change != goes) {
      text.append(old.substr(at, run.len));
      runs.push_back(run);
      clear_mark(runs.back());
    } else if (run.len > 0) {
      if (!removed.empty() && removed.back().at + removed.back().removed == at) {
        removed.back().removed += run.len;
      } else {
        removed.push_back({at, run.len, 0});
      }
    }
    at += run.len;
  }
  if (text.empty()) runs = emptied_runs(from);
  const std::uint64_t was = story.text.stamp();
  story.text = std::move(text);
  // Only marks went (changes of the kind that stays): for the text log, no stretch moved.
  if (removed.empty()) removed.push_back({0, 0, 0});
  story.log_text_edit(was, removed);
  story.chars = std::move(runs);
  story.normalize();
  story.rev = detail::saturating_inc(story.rev);
  return true;
}

// Resolves every change of the story: accepting deletes the deleted text and keeps the inserted,
// rejecting deletes the inserted text and keeps the deleted; then no run carries a mark, "none"
// included. Gives the number of changes resolved (runs of either kind). A deletion that must keep a
// line feed (between two tables' paragraphs) keeps it, unmarked.
std::size_t resolve(Story& story, bool accept) {
  const ChangeMark goes = accept ? ChangeMark::deleted : ChangeMark::inserted;
  const ChangeMark stays = accept ? ChangeMark::inserted : ChangeMark::deleted;
  std::size_t count = 0;
  for (const RunSpan& run : story.runs()) {
    const std::optional<ChangeMark>& mark = run.format->over->change;
    count += (mark == goes || mark == stays) && run.end > run.start ? 1 : 0;
  }
  if (resolve_at_once(story, goes)) return count;
  // Last first, so the ranges before keep their offsets; what a deletion keeps is unmarked below.
  for (const TextRange& r : marked_ranges(story, goes)) story.delete_(r.start, r.end);
  if (has_marks(story)) story.format_chars(0, story.text.size(), clear_mark);
  unmark_empty(story);
  return count;
}

EngineResult<json::Value> resolve_all(Session& session, const json::Value& params, bool accept) {
  const std::optional<std::uint64_t> only = id_param(params, "story");
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    std::vector<StoryId> ids;
    for (const auto& [id, story] : doc.stories) {
      if ((!only || id.value == *only) && has_marks(*story)) ids.push_back(id);
    }
    // The text the selection's story gives up, in text order: a caret after it keeps to its characters.
    std::vector<qv::detail::Replaced> gone;
    if (sel.text && !sel.text->cell && std::ranges::find(ids, sel.text->story) != ids.end()) {
      const ChangeMark goes = accept ? ChangeMark::deleted : ChangeMark::inserted;
      const std::vector<TextRange> ranges = marked_ranges(*doc.story(sel.text->story), goes);
      for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) gone.push_back({r->start, r->end - r->start, 0});
    }
    std::uint64_t total = 0;
    for (const StoryId id : ids) total += resolve(*doc.story_mut(id), accept);
    if (sel.text) qv::detail::follow(sel, sel.text->story, gone);
    clamp_selection(doc, sel);
    json::Object o;
    o.insert_or_assign("changes", json::Value(total));
    return json::Value(std::move(o));
  });
}

}  // namespace

void clear_mark(CharFormat& f) {
  if (f.over->change) f.over.edit().change.reset();
}

std::vector<CharRun> emptied_runs(std::span<const CharRun> from) {
  const auto first = std::ranges::find_if(from, [](const CharRun& r) { return r.len > 0; });
  CharFormat format = first != from.end() ? first->format() : from.empty() ? no_format() : from.front().format();
  clear_mark(format);
  return {CharRun(std::move(format), 0)};
}

void unmark_empty(Story& story) {
  if (story.text.empty() && !story.chars.empty() && story.chars.get().front().over->change) {
    clear_mark(story.chars.front());
  }
}

EngineResult<json::Value> track(Session& session, const json::Value& params) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const bool on = bool_param(params, "on").value_or(!state->document->settings.track_changes);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    doc.settings.track_changes = on;
    json::Object o;
    o.insert_or_assign("on", json::Value(on));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  json::Array out;
  for (const auto& [id, story] : state->document->stories) {
    const std::string_view text = story->text;
    for (const RunSpan& run : story->runs()) {
      if (!is_change(*run.format) || run.end <= run.start) continue;
      json::Object o;
      o.insert_or_assign("story", json::Value(id.value));
      o.insert_or_assign("start", json::Value(std::uint64_t{run.start}));
      o.insert_or_assign("end", json::Value(std::uint64_t{run.end}));
      o.insert_or_assign("kind", json::Value(run.format->over->change == ChangeMark::inserted ? "inserted" : "deleted"));
      o.insert_or_assign("text", json::Value(text.substr(run.start, run.end - run.start)));
      out.push_back(json::Value(std::move(o)));
    }
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> accept(Session& session, const json::Value& params) {
  return resolve_one(session, params, true, "changes.accept");
}

EngineResult<json::Value> reject(Session& session, const json::Value& params) {
  return resolve_one(session, params, false, "changes.reject");
}

EngineResult<json::Value> accept_all(Session& session, const json::Value& params) {
  return resolve_all(session, params, true);
}

EngineResult<json::Value> reject_all(Session& session, const json::Value& params) {
  return resolve_all(session, params, false);
}

}  // namespace qv::cmd::changes
