// The numeric field on the toolkit's single-line text field (imgui_internal.h for its item calls). The
// text field keeps its own edit buffer while it is active; the field's edit text in the context's
// memory mirrors it, so that the frame after the focus went to another field (which the toolkit does
// not report as a deactivation of this one) still finds what was typed.
#include "kit/widgets/num_field.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "base/utf8.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"

namespace qv::ui {

namespace {

constexpr float kHeight = 21.0f;
constexpr float kButtonWidth = 18.0f;
constexpr Color32 kEditFill = Color32::white();
constexpr Color32 kEditText = Color32::from_rgb(0x14, 0x14, 0x14);
constexpr Color32 kEditBorder = Color32::from_rgb(0x45, 0xa0, 0xf5);
constexpr std::size_t kMaxDecimals = 65535;

std::string_view trim(std::string_view s) { return utf8::trim_white_space(s); }

// The text of a field as it is read: trimmed, without the parentheses of an automatic value.
std::string_view unwrapped(std::string_view s) {
  s = trim(s);
  while (!s.empty() && s.front() == '(') s.remove_prefix(1);
  while (!s.empty() && s.back() == ')') s.remove_suffix(1);
  return s;
}

// Within the bounds; bounds that are not numbers bound nothing.
double clamped(double v, double lo, double hi) { return std::fmax(std::fmin(v, hi), lo); }

bool kept_in_number(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' ||
         c == '/';
}

// A plain decimal number, the whole text; what overflows is refused as the unit parser refuses it.
std::optional<double> plain_decimal(std::string_view s) {
  double v = 0.0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v, std::chars_format::general);
  if (ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The field's edit text while it has the keyboard focus, and the frame it was last stored in: one left
// from a frame the field was not drawn in (its panel closed while editing) is dropped, not read.
struct EditText {
  std::string text;
  std::uint64_t frame = 0;
};

// What the text field's callbacks work with during its call.
struct EditorCall {
  const NumField* field = nullptr;
  std::string* buffer = nullptr;
  std::optional<double> base_value;
  double step = 1.0;
  double factor = 1.0;
  bool up = false;
  bool down = false;
  bool active = false;  // the field had the focus during the call
  std::optional<double> stepped;
};

std::string shown_text(const NumField& f, double v) {
  std::string text = f.kind.format(v);
  return f.parenthesized ? "(" + text + ")" : text;
}

int editor_callback(ImGuiInputTextCallbackData* data) {
  auto* call = static_cast<EditorCall*>(data->UserData);
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    call->buffer->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = call->buffer->data();
    return 0;
  }
  if (data->EventFlag != ImGuiInputTextFlags_CallbackAlways) return 0;
  call->active = true;
  if (!call->up && !call->down) return 0;
  const NumField& f = *call->field;
  const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  const double base = f.kind.parse(unwrapped(text)).value_or(call->base_value.value_or(0.0));
  const double delta = call->step * call->factor;
  const double v = clamped(call->up ? base + delta : base - delta, f.min, f.max);
  if (!std::isfinite(v)) return 0;
  const std::string next = shown_text(f, v);
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, next.data(), next.data() + next.size());
  call->stepped = v;
  return 0;
}

void chevron(Painter& p, Pos2 c, bool up, float half_height, Color32 color) {
  const float dy = up ? half_height : -half_height;
  const Pos2 pts[] = {{c.x - 4.0f, c.y + dy}, {c.x, c.y - dy}, {c.x + 4.0f, c.y + dy}};
  p.polyline(pts, false, {1.0f, color});
}

}  // namespace

std::string NumKind::format(double v) const {
  if (!std::isfinite(v)) return {};
  if (const auto* l = std::get_if<Length>(&kind)) return units::format_measure_prec(l->unit, 3, v);
  const auto& n = std::get<Number>(kind);
  std::string text = units::decimal_text(v, static_cast<unsigned>(std::min(n.decimals, kMaxDecimals)));
  text += n.suffix;
  return text;
}

std::optional<double> NumKind::parse(std::string_view text) const {
  if (const auto* l = std::get_if<Length>(&kind)) {
    auto points = units::parse_measure_rel(text, l->unit, std::nullopt);
    if (!points || !std::isfinite(*points)) return std::nullopt;
    return *points;
  }
  if (text.find(',') != std::string_view::npos) return std::nullopt;
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (kept_in_number(c)) kept.push_back(c);
  }
  const std::string_view rest = trim(kept);
  if (auto points = units::parse_measure_rel(rest, Unit::points, std::nullopt); points && std::isfinite(*points)) {
    return *points;
  }
  return plain_decimal(rest);
}

double NumKind::default_step() const {
  const auto* l = std::get_if<Length>(&kind);
  if (l == nullptr) return 1.0;
  switch (l->unit) {
    case Unit::inches:
    case Unit::inchesDecimal:
      return 4.5;
    case Unit::millimeters:
    case Unit::centimeters:
    case Unit::q:
    case Unit::ha:
      return units::kPointsPerMillimeter;
    default:
      return 1.0;
  }
}

NumChange NumField::show_or_clear(Context& ctx) const {
  ctx.impl().make_current();
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return std::nullopt;
  const ImGuiID f = detail::window_id(id);
  const ImGuiID editor_id = detail::child_id(f, "##te");
  const Id memory_key{f};
  Memory& memory = ctx.memory();
  const std::uint64_t frame = ctx.frame_nr();
  EditText* stored = memory.get_temp_mut<EditText>(memory_key);
  if (stored != nullptr && stored->frame + 1 != frame) {
    memory.remove_temp<EditText>(memory_key);
    stored = nullptr;
  }

  // Mirrored rows put the field at the other end; inside, the number still reads left to right.
  const detail::MirroredItem mirrored(width);
  const Pos2 origin = detail::from_im(window->DC.CursorPos);
  const Rect r = Rect::from_min_size(origin, {std::isfinite(width) && width > 0.0f ? width : 0.0f, kHeight});
  const bool focused = g.ActiveId == editor_id;
  // A field out of view is skipped, except while the toolkit moves the keyboard (Tab, a focus asked
  // for just before the field) and once the move has landed on it: the toolkit scores every item for
  // such a move, those clipped too, and then activates the one it chose where it is drawn, so a field
  // that drew nothing then would lose the keyboard or never take it.
  if (!focused && stored == nullptr && !g.NavAnyRequest &&
      ImGui::IsClippedEx(ImRect(detail::im(r.min), detail::im(r.max)), editor_id)) {
    ImGui::ItemSize(detail::im(r.size()));
    return std::nullopt;
  }

  const Tokens t = Tokens::get_or_dark(ctx);
  const std::optional<double> current = value && std::isfinite(*value) ? value : std::nullopt;
  const double st = step && std::isfinite(*step) ? *step : kind.default_step();
  const double factor = ctx.input().modifiers().shift ? 10.0 : 1.0;
  detail::WidgetPainter paint(ctx);
  Painter& painter = *paint;
  std::optional<double> result;
  bool cleared = false;

  ImGui::BeginGroup();
  ImGui::ItemSize(detail::im(r.size()));
  Rect text_area = r;
  std::optional<Rect> spin_box, presets_box;
  if (spin) {
    spin_box = Rect{r.min, {std::min(r.min.x + kButtonWidth, r.max.x), r.max.y}};
    text_area.min.x = spin_box->max.x;
  }
  if (!presets.empty()) {
    presets_box = Rect{{std::max(r.max.x - kButtonWidth, text_area.min.x), r.min.y}, r.max};
    text_area.max.x = presets_box->min.x;
  }

  // The fills; the editing look follows the focus as the frame found it.
  painter.rect_filled(text_area, {}, focused ? kEditFill : t.field);
  if (spin_box) {
    painter.rect_filled(*spin_box, {}, t.field);
    const float mid = spin_box->center().y;
    const ImGuiID spin_id = detail::child_id(f, "spin");
    for (const int dir : {1, -1}) {
      const Rect half = dir > 0 ? Rect{spin_box->min, {spin_box->max.x, mid}} : Rect{{spin_box->min.x, mid}, spin_box->max};
      const detail::SensedItem b =
          detail::sense_rect(half, detail::child_id(spin_id, dir), enabled ? detail::Sense::Click : detail::Sense::Hover);
      if (enabled && b.hovered) painter.rect_filled(half.shrink(1.0f), {}, t.hover);
      chevron(painter, half.center(), dir > 0, 1.5f, enabled ? t.icon : t.text_faint);
      if (enabled && b.clicked) {
        const double v = clamped(current.value_or(0.0) + st * factor * dir, min, max);
        if (std::isfinite(v)) result = v;
      }
    }
  }
  std::optional<detail::SensedItem> presets_button;
  if (presets_box) {
    presets_button = detail::sense_rect(*presets_box, detail::child_id(f, "presets"), detail::Sense::Click);
    painter.rect_filled(*presets_box, {}, presets_button->hovered ? t.hover : t.field);
    chevron(painter, presets_box->center(), false, 2.0f, t.icon);
  }

  // The text field.
  std::string buffer = stored != nullptr ? stored->text : current ? shown_text(*this, *current) : std::string();
  EditorCall call;
  call.field = this;
  call.buffer = &buffer;
  call.base_value = current;
  call.step = st;
  std::vector<std::size_t> arrows;
  if (focused || stored != nullptr) {
    const std::vector<Event>& events = ctx.input().events();
    for (std::size_t i = 0; i < events.size(); ++i) {
      const auto* k = std::get_if<event::Key>(&events[i]);
      if (k == nullptr || !k->pressed || (k->key != Key::ArrowUp && k->key != Key::ArrowDown)) continue;
      if (k->modifiers.command || k->modifiers.ctrl || k->modifiers.mac_cmd) continue;
      arrows.push_back(i);
      (k->key == Key::ArrowUp ? call.up : call.down) = true;
      if (k->modifiers.shift) call.factor = 10.0;
    }
    if (ctx.input().modifiers().shift) call.factor = 10.0;
    if (call.up) call.down = false;
  }
  const Color32 text_color = !enabled ? t.text_faint : focused ? kEditText : t.text;
  // The toolkit's field draws its text as stored, left to right: a right-to-left unit or word (an
  // Arabic " (auto)") would show its letters reversed and apart. While nobody edits the field the text
  // is painted here in display order instead, over the field's own, which is kept clear.
  const bool painted = !focused && stored == nullptr && rtl::may_have_rtl(buffer);
  {
    detail::ToolkitFont font(ctx, FontId{11.0f, FontFamily::proportional()});
    const Rect inner{{text_area.min.x + 5.0f, text_area.min.y + 1.0f}, {text_area.max.x - 1.0f, text_area.max.y - 1.0f}};
    const float pad = std::max(0.0f, (inner.height() - ImGui::GetFontSize()) * 0.5f);
    ImGui::SetCursorScreenPos(detail::im(inner.min));
    ImGui::SetNextItemWidth(std::max(inner.width(), 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, pad));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, painted ? IM_COL32(0, 0, 0, 0) : detail::toolkit_color(text_color));
    ImGui::BeginDisabled(!enabled);
    ImGui::PushOverrideID(f);
    ImGui::InputText("##te", buffer.data(), buffer.capacity() + 1,
                     ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackAlways |
                         ImGuiInputTextFlags_AutoSelectAll,
                     editor_callback, &call);
    ImGui::PopID();
    ImGui::EndDisabled();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(4);
    if (painted) {
      const ClipScope clip(painter, inner);
      detail::paint_galley(painter, rtl::plain(ctx, buffer, FontId{11.0f, FontFamily::proportional()}, text_color),
                           {inner.min.x, inner.center().y}, Align2::left_center(), text_color);
    }
  }
  const bool has_focus = g.ActiveId == editor_id;
  if (call.active) {
    // The arrows stepped this field; nothing after it sees them.
    if (!arrows.empty()) ctx.drop_key_events(arrows);
    if (call.stepped) result = call.stepped;
  }
  if (has_focus) {
    memory.insert_temp(memory_key, EditText{buffer, frame});
  } else if (stored != nullptr || call.active) {
    // The focus went in this frame: read what was typed. A text left as the field showed it is no
    // edit: read back, the rounded text would replace the value (3 mm shown as 8.504 pt is
    // 8.50394 pt), so tabbing through a field would change it.
    const std::string_view text = unwrapped(buffer);
    const bool untouched = current && buffer == shown_text(*this, *current);
    if (untouched) {
      // nothing to read
    } else if (const std::optional<double> v = kind.parse(text)) {
      const double c = clamped(*v, min, max);
      if (!current || std::fabs(*current - c) > 1e-9) result = c;
    } else if (text.empty() && trim(buffer).empty() && current) {
      cleared = true;
    }
    memory.remove_temp<EditText>(memory_key);
  }
  if (result && !has_focus) memory.remove_temp<EditText>(memory_key);

  // The frame over everything, and the lines beside the buttons.
  painter.rect_stroke(r, {}, {1.0f, focused ? kEditBorder : t.control_border}, StrokeKind::Inside);
  if (spin_box) painter.line_segment({spin_box->max.x - 0.5f, r.min.y}, {spin_box->max.x - 0.5f, r.max.y}, {1.0f, t.control_border});
  if (presets_box) painter.line_segment({presets_box->min.x + 0.5f, r.min.y}, {presets_box->min.x + 0.5f, r.max.y}, {1.0f, t.control_border});
  ImGui::EndGroup();

  if (ctx.widget_recording()) {
    ctx.record_widget({Id{f}, WidgetRole::TextField, std::string(id), r,
                       WidgetState{enabled, ImGui::IsMouseHoveringRect(detail::im(r.min), detail::im(r.max)), false,
                                   false, has_focus}});
  }

  // The presets popup under its button.
  if (presets_button) {
    const ImGuiID popup = detail::child_id(presets_button->id, "popup");
    detail::toggle_popup(*presets_button, popup);
    if (ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) {
      ImGui::SetNextWindowPos(detail::im(Pos2{presets_box->max.x, presets_box->max.y}), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
      if (width > 0.0f) ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
      if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                         ImGuiWindowFlags_NoSavedSettings)) {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(std::min<std::size_t>(presets.size(), INT32_MAX)));
        while (clipper.Step()) {
          for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const double p = presets[static_cast<std::size_t>(i)];
            const std::string label = kind.format(p);
            const bool selected = current && std::fabs(*current - p) <= 1e-9;
            ImGui::PushID(i);
            const bool chosen = ImGui::Selectable(label.c_str(), selected);
            if (ctx.widget_recording()) {
              const ImRect bb = g.LastItemData.Rect;
              ctx.record_widget({Id{g.LastItemData.ID}, WidgetRole::MenuItem, label, {detail::from_im(bb.Min), detail::from_im(bb.Max)},
                                 WidgetState{true, ImGui::IsItemHovered(), false, selected, false}});
            }
            ImGui::PopID();
            if (chosen) result = p;
          }
        }
        ImGui::EndPopup();
      }
    }
  }

  if (cleared) return NumChange(std::optional<double>());
  if (result) return NumChange(std::optional<double>(*result));
  return std::nullopt;
}

}  // namespace qv::ui
