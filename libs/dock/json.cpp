#include "dock/json.hpp"

#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qv::docking {

json::ParseOptions parse_options() {
  json::ParseOptions options;
  options.max_depth = kTextDepth;
  options.duplicate_keys = json::DuplicateKeys::last_wins;
  return options;
}

}  // namespace qv::docking

namespace qv::json {

namespace {

namespace m = docking::model;
using Key = std::string;
using DockNode = m::Node<Key>;
using DockAction = m::Action<Key>;

// ---- Tagged enumerations ------------------------------------------------------------------------------

// A variant named by a bare string (no content) or by the one member of an object (its value is the
// content).
struct DockTagged {
  std::size_t variant = 0;
  const Value* content = nullptr;
};

Result<DockTagged> dock_read_tagged(const Value& v, std::span<const std::string_view> names) {
  auto find = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return std::nullopt;
  };
  if (const String* s = v.if_string()) {
    if (auto i = find(*s)) return DockTagged{*i, nullptr};
    return std::unexpected(unknown_variant(*s, names));
  }
  if (const Object* o = v.if_object()) {
    if (o->size() != 1) return std::unexpected(invalid_value(v, "map with a single key"));
    const Member& member = o->members()[0];
    if (auto i = find(member.key)) return DockTagged{*i, &member.value};
    return std::unexpected(unknown_variant(member.key, names));
  }
  return std::unexpected(invalid_type(v, "string or map"));
}

// A variant with data named by a bare string.
Error dock_unit_given(std::string_view expected) {
  return Error{"invalid type: unit variant, expected " + std::string(expected)};
}

// The content of a variant with named fields: an object only (no array of field values).
template <typename T, std::size_t N>
Result<T> dock_struct_variant(const Record<T, N>& record, const Value* content, Setting s) {
  if (!content) return std::unexpected(dock_unit_given(record.expected()));
  if (!content->if_object()) return std::unexpected(invalid_type(*content, record.expected()));
  return record.read(*content, s);
}

template <typename T, std::size_t N>
void dock_write_variant(Writer& w, std::string_view name, const Record<T, N>& record, const T& fields) {
  w.begin_object();
  w.key(name);
  record.write(w, fields);
  w.end_object();
}

// A record from an object, or from an array of exactly its members (`fewest` lets the last ones go
// unsaid); the record table reads the rest and refuses arrays that are too long.
template <typename T, std::size_t N>
Result<T> dock_exact_record(const Record<T, N>& record, const Value& v, Setting s, std::size_t fewest = N) {
  if (const Array* a = v.if_array(); a && a->size() < fewest) {
    return std::unexpected(invalid_length(a->size(), with_elements(record.expected(), N)));
  }
  return record.read(v, s);
}

// ---- Tree depth -----------------------------------------------------------------------------------------

// Levels of Node being read or written on this thread: the reader and writer recurse per level, and a
// value built in memory may be deeper than any parse allows.
thread_local std::size_t dock_node_depth = 0;

struct DockDepth {
  DockDepth() { ++dock_node_depth; }
  ~DockDepth() { --dock_node_depth; }
  DockDepth(const DockDepth&) = delete;
  DockDepth& operator=(const DockDepth&) = delete;
  bool too_deep() const { return dock_node_depth > m::kMaxDepth; }
};

constexpr std::string_view kDockTooDeep = "docking tree is nested deeper than 64 levels";

struct DockChildCodec {
  static Result<m::Box<DockNode>> read(const Value& v, Setting s) {
    auto node = Codec<DockNode>::read(v, s);
    if (!node) return std::unexpected(std::move(node.error()));
    return m::Box<DockNode>(std::move(*node));
  }
  static void write(Writer& w, const m::Box<DockNode>& child) { Codec<DockNode>::write(w, *child); }
};

// ---- Record tables --------------------------------------------------------------------------------------

using DockEntry = m::StackEntry<Key>;
constexpr auto kDockEntry = record<DockEntry>("StackEntry", required_field<&DockEntry::panel>("panel"),
                                              required_field<&DockEntry::open>("open"),
                                              field<&DockEntry::height>("height"));

using DockFloating = m::Floating<Key>;
constexpr auto kDockFloating = record<DockFloating>("Floating", required_field<&DockFloating::panels>("panels"),
                                                    required_field<&DockFloating::active, UsizeCodec>("active"),
                                                    required_field<&DockFloating::rect>("rect"));

using DockSplit = DockNode::Split;
constexpr auto kDockSplit = struct_variant<DockSplit>(
    "Node::Split", required_field<&DockSplit::axis>("axis"), required_field<&DockSplit::size>("size"),
    required_field<&DockSplit::first, DockChildCodec>("first"),
    required_field<&DockSplit::second, DockChildCodec>("second"));

using DockTabs = DockNode::Tabs;
constexpr auto kDockTabs = struct_variant<DockTabs>("Node::Tabs", required_field<&DockTabs::panels>("panels"),
                                                    required_field<&DockTabs::active, UsizeCodec>("active"));

using DockStack = DockNode::Stack;
constexpr auto kDockStack = struct_variant<DockStack>("Node::Stack", required_field<&DockStack::entries>("entries"));

using DockLayout = m::Layout<Key>;
constexpr auto kDockLayout = record<DockLayout>("Layout", field<&DockLayout::root>("root"),
                                                required_field<&DockLayout::floating>("floating"));

using DockLocation = m::Location<Key>;
constexpr auto kDockLocation = record<DockLocation>(
    "Location", field<&DockLocation::floating>("floating"), field<&DockLocation::anchor>("anchor"),
    required_field<&DockLocation::placement>("placement"), field<&DockLocation::size>("size"),
    field<&DockLocation::stack>("stack"), field<&DockLocation::sibling>("sibling"));

// The fields of the placement "Tab".
struct DockTabPlacement {
  std::optional<Key> before;
};
constexpr auto kDockTabPlacement =
    struct_variant<DockTabPlacement>("Placement::Tab", field<&DockTabPlacement::before>("before"));

using DockMove = DockAction::Move;
constexpr auto kDockMove = struct_variant<DockMove>("Action::Move", required_field<&DockMove::panel>("panel"),
                                                    required_field<&DockMove::anchor>("anchor"),
                                                    required_field<&DockMove::placement>("placement"));
using DockFloat = DockAction::Float;
constexpr auto kDockFloat = struct_variant<DockFloat>("Action::Float", required_field<&DockFloat::panel>("panel"),
                                                      required_field<&DockFloat::rect>("rect"));
using DockClose = DockAction::Close;
constexpr auto kDockClose = struct_variant<DockClose>("Action::Close", required_field<&DockClose::panel>("panel"));
using DockActivate = DockAction::Activate;
constexpr auto kDockActivate =
    struct_variant<DockActivate>("Action::Activate", required_field<&DockActivate::panel>("panel"));
using DockOpen = DockAction::Open;
constexpr auto kDockOpen = struct_variant<DockOpen>("Action::Open", required_field<&DockOpen::panel>("panel"),
                                                    field<&DockOpen::anchor>("anchor"));
using DockOpenAt = DockAction::OpenAt;
constexpr auto kDockOpenAt = struct_variant<DockOpenAt>("Action::OpenAt", required_field<&DockOpenAt::panel>("panel"),
                                                        required_field<&DockOpenAt::anchor>("anchor"),
                                                        required_field<&DockOpenAt::placement>("placement"));
using DockMoveFloating = DockAction::MoveFloating;
constexpr auto kDockMoveFloating =
    struct_variant<DockMoveFloating>("Action::MoveFloating", required_field<&DockMoveFloating::panel>("panel"),
                                     required_field<&DockMoveFloating::rect>("rect"));
using DockResizeSplit = DockAction::ResizeSplit;
constexpr auto kDockResizeSplit =
    struct_variant<DockResizeSplit>("Action::ResizeSplit", required_field<&DockResizeSplit::path>("path"),
                                    required_field<&DockResizeSplit::size>("size"));
using DockSetStackOpen = DockAction::SetStackOpen;
constexpr auto kDockSetStackOpen =
    struct_variant<DockSetStackOpen>("Action::SetStackOpen", required_field<&DockSetStackOpen::panel>("panel"),
                                     required_field<&DockSetStackOpen::open>("open"));
using DockResizeStack = DockAction::ResizeStack;
constexpr auto kDockResizeStack =
    struct_variant<DockResizeStack>("Action::ResizeStack", required_field<&DockResizeStack::panel>("panel"),
                                    field<&DockResizeStack::height>("height"));

// One variant of a node or an action: its record read into the alternative.
template <typename Out, typename T, std::size_t N>
Result<Out> dock_variant(const Record<T, N>& record, const Value* content, Setting s) {
  auto fields = dock_struct_variant(record, content, s);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return Out(std::move(*fields));
}
template <typename T, std::size_t N>
Result<DockNode> dock_node_variant(const Record<T, N>& record, const Value* content, Setting s) {
  return dock_variant<DockNode>(record, content, s);
}
template <typename T, std::size_t N>
Result<DockAction> dock_action(const Record<T, N>& record, const Value* content, Setting s) {
  return dock_variant<DockAction>(record, content, s);
}

}  // namespace

// ---- SplitSize ------------------------------------------------------------------------------------------

Result<m::SplitSize> Codec<m::SplitSize>::read(const Value& v, Setting) {
  auto tagged = dock_read_tagged(v, docking::kSplitSizeNames);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const auto kind = static_cast<m::SplitSize::Kind>(tagged->variant);
  if (!tagged->content) {
    return std::unexpected(
        dock_unit_given("newtype variant SplitSize::" + std::string(docking::kSplitSizeNames[tagged->variant])));
  }
  auto f = read_f32(*tagged->content);
  if (!f) return std::unexpected(std::move(f.error()));
  return m::SplitSize{kind, *f};
}

void Codec<m::SplitSize>::write(Writer& w, const m::SplitSize& size) {
  const auto i = static_cast<std::size_t>(size.kind);
  if (i >= docking::kSplitSizeNames.size()) {
    w.refuse("split size kind " + std::to_string(i) + " has no name");
    return;
  }
  w.begin_object();
  w.key(docking::kSplitSizeNames[i]);
  w.f32(size.value);
  w.end_object();
}

// ---- Placement ------------------------------------------------------------------------------------------

Result<m::Placement<Key>> Codec<m::Placement<Key>>::read(const Value& v, Setting s) {
  auto tagged = dock_read_tagged(v, docking::kPlacementNames);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  if (tagged->variant == 0) {
    auto tab = dock_struct_variant(kDockTabPlacement, tagged->content, s);
    if (!tab) return std::unexpected(std::move(tab.error()));
    return m::Placement<Key>::tab(std::move(tab->before));
  }
  if (!tagged->content) return std::unexpected(dock_unit_given("newtype variant Placement::Split"));
  auto zone = Codec<m::Zone>::read(*tagged->content, s);
  if (!zone) return std::unexpected(std::move(zone.error()));
  return m::Placement<Key>::split(*zone);
}

void Codec<m::Placement<Key>>::write(Writer& w, const m::Placement<Key>& placement) {
  if (placement.kind == m::Placement<Key>::Kind::Tab) {
    dock_write_variant(w, "Tab", kDockTabPlacement, DockTabPlacement{placement.before});
    return;
  }
  w.begin_object();
  w.key("Split");
  Codec<m::Zone>::write(w, placement.zone);
  w.end_object();
}

// ---- Records --------------------------------------------------------------------------------------------

Result<DockEntry> Codec<DockEntry>::read(const Value& v, Setting s) { return dock_exact_record(kDockEntry, v, s); }
void Codec<DockEntry>::write(Writer& w, const DockEntry& entry) { kDockEntry.write(w, entry); }

Result<DockFloating> Codec<DockFloating>::read(const Value& v, Setting s) {
  return dock_exact_record(kDockFloating, v, s);
}
void Codec<DockFloating>::write(Writer& w, const DockFloating& window) { kDockFloating.write(w, window); }

Result<DockLayout> Codec<DockLayout>::read(const Value& v, Setting s) { return dock_exact_record(kDockLayout, v, s); }
void Codec<DockLayout>::write(Writer& w, const DockLayout& layout) { kDockLayout.write(w, layout); }

// A location array may stop before its sibling list.
Result<DockLocation> Codec<DockLocation>::read(const Value& v, Setting s) {
  return dock_exact_record(kDockLocation, v, s, kDockLocation.fields().size() - 1);
}
void Codec<DockLocation>::write(Writer& w, const DockLocation& location) { kDockLocation.write(w, location); }

// ---- Node -----------------------------------------------------------------------------------------------

Result<DockNode> Codec<DockNode>::read(const Value& v, Setting s) {
  const DockDepth depth;
  if (depth.too_deep()) return std::unexpected(Error{std::string(kDockTooDeep)});
  auto tagged = dock_read_tagged(v, docking::kNodeNames);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  switch (tagged->variant) {
    case 0: return dock_node_variant(kDockSplit, tagged->content, s);
    case 1: return dock_node_variant(kDockTabs, tagged->content, s);
    default: return dock_node_variant(kDockStack, tagged->content, s);
  }
}

void Codec<DockNode>::write(Writer& w, const DockNode& node) {
  const DockDepth depth;
  if (depth.too_deep()) {
    w.refuse(std::string(kDockTooDeep));
    return;
  }
  if (const auto* split = node.if_split()) {
    dock_write_variant(w, "Split", kDockSplit, *split);
  } else if (const auto* tabs = node.if_tabs()) {
    dock_write_variant(w, "Tabs", kDockTabs, *tabs);
  } else {
    dock_write_variant(w, "Stack", kDockStack, *node.if_stack());
  }
}

// ---- Action ---------------------------------------------------------------------------------------------

Result<DockAction> Codec<DockAction>::read(const Value& v, Setting s) {
  auto tagged = dock_read_tagged(v, docking::kActionNames);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const Value* c = tagged->content;
  switch (tagged->variant) {
    case 0: return dock_action(kDockMove, c, s);
    case 1: return dock_action(kDockFloat, c, s);
    case 2: return dock_action(kDockClose, c, s);
    case 3: return dock_action(kDockActivate, c, s);
    case 4: return dock_action(kDockOpen, c, s);
    case 5: return dock_action(kDockOpenAt, c, s);
    case 6: return dock_action(kDockMoveFloating, c, s);
    case 7: return dock_action(kDockResizeSplit, c, s);
    case 8: return dock_action(kDockSetStackOpen, c, s);
    default: return dock_action(kDockResizeStack, c, s);
  }
}

void Codec<DockAction>::write(Writer& w, const DockAction& action) {
  const std::string_view name = docking::kActionNames[action.value.index()];
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, DockMove>) dock_write_variant(w, name, kDockMove, a);
        else if constexpr (std::is_same_v<T, DockFloat>) dock_write_variant(w, name, kDockFloat, a);
        else if constexpr (std::is_same_v<T, DockClose>) dock_write_variant(w, name, kDockClose, a);
        else if constexpr (std::is_same_v<T, DockActivate>) dock_write_variant(w, name, kDockActivate, a);
        else if constexpr (std::is_same_v<T, DockOpen>) dock_write_variant(w, name, kDockOpen, a);
        else if constexpr (std::is_same_v<T, DockOpenAt>) dock_write_variant(w, name, kDockOpenAt, a);
        else if constexpr (std::is_same_v<T, DockMoveFloating>) dock_write_variant(w, name, kDockMoveFloating, a);
        else if constexpr (std::is_same_v<T, DockResizeSplit>) dock_write_variant(w, name, kDockResizeSplit, a);
        else if constexpr (std::is_same_v<T, DockSetStackOpen>) dock_write_variant(w, name, kDockSetStackOpen, a);
        else dock_write_variant(w, name, kDockResizeStack, a);
      },
      action.value);
}

// ---- Remembered locations -------------------------------------------------------------------------------

Result<docking::Locations> Codec<docking::Locations>::read(const Value& v, Setting s) {
  const Object* o = v.if_object();
  if (!o) return std::unexpected(invalid_type(v, "a map"));
  docking::Locations out;
  for (const Member& member : *o) {
    auto location = Codec<DockLocation>::read(member.value, s);
    if (!location) return std::unexpected(std::move(location.error()));
    out.emplace_hint(out.end(), member.key.str(), std::move(*location));
  }
  return out;
}

void Codec<docking::Locations>::write(Writer& w, const docking::Locations& locations) {
  w.begin_object();
  for (const auto& [key, location] : locations) {
    w.key(key);
    Codec<DockLocation>::write(w, location);
  }
  w.end_object();
}

}  // namespace qv::json
