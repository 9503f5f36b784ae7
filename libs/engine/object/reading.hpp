#pragma once
// The lenient parameter readers of the object commands: a value of another JSON type than the one
// asked for counts as absent, and a named kind that does not read as well.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "doc/items/record_values.hpp"

namespace qv::cmd::object {

// A named kind as its codec reads it (for the enumerations of page items: a string, or an object
// whose one key names it and holds null).
template <typename E>
std::optional<E> kind_at(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v) return std::nullopt;
  json::Result<E> r = json::read<E>(*v);
  return r ? std::optional<E>(*r) : std::nullopt;
}

// Four sides from one number (all of them) or from an array of exactly four numbers [top, left,
// bottom, right].
inline std::optional<Sides> sides_at(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v) return std::nullopt;
  if (v->is_number()) {
    const double n = *v->as_f64();
    return Sides{n, n, n, n};
  }
  const json::Array* list = v->if_array();
  if (!list || list->size() != 4 ||
      !std::all_of(list->begin(), list->end(), [](const json::Value& e) { return e.is_number(); })) {
    return std::nullopt;
  }
  return Sides{*(*list)[0].as_f64(), *(*list)[1].as_f64(), *(*list)[2].as_f64(), *(*list)[3].as_f64()};
}

}  // namespace qv::cmd::object
