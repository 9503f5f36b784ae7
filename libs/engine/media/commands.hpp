#pragma once
// Placed video and sound: the frame "file.place" makes or fills for a media file, and the playback
// options interactive export writes ("media.options" sets them, "media.get" reads them). A media item
// is a frame whose graphic refers to the media file as an asset and that has a `media` part.
//
// The media bytes are kept as they are: nothing here reads, decodes or plays them. A poster is read
// only as far as its pixel size, and must be a picture the renderer can measure.
//
// "file.place" puts a video or sound file into the selected empty or graphic frame, or into a new
// frame of 320 by 180 points for video and 200 by 48 for sound at the margin corner of the spread's
// first page. Its playback options are playing on page load, looping, showing controls and a
// poster.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "engine/error.hpp"
#include "engine/file/place.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::media {

// Places one media file ({"id": frame, "asset": asset, "media": true}): into `frame`, else the first
// selected frame that is empty or holds a graphic, else a new frame of `width` by `height` (320 by
// 180 for video, 200 by 48 for sound) at (`x`, `y`) or the first page's margin corner of `spread`.
// The selection stays as it was. `frame` naming a text frame or a group is refused: its story or its
// members would be lost.
EngineResult<json::Value> place_media(Session& session, const json::Value& params, std::string_view name,
                                      std::string_view mime, const file::FileBytes& bytes,
                                      const std::optional<std::string>& link);

// ---- Handlers ----

EngineResult<json::Value> options(Session& session, const json::Value& params);
EngineResult<json::Value> get(Session& session, const json::Value& params);

}  // namespace qv::cmd::media
