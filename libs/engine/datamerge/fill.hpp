#pragma once
// Filling data-merge records into a document: one record into the template's own items or into
// copies of them made under fresh ids, and the two layouts of a merge (a copy of every template page
// per record, or records tiled on one page repeated).
//
// Filling never fails: a problem with a record becomes a warning naming the record (counted from 1)
// or a missing-image entry. Every id made comes from the document's counter, one at a time in the
// order the objects are made. Image cells name files only as an absolute path or a path under the
// data file's folder or the document's folder, each read whole up to 256 MiB.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/data_merge.hpp"
#include "doc/document.hpp"
#include "engine/datamerge/table.hpp"
#include "engine/error.hpp"

namespace qv::cmd::datamerge {

namespace fill {

// Where the template's items and stories stand in the target.
struct Maps {
  std::unordered_map<ItemId, ItemId> items;
  std::unordered_map<StoryId, StoryId> stories;
};

struct MissingImage {
  std::uint32_t record = 0;
  std::string field;
  std::string path;  // the record's value as given
};

struct FillResult {
  std::vector<MissingImage> missing;
  std::vector<std::string> warnings;
};

inline constexpr std::string_view kParentWarning = "A parent-page placeholder was left unfilled.";
inline constexpr std::uint64_t kLargestImage = std::uint64_t{256} << 20;

// Every item of the document spreads (group members included) and the story of each text frame
// among them, mapped to itself.
Maps identity_map(const Document& doc);

// The hyperlink destination a cell names: http, https, ftp and mailto addresses as they are, a bare
// address with one "@" as e-mail, other text without a scheme as a web address; none for blank text
// or another scheme.
std::optional<HyperlinkDest> classify_link(std::string_view text);

// Whether the placeholder's place lies on a parent spread only.
bool anchor_is_parent(const Document& doc, const PlaceholderAnchor& anchor);

// Fills one record (`row`, one string per field) into `doc` through `maps`: text placeholders and
// "<<name>>" markers typed into the mapped stories take the values, image and QR frames are filled,
// hyperlinks made. The document's placeholder list is read, not changed.
FillResult fill_row(Document& doc, std::span<const DataField> fields, std::span<const std::string> row,
                    std::uint32_t record, const MergeOptions& options, const Maps& maps,
                    const std::optional<std::filesystem::path>& source_folder,
                    const std::optional<std::filesystem::path>& document_folder);

// A copy of the template's top-level `item` on spread `spread` of `doc`, moved by (dx, dy), under
// fresh ids recorded in `maps`: text frames get stories of their own (frames of one template story
// share one), assets are adopted from the template.
EngineResult<void> copy_item(Document& doc, const Document& template_doc, const Item& item, SpreadRef spread,
                             double dx, double dy, Maps& maps);

}  // namespace fill

// One record of the table filled into `doc`; its warnings and missing images appended to the merge's,
// the parent-page warning once per merge.
void fill_at(Document& doc, const parse::Table& table, std::size_t index, const MergeOptions& options,
             const fill::Maps& maps, const std::optional<std::filesystem::path>& source_folder,
             const std::optional<std::filesystem::path>& document_folder, std::vector<std::string>& warnings,
             std::vector<fill::MissingImage>& missing, bool& parent_warned);

// The merge's inputs and the lists it reports, for the two layouts.
struct MergeRun {
  const Document& template_doc;
  const parse::Table& table;
  std::span<const std::size_t> records;
  const MergeOptions& options;
  std::optional<std::filesystem::path> source_folder;
  std::optional<std::filesystem::path> document_folder;
  std::vector<std::string>& warnings;
  std::vector<fill::MissingImage>& missing;
};

// The first record into the template's own items, each further one into a copy of all its pages.
EngineResult<void> copy_records(Document& doc, const MergeRun& run);

namespace parse {

struct TileHit {
  std::uint64_t record = 0;
  std::uint64_t page = 0;
  double dx = 0, dy = 0;
  std::uint32_t col = 0, row = 0;
};

struct TileLayout {
  std::vector<TileHit> hits;
  std::uint64_t pages = 0;
  bool overflow = false;  // more than one record asked for, only one fits a page
};

// Cells of the block's size plus spacing, from where the block stands, as many as fit inside the
// right and bottom insets; records run along rows (or down columns) and onto new pages.
TileLayout tile(const Rect& block, double page_width, double page_height, const std::array<double, 4>& insets,
                double column_spacing, double row_spacing, std::uint64_t count, bool rows_first);

}  // namespace parse

// The records tiled on copies of the template's only page.
EngineResult<void> tile_records(Document& doc, const MergeRun& run);


// `v` moved by `delta`, stopping at 0 and at the largest value.
std::uint64_t shifted(std::uint64_t v, std::int64_t delta);

// Gives document page `index` the guides, parent, margins, columns and size of `template_page`.
void assign_page(std::vector<Shared<Spread>>& spreads, std::size_t index, const Page& template_page);

}  // namespace qv::cmd::datamerge
