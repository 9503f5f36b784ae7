#pragma once
// The data-merge setup every document carries: the loaded data sources, the placeholders placed in
// the layout, and the options of a merge. The data-merge commands read and change it and do the
// merge; this header holds the records, the option defaults and the test that lets the document
// writer leave an untouched setup out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/ids.hpp"
#include "doc/text_or_item.hpp"

namespace qv {

namespace datamerge {

// The defaults of the text-valued options, which a saved options record lacking the key also takes.
inline constexpr std::string_view all_records = "all";
inline constexpr std::string_view single_page = "single";
inline constexpr std::string_view arrange_rows = "rows";
inline constexpr std::string_view fit_prop = "fitProportionally";

}  // namespace datamerge

enum class Delimiter : std::uint8_t { comma, tab, semicolon };
// What a column's cells hold: text, the name of an image file to place, or text shown as a QR code.
enum class DataFieldKind : std::uint8_t { text, image, qr };
// The linked file as last seen: found and unchanged (or never fingerprinted), missing, or modified.
enum class SourceStatus : std::uint8_t { ok, missing, modified };
// What a merge puts at a placeholder.
enum class PlaceholderRole : std::uint8_t { text, image, qr, hyperlink };

struct DataField {
  std::string name;
  DataFieldKind kind = DataFieldKind::text;

  friend bool operator==(const DataField&, const DataField&) = default;
};

// The size and modification time of a source file when it was read.
struct Fingerprint {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;

  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// One loaded data file.
struct DataSource {
  std::uint64_t id = 0;
  std::optional<std::string> path;
  std::optional<std::string> relative_path;
  std::string name;
  Delimiter delimiter = Delimiter::comma;
  std::optional<std::string> sheet;
  std::vector<DataField> fields;
  std::vector<std::vector<std::string>> rows;
  std::optional<Fingerprint> fingerprint;
  SourceStatus status = SourceStatus::ok;
  std::vector<std::string> warnings;

  friend bool operator==(const DataSource&, const DataSource&) = default;
};

// Where a placeholder stands: a range of story text holding the field marker, or a frame.
using PlaceholderAnchor = TextOrItem;

struct Placeholder {
  std::uint64_t id = 0;
  std::uint64_t source_id = 0;  // the DataSource id
  std::string field;           // the field name
  PlaceholderRole role = PlaceholderRole::text;
  PlaceholderAnchor anchor;

  friend bool operator==(const Placeholder&, const Placeholder&) = default;
};

// The layout options of a merge; a default-constructed value holds the defaults.
struct MergeOptions {
  std::string records{datamerge::all_records};  // "all", "one" or "range"
  std::uint32_t one = 1;                         // the record merged when `records` is "one"
  std::string range;                             // the records merged when `records` is "range"
  std::string per_page{datamerge::single_page};  // "single" or "multiple" records per page
  std::string arrange{datamerge::arrange_rows};  // "rows" or "columns" first
  std::array<double, 4> insets{36, 36, 36, 36};  // points: top, right, bottom, left
  double column_spacing = 0;
  double row_spacing = 0;
  std::string fitting{datamerge::fit_prop};  // how merged images fit their frames
  bool center = false;
  bool link_images = true;
  std::optional<std::uint32_t> limit;  // the most records a merge takes

  // Every field equal to its default: texts byte for byte, numbers by value (so a NaN spacing is
  // never default), `limit` absent.
  bool is_default() const { return *this == MergeOptions{}; }

  // Numbers compare by value: a NaN field makes two options unequal.
  friend bool operator==(const MergeOptions&, const MergeOptions&) = default;
};

struct DataMerge {
  std::vector<DataSource> sources;
  std::vector<Placeholder> placeholders;
  MergeOptions options;

  // Nothing to save: no sources, no placeholders, default options.
  bool is_default() const { return sources.empty() && placeholders.empty() && options.is_default(); }

  friend bool operator==(const DataMerge&, const DataMerge&) = default;
};

}  // namespace qv
