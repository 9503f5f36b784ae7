#pragma once
// The data-merge commands: attaching, re-reading, dropping and listing a data source; placing and
// removing field placeholders; the merge options; the record preview; and the merge, which fills the
// selected records into copies of the template and opens the result as a new document.
//
// A data source is attached from a delimited-text file, from Base64 bytes or from inline rows, and
// read again from its file. The text is UTF-8 with or without a byte-order mark; the delimiter is
// given, or taken from the extension or the header line; fields are quoted as usual, and the header
// prefixes "@" and "#" make image and QR fields. A source past kLargestDataFile bytes, past the
// table's limits (table.hpp) or with damaged text is refused whole with one message; ignored cells
// become warnings. A linked data file is found again by its path relative to the document when the
// document is saved and opened.
//
// "data.fields" lists the fields with their uses. Text, image, QR and hyperlink placeholders are
// put in text or on frames and removed, and are kept in step with their fields after every command.
// "data.options" holds the twelve merge options (MergeOptions). "data.preview" shows a record in
// place of the template until the next recorded or undoable command.
//
// "data.merge" opens the merged document beside the template: a copy of the template's pages per
// record, or records tiled on one page. Text placeholders and typed "<<field>>" markers are filled,
// pictures placed and fitted (fill.hpp says which paths an image cell may name; a missing one is
// reported and its frame emptied), QR codes drawn and hyperlinks made. The result reports the
// missing images, the overset stories and the warnings.
//
// Data merge reads comma-, tab- or semicolon-delimited UTF-8 text, inline rows and the values of one sheet
// of an .xlsx workbook (the first, or the one named by `sheet`, through the text importer's reader); .xls
// and .xlsm files are refused as unsupported workbooks.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/data_merge.hpp"
#include "engine/command.hpp"
#include "engine/datamerge/table.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
}  // namespace qv

namespace qv::cmd::datamerge {

// The largest data file read.
inline constexpr std::uint64_t kLargestDataFile = std::uint64_t{256} << 20;

// "data.source.select", "data.source.update", "data.source.remove", "data.fields",
// "data.placeholder.add", "data.placeholder.remove", "data.options", "data.preview",
// "data.preview.stop", "data.merge", in registry order.
std::vector<CommandSpec> specs();

// Overlays the option keys present in `params` on `options`, the first bad key ending it with its
// message (so a failing call changes nothing the caller keeps).
std::expected<void, std::string> apply_options(MergeOptions& options, const json::Value& params);
// The option texts among their values, the numbers finite.
std::expected<void, std::string> validate(const MergeOptions& options);
// All twelve keys; "limit" null when unset.
json::Value options_json(const MergeOptions& options);

// A source read from a command's arguments ("rows", "csv", or "path"/"bytes"/"base64" with "name",
// "delimiter", "sheet") without attaching it; the folder of the file when read from a path.
struct Inline {
  parse::Table table;
  std::optional<std::filesystem::path> folder;
};
std::expected<Inline, std::string> load_inline(const json::Value& params);

// The folder part of a path; none when it has none.
std::optional<std::filesystem::path> parent_dir(const std::filesystem::path& path);

// Moves the text placeholders and text hyperlinks of `story` starting at or after `at` by `delta`
// bytes, saturating at 0.
void shift_after(Document& doc, StoryId story, std::uint64_t at, std::int64_t delta);

// Stories whose text does not fit their frames.
std::size_t overset_count(const Document& doc);

}  // namespace qv::cmd::datamerge
