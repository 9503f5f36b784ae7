#pragma once
// Placed video and sound: the frame "file.place" makes or fills for a media file, and the playback
// options interactive export writes ("media.options" sets them, "media.get" reads them). A media item
// is a frame whose graphic refers to the media file as an asset and that has a `media` part.
//
// The media bytes are kept as they are: nothing here reads, decodes or plays them. A poster is read
// only as far as its pixel size, and must be a picture the renderer can measure.
//
// PDF export plays them); video and sound placed by "file.place" into the selected empty or graphic frame
// or as a new frame (320 by 180 points for video, 200 by 48 for sound, at the first page's margin corner),
// the file kept as an asset whose bytes are never read or run, with their playback options (play on page
// load, loop, controls) and a poster picture, which must be an image the renderer can measure, set and
// read ("media.options", "media.get"); the hyperlink and bookmark commands (hyperlinks made from the
// selected text, the selected frames or a list of ids to a web address, an e-mail address or a page, named
// after where they lead unless named, edited, deleted, listed and their text or frame selected again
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
