#pragma once
// Small readers shared by the import's passes.
//
// The pieces of an IDML list attribute (GeometricBounds, ItemTransform, OverrideList, ...): the text
// split at ASCII white space, empty pieces dropped. IDML writes these lists with spaces only; bytes
// of other white space are ordinary characters of a piece.
#include <string_view>

#include "idml/xml.hpp"

namespace qv::idml::detail {

constexpr bool list_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <class F>
void for_each_word(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && list_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !list_space(text[i])) ++i;
    if (i > start) f(text.substr(start, i - start));
  }
}

// IDML's two readings of a true/false attribute: on unless exactly "false" (absent too), and on only
// when exactly "true".
inline bool not_false(const xml::El& el, std::string_view name) { return el.get(name) != "false"; }
inline bool only_true(const xml::El& el, std::string_view name) { return el.get(name) == "true"; }

// The first child element of `el` with this local name, or null.
inline const xml::El* first_child(const xml::El& el, std::string_view local) {
  for (const xml::Node& n : el.children) {
    if (const xml::El* c = n.el(); c && c->local() == local) return c;
  }
  return nullptr;
}

}  // namespace qv::idml::detail
