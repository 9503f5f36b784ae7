#include "doc/attrs/para.hpp"

#include <type_traits>

#include "doc/detail/attr_json.hpp"

namespace qv {

namespace attrs {

// The special members declared in the header, as the compiler would make them. The moves are declared
// noexcept there: so are those of every member.
namespace {
struct ParaAttrFieldsMembers {
  QV_PARA_ATTRIBUTES(QV_ATTR_SPARSE_MEMBER)
};
struct ParaPropsMembers {
  QV_PARA_ATTRIBUTES(QV_ATTR_RESOLVED_MEMBER)
};
static_assert(std::is_nothrow_move_constructible_v<ParaAttrFieldsMembers> && std::is_nothrow_move_assignable_v<ParaAttrFieldsMembers>);
static_assert(std::is_nothrow_move_constructible_v<ParaPropsMembers> && std::is_nothrow_move_assignable_v<ParaPropsMembers>);
}  // namespace

ParaAttrFields::ParaAttrFields(const ParaAttrFields&) = default;
ParaAttrFields::ParaAttrFields(ParaAttrFields&&) noexcept = default;
ParaAttrFields& ParaAttrFields::operator=(const ParaAttrFields&) = default;
ParaAttrFields& ParaAttrFields::operator=(ParaAttrFields&&) noexcept = default;
ParaAttrFields::~ParaAttrFields() = default;
bool ParaAttrFields::operator==(const ParaAttrFields&) const = default;

ParaProps::ParaProps() = default;
ParaProps::ParaProps(const ParaProps&) = default;
ParaProps::ParaProps(ParaProps&&) noexcept = default;
ParaProps& ParaProps::operator=(const ParaProps&) = default;
ParaProps& ParaProps::operator=(ParaProps&&) noexcept = default;
ParaProps::~ParaProps() = default;
bool ParaProps::operator==(const ParaProps&) const = default;

template class AttrSet<ParaAttrFields>;

void ParaProps::apply(const ParaAttrs& over) { detail::apply(*this, over); }

ParaAttrs ParaProps::delta(const ParaProps& other) const { return detail::delta<ParaProps, ParaAttrFields>(*this, other); }

ParaAttrs ParaProps::common(std::span<const ParaProps* const> sets) {
  return detail::common<ParaProps, ParaAttrFields>(sets);
}

json::Value ParaProps::serialize() const { return json::to_value(*this); }

json::Result<ParaProps> ParaProps::deserialize(const json::Value& v) { return json::read<ParaProps>(v); }

json::Value attr_set_value(const ParaAttrs& set) { return json::to_value(set); }

}  // namespace attrs

namespace json {

namespace {

constexpr std::size_t kParaAttrCount = attrs::para_attr_list.size();
constexpr Record<attrs::ParaAttrFields, kParaAttrCount> para_sparse_record("ParaAttrs",
                                                        attrs::detail::sparse_fields<attrs::ParaAttrFields, kParaAttrCount>());
constexpr Record<attrs::ParaProps, kParaAttrCount> para_resolved_record(
    "ParaProps", attrs::detail::resolved_fields<attrs::ParaProps, attrs::ParaAttrFields, kParaAttrCount>());

}  // namespace

// No record holds a paragraph set flattened into itself, so it is always read as the parsed tree gives
// it: its enumerations take no empty object as a unit value and an over-long array reads "fewer
// elements in array", whatever setting the caller passes.
Result<attrs::ParaAttrs> Codec<attrs::ParaAttrs>::read(const Value& v, Setting) {
  return attrs::detail::read_sparse(para_sparse_record, v, Setting::direct);
}

void Codec<attrs::ParaAttrs>::write(Writer& w, const attrs::ParaAttrs& a) {
  attrs::detail::write_sparse(w, para_sparse_record, *a);
}

Result<attrs::ParaProps> Codec<attrs::ParaProps>::read(const Value& v, Setting s) { return para_resolved_record.read(v, s); }

void Codec<attrs::ParaProps>::write(Writer& w, const attrs::ParaProps& p) { para_resolved_record.write(w, p); }

}  // namespace json

}  // namespace qv
