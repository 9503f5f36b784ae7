#pragma once
// The toolkit as the dock surface sees it. The surface draws with Dear ImGui into the host's current
// toolkit window, but the toolkit leaves out what the surface needs beyond drawing and hit testing:
// the frame's input as one ordered list (keys consumed so that later widgets and shortcuts never see
// them), accessibility nodes and requests, typed memory per id (the toolkit's own storage holds only
// scalars), the screen's content rectangle and the interface's style. The host supplies those through
// `Host`: the program fills it from its interface context, the tests from a scripted frame.
//
// Nothing here names a toolkit type: the toolkit's context is an opaque pointer, widget ids are the
// toolkit's 32-bit ids, and a font is a handle into the host's font atlas.
//
// Everything belongs to the interface thread and lives for one frame, except what the host keeps in
// `Memory`.
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "dock/geometry.hpp"

struct ImGuiContext;

namespace qv::docking {

// The toolkit's widget id.
using WidgetId = std::uint32_t;

// The id of `text` under `parent`, and of a key's bytes under that: the same each frame, distinct per
// text and key. The dock derives every id it uses from its own this way.
WidgetId child_id(WidgetId parent, std::string_view text);
WidgetId bytes_id(WidgetId parent, const void* data, std::size_t size);
template <typename P>
WidgetId key_id(WidgetId parent, std::string_view text, const P& key) {
  const WidgetId base = child_id(parent, text);
  if constexpr (std::is_convertible_v<const P&, std::string_view>) {
    const std::string_view bytes = key;
    return bytes_id(base, bytes.data(), bytes.size());
  } else {
    const std::size_t h = std::hash<P>{}(key);
    return bytes_id(base, &h, sizeof h);
  }
}
// The id of a split path (false: first child) under `text`.
WidgetId path_id(WidgetId parent, std::string_view text, const std::vector<bool>& path);

// A font of the host's atlas (opaque; null: the toolkit's current font) drawn at `size` points.
struct FontHandle {
  const void* font = nullptr;
  float size = 12.0f;
  friend bool operator==(const FontHandle&, const FontHandle&) = default;
};

// Text the host has laid out for one line (in visual order, right-to-left runs already turned), with
// its colour. The surface measures and paints it as it stands.
struct RichText {
  std::string text;
  Color color;
  // The text is in display order and reads from the right (a right-to-left name): a cut keeps its
  // right end, where it begins.
  bool right_to_left = false;
};

// ---- The host's seams ---------------------------------------------------------------------------------

enum class Key : std::uint8_t { Escape, Enter, Space, ArrowLeft, ArrowRight, ArrowUp, ArrowDown };

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;
  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The primary pointer in this frame. `pos` is the latest position (kept when the pointer left the
// window in a frame that also pressed or released), not where the held button went down.
struct PointerInput {
  std::optional<Pos2> pos;
  Vec2 delta;  // movement in this frame
  bool primary_down = false;
  bool primary_pressed = false;   // a press event in this frame
  bool primary_released = false;  // a release event in this frame
};

enum class CursorShape : std::uint8_t { Default, ResizeHorizontal, ResizeVertical, ResizeNwSe, Grab, Grabbing };

enum class AccessRole : std::uint8_t { Button, Checkbox, Tab, Splitter, Generic };
enum class Orientation : std::uint8_t { Horizontal, Vertical };

// One widget as accessibility sees it.
struct AccessNode {
  WidgetId id = 0;
  AccessRole role = AccessRole::Generic;
  std::string label;
  Rect rect;
  bool enabled = true;
  std::optional<bool> selected;
  std::optional<bool> checked;
  std::optional<double> value;
  std::optional<std::pair<double, double>> range;  // minimum and maximum
  std::optional<double> step;
  std::optional<Orientation> orientation;
  bool accepts_increment = false;  // increment and decrement requests
  bool accepts_set_value = false;
};

struct AccessRequest {
  enum class Kind : std::uint8_t { Increment, Decrement, SetValue };
  Kind kind = Kind::Increment;
  double value = 0.0;  // SetValue only
};

// Values kept between frames under an id, of any copyable type (one value per id). They are temporary:
// the host may forget them all at any time (the surface then starts afresh).
class Memory {
 public:
  virtual ~Memory() = default;
  virtual std::any* find(WidgetId id) = 0;
  virtual void insert(WidgetId id, std::any value) = 0;
  virtual void remove(WidgetId id) = 0;

  // The value under `id` if it is a T, else null.
  template <typename T>
  T* get(WidgetId id) {
    std::any* a = find(id);
    return a == nullptr ? nullptr : std::any_cast<T>(a);
  }
};

// The interface's style, as the host's theme sets it, from which `DockStyle::from_ui` takes its look.
struct ToolkitStyle {
  FontHandle proportional;       // the proportional family (the surface picks its own size)
  Stroke noninteractive_stroke;  // the border of non-interactive widgets
  Color panel_fill;
  Color extreme_bg;              // the darkest background (text fields)
  Color active_fill;             // the fill of an active widget
  Color noninteractive_text;     // the text colour of non-interactive widgets
  std::optional<Color> override_text_color;
  std::optional<Color> weak_text_color;
  float weak_text_alpha = 0.6f;  // the weak text colour, when none is set: the text colour times this
  Stroke selection_stroke;
};

class Host {
 public:
  virtual ~Host() = default;

  // ---- Input of this frame ----
  virtual const PointerInput& pointer() const = 0;
  // Whether the application window has keyboard focus.
  virtual bool window_focused() const = 0;
  // Whether the frame holds a press of `key` with exactly `modifiers` that nothing consumed yet.
  virtual bool key_pressed(Key key, Modifiers modifiers) const = 0;
  // Takes every such press out of the frame's input (later widgets and shortcuts see none); whether
  // there was one. However often the key was pressed in the frame, it counts once.
  virtual bool consume_key(Key key, Modifiers modifiers) = 0;
  // The scale of the current layer's transform (1 without one).
  virtual float layer_scale() const { return 1.0f; }
  // The screen's content rectangle (floating windows and float previews stay inside it).
  virtual Rect content_rect() const = 0;
  virtual void set_cursor(CursorShape shape) { (void)shape; }

  // ---- Look ----
  virtual const ToolkitStyle& style() const = 0;

  // ---- Accessibility ----
  virtual void access_node(AccessNode node) { (void)node; }
  // The requests addressed to `id` since the last call, taken.
  virtual std::vector<AccessRequest> take_access_requests(WidgetId id) {
    (void)id;
    return {};
  }

  // ---- Keyboard focus ----
  // The widget with the surface's keyboard focus (request_focus), as it is drawn in this frame: `held`,
  // it still has the focus, and the keys it does not take are no one else's, as a text field's are (the
  // host keeps them from its other widgets, its shortcuts and its content); not held, it has just given
  // the focus up. The surface takes only the keys its widgets act on (Enter, Space, the arrows, the
  // Escape that gives the focus up); the default leaves the rest to whoever reads them next.
  virtual void hold_keyboard(WidgetId id, bool held) {
    (void)id;
    (void)held;
  }

  // ---- Memory ----
  virtual Memory& memory() = 0;

  // ---- Rows and scrolling ----
  // Whether the interface's rows read from the right (a right-to-left language): the menus' buttons
  // then have their text at the right.
  virtual bool rows_from_right() const { return false; }
  // Begins the toolkit's child window `id`, `size` large, in the current window, scrolling what it
  // holds; ended with the toolkit's EndChild whatever it returns. The host places its scrollbar (one
  // whose rows read from the right at their start, the left); the default is the toolkit's own, at the
  // right.
  virtual bool begin_scrolling_child(WidgetId id, Vec2 size);
  // Begins the toolkit's popup `id` with the toolkit's window flags `flags` while it is open (ended
  // with EndPopup when it returns true), its scrollbar placed as begin_scrolling_child's.
  virtual bool begin_scrolling_popup(WidgetId id, int flags);
  // In the current menu, a row showing `text` in `font` that opens a submenu, and while it is open the
  // submenu with `content` drawn inside it; whether it is open. The row is the last item when it
  // returns. The host draws it as its own menus' submenus (with rows that read from the right, the
  // text at the right and the submenu opening to the left); the default is the toolkit's menu row.
  virtual bool submenu(WidgetId id, const RichText& text, const FontHandle& font, const std::function<void()>& content);

  // ---- Hover texts ----
  // Shows `text` (in reading order, not display order) as the hover text of the item under the
  // pointer, this frame, as the host shows its own; the default is the toolkit's tooltip.
  virtual void hover_text(std::string_view text);
};

// ---- Drawing and widgets --------------------------------------------------------------------------------

// Paints into the current toolkit window's draw list (or the layer above every window), clipped to
// `clip`. Colours are premultiplied; they are turned into the toolkit's straight alpha here and
// nowhere else.
class Painter {
 public:
  Painter(void* draw_list, Rect clip) : list_(draw_list), clip_(clip) {}
  const Rect& clip() const { return clip_; }
  // The same draw list clipped to the intersection with `r`.
  Painter clipped(const Rect& r) const { return Painter(list_, clip_.intersect(r)); }

  // Square corners, no stroke.
  void rect_filled(const Rect& r, Color c) const;
  // An outline lying wholly inside `r`, square corners, as four bands that never overlap (so a
  // translucent stroke is even). A stroke width that is not above 0 draws nothing; one wider than
  // half the rectangle fills it.
  void rect_stroke_inside(const Rect& r, const Stroke& s) const;
  void line(Pos2 a, Pos2 b, const Stroke& s) const;
  // One line of text with its top-left corner at `pos`.
  void text(Pos2 pos, const FontHandle& font, std::string_view text, Color c) const;
  // The text centred on the rectangle's centre.
  void text_centred(const Rect& r, const FontHandle& font, const RichText& t) const;

 private:
  void* list_;
  Rect clip_;
};

// The size of one line of text in a font.
Vec2 text_size(const FontHandle& font, std::string_view text);
// The text as it fits in `width`: whole when it fits, else its longest start (whole UTF-8 sequences)
// that fits with "…" after it, so that a narrow tab keeps the start of its name readable. A text in
// display order that reads from the right (`from_right`) keeps its longest end instead, with "…"
// before it, and is never cut before a combining mark.
std::string fit_text(const FontHandle& font, std::string_view text, float width, bool from_right = false);
// The names of a strip of tabs as they fit their widths (`widths[i]` for `texts[i]`): each as fit_text
// cuts it, except that different names whose cuts read alike ("Stili di…" for "Stili di paragrafo"
// and "Stili di carattere") show instead what follows the words they all share: after "…" where that
// fits ("…paragrafo"), else cut as fit_text cuts it ("paragr…"): tabs that read alike cannot be told
// apart. Names that share no whole word, and right-to-left names, keep fit_text's cut.
std::vector<std::string> fit_tab_texts(const FontHandle& font, std::span<const RichText> texts, std::span<const float> widths);
// The shorter names the tabs of one strip go by where the strip is short of room: a name that shares a
// part saying nothing of either with another tab's different name loses it, whether a leading run of
// whole words ("caractère" and "paragraphe" for "Styles de caractère" and "Styles de paragraphe") or, in
// names written without spaces, an ending ("段落…" and "文字…" for "段落スタイル" and "文字スタイル").
// Empty for a name without such a partner and for a right-to-left name.
std::vector<std::string> told_apart_names(std::span<const RichText> texts);

// What a widget senses.
enum class Sense : std::uint8_t { None = 0, Click = 1, Drag = 2, Focus = 4 };
constexpr Sense operator|(Sense a, Sense b) { return Sense(std::uint8_t(a) | std::uint8_t(b)); }
constexpr bool has(Sense s, Sense bit) { return (std::uint8_t(s) & std::uint8_t(bit)) != 0; }

// How a widget answered in this frame.
struct Response {
  WidgetId id = 0;
  Rect rect;             // the widget's rectangle (its hit area may be smaller)
  bool enabled = false;  // it took input
  bool hovered = false;
  bool clicked = false;  // a primary click that was not a drag, or activation by Enter or Space
  bool secondary_clicked = false;
  bool drag_started = false;
  bool dragged = false;  // the pointer moves it; also in the frame it started
  bool drag_stopped = false;
  bool has_focus = false;  // it holds keyboard focus
  bool changed = false;    // its value changed (the caller says so)
  // The pointer's movement in this frame while dragged; in the frame the drag starts, its movement
  // since the press, so that what follows the pointer does not lag behind it by the drag threshold.
  Vec2 drag_delta;
};

// The dock's view of the toolkit in one frame: the toolkit's context and the host. It draws into the
// toolkit window current when it is used.
class Ui {
 public:
  Ui(ImGuiContext* context, Host& host) : context_(context), host_(&host) {}

  ImGuiContext* context() const { return context_; }
  Host& host() const { return *host_; }
  // Makes the context the toolkit's current one; every entry point of the surface calls it first.
  void make_current() const;

  // The current window's clip rectangle, its next item position and the room left in it.
  Rect clip_rect() const;
  Pos2 cursor() const;
  Rect available_rect() const;
  // Whether widgets here take input (not inside a disabled block).
  bool enabled() const;

  // Painters for the current window and for the layer above every window.
  Painter painter() const;
  Painter foreground() const;

 private:
  ImGuiContext* context_;
  Host* host_;
};

// A widget over `rect` sensing `sense` over `hit` (its hit area, clipped by the caller): a click is a
// primary press and release on it that did not become a drag (the toolkit's drag threshold), or Enter
// or Space while it has focus and senses clicks. The pointer's press on it does not move keyboard
// focus; `request_focus` does. A widget with focus holds the keyboard (Host::hold_keyboard) until
// Escape, taken, gives the focus up, unless the pointer holds a widget then (the Escape is the drag's). A widget `over_children` takes the pointer also where a child region
// of the current window lies above it (a splitter's margin over the bodies beside it, a window's
// corner grip over its body), unless a widget of that region under the pointer came first.
Response interact(Ui& ui, WidgetId id, const Rect& rect, const Rect& hit, Sense sense, bool over_children = false);
// Describes a widget to accessibility as a plain node of `role` (a button, a checkbox with its state).
void access_widget(Ui& ui, WidgetId id, AccessRole role, std::string_view label, const Rect& rect, bool enabled,
                   std::optional<bool> checked = std::nullopt);
// Gives the widget keyboard focus. The surface keeps it (in the host's memory) apart from the
// toolkit's keyboard navigation; it ends with a primary press anywhere but on the widget, a frame
// that does not draw it, or Escape.
void request_focus(Ui& ui, WidgetId id);
// The widget the toolkit's pointer is holding (pressing or dragging), 0 for none; and letting it go.
WidgetId held_widget(Ui& ui);
void release_held_widget(Ui& ui);

// ---- Regions and areas ----------------------------------------------------------------------------------

// Claims `rect` in the current window as laid-out content (what the window lays out next goes below
// it) and, for an id other than 0, senses hover over it (an id of 0 leaves a click there to the
// toolkit, which raises the window on it).
Response allocate(Ui& ui, WidgetId id, const Rect& rect);

// A child region over `rect`: a toolkit child window of the current one whose content starts at
// rect.min and is clipped to `rect` within the current clip rectangle. Drawing and widgets between the
// two calls go into it; `end_child` always follows.
void begin_child(Ui& ui, WidgetId id, const Rect& rect);
void end_child(Ui& ui);
// Whether the pointer lies over `r` in the current window or a child region of it, with no other
// window above it there.
bool pointer_over(Ui& ui, const Rect& r);

// Free-floating areas: toolkit windows of their own at fixed positions, above the host's, stacked in
// the toolkit's order (a click on one raises it). Each is named by its id alone, so the toolkit keeps
// one window per distinct id however often areas come and go.

// The place of each area in the toolkit's stacking order, back to front (comparable among them only),
// or kNoPlace for an area that was not shown in the last frame. Called before any of them is shown.
inline constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
std::vector<std::size_t> area_places(Ui& ui, std::span<const WidgetId> areas);
// Shows the area over `rect` (the toolkit neither moves nor resizes it) and makes it current;
// `end_area` always follows. Its content origin is rect.min rounded down to whole points.
void begin_area(Ui& ui, WidgetId area, const Rect& rect);
void end_area(Ui& ui);
// Puts the current area in front of every other window.
void raise_area(Ui& ui);

}  // namespace qv::docking
