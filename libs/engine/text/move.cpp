// Caret movement ("text.move").
#include <algorithm>
#include <string>

#include "compose/cache.hpp"
#include "compose/caret.hpp"
#include "doc/story/markers.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "engine/text/units.hpp"

namespace qv::cmd::text {
namespace {

constexpr std::string_view kMove = "text.move";

// The line before (`up`) or after `at`, over the frames in thread order: the neighbour in the same
// frame, else the last or first line of the nearest frame in that direction that holds lines.
std::optional<LineRef> neighbour_line(const compose::ComposedStory& composed, LineRef at, bool up) {
  if (up) {
    if (at.line > 0) return LineRef{at.frame, at.line - 1};
    for (std::size_t f = at.frame; f-- > 0;) {
      if (!composed.frames[f].lines.empty()) return LineRef{f, composed.frames[f].lines.size() - 1};
    }
    return std::nullopt;
  }
  if (at.line + 1 < composed.frames[at.frame].lines.size()) return LineRef{at.frame, at.line + 1};
  for (std::size_t f = at.frame + 1; f < composed.frames.size(); ++f) {
    if (!composed.frames[f].lines.empty()) return LineRef{f, 0};
  }
  return std::nullopt;
}

// The focus after a step up or down from `f`: a stacked row above or below inside the caret's line
// first, then the neighbouring line, each hit at the caret's x; `f` when there is none.
std::uint64_t line_step(const compose::ComposedStory& composed, std::uint64_t f, bool up) {
  const std::optional<compose::CaretPos> caret = compose::caret(composed, f);
  const std::optional<LineRef> line = caret_line(composed, f);
  if (!caret || !line || line->frame != caret->frame) return f;
  const compose::Line& here = composed.frames[line->frame].lines[line->line];
  if (const std::optional<double> row = compose::adjacent_row(here, up, caret->x, caret->y)) {
    const std::optional<std::uint64_t> hit = compose::hit(composed, caret->frame, Point{caret->x, *row});
    if (hit && *hit != f) return *hit;
  }
  const std::optional<LineRef> next = neighbour_line(composed, *line, up);
  if (!next) return f;
  const compose::Line& there = composed.frames[next->frame].lines[next->line];
  return compose::hit(composed, next->frame, Point{caret->x, there.baseline - 1}).value_or(f);
}

// The start or end of the first line holding `f` at either end; 0 or the text's length without one.
std::uint64_t line_end(const compose::ComposedStory& composed, std::uint64_t f, bool end, std::uint64_t n) {
  const std::optional<LineRef> at = first_line(
      composed, f, [](const compose::Line& l, std::uint64_t pos) { return l.start <= pos && pos <= l.end; });
  if (!at) return end ? n : 0;
  const compose::Line& l = composed.frames[at->frame].lines[at->line];
  return end ? l.end : l.start;
}

// Whether the line a caret at `f` stands on runs right to left (its first text glyph does), and
// whether any of its glyphs does: without one, no visual step differs from a logical one.
struct LineDirection {
  bool rtl = false;
  bool mixed = false;
};
LineDirection direction_at(const compose::ComposedStory& composed, std::uint64_t f) {
  LineDirection out;
  const std::optional<LineRef> at = caret_line(composed, f);
  if (!at) return out;
  bool first = true;
  for (const compose::PlacedGlyph& g : composed.frames[at->frame].lines[at->line].glyphs) {
    if (g.len > 0 && first) {
      out.rtl = g.rtl;
      first = false;
    }
    if (g.rtl) {
      out.mixed = true;
      if (!first) break;
    }
  }
  return out;
}

}  // namespace

EngineResult<json::Value> move_caret(Session& session, const json::Value& params) {
  std::string dir = str_param(params, "dir").value_or("right");
  const bool extend = bool_param(params, "extend").value_or(false);
  const bool by_word = bool_param(params, "word").value_or(false);
  // The type tool sends `far` with the command modifier held (Command on macOS, Ctrl elsewhere): to a
  // line's start or end it goes on to the text's, as Ctrl+Home and Ctrl+End do in every editor. The
  // arrows take no far step of their own; by words they go with Ctrl, as the tool sends them.
  if (bool_param(params, "far").value_or(false)) {
    if (dir == "lineStart") dir = "storyStart";
    else if (dir == "lineEnd") dir = "storyEnd";
  }
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->selection.text) return std::unexpected(bad(kMove, "no caret"));
  const TextSel sel = *d->selection.text;
  const DocPtr doc = d->document;  // held while its text and composition are read
  const Story* story = doc->text_story(sel.story, sel.cell);
  if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{sel.story}));
  const std::string_view text = story->text;
  const std::uint64_t n = text.size();
  const compose::ComposedRef own = session.cache->get(*doc, sel.story);
  const compose::ComposedStory& composed = text_composition(*own, sel.cell);
  const std::uint64_t f = std::min(sel.focus, n);

  // In a vertical frame the lines run down the page and follow each other leftwards: the arrows
  // turn a quarter with them.
  const bool any_vertical = std::any_of(composed.frames.begin(), composed.frames.end(),
                                        [](const compose::FrameText& frame) { return frame.vertical; });
  if (const std::optional<LineRef> at = any_vertical ? caret_line(composed, f) : std::nullopt;
      at && composed.frames[at->frame].vertical) {
    if (dir == "up") dir = "left";
    else if (dir == "down") dir = "right";
    else if (dir == "left") dir = "down";
    else if (dir == "right") dir = "up";
  }

  const auto step = [&](bool left) -> std::uint64_t {
    const LineDirection line = direction_at(composed, f);
    const bool forward = left == line.rtl;
    if (by_word) return forward ? next_word(text, f) : prev_word(text, f);
    if (line.mixed) {
      if (const std::optional<std::uint64_t> stop = compose::visual_step(composed, f, left, text)) return *stop;
    }
    return forward ? next_char(text, f) : prev_char(text, f);
  };
  const bool range = sel.anchor != sel.focus;
  std::uint64_t focus = f;
  if (dir == "left") {
    focus = range && !extend ? std::min(sel.anchor, sel.focus) : step(true);
  } else if (dir == "right") {
    focus = range && !extend ? std::max(sel.anchor, sel.focus) : step(false);
  } else if (dir == "up" || dir == "down") {
    focus = line_step(composed, f, dir == "up");
  } else if (dir == "lineStart" || dir == "lineEnd") {
    focus = line_end(composed, f, dir == "lineEnd", n);
  } else if (dir == "storyStart") {
    focus = 0;
  } else if (dir == "storyEnd") {
    focus = n;
  } else {
    return std::unexpected(bad(kMove, "unknown dir `" + dir + "`"));
  }
  // Whatever a composition answers, the caret stays in the text and on a character's start.
  focus = story::snap(text, static_cast<std::size_t>(std::min(focus, n)));

  session.typing_format.reset();
  TextSel& moved = *d->selection.text;
  moved.anchor = extend ? sel.anchor : focus;
  moved.focus = focus;
  d->raise_selection_revision();
  json::Object o;
  o.insert_or_assign("pos", json::Value(focus));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::text
