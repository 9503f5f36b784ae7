#pragma once
// The docking model: a tree of splits, tab groups and panel stacks plus a list of floating windows,
// all holding panel keys, and the remembered place of each closed panel. It draws nothing and knows
// nothing of what a panel shows; the dock surface reads it, and every change is an `Action` applied
// through `Layout::apply_with_permissions`, which works on a copy and keeps it only when it is valid.
//
// Generic over the panel key `P`: any copyable value type with equality and std::hash. Keys are only
// ever compared for equality; their order in lists is what the layout stores. The program uses text
// keys (its panel ids), and that instantiation is compiled once in the library (see the extern
// declarations at the end); another key type includes "dock/detail/model_impl.hpp".
//
// Values are plain data and copies are deep. Copying, comparing and destroying a tree never recurse,
// so a tree of any depth, however it was built, is safe to handle; the operations that do recurse
// (the editing actions and locations) run only on layouts that passed `validate`, whose depth is at
// most `kMaxDepth`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv::docking::model {

// ---- Limits ---------------------------------------------------------------------------------------
// Each an inclusive maximum, checked by `Layout::validate`. They bound the work of every recursive
// operation and of drawing.
inline constexpr std::size_t kMaxFloating = 4096;     // floating windows in a layout
inline constexpr std::size_t kMaxDepth = 64;          // tree levels, the root being level 1
inline constexpr std::size_t kMaxNodes = 8192;        // splits, tab groups and stacks together
inline constexpr std::size_t kMaxGroupPanels = 4096;  // panels of one tab group, stack or window
inline constexpr std::size_t kMaxPanels = 4096;       // keys in the whole layout
inline constexpr float kMaxCoordinate = 1e6f;         // |x|, |y|, width, height of a window
inline constexpr float kMaxFixed = 1e6f;              // a FixedFirst or FixedSecond size
inline constexpr float kMaxHeight = 1e6f;             // a stack entry's height
// A ResizeSplit path of this many steps or more is refused: no valid tree is that deep.
inline constexpr std::size_t kMaxPath = 64;

// ---- Values ---------------------------------------------------------------------------------------

// x, y, width, height in points.
using Rect = std::array<float, 4>;

enum class SplitAxis : std::uint8_t {
  Horizontal,  // children side by side: first is the left one
  Vertical,    // children one above the other: first is the upper one
};

// How the length available to a split's children is shared.
struct SplitSize {
  enum class Kind : std::uint8_t {
    Ratio,        // the first child gets `value` times the available length (0 to 1)
    FixedFirst,   // the first child is `value` points long
    FixedSecond,  // the second child is `value` points long
  };
  Kind kind = Kind::Ratio;
  float value = 0.5f;

  static constexpr SplitSize ratio(float f) { return {Kind::Ratio, f}; }
  static constexpr SplitSize fixed_first(float f) { return {Kind::FixedFirst, f}; }
  static constexpr SplitSize fixed_second(float f) { return {Kind::FixedSecond, f}; }
  bool operator==(const SplitSize&) const = default;
};

// Left and Top put a new panel before the existing content, Right and Bottom after it; Left/Right make
// a horizontal split, Top/Bottom a vertical one. Center joins the existing group.
enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };

// Where a panel goes relative to an anchor panel.
template <typename P>
struct Placement {
  enum class Kind : std::uint8_t {
    Tab,    // join the anchor's group just before `before` (a member of that group), or at the end
    Split,  // a side zone splits the anchor's group; Center joins it directly after the anchor
  };
  Kind kind = Kind::Tab;
  std::optional<P> before;   // Tab only
  Zone zone = Zone::Center;  // Split only

  static Placement tab(std::optional<P> before = std::nullopt) { return {Kind::Tab, std::move(before), Zone::Center}; }
  static Placement split(Zone z) { return {Kind::Split, std::nullopt, z}; }
  bool is_side_split() const { return kind == Kind::Split && zone != Zone::Center; }

  // Only the field of the placement's kind counts.
  friend bool operator==(const Placement& a, const Placement& b) {
    if (a.kind != b.kind) return false;
    return a.kind == Kind::Tab ? a.before == b.before : a.zone == b.zone;
  }
};

template <typename P>
struct StackEntry {
  P panel{};
  bool open = true;             // expanded
  std::optional<float> height;  // points; none: automatic
  bool operator==(const StackEntry&) const = default;
};

template <typename P>
struct Floating {
  std::vector<P> panels;  // the window's tabs
  std::size_t active = 0;
  Rect rect{};
  bool operator==(const Floating&) const = default;
};

// An owned child of a split: a deep-copying box. A moved-from box holds nothing and reads as an empty
// tab group, so no walk ever meets a null child.
template <typename T>
class Box {
 public:
  Box() = default;
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) {
      Box copy(other);
      p_.swap(copy.p_);
    }
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    p_.swap(other.p_);
    return *this;
  }
  ~Box() = default;

  const T& operator*() const { return p_ ? *p_ : empty(); }
  const T* operator->() const { return &**this; }
  T& operator*() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  T* operator->() { return &**this; }
  bool holds() const { return p_ != nullptr; }

  // The tree's own destruction takes children out to free them without recursion.
  std::unique_ptr<T> release() { return std::move(p_); }
  void reset(std::unique_ptr<T> p) { p_ = std::move(p); }

  friend bool operator==(const Box& a, const Box& b) { return *a == *b; }

 private:
  static const T& empty() {
    static const T none;
    return none;
  }
  std::unique_ptr<T> p_;
};

template <typename P>
struct Node {
  struct Split {
    SplitAxis axis = SplitAxis::Horizontal;
    SplitSize size;
    Box<Node> first;
    Box<Node> second;
    bool operator==(const Split&) const = default;
  };
  struct Tabs {
    std::vector<P> panels;
    std::size_t active = 0;  // the visible tab
    bool operator==(const Tabs&) const = default;
  };
  // Panels shown one above the other, each collapsible.
  struct Stack {
    std::vector<StackEntry<P>> entries;
    bool operator==(const Stack&) const = default;
  };

  std::variant<Split, Tabs, Stack> value;

  Node() : value(Tabs{}) {}
  Node(Split s) : value(std::move(s)) {}
  Node(Tabs t) : value(std::move(t)) {}
  Node(Stack s) : value(std::move(s)) {}
  Node(const Node& other);
  Node(Node&& other) noexcept : value(std::move(other.value)) {}
  Node& operator=(const Node& other);
  Node& operator=(Node&& other) noexcept;
  ~Node();

  static Node split(SplitAxis axis, SplitSize size, Node first, Node second) {
    return Node(Split{axis, size, Box<Node>(std::move(first)), Box<Node>(std::move(second))});
  }
  static Node tabs(std::vector<P> panels, std::size_t active = 0) { return Node(Tabs{std::move(panels), active}); }
  static Node stack(std::vector<StackEntry<P>> entries) { return Node(Stack{std::move(entries)}); }

  const Split* if_split() const { return std::get_if<Split>(&value); }
  Split* if_split() { return std::get_if<Split>(&value); }
  const Tabs* if_tabs() const { return std::get_if<Tabs>(&value); }
  Tabs* if_tabs() { return std::get_if<Tabs>(&value); }
  const Stack* if_stack() const { return std::get_if<Stack>(&value); }
  Stack* if_stack() { return std::get_if<Stack>(&value); }

  // Deep and iterative.
  bool operator==(const Node& other) const;
};

// The remembered place of a closed panel.
template <typename P>
struct Location {
  // The open flag and height of the stack entry the panel was.
  using StackState = std::pair<bool, std::optional<float>>;

  std::optional<Rect> floating;      // the panel was in a floating window with this rectangle
  std::optional<P> anchor;           // a panel next to which it is reopened
  Placement<P> placement;            // relative to the anchor
  std::optional<SplitSize> size;     // the size of the split the panel formed on its own
  std::optional<StackState> stack;   // the panel was a stack entry in this state
  std::vector<P> sibling;            // every panel on the other side of that split; empty otherwise
  bool operator==(const Location&) const = default;
};

// What a panel allows, as the permission callback answers for it.
struct Permissions {
  bool movable = true;     // may be moved, opened elsewhere or floated
  bool floatable = true;   // may be put into a floating window
  bool closable = true;    // may be closed
  bool tab_target = true;  // other panels may join its group as tabs or entries
  bool operator==(const Permissions&) const = default;
};

// The error of every fallible model operation. It carries no text: callers word it for the user.
enum class DockError : std::uint8_t {
  TooLarge,          // a size limit is exceeded, or a split path of kMaxPath steps or more
  DuplicatePanel,    // a key occurs twice, or a panel that is present is restored
  PanelNotFound,     // the action's panel is not in the layout, or not where the action needs it
  AnchorNotFound,    // the anchor, the `before` panel or the split path leads nowhere usable
  ActiveOutOfRange,  // an active index is not below the number of panels
  InvalidNumber,     // a rectangle, size or height not finite or out of range; an empty window
  InvalidPlacement,  // the placement cannot be carried out
  NotPermitted,      // the permission callback refused
};

template <typename T = void>
using Result = std::expected<T, DockError>;

// One change of a layout.
template <typename P>
struct Action {
  // Take the panel from where it is and put it next to the anchor by the placement.
  struct Move {
    P panel{};
    P anchor{};
    Placement<P> placement;
    bool operator==(const Move&) const = default;
  };
  // Take the panel out and show it alone in a new floating window with this rectangle.
  struct Float {
    P panel{};
    Rect rect{};
    bool operator==(const Float&) const = default;
  };
  struct Close {
    P panel{};
    bool operator==(const Close&) const = default;
  };
  // Make the panel the visible tab of its group, or expand its stack entry.
  struct Activate {
    P panel{};
    bool operator==(const Activate&) const = default;
  };
  // Show a panel that is not in the layout as the last tab of the anchor's group (or activate it).
  struct Open {
    P panel{};
    std::optional<P> anchor;
    bool operator==(const Open&) const = default;
  };
  // Show a panel that is not in the layout next to the anchor (or move it there).
  struct OpenAt {
    P panel{};
    P anchor{};
    Placement<P> placement;
    bool operator==(const OpenAt&) const = default;
  };
  // Give the floating window holding the panel a new rectangle.
  struct MoveFloating {
    P panel{};
    Rect rect{};
    bool operator==(const MoveFloating&) const = default;
  };
  // Give the split the path leads to a new size: each step takes a split's first (false) or second
  // (true) child, starting at the root; an empty path names the root.
  struct ResizeSplit {
    std::vector<bool> path;
    SplitSize size;
    bool operator==(const ResizeSplit&) const = default;
  };
  struct SetStackOpen {
    P panel{};
    bool open = true;
    bool operator==(const SetStackOpen&) const = default;
  };
  // Set or clear the height of the panel's stack entry.
  struct ResizeStack {
    P panel{};
    std::optional<float> height;
    bool operator==(const ResizeStack&) const = default;
  };

  std::variant<Move, Float, Close, Activate, Open, OpenAt, MoveFloating, ResizeSplit, SetStackOpen, ResizeStack> value;

  template <typename V>
    requires std::is_constructible_v<decltype(value), V&&>
  Action(V&& v) : value(std::forward<V>(v)) {}
  Action() : value(Close{}) {}
  bool operator==(const Action&) const = default;
};

template <typename P>
struct Layout {
  using PermissionFn = std::function<Permissions(const P&)>;

  std::optional<Node<P>> root;      // none: nothing is docked
  std::vector<Floating<P>> floating;  // new windows are appended

  // ---- Queries (they never fail) ----
  // The keys: the tree in pre-order, then each floating window's panels in order. At most kMaxPanels
  // keys are collected and at most kMaxNodes tree nodes visited, so any layout is answered.
  std::vector<const P*> panels() const;
  // Whether the key is among `panels()`.
  bool contains(const P& key) const;
  // Whether one tab group, stack or floating window holds both keys.
  bool same_group(const P& a, const P& b) const;

  // The first problem in checking order (detail/validate_impl.hpp lists it), or success. Iterative,
  // with the depth and node count checked before a node's content is looked at.
  Result<> validate() const;

  // ---- Changes: validated, permitted, on a copy; on any error the layout is unchanged ----
  Result<> apply_with_permissions(const Action<P>& action, const PermissionFn& permissions);
  Result<> apply(const Action<P>& action);

  // ---- Remembered places ----
  Result<Location<P>> location(const P& panel) const;
  Result<> restore(const P& panel, const Location<P>& location);

  // ---- Unchecked steps the above are made of: no validation, no permissions, in place ----
  // The layout must have passed `validate`: these recurse into the tree, and may leave it changed in
  // part when they fail (the checked operations run them on a copy).
  Result<> apply_inner(const Action<P>& action);
  // Removes the panel, giving its entry (a tab becomes an open entry without height); the tree is
  // rebuilt without empty groups, and floating windows left empty are removed.
  std::optional<StackEntry<P>> take(const P& panel);
  // Puts an entry next to the anchor: the floating windows are searched first, then the tree.
  Result<> insert(StackEntry<P> entry, const P& anchor, const Placement<P>& placement);

  bool operator==(const Layout&) const = default;
};

// ---- Operations on nodes ----------------------------------------------------------------------------

// The first key of the subtree (a split's first child before its second); null when it holds none.
template <typename P>
const P* first_panel(const Node<P>& node);
// Every key of the subtree in pre-order, appended to `out`.
template <typename P>
void node_members(const Node<P>& node, std::vector<P>& out);
// The entry of `key` in a stack of the subtree, first child before second; tab groups yield none.
template <typename P>
StackEntry<P>* stack_entry_mut(Node<P>& node, const P& key);

// The Location of `key` within a tab group's or window's list; none when it is not there.
template <typename P>
std::optional<Location<P>> group_location(const std::vector<P>& panels, const P& key);
// The Location of `key` within a validated subtree; none when it is not there.
template <typename P>
std::optional<Location<P>> node_location(const Node<P>& node, const P& key);

// The float-window rectangle test of `Float`, `MoveFloating`, `restore` and validation.
bool rect_ok(const Rect& r);
// A split size's number: finite, not negative (-0 passes), at most 1 for a ratio or kMaxFixed.
bool size_ok(const SplitSize& s);
// A stack height: finite, not negative, at most kMaxHeight.
bool height_ok(float h);

// ---- The program's instantiation ----------------------------------------------------------------------

extern template struct Node<std::string>;
extern template struct Layout<std::string>;
extern template const std::string* first_panel(const Node<std::string>&);
extern template void node_members(const Node<std::string>&, std::vector<std::string>&);
extern template StackEntry<std::string>* stack_entry_mut(Node<std::string>&, const std::string&);
extern template std::optional<Location<std::string>> group_location(const std::vector<std::string>&,
                                                                    const std::string&);
extern template std::optional<Location<std::string>> node_location(const Node<std::string>&, const std::string&);

}  // namespace qv::docking::model
