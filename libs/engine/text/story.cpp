// The story a command means, "story.get" and "text.exitToFrame".
#include "compose/cache.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {

std::optional<StoryId> story_of(const Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::nullopt;
  if (const std::optional<std::uint64_t> story = id_param(params, "story")) return StoryId{*story};
  const auto story_shown_by = [&](ItemId id) -> std::optional<StoryId> {
    const Item* item = d->document->item(id);
    const TextFrame* text = item ? item->content.text() : nullptr;
    if (!text) return std::nullopt;
    return text->story;
  };
  if (const std::optional<std::uint64_t> frame = id_param(params, "frame")) return story_shown_by(ItemId{*frame});
  if (!d->selection.items.empty()) return story_shown_by(d->selection.items.front());
  if (d->selection.text) return d->selection.text->story;
  return std::nullopt;
}

EngineResult<json::Value> story_get(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::optional<StoryId> id = story_of(session, params);
  if (!id) return std::unexpected(bad("story.get", "no story"));
  const DocPtr doc = d->document;
  std::optional<json::Value> summary = doc->story_summary(*id);
  if (!summary) return std::unexpected(EngineError::from(DocError::NoSuchStory{*id}));
  const compose::ComposedRef composed = session.cache->get(*doc, *id);
  std::uint64_t lines = 0;
  for (const compose::FrameText& frame : composed->frames) lines += frame.lines.size();
  json::Object& o = *summary->if_object();
  o.insert_or_assign("overset", composed->overset ? json::Value(*composed->overset) : json::Value());
  o.insert_or_assign("lines", json::Value(lines));
  return std::move(*summary);
}

EngineResult<json::Value> exit_to_frame(Session& session, const json::Value&) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  d->select_text_frame();
  d->selection.cells.reset();
  d->raise_selection_revision();
  return json::Value();
}

}  // namespace qv::cmd::text
