// "type.onPath" and "type.pathOptions": putting a story on a path and setting its brackets, side and
// alignment.
#include <algorithm>
#include <string>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/detail/story_text.hpp"
#include "engine/params.hpp"
#include "engine/path_type/commands.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "geom/path_warp.hpp"

namespace qv::cmd::path_type {
namespace {

constexpr std::string_view kOnPath = "type.onPath";
constexpr std::string_view kOptions = "type.pathOptions";

// An end bracket closer than this to the path's end is the path's end: a bracket dragged onto the
// end point lands a hair short of it.
constexpr double kAtEnd = 0.01;

EngineError no_item(ItemId id) { return EngineError::from(DocError::NoSuchItem{id}); }

// The item `id` names, else the first selected item, else the first frame of the story the text
// selection is in.
std::optional<ItemId> options_target(const Document& doc, const Selection& selection, const json::Value& params) {
  if (const std::optional<std::uint64_t> id = id_param(params, "id")) return ItemId{*id};
  if (!selection.items.empty()) return selection.items.front();
  if (selection.text) {
    const Story* story = doc.story(selection.text->story);
    if (story && !story->frames.empty()) return story->frames.front();
  }
  return std::nullopt;
}

}  // namespace

EngineResult<std::optional<PathAlign>> align_param(const json::Value& params, std::string_view name) {
  const json::Value* given = params.find("align");
  if (!given) return std::nullopt;
  json::Result<PathAlign> align = json::read<PathAlign>(*given);
  if (!align) return std::unexpected(bad(name, "align: " + align.error().message));
  return *align;
}

EngineResult<json::Value> on_path(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kOnPath, "missing id"));
  const std::string text = story_text_param(params);
  const double start = std::max(0.0, number_param(params, "start").value_or(0.0));
  const bool flip = bool_param(params, "flip").value_or(false);
  const EngineResult<std::optional<PathAlign>> align = align_param(params, kOnPath);
  if (!align) return std::unexpected(align.error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const ItemId item_id{*id};
    Item* item = doc.item_mut(item_id);
    if (!item) return std::unexpected(no_item(item_id));
    switch (item->content.kind()) {
      case Content::Kind::unassigned: break;
      case Content::Kind::text: return std::unexpected(bad(kOnPath, "the object already holds text"));
      case Content::Kind::graphic:
      case Content::Kind::group: return std::unexpected(bad(kOnPath, "type goes on empty paths, lines and shapes"));
    }
    const StoryId story_id{ids::take(doc.next_id)};
    Story story = Story::with_text(story_id, text, ParaFormat{});
    story.direction = doc.new_story_direction();
    story.frames = {item_id};
    const std::uint64_t end = story.text.size();
    doc.stories.insert_or_assign(story_id, share(std::move(story)));
    TextFrameOptions options;
    options.path = PathType{start, std::nullopt, flip, align->value_or(PathAlign::baseline)};
    item->content = TextFrame{story_id, std::move(options)};

    selection = Selection{};
    selection.text = TextSel{story_id, end, end, item_id, std::nullopt};
    json::Object o;
    o.insert_or_assign("story", json::Value(story_id.value));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> path_options(Session& session, const json::Value& params) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const std::optional<ItemId> target = options_target(*state->document, state->selection, params);
  if (!target) return std::unexpected(bad(kOptions, "select type on a path"));
  const EngineResult<std::optional<PathAlign>> align = align_param(params, kOptions);
  if (!align) return std::unexpected(align.error());
  const json::Value* remove = params.find("delete");
  const bool remove_type = remove && remove->as_bool() == true;
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Item* item = doc.item_mut(*target);
    if (!item) return std::unexpected(no_item(*target));
    TextFrame* frame = item->content.text();
    if (!frame || !frame->options.path) return std::unexpected(bad(kOptions, "not type on a path"));

    if (remove_type) {
      // The frame leaves its story's thread, and a story left without frames goes with it. Text on a
      // path is normally its story's only frame; one threaded on to other frames leaves its text to
      // them rather than leave them showing a story that is gone.
      const StoryId story_id = frame->story;
      item->content = Content::Unassigned{};
      if (Story* story = doc.story_mut(story_id)) {
        std::erase(story->frames.edit(), *target);
        if (story->frames.empty()) {
          doc.stories.erase(story_id);
          if (selection.cells && selection.cells->story == story_id) selection.cells.reset();
        } else {
          story->rev = qv::detail::saturating_inc(story->rev);
        }
      }
      selection.text.reset();
      json::Object o;
      o.insert_or_assign("deleted", json::Value(true));
      return json::Value(std::move(o));
    }

    PathType& type = *frame->options.path;
    const double length = PathWarp(item->path, false).total_length();
    if (const std::optional<double> start = number_param(params, "start")) {
      type.start = std::min(length, std::max(0.0, *start));
    }
    const json::Value* end = params.find("end");
    if (end && end->is_null()) {
      type.end.reset();
    } else if (end) {
      const std::optional<double> v = number_param(params, "end");
      if (!v) return std::unexpected(bad(kOptions, "end: a distance or null"));
      type.end = *v < length - kAtEnd ? std::optional<double>(std::max(0.0, *v)) : std::nullopt;
    }
    // The brackets stay in order: the one this command moved wins. An end at the path's end is
    // absent, and no start lies past it.
    if (type.end && *type.end < type.start) {
      if (end) {
        type.end = type.start;
      } else {
        type.start = *type.end;
      }
    }
    if (const std::optional<bool> flip = bool_param(params, "flip")) type.flip = *flip;
    if (*align) type.align = **align;

    json::Object o;
    o.insert_or_assign("start", json::Value(type.start));
    o.insert_or_assign("end", type.end ? json::Value(*type.end) : json::Value());
    o.insert_or_assign("flip", json::Value(type.flip));
    o.insert_or_assign("align", json::to_value(type.align));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::path_type
