/*
 * Turns pages, spreads and what they are made of into JSON and back. Each struct has a constant
 * table of keys that drives both directions, and the tables nest: a spread reads its pages, and a
 * page its margins, columns, guides and transition. Two types need more than their table: a page
 * transition sets a default before reading, and a spread reference is a tagged pair of kind and
 * index.
 */
#include "format/pages.hpp"

#include <array>
#include <cstddef>

#include "format/enums.hpp"
#include "format/ids.hpp"
#include "format/item.hpp"

namespace qv::json {

namespace {

constexpr auto margins_record =
    record<Margins>("Margins", required_field<&Margins::top>("top"), required_field<&Margins::bottom>("bottom"),
                    required_field<&Margins::inside>("inside"), required_field<&Margins::outside>("outside"));

// The optional field goes by presence, not by length. A when_empty test here would drop an empty
// list on writing and turn it into no list on the next read.
constexpr auto columns_record =
    record<Columns>("Columns", required_field<&Columns::count>("count"), required_field<&Columns::gutter>("gutter"),
                    optional_field<&Columns::positions>("positions"));

// The skip test on liquid relies on an absent flag reading as false; spread and locked have no
// test and are written either way.
constexpr auto guide_record = record<Guide>(
    "Guide", required_field<&Guide::orientation>("orientation"), required_field<&Guide::position>("position"),
    field<&Guide::spread>("spread"), field<&Guide::locked>("locked"), optional_field<&Guide::layer>("layer"),
    field<&Guide::liquid>("liquid", [](const Guide& g) { return !g.liquid; }));

// The table carries no default for the duration; the codec's read supplies it.
constexpr auto transition_record =
    record<PageTransition>("PageTransition", required_field<&PageTransition::kind>("kind"),
                           field<&PageTransition::duration>("duration"), field<&PageTransition::horizontal>("horizontal"));

// The six required entries come first, so an array of six values is the shortest that reads. Each
// skip test must match what an absent key reads as: a rotation of 0 is left out and comes back as
// 0. showParentItems has no test because it reads as true when absent, so skipping a false would
// make the parent's items show again.
constexpr auto page_record = record<Page>(
    "Page", required_field<&Page::id>("id"), required_field<&Page::width>("width"),
    required_field<&Page::height>("height"), required_field<&Page::x>("x"), required_field<&Page::margins>("margins"),
    required_field<&Page::columns>("columns"), optional_field<&Page::parent>("parent"), field<&Page::side>("side"),
    field<&Page::overridden>("overridden", when_empty<&Page::overridden>),
    field<&Page::guides>("guides", when_empty<&Page::guides>), field<&Page::show_parent_items>("showParentItems"),
    field<&Page::liquid>("liquid", [](const Page& p) { return p.liquid == LiquidRule::off; }),
    field<&Page::show_parent_overlay>("showParentOverlay", [](const Page& p) { return !p.show_parent_overlay; }),
    optional_field<&Page::transition>("transition"),
    field<&Page::view_rotation>("viewRotation", [](const Page& p) { return p.view_rotation == 0; }));

// A start number that is set to 0 is still written, as only an unset one is left out.
constexpr auto section_record = record<Section>(
    "Section", required_field<&Section::start>("start"), optional_field<&Section::start_number>("startNumber"),
    field<&Section::style>("style"), field<&Section::prefix>("prefix", when_empty<&Section::prefix>),
    field<&Section::marker>("marker", when_empty<&Section::marker>),
    field<&Section::include_prefix>("includePrefix"));

constexpr auto parent_info_record =
    record<ParentInfo>("ParentInfo", required_field<&ParentInfo::prefix>("prefix"),
                       required_field<&ParentInfo::name>("name"), optional_field<&ParentInfo::based_on>("basedOn"));

// Pages and items have no skip test because the reader requires both keys: an empty spread left
// without them could not be read back.
constexpr auto spread_record = record<Spread>(
    "Spread", required_field<&Spread::id>("id"), required_field<&Spread::pages>("pages"),
    required_field<&Spread::items>("items"), optional_field<&Spread::parent>("parent"),
    field<&Spread::allow_shuffle>("allowShuffle"));

// The order must follow the values of SpreadRef::Kind, because the position in this list is cast
// to the enum on reading and the enum to a position on writing. Swapping the two would exchange
// document and parent spreads.
constexpr std::array<AdjacentVariant, 2> spread_variants{{
    {"doc", "Doc", true},
    {"parent", "Parent", true},
}};
constexpr AdjacentTagging spread_tagging{"SpreadRef", "kind", "index", spread_variants};

}  // namespace

Result<Margins> Codec<Margins>::read(const Value& v, Setting s) { return margins_record.read(v, s); }
void Codec<Margins>::write(Writer& w, const Margins& m) { margins_record.write(w, m); }

Result<Columns> Codec<Columns>::read(const Value& v, Setting s) { return columns_record.read(v, s); }
void Codec<Columns>::write(Writer& w, const Columns& c) { columns_record.write(w, c); }

Result<Guide> Codec<Guide>::read(const Value& v, Setting s) { return guide_record.read(v, s); }
void Codec<Guide>::write(Writer& w, const Guide& g) { guide_record.write(w, g); }

// The duration is set before read_into, which overwrites only what the record gives. A record with
// just a kind keeps 1 second, while an explicit 0 replaces it.
Result<PageTransition> Codec<PageTransition>::read(const Value& v, Setting s) {
  PageTransition t;
  t.duration = 1;  // seconds, when the record leaves it out
  auto r = transition_record.read_into(t, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return t;
}
void Codec<PageTransition>::write(Writer& w, const PageTransition& t) { transition_record.write(w, t); }

Result<Page> Codec<Page>::read(const Value& v, Setting s) { return page_record.read(v, s); }
void Codec<Page>::write(Writer& w, const Page& p) { page_record.write(w, p); }

Result<Section> Codec<Section>::read(const Value& v, Setting s) { return section_record.read(v, s); }
void Codec<Section>::write(Writer& w, const Section& sec) { section_record.write(w, sec); }

Result<ParentInfo> Codec<ParentInfo>::read(const Value& v, Setting s) { return parent_info_record.read(v, s); }
void Codec<ParentInfo>::write(Writer& w, const ParentInfo& p) { parent_info_record.write(w, p); }

Result<Spread> Codec<Spread>::read(const Value& v, Setting s) { return spread_record.read(v, s); }
// The target should be a fresh spread: a key that the record leaves out leaves its member as it
// was, so a reused one could keep old values.
Result<void> Codec<Spread>::read_into(Spread& sp, const Value& v, Setting s) { return spread_record.read_into(sp, v, s); }
void Codec<Spread>::write(Writer& w, const Spread& sp) { spread_record.write(w, sp); }

Result<SpreadRef> Codec<SpreadRef>::read(const Value& v, Setting s) {
  return read_adjacent<SpreadRef>(v, spread_tagging, s,
                                  [](std::size_t kind, const Value* content, Setting) -> Result<SpreadRef> {
                                    // The index is checked only as a number, not against the
                                    // spreads that exist, so whoever follows the reference must
                                    // check its range. For kind "parent" and index 3, the callback
                                    // gets kind 1 and returns the reference {Kind(1), 3}.
                                    auto index = read_integer<std::size_t>(*content, "usize");
                                    if (!index) return std::unexpected(std::move(index.error()));
                                    return SpreadRef{static_cast<SpreadRef::Kind>(kind), *index};
                                  });
}

void Codec<SpreadRef>::write(Writer& w, const SpreadRef& r) {
  write_adjacent(w, spread_tagging, static_cast<std::size_t>(r.kind), [&](Writer& out) { out.integer(r.index); });
}

}  // namespace qv::json
