#pragma once
// Record tables of the JSON reader kit built from an attribute declaration table: the sparse form reads
// each attribute as optional (null: unset) or, for a three-state attribute, as double-optional (null:
// set to none); the resolved form reads each as a plain member keeping its default when absent.
#include <array>
#include <cstddef>
#include <string_view>

#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/attrs/set.hpp"

namespace qv::attrs::detail {

template <auto M>
constexpr json::Field<json::record_of<M>> sparse_field(std::string_view key) {
  using Sparse = typename json::detail::member_pointer<decltype(M)>::member;  // std::optional<T>
  if constexpr (is_optional_v<typename Sparse::value_type>) {
    return json::double_optional_field<M>(key);
  } else {
    return json::optional_field<M>(key);
  }
}

// Field tables from Fields::for_each_attr. The tables hold function pointers made from constant member
// pointers, so they can be built at compile time.
template <typename Fields, std::size_t N>
constexpr std::array<json::Field<Fields>, N> sparse_fields() {
  std::array<json::Field<Fields>, N> out{};
  std::size_t i = 0;
  Fields::for_each_attr([&](auto a) { out[i++] = sparse_field<decltype(a)::sparse>(a.key); });
  return out;
}

template <typename Props, typename Fields, std::size_t N>
constexpr std::array<json::Field<Props>, N> resolved_fields() {
  std::array<json::Field<Props>, N> out{};
  std::size_t i = 0;
  Fields::for_each_attr([&](auto a) { out[i++] = json::field<decltype(a)::resolved>(a.key); });
  return out;
}

// Reads a sparse set with its record table; a set with nothing set keeps no storage.
template <typename Fields, std::size_t N>
json::Result<AttrSet<Fields>> read_sparse(const json::Record<Fields, N>& record, const json::Value& v,
                                          json::Setting s) {
  Fields fields;
  auto r = record.read_into(fields, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return AttrSet<Fields>(std::move(fields));
}

// Writes a sparse set with its record table: the set members in declaration order, each value by its
// field. Whether a member is set is tested here, inline for every attribute, rather than through the
// field's function: most sets hold a few of their sixty or eighty attributes, and the calls for the
// absent ones cost more than writing the present ones.
template <typename Fields, std::size_t N>
void write_sparse(json::Writer& w, const json::Record<Fields, N>& record, const Fields& fields) {
  w.begin_object();
  std::size_t i = 0;
  Fields::for_each_attr([&](auto a) {
    if ((fields.*decltype(a)::sparse).has_value()) {
      const json::Field<Fields>& f = record.fields()[i];
      w.key(f.key);
      f.write(w, fields);
    }
    ++i;
  });
  w.end_object();
}

}  // namespace qv::attrs::detail
