// Selecting text units at a point ("text.selectWord", "text.selectAt", "text.selectSentence",
// "text.selectParagraph", "text.selectStory") and by offsets ("text.select").
#include <algorithm>
#include <string>

#include "compose/cache.hpp"
#include "doc/story/markers.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "engine/text/units.hpp"

namespace qv::cmd::text {
namespace {

// Both selecting commands report their parameter errors under this name.
constexpr std::string_view kSelectAt = "text.selectAt";

// The whole selection becomes the text range: nothing else stays selected.
void select_range(DocState& doc, const TextSel& range) {
  // Assigning an empty selection first drops selected items and cells too. The revision is raised
  // last, once the new range is in place.
  doc.selection = Selection{};
  doc.selection.text = range;
  doc.raise_selection_revision();
}

// {story, anchor, focus}: what the commands selecting a unit at a point answer.
json::Value unit_result(StoryId story, Span range) {
  json::Object o;
  o.insert_or_assign("story", json::Value(story.value));
  o.insert_or_assign("anchor", json::Value(std::uint64_t{range.first}));
  o.insert_or_assign("focus", json::Value(std::uint64_t{range.second}));
  return json::Value(std::move(o));
}

}  // namespace

// Resolves the point to a byte, widens that byte to the unit asked for and selects the result.
// `unit`, when the caller gives one, wins over the "unit" parameter, and with neither a word is
// taken. Every error returns before the selection is replaced.
EngineResult<json::Value> select_at(Session& session, const json::Value& params, std::optional<std::string_view> unit) {
  const std::optional<std::uint64_t> frame = id_param(params, "frame");
  if (!frame) return std::unexpected(bad(kSelectAt, "missing frame"));
  const std::optional<Point> point = point_param(params, "point");
  if (!point) return std::unexpected(bad(kSelectAt, "missing point"));
  compose::ComposedRef composed;
  // Also hands back the composition the point was hit in, so that the "line" unit below is looked
  // up in the same layout.
  const std::optional<TextHit> hit = hit_byte_with(session, ItemId{*frame}, compose::hit_char, *point, &composed);
  if (!hit) return std::unexpected(bad(kSelectAt, "not a text frame"));
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const DocPtr doc = d->document;  // held while its text and composition are read
  const Story* text = doc->text_story(hit->story, hit->cell);
  if (!text) return std::unexpected(EngineError::from(DocError::NoSuchStory{hit->story}));
  const std::string_view t = text->text;
  // The offset is capped while still 64 bits wide, so the cast to size_t cannot cut it short, then
  // snapped because the units are cut at character boundaries.
  const std::size_t pos = story::snap(t, static_cast<std::size_t>(std::min<std::uint64_t>(hit->byte, t.size())));

  const std::string name = unit ? std::string(*unit) : str_param(params, "unit").value_or("word");
  // An empty range at the hit: what remains, as a caret, when no composed line holds the position.
  Span range{pos, pos};
  if (name == "word") {
    range = word_or_spaces_at(t, pos);
  } else if (name == "line") {
    if (const std::optional<Span> line = line_at(text_composition(*composed, hit->cell), pos)) {
      // Both ends are capped at the text size, so the selection never reaches past the story's
      // text.
      range = {std::min(line->first, t.size()), std::min(line->second, t.size())};
    }
  } else if (name == "paragraph") {
    const Span para = para_bounds(t, pos);
    // One byte more than the bounds takes in the line feed that ends the paragraph; the last one
    // has none, hence the cap. In a text of 5 bytes, bounds {0, 2} select {0, 3}, while {3, 5}
    // stay {3, 5}.
    range = {para.first, std::min(para.second + 1, t.size())};
  } else if (name == "story") {
    range = {0, t.size()};
  } else {
    return std::unexpected(bad(kSelectAt, "unknown unit `" + name + "` (word, line, paragraph or story)"));
  }

  // release() acts only while this flag is set. Left on, the end of the press could move or copy
  // the range selected here.
  session.text_drag = false;
  session.typing_format.reset();
  select_range(*d, TextSel{hit->story, range.first, range.second, ItemId{*frame}, hit->cell});
  return unit_result(hit->story, range);
}

// The shared body of the commands whose unit depends on the text alone: `bounds` turns the snapped
// byte into the range to select. Unlike select_at, a missing point counts as {0, 0}.
EngineResult<json::Value> select_around(Session& session, const json::Value& params, std::string_view command,
                                        Span (*bounds)(std::string_view text, std::size_t pos)) {
  const std::optional<std::uint64_t> frame = id_param(params, "frame");
  if (!frame) return std::unexpected(bad(command, "missing frame"));
  const Point point = point_param(params, "point").value_or(Point{0, 0});
  const std::optional<TextHit> hit = hit_byte_with(session, ItemId{*frame}, compose::hit, point);
  if (!hit) return std::unexpected(bad(command, "not a text frame"));
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const DocPtr doc = d->document;  // held while its text is read
  const Story* text = doc->text_story(hit->story, hit->cell);
  // A story that cannot be found reads as empty text, so the position becomes 0 and `bounds` is
  // asked about an empty string.
  const std::string_view t = text ? std::string_view(text->text) : std::string_view();
  const std::size_t pos = story::snap(t, static_cast<std::size_t>(std::min<std::uint64_t>(hit->byte, t.size())));
  const Span range = bounds(t, pos);

  // As at every new selection: a text drag armed on the old one, or a format waiting at its caret,
  // does not carry over.
  session.text_drag = false;
  session.typing_format.reset();
  select_range(*d, TextSel{hit->story, range.first, range.second, ItemId{*frame}, hit->cell});
  return unit_result(hit->story, range);
}

// Takes a position it ignores, so that it has the signature select_around expects of `bounds`.
Span whole_text(std::string_view text, std::size_t) { return {0, text.size()}; }

// Selects by byte offsets in a story's main text, without a point or a composition. The range
// therefore names no frame and no cell.
EngineResult<json::Value> select_text(Session& session, const json::Value& params) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<std::uint64_t> id = id_param(params, "story");
  // A missing id and an id without a story both end as null here and share one error.
  const Story* story = id ? d->document->story(StoryId{*id}) : nullptr;
  if (!story) return std::unexpected(bad("text.select", "no such story"));
  const std::string_view t = story->text;
  const auto within = [&](std::uint64_t offset) {
    return story::snap(t, static_cast<std::size_t>(std::min<std::uint64_t>(offset, t.size())));
  };
  const std::size_t anchor = within(id_param(params, "anchor").value_or(0));
  // Without a focus the selection is a caret at the anchor already corrected: anchor 50 in a text
  // of 10 bytes gives 10 and 10.
  const std::size_t focus = within(id_param(params, "focus").value_or(anchor));
  // The two ends are stored in the order given, so the focus may lie before the anchor; readers
  // such as release() sort them.
  select_range(*d, TextSel{StoryId{*id}, anchor, focus, std::nullopt, std::nullopt});
  session.typing_format.reset();
  return json::Value();
}

}  // namespace qv::cmd::text
