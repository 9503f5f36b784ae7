/*
 * Builds random attribute structures by walking the attributes of a Fields type and drawing a
 * value for each according to its C++ type. draw chooses its branch at compile time and calls
 * itself for the parts of records, lists and optionals until it reaches numbers, texts and
 * enumerators. draw_props fills every attribute, while sparse leaves many unset. All draws share
 * one engine, so adding or reordering a draw changes the values that follow it.
 */
#pragma once
// Random finite values of every attribute type, for the tests of the attribute sets.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <utility>

#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"

namespace qv::attrs::test {

// Small pools, so that two draws are often equal and both paths of every comparison are taken. With
// `wide` set, numbers come from every finite bit pattern (subnormals, -0, the extremes) and texts hold
// quotes, escapes, control and non-ASCII characters: what the JSON round trips must survive.

struct Gen {
  // A test sets the seed and the mode by position, as in Gen{std::mt19937(43), true}, so these two
  // members must keep their order. Without a seed the engine starts from its fixed default, and
  // runs still repeat.
  std::mt19937 rng;
  bool wide = false;
  // Gives 0 to n - 1. n must be at least 1, since the distribution requires a lower bound no
  // greater than the upper.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Draws raw bits and tries again on infinity or NaN. Those need all exponent bits set, about 1
  // in 2048 draws for double and 1 in 256 for float, so the loop ends quickly. Bits must be as
  // wide as F for the bit_cast to compile.
  template <typename Bits, typename F>
  F any_finite() {
    for (;;) {
      const auto bits = static_cast<Bits>(std::uniform_int_distribution<std::uint64_t>()(rng));
      const F f = std::bit_cast<F>(bits);
      if (std::isfinite(f)) return f;
    }
  }

  // The order of the branches matters: std::string also has a value_type, so it must be caught
  // before the list branch, which would otherwise ask for a draw<char>() that has no branch.
  template <typename T>
  T draw() {
    if constexpr (std::is_same_v<T, bool>) {
      return pick(2) == 1;
    } else if constexpr (std::is_same_v<T, double>) {
      if (wide) return any_finite<std::uint64_t, double>();
      // 0.0 and -0.0 compare equal but differ in their bits. The argument of pick must follow the
      // length of the pool.
      const double pool[] = {0.0, -0.0, 1, 12, 0.5, -3.25, 1e300};
      return pool[pick(7)];
    } else if constexpr (std::is_same_v<T, float>) {
      if (wide) return any_finite<std::uint32_t, float>();
      const float pool[] = {0.0f, 1.0f, 0.3f, 0.2f};
      return pool[pick(4)];
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      if (wide) return static_cast<std::uint32_t>(rng());
      const std::uint32_t pool[] = {0, 1, 2, 4294967295u};
      return pool[pick(4)];
    } else if constexpr (std::is_enum_v<T>) {
      // Relies on values that run from zero without gaps, one for each name.
      return static_cast<T>(pick(static_cast<int>(names<T>().size())));
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (wide) {
        const char* pool[] = {"", "\"quoted\" \\ back/slash", "\t\n\r\b\f\x01\x1f\x7f", "\u2022 \u00e9\u6f22 \U0001F600",
                              "[Black]"};
        return pool[pick(5)];
      }
      const char* pool[] = {"", "[Black]", "Source Serif 4 Display Semibold"};  // the last outgrows SSO
      return pool[pick(3)];
    } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, Sides> &&
                         !is_optional_v<T>) {  // lists
      T out;
      // The length is drawn once, 0 to 2, so about a third of the lists are empty.
      for (int n = pick(3); n > 0; --n) out.push_back(draw<typename T::value_type>());
      return out;
    } else if constexpr (is_optional_v<T>) {
      if (pick(2) == 0) return T();
      return draw<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, Sides>) {
      // Braces evaluate their elements from left to right, so the draws happen in a fixed order;
      // function arguments would give no such guarantee.
      return Sides{draw<double>(), draw<double>(), draw<double>(), draw<double>()};
    } else if constexpr (std::is_same_v<T, Kerning>) {
      // The count of kinds is written out here and in the tagged types below, so a new kind is
      // drawn only once its number is raised. The payload is drawn whatever the kind.
      return Kerning{static_cast<Kerning::Kind>(pick(4)), draw<double>()};
    } else if constexpr (std::is_same_v<T, Leading>) {
      return Leading{static_cast<Leading::Kind>(pick(2)), draw<double>()};
    } else if constexpr (std::is_same_v<T, SpanColumns>) {
      return SpanColumns{static_cast<SpanColumns::Kind>(pick(3)), draw<std::uint32_t>()};
    } else if constexpr (std::is_same_v<T, NestedUntil>) {
      return NestedUntil{static_cast<NestedUntil::Kind>(pick(11)), draw<std::string>()};
    } else if constexpr (std::is_same_v<T, Rule>) {
      return Rule{draw<bool>(),   draw<double>(), draw<std::string>(), draw<float>(),
                  draw<bool>(),   draw<double>(), draw<double>(),      draw<double>()};
    } else if constexpr (std::is_same_v<T, TabStop>) {
      return TabStop{draw<double>(), draw<TabAlign>(), draw<std::string>(), draw<std::string>()};
    } else if constexpr (std::is_same_v<T, NestedStyle>) {
      return NestedStyle{draw<std::string>(), draw<bool>(), draw<std::uint32_t>(), draw<NestedUntil>()};
    } else if constexpr (std::is_same_v<T, NestedLineStyle>) {
      return NestedLineStyle{draw<std::string>(), draw<std::uint32_t>()};
    } else if constexpr (std::is_same_v<T, GrepStyle>) {
      return GrepStyle{draw<std::string>(), draw<std::string>()};
    } else if constexpr (std::is_same_v<T, Kinsoku>) {
      return Kinsoku{draw<std::string>(), draw<std::string>(), draw<std::string>(), "", draw<std::string>()};
    } else {
      // The condition depends on T, so it fires only when draw is instantiated for a type that no
      // branch handles.
      static_assert(!sizeof(T), "no generator for this attribute type");
    }
  }

  template <typename Props, typename Fields>
  Props draw_props() {
    Props p;
    Fields::for_each_attr([&](auto a) {
      auto& v = p.*decltype(a)::resolved;
      // decltype(v) is a reference, which would match none of the is_same tests, so it is stripped
      // first.
      v = draw<std::remove_cvref_t<decltype(v)>>();
    });
    return p;
  }

  // A third of the attributes set, each to a random value (a three-state one often to none).
  template <typename Fields>
  AttrSet<Fields> sparse() {
    Fields out;
    Fields::for_each_attr([&](auto a) {
      using A = decltype(a);
      auto& member = out.*A::sparse;
      using T = typename std::remove_cvref_t<decltype(member)>::value_type;
      // emplace sets the outer optional even when the drawn value is itself an empty optional. A
      // three-state attribute thus ends up unset in 2/3 of the draws, none in 1/6 and holding a
      // value in 1/6.
      if (pick(3) == 0) member.emplace(draw<T>());
    });
    return AttrSet<Fields>(std::move(out));
  }
};

}  // namespace qv::attrs::test
