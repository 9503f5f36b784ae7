// Setting one attribute of a sparse set from a JSON key and value: the path every formatting command,
// style edit and find/change format takes into the attribute sets. The attribute is found by walking
// the declaration table, so every attribute of a record is reachable under its key and nothing here
// lists attributes.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"

namespace qv::attrs {

namespace {

// Whether `key` names the attribute `identifier`: both with every underscore removed, and the key's
// ASCII capitals made small, are the same bytes. Identifiers are small letters and underscores, so a
// hyphen, a space or a non-ASCII letter in the key never matches. Allocates nothing.
bool key_names(std::string_view key, std::string_view identifier) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < key.size() && key[i] == '_') ++i;
    while (j < identifier.size() && identifier[j] == '_') ++j;
    if (i == key.size() || j == identifier.size()) return i == key.size() && j == identifier.size();
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != identifier[j]) return false;
    ++i;
    ++j;
  }
}

std::string unknown_attribute(std::string_view key) { return "unknown attribute `" + std::string(key) + "`"; }

std::string keyed(std::string_view key, const std::string& message) { return std::string(key) + ": " + message; }

// The member is passed as a value, so that this is compiled once per member type rather than once per
// attribute.
template <typename Resolved, typename Fields, typename Sparse>
SetResult set_one(AttrSet<Fields>& set, std::string_view key, const json::Value& value, Sparse Fields::*sparse) {
  if (value.is_null()) {
    if (((*set).*sparse).has_value()) {
      (set.edit().*sparse).reset();
      if (set.is_empty()) set = AttrSet<Fields>();  // an empty set keeps no storage
    }
    return {};
  }
  // A three-state attribute reads the form of its value: the sparse set gets "set to that value".
  using Read = typename json::detail::unwrap_optional<Resolved>::type;
  auto read = json::read<Read>(value);
  if (!read) return std::unexpected(keyed(key, read.error().message));
  set.edit().*sparse = Resolved(std::move(*read));
  return {};
}

// Reads the value before anything is stored, so a failure leaves the set as it was.
template <typename Fields>
SetResult set_in(AttrSet<Fields>& set, std::string_view key, const json::Value& value) {
  std::optional<SetResult> result;
  Fields::for_each_attr([&](auto a) {
    using A = decltype(a);
    using Resolved = typename json::detail::member_pointer<std::remove_cv_t<decltype(A::resolved)>>::member;
    if (!result && key_names(key, a.identifier)) result = set_one<Resolved>(set, key, value, A::sparse);
  });
  if (!result) return std::unexpected(unknown_attribute(key));
  return std::move(*result);
}

}  // namespace

SetResult set_attr_json(CharAttrs& set, std::string_view key, const json::Value& value) {
  return set_in(set, key, value);
}

const AttrInfo* find_char_attr(std::string_view key) {
  for (const AttrInfo& a : char_attr_list) {
    if (key_names(key, a.identifier)) return &a;
  }
  return nullptr;
}

SetResult set_attr_json(ParaAttrs& set, std::string_view key, const json::Value& value) {
  return set_in(set, key, value);
}

SetResult set_attr_json_over(ParaAttrs& set, std::string_view key, const json::Value& value, const ParaProps& base) {
  const json::Object* object = value.if_object();
  if (!object) return set_in(set, key, value);
  const bool above = key_names(key, "rule_above");
  if (!above && !key_names(key, "rule_below")) return set_in(set, key, value);

  // Members come in ascending byte order of their keys, so the first unknown field in that order is
  // the one reported.
  for (const json::Member& m : *object) {
    if (!is_rule_key(m.key)) {
      return std::unexpected(std::string(key) + ": unknown rule field `" + m.key.str() + "`");
    }
  }
  // The given fields are read straight onto a copy of the base's rule. (Writing the base rule out as
  // JSON and reading the merged object back gives the same result for every rule JSON can hold, but
  // would refuse a base whose weight or offset is not finite: such numbers have no JSON form.)
  Rule rule = above ? base.rule_above : base.rule_below;
  if (auto read = read_rule_over(rule, value); !read) return std::unexpected(keyed(key, read.error().message));
  (above ? set.edit().rule_above : set.edit().rule_below) = std::move(rule);
  return {};
}

}  // namespace qv::attrs
