#pragma once
// Inside the context: the Dear ImGui context it drives, the feed of raw input into the toolkit's input
// state, hooks, output and repaint bookkeeping. Seen by the ui module's own sources and the adapter.
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kit/context.hpp"
#include "kit/detail/fonts_impl.hpp"

struct ImGuiWindow;

namespace qv::ui::detail {

// Shared by the context and every RepaintHandle; the adapter installs the wake function (which must
// be safe from any thread) and clears it under the lock before the window goes away.
struct RepaintState {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::optional<Clock::time_point> due;  // the earliest frame asked for
  std::function<void()> wake;            // wakes the event loop; empty once closed
  bool closed = false;
  bool between_frames = false;           // App::between_frames asked for

  void request(Clock::duration after);
  // The earliest due time, cleared.
  std::optional<Clock::time_point> take_due();
  void request_between_frames();
  // Whether App::between_frames was asked for since the last take; `take` clears it.
  bool between_frames_asked(bool take);
};

// The toolkit's key and button state lags the event list where it cannot hold two changes of one key
// or button in a frame (it keeps states, not events): those wait for the next frame. The feed keeps
// the waiting events, bounded.
class InputFeed {
 public:
  // Applies the frame's events to the toolkit's input state, after what waited from before; events
  // that would change a key or button a second time in this frame wait for the next one.
  void feed(ImGuiIO& io, const std::vector<Event>& events, const Modifiers& modifiers);
  bool pending() const { return !waiting_.empty(); }
  std::size_t waiting() const { return waiting_.size(); }
  // Whether the event at this position of the last fed frame's list waits for a later frame.
  bool held(std::size_t position) const;
  // Drops the waiting events that came at these positions of the last fed frame's list.
  void forget(std::span<const std::size_t> positions);

  // Past this many waiting events only the last change of each key and button is kept (text always),
  // so the backlog goes in with the next frame.
  static constexpr std::size_t kMaxWaiting = 512;

 private:
  struct Waiting {
    Event event;
    std::size_t position = kCarried;  // in the list of the frame it came with, while that frame lasts
  };
  static constexpr std::size_t kCarried = static_cast<std::size_t>(-1);
  std::deque<Waiting> waiting_;
};

// How many of these events, in order, one pass takes: up to the first that must wait for the next
// pass, which is a second change of a button, a second press of a key, a movement or keyboard input
// after a button change, or a button change after keyboard input. So the interface's own input state and the
// toolkit's see each press and release in a frame of its own, where it happened, and typing and
// clicking in the order they came.
std::size_t frame_batch_end(const std::vector<Event>& events);

// Maps the interface's keys onto the toolkit's key array (their own index) and back.
int toolkit_key_index(Key key);

class ContextImpl {
 public:
  explicit ContextImpl(ContextOptions options);
  ~ContextImpl();

  // Makes this context the toolkit's current one (each call into the toolkit needs it).
  void make_current() const { ImGui::SetCurrentContext(imgui); }

  Context* owner = nullptr;
  ContextOptions options;
  Fonts fonts;
  ImGuiContext* imgui = nullptr;
  InputState input;
  InputFeed feed;
  // Events of the window system held for the next pass: each pass takes them in order up to the
  // first that must wait (frame_batch_end).
  std::vector<Event> held_input;
  // For each event left in the frame's list after key events were taken out of it, its place in the
  // list as the frame brought it; empty while nothing was taken.
  std::vector<std::size_t> event_origin;
  Memory memory;
  Style style;
  PlatformOutput output;
  std::vector<ViewportCommand> viewport_commands;
  std::vector<std::pair<std::string, std::function<void(Context&)>>> end_pass_hooks;
  std::shared_ptr<RepaintState> repaint = std::make_shared<RepaintState>();
  std::optional<double> repaint_after;  // asked for in this pass
  bool next_pass_asked = false;         // the last pass's output asked for the next at once
  float zoom = 1.0f;
  float pending_zoom = 1.0f;
  bool in_pass = false;
  std::uint64_t frame_nr = 0;
  bool recording = false;
  std::vector<WidgetRecord> widgets, last_widgets;
  // Set by tests: the interface's own widgets draw into it instead of the toolkit's draw lists.
  Painter* widget_recorder = nullptr;
  std::string clipboard_buffer;  // what the toolkit's paste reads points into
  // Set by the adapter: called right after the fonts were baked again, before the pass draws with
  // them (the graphics layer uploads the atlas here).
  std::function<void(FontsImpl&)> on_fonts_baked;
  // Set by the adapter: the draw callback that switches blending to premultiplied alpha.
  ImDrawCallback premultiplied_blend = nullptr;
  // Set by the adapter: the draw callback after which a flat fill is drawn with its vertices' colour
  // alone, not sampling the font atlas, until the renderer's reset (see detail::fill_plain).
  ImDrawCallback plain_fill = nullptr;
  // Set by an adapter that keeps drawn layers in an offscreen picture: the two draw callbacks that
  // open and close such a run of commands (see DrawListPainter::begin_cached_layers). Both are no-ops
  // when called; the adapter finds them by address before it renders.
  ImDrawCallback cached_layers_begin = nullptr;
  ImDrawCallback cached_layers_end = nullptr;
  // Set by the same adapter: the draw callback that marks the point of a frame up to which everything
  // drawn may be kept as one picture of the whole window (see keep_what_lies_below). A no-op too.
  ImDrawCallback kept_below = nullptr;

  // The Tab order across windows: the items that joined it in this pass, in the order they were
  // drawn, each with its window, and those of the last pass, which a Tab at the start of this pass
  // moves through (join_tab_order).
  struct TabStop {
    ImGuiWindow* window = nullptr;
    ImGuiID id = 0;
  };
  std::vector<TabStop> tab_stops, last_tab_stops;
  ImGuiID tabbed_to = 0;  // the item the order gave the focus to at the start of this pass
  // The item that holds the keyboard as a field does (Sense::Focus) as this pass and the last one drew
  // it with the focus, or 0: typed keys are its alone while the focus stays on it
  // (Context::text_input_focused). Both are asked, as the frame logic runs before the item is drawn
  // again; one no longer drawn holds nothing.
  ImGuiID keyboard_item = 0, last_keyboard_item = 0;
  // Context::hold_keyboard_apart: what an item outside the toolkit's navigation said of the keyboard
  // in this pass (none yet) and what the last pass left.
  std::optional<bool> held_apart;
  bool last_held_apart = false;
  // Context::set_app_takes_loose_tab, as the last pass set it.
  bool app_takes_loose_tab = false;

  // The toolkit's grab offset of a held scrollbar, while a pass aims it at the scroll the bar had
  // (hold_scrollbar_still): what it was, and what the pass put in its place.
  struct HeldScrollbar {
    bool aimed = false;
    float offset = 0.0f, aimed_offset = 0.0f;
  };
  HeldScrollbar held_scrollbar;

  // Copies the style into the toolkit's own.
  void apply_style_to_toolkit();
  // The toolkit context's settings of this interface (keys, clipboard, double clicks, the style).
  void set_up_toolkit();
  // Context::start_toolkit_afresh.
  void start_toolkit_afresh();
};

// Puts item `id`, just added in the current window, into the Tab order across windows: while it has
// the keyboard focus (the toolkit's navigation id), Tab gives the focus to the next item so placed and
// Shift+Tab to the one before, past the ends round to the other end, whichever windows they lie in.
// The toolkit's own Tab keeps to one window and walks only text fields, so an item outside fields, or
// in another window, is never reached by it. An item scrolled out of its window joins too (call it
// before the item is clipped). True in the pass the order gave the item the focus, which the item
// then scrolls into view.
bool join_tab_order(ImGuiID id);
// For item `id`, just added in the current window, with `focused` whether it has the keyboard focus in
// this pass: an item with the focus holds the keyboard as a text field does, whether or not anything
// is behind it (Context::text_input_focused), so typed keys go nowhere after it. Escape pressed in the
// pass gives the focus up to no window and is taken out of the input, so the keys go back to the
// application and nothing else acts on that Escape. An item without the focus is forgotten as its
// window's last focused one: the toolkit would give it the focus again when a click on an empty part
// of the window focuses the window, taking the keyboard from where the person types, unasked. Whether
// the item still has the focus.
bool hold_keyboard(ImGuiID id, bool focused);
// At the start of a pass, before the toolkit's: a Tab (Shift+Tab) pressed in the pass while an item of
// the last pass's order has the focus moves it on (back) and is taken out of the pass's input.
void step_tab_order(ContextImpl& c);
// After step_tab_order: whether a Tab is left in the pass's input for the application alone, one
// pressed while the focus is on no item of the order, no text field has the keyboard and nothing is
// held, in a pass the application asked for it (Context::set_app_takes_loose_tab). The toolkit's own
// Tab is then called off.
bool tab_left_to_app(const ContextImpl& c);
// At the start of a pass, after the toolkit's: a scrollbar held with the pointer still along it keeps
// the scroll its press or the pointer's last movement gave. The toolkit works a held bar's scroll out
// again from the pointer in every frame, from an offset it keeps from the press, and the whole pixel
// it keeps can come out one less than the one the frame before showed: held still, the bar's list
// crept by a pixel, or did not, with the frames a slow release took. For the pass the offset is aimed
// at the middle of the pixel the bar shows; a frame in which the pointer moves along the bar works
// the scroll out from the toolkit's own offset, as the toolkit would. Every bar: the toolkit's at a
// window's right or bottom and the one a mirrored window has at its left.
void hold_scrollbar_still(ContextImpl& c);

// A colour as the toolkit takes it (straight alpha, packed).
inline ImU32 toolkit_color(Color32 c) {
  const Color32 s = c.to_unmultiplied();
  return IM_COL32(s.r, s.g, s.b, s.a);
}
inline ImVec4 toolkit_color4(Color32 c) {
  const Color32 s = c.to_unmultiplied();
  return ImVec4(s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, s.a / 255.0f);
}
inline ImVec2 im(Vec2 v) { return ImVec2(v.x, v.y); }
inline Vec2 from_im(ImVec2 v) { return {v.x, v.y}; }

}  // namespace qv::ui::detail
