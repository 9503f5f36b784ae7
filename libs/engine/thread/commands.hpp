#pragma once
// The threading commands: "text.thread" links a frame into a thread right after another (making the
// frame from a rectangle, and adding pages until the story fits, when asked), "text.unthread" breaks
// a thread in two, "text.removeFromThread" takes one frame out of its thread. Their records stand in
// the registry's own list; the thread operations themselves are the document model's. Each handler
// reads and checks its arguments, then changes the document in one Session::edit, so a refusal or a
// failure at any step, autoflow included, leaves document, selection and history as they were.
//
// Threading a frame whose story has text appends that story to the thread's; the frames after it in
// its old thread follow it, and those before it keep a new empty story.
#include <cstddef>
#include <string_view>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/error.hpp"

namespace qv {
struct Document;
class Session;
namespace fonts {
class FontDb;
}
}  // namespace qv

namespace qv::cmd::thread {

// The most pages "text.thread" adds with autoflow.
inline constexpr std::size_t kAutoflowMaxPages = 2000;

EngineResult<json::Value> thread(Session& session, const json::Value& params);
EngineResult<json::Value> unthread(Session& session, const json::Value& params);
EngineResult<json::Value> remove_from_thread(Session& session, const json::Value& params);

// The frame a command acts on: `frame` when it is a non-negative integer, else the first selected id
// naming a text frame ("no text frame given or selected"). It must be a text frame ("{} is not a text
// frame", empty frames and missing items too) that check_editable passes. BadParams for `name`.
EngineResult<ItemId> frame_param(const Session& session, const json::Value& params, std::string_view name);

// The item exists (else the document error "no such item {}") and neither it nor its layer is locked
// ("{} is locked or on a locked layer" for `name`); a layer id naming no layer counts as unlocked.
EngineResult<void> check_editable(const Document& doc, ItemId id, std::string_view name);

// Whether text is left over after the story's last frame, composed afresh with default options
// (outside any composition cache) with `fonts`, or the process-wide font database.
bool overset(const Document& doc, StoryId story, const fonts::FontDb& fonts);
bool overset(const Document& doc, StoryId story);

}  // namespace qv::cmd::thread
