#include "format/enums.hpp"

#include <cstddef>
#include <span>
#include <string>

namespace qv::json {

namespace {

// The names of the values 0 .. N-1 from the enumeration's own name function, made once.
template <std::size_t N, typename F>
std::array<std::string_view, N> name_table(F name_of) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = name_of(i);
  return out;
}

constexpr std::size_t unit_count = static_cast<std::size_t>(Unit::ha) + 1;  // points .. ha

std::span<const std::string_view> unit_names() {
  static const auto table = name_table<unit_count>([](std::size_t i) { return units::name(static_cast<Unit>(i)); });
  return table;
}

std::span<const std::string_view> blend_mode_names() {
  static const auto table = name_table<BlendMode::count>(
      [](std::size_t i) { return BlendMode(static_cast<BlendMode::Value>(i)).json_name(); });
  return table;
}

// Writes the name of value `i`, refusing a byte that names no value (never made by this program).
void write_name(Writer& w, std::span<const std::string_view> names, std::size_t i) {
  if (i < names.size()) {
    w.string(names[i]);
  } else {
    w.refuse("enumeration value " + std::to_string(i) + " has no name");
  }
}

}  // namespace

Result<Unit> Codec<Unit>::read(const Value& v, Setting s) {
  auto i = read_variant(v, unit_names(), s);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<Unit>(*i);
}

void Codec<Unit>::write(Writer& w, Unit u) { write_name(w, unit_names(), static_cast<std::size_t>(u)); }

Result<BlendMode> Codec<BlendMode>::read(const Value& v, Setting s) {
  auto i = read_variant(v, blend_mode_names(), s);
  if (!i) return std::unexpected(std::move(i.error()));
  return BlendMode(static_cast<BlendMode::Value>(*i));
}

void Codec<BlendMode>::write(Writer& w, BlendMode m) {
  write_name(w, blend_mode_names(), static_cast<std::size_t>(m.value));
}

}  // namespace qv::json
