/*
 * Reads and writes an asset's record through a single field table that both directions share, so a
 * key changed there changes for both; "page" alone brings its own test for being left out.
 */
#include "format/assets.hpp"

namespace qv::json {

namespace {

constexpr auto asset_record = record<Asset>(
    "Asset", required_field<&Asset::id>("id"), required_field<&Asset::name>("name"),
    required_field<&Asset::mime>("mime"), optional_field<&Asset::link>("link"),
    optional_field<&Asset::pixels>("pixels"), field<&Asset::page>("page", [](const Asset& a) { return a.page == 0; }));

}  // namespace

Result<Asset> Codec<Asset>::read(const Value& v, Setting s) { return asset_record.read(v, s); }
void Codec<Asset>::write(Writer& w, const Asset& a) { asset_record.write(w, a); }

}  // namespace qv::json
