#pragma once
// The JSON form of an asset's record: {"id", "name", "mime", "link", "pixels", "page"}. The first three
// are required; "link" (a text) and "pixels" ([width, height], "u32" each, "a tuple of size 2") are
// written when set and read null as unset; "page" (the page shown of a multi-page file, "u32") is 0
// when absent and written when not 0. The bytes are no part of the record: they travel beside it, and a
// record read holds none. Wrong type: "struct Asset"; the array form takes three to six values.
//
// The asset map (`AssetMap`) is a map keyed by id (ids.hpp): an asset is stored under its key, whatever
// the "id" inside its record.
#include "base/json_read.hpp"
#include "doc/asset.hpp"
#include "format/ids.hpp"

namespace qv::json {

template <>
struct Codec<Asset> {
  static Result<Asset> read(const Value& v, Setting s);
  static void write(Writer& w, const Asset& a);
};

}  // namespace qv::json
