// Drives Dear ImGui (detail/context_impl.hpp): one ImGui context per interface context, fed from the
// frame's event list.
#include "kit/context.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kit/detail/context_impl.hpp"
#include "kit/rtl.hpp"

namespace qv::ui {
namespace detail {

// ---- Repaints ----

void RepaintState::request(Clock::duration after) {
  // The wake runs under the lock: the adapter clears it under the same lock before the window system
  // goes away, so no thread can still be inside it then. It only posts an empty event to the loop.
  std::lock_guard lock(mutex);
  if (closed) return;
  const Clock::time_point when = Clock::now() + std::max(after, Clock::duration::zero());
  if (!due || when < *due) due = when;
  if (wake) wake();
}

std::optional<RepaintState::Clock::time_point> RepaintState::take_due() {
  std::lock_guard lock(mutex);
  auto out = due;
  due.reset();
  return out;
}

void RepaintState::request_between_frames() {
  std::lock_guard lock(mutex);
  if (closed) return;
  between_frames = true;
  if (wake) wake();
}

bool RepaintState::between_frames_asked(bool take) {
  std::lock_guard lock(mutex);
  const bool out = between_frames;
  if (take) between_frames = false;
  return out;
}

// ---- Input feed ----

int toolkit_key_index(Key key) { return static_cast<int>(key); }

namespace {

float scroll_lines(float points) { return points / kPointsPerScrollLine; }

void apply_modifiers(ImGuiIO& io, const Modifiers& m) {
  io.KeyCtrl = m.ctrl;
  io.KeyShift = m.shift;
  io.KeyAlt = m.alt;
  io.KeySuper = m.mac_cmd;
}

}  // namespace

void InputFeed::feed(ImGuiIO& io, const std::vector<Event>& events, const Modifiers& modifiers) {
  if (waiting_.empty()) apply_modifiers(io, modifiers);
  std::bitset<kKeyCount> keys_changed;
  std::array<bool, kPointerButtons> buttons_changed{};
  bool any_button_changed = false;
  bool stopped = false;
  std::deque<Waiting> carried;
  carried.swap(waiting_);

  const auto apply = [&](const Event& e, std::size_t position) {
    if (stopped) {
      waiting_.push_back({e, position});
      return;
    }
    if (const auto* k = std::get_if<event::Key>(&e)) {
      const auto i = static_cast<std::size_t>(k->key);
      if (i >= kKeyCount) return;
      if (keys_changed.test(i)) {
        stopped = true;
        waiting_.push_back({e, position});
        return;
      }
      keys_changed.set(i);
      io.KeysDown[toolkit_key_index(k->key)] = k->pressed;
      apply_modifiers(io, k->modifiers);
    } else if (const auto* t = std::get_if<event::Text>(&e)) {
      // The toolkit's characters are 16-bit: a code point past U+FFFF reaches its widgets as U+FFFD,
      // never as half a surrogate pair, and so does a surrogate on its own (a raw-input hook may add
      // one).
      const char32_t c = t->code_point;
      const bool one_unit = c <= 0xFFFF && !(c >= 0xD800 && c <= 0xDFFF);
      io.AddInputCharacter(one_unit ? static_cast<unsigned>(c) : 0xFFFDu);
    } else if (const auto* m = std::get_if<event::PointerMoved>(&e)) {
      if (any_button_changed) {
        // A press or release is seen at the position it happened: the movement after it waits.
        stopped = true;
        waiting_.push_back({e, position});
        return;
      }
      io.MousePos = im(m->pos);
    } else if (const auto* b = std::get_if<event::PointerButton>(&e)) {
      const auto i = static_cast<std::size_t>(b->button);
      if (i >= kPointerButtons) return;
      if (buttons_changed[i]) {
        stopped = true;
        waiting_.push_back({e, position});
        return;
      }
      buttons_changed[i] = true;
      any_button_changed = true;
      io.MousePos = im(b->pos);
      io.MouseDown[i] = b->pressed;
      apply_modifiers(io, b->modifiers);
    } else if (std::holds_alternative<event::PointerGone>(e)) {
      if (any_button_changed) {
        // The pointer leaving after a press or release, as a movement after it: the toolkit sees the
        // button where it changed, in this frame, and the pointer gone in the next (a release seen
        // with no pointer would be no click on what it was released over).
        stopped = true;
        waiting_.push_back({e, position});
        return;
      }
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    } else if (const auto* s = std::get_if<event::Scroll>(&e)) {
      io.MouseWheel += scroll_lines(s->delta.y);
      io.MouseWheelH += scroll_lines(s->delta.x);
    } else if (const auto* f = std::get_if<event::WindowFocused>(&e)) {
      io.AddFocusEvent(f->focused);
    }
  };
  for (const Waiting& w : carried) apply(w.event, kCarried);
  for (std::size_t i = 0; i < events.size(); ++i) apply(events[i], i);

  if (waiting_.size() > kMaxWaiting) {
    // Too much held back (a flood of strokes in one frame): keep every text event and only the last
    // change of each key and button and the last movement, so everything waiting goes in with the next
    // frame. The toolkit then sees the latest state, which is what matters for held keys and buttons.
    std::bitset<kKeyCount> key_seen;
    std::array<bool, kPointerButtons> button_seen{};
    bool move_seen = false;
    std::deque<Waiting> kept;
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
      bool keep = true;
      if (const auto* k = std::get_if<event::Key>(&it->event)) {
        const auto i = static_cast<std::size_t>(k->key);
        keep = i < kKeyCount && !key_seen.test(i);
        if (keep) key_seen.set(i);
      } else if (const auto* b = std::get_if<event::PointerButton>(&it->event)) {
        const auto i = static_cast<std::size_t>(b->button);
        keep = i < kPointerButtons && !button_seen[i];
        if (keep) button_seen[i] = true;
      } else if (std::holds_alternative<event::PointerMoved>(it->event)) {
        keep = !move_seen;
        move_seen = true;
      }
      if (keep) kept.push_front(std::move(*it));
    }
    waiting_.swap(kept);
  }
}

std::size_t frame_batch_end(const std::vector<Event>& events) {
  std::bitset<kKeyCount> keys;
  std::array<bool, kPointerButtons> buttons{};
  bool button_changed = false, typed = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (const auto* k = std::get_if<event::Key>(&e)) {
      const auto n = static_cast<std::size_t>(k->key);
      if (n >= kKeyCount) continue;
      // A release goes with its press: the press is seen in this frame, and the toolkit's feed holds
      // the release back for its widgets. Another press of the key waits.
      if (button_changed || (k->pressed && !k->repeat && keys.test(n))) return i;
      keys.set(n);
      typed = true;
    } else if (std::holds_alternative<event::Text>(e)) {
      if (button_changed) return i;
      typed = true;
    } else if (std::holds_alternative<event::PointerMoved>(e)) {
      if (button_changed) return i;
    } else if (const auto* b = std::get_if<event::PointerButton>(&e)) {
      const auto n = static_cast<std::size_t>(b->button);
      if (n >= kPointerButtons) continue;
      if (typed || buttons[n]) return i;
      buttons[n] = true;
      button_changed = true;
    }
  }
  return events.size();
}

bool InputFeed::held(std::size_t position) const {
  return std::ranges::any_of(waiting_, [&](const Waiting& w) { return w.position == position; });
}

void InputFeed::forget(std::span<const std::size_t> positions) {
  std::vector<std::size_t> sorted(positions.begin(), positions.end());
  std::ranges::sort(sorted);
  std::erase_if(waiting_, [&](const Waiting& w) {
    return w.position != kCarried && std::ranges::binary_search(sorted, w.position);
  });
}

// ---- Context ----

ContextImpl::ContextImpl(ContextOptions opts) : options(std::move(opts)) {
  if (!options.textures) options.textures = std::make_shared<MemoryTextures>();
  imgui = ImGui::CreateContext(&fonts.impl().atlas);
  held_scrollbar = {};
  make_current();
  set_up_toolkit();
}

void ContextImpl::set_up_toolkit() {
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the interface keeps its own settings
  io.LogFilename = nullptr;
  io.BackendPlatformName = "quorvel";
  // The window's renderer (OpenGL 3.3) draws with vertex offsets, so one window may hold more than
  // 65,536 vertices (a canvas of many pages); said here too, so that a context without the window
  // (the test harness) builds the draw lists the window draws.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.MouseDoubleClickTime = static_cast<float>(InputState::kMaxDoubleClickDelay);
  io.MouseDoubleClickMaxDist = InputState::kMaxClickDistance;
  io.ConfigInputTextCursorBlink = true;
  const std::pair<ImGuiKey_, Key> keys[] = {
      {ImGuiKey_Tab, Key::Tab},           {ImGuiKey_LeftArrow, Key::ArrowLeft}, {ImGuiKey_RightArrow, Key::ArrowRight},
      {ImGuiKey_UpArrow, Key::ArrowUp},   {ImGuiKey_DownArrow, Key::ArrowDown}, {ImGuiKey_PageUp, Key::PageUp},
      {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home},           {ImGuiKey_End, Key::End},
      {ImGuiKey_Insert, Key::Insert},     {ImGuiKey_Delete, Key::Delete},       {ImGuiKey_Backspace, Key::Backspace},
      {ImGuiKey_Space, Key::Space},       {ImGuiKey_Enter, Key::Enter},         {ImGuiKey_Escape, Key::Escape},
      {ImGuiKey_KeyPadEnter, Key::Enter}, {ImGuiKey_A, Key::A},                 {ImGuiKey_C, Key::C},
      {ImGuiKey_V, Key::V},               {ImGuiKey_X, Key::X},                 {ImGuiKey_Y, Key::Y},
      {ImGuiKey_Z, Key::Z},
  };
  for (const auto& [im_key, key] : keys) io.KeyMap[im_key] = toolkit_key_index(key);
  // The toolkit's copies go through the output queue like every other clipboard write, so an
  // end-of-pass hook can drop them; its pastes read the clipboard through the context.
  io.ClipboardUserData = this;
  io.UserData = this;  // join_tab_order finds the context through the toolkit's
  io.SetClipboardTextFn = [](void* user, const char* text) {
    static_cast<ContextImpl*>(user)->output.commands.push_back(output::CopyText{text != nullptr ? text : ""});
  };
  io.GetClipboardTextFn = [](void* user) -> const char* {
    auto* self = static_cast<ContextImpl*>(user);
    std::optional<std::string> text;
    if (self->options.clipboard_reader) text = self->options.clipboard_reader();
    self->clipboard_buffer = text.value_or(std::string());
    return self->clipboard_buffer.c_str();
  };
  apply_style_to_toolkit();
}

void ContextImpl::start_toolkit_afresh() {
  ImGuiContext* old = imgui;
  ImGuiIO& was = old->IO;
  imgui = ImGui::CreateContext(&fonts.impl().atlas);
  make_current();
  set_up_toolkit();
  // The window adapter's renderer keeps its state in the toolkit's IO: it goes over to the new one,
  // and the old one is destroyed without it (it would otherwise be taken for a renderer left running).
  ImGuiIO& io = ImGui::GetIO();
  io.BackendRendererUserData = was.BackendRendererUserData;
  io.BackendRendererName = was.BackendRendererName;
  io.BackendPlatformUserData = was.BackendPlatformUserData;
  io.BackendFlags = was.BackendFlags;
  was.BackendRendererUserData = nullptr;
  was.BackendPlatformUserData = nullptr;
  ImGui::DestroyContext(old);
  make_current();
  memory.clear();
  tab_stops.clear();
  last_tab_stops.clear();
  tabbed_to = 0;
  keyboard_item = last_keyboard_item = 0;
  held_apart.reset();
  last_held_apart = false;
  feed = InputFeed();
  event_origin.clear();
  widgets.clear();
  last_widgets.clear();
}

ContextImpl::~ContextImpl() {
  {
    std::lock_guard lock(repaint->mutex);
    repaint->closed = true;
    repaint->wake = nullptr;
  }
  ImGui::DestroyContext(imgui);
}

bool join_tab_order(ImGuiID id) {
  auto* c = static_cast<ContextImpl*>(ImGui::GetIO().UserData);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (c == nullptr || window == nullptr || id == 0) return false;
  c->tab_stops.push_back({window, id});
  return c->tabbed_to == id;
}

bool hold_keyboard(ImGuiID id, bool focused) {
  auto* c = static_cast<ContextImpl*>(ImGui::GetIO().UserData);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (c == nullptr || window == nullptr || id == 0) return focused;
  if (focused) {
    std::vector<std::size_t> escapes;
    const std::vector<Event>& events = c->input.events();
    for (std::size_t at = 0; at < events.size(); ++at) {
      const auto* k = std::get_if<event::Key>(&events[at]);
      if (k != nullptr && k->key == Key::Escape && k->pressed) escapes.push_back(at);
    }
    if (!escapes.empty() && c->owner != nullptr) {
      c->owner->drop_key_events(escapes);
      ImGui::FocusWindow(nullptr);
      focused = false;
    }
  }
  if (focused) {
    c->keyboard_item = id;
  } else if (window->NavLastIds[0] == id) {
    window->NavLastIds[0] = 0;
  }
  return focused;
}

void step_tab_order(ContextImpl& c) {
  c.tabbed_to = 0;
  const std::vector<ContextImpl::TabStop>& stops = c.last_tab_stops;
  ImGuiContext& g = *c.imgui;
  // A held press (a drag, a field being edited) keeps Tab to itself.
  if (stops.empty() || g.NavId == 0 || g.ActiveId != 0) return;
  const auto at = std::ranges::find_if(stops, [&](const ContextImpl::TabStop& s) { return s.id == g.NavId; });
  if (at == stops.end()) return;
  const std::vector<Event>& events = c.input.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto* k = std::get_if<event::Key>(&events[i]);
    if (k == nullptr || k->key != Key::Tab || !k->pressed || k->modifiers.ctrl || k->modifiers.alt ||
        k->modifiers.mac_cmd) {
      continue;
    }
    const std::size_t n = stops.size();
    const std::size_t from = static_cast<std::size_t>(at - stops.begin());
    const ContextImpl::TabStop& to = stops[k->modifiers.shift ? (from + n - 1) % n : (from + 1) % n];
    // The window first (the toolkit focuses a window's last focused item with it), then the item.
    ImGui::FocusWindow(to.window);
    ImGui::SetFocusID(to.id, to.window);
    c.tabbed_to = to.id;
    // Taken before the toolkit or any widget sees it: the feed has not run yet, so the positions of
    // the events left are those it reads.
    const std::size_t taken[] = {i};
    c.input.drop_key_events(taken);
    return;
  }
}

bool tab_left_to_app(const ContextImpl& c) {
  if (!c.app_takes_loose_tab) return false;
  const ImGuiContext& g = *c.imgui;
  // A field being edited, or any press held, keeps Tab for the toolkit as before.
  if (g.ActiveId != 0 || g.IO.WantTextInput) return false;
  return std::ranges::any_of(c.input.events(), [](const Event& e) {
    const auto* k = std::get_if<event::Key>(&e);
    return k != nullptr && k->key == Key::Tab && k->pressed && !k->modifiers.ctrl && !k->modifiers.alt &&
           !k->modifiers.mac_cmd;
  });
}

}  // namespace detail

// ---- RepaintHandle ----

void RepaintHandle::request_repaint() const {
  if (state_) state_->request(detail::RepaintState::Clock::duration::zero());
}

void RepaintHandle::request_between_frames() const {
  if (state_) state_->request_between_frames();
}

void RepaintHandle::request_repaint_after(double seconds) const {
  if (!state_) return;
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  seconds = std::min(seconds, 1.0e6);
  state_->request(std::chrono::duration_cast<detail::RepaintState::Clock::duration>(std::chrono::duration<double>(seconds)));
}

// ---- Context ----

Context::Context(ContextOptions options) : impl_(std::make_unique<detail::ContextImpl>(std::move(options))) {
  impl_->owner = this;
}

Context::~Context() = default;

void Context::start_toolkit_afresh() {
  if (impl_->in_pass) return;
  impl_->start_toolkit_afresh();
}

FullOutput Context::run(RawInput input, App& app) {
  app.raw_input_hook(*this, input);
  begin_pass(std::move(input));
  app.logic(*this);
  root_ui([&](Rect root) { app.ui(*this, root); });
  return end_pass();
}

void Context::begin_pass(RawInput input) {
  detail::ContextImpl& c = *impl_;
  if (c.in_pass) end_pass();
  c.make_current();
  ++c.frame_nr;
  c.in_pass = true;
  // What waited from the last pass comes first; a flood (more than the feed keeps) goes in whole.
  if (!c.held_input.empty()) {
    std::vector<Event> all = std::move(c.held_input);
    c.held_input.clear();
    all.insert(all.end(), std::make_move_iterator(input.events.begin()), std::make_move_iterator(input.events.end()));
    input.events = std::move(all);
  }
  if (c.options.one_change_a_frame && input.events.size() <= detail::InputFeed::kMaxWaiting) {
    const auto end = static_cast<std::ptrdiff_t>(detail::frame_batch_end(input.events));
    c.held_input.assign(std::make_move_iterator(input.events.begin() + end), std::make_move_iterator(input.events.end()));
    input.events.erase(input.events.begin() + end, input.events.end());
  }
  c.input.begin_frame(std::move(input));
  c.output = {};
  c.viewport_commands.clear();
  c.repaint_after.reset();
  c.widgets.clear();
  c.event_origin.clear();

  const float ppp = c.input.pixels_per_point();
  if (c.fonts.begin_pass(ppp)) {
    if (c.on_fonts_baked) c.on_fonts_baked(c.fonts.impl());
  }
  ImGuiIO& io = ImGui::GetIO();
  const Rect screen = c.input.screen_rect();
  io.DisplaySize = ImVec2(std::max(screen.width(), 1.0f), std::max(screen.height(), 1.0f));
  io.DisplayFramebufferScale = ImVec2(ppp, ppp);
  const float dt = c.input.unstable_dt();
  io.DeltaTime = (std::isfinite(dt) && dt > 1e-4f) ? std::min(dt, 1.0f) : 1.0f / 60.0f;
  // Fonts are baked at their size times the pixels per point; the toolkit draws them at their size.
  io.FontGlobalScale = 1.0f / c.fonts.glyph_pixels_per_point();
  io.FontDefault = c.fonts.impl().resolve(c.style.text_style(TextStyle::Body)).font;
  c.last_tab_stops.swap(c.tab_stops);
  c.tab_stops.clear();
  c.last_keyboard_item = c.keyboard_item;
  c.keyboard_item = 0;
  c.last_held_apart = c.held_apart.value_or(false);
  c.held_apart.reset();
  detail::step_tab_order(c);
  const bool tab_to_app = detail::tab_left_to_app(c);
  c.feed.feed(io, c.input.events(), c.input.raw().modifiers);
  ImGui::NewFrame();
  // The toolkit's Tab moves its focus within the window it has focused, to the window's first text
  // field when no item there has it, which a click on an empty part of a window gives it: the Tab
  // typed into the application's text would have taken the focus as well.
  if (tab_to_app && (c.imgui->NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0) ImGui::NavMoveRequestCancel();
  detail::hold_scrollbar_still(c);
}

FullOutput Context::end_pass() {
  detail::ContextImpl& c = *impl_;
  if (!c.in_pass) return {};
  c.make_current();
  // Hooks may register or replace hooks; they run over a copy of the list.
  const auto hooks = c.end_pass_hooks;
  for (const auto& [name, hook] : hooks) {
    if (hook) hook(*this);
  }
  if (c.output.cursor_icon == CursorIcon::Default) {
    switch (ImGui::GetMouseCursor()) {
      case ImGuiMouseCursor_TextInput:
        c.output.cursor_icon = CursorIcon::Text;
        break;
      case ImGuiMouseCursor_ResizeAll:
        c.output.cursor_icon = CursorIcon::Move;
        break;
      case ImGuiMouseCursor_ResizeNS:
        c.output.cursor_icon = CursorIcon::ResizeVertical;
        break;
      case ImGuiMouseCursor_ResizeEW:
        c.output.cursor_icon = CursorIcon::ResizeHorizontal;
        break;
      case ImGuiMouseCursor_ResizeNESW:
        c.output.cursor_icon = CursorIcon::ResizeNeSw;
        break;
      case ImGuiMouseCursor_ResizeNWSE:
        c.output.cursor_icon = CursorIcon::ResizeNwSe;
        break;
      case ImGuiMouseCursor_Hand:
        c.output.cursor_icon = CursorIcon::PointingHand;
        break;
      case ImGuiMouseCursor_NotAllowed:
        c.output.cursor_icon = CursorIcon::NotAllowed;
        break;
      default:
        break;
    }
  }
  ImGui::Render();
  c.fonts.end_pass();
  c.last_widgets = std::move(c.widgets);
  c.widgets.clear();
  c.in_pass = false;

  FullOutput out;
  out.platform_output = std::move(c.output);
  c.output = {};
  out.viewport_commands = std::move(c.viewport_commands);
  c.viewport_commands.clear();
  std::optional<double> after = c.repaint_after;
  const auto sooner = [&](double s) { after = after ? std::min(*after, s) : s; };
  // The toolkit settles hover and press states a frame after the input that changed them, and input
  // held back by the feed goes in with the next frame.
  if (!c.input.events().empty() || c.feed.pending() || !c.held_input.empty()) sooner(0.0);
  if (ImGui::GetIO().WantTextInput) sooner(0.5);  // the text cursor blinks
  out.repaint_after = after;
  c.next_pass_asked = after && *after <= 0.0;
  return out;
}

void Context::root_ui(const std::function<void(Rect)>& body) {
  impl_->make_current();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse |
                                     ImGuiWindowFlags_NoBackground;
  // The root window has no fill of its own: the graphics layer clears the frame to the panel colour,
  // which spares a full-window fill on software renderers.
  ImGui::Begin("##quorvel-root", nullptr, flags);
  ImGui::PopStyleVar(3);
  body(Rect{{0, 0}, {size.x, size.y}});
  ImGui::End();
}

bool Context::in_pass() const { return impl_->in_pass; }
std::uint64_t Context::frame_nr() const { return impl_->frame_nr; }
bool Context::next_pass_asked() const { return impl_->next_pass_asked; }

void Context::on_end_pass(std::string name, std::function<void(Context&)> hook) {
  for (auto& [n, h] : impl_->end_pass_hooks) {
    if (n == name) {
      h = std::move(hook);
      return;
    }
  }
  impl_->end_pass_hooks.emplace_back(std::move(name), std::move(hook));
}

const InputState& Context::input() const { return impl_->input; }

void Context::drop_key_events(std::span<const std::size_t> positions) {
  detail::ContextImpl& c = *impl_;
  // The toolkit took this frame's key changes in when the pass began, one change a key, and holds
  // the rest back for later frames. A press it took is undone there (a duration below zero is "not
  // down"); one it holds back is forgotten.
  std::vector<std::size_t> keys;
  const std::vector<Event>& events = c.input.events();
  std::vector<bool> dropped(events.size(), false);
  for (const std::size_t at : positions) {
    const auto* k = at < events.size() ? std::get_if<event::Key>(&events[at]) : nullptr;
    if (k == nullptr || static_cast<std::size_t>(k->key) >= kKeyCount || dropped[at]) continue;
    dropped[at] = true;
    keys.push_back(at);
  }
  if (keys.empty()) return;
  // The feed knows events by their place in the list as the frame brought it; an earlier drop in this
  // frame has moved the others up.
  const auto origin = [&](std::size_t at) { return c.event_origin.empty() ? at : c.event_origin[at]; };
  std::vector<std::size_t> original;
  original.reserve(keys.size());
  for (const std::size_t at : keys) original.push_back(origin(at));
  if (c.in_pass) {
    c.make_current();
    ImGuiIO& io = ImGui::GetIO();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto& k = std::get<event::Key>(events[keys[i]]);
      if (!k.pressed || c.feed.held(original[i])) continue;
      const int index = detail::toolkit_key_index(k.key);
      io.KeysDown[index] = false;
      io.KeysDownDuration[index] = -1.0f;
    }
    c.feed.forget(original);
  }
  std::vector<std::size_t> kept;
  kept.reserve(events.size() - keys.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!dropped[i]) kept.push_back(origin(i));
  }
  c.input.drop_key_events(keys);
  c.event_origin = std::move(kept);
}
Rect Context::screen_rect() const { return impl_->input.screen_rect(); }
float Context::pixels_per_point() const { return impl_->input.pixels_per_point(); }

PlatformOutput& Context::output() { return impl_->output; }
void Context::copy_text(std::string text) { impl_->output.commands.push_back(output::CopyText{std::move(text)}); }
void Context::open_url(std::string url) { impl_->output.commands.push_back(output::OpenUrl{std::move(url), true}); }
void Context::set_cursor_icon(CursorIcon icon) { impl_->output.cursor_icon = icon; }
void Context::send_viewport_cmd(ViewportCommand cmd) { impl_->viewport_commands.push_back(std::move(cmd)); }

std::optional<std::string> Context::clipboard_text() const {
  if (!impl_->options.clipboard_reader) return std::nullopt;
  return impl_->options.clipboard_reader();
}

void Context::request_repaint() { request_repaint_after(0.0); }

void Context::request_repaint_after(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  auto& after = impl_->repaint_after;
  after = after ? std::min(*after, seconds) : seconds;
  if (!impl_->in_pass) repaint_handle().request_repaint_after(seconds);
}

bool Context::text_field_focused() const {
  impl_->make_current();
  return ImGui::GetIO().WantTextInput;
}

bool Context::text_input_focused() const {
  impl_->make_current();
  if (ImGui::GetIO().WantTextInput) return true;
  if (impl_->held_apart.value_or(impl_->last_held_apart)) return true;
  const ImGuiID focused = impl_->imgui->NavId;
  return focused != 0 && (focused == impl_->keyboard_item || focused == impl_->last_keyboard_item);
}

bool Context::popup_open() const {
  impl_->make_current();
  return impl_->imgui->OpenPopupStack.Size > 0;
}

void Context::hold_keyboard_apart(bool held) { impl_->held_apart = held; }

void Context::set_app_takes_loose_tab(bool on) { impl_->app_takes_loose_tab = on; }

RepaintHandle Context::repaint_handle() const { return RepaintHandle(impl_->repaint); }

float Context::zoom_factor() const { return impl_->zoom; }
void Context::set_zoom_factor(float zoom) {
  if (std::isfinite(zoom) && zoom > 0.0f) impl_->zoom = std::clamp(zoom, 0.1f, 10.0f);
}

Memory& Context::memory() { return impl_->memory; }
const Memory& Context::memory() const { return impl_->memory; }

const Style& Context::style() const { return impl_->style; }
void Context::set_style(Style style) {
  impl_->style = std::move(style);
  impl_->apply_style_to_toolkit();
}

Fonts& Context::fonts() { return impl_->fonts; }
void Context::set_fonts(FontDefinitions definitions) {
  impl_->fonts.set_definitions(std::move(definitions));
  request_repaint();
}
GalleyPtr Context::layout(LayoutJob job) { return impl_->fonts.layout(std::move(job)); }
GalleyPtr Context::layout_no_wrap(std::string text, FontId font, Color32 color) {
  return layout(LayoutJob::simple(std::move(text), std::move(font), color));
}

DrawListPainter Context::painter(Layer layer) {
  impl_->make_current();
  ImDrawList* list = nullptr;
  switch (layer) {
    case Layer::Window:
      list = ImGui::GetWindowDrawList();
      break;
    case Layer::Background:
      list = ImGui::GetBackgroundDrawList();
      break;
    case Layer::Foreground:
      list = ImGui::GetForegroundDrawList();
      break;
  }
  return DrawListPainter(*impl_, list);
}

Textures& Context::textures() { return *impl_->options.textures; }

InnerWindowResult Context::show_inner_window(Id id, const InnerWindowOptions& options,
                                             const std::function<void(Rect)>& content) {
  impl_->make_current();
  InnerWindowResult result;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "###%016llx", static_cast<unsigned long long>(id.value));
  // The toolkit draws the title bar's text itself: it gets the title in display order.
  const std::string label = rtl::display_order(options.title) + suffix;
  ImGui::SetNextWindowSize(detail::im(options.initial_size), ImGuiCond_FirstUseEver);
  bool open = true;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool visible = ImGui::Begin(label.c_str(), &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  ImGui::PopStyleVar();
  result.close_requested = !open;
  if (visible) {
    result.open = true;
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    result.frame = Rect::from_min_size(detail::from_im(pos), detail::from_im(size));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    result.content = Rect::from_min_size(detail::from_im(min), {std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)});
    result.pointer_pressed_inside =
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && impl_->input.pointer().any_pressed();
    if (content) content(result.content);
  }
  ImGui::End();
  return result;
}

void Context::set_widget_recording(bool on) { impl_->recording = on; }
bool Context::widget_recording() const { return impl_->recording; }
void Context::record_widget(WidgetRecord record) {
  if (impl_->recording) impl_->widgets.push_back(std::move(record));
}
const std::vector<WidgetRecord>& Context::recorded_widgets() const { return impl_->last_widgets; }

}  // namespace qv::ui
