#pragma once
// Bringing files into the active document as page content: placing a graphic, a PDF page or an EPS
// preview into a frame or a new frame (and handing text, media and layout documents to their own
// roads), the place cursor ("place.load", "place.drop"), placing one page of another layout document,
// and snippets with the style carry-over that copies between documents share.
//
// Every measure of the file (kind, pixel size, natural size, PDF page and box) is taken before the
// document is touched, and every document change runs in one Session::edit, so a failure changes
// nothing. Sizes, boxes and frames that would not be finite numbers are refused as "unsupported or
// corrupt image" before the edit.
//
// Files, snippets and pages of other documents are placed ("file.place", "place.load", "place.drop",
// "snippet.place"), EPS files as their preview (the place cursor takes no EPS), and the selection is
// exported as a snippet ("snippet.export", to a file or as Base64).
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "geom/point.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
struct DocState;
struct Spread;
}  // namespace qv

namespace qv::cmd::file {

using FileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A file a placing command has read: its bytes (shared, never copied again: the asset keeps this
// buffer), the name that decides its kind, and the path it came from (none for Base64).
struct PlacedFile {
  FileBytes bytes;
  std::string name;
  std::optional<std::string> link;
};

// The preview of an EPS file: an encoded raster image and the bounding box's size in points.
struct EpsPreview {
  std::vector<std::uint8_t> image;
  double width = 0;
  double height = 0;
};

// The roads of "file.place" served by other parts of the engine, which tests replace with fakes.
// An empty road refuses with Unavailable "not available yet".
struct PlaceRoads {
  // The preview of EPS bytes; an error when the EPS has no bounding box.
  std::function<std::expected<EpsPreview, std::string>(std::span<const std::uint8_t>)> eps_proxy;
  // Places a video or sound file: (session, arguments, name, MIME type, bytes, link).
  std::function<EngineResult<json::Value>(Session&, const json::Value&, std::string_view, std::string_view,
                                          const FileBytes&, const std::optional<std::string>&)>
      place_media;
  // Reads an IDML package into a document, or gives the reader's own error text. Links the package
  // names are read as plain paths, with no other lookup.
  std::function<std::expected<Document, std::string>(std::span<const std::uint8_t>)> import_idml;
};

// The layer new items of `d` go on: the active layer, else the first.
LayerId layer_of(const DocState& d);

// A frame given by id must take a graphic without losing anything: a text frame would leave its
// story's thread naming a frame without text, a group would drop its members. An id that names no
// item passes (the edit reports it).
EngineResult<void> check_frame(const Document& doc, ItemId id, std::string_view command);

// Where a placed file's new frame starts on `spread`: its first page's top margin and, from the
// page's left edge, the outside margin of a left page or the inside margin of a single or right page;
// (36, 36) without a spread or pages.
Point margin_corner(const Spread* spread);

// The roads the program has now.
const PlaceRoads& default_roads();

// Whether placing the file `name` with these bytes goes to text import (place_file's text road): no
// layout document, EPS or media file, and a name text import reads.
bool takes_text_road(std::string_view name, std::span<const std::uint8_t> bytes);

// "file.place" for a file already read (every step after reading): layout documents, EPS, media,
// text, and the graphic road.
EngineResult<json::Value> place_file(Session& session, const json::Value& params, const PlacedFile& file,
                                     const PlaceRoads& roads = default_roads());

// The layout-page road: page `layoutPage` (from 1) of a native document or IDML package, its visible
// items copied with the styles they need, grouped when more than one.
EngineResult<json::Value> place_layout_page(Session& session, const json::Value& params,
                                            std::span<const std::uint8_t> bytes, std::string_view name,
                                            const PlaceRoads& roads = default_roads());

// "place.load" for a file already read: the graphic becomes an asset and the place cursor's load.
EngineResult<json::Value> place_load_file(Session& session, const PlacedFile& file);

// "place.drop": puts the loaded graphic into `frame`, a dragged `rect` or at (`x`, `y`). A load whose
// document is no longer the active one, or whose asset the document no longer holds (undone), is
// dropped: "nothing loaded in the place cursor", as when nothing was loaded.
EngineResult<json::Value> place_drop(Session& session, const json::Value& params);

// ---- Handlers of the file table ----

// "file.place": the file from `base64` (named by `name`, "image" without one) or `path`; without
// either, a request for the interface to pick a file of the kind "place", and null.
EngineResult<json::Value> file_place(Session& session, const json::Value& params);
// "place.load" and "snippet.place": the file argument read by read_source.
EngineResult<json::Value> place_load(Session& session, const json::Value& params);
EngineResult<json::Value> snippet_place(Session& session, const json::Value& params);
// "snippet.export": the snippet of the selection written to `path` in one rename ({path, bytes,
// items}, items counting the top-level items of its first spread), or without `path` as Base64
// ({base64, bytes}). A snippet the writer refuses is its error: nothing is written, an existing file
// stays.
EngineResult<json::Value> snippet_export(Session& session, const json::Value& params);

// ---- Snippets ----

// The native file bytes of a clip document, or the writer's own error text as a document error
// (never empty bytes).
EngineResult<std::vector<std::uint8_t>> snippet_bytes_of(const Document& clip);
// The snippet of the active document's selection: its clip document written as above; the clip's
// errors as they are ("no active document").
EngineResult<std::vector<std::uint8_t>> snippet_bytes(const Session& session);

// "snippet.place" for bytes already read: the top-level items of the snippet's first spread copied
// onto `spread` under fresh ids, kept where they stood or moved so their top-left corner lands on
// (`x`, `y`) when both are given; they become the selection. {"ids": [...]}.
EngineResult<json::Value> snippet_place_bytes(Session& session, const json::Value& params,
                                              std::span<const std::uint8_t> bytes);

// The swatches, paragraph styles and character styles of `source` that `dest` lacks by exact name,
// appended to `dest` in the source's order; same-named ones keep the destination's definition.
void carry_styles(Document& dest, const Document& source);

}  // namespace qv::cmd::file
