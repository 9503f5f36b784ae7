#pragma once
// The sample magazine: a four-page document built entirely in code (no file, font or picture is
// read), which "file.newSample" opens. A cover with a full-bleed picture, a feature spread with a
// story threaded through two frames, a footnote, a pull quote the text wraps around, and a back page
// with colour chips and a table. Its two pictures are drawn here too.
//
// The start-up option `--sample` opens it as well. The document comes with its own swatches, styles
// and a parent spread with folios. The two evening-landscape pictures are encoded as PNG as the
// document is built; a build that fails is logged and a blank Letter document stands in.
//
// Every call makes or fills the document it is given, and the same calls give the same content (only
// the times Document::new_ stamps and nothing else differ between two builds). The one state kept is
// the pictures' PNG files encoded lately (image.cpp), which a later build shares rather than encoding
// them again.
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/error.hpp"
#include "doc/ids.hpp"
#include "geom/rect.hpp"

namespace qv::sample {

// The sample document. Never fails: when the build does, the failure is logged and a blank Letter
// document titled "Untitled-1" comes instead.
Document magazine();
// What magazine gives for a build's result: the document, or the blank one after logging the error
// under "quorvel_engine::sample".
Document magazine_or_blank(std::expected<Document, DocError> built);
// The sample document, or the first error of a placement.
std::expected<Document, DocError> build();

// The evening-landscape picture at `width` × `height` pixels with shading `t`: RGBA rows top to
// bottom, every pixel opaque. Sides of 0 give an empty buffer.
std::vector<std::uint8_t> image_pixels(std::uint32_t width, std::uint32_t height, float t);
// image_pixels encoded as PNG and stored as an embedded asset named `name` under a new id (taken
// before drawing), replacing anything stored under that id. An encoder failure stores the asset
// without bytes. A picture of the same size and shading encoded lately is not drawn again: the asset
// shares its file.
AssetId image(Document& doc, std::string_view name, std::uint32_t width, std::uint32_t height, float t);

// A text frame over `rect` with a new story holding `text`, every paragraph in paragraph style
// `style`, on the document's first layer at the top of the spread.
std::expected<std::pair<ItemId, StoryId>, DocError> text(Document& doc, SpreadRef spread, const Rect& rect,
                                                         std::string_view text, std::string_view style);
// A rectangle frame over `rect` (document spread `spread`) showing `asset`, a picture of `width` ×
// `height` pixels placed at one point per pixel, scaled to cover the frame and centred in it.
std::expected<ItemId, DocError> graphic_frame(Document& doc, std::size_t spread, const Rect& rect,
                                              AssetId asset, std::uint32_t width, std::uint32_t height);

// The six paragraphs of the feature's body copy, joined by line feeds.
std::string_view feature_copy();

}  // namespace qv::sample
