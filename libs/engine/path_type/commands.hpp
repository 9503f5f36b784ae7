#pragma once
// Type on a path: a story put on an empty path, line or shape, and the settings of how it runs along
// the path (its start and end brackets, the side it runs on, the line of the text that sits on the
// path). Text on a path is an ordinary text frame whose options carry `TextFrameOptions::path`;
// distances are arc lengths along the item's path as stored, before its transform.
//
// The brackets are held on the path and in their order; the side and the alignment are set, and the
// text can be taken off the path again.
//
// The module has no command table: its two records stand in the registry's own list.
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "doc/items/text_frame_options.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}  // namespace qv

namespace qv::cmd::path_type {

// `align` of params: none when absent; BadParams for `name` with "align: " and the reader's message
// when the value names no alignment.
EngineResult<std::optional<PathAlign>> align_param(const json::Value& params, std::string_view name);

// "type.onPath" → {story}: a new story on the item `id`, whose content must be unassigned, with the
// text caret at the end of its text.
EngineResult<json::Value> on_path(Session& session, const json::Value& params);
// "type.pathOptions" → {start, end (null for the path's end), flip, align}, or {deleted: true} when
// `delete` takes the text off the path.
EngineResult<json::Value> path_options(Session& session, const json::Value& params);

}  // namespace qv::cmd::path_type
