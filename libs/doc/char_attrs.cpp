/*
 * Ties the character attributes to the shared attribute templates in two forms: CharAttrs, the
 * sparse set, and CharProps, the resolved one. The operations on sets forward to those templates,
 * and the codecs at the end work through one constexpr record per form, both built from
 * CharAttrFields.
 */
#include "doc/char_attrs.hpp"

#include "doc/detail/attr_json.hpp"

namespace qv {

namespace attrs {

void CharProps::apply(const CharAttrs& over) { detail::apply(*this, over); }

// CharAttrFields is named explicitly because the result is a sparse set, whose fields the
// arguments' type, CharProps, doesn't give.
CharAttrs CharProps::delta(const CharProps& other) const { return detail::delta<CharProps, CharAttrFields>(*this, other); }

CharAttrs CharProps::common(std::span<const CharProps* const> sets) {
  return detail::common<CharProps, CharAttrFields>(sets);
}

json::Value CharProps::serialize() const { return json::to_value(*this); }

json::Result<CharProps> CharProps::deserialize(const json::Value& v) { return json::read<CharProps>(v); }

json::Value attr_set_value(const CharAttrs& set) { return json::to_value(set); }

}  // namespace attrs

namespace json {

namespace {

// Taken from the attribute list so that both records below are sized by it and no count is kept by
// hand.
constexpr std::size_t kCharAttrCount = attrs::char_attr_list.size();
constexpr Record<attrs::CharAttrFields, kCharAttrCount> char_sparse_record("CharAttrs",
                                                        attrs::detail::sparse_fields<attrs::CharAttrFields, kCharAttrCount>());
constexpr Record<attrs::CharProps, kCharAttrCount> char_resolved_record(
    "CharProps", attrs::detail::resolved_fields<attrs::CharProps, attrs::CharAttrFields, kCharAttrCount>());

}  // namespace

Result<attrs::CharAttrs> Codec<attrs::CharAttrs>::read(const Value& v, Setting s) {
  return attrs::detail::read_sparse(char_sparse_record, v, s);
}

void Codec<attrs::CharAttrs>::write(Writer& w, const attrs::CharAttrs& a) {
  // The set is dereferenced because the record is typed on CharAttrFields, not on CharAttrs
  // itself.
  attrs::detail::write_sparse(w, char_sparse_record, *a);
}

Result<attrs::CharProps> Codec<attrs::CharProps>::read(const Value& v, Setting s) { return char_resolved_record.read(v, s); }

void Codec<attrs::CharProps>::write(Writer& w, const attrs::CharProps& p) { char_resolved_record.write(w, p); }

}  // namespace json

}  // namespace qv
