#pragma once
// The export commands: the module's command table, the PDF options read from command arguments
// (shared with printing), the output rule every export follows, and the PDF export handler with the
// preparation of the document copy it hands to the writer.
//
// No export changes the open document: what the writer cannot draw is replaced on a copy, and the
// copy is dropped when the command ends. The written file is edited afterwards by incremental updates
// (blend space, viewer settings, page timings and transitions), never written twice.
#include <cstddef>
#include <cstdint>
#include <functional>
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
#include "pdf/export.hpp"

namespace qv {
class Session;
struct Item;
}  // namespace qv

// `export` is a keyword, so the module's namespace is `exports`.
namespace qv::cmd::exports {

// The command every PDF option error names, also when printing reads the options.
inline constexpr std::string_view kExportPdf = "file.exportPdf";
// One request exports at most this many sheets: each selected page is a sheet of its own, repeats
// included, and a request must not be able to exhaust memory while unsaved documents are open.
inline constexpr std::size_t kMaxSelectedPages = 100'000;
// Page timings longer than this are written as this: a reader refuses numbers past its own limits.
inline constexpr double kMaxAdvanceSeconds = 1e6;

// The module's six records in registry order. "file.exportPdf" runs; the other five are listed
// disabled ("not available yet") until their handlers exist.
std::vector<CommandSpec> specs();

// The writer options from a command's arguments and the document's page count (the pages of the
// document spreads). Reads `pages`, `spreads`, `bleed`, `marks`, `standard`, `compressImages`,
// `title`, `author`, `tagged` and `media`, in that order; the first bad value ends the call with
// "invalid parameters for `file.exportPdf`: …". Arguments that are not an object, or an empty
// object, give the defaults. Content streams are always compressed; the creation time is left to the
// writer.
EngineResult<pdf::PdfOptions> options(const json::Value& params, std::uint64_t page_count);

// The pages of the document spreads.
std::uint64_t page_count(const Document& doc);

// ---- The output rule of every export command ----

// `path` when it is a JSON string; any other value counts as absent.
std::optional<std::string> output_path(const json::Value& params);
// With a path: the bytes replace the file atomically (a target that is not a regular file is refused,
// a failed write leaves it as it was: the document error "{path}: {error}") and the result is
// {path, bytes} plus `extra`. Without one: {base64, bytes} plus `extra`. Empty bytes are never
// written: they are the writer error "PDF writer error: the file came out empty".
EngineResult<json::Value> deliver(const std::optional<std::string>& path, std::span<const std::uint8_t> bytes,
                                  json::Object extra);

// ---- Preparation of the copy the PDF writer draws ----

// One preparation step's outcome: the changed copy (none when nothing changed), how many regions or
// objects it turned into images, and what it could not do, for the warnings.
struct Prepared {
  std::optional<Document> doc;
  std::size_t count = 0;
  std::optional<std::string> note;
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

// The program's preparation. The renderer cannot yet draw the effects these steps need, so it changes
// nothing and says so: "transparency was not flattened (flattening is not available yet)" when some
// shown item needs flattening, "{} object(s) with soft effects exported without them" for the items
// rasterize_where lists. Placed PDFs are not exported at all yet; the writer warns of each.
Preparation& standard_preparation();

// Whether an item is drawn with soft effects or as a knockout group: knockout, or any of drop shadow,
// inner shadow, outer glow, inner glow, bevel, satin, directional feather on, or a feather above 0.
// Opacity, blend modes and gradient feathers do not count.
bool has_soft_effects(const Item& item);
// For each document spread in order, (spread index, item id) of every top-level item that is not
// hidden, is not a text frame whose story runs through more than one frame, and passes `pick`.
std::vector<std::pair<std::size_t, ItemId>> rasterize_where(const Document& doc,
                                                            const std::function<bool(const Item&)>& pick);

// ---- PDF export ----

// The handler of "file.exportPdf".
EngineResult<json::Value> export_pdf(Session& session, const json::Value& params);
// The same with another preparation (tests).
EngineResult<json::Value> export_pdf_with(Session& session, const json::Value& params, Preparation& preparation);

// The pixels per inch `flatten` asks for: none for absent, null or false; 300 for true or "high", 150
// for "medium", 72 for "low"; a number from 36 to 1200. Anything else is the error
// "`flatten`: high|medium|low or 36–1200 ppi".
EngineResult<std::optional<double>> flatten_ppi(const json::Value& params);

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
