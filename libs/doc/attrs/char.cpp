/*
 * Defines once for the program what the two character attribute records need: special members,
 * comparison, the AttrSet over the sparse fields, and the JSON forms. All of it follows from the
 * one attribute table, so a new row there needs no new line here. CharProps leaves merging and
 * comparing sets to helpers in attrs::detail, and the two records near the end serve the codecs.
 */
#include "doc/attrs/char.hpp"

#include <type_traits>

#include "doc/detail/attr_json.hpp"

namespace qv {

namespace attrs {

// The special members declared in the header, as the compiler would make them. The moves are declared
// noexcept there: so are those of every member.
namespace {
// Has the fields of CharAttrFields but declares no special members, so the compiler itself works
// out whether a move can throw.
struct CharAttrFieldsMembers {
  QV_CHAR_ATTRIBUTES(QV_ATTR_SPARSE_MEMBER)
};
struct CharPropsMembers {
  QV_CHAR_ATTRIBUTES(QV_ATTR_RESOLVED_MEMBER)
};
// Asking the real types would prove nothing, as their moves are declared noexcept whatever the
// members do, and an exception there would end the program. An attribute type whose move may throw
// fails to compile here instead.
static_assert(std::is_nothrow_move_constructible_v<CharAttrFieldsMembers> && std::is_nothrow_move_assignable_v<CharAttrFieldsMembers>);
static_assert(std::is_nothrow_move_constructible_v<CharPropsMembers> && std::is_nothrow_move_assignable_v<CharPropsMembers>);
}  // namespace

CharAttrFields::CharAttrFields(const CharAttrFields&) = default;
CharAttrFields::CharAttrFields(CharAttrFields&&) noexcept = default;
CharAttrFields& CharAttrFields::operator=(const CharAttrFields&) = default;
CharAttrFields& CharAttrFields::operator=(CharAttrFields&&) noexcept = default;
CharAttrFields::~CharAttrFields() = default;
// An unset attribute differs from one set to its default: a set holding size 12 does not equal an
// empty one.
bool CharAttrFields::operator==(const CharAttrFields&) const = default;

CharProps::CharProps() = default;
CharProps::CharProps(const CharProps&) = default;
CharProps::CharProps(CharProps&&) noexcept = default;
CharProps& CharProps::operator=(const CharProps&) = default;
CharProps& CharProps::operator=(CharProps&&) noexcept = default;
CharProps::~CharProps() = default;
bool CharProps::operator==(const CharProps&) const = default;

template class AttrSet<CharAttrFields>;

void CharProps::apply(const CharAttrs& over) { detail::apply(*this, over); }

// If only the size differs, 12 here and 14 in `other`, the result holds size 14 and nothing else.
CharAttrs CharProps::delta(const CharProps& other) const { return detail::delta<CharProps, CharAttrFields>(*this, other); }

// For two sets of size 10 with different fills, the result has size 10 and leaves the fill unset.
CharAttrs CharProps::common(std::span<const CharProps* const> sets) {
  return detail::common<CharProps, CharAttrFields>(sets);
}

json::Value CharProps::serialize() const { return json::to_value(*this); }

json::Result<CharProps> CharProps::deserialize(const json::Value& v) { return json::read<CharProps>(v); }

json::Value attr_set_value(const CharAttrs& set) { return json::to_value(set); }

}  // namespace attrs

namespace json {

namespace {

constexpr std::size_t kCharAttrCount = attrs::char_attr_list.size();
// Being constexpr, the records are ready before any code runs, so the codecs do not depend on
// initialization order.
constexpr Record<attrs::CharAttrFields, kCharAttrCount> char_sparse_record("CharAttrs",
                                                        attrs::detail::sparse_fields<attrs::CharAttrFields, kCharAttrCount>());
constexpr Record<attrs::CharProps, kCharAttrCount> char_resolved_record(
    "CharProps", attrs::detail::resolved_fields<attrs::CharProps, attrs::CharAttrFields, kCharAttrCount>());

}  // namespace

Result<attrs::CharAttrs> Codec<attrs::CharAttrs>::read(const Value& v, Setting s) {
  return attrs::detail::read_sparse(char_sparse_record, v, s);
}

void Codec<attrs::CharAttrs>::write(Writer& w, const attrs::CharAttrs& a) {
  // The record describes the fields, not the AttrSet around them, hence the dereference.
  attrs::detail::write_sparse(w, char_sparse_record, *a);
}

Result<attrs::CharProps> Codec<attrs::CharProps>::read(const Value& v, Setting s) { return char_resolved_record.read(v, s); }

void Codec<attrs::CharProps>::write(Writer& w, const attrs::CharProps& p) { char_resolved_record.write(w, p); }

}  // namespace json

}  // namespace qv
