/*
 * Ties each of the four CJK record types to its JSON form with a constexpr description that pairs
 * members with keys. Both directions of a Codec forward to the same description, so a key changed
 * there changes for reading and writing together.
 */
#include "doc/attrs/cjk_sets.hpp"

namespace qv::json {

namespace {

using attrs::CompositeFont;
using attrs::CompositeFontEntry;
using attrs::MojikumiAki;
using attrs::MojikumiTable;

// The order of the fields is part of the format, because a record can also be read from an array
// by position: ["Kana", "あ"] sets name and characters and leaves the rest at their defaults. A
// member inserted in the middle would shift the later values of arrays already written that way.
constexpr auto entry_record = record<CompositeFontEntry>(
    "CompositeFontEntry", field<&CompositeFontEntry::name>("name"),
    field<&CompositeFontEntry::characters>("characters"), field<&CompositeFontEntry::family>("family"),
    field<&CompositeFontEntry::style>("style"), field<&CompositeFontEntry::relative_size>("relativeSize"),
    field<&CompositeFontEntry::horizontal_scale>("horizontalScale"),
    field<&CompositeFontEntry::vertical_scale>("verticalScale"),
    field<&CompositeFontEntry::baseline_shift>("baselineShift"),
    field<&CompositeFontEntry::scale_option>("scaleOption"));

constexpr auto font_record = record<CompositeFont>("CompositeFont", field<&CompositeFont::name>("name"),
                                                   field<&CompositeFont::entries>("entries"));

// The three spacings are all doubles, so a key paired with the wrong one would still compile and
// silently exchange values.
constexpr auto aki_record = record<MojikumiAki>(
    "MojikumiAki", field<&MojikumiAki::target_class>("targetClass"), field<&MojikumiAki::side_class>("sideClass"),
    field<&MojikumiAki::after>("after"), field<&MojikumiAki::minimum>("minimum"),
    field<&MojikumiAki::desired>("desired"), field<&MojikumiAki::maximum>("maximum"),
    field<&MojikumiAki::priority>("priority"), field<&MojikumiAki::does_not_float>("doesNotFloat"));

// The base setting is held as plain text; reading a table does not look it up.
constexpr auto table_record =
    record<MojikumiTable>("MojikumiTable", field<&MojikumiTable::name>("name"),
                          field<&MojikumiTable::based_on>("basedOn"), field<&MojikumiTable::overrides>("overrides"));

}  // namespace

Result<CompositeFontEntry> Codec<CompositeFontEntry>::read(const Value& v, Setting s) { return entry_record.read(v, s); }
void Codec<CompositeFontEntry>::write(Writer& w, const CompositeFontEntry& e) { entry_record.write(w, e); }

Result<CompositeFont> Codec<CompositeFont>::read(const Value& v, Setting s) { return font_record.read(v, s); }
void Codec<CompositeFont>::write(Writer& w, const CompositeFont& f) { font_record.write(w, f); }

Result<MojikumiAki> Codec<MojikumiAki>::read(const Value& v, Setting s) { return aki_record.read(v, s); }
void Codec<MojikumiAki>::write(Writer& w, const MojikumiAki& a) { aki_record.write(w, a); }

Result<MojikumiTable> Codec<MojikumiTable>::read(const Value& v, Setting s) { return table_record.read(v, s); }
void Codec<MojikumiTable>::write(Writer& w, const MojikumiTable& t) { table_record.write(w, t); }

}  // namespace qv::json
