#pragma once
// Identifiers of interface state: a 64-bit hash of a name, optionally combined with a parent id
// ("canvas_pointer_down" with the pane number). The null id keys values stored once per context by
// type alone (the theme's tokens).
#include <compare>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qv::ui {

struct Id {
  std::uint64_t value = 0;

  friend constexpr bool operator==(Id, Id) = default;
  friend constexpr auto operator<=>(Id, Id) = default;

  static constexpr Id null() { return Id{}; }
  static Id from_name(std::string_view name);
  // This id combined with a child name or number; never the null id.
  Id with(std::string_view child) const;
  Id with(std::uint64_t child) const;
  // The 32-bit form the toolkit keys its own widgets by.
  constexpr std::uint32_t short_form() const {
    const auto v = static_cast<std::uint32_t>(value ^ (value >> 32));
    return v == 0 ? 1u : v;
  }
};

}  // namespace qv::ui

template <>
struct std::hash<qv::ui::Id> {
  std::size_t operator()(qv::ui::Id id) const noexcept { return static_cast<std::size_t>(id.value); }
};
