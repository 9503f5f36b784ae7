#pragma once
// Placing text files: the text branch of "file.place". A file becomes an imported story with its
// styles (textimport::import), the styles are reconciled with the document's (stripped, mapped by
// name, renamed or redefined), and the story goes to the text insertion point, into a frame or into a
// new frame, its overflow optionally flowed onto added pages (autoflow).
//
// Autoflow is shared: placing a file and "text.thread" run it inside their edit with a limit of 2000
// pages, Smart Text Reflow on its own copy of the document with 500.
//
// The file's styles are stripped, mapped onto the document's by name, renamed away from a clash, or
// made to redefine the document's.
//
// Autoflow adds pages with threaded frames after the story's last frame until the story fits. Each
// round estimates its pages from the frames filled so far and makes and threads its frames in one
// step, so a long book costs time in proportion to its pages. A round that moves the overflow
// nowhere (an inline object taller than any frame) is undone. The pages a round added beyond the
// text are taken out again; where nothing of the text reached them and the story has no notes,
// cross-references or text variables, the shared composition cache takes the story's composition
// over without them rather than composing it again.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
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
namespace compose::cache {
class Cache;
}
namespace styles {
struct Styles;
}
namespace textimport {
struct Imported;
struct ImportError;
}
}  // namespace qv

namespace qv::place_text {

// ---- Fit and autoflow ----

// How a story fits its frames as composed now.
struct Fit {
  std::optional<std::size_t> overset;  // where the text that did not fit starts
  // The frames that show a well-formed, non-empty range of the text holding no column, frame or page
  // break, and the bytes they show: the average fill autoflow estimates pages from.
  std::size_t measured_frames = 0;
  std::size_t measured_bytes = 0;
  // The frames at the end of the thread that show nothing: pages autoflow added for them are taken out.
  std::size_t empty_tail = 0;

  friend bool operator==(const Fit&, const Fit&) = default;
};

// The story composed afresh (default options, outside any cache) with `fonts`, or the process-wide
// font database. A story the document lacks fits, with nothing measured.
Fit fit(const Document& doc, StoryId story, const fonts::FontDb& fonts);
Fit fit(const Document& doc, StoryId story);
// The story as the shared composition cache composes it (its fonts and indexes), which keeps the
// composition for the canvas and the exports that show the document next.
Fit fit(const Document& doc, StoryId story, compose::cache::Cache& cache);

// Adds pages right after the page of the story's last frame, one text frame inside the margins of
// each and threaded after the one before, until the story fits; gives the number of pages added.
// Each round adds as many pages as the average fill of the frames so far says the rest of the text
// needs (one when nothing could be measured), never more than `max_pages` in all, and composes once.
// Changes `doc` in place; pages added before a failure stay, except those of a round that did not
// move the overflow on (text that fits no frame at all, such as an inline object taller than any
// frame), which is undone before the call fails. When the story fits, the pages it added (never others)
// that the story does not reach are taken out again, with their frames: a round's estimate may add more
// than the text fills. Errors are BadParams for `label`:
//   "the story has no frame"
//   "autoflow works only from a frame on a document page" (the last frame is on a parent spread)
//   "autoflow stopped after {} pages" (at the limit, or the pages kept before a round that did not
//     move the overflow on)
//   "page insert failed"
// and the document errors of making and threading frames.
EngineResult<std::size_t> autoflow(Document& doc, StoryId story, std::size_t max_pages, std::string_view label,
                                   const fonts::FontDb& fonts);
EngineResult<std::size_t> autoflow(Document& doc, StoryId story, std::size_t max_pages, std::string_view label);
// As above, each round measured through the shared composition cache: the last round composes the
// document as it is left, so what shows it next (the canvas, an export) finds that composition
// instead of composing the whole story again.
EngineResult<std::size_t> autoflow(Document& doc, StoryId story, std::size_t max_pages, std::string_view label,
                                   compose::cache::Cache& cache);

// ---- Imported style mapping ----

// What happens to an imported style whose name a document style of the same kind has.
enum class Conflicts : std::uint8_t {
  useExisting,  // the document's definition stays; the text takes it through the shared name
  redefine,     // the document style takes the imported attributes
  autoRename,   // the imported style comes in under "{name}_wrd_{n}", the first n no document style has
};

// Imported style name to document style name, for paragraph and character styles alike.
using StyleMap = std::map<std::string, std::string, std::less<>>;

// "styleConflicts": absent or not a text, useExisting; an unknown text is BadParams for `command`,
// "unknown styleConflicts `{}` (useExisting, redefine, autoRename)".
EngineResult<Conflicts> read_conflicts(const json::Value& params, std::string_view command);
// "styleMap": the members of the object whose value is a text.
StyleMap read_style_map(const json::Value& params);

// Every paragraph of the imported story in the default paragraph format (table links kept), every
// character in the default character format, and no imported styles.
void strip(textimport::Imported& imported);
// Renames clashing styles in auto-rename mode, drops the imported styles the map replaces, and
// rewrites the style names the imported styles and story use through the map and the renames.
// Reads the document's styles only.
void map_styles(textimport::Imported& imported, Conflicts mode, const StyleMap& map, const styles::Styles& doc_styles);
// Adds the imported styles no document style of the same kind is named like (of two imported styles
// of one name, the first); a new paragraph style without a parent is based on "[Basic Paragraph]".
// With `redefine`, same-named document styles take the imported attributes first, keeping their
// name, basedOn, nextStyle and shortcut.
void add_styles(Document& doc, const textimport::Imported& imported, bool redefine);

// ---- Placing ----

// The text branch of "file.place": the file `name` with `bytes`, placed as `params` ask ({frame?,
// page?, rect?, autoflow?, removeStyles?, styleMap?, styleConflicts?}) in one edit of the active
// document. Gives {story, pagesAdded, overset, warnings}. Messages are BadParams for "file.place".
EngineResult<json::Value> place_text(Session& session, const json::Value& params, std::string_view name,
                                     std::span<const std::uint8_t> bytes);
// The same for a file already parsed (textimport::import of its name and bytes).
EngineResult<json::Value> place_parsed(Session& session, const json::Value& params,
                                       std::expected<textimport::Imported, textimport::ImportError> imported);

}  // namespace qv::place_text
