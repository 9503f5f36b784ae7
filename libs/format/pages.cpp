#include "format/pages.hpp"

#include <array>
#include <cstddef>

namespace qv::json {

namespace {

constexpr auto margins_record =
    record<Margins>("Margins", required_field<&Margins::top>("top"), required_field<&Margins::bottom>("bottom"),
                    required_field<&Margins::inside>("inside"), required_field<&Margins::outside>("outside"));

constexpr std::array<AdjacentVariant, 2> spread_variants{{
    {"doc", "Doc", true},
    {"parent", "Parent", true},
}};
constexpr AdjacentTagging spread_tagging{"SpreadRef", "kind", "index", spread_variants};

}  // namespace

Result<Margins> Codec<Margins>::read(const Value& v, Setting s) { return margins_record.read(v, s); }

void Codec<Margins>::write(Writer& w, const Margins& m) { margins_record.write(w, m); }

Result<SpreadRef> Codec<SpreadRef>::read(const Value& v, Setting s) {
  return read_adjacent<SpreadRef>(v, spread_tagging, s,
                                  [](std::size_t kind, const Value* content, Setting) -> Result<SpreadRef> {
                                    auto index = read_integer<std::size_t>(*content, "usize");
                                    if (!index) return std::unexpected(std::move(index.error()));
                                    return SpreadRef{static_cast<SpreadRef::Kind>(kind), *index};
                                  });
}

void Codec<SpreadRef>::write(Writer& w, const SpreadRef& r) {
  write_adjacent(w, spread_tagging, static_cast<std::size_t>(r.kind), [&](Writer& out) { out.integer(r.index); });
}

}  // namespace qv::json
