#pragma once
// JSON forms of the document's data-merge setup: its sources with their columns, rows and file
// fingerprints, its placeholders, and the merge options.
//
// Setup {"sources"?, "placeholders"?, "options"?}: each key written only when it holds something
// (options: unless MergeOptions::is_default), {} for an untouched setup; none required. The document
// leaves an untouched setup out altogether (DataMerge::is_default).
//
// Source: {"id", "path"?, "relativePath"?, "name", "delimiter", "sheet"?, "fields", "rows",
// "fingerprint"?, "status", "warnings"?}. Required: "id", "name", "fields", "rows"; the optional texts
// and the fingerprint are written only when set and read null as unset; "delimiter" ("comma", "tab",
// "semicolon") and "status" ("ok", "missing", "modified") default to the first; "warnings" is written
// only when not empty. Rows are arrays of strings, kept at their own lengths. Column {"name", "kind"}
// ("text", "image", "qr"); fingerprint {"size" (u64), "mtime" (i64, seconds since 1970)}; both keys
// required in each. Paths are stored as given and never opened here.
//
// Placeholder {"id", "sourceId", "field", "role", "anchor"}, all required; "role" is "text", "image",
// "qr" or "hyperlink", "anchor" a place in text or an item (text_or_item.hpp).
//
// Options: twelve keys, none required, an absent one at its default: "records" "all", "one" 1 (u32),
// "range" "", "perPage" "single", "arrange" "rows", "insets" [36, 36, 36, 36] (top, right, bottom,
// left; "an array of length 4"), "columnSpacing" and "rowSpacing" 0 (f64, integers taken as such),
// "fitting" "fitProportionally", "center" false, "linkImages" true, "limit" (u32; written only when
// set, null read as unset). The option texts are not checked here: the merge checks them.
//
// Arrays take the values in declaration order: "struct DataSource with 11 elements", "struct
// Placeholder with 5 elements", "struct DataField with 2 elements", "struct Fingerprint with 2
// elements"; the setup and the options take short arrays whole.
#include "base/json_read.hpp"
#include "doc/data_merge.hpp"

namespace qv::json {

template <>
struct Codec<DataField> {
  static Result<DataField> read(const Value& v, Setting s);
  static void write(Writer& w, const DataField& f);
};

template <>
struct Codec<Fingerprint> {
  static Result<Fingerprint> read(const Value& v, Setting s);
  static void write(Writer& w, const Fingerprint& f);
};

template <>
struct Codec<DataSource> {
  static Result<DataSource> read(const Value& v, Setting s);
  static void write(Writer& w, const DataSource& source);
};

template <>
struct Codec<Placeholder> {
  static Result<Placeholder> read(const Value& v, Setting s);
  static void write(Writer& w, const Placeholder& p);
};

template <>
struct Codec<MergeOptions> {
  static Result<MergeOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const MergeOptions& o);
};

template <>
struct Codec<DataMerge> {
  static Result<DataMerge> read(const Value& v, Setting s);
  static void write(Writer& w, const DataMerge& m);
};

}  // namespace qv::json
