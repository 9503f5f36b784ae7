// "find.find", "find.next" and "find.change": the context a search runs in, listing every match,
// stepping from match to match, and replacing them.
#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "doc/attrs/char.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/changes/changes.hpp"
#include "engine/detail/counts.hpp"
#include "engine/detail/structure.hpp"
#include "engine/command.hpp"
#include "engine/find/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::find {
namespace {

constexpr std::string_view kChange = "find.change";
constexpr std::string_view kCellsUnsupported = "Story/Selection search in table cells or notes is not supported";

bool boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || !story::is_continuation(text[at]);
}

std::size_t next_char(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  ++at;
  while (at < text.size() && story::is_continuation(text[at])) ++at;
  return at;
}

// Why a search of one range gave up: the facility's limits (a pattern that backtracks without end
// over this text), or story text that is not UTF-8. What was found before stands, but a command that
// cannot finish its search refuses rather than answer as if it had.
EngineError search_failed(regex::Ended ended) {
  if (ended == regex::Ended::bad_text) return bad(kFind, "the story text is not valid UTF-8");
  return bad(kFind, "the pattern takes too long to match and the search was stopped; simplify it");
}

regex::Limits limits_for(const Range& r) { return regex::Limits::for_subject(r.end - r.start); }

// Step 6 of obtaining a context: the visiting order from the selection's story, the cursor just
// after the selection, and the first range checked.
EngineResult<void> restart(FindContext& ctx, const DocState& state) {
  ctx.position = 0;
  ctx.last_end.reset();
  ctx.order.resize(ctx.ranges.size());
  std::iota(ctx.order.begin(), ctx.order.end(), std::size_t{0});
  const Selection& sel = state.selection;
  if (sel.text && ctx.domain.kind == Domain::Kind::document) {
    const auto first = std::find_if(ctx.ranges.begin(), ctx.ranges.end(),
                                    [&](const Range& r) { return r.story == sel.text->story; });
    if (first != ctx.ranges.end()) {
      std::rotate(ctx.order.begin(), ctx.order.begin() + (first - ctx.ranges.begin()), ctx.order.end());
    }
  }
  if (ctx.ranges.empty()) {
    ctx.cursor = 0;
    return {};
  }
  const Range& first = ctx.ranges[ctx.order.front()];
  ctx.cursor = first.start;
  if (ctx.domain.kind != Domain::Kind::selection && sel.text && !sel.text->cell && !sel.cells &&
      sel.text->story == first.story) {
    const std::uint64_t after = std::max(sel.text->anchor, sel.text->focus);
    ctx.cursor = static_cast<std::size_t>(std::min<std::uint64_t>(after, first.end));
  }
  const EngineResult<std::string_view> text = target_text(*state.document, first.story, first.start, first.end);
  if (!text) return std::unexpected(text.error());
  const std::string_view whole = state.document->story(first.story)->text;
  if (ctx.cursor > first.start && !boundary(whole, ctx.cursor)) {
    return std::unexpected(bad(kFind, "invalid UTF-8 search cursor"));
  }
  return {};
}

// The ranges of a new context for `domain`.
EngineResult<std::vector<Range>> ranges_of(const DocState& state, const Domain& domain) {
  const Document& doc = *state.document;
  std::vector<Range> out;
  switch (domain.kind) {
    case Domain::Kind::document:
      for (const auto& [id, story] : doc.stories) out.push_back({id, 0, story->text.size()});
      return out;
    case Domain::Kind::story_id: {
      const Story* s = doc.story(domain.story);
      if (!s) return std::unexpected(bad(kFind, "no such story"));
      out.push_back({domain.story, 0, s->text.size()});
      return out;
    }
    case Domain::Kind::story:
    case Domain::Kind::selection: {
      const Selection& sel = state.selection;
      if (sel.cells) return std::unexpected(bad(kFind, std::string(kCellsUnsupported)));
      if (!sel.text) return std::unexpected(bad(kFind, "no text selected"));
      if (sel.text->cell) return std::unexpected(bad(kFind, std::string(kCellsUnsupported)));
      const Story* s = doc.story(sel.text->story);
      if (!s) return std::unexpected(bad(kFind, "no such story"));
      Range r{sel.text->story, 0, s->text.size()};
      if (domain.kind == Domain::Kind::selection) {
        const std::uint64_t lo = std::min(sel.text->anchor, sel.text->focus);
        const std::uint64_t hi = std::max(sel.text->anchor, sel.text->focus);
        if (hi > s->text.size()) return std::unexpected(bad(kFind, "invalid selection bounds or UTF-8 boundary"));
        r.start = static_cast<std::size_t>(lo);
        r.end = static_cast<std::size_t>(hi);
      }
      if (const EngineResult<std::string_view> t = target_text(doc, r.story, r.start, r.end); !t) {
        return std::unexpected(t.error());
      }
      out.push_back(r);
      return out;
    }
  }
  return out;
}

// The context a call runs in: the session's own while it is current and searches the same domain
// (restarted from the selection when the query changed), else a new one.
EngineResult<FindContext> scope(Session& session, const json::Value& params) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const Domain domain = Domain::from_params(params);
  const Query query = Query::from_params(params);
  if (session.find && session.find->is_current(*state) && session.find->domain == domain) {
    FindContext ctx = *session.find;
    if (ctx.query != query) {
      ctx.query = query;
      if (EngineResult<void> r = restart(ctx, *state); !r) return std::unexpected(r.error());
    }
    return ctx;
  }
  EngineResult<std::vector<Range>> ranges = ranges_of(*state, domain);
  if (!ranges) return std::unexpected(ranges.error());
  FindContext ctx = FindContext::of(*state);
  ctx.domain = domain;
  ctx.query = query;
  ctx.ranges = std::move(*ranges);
  if (EngineResult<void> r = restart(ctx, *state); !r) return std::unexpected(r.error());
  return ctx;
}

// The range now in turn is done: on to the next, its start the cursor (0 when none is left).
void next_range(FindContext& ctx) {
  ++ctx.position;
  ctx.last_end.reset();
  ctx.cursor = ctx.position < ctx.order.size() ? ctx.ranges[ctx.order[ctx.position]].start : 0;
}

// Holds an end of a text selection inside `text`, on a character boundary: moved back
// (story::snap), or on to the next boundary.
std::uint64_t held_back(std::string_view text, std::uint64_t at) {
  return story::snap(text, static_cast<std::size_t>(at));
}
std::uint64_t held_on(std::string_view text, std::uint64_t at) {
  std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(at, text.size()));
  while (p < text.size() && !boundary(text, p)) ++p;
  return p;
}

struct Replacement {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

using detail::may_touch_structure;

// One replacement under tracked changes: the matched text stays, marked deleted (what of it was a
// tracked insertion goes for good), and the new text follows it as a tracked insertion in the format
// the match had, `overrides` laid over it.
void replace_tracked(Story& story, const Replacement& r, const attrs::CharAttrs& overrides) {
  CharFormat format = r.start == r.end ? story.insertion_format(r.start) : story.format_at(r.start);
  const std::size_t at = changes::mark_deleted(story, r.start, r.end);
  if (r.text.empty()) return;
  format.over.merge(overrides);
  changes::insert_marked(story, at, r.text, std::move(format));
}

// The replacements of one story, all at once: the text rebuilt in one pass, each replacement in the
// format of the run holding its start (the insertion format for an empty match) with `overrides`
// laid over it, and the runs normalised. This is what replacing them one by one from the last gives
// (replace_tracked or Story::replace, then the overrides on the new text), in time linear in the
// story rather than in the story times the replacements. With `track`, the matched text stays marked
// deleted (what of it was a tracked insertion goes) and the replacement follows it marked inserted.
// It keeps to replacements that change no paragraph or marker, which leave the paragraph formats and
// the objects as they were; gives false, changing nothing, for any other.
bool replace_at_once(Story& story, const std::vector<Replacement>& found, const attrs::CharAttrs& overrides,
                     bool track) {
  const std::string_view old = story.text;
  // The length of the new text; with `track` an upper bound, as the matched text stays but for the
  // tracked insertions in it.
  std::size_t total = old.size();
  for (const Replacement& r : found) {
    if (may_touch_structure(old.substr(r.start, r.end - r.start)) || may_touch_structure(r.text)) return false;
    total = total - (track ? 0 : r.end - r.start) + r.text.size();
  }
  // An emptied story keeps one empty run in a format of its own choosing: left to Story::replace, as
  // is a story whose runs do not cover its text. (Under tracking the bound is 0 only for an empty
  // story that stays empty, which the edits one by one leave as it is.)
  if (total == 0) return false;
  std::size_t covered = 0;
  for (const CharRun& r : story.chars.get()) covered += r.len;
  if (covered != old.size()) return false;
  std::string text;
  text.reserve(total);
  std::vector<CharRun> runs;
  runs.reserve(story.chars.size() + found.size());
  const std::vector<CharRun>& from = story.chars;
  // A cursor over the old runs, which only moves forward: run `run` starts at byte `run_start`.
  std::size_t run = 0, run_start = 0;
  const auto skip = [&] {
    run_start += from[run].len;
    ++run;
  };
  // How the text changed, for the text log: without tracking each match replaced; with it the
  // tracked insertions in a match removed and the replacement inserted after the match.
  std::vector<TextReplaced> replaced;
  replaced.reserve(found.size());
  // The old runs' parts over [a, b) with their text; with `deleted`, as a tracked deletion: tracked
  // insertions left out, the rest marked deleted.
  const auto copy = [&](std::size_t a, std::size_t b, bool deleted = false) {
    if (!deleted) text.append(old.substr(a, b - a));
    while (a < b && run < from.size()) {
      const std::size_t run_end = run_start + from[run].len;
      if (run_end <= a) {
        skip();
        continue;
      }
      const std::size_t piece = std::min(run_end, b) - a;
      if (!deleted) {
        runs.emplace_back(from[run].format(), piece);
      } else if (from[run].over->change != attrs::ChangeMark::inserted) {
        text.append(old.substr(a, piece));
        CharFormat format = from[run].format();
        format.over.edit().change = attrs::ChangeMark::deleted;
        runs.emplace_back(std::move(format), piece);
      } else if (!replaced.empty() && replaced.back().inserted == 0 &&
                 replaced.back().at + replaced.back().removed == a) {
        replaced.back().removed += piece;
      } else {
        replaced.push_back({a, piece, 0});
      }
      a += piece;
    }
  };
  // Story::format_at(pos) for a replaced range, Story::insertion_format(pos) for an empty match:
  // the first run ending after `pos` (or, for an insertion, ending at it and starting before it),
  // else the last run.
  const auto format_at = [&](std::size_t pos, bool insertion) -> CharFormat {
    while (run < from.size()) {
      const std::size_t run_end = run_start + from[run].len;
      if (run_end > pos || (insertion && run_end == pos && run_start < pos)) return from[run].format();
      skip();
    }
    return from.empty() ? no_format() : from.back().format();
  };
  std::size_t at = 0;
  for (const Replacement& r : found) {
    copy(at, r.start);
    CharFormat format = format_at(r.start, r.start == r.end);
    if (track) {
      copy(r.start, r.end, true);
      if (!r.text.empty()) replaced.push_back({r.end, 0, r.text.size()});
    } else {
      replaced.push_back({r.start, r.end - r.start, r.text.size()});
    }
    if (!r.text.empty()) {
      format.over.merge(overrides);
      // Under tracking the replacement is an insertion; without, it is no change, whatever change
      // the text it replaces was.
      if (track) {
        format.over.edit().change = attrs::ChangeMark::inserted;
      } else {
        changes::clear_mark(format);
      }
      text.append(r.text);
      runs.emplace_back(std::move(format), r.text.size());
    }
    at = r.end;
  }
  copy(at, old.size());
  // Everything was a tracked insertion replaced by nothing.
  if (text.empty()) runs = changes::emptied_runs(from);
  const std::uint64_t was = story.text.stamp();
  story.text = std::move(text);
  // Matches only marked deleted: for the text log, no stretch moved.
  if (replaced.empty()) replaced.push_back({0, 0, 0});
  story.log_text_edit(was, replaced);
  story.chars = std::move(runs);
  story.normalize();
  story.rev = detail::saturating_inc(story.rev);
  return true;
}

}  // namespace

EngineResult<json::Value> find(Session& session, const json::Value& params) {
  EngineResult<regex::Pattern> pattern = build(params);
  if (!pattern) return std::unexpected(pattern.error());
  EngineResult<FindContext> ctx = scope(session, params);
  if (!ctx) return std::unexpected(ctx.error());
  const Document& doc = *session.active_doc()->document;
  json::Array matches;
  for (const Range& r : ctx->ranges) {
    if (matches.size() >= kMaxListed) break;
    const EngineResult<std::string_view> text = target_text(doc, r.story, r.start, r.end);
    if (!text) return std::unexpected(text.error());
    const regex::Ended ended = pattern->each_match(*text, limits_for(r), [&](const regex::Match& m) {
      json::Object o;
      o.insert_or_assign("story", json::Value(r.story.value));
      o.insert_or_assign("start", json::Value(std::uint64_t{r.start + m.start()}));
      o.insert_or_assign("end", json::Value(std::uint64_t{r.start + m.end()}));
      o.insert_or_assign("text", json::Value(text->substr(m.start(), m.end() - m.start())));
      matches.push_back(json::Value(std::move(o)));
      return matches.size() < kMaxListed;
    });
    if (ended != regex::Ended::done) return std::unexpected(search_failed(ended));
  }
  session.find = std::move(*ctx);
  return json::Value(std::move(matches));
}

EngineResult<json::Value> find_next(Session& session, const json::Value& params) {
  EngineResult<regex::Pattern> pattern = build(params);
  if (!pattern) return std::unexpected(pattern.error());
  EngineResult<FindContext> found_ctx = scope(session, params);
  if (!found_ctx) return std::unexpected(found_ctx.error());
  FindContext& ctx = *found_ctx;
  DocState& state = *session.active_doc();
  const Document& doc = *state.document;
  while (ctx.position < ctx.order.size()) {
    const Range& r = ctx.ranges[ctx.order[ctx.position]];
    const EngineResult<std::string_view> text = target_text(doc, r.story, r.start, r.end);
    if (!text) return std::unexpected(text.error());
    const std::string_view whole = doc.story(r.story)->text;
    if (ctx.cursor < r.start) return std::unexpected(bad(kFind, "invalid search cursor"));
    if (ctx.cursor > r.end || !boundary(whole, ctx.cursor)) {
      return std::unexpected(bad(kFind, "invalid UTF-8 search cursor"));
    }
    regex::Ended ended = regex::Ended::done;
    const std::optional<regex::Match> m = pattern->find(*text, ctx.cursor - r.start, limits_for(r), &ended);
    if (!m) {
      if (ended != regex::Ended::done) return std::unexpected(search_failed(ended));
      next_range(ctx);
      continue;
    }
    const std::size_t s = r.start + m->start(), e = r.start + m->end();
    if (e > s) {
      ctx.last_end = e;
      ctx.cursor = e;
    } else {
      // An empty match is reported once, then passed over; one where the last match ended is not a
      // match of its own.
      const bool repeated = ctx.last_end == s;
      ctx.last_end = s;
      if (s >= r.end) {
        next_range(ctx);
      } else {
        ctx.cursor = next_char(whole, s);
      }
      if (repeated) continue;
    }
    const Story* story = doc.story(r.story);
    TextSel sel;
    sel.story = r.story;
    sel.anchor = s;
    sel.focus = e;
    if (!story->frames.empty()) sel.frame = story->frames.front();
    state.selection = Selection{};
    state.selection.text = sel;
    state.raise_selection_revision();
    ctx.acknowledge(state);
    session.find = std::move(ctx);
    json::Object o;
    o.insert_or_assign("story", json::Value(r.story.value));
    o.insert_or_assign("start", json::Value(std::uint64_t{s}));
    o.insert_or_assign("end", json::Value(std::uint64_t{e}));
    return json::Value(std::move(o));
  }
  session.find = std::move(ctx);
  return json::Value();
}

EngineResult<json::Value> change(Session& session, const json::Value& params) {
  EngineResult<regex::Pattern> pattern = build(params);
  if (!pattern) return std::unexpected(pattern.error());
  const bool grep = bool_param(params, "grep").value_or(false);
  const bool first = bool_param(params, "first").value_or(false);
  const std::string replacement = metachars(str_param(params, "change").value_or(""), grep);
  attrs::CharAttrs overrides;
  if (const json::Value* given = params.find("attrs"); given && given->if_object()) {
    for (const json::Member& m : *given->if_object()) {
      if (attrs::SetResult r = overrides.set_json(m.key, m.value); !r) return std::unexpected(bad(kChange, r.error()));
    }
  }
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  if (EngineResult<void> fill = text::validate_char_fill(state->document->swatches, overrides, kChange); !fill) {
    return std::unexpected(fill.error());
  }
  EngineResult<FindContext> ctx = scope(session, params);
  if (!ctx) return std::unexpected(ctx.error());
  const std::vector<Range> ranges = std::move(ctx->ranges);
  const bool format = !overrides.is_empty();

  EngineResult<std::size_t> count = session.edit([&](Document& doc, Selection& sel) -> EngineResult<std::size_t> {
    // Under tracked changes a replacement is a deletion and an insertion the review can undo.
    const bool track = doc.settings.track_changes;
    std::size_t made = 0;
    for (const Range& r : ranges) {
      if (!doc.story(r.story)) continue;
      const EngineResult<std::string_view> text = target_text(doc, r.story, r.start, r.end);
      if (!text) return std::unexpected(text.error());
      // Every match of the range as the text stood, before any of them is replaced.
      std::vector<Replacement> found;
      const regex::Ended ended = pattern->each_match(*text, limits_for(r), [&](const regex::Match& m) {
        std::string by = grep ? expand_groups(replacement, *pattern, m, *text) : replacement;
        found.push_back({r.start + m.start(), r.start + m.end(), std::move(by)});
        return !first;
      });
      if (ended != regex::Ended::done) return std::unexpected(search_failed(ended));
      if (found.empty()) continue;
      Story& story = *doc.story_mut(r.story);
      made += found.size();
      if (!replace_at_once(story, found, overrides, track)) {
        // From the last, so the offsets of the earlier ones stay good.
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
          if (track) {
            replace_tracked(story, *it, overrides);
            continue;
          }
          changes::replace_unmarked(story, it->start, it->end, it->text);
          if (format && !it->text.empty()) {
            text::apply_char_attrs(story, it->start, it->start + it->text.size(), overrides, {});
          }
        }
      }
      if (sel.text && sel.text->story == r.story && !sel.text->cell) {
        const std::string_view now = story.text;
        TextSel& t = *sel.text;
        if (t.anchor == t.focus) {
          t.anchor = t.focus = held_back(now, t.anchor);
        } else if (t.anchor < t.focus) {
          t.anchor = held_back(now, t.anchor);
          t.focus = held_on(now, t.focus);
        } else {
          t.focus = held_back(now, t.focus);
          t.anchor = held_on(now, t.anchor);
        }
      }
      if (first) break;
    }
    return made;
  });
  if (!count) return std::unexpected(count.error());
  json::Object o;
  o.insert_or_assign("count", json::Value(std::uint64_t{*count}));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::find
