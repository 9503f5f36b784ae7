#pragma once
// The JSON forms of the docking values with the program's text keys: the layout and the remembered
// locations stored in ui.json ("docking", "dockingHidden", and the same two keys in each saved
// workspace), and the action "window.panel.layout" carries. One codec per type serves the settings
// text and the values commands return; only the number text and member order differ (json_write.hpp):
// the text lists members in declaration order with the shortest 32-bit digits (0.1, 240.0), a value
// keeps its members sorted and its 32-bit numbers widened (0.10000000149011612).
//
// Forms. A record (Layout, StackEntry, Floating, Location) is an object of all its members, an absent
// optional written as null and "sibling" always; it is also read from an array of its members in
// order with exactly that many elements, except that a Location array may stop before "sibling". An
// enumeration is tagged by its variant name: a bare name for a variant without data ("Horizontal",
// "Left"; {"Left": null} reads too), otherwise a one-member object holding the variant's fields as an
// object ({"Tabs": {"panels": [...], "active": 0}}) or its single value ({"Ratio": 0.5},
// {"Split": "Left"}). Unknown members are skipped; a key given twice keeps its last value (the
// parse's rule). Reading rejects the whole value at the first error, with the JSON kit's messages
// ("missing field `floating`"), and makes no repairs: what reads is not yet a valid layout, and its
// users run `Layout::validate` before relying on it.
//
// Depth. A Node reader refuses a tree nested deeper than the model's 64 levels, so no value, however
// it was built, can take the recursive reader deeper. The deepest valid layout is `kTextDepth` JSON
// levels deep; the text helpers below parse and write with that limit, so every valid layout they
// write reads back.
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "dock/model.hpp"

namespace qv::docking {

// The remembered places of closed panels, written in ascending byte order of their keys.
using Locations = std::map<std::string, model::Location<std::string>>;

inline constexpr std::array<std::string_view, 2> kAxisNames{"Horizontal", "Vertical"};
inline constexpr std::array<std::string_view, 5> kZoneNames{"Center", "Left", "Right", "Top", "Bottom"};
inline constexpr std::array<std::string_view, 3> kSplitSizeNames{"Ratio", "FixedFirst", "FixedSecond"};
inline constexpr std::array<std::string_view, 2> kPlacementNames{"Tab", "Split"};
inline constexpr std::array<std::string_view, 3> kNodeNames{"Split", "Tabs", "Stack"};
inline constexpr std::array<std::string_view, 10> kActionNames{
    "Move", "Float", "Close", "Activate", "Open", "OpenAt", "MoveFloating", "ResizeSplit", "SetStackOpen", "ResizeStack"};

// JSON levels of the deepest valid layout: two per tree level ({"Split": {...}}), then a leaf's list
// and a stack entry's object, below the layout's own object.
inline constexpr std::size_t kTextDepth = 2 * model::kMaxDepth + 3;

// What the docking texts are parsed with: kTextDepth levels, the last of a repeated key kept.
json::ParseOptions parse_options();

// Parses `text` and reads a T from it.
template <typename T>
json::Result<T> from_text(std::string_view text) {
  return json::from_text<T>(text, parse_options());
}

// The settings text of a value: indented, members in declaration order, the shortest 32-bit digits.
// A number that is not finite has no such text and is refused (the error names its member), so no
// file is written that the next start cannot read; `to_value` writes null in its place instead.
template <typename T>
json::Result<std::string> settings_text(const T& value) {
  json::Writer w(json::Layout::pretty);
  w.set_max_depth(kTextDepth);
  json::Codec<T>::write(w, value);
  return std::move(w).finish();
}

// The value of a docking value as commands return it (json::to_value).
template <typename T>
json::Value to_value(const T& value) {
  return json::to_value(value);
}

}  // namespace qv::docking

namespace qv::json {

template <>
struct Codec<docking::model::SplitAxis> : EnumCodec<docking::model::SplitAxis, docking::kAxisNames> {};
template <>
struct Codec<docking::model::Zone> : EnumCodec<docking::model::Zone, docking::kZoneNames> {};

#define QV_DOCK_CODEC(T)                              \
  template <>                                         \
  struct Codec<T> {                                   \
    static Result<T> read(const Value& v, Setting s); \
    static void write(Writer& w, const T& x);         \
  }
QV_DOCK_CODEC(docking::model::SplitSize);
QV_DOCK_CODEC(docking::model::Placement<std::string>);
QV_DOCK_CODEC(docking::model::StackEntry<std::string>);
QV_DOCK_CODEC(docking::model::Floating<std::string>);
QV_DOCK_CODEC(docking::model::Node<std::string>);
QV_DOCK_CODEC(docking::model::Layout<std::string>);
QV_DOCK_CODEC(docking::model::Location<std::string>);
QV_DOCK_CODEC(docking::model::Action<std::string>);
QV_DOCK_CODEC(docking::Locations);
#undef QV_DOCK_CODEC

}  // namespace qv::json
