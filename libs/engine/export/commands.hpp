#pragma once
// The export commands: the module's command table, the PDF options read from command arguments
// (shared with printing), the output rule every export follows, and the PDF export handler with the
// preparation of the document copy it hands to the writer.
//
// No export changes the open document: what the writer cannot draw is replaced on a copy, and the
// copy is dropped when the command ends. The written file is edited afterwards by incremental updates
// (blend space, viewer settings, page timings and transitions), never written twice.
//
// "file.exportPdf" takes its page selection (at most kMaxSelectedPages sheets) and the writer's
// options from its arguments, writes the file atomically to `path` or returns it as Base64, and
// then edits it for the blend space of pages with transparency, the viewer settings, page timings
// and transitions. "file.printBooklet" chooses the imposition (saddle stitch or two up consecutive)
// and the space between the two pages of a sheet, and prepares the copy as the PDF export does
// without flattening; the PDF writer lays out the printer spreads, with no creep, bleed or marks.
//
// The EPUB, fixed-layout EPUB, HTML and text exports share the output rule. A fixed-layout book
// draws its pages at 144 ppi with their text as a hidden layer, and a book of which no page could
// be drawn is refused. "file.exportText" writes plain text, RTF or tagged text, by `format` or an
// .rtf path.
//
// What a writer cannot draw is rasterised first, on the copy: the transparency flattener (by whole
// spreads or object by object), placed PDFs with hidden layers, soft effects, knockout and items
// marked to be rasterised. Each picture is encoded before the next one is drawn, so the rasters of
// a long document are never held unencoded together.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "epub/options.hpp"
#include "geom/rect.hpp"
#include "pdf/booklet.hpp"
#include "pdf/export.hpp"

namespace qv {
class Session;
struct Item;
}  // namespace qv

namespace qv::compose::cache {
class Cache;
}

// `export` is a keyword, so the module's namespace is `exports`.
namespace qv::cmd::exports {

// The command every PDF option error names, also when printing reads the options.
inline constexpr std::string_view kExportPdf = "file.exportPdf";
// One request exports at most this many sheets: each selected page is a sheet of its own, repeats
// included, and a request must not be able to exhaust memory while unsaved documents are open.
inline constexpr std::size_t kMaxSelectedPages = 100'000;
// Page timings longer than this are written as this: a reader refuses numbers past its own limits.
inline constexpr double kMaxAdvanceSeconds = 1e6;

// The module's six records in registry order.
std::vector<CommandSpec> specs();

// The writer options from a command's arguments and the document's page count (the pages of the
// document spreads). Reads `pages`, `spreads`, `bleed`, `marks`, `standard`, `compressImages`,
// `title`, `author`, `tagged` and `media`, in that order; the first bad value ends the call with
// "invalid parameters for `file.exportPdf`: …". Arguments that are not an object, or an empty
// object, give the defaults. Content streams are always compressed; the creation time is left to the
// writer.
EngineResult<pdf::PdfOptions> options(const json::Value& params, std::uint64_t page_count);


// ---- The output rule of every export command ----

// `path` when it is a JSON string; any other value counts as absent.
std::optional<std::string> output_path(const json::Value& params);
// With a path: the bytes replace the file atomically (a target that is not a regular file is refused,
// a failed write leaves it as it was: the document error "{path}: {error}") and the result is
// {path, bytes} plus `extra`. Without one: {base64, bytes} plus `extra`. Empty bytes are never
// written: they are the writer error "{writer} writer error: the file came out empty".
EngineResult<json::Value> deliver(const std::optional<std::string>& path, std::span<const std::uint8_t> bytes,
                                  json::Object extra, std::string_view writer = "PDF");
// The same for text outputs, which come back as {text, bytes} without a path. Empty text is refused
// the same way unless `may_be_empty` (the plain text of an empty story is an empty file).
EngineResult<json::Value> deliver_text(const std::optional<std::string>& path, std::string_view text,
                                       std::string_view writer, bool may_be_empty = false, json::Object extra = {});
// {"warnings": [...]}, the extra of an export that names what it could not write.
json::Object with_warnings(std::vector<std::string> warnings);
// What a detached export or print ends with when its caller no longer wants it (Cancel on the export
// line), nothing written: the PDF writer's word for it, so that every export reports a stop alike.
EngineError stopped_error();

// ---- Preparation of the copy the PDF writer draws ----

// One preparation step's outcome: the changed copy (none when nothing changed), how many regions or
// objects it turned into images, what it could not do, for the warnings, and the items (members
// included) whose text now stands in those images, where the writer cannot name what lacks a glyph.
struct Prepared {
  std::optional<Document> doc;
  std::size_t count = 0;
  std::optional<std::string> note;
  std::vector<ItemId> imaged;
};

// What the export does to a document before the writer sees it, in this order: flattening (only with
// a resolution), placed PDFs with hidden layers, objects with soft effects or knockout. Each takes the
// result of the one before.
class Preparation {
 public:
  virtual ~Preparation() = default;
  virtual Prepared flatten(const Document& doc, double ppi) = 0;
  virtual Prepared rasterize_layered(const Document& doc) = 0;
  virtual Prepared rasterize_effects(const Document& doc) = 0;
};

// What a preparation step draws as images, for the warning that counts them.
enum class ImagedBy : std::uint8_t { soft_effects, hidden_layers, flattening };
// The export's warning for `count` objects or regions drawn as images by `step` ("3 object(s) with
// soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images"); none for 0.
// Every PDF export (documents, books, booklets) names them in these words, so a person reads one
// count however the file was made.
std::optional<std::string> imaged_warning(ImagedBy step, std::size_t count);

// The copy a PDF writer draws: the preparation's steps run in order on a copy of `open` (flattening
// only with a resolution). The document's PDF, its booklet and each chapter of a book are prepared
// alike, so no one of them draws a shadow or a hidden layer the others turn into an image.
struct WriterCopy {
  std::optional<Prepared> flattened;  // only when a resolution was given
  Prepared layered;
  Prepared effects;
  std::optional<Document> copy;  // none when no step changed anything: the writer draws `open`
  const Document& of(const Document& open) const { return copy ? *copy : open; }
};
WriterCopy prepare_for_writer(const Document& open, Preparation& preparation, std::optional<double> ppi = {});
// What the steps drew as images and what they left as they were, in this order: the soft effects'
// count and note, the hidden layers' count and note, the flattening's count and note; then the
// characters drawn into the images that their fonts lack, read from `open`.
std::vector<std::string> preparation_warnings(const Document& open, compose::cache::Cache& cache,
                                              const WriterCopy& prepared);
// The same without the counts, for a book, which names them once for all its chapters.
std::vector<std::string> preparation_notes(const Document& open, compose::cache::Cache& cache,
                                           const WriterCopy& prepared);

// The program's preparation: the three steps below, rendered with `cache`; each ends early once
// `stop` is set (flatten).
class RenderingPreparation final : public Preparation {
 public:
  explicit RenderingPreparation(compose::cache::Cache& cache, const std::atomic<bool>* stop = nullptr)
      : cache_(cache), stop_(stop) {}
  Prepared flatten(const Document& doc, double ppi) override;
  Prepared rasterize_layered(const Document& doc) override;
  Prepared rasterize_effects(const Document& doc) override;

 private:
  compose::cache::Cache& cache_;
  const std::atomic<bool>* stop_;
};

// Whether an item is drawn with soft effects or as a knockout group: knockout, or any of drop shadow,
// inner shadow, outer glow, inner glow, bevel, satin, directional feather on, or a feather above 0.
// Opacity, blend modes and gradient feathers do not count.
bool has_soft_effects(const Item& item);
// For each document spread in order, (spread index, item id) of every top-level item that is not
// hidden, is not a text frame whose story runs through more than one frame, and passes `pick`.
std::vector<std::pair<std::size_t, ItemId>> rasterize_where(const Document& doc,
                                                            const std::function<bool(const Item&)>& pick);

// ---- Rasterisation on export ----
//
// Each raster is rendered from a copy of the document, encoded as PNG and its pixels dropped before
// the next is rendered, so an export holds one raster at a time whatever the page count. The PNG
// becomes a new embedded asset of the copy with a fresh id, shown by a new image frame whose graphic
// lays the pixels over the rectangle they were rendered from, from its top-left corner.
//
// Content the renderer draws only as the grey placeholder box (drawn_as_box: placed SVG files for
// now) is never rasterised: a spread or item holding such artwork in the area to be rendered stays
// as it is, and the step's note says so. So does an item whose geometry or extents are not finite
// numbers.

// How far an item's stroke reaches beyond its bounds: its weight, or max(weight, 0.5) × 5.5 with an
// arrowhead at either end.
double stroke_extent(const Item& item);
// How far its outer effects reach: the larger of the drop shadow's |distance| + |size| × 1.6 + 1
// and the outer glow's |size| × 1.6 + 1, each only when on; 0 when neither is.
double effect_extent(const Item& item);

// The pixel size of a rectangle rendered at `scale` pixels per point: each side rounded up, at least
// 1 and at most 4294967295.
struct RasterSize {
  std::uint64_t width = 1;
  std::uint64_t height = 1;
  std::uint64_t pixels() const { return width * height; }
  friend bool operator==(const RasterSize&, const RasterSize&) = default;
};
RasterSize raster_size(const Rect& rect, double scale);

// Items flattened one by one are rendered only up to this many pixels each; larger ones stay vectors.
inline constexpr std::uint64_t kMaxFlattenPixels = 80'000'000;
// Items with soft effects (or rasterised for EPUB) are rendered only below this many pixels.
inline constexpr std::uint64_t kMaxEffectPixels = 60'000'001;

// The transparency flattener at `ppi` pixels per inch. A spread with a page showing a parent spread
// that holds a transparent top-level item becomes one image per page (its items removed, its pages
// no longer showing parent items); every other spread has each shown top-level item that involves
// transparency replaced by an image of it over everything below it, within its bounds widened by
// stroke extent + effect extent + 1 ("flattened-{asset id}.png"). A text frame whose story runs on
// into other frames stays, the image placed directly above it. `count` is the number of images.
// Once `stop` is set (from any thread: the export line's Cancel) it renders nothing more and gives
// what it has made so far, which the caller then drops with the export: a long document's flattening
// takes as long as the rest of its export, and a cancelled one would otherwise run it to its end.
// The steps below end on `stop` the same way.
Prepared flatten(const Document& doc, compose::cache::Cache& cache, double ppi,
                 const std::atomic<bool>* stop = nullptr);
// Placed PDF graphics with hidden layers (group members included) switched to a PNG of their page
// with those layers hidden ("{pdf asset name}.png"), 300 ppi on the longer side held to 64..8000
// pixels; one the renderer cannot draw stays.
Prepared rasterize_layered(const Document& doc, const std::atomic<bool>* stop = nullptr);
// The items `rasterize_where(doc, has_soft_effects)` lists replaced by rasterize_items at 300 ppi.
Prepared rasterize_effects(const Document& doc, compose::cache::Cache& cache,
                           const std::atomic<bool>* stop = nullptr);
// Each listed (spread, item) rendered alone at `scale` pixels per point on a transparent ground, its
// bounds widened by stroke extent + effect extent + 2, and replaced by an image frame on its layer
// that takes over its alternative text and export options ("effects-{item id}.png"). An item the
// renderer cannot draw stays as it is, and the note counts them in words that say what they lost:
// `kept` follows the count ("object(s) with soft effects exported without them").
Prepared rasterize_items(const Document& doc, compose::cache::Cache& cache,
                         const std::vector<std::pair<std::size_t, ItemId>>& items, double scale,
                         std::string_view kept, const std::atomic<bool>* stop = nullptr);

// The text of every document page, for the hidden text layer of a fixed-layout book: per page, the
// lines of every composed frame on it, stories in id order and frames in thread order, each line's
// text without private-use characters (U+E000 to U+F8FF), soft hyphens and trailing line feeds,
// followed by one line feed; lines that are then empty or white space are left out. A line that
// composition ended with a hyphen runs on into the next, so the word stands whole. A table's cells
// stand where the table does, cell by cell, and a frame's footnotes after its lines, each after its
// number; a list item's first line begins with its label.
std::vector<std::string> page_text(const Document& doc, compose::cache::Cache& cache);

// The characters beyond ASCII that the composed stories (their cells and notes too) draw with their
// font's missing glyph, each once, in the order first met; spaces, controls and markers are not
// counted. With `compose` false only the compositions the cache holds are read: the reflowable
// exports write every character as text for the reader's own fonts, and composing a whole book only
// to name its boxes would cost them many times their own work.
std::vector<char32_t> missing_glyphs(const Document& doc, compose::cache::Cache& cache, bool compose);
// The same for the frames among `frames` only (in any order), composing what the cache lacks.
std::vector<char32_t> missing_glyphs_in(const Document& doc, compose::cache::Cache& cache, std::vector<ItemId> frames);
// The export warning naming them ("2 characters have no glyph in their fonts and are drawn as a box
// (the text keeps them): U+05E9 ש, U+05DC ל"), the first 20 by name; none for no character.
std::optional<std::string> missing_glyph_warning(const std::vector<char32_t>& chars);
// The same for characters drawn into images ("… drawn into images have no glyph in their fonts and
// show as boxes there: …"), which the file holds as no text.
std::optional<std::string> imaged_missing_glyph_warning(const std::vector<char32_t>& chars);
// That warning for what the preparation `steps` (null ones skipped) drew into images, read from
// `doc`, the document before them: the copies they made hold their text only as pictures.
std::optional<std::string> imaged_missing_glyph_warning(const Document& doc, compose::cache::Cache& cache,
                                                        std::initializer_list<const Prepared*> steps);

// ---- PDF export ----

// The handler of "file.exportPdf".
EngineResult<json::Value> export_pdf(Session& session, const json::Value& params);
// The same with another preparation (tests).
EngineResult<json::Value> export_pdf_with(Session& session, const json::Value& params, Preparation& preparation);

// The pixels per inch `flatten` asks for: none for absent, null or false; 300 for true or "high", 150
// for "medium", 72 for "low"; a number from 36 to 1200. Anything else is the error
// "`flatten`: high|medium|low or 36–1200 ppi".
EngineResult<std::optional<double>> flatten_ppi(const json::Value& params);

// ---- Booklet ----

// The imposition of "file.printBooklet": `type` when it is a string ("saddleStitch"; "twoUp" or
// "twoUpConsecutive"; any other text is "invalid parameters for `file.printBooklet`: unknown type `{}`
// (saddleStitch, twoUpConsecutive)"), else saddle stitch; `spaceBetween` when it is a number, else 0.
EngineResult<pdf::BookletOptions> booklet_options(const json::Value& params);
// The handler of "file.printBooklet": {path?, bytes, sheets, warnings}, or {base64, …} without a path.
// The sheets show placed PDFs with hidden layers and objects with soft effects as images, as the
// document's PDF does, and the warnings count them in its words.
EngineResult<json::Value> print_booklet(Session& session, const json::Value& params);

// ---- EPUB, HTML and text export ----

// The arguments of "file.exportEpub" (and of "file.exportFixedEpub", which sets `fixedLayout`): a
// value of another JSON type, or arguments that are not an object, count as absent.
struct EpubArgs {
  bool fixed_layout = false;
  bool cover = false;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::string language = "en";
};
EpubArgs epub_args(const json::Value& params);
// The handler of "file.exportEpub" and "file.exportFixedEpub".
EngineResult<json::Value> export_epub(Session& session, const json::Value& params);

// `title` and `language` when they are strings.
epub::HtmlOptions html_options(const json::Value& params);
// The handler of "file.exportHtml".
EngineResult<json::Value> export_html(Session& session, const json::Value& params);

enum class TextFormat : std::uint8_t { plain, rtf, tagged };
// The text format: `format` when it is a string ("txt" or "text", "rtf", "tagged"; any other text is
// "invalid parameters for `file.exportText`: unknown format `{}` (txt, rtf, tagged)"), else RTF for a
// string `path` ending in ".rtf" in any case, else plain text.
EngineResult<TextFormat> text_format(const json::Value& params);
// The handler of "file.exportText".
EngineResult<json::Value> export_text(Session& session, const json::Value& params);

// The catalog entries of the viewer settings (`fullScreen`, `bookmarksPanel`, `pageLayout`, `view`)
// with "{}" standing for the first page's object number in an open action; empty when none is asked.
// An unknown `pageLayout` or `view` text is an error.
struct ViewerEntries {
  std::string page_mode_and_layout;
  std::optional<std::string> open_destination;  // "/Fit", "/FitH null", "/XYZ null null 1"
};
EngineResult<ViewerEntries> viewer_entries(const json::Value& params);

// "/Dur " and the seconds with two decimals, capped at kMaxAdvanceSeconds; none unless `seconds` is
// above 0.
std::optional<std::string> duration_entry(double seconds);

}  // namespace qv::cmd::exports
