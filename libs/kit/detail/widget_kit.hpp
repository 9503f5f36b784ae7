#pragma once
// What the interface's own widgets (the numeric field, the themed widgets, the tool bar) share inside
// the module: a rectangle allocated at the layout cursor as an item of the toolkit's current window
// and the pointer sensed over it, ids made from a parent and a name or number as the toolkit makes
// them, laid-out text painted at an anchor, a hover tooltip of one unwrapped row, a popup that its
// button opens and closes, the toolkit's font for a font id, and the resize callback of a toolkit text
// field bound to a std::string. Every function expects the context
// to be the toolkit's current one (Context::impl().make_current()).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/context.hpp"
#include "kit/painter.hpp"
#include "kit/rtl.hpp"
#include "kit/text.hpp"

namespace qv::ui::detail {

// What an item answers to: the pointer over it, clicks, or clicks and keyboard focus (a click or Tab
// gives it the focus, which stays until another item takes it). An item with the focus holds the
// keyboard as a text field does, whether or not anything is behind it: typed keys go to it and to
// nothing after it (Context::text_input_focused), Escape gives the focus up to no window, and a click
// on an empty part of its window does not give the focus back to it.
enum class Sense : std::uint8_t { Hover, Click, Focus };

// One item as the pointer found it in this frame.
struct SensedItem {
  ImGuiID id = 0;
  Rect rect;
  bool visible = false;  // inside the window's clip: worth drawing
  bool enabled = true;   // false inside a disabled area, where nothing senses clicks
  bool hovered = false;
  bool pressed = false;  // the primary button went down on it in this frame
  bool held = false;     // a primary press that began on it is still down
  bool clicked = false;  // a primary press that began on it was released over it
  bool focused = false;  // Sense::Focus: it has the keyboard focus
  Response response() const;
};

// `size` at the layout cursor, taken from the layout (the cursor moves on) and added as an item;
// under mirrored rows (rtl::MirroredRows) the item lies at the mirror image of that place in the
// window's content, and so does the rectangle given back.
SensedItem allocate(Vec2 size, ImGuiID id, Sense sense);
// The same for laid-out text `size` big: lowered by the line's text offset as the toolkit lowers its
// own Text (rtl::label's place), the line growing to hold it.
SensedItem allocate_text(Vec2 size, ImGuiID id, Sense sense);
// For text the caller places by hand (the layout cursor moved to stack a caption above its field, or
// to centre a label on a row of the caller's own height): the current line's text offset is dropped.
// The line the cursor was moved from set it for what follows its framed widgets (SameLine keeps it,
// and a group begun after SameLine inherits it), and rtl::label would lower the placed text by it.
void drop_text_offset();

// Places inside a widget's rectangle, measured from its left edge as the widget is drawn left to
// right: under mirrored rows the same distances are measured from its right edge, and an anchor at
// the left becomes one at the right.
struct Flip {
  Rect within;
  bool on = false;
  float x(float at) const { return on ? within.min.x + within.max.x - at : at; }
  // Where a part laid out at [at, at + width) begins.
  float start(float at, float width) const { return on ? x(at) - width : at; }
  Pos2 pos(Pos2 p) const { return {x(p.x), p.y}; }
  Rect rect(Rect r) const { return on ? Rect{{x(r.max.x), r.min.y}, {x(r.min.x), r.max.y}} : r; }
  Align2 align(Align2 a) const {
    if (on && a.x != Align::Center) a.x = a.x == Align::Min ? Align::Max : Align::Min;
    return a;
  }
};
Flip flip(Rect within);
// The next window (a popup) hangs below `opener` from its left edge, or from its right edge under
// mirrored rows.
void next_popup_below(Rect opener);
// The x-range of the current window's content that mirrored rows are reflected in.
Flip window_flip();
// A toolkit widget `width` wide drawn at the layout cursor under mirrored rows: it is drawn at the
// mirrored place, and the layout then goes on as if it stood where the cursor was; the window's
// extent (what sizes it and the table column holding it) counts the item where the scope asks
// (rtl::MirroredExtent). The window is the one current when it is made, so a drop-down that opens its
// list inside the scope still puts the layout of its own window back. Without mirrored rows it does
// nothing.
class MirroredItem {
 public:
  explicit MirroredItem(float width);
  ~MirroredItem();
  MirroredItem(const MirroredItem&) = delete;
  MirroredItem& operator=(const MirroredItem&) = delete;

 private:
  ImGuiWindow* window_ = nullptr;  // null when rows are not mirrored
  ImVec2 logical_{};
  float width_ = 0.0f;
  float max_x_ = 0.0f;  // the window's extent before the item
  bool laid_out_ = false;
};
// The flags of a table whose cells hold rows that may be mirrored: under mirrored rows its cells'
// items stand at the mirror image of their places, outside their columns, whose own clipping is
// therefore left off.
inline ImGuiTableFlags mirrorable_table(ImGuiTableFlags flags) {
  return flags | (rtl::rows_mirrored() ? ImGuiTableFlags_NoClip : 0);
}
// A window that scrolls keeps its scrollbar at the side its rows start from: at the left under mirrored
// rows. The toolkit draws its own only at the right, so under mirrored rows these begin the window with
// its own scrollbar left off and, once it has begun, draw one at its left edge when what it held in the
// frame before was taller than it, the content starting that much further right (and the window, where
// it sizes itself, that much wider). The wheel scrolls it as before. A window whose flags already leave
// the scrollbar off gets none at either side. Each returns what the toolkit's own Begin call returns and
// is ended as that one is (EndChild, EndPopup, End).
bool begin_scrolling_child(const char* id, ImVec2 size, bool border, ImGuiWindowFlags flags,
                           bool mirrored = rtl::rows_mirrored());
bool begin_scrolling_child(ImGuiID id, ImVec2 size, bool border, ImGuiWindowFlags flags,
                           bool mirrored = rtl::rows_mirrored());
bool begin_scrolling_popup(ImGuiID id, ImGuiWindowFlags flags, bool mirrored = rtl::rows_mirrored());
bool begin_scrolling_window(const char* name, bool* open, ImGuiWindowFlags flags, bool mirrored = rtl::rows_mirrored());

// The toolkit's drop-down (BeginCombo) with `face` shown on it; EndCombo ends its open list. Under
// mirrored rows it stands at the mirror image of its place with its arrow at the left and the text at
// the right (a right-to-left text that does not fit keeps its start), and its list opens below it from
// its right edge, its scrollbar at the left. The face is the text as written; it is shown in display
// order.
bool begin_combo(const char* id, std::string_view face, ImGuiComboFlags flags = 0);

// An item over `rect` that takes nothing from the layout: a part of a widget already allocated.
SensedItem sense_rect(Rect rect, ImGuiID id, Sense sense);

// Marks the current window's draw list at this point: everything the frame has drawn up to here (the
// windows under this one and what this one has drawn so far) may be kept as one picture of the window
// and copied in place of those commands while they stay the same, as behind a modal dialog. Nothing
// when the adapter keeps no pictures.
void keep_what_lies_below(Context& ctx);
// A rectangle of one colour, drawn with that colour alone where the adapter gives a way (the same
// pixels as ImDrawList::AddRectFilled, without a sample of the font atlas at each of them): for a large
// translucent fill, which a software rasteriser blends at every pixel it covers.
void fill_plain(Context& ctx, ImVec2 min, ImVec2 max, ImU32 colour);
// Begins the backdrop of a modal window, the toolkit window `id` over the whole screen, dimmed,
// taking the clicks and drags meant for what it covers; the caller ends it (ImGui::End) once it has
// done there what its modal needs (kept what lies below, brought the backdrop to the front).
void begin_backdrop(Context& ctx, const char* id);

// The toolkit's id of a name or number under a parent id (what it pushes for PushID).
inline ImGuiID child_id(ImGuiID parent, std::string_view name) { return ImHashStr(name.data(), name.size(), parent); }
inline ImGuiID child_id(ImGuiID parent, int n) { return ImHashData(&n, sizeof n, parent); }
// The current window's id of a name (its id stack on top).
inline ImGuiID window_id(std::string_view name) {
  return ImGui::GetCurrentWindow()->GetID(name.data(), name.data() + name.size());
}

// Paints laid-out text so that the box of its size sits at `at` by `anchor`; the box.
Rect paint_galley(Painter& painter, const GalleyPtr& galley, Pos2 at, Align2 anchor, Color32 fallback);

// The hover tooltip holding a right-to-left aware label of the text on one row, never wrapped.
void one_row_tooltip(Context& ctx, std::string_view text);

// Opens the popup when its button is clicked; a click on the button of an open popup closes it.
void toggle_popup(const SensedItem& button, ImGuiID popup);
// The popup `name` under a button that opens it, toggled by the button's click as toggle_popup does:
// its id while it is open, else none.
std::optional<ImGuiID> button_popup(const Response& button, std::string_view name);

// The painter the interface's own widgets draw with: the current window's draw list, or the recording
// painter a test put in ContextImpl::widget_recorder (so that a test sees what whole widgets drew).
class WidgetPainter {
 public:
  explicit WidgetPainter(Context& ctx);
  Painter& operator*() { return recorder_ != nullptr ? *recorder_ : *list_; }
  Painter* operator->() { return &**this; }

 private:
  Painter* recorder_ = nullptr;
  std::optional<DrawListPainter> list_;
};

// Makes the toolkit's own widgets (its text field) use the baked font of a font id at exactly its
// size, for the scope.
class ToolkitFont {
 public:
  ToolkitFont(Context& ctx, const FontId& font);
  ~ToolkitFont();
  ToolkitFont(const ToolkitFont&) = delete;
  ToolkitFont& operator=(const ToolkitFont&) = delete;

 private:
  bool pushed_ = false;
};

// The resize callback of a toolkit text field whose user data is the std::string it edits: the
// string grows with the text typed into it (pass text.data() and text.capacity() + 1 as the buffer).
inline int grow_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace qv::ui::detail
