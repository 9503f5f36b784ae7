#pragma once
// The interface context: one per window, owned by the toolkit adapter (or by a test harness without a
// window). It runs passes (one per frame): the frame's raw input goes in, the application's hooks run
// (raw input, logic, ui), end-of-pass hooks run, and the frame's output comes back (clipboard writes,
// links, cursor, window commands, when to draw again) together with the toolkit's draw data.
//
// Inside a pass the context gives the input state, typed per-id memory, the style, fonts and text
// layout, painters, the texture service, repaint requests (also from other threads, through a
// RepaintHandle), the zoom factor and a record of the widgets drawn (for tests).
//
// Everything but RepaintHandle belongs to the interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/fonts.hpp"
#include "kit/id.hpp"
#include "kit/input.hpp"
#include "kit/memory.hpp"
#include "kit/output.hpp"
#include "kit/painter.hpp"
#include "kit/style.hpp"
#include "kit/text.hpp"
#include "kit/textures.hpp"
#include "kit/types.hpp"

namespace qv::ui {

namespace detail {
class ContextImpl;
struct RepaintState;
}  // namespace detail

class Context;

// The application the adapter drives: per frame raw_input_hook (it may add events), logic, then ui
// with the window's whole area; on_exit once when the window closes for good.
//
// between_frames runs when RepaintHandle::request_between_frames woke the window and it has nothing
// else to do: no input taken in, no frame due now (one the last pass asked for may be waiting for the
// display's pace: Context::next_pass_asked). It may read the state the last frame left (no pass is
// running); true when it did all it was woken for, false to run a frame for the rest (the default).
//
// picture_superseded runs after a pass whose picture differs from the one shown, before it is drawn:
// true when work already waiting will change the picture in the very next frame (a control client's
// next command, say), so that drawing this one would only be drawn over. The window then runs the
// next frame at once and leaves this one undrawn, though never a frame a picture is read from, nor
// once the window has drawn nothing for a tenth of a second. False by default.
//
// idle does one short step (a millisecond or so) of work made ahead while the window waits for
// input, and says whether any is left: the window calls it only when no input, frame or request
// waits, and takes in what arrived after each step, so that input waits for one step at most. After
// each frame it asks again. False by default: nothing to make.
//
// frame_ended runs once each frame is over, drawn or left undrawn, with the milliseconds it took on
// the window's thread from the moment its input was gathered: raw_input_hook, logic and ui, the
// toolkit's end of the pass, and the drawing and flushing of its picture (the swap of the frame
// before it included). What a person waited on for that frame, where the application's own clocks
// see only the parts it runs.
class App {
 public:
  virtual ~App() = default;
  virtual void raw_input_hook(Context& ctx, RawInput& input) {
    (void)ctx;
    (void)input;
  }
  virtual void logic(Context& ctx) { (void)ctx; }
  virtual void ui(Context& ctx, Rect root) = 0;
  virtual bool between_frames(Context& ctx) {
    (void)ctx;
    return false;
  }
  virtual bool picture_superseded(Context& ctx) {
    (void)ctx;
    return false;
  }
  virtual bool idle(Context& ctx) {
    (void)ctx;
    return false;
  }
  virtual void frame_ended(Context& ctx, double ms) {
    (void)ctx;
    (void)ms;
  }
  virtual void on_exit() {}
};

// Repaint requests from any thread. Cheap to copy; every copy names the same window. After the
// window has closed requests do nothing.
class RepaintHandle {
 public:
  RepaintHandle() = default;
  explicit RepaintHandle(std::shared_ptr<detail::RepaintState> state) : state_(std::move(state)) {}
  // A frame as soon as possible.
  void request_repaint() const;
  // A frame within `seconds` (at the latest; an earlier request stands).
  void request_repaint_after(double seconds) const;
  // App::between_frames as soon as the window has nothing else to do; a frame when that asks for one.
  void request_between_frames() const;

 private:
  std::shared_ptr<detail::RepaintState> state_;
};

// A widget as drawn in a frame, for tests to find it: recorded only while recording is on.
enum class WidgetRole : std::uint8_t {
  Label, Button, Checkbox, TextField, Link, MenuItem, Window, Canvas, Tab, Splitter, Other
};
struct WidgetState {
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;
  bool selected = false;
  bool focused = false;
  friend bool operator==(const WidgetState&, const WidgetState&) = default;
};
struct WidgetRecord {
  Id id;
  WidgetRole role = WidgetRole::Other;
  std::string label;
  Rect rect;
  WidgetState state;
  // What a value-carrying widget (a splitter) says of itself: its value, its range (least, greatest),
  // its step and its direction.
  std::optional<double> value;
  std::optional<std::pair<double, double>> range;
  std::optional<double> step;
  enum class Orientation : std::uint8_t { Horizontal, Vertical };
  std::optional<Orientation> orientation;
  // What a text field shows, for a reader that checks the value rather than the field's name.
  std::optional<std::string> text;
};

// How a widget answered the pointer in this frame.
struct Response {
  Id id;
  Rect rect;
  bool hovered = false;
  bool clicked = false;  // primary click released on it
  bool secondary_clicked = false;
  bool double_clicked = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool has_focus = false;
  bool changed = false;  // the widget changed the value it shows in this frame (a checkbox toggled)
  Vec2 drag_delta;
};

// A window drawn inside the root window (the toolkit has no second native window): its title, the
// size it opens with, and what the frame reported.
struct InnerWindowOptions {
  std::string title;
  Vec2 initial_size{960.0f, 720.0f};
};
struct InnerWindowResult {
  bool open = false;             // drawn this frame
  bool close_requested = false;  // its close button was pressed
  Rect frame;                    // the whole window, title bar included
  Rect content;
  bool pointer_pressed_inside = false;
};

enum class Layer : std::uint8_t { Window, Background, Foreground };

struct ContextOptions {
  // Reads the system clipboard (the toolkit's text fields paste with it); none: an empty clipboard.
  std::function<std::optional<std::string>()> clipboard_reader;
  // Textures for the painter; none: textures kept in memory.
  std::shared_ptr<Textures> textures;
  // Each pass takes the events up to the first that must wait for the next (see begin_pass); off, a
  // pass takes every event it is given and only the toolkit's own feed holds changes back.
  bool one_change_a_frame = true;
};

class Context {
 public:
  explicit Context(ContextOptions options = {});
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // ---- Passes ----
  // One whole frame: the raw-input hook, begin_pass, logic, ui inside the root area, end_pass.
  FullOutput run(RawInput input, App& app);
  // The steps of a frame, for harnesses that drive them one by one.
  void begin_pass(RawInput input);
  FullOutput end_pass();
  // Runs `body` with the root area (the whole window) as the current toolkit window.
  void root_ui(const std::function<void(Rect)>& body);
  bool in_pass() const;
  std::uint64_t frame_nr() const;  // passes begun so far
  // Whether the last pass ended asking for the next one at once: input it held back for the next
  // pass, hover and press states still to settle after its input, or a repaint asked for in it. A
  // window may still pace that pass (an unchanged frame waits for the display's next), and until it
  // runs what the last pass left is not what the interface will show.
  bool next_pass_asked() const;

  // Registers a hook run at the end of every pass, before the output is handed over; a hook of the
  // same name is replaced. Hooks run in the order they were first registered. A hook may change the
  // pass's platform output (drop clipboard writes, for instance).
  void on_end_pass(std::string name, std::function<void(Context&)> hook);

  // ---- Input ----
  const InputState& input() const;
  // Takes key events of this frame out of the input (InputState::drop_key_events) and out of the
  // toolkit's key state, so that no widget reacts to a press a shortcut or a field took. The positions
  // are those of input().events() as it stands; a frame may drop several times (the shortcuts in the
  // frame logic, then a focused field while the window is drawn).
  void drop_key_events(std::span<const std::size_t> positions);
  Rect screen_rect() const;
  float pixels_per_point() const;

  // ---- Output ----
  PlatformOutput& output();
  void copy_text(std::string text);
  void open_url(std::string url);
  void set_cursor_icon(CursorIcon icon);
  void send_viewport_cmd(ViewportCommand cmd);
  // The system clipboard's text, or none.
  std::optional<std::string> clipboard_text() const;
  // Whether a text field has the keyboard focus: typed text goes there (as of the last pass begun),
  // or an item that holds the keyboard as a field does (detail::Sense::Focus, hold_keyboard_apart) has
  // it, drawn with it in this pass or the last: keys typed then are its alone, though nothing may be
  // behind it.
  bool text_input_focused() const;
  // Whether a popup is open (a menu, a drop-down's list, a context menu, a modal dialog), as of this
  // point of the pass: keys typed while one shows are its, not the document's behind it.
  bool popup_open() const;
  // For an item that keeps its keyboard focus apart from the toolkit's navigation (the docking
  // surface's tabs, splitters and grips), as it is drawn in this pass: `held`, it has the focus and
  // holds the keyboard as an item with the toolkit's focus does (text_input_focused); not held, it
  // has just given the focus up. Until such an item is drawn in a pass, the answer is the last pass's;
  // a pass that draws none leaves nothing held after it.
  void hold_keyboard_apart(bool held);
  // Whether a text field itself has the keyboard, one that takes typed text and the editing keys
  // (cut, copy, paste, undo, select all): text_input_focused without the items that only hold the
  // keyboard, which have nothing to edit.
  bool text_field_focused() const;
  // Whether a Tab pressed while the keyboard focus is on no item of the Tab order and no text field is
  // the application's (read when the next pass begins; off until set): on, the toolkit does not move
  // its focus with it and the key stays in the input. A click on an empty part of a window gives the
  // toolkit's focus to that window, whose first text field the toolkit's Tab would then focus, while
  // the application (the canvas typing a tab into its text) took the same key.
  void set_app_takes_loose_tab(bool on);

  // ---- Repaints ----
  void request_repaint();
  void request_repaint_after(double seconds);
  RepaintHandle repaint_handle() const;

  // ---- Zoom: interface points per window point; applied from the next pass ----
  float zoom_factor() const;
  void set_zoom_factor(float zoom);

  // ---- Memory ----
  Memory& memory();
  const Memory& memory() const;

  // ---- Style ----
  const Style& style() const;
  // Replaces the style; the toolkit's own widgets take it from the next widget on.
  void set_style(Style style);

  // ---- Fonts and text ----
  Fonts& fonts();
  // Replaces the font definitions; they are baked before the next pass, which is asked for: given
  // within a pass (a change of language), the pass goes on with the fonts it began with, and a window
  // with nothing else to draw would have kept them until its next input.
  void set_fonts(FontDefinitions definitions);
  GalleyPtr layout(LayoutJob job);
  GalleyPtr layout_no_wrap(std::string text, FontId font, Color32 color);

  // ---- Drawing ----
  DrawListPainter painter(Layer layer = Layer::Window);
  Textures& textures();

  // ---- Windows ----
  // Draws a window inside the root window for as long as it is called every frame.
  InnerWindowResult show_inner_window(Id id, const InnerWindowOptions& options, const std::function<void(Rect)>& content);

  // ---- Starting afresh ----
  // Forgets what the toolkit kept between passes, as a window opened anew has nothing: its windows
  // and their places, sizes and scrolling, open popups, the focus and the item held, text fields'
  // editing state, the temporary memory and the Tab order. The fonts, the style, the textures and the
  // window's renderer stay. Between passes only (a call inside one does nothing).
  void start_toolkit_afresh();

  // ---- Widget record (tests) ----
  void set_widget_recording(bool on);
  bool widget_recording() const;
  void record_widget(WidgetRecord record);
  // The widgets recorded in the last finished pass.
  const std::vector<WidgetRecord>& recorded_widgets() const;

  detail::ContextImpl& impl() { return *impl_; }

 private:
  std::unique_ptr<detail::ContextImpl> impl_;
};

}  // namespace qv::ui
