// The linked story commands and the copy that makes and refreshes a linked story.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/linked/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::linked {
namespace {

// Ties a story to its parent through a pair in the child's link: the parent's id and the parent's
// rev at the time of the copy. copy_into is where that pair is written, for a story place_and_link
// has just made as well as for those update_link refreshes. out_of_date compares the recorded
// number with the parent's present one, which is what links reports and what update_link goes by
// when no story is named. The changing handlers work inside Session::edit and hand a failed step
// back as the edit's error.
constexpr std::string_view kLink = "story.link";
constexpr std::string_view kPlace = "story.placeAndLink";
constexpr std::string_view kUnlink = "story.unlink";

std::string no_story(StoryId id) { return "no story " + std::to_string(id.value); }

// Any difference counts, not just a higher number: with 5 recorded, a parent at 6 or at 4 is out
// of date and one at 5 is not. An unlinked story never is.
bool out_of_date(const Document& doc, const Story& story) {
  if (!story.link) return false;
  const Story* parent = doc.story(story.link->first);
  return !parent || parent->rev != story.link->second;
}

}  // namespace

EngineResult<void> copy_into(Document& doc, StoryId parent, StoryId child) {
  const Story* from = doc.story(parent);
  if (!from) return std::unexpected(bad(kLink, no_story(parent)));
  const Story* to = doc.story(child);
  if (!to) return std::unexpected(bad(kLink, no_story(child)));
  // The whole parent, then what stays the child's own put back: its id, its thread and its counter.
  Story copy = *from;
  copy.id = child;
  copy.frames = to->frames;
  // Counting on from the child's own number makes stories linked to this child out of date in
  // turn. With the child at 3 and the parent at 7, the child ends at 4 and records 7.
  copy.rev = to->rev + 1;
  // This also replaces the parent's own link, which came along with the whole copy when the parent
  // is itself a linked story.
  copy.link = std::pair{parent, from->rev};
  // The parent stays beside the copy: table keys and anchored item ids are document-wide.
  object::adopt_story(doc, doc, copy);
  copy.rekey_tables(doc.next_id);
  *doc.story_mut(child) = std::move(copy);
  return {};
}

EngineResult<json::Value> place_and_link(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> parent = id_param(params, "story");
  if (!parent) return std::unexpected(bad(kPlace, "missing story"));
  const std::optional<Rect> rect = rect_param(params, "rect");
  if (!rect) return std::unexpected(bad(kPlace, "missing rect"));
  const EngineResult<SpreadRef> spread = spread_param(params, kPlace);
  if (!spread) return std::unexpected(spread.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // The argument of value_or is evaluated even when a layer is active, so the test for an empty
  // list must stay in front of front().
  const LayerId layer =
      d->active_layer.value_or(d->document->layers.empty() ? LayerId{0} : d->document->layers.front().id);

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    // Checked before the frame is made, so that the error carries this command's name; copy_into
    // would report it under "story.link".
    if (!doc.story(StoryId{*parent})) return std::unexpected(bad(kPlace, no_story(StoryId{*parent})));
    ParaFormat para;
    // The default style only serves to create the empty story; copy_into then replaces its content
    // and formats with the parent's.
    para.style = doc.styles_or_default().default_paragraph;
    const auto made = doc.add_text_frame(*spread, *rect, layer, "", std::move(para));
    if (!made) return std::unexpected(EngineError::from(made.error()));
    const auto [frame, story] = *made;
    if (auto ok = copy_into(doc, StoryId{*parent}, story); !ok) return std::unexpected(ok.error());
    selection = Selection{};
    selection.items = {frame};
    json::Object out;
    out.insert_or_assign("id", json::Value(frame.value));
    out.insert_or_assign("story", json::Value(story.value));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> links(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  json::Array out;
  for (const auto& [id, story] : doc.stories) {
    if (!story || !story->link) continue;
    json::Object entry;
    entry.insert_or_assign("story", json::Value(id.value));
    entry.insert_or_assign("parent", json::Value(story->link->first.value));
    entry.insert_or_assign("outOfDate", json::Value(out_of_date(doc, *story)));
    out.push_back(json::Value(std::move(entry)));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> update_link(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> only = id_param(params, "story");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // The pairs are gathered first because copy_into changes stories, which must not happen while
    // doc.stories is being walked.
    std::vector<std::pair<StoryId, StoryId>> pairs;  // (child, parent), in order of the child's id
    if (only) {
      // A named story is copied even when it is up to date. One that doesn't exist or has no link
      // gives "updated" 0 rather than an error, while one whose parent is gone fails in copy_into.
      const Story* s = doc.story(StoryId{*only});
      if (s && s->link) pairs.emplace_back(StoryId{*only}, s->link->first);
    } else {
      for (const auto& [id, story] : doc.stories) {
        // A child whose parent is gone has nothing to take: it is passed over.
        if (story && story->link && doc.story(story->link->first) && out_of_date(doc, *story)) {
          pairs.emplace_back(id, story->link->first);
        }
      }
    }
    for (const auto& [child, parent] : pairs) {
      if (auto ok = copy_into(doc, parent, child); !ok) return std::unexpected(ok.error());
    }
    json::Object out;
    out.insert_or_assign("updated", json::Value(static_cast<std::uint64_t>(pairs.size())));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> unlink(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "story");
  if (!id) return std::unexpected(bad(kUnlink, "missing story"));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (!doc.story(StoryId{*id})) return std::unexpected(bad(kUnlink, "no such story"));
    // The link is read first so that story_mut is called only when there is something to change;
    // unlinking an unlinked story succeeds and does nothing.
    if (doc.story(StoryId{*id})->link) doc.story_mut(StoryId{*id})->link.reset();
    return json::Value();
  });
}

}  // namespace qv::cmd::linked
