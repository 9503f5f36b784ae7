/*
 * Reads and writes line-break rule sets as JSON through one record description, so both directions
 * use the same keys.
 */
#include "doc/kinsoku.hpp"

namespace qv::json {

namespace {

using attrs::Kinsoku;

// The order of the fields matters: the array form is read by position.
constexpr auto kinsoku_record =
    record<Kinsoku>("Kinsoku", field<&Kinsoku::name>("name"), field<&Kinsoku::no_start>("noStart"),
                    field<&Kinsoku::no_end>("noEnd"), field<&Kinsoku::inseparable>("inseparable"),
                    field<&Kinsoku::hanging>("hanging"));

}  // namespace

Result<Kinsoku> Codec<Kinsoku>::read(const Value& v, Setting s) { return kinsoku_record.read(v, s); }
void Codec<Kinsoku>::write(Writer& w, const Kinsoku& k) { kinsoku_record.write(w, k); }

}  // namespace qv::json
