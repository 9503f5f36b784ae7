#pragma once
// The dock surface: the widget that draws a docking layout into the toolkit's frame and turns the
// user's drags, clicks, keys and menu choices into actions. It never changes the layout it is given:
// each frame's `DockOutput` lists the actions, which the host applies with
// `Layout::apply_with_permissions` before the next frame. The host supplies panel contents, titles,
// permissions and size limits through callbacks and `DockContent`, so the surface knows nothing of
// what a panel is.
//
// The host calls `DockArea::show_customized` once a frame. This header holds the values that cross
// that boundary, the surface's look, and the `Renderer` that carries one frame's state through its
// passes, in this order: the docked tree (splits with their handles, stacks, tab groups with their
// strips, tabs, tab menus and overflow lists, the panels' bodies), the floating windows (each in a
// toolkit area of its own, with a grip that moves it and one that resizes it), the window drag, and
// the panel drag with its preview and drop. Drawing registers the drop targets and the draggable
// widgets of the frame. Between frames only three entries of the host's memory survive, under ids
// derived from the dock id: the panel drag ("drag"), the window drag ("group-drag") and the widgets
// the surface created in the last frame ("owned-interactions").
//
// Generic over the panel key P like the model; the program's text keys are compiled once in the
// library, another key type includes "dock/detail/surface_impl.hpp".
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dock/geometry.hpp"
#include "dock/model.hpp"
#include "dock/targets.hpp"
#include "dock/ui.hpp"

namespace qv::docking {

using model::Permissions;

// The most draggable widgets one frame records (each once).
inline constexpr std::size_t kMaxInteractions = 32768;

// The surface's look. `from_ui` takes it from the interface's style; the host may change any field.
// A panel's least and greatest size, in points.
struct SizeLimits {
  float min_width = 0.0f;
  float min_height = 0.0f;
  float max_width = 1e6f;
  float max_height = 1e6f;
  friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

struct DockStyle {
  FontHandle font;  // tab titles, stack header glyphs, the overflow glyph
  // The labels are views of text that outlives every frame (literals, a translation table's rows):
  // the host sets them each frame without copying.
  std::string_view float_label = "Float panel";
  std::string_view close_label = "Close panel";
  std::string_view group_label = "Move to group";
  std::string_view panels_label = "Panels";                    // the overflow button, for accessibility
  std::string_view resize_label = "Resize panels";             // splitter handles, for accessibility
  std::string_view window_resize_label = "Resize panel window";
  Stroke border;  // the outline of every tab group
  float header_height = 26.0f;
  float splitter_width = 4.0f;
  float min_panel_size = 40.0f;  // a group's least width and height; a stack entry's default weight
  // The size of a panel floated out of a group (dropped over nothing, or Float from its menu): the
  // group's, within these limits. A group as tall as the window floats as tall as the window else.
  SizeLimits float_limits;
  Color body_fill;
  Color header_fill;     // the tab strip and idle tabs
  Color highlight_fill;  // the active or hovered tab
  Color text_color;
  Color weak_text_color;  // inactive tab titles
  Color accent;           // drop previews, the insertion marker, splitter highlights, grips

  // The proportional font at 12 points; the border of non-interactive widgets; the panel fill, the
  // darkest background and the active widgets' fill; the text colour (its override when set), the weak
  // text colour (its own when set, else the text colour times the weak-text alpha); the selection
  // stroke's colour as the accent.
  static DockStyle from_ui(const Ui& ui);
};

// What one frame of the surface did.
template <typename P>
struct DockOutput {
  std::vector<model::Action<P>> actions;  // in the order the passes made them
  std::optional<P> focused;               // the last panel the user turned to this frame
  std::optional<P> dragging_window;       // the first panel of the floating window moved by its grip
  std::optional<std::pair<P, Pos2>> window_dropped;  // a window whose grip drag ended, and where
  // Set only when the layout or the style kept anything from being drawn; a refused drop is not an
  // error, it reports nothing.
  std::optional<model::DockError> error;
};

// The host's side of the surface.
template <typename P>
class DockContent {
 public:
  virtual ~DockContent() = default;
  // Draws the body of a visible panel or open stack entry.
  virtual void body(Ui& ui, const P& panel) = 0;
  // The text of a tab or menu entry: the title laid out for one line, in `color`.
  virtual RichText label(Ui& ui, const P& panel, std::string_view title, const FontHandle& font, Color color) {
    (void)ui;
    (void)panel;
    (void)font;
    return {std::string(title), color};
  }
  // The text of one of the tab menu's own items (a label of the style).
  virtual RichText action_label(Ui& ui, std::string_view text, const FontHandle& font, Color color) {
    (void)ui;
    (void)font;
    return {std::string(text), color};
  }
  // The host's own items, first in a tab's context menu.
  virtual void panel_menu(Ui& ui, const P& panel) {
    (void)ui;
    (void)panel;
  }
  // The width to keep at the end of a group's tab strip (its right end, or its left when the host's
  // rows read from the right), and what to draw there.
  virtual float group_header_width(std::span<const P> panels, const P& visible, bool floating) {
    (void)panels;
    (void)visible;
    (void)floating;
    return 0.0f;
  }
  virtual void group_header(Ui& ui, std::span<const P> panels, const P& visible, bool floating) {
    (void)ui;
    (void)panels;
    (void)visible;
    (void)floating;
  }
};

// The widget value the host builds for one frame.
template <typename P>
struct DockArea {
  std::vector<Rect> blocked;  // no drop is offered or accepted over these (what the host draws above)
  std::optional<P> focus;     // a panel to raise: its floating window comes up, its tab gets focus
  WidgetId id = 0;            // every id the surface uses derives from it

  using LabelFn = std::function<std::string(const P&)>;
  using PermissionFn = typename model::Layout<P>::PermissionFn;
  using LimitsFn = std::function<SizeLimits(const P&)>;

  // One frame of the surface: the docked tree drawn into the room left in the current toolkit window
  // (its corners rounded to 1/32 point), the floating windows above it, then the window drag and the
  // panel drag finished or continued. `layout` is only read; the actions of the frame come back to be
  // applied before the next. A layout that fails validation, a style number out of range (a font or
  // header height not in (0, 4096]; a splitter width, least panel size or border width negative, not
  // finite or over 4096) or an unusable room draws nothing, takes no room, ends any drag of this dock
  // and comes back as the output's error. An empty permission callback grants everything; the
  // label callback gives the panels' titles, the limits callback their sizes.
  DockOutput<P> show_customized(Ui& ui, const model::Layout<P>& layout, const DockStyle& style, const LabelFn& label,
                                const PermissionFn& permissions, const LimitsFn& limits,
                                DockContent<P>& content) const;
};

// A floating window being moved by the grip in its tab strip, kept in the host's memory under the dock
// id and "group-drag". The window is found again by its first panel each frame.
template <typename P>
struct GroupDrag {
  P panel{};               // the window's first panel
  model::Rect start_rect{};  // its rectangle in the layout when the move began: where Escape puts it back
};

// The widgets the surface created, each once, at most kMaxInteractions; kept in memory between frames
// so that `cancel_drag` can tell a toolkit drag of the dock's from another.
struct OwnedInteractions {
  std::vector<WidgetId> ids;
  std::unordered_set<WidgetId> set;
  // Whether it was added (not already there, and room left).
  bool add(WidgetId id);
  bool contains(WidgetId id) const { return set.contains(id); }
};

// The memory ids of a dock's state.
WidgetId drag_memory_id(WidgetId dock);
WidgetId group_drag_memory_id(WidgetId dock);
WidgetId owned_memory_id(WidgetId dock);

// Starts dragging `panel` from `source` (its whole group or stack entry) at the pointer, replacing an
// earlier drag of this dock. False, storing nothing, without a finite pointer position or for a source
// that is not usable.
template <typename P>
bool begin_drag(Ui& ui, WidgetId dock, P panel, const Rect& source);

// Forgets the dock's panel drag, window drag and owned widgets, and lets go of the toolkit's drag when
// the widget it holds is one of them. Whether anything of the dock's was going on.
bool cancel_drag(Ui& ui, WidgetId dock);

// One frame's drawing state; it lives for one call and holds references to the host's layout, style
// and content, which must outlive it (the callbacks it copies).
template <typename P>
class Renderer {
 public:
  using LabelFn = std::function<std::string(const P&)>;
  using PermissionFn = typename model::Layout<P>::PermissionFn;
  using LimitsFn = std::function<SizeLimits(const P&)>;

  // An empty permission callback grants everything; an empty label callback gives empty titles.
  Renderer(const DockArea<P>& area, const model::Layout<P>& layout, const DockStyle& style, const LabelFn& label,
           const PermissionFn& permissions, const LimitsFn& limits, DockContent<P>& content);

  std::vector<Rect> blocked;
  std::vector<DropTarget<P>> targets;  // registered while drawing, in drawing order
  std::vector<WidgetId> interactions;  // the draggable widgets of this frame, each once
  DockOutput<P> output;
  std::optional<P> focus;
  WidgetId id = 0;
  const DockStyle& style;
  const model::Layout<P>& layout;
  DockContent<P>& content;

  Permissions permissions(const P& panel) const { return permissions_(panel); }
  std::string title(const P& panel) const { return label_ ? label_(panel) : std::string(); }
  SizeLimits limits(const P& panel) const { return limits_ ? limits_(panel) : SizeLimits{}; }

  // Records a draggable widget: in `interactions` and in the owned list in memory, each once and no
  // more than kMaxInteractions.
  void register_interaction(Ui& ui, WidgetId widget);

  // One tab of `panel` over `rect` (active: the visible tab, or an open stack entry), dragged from
  // `source` (its whole group or stack entry): a click activates the panel, a drag of a movable panel
  // begins a panel drag, a secondary click opens the tab menu (float, move to group, close). The name
  // shows as `shown` where the strip has laid out its label in the tab's colour and fitted it beside
  // its neighbours (fit_tab_texts), else as fit_text cuts the label to the tab.
  Response tab(Ui& ui, const P& panel, Rect rect, bool active, const Rect& source, const RichText* shown = nullptr);
  // A menu button labelled with the panel's title.
  Response menu_label(Ui& ui, const P& panel);

  // The floating window a group is drawn in: its first panel names it in the actions of its grips.
  struct WindowFrame {
    const P* first = nullptr;
    model::Rect stored{};  // its rectangle in the layout (the drawn one may be limited and clamped)
  };

  // Draws a subtree into `rect`, its split path (false: a split's first child) being `path`: splits
  // with a splitter handle, tab groups, stacks of collapsible entries with resize strips between open
  // ones. A rectangle that is not usable draws nothing.
  void node(Ui& ui, const model::Node<P>& node, const Rect& rect, const std::vector<bool>& path);
  // A tab group: its strip (tabs fitted to the room beside what the host asks for, an overflow
  // button and list for the rest; in a floating window a grip first that moves it), the visible
  // panel's body, its drop target and its border. The strip runs from the left, or from the right
  // when the host's rows read from the right (rows_from_right). An `active` index not below the number of panels
  // draws nothing; one panel whose permissions are all off has no strip.
  void group(Ui& ui, std::span<const P> panels, std::size_t active, const Rect& rect,
             const WindowFrame* window = nullptr);
  // A panel's body: filled, then drawn by the host in a child region clipped to `rect`; a primary
  // press on it makes the panel the focused one.
  void contents(Ui& ui, const P& panel, const Rect& rect);
  // The least and greatest size of a subtree (a group's include its strip), each in [0, kMaxExtent];
  // a limit the host gives that is not a number is passed over.
  SizeLimits node_limits(const model::Node<P>& node) const;
  // Those of a tab group of these panels.
  SizeLimits group_limits(std::span<const P> panels) const;

  // The floating windows, back to front as the toolkit stacks them (windows it has not seen yet
  // last, in layout order), each limited to its panels' sizes and clamped into the screen (the layout
  // keeps its own rectangle until a move or resize reports a new one), in an area of its own holding
  // its group and a resize grip. The window holding `focus` comes to the front. Nothing without a
  // usable screen rectangle.
  void floating(Ui& ui);
  // The window drag pass: Escape or the window losing focus put the window back where the move began;
  // a release ends it where it is (`window_dropped`); while the button is held it goes on
  // (`dragging_window`). A window that lost the panel, or holds one that may not move, drops it.
  void finish_group_drag(Ui& ui);

  // The panel drag pass, after every target of the frame is registered: while the button is held the
  // drop under the pointer is previewed; on release the drop (a move, or a float over nothing) is
  // tried on a copy of the layout and reported only when it succeeds. Escape (consumed), the window
  // losing focus, the panel leaving the layout or the button state lost end the drag with nothing.
  void finish_drag(Ui& ui);

 private:
  void draw_node(Ui& ui, const model::Node<P>& node, const Rect& rect);
  void draw_split(Ui& ui, const typename model::Node<P>::Split& split, const Rect& rect);
  void draw_stack(Ui& ui, const typename model::Node<P>::Stack& stack, const Rect& rect);
  void overflow(Ui& ui, std::span<const P> panels, const P& visible, const Rect& rect,
                const std::vector<std::size_t>& hidden);
  void move_handle(Ui& ui, std::span<const P> panels, const Rect& group_rect, const Rect& strip,
                   const WindowFrame& window);
  void window_body(Ui& ui, const model::Floating<P>& window, WidgetId area, const Rect& rect, const SizeLimits& limits);
  bool has_strip(std::span<const P> panels) const;
  template <typename ChildLimits>
  SizeLimits limits_with(const model::Node<P>& node, const ChildLimits& child) const;
  SizeLimits cached_limits(const model::Node<P>& node);
  Response menu_entry(Ui& ui, const P& panel, float* natural_width);
  void tab_menu(Ui& ui, const P& panel, WidgetId tab_id, const Permissions& perms, const Rect& source);
  bool in_floating_window(const P& panel) const;

  LabelFn label_;
  PermissionFn permissions_;
  LimitsFn limits_;
  std::unordered_set<WidgetId> interaction_set_;
  std::vector<bool> path_;  // of the node being drawn
  // The limits of the layout's nodes, each computed once a frame (splits ask for their children's at
  // every level, which would be quadratic in the depth).
  std::unordered_map<const model::Node<P>*, SizeLimits> limits_memo_;
};

// ---- The program's instantiation ------------------------------------------------------------------------

extern template struct DockArea<std::string>;
extern template class Renderer<std::string>;
extern template bool begin_drag(Ui&, WidgetId, std::string, const Rect&);

}  // namespace qv::docking
