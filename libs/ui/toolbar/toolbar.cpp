// The tool bar on the toolkit (imgui_internal.h for its items, windows and scrolling): a window of its
// own at the left edge holding a scrolled child with the toggle, the tool rows and the proxy; each
// group's flyout a window of its own in front of everything.
#include "ui/toolbar/toolbar.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "color/swatch.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "tools/catalog.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/menus/routing.hpp"
#include "ui/panels/color_target.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::toolbar {

namespace {

using detail::Sense;
using detail::SensedItem;

constexpr float kButton = 24.0f;
constexpr float kToggle = 16.0f;
constexpr float kSeparatorSpace = 5.0f;
constexpr float kRowSpacing = 1.0f;
constexpr float kLeftMargin = 8.0f;
constexpr float kColumnGap = 4.0f;
constexpr float kFlyoutRowWidth = 210.0f;
constexpr float kFlyoutRowHeight = 24.0f;

float bar_width(int columns) { return columns == 1 ? 40.0f : 68.0f; }

Id single_column_height_id() { return Id::from_name("tools_single_column_height"); }

// A press on a group's button that opened its flyout by being held: its release chooses no tool (the
// flyout it opened would close at once).
struct LongPressOpened {};

std::string shortest(float v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : std::string("0");
}

// A tool's tooltip, its label and shortcut ("Auswahl (V)"), written into `text`: the tool bar keeps
// one buffer for every frame, as a translated label is often longer than a string holds without
// allocating.
std::string_view tooltip_into(std::string& text, const tools::ToolInfo& info, std::string_view language) {
  text.assign(i18n::tr(language, info.label));
  if (info.shortcut) {
    text += " (";
    text += *info.shortcut;
    text += ')';
  }
  return text;
}

// The current tool of the session: what it says it is, "selection" when there is none.
std::string_view current_tool(const DesignApp& app) {
  const Session& s = app.session();
  return s.tool ? s.tool->id() : std::string_view("selection");
}

// Whether the pointer is over one of the toolkit's windows other than the root window, which the
// canvas is drawn in: a click there belongs to that window.
bool pointer_over_an_area() {
  ImGuiWindow* hovered = GImGui->HoveredWindow;
  if (hovered == nullptr) return false;
  ImGuiWindow* root = ImGui::FindWindowByName("##quorvel-root");
  return hovered->RootWindow != root;
}

// A click (press and release without moving away) of any button in this frame.
bool clicked_anywhere(const Context& ui) {
  const PointerState& p = ui.input().pointer();
  return (p.primary_released() || p.button_released(PointerButton::Secondary)) && !p.moved_too_much_for_click;
}

// What a double click on a group's shown tool does.
void double_click(DesignApp& app, std::string_view tool) {
  if (tool == "polygonFrame" || tool == "polygon") {
    auto settings = app.session().execute("tool.polygonSettings", json::Value(json::Object()));
    json::Value fields = settings && settings->if_object() ? std::move(*settings) : json::Value(json::Object());
    ui::dialogs::set_dialog(app, Dialog::new_("polygonSettings", std::move(fields)));
    return;
  }
  struct Opens {
    std::string_view tool;
    std::string_view command;
  };
  static constexpr Opens kOpens[] = {{"selection", "transform.move"},
                                     {"rotate", "transform.rotate"},
                                     {"scale", "transform.scale"},
                                     {"shear", "transform.shear"}};
  for (const Opens& o : kOpens) {
    if (o.tool == tool) menus::activate(app, o.command, json::Value());
  }
}

// The flyout of a group beside its button; the member clicked in this frame.
std::optional<std::string_view> flyout(Context& ui, std::size_t index, std::span<const tools::ToolInfo> members,
                                       std::string_view current, Rect button, const Tokens& t, std::string_view language) {
  const bool rtl = i18n::right_to_left(language);
  std::optional<std::string_view> chosen;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Beside the button, towards the canvas: its right, or its left when the bar is at the right edge.
  if (rtl) {
    ImGui::SetNextWindowPos(ImVec2(button.min.x - 4.0f, button.min.y), 0, ImVec2(1.0f, 0.0f));
  } else {
    ImGui::SetNextWindowPos(ImVec2(button.max.x + 4.0f, button.min.y));
  }
  ImGui::PushStyleColor(ImGuiCol_WindowBg, style.Colors[ImGuiCol_PopupBg]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, style.PopupBorderSize);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  char name[48];
  std::snprintf(name, sizeof name, "##tools_flyout_%zu", index);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  if (ImGui::Begin(name, nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImGuiID base = detail::child_id(detail::child_id(0, "flyout"), static_cast<int>(index));
    for (const tools::ToolInfo& m : members) {
      const SensedItem row = detail::allocate({kFlyoutRowWidth, kFlyoutRowHeight}, detail::child_id(base, m.id), Sense::Click);
      const std::string_view label = i18n::tr(language, m.label);
      if (ui.widget_recording()) {
        ui.record_widget({Id{row.id}, WidgetRole::MenuItem, std::string(label), row.rect,
                          WidgetState{true, row.hovered, row.held, m.id == current, false}});
      }
      if (row.clicked) chosen = m.id;
      if (!row.visible) continue;
      detail::WidgetPainter p(ui);
      const Rect r = row.rect;
      // A right-to-left row: the icon and the name from the right, the shortcut at the left.
      const detail::Flip f{r, rtl};
      if (row.hovered) p->rect_filled(r, Rounding::same(2.0f), t.hover);
      icons::paint(*p, f.rect(Rect::from_min_size({r.min.x + 4.0f, r.min.y + 3.0f}, {18.0f, 18.0f})), m.icon, t.icon);
      if (m.id == current) p->circle_filled(f.pos({r.min.x - 2.0f, r.min.y + 12.0f}), 2.0f, t.link);
      detail::paint_galley(*p, rtl::plain(ui, label, FontId{12.5f, FontFamily::proportional()}, t.text),
                           f.pos({r.min.x + 28.0f, r.min.y + 12.0f}), f.align(Align2::left_center()), t.text);
      if (m.shortcut) {
        detail::paint_galley(*p, rtl::plain(ui, *m.shortcut, FontId{11.5f, FontFamily::proportional()}, t.text_muted),
                             f.pos({r.max.x - 6.0f, r.center().y}), f.align(Align2::right_center()), t.text_muted);
      }
    }
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  return chosen;
}

// The scroll bar of the bar's scrolled content: floating over it at its right edge, 2 wide at rest
// and 6 under the pointer, its handle never shorter than 12; the content fades out at a scrolled
// edge. Nothing shows while the content fits.
void scroll_bar(Context& ui, const Tokens& t) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float max = window->ScrollMax.y;
  ImGuiIO& io = ImGui::GetIO();
  const Rect area{detail::from_im(window->InnerRect.Min), detail::from_im(window->InnerRect.Max)};
  const bool over_area = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // Only one direction scrolls: a sideways wheel scrolls it too.
  if (over_area && io.MouseWheelH != 0.0f && max > 0.0f) {
    ImGui::SetScrollY(std::clamp(window->Scroll.y - io.MouseWheelH * 5.0f * ImGui::GetFontSize(), 0.0f, max));
  }
  if (!(max > 0.0f) || !(area.height() > 0.0f)) return;
  const float scroll = std::clamp(window->Scroll.y, 0.0f, max);
  const float content = area.height() + max;
  const float track = area.height();
  const float handle = std::max(track * area.height() / content, 12.0f);
  const Rect wide{{area.max.x - 6.0f, area.min.y}, area.max};
  const ImGuiID id = window->GetID("##tools_scroll_bar");
  const SensedItem bar = detail::sense_rect(wide, id, Sense::Click);
  if (bar.held) {
    // The handle follows the pointer from where it was grabbed.
    struct Grab {
      float offset = 0.0f;
    };
    const float top = area.min.y + (track - handle) * scroll / max;
    if (bar.pressed) {
      const float y = io.MousePos.y;
      ui.memory().insert_temp(Id{id}, Grab{y >= top && y <= top + handle ? y - top : handle * 0.5f});
    }
    const float offset = ui.memory().get_temp<Grab>(Id{id}).value_or(Grab{handle * 0.5f}).offset;
    if (track > handle) ImGui::SetScrollY(std::clamp((io.MousePos.y - offset - area.min.y) / (track - handle) * max, 0.0f, max));
  }
  const bool over_bar = bar.hovered || bar.held;
  const float width = over_bar || over_area ? 6.0f : 2.0f;
  const float background = over_bar ? 0.7f : over_area ? 0.4f : 0.0f;
  const float opacity = over_bar ? 1.0f : over_area ? 0.6f : 0.5f;
  detail::WidgetPainter p(ui);
  const Rect lane{{area.max.x - width, area.min.y}, area.max};
  // Fading strips over the scrolled edges, over 20 points.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const Color32 solid = t.panel.linear_multiply(0.5f);
  if (ui.impl().widget_recorder == nullptr) {
    if (scroll > 0.0f) {
      list->AddRectFilledMultiColor(detail::im(area.min), ImVec2(area.max.x, area.min.y + 20.0f), detail::toolkit_color(solid),
                                    detail::toolkit_color(solid), 0, 0);
    }
    if (scroll < max) {
      list->AddRectFilledMultiColor(ImVec2(area.min.x, area.max.y - 20.0f), detail::im(area.max), 0, 0,
                                    detail::toolkit_color(solid), detail::toolkit_color(solid));
    }
  }
  if (background > 0.0f) p->rect_filled(lane, Rounding::same(width * 0.5f), t.field.linear_multiply(background));
  const float top = area.min.y + (track - handle) * scroll / max;
  p->rect_filled(Rect{{lane.min.x, top}, {lane.max.x, top + handle}}, Rounding::same(width * 0.5f), t.icon.linear_multiply(opacity));
}

}  // namespace

float single_column_height() {
  // The toggle's row between its two spaces, one row per group, the separators, the space above the
  // proxy and the proxy, one point apart.
  std::size_t groups = 0, separators = 0;
  for (std::size_t i = 0; i < tools::catalog::kGroupCount; ++i) {
    (tools::catalog::group(i).empty() ? separators : groups) += 1;
  }
  const std::size_t items = 3 + groups + separators + 2;
  const float sum = 3.0f + kToggle + 2.0f + static_cast<float>(groups) * kButton +
                    static_cast<float>(separators) * kSeparatorSpace + 8.0f + kProxyHeight;
  return sum + static_cast<float>(items - 1) * kRowSpacing;
}

Response tool_button(Context& ui, std::string_view icon, bool selected, std::string_view tooltip) {
  ui.impl().make_current();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return {};
  const Tokens t = Tokens::get_or_dark(ui);
  const SensedItem item =
      detail::allocate({kButton, kButton}, detail::child_id(detail::window_id(icon), tooltip), Sense::Click);
  Response r = item.response();
  const ImGuiIO& io = ImGui::GetIO();
  const ImRect bb(detail::im(item.rect.min), detail::im(item.rect.max));
  const float slop = InputState::kMaxClickDistance * InputState::kMaxClickDistance;
  // The toolkit senses the primary button; a secondary click is a press and release over the button
  // that did not move away.
  r.secondary_clicked = item.hovered && io.MouseReleased[1] && bb.Contains(io.MouseClickedPos[1]) &&
                        io.MouseDragMaxDistanceSqr[1] <= slop;
  r.double_clicked = item.hovered && io.MouseDoubleClicked[0];
  if (ui.widget_recording()) {
    ui.record_widget({r.id, WidgetRole::Button, std::string(tooltip), item.rect,
                      WidgetState{item.enabled, item.hovered, item.held, selected, false}});
  }
  if (!item.visible) return r;
  detail::WidgetPainter p(ui);
  const Rect back = Rect::from_center_size(item.rect.center(), {28.0f, 20.0f});
  if (selected) {
    p->rect(back, Rounding::same(2.0f), t.selected_bg, {1.0f, t.selected_outline}, StrokeKind::Inside);
  } else if (item.hovered) {
    p->rect_filled(back, Rounding::same(2.0f), t.hover);
  }
  icons::paint(*p, Rect::from_center_size(item.rect.center(), {17.0f, 17.0f}), icon, selected ? t.text_strong : t.icon);
  if (item.hovered && !tooltip.empty()) detail::one_row_tooltip(ui, tooltip);
  return r;
}

namespace {

// The proxy's rows from its top, one point apart: the default and swap buttons, the chips, the two
// formatting buttons, Apply, the Text Frame Options button and the screen-mode button, with spaces
// and two separators between.
constexpr float kProxyRows[] = {11, 2, 31, 3, 13, 5, 21, 6, 9, 24, 9, 22};
constexpr Color32 kProxySeparator = Color32::from_rgb(76, 75, 75);

float row_top(float top, std::size_t row) {
  for (std::size_t i = 0; i < row; ++i) top += kProxyRows[i] + kRowSpacing;
  return top;
}

// A secondary click on an item: a press and release over it that did not move away.
bool secondary_click(const SensedItem& item) {
  const ImGuiIO& io = ImGui::GetIO();
  const float slop = InputState::kMaxClickDistance * InputState::kMaxClickDistance;
  return item.hovered && io.MouseReleased[1] && ImRect(detail::im(item.rect.min), detail::im(item.rect.max)).Contains(io.MouseClickedPos[1]) &&
         io.MouseDragMaxDistanceSqr[1] <= slop;
}

// The menu marker: a small filled triangle in the lower right corner of `r`.
void menu_marker(Painter& p, Rect r, Color32 colour) {
  const Pos2 c = r.max;
  const Pos2 points[] = {{c.x - 2.0f, c.y - 2.0f}, {c.x - 6.0f, c.y - 2.0f}, {c.x - 2.0f, c.y - 6.0f}};
  p.convex_polygon(points, colour, {});
}

// The button ground of Apply, the screen mode and a highlighted formatting button.
void pressed_ground(Painter& p, Rect r, const Tokens& t) {
  p.rect(r, Rounding::same(2.0f), t.pressed, {1.0f, t.selected_outline}, StrokeKind::Inside);
}

// A menu of plain entry buttons opened by a secondary click on `opener`; the entry clicked, if any.
std::optional<std::size_t> context_menu(Context& ui, std::string_view lang, const SensedItem& opener,
                                        std::string_view name, std::span<const std::string_view> entries) {
  const ImGuiID popup = detail::child_id(opener.id, name);
  if (secondary_click(opener)) ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
  if (!ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                      ImGuiWindowFlags_NoSavedSettings)) {
    return std::nullopt;
  }
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string label(i18n::tr(lang, entries[i]));
    const bool clicked = ImGui::Button(rtl::display_order(label + "##entry" + std::to_string(i)).c_str());
    if (ui.widget_recording()) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, label, {{a.x, a.y}, {b.x, b.y}},
                        WidgetState{true, ImGui::IsItemHovered(), false, false, false}});
    }
    if (clicked) chosen = i;
  }
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return chosen;
}

// The colour that a double click on a chip opens the Color Picker with: the shown name (the colour
// target's, which is the selected text's own with text selected) resolved in the document's swatches.
std::string picker_hex(DesignApp& app, std::string_view name) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return "#000000";
  const std::optional<Color> c = swatch::resolve(doc->document->swatches, name, 1.0f);
  const Rgb3 rgb = c ? c->to_rgb() : Rgb3{0, 0, 0};
  char out[8];
  const auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(static_cast<double>(v), 0.0, 1.0) * 255.0)); };
  std::snprintf(out, sizeof out, "#%02x%02x%02x", byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
  return out;
}

}  // namespace

void fill_stroke_proxy(DesignApp& app, Context& ui, float width) {
  ui.impl().make_current();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return i18n::tr(lang, text); };
  const Pos2 origin = detail::from_im(window->DC.CursorPos);
  const float left = origin.x + (width - 30.0f) / 2.0f;
  const float t1 = row_top(origin.y, 0), t2 = row_top(origin.y, 2), t3 = row_top(origin.y, 4);
  const ImGuiID parent = detail::window_id("fill_stroke_proxy");
  const auto part = [&](std::string_view salt, Rect r) { return detail::sense_rect(r, detail::child_id(parent, salt), Sense::Click); };
  const auto tip = [&](const SensedItem& item, std::string_view text) {
    if (item.hovered) detail::one_row_tooltip(ui, text);
  };
  detail::WidgetPainter p(ui);

  // The default colours and the swap.
  const SensedItem def = part("proxy_default", {{left, t1}, {left + 10.0f, t1 + 10.0f}});
  if (def.visible) icons::paint(*p, def.rect, "default-colors", t.icon);
  tip(def, tr("Default Fill and Stroke (D)"));
  if (def.clicked) (void)app.run("color.defaultFillStroke", json::Value(json::Object()));
  const SensedItem swap = part("proxy_swap_btn", {{left + 19.0f, t1}, {left + 30.0f, t1 + 11.0f}});
  if (swap.visible) icons::paint(*p, swap.rect, "swap", t.icon);
  tip(swap, tr("Swap Fill and Stroke (Shift+X)"));
  if (swap.clicked) (void)app.run("color.swapFillStroke", json::Value(json::Object()));

  // The chips. The stroke chip is sensed first so that it takes the pointer where the two overlap
  // (the toolkit gives an overlap to the item sensed first); the one in front is drawn last.
  const DocState* doc = app.session().active_doc();
  // A copy: the commands the proxy runs below change the memo the reference points into.
  const panels::ShownTarget shown = panels::shown_target(app, ui);
  const std::optional<panels::ColorTarget>& target = shown.target;
  const std::string fill_name = target ? target->fill : std::string("[None]");
  const std::string stroke_name = target ? target->stroke : std::string("[Black]");
  const Rect fill_rect{{left, t2}, {left + 19.5f, t2 + 19.5f}};
  const Rect stroke_rect{{left + 10.0f, t2 + 10.0f}, {left + 29.5f, t2 + 29.5f}};
  const std::string_view fill_tip = tr("Fill (X)"), stroke_tip = tr("Stroke (X)");
  const SensedItem stroke_chip = part("proxy_stroke", stroke_rect);
  const SensedItem fill_chip = part("proxy_fill", fill_rect);
  if (ui.widget_recording()) {
    for (const auto& [item, label] : {std::pair{&fill_chip, &fill_tip}, std::pair{&stroke_chip, &stroke_tip}}) {
      ui.record_widget({Id{item->id}, WidgetRole::Button, std::string(*label), item->rect,
                        WidgetState{item->enabled, item->hovered, item->held, false, false}});
    }
  }
  const bool stroke_front = app.ui_state.stroke_front;
  const auto paint_fill = [&] {
    const ChipColors colours = doc != nullptr ? widgets::swatch_colors(doc->document->swatches, fill_name, 1.0f) : ChipColors{};
    widgets::paint_chip(*p, fill_rect, colours);
    p->rect_stroke(fill_rect, Rounding{}, {1.0f, t.divider});
  };
  const auto paint_stroke = [&] {
    const std::optional<Color32> solid =
        doc != nullptr ? widgets::swatch_colors(doc->document->swatches, stroke_name, 1.0f).solid : std::nullopt;
    const Rect inner = stroke_rect.shrink(5.5f);
    if (solid) {
      p->rect_filled(stroke_rect, Rounding{}, *solid);
    } else {
      widgets::paint_chip(*p, stroke_rect, ChipColors{});
    }
    p->rect_filled(inner, Rounding{}, t.panel);
    if (solid) p->rect_stroke(inner, Rounding{}, {1.0f, t.divider});
    p->rect_stroke(stroke_rect, Rounding{}, {1.0f, t.divider});
  };
  if (fill_chip.visible || stroke_chip.visible) {
    if (stroke_front) {
      paint_fill();
      paint_stroke();
    } else {
      paint_stroke();
      paint_fill();
    }
  }
  tip(fill_chip, fill_tip);
  tip(stroke_chip, stroke_tip);
  // A click brings to front the chip seen under the pointer: in the overlap, the one in front.
  const Pos2 pointer = detail::from_im(ImGui::GetIO().MousePos);
  const bool outside_fill = !fill_rect.contains(pointer);
  if (fill_chip.clicked || stroke_chip.clicked) {
    app.ui_state.stroke_front = stroke_front ? !fill_chip.clicked : stroke_chip.clicked && outside_fill;
  }
  const bool fill_double = fill_chip.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  const bool stroke_double = stroke_chip.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  if (fill_double || stroke_double) {
    const bool stroke = stroke_double && (stroke_front || outside_fill);
    json::Object fields;
    fields.insert_or_assign("target", json::Value(stroke ? "stroke" : "fill"));
    fields.insert_or_assign("hex", json::Value(picker_hex(app, stroke ? stroke_name : fill_name)));
    fields.insert_or_assign("text", json::Value(shown.text));
    dialogs::set_dialog(app, Dialog::new_("colorPicker", json::Value(std::move(fields))));
  }

  // Formatting affects the container or the text.
  const bool text_mode = shown.text || app.ui_state.formatting_affects_text;
  struct Fmt {
    int salt;
    float x;
    std::string_view icon, tooltip;
    bool on;
  };
  const Fmt fmts[] = {
      {0, left - 1.0f, "format-container", i18n::mark("Formatting affects container (J)"), false},
      {1, left + 17.0f, "format-text", i18n::mark("Formatting affects text (J)"), true}};
  for (const Fmt& f : fmts) {
    const SensedItem item = detail::sense_rect({{f.x, t3}, {f.x + 13.0f, t3 + 13.0f}},
                                               detail::child_id(detail::child_id(parent, "proxy_fmt"), f.salt), Sense::Click);
    const bool lit = f.on == text_mode;
    if (item.visible) {
      if (lit) pressed_ground(*p, item.rect, t);
      icons::paint(*p, item.rect.shrink(1.5f), f.icon, lit ? t.text_strong : t.icon);
    }
    tip(item, tr(f.tooltip));
    if (item.clicked) {
      json::Object args;
      args.insert_or_assign("on", json::Value(f.on));
      (void)app.run("app.formattingAffectsText", json::Value(std::move(args)));
    }
  }

  // Apply None, with its menu.
  const float mid = origin.x + width / 2.0f;
  const auto centred = [&](std::size_t row, Vec2 size) {
    const float top = row_top(origin.y, row);
    return Rect::from_center_size({mid, top + kProxyRows[row] / 2.0f}, size);
  };
  const SensedItem apply = part("proxy_apply", centred(6, {28.0f, 21.0f}));
  if (apply.visible) {
    pressed_ground(*p, apply.rect, t);
    widgets::paint_chip(*p, Rect::from_center_size(apply.rect.center(), {14.0f, 14.0f}), ChipColors{});
    menu_marker(*p, apply.rect, t.icon);
  }
  tip(apply, tr("Apply None (/)"));
  if (apply.clicked) (void)app.run("color.applyNone", json::Value(json::Object()));
  constexpr std::string_view kApplyEntries[] = {"Apply Color", "Apply None"};
  if (const auto chosen = context_menu(ui, lang, apply, "apply_menu", kApplyEntries)) {
    (void)panels::apply_swatch(app, app.ui_state.stroke_front, *chosen == 0 ? "[Black]" : "[None]", std::nullopt);
  }

  // The separators, the Text Frame Options button and the screen mode.
  const auto separator = [&](std::size_t row) {
    const float y = row_top(origin.y, row) + 4.0f;
    p->line_segment({origin.x + 6.0f, y}, {origin.x + width - 6.0f, y}, {1.0f, kProxySeparator});
  };
  separator(8);
  ImGui::SetCursorScreenPos(detail::im(Pos2{mid - kButton / 2.0f, row_top(origin.y, 9)}));
  if (tool_button(ui, "frame-options", false, tr("Text Frame Options")).clicked) {
    dialogs::set_dialog(app, Dialog::new_("textFrameOptions"));
  }
  separator(10);
  const bool preview = app.ui_state.screen_mode == ScreenMode::preview;
  const SensedItem mode = part("screen_mode", centred(11, {28.0f, 21.0f}));
  if (mode.visible) {
    pressed_ground(*p, mode.rect, t);
    icons::paint(*p, Rect::from_center_size(mode.rect.center(), {15.0f, 15.0f}), preview ? "screen-preview" : "screen-normal",
                 t.text_strong);
    menu_marker(*p, mode.rect, t.icon);
  }
  tip(mode, tr(preview ? "Preview (W)" : "Normal (W)"));
  if (mode.clicked) (void)app.run("view.togglePreview", json::Value(json::Object()));
  constexpr std::string_view kModes[] = {"Normal", "Preview", "Bleed", "Slug", "Presentation"};
  if (const auto chosen = context_menu(ui, lang, mode, "mode_menu", kModes)) {
    json::Object args;
    args.insert_or_assign("mode", json::Value(std::string(kScreenModeNames[*chosen])));
    (void)app.run("view.screenMode", json::Value(std::move(args)));
  }

  // The proxy's whole height taken from the layout.
  ImGui::SetCursorScreenPos(detail::im(origin));
  ImGui::Dummy(ImVec2(width, kProxyHeight));
}

void show(DesignApp& app, Context& ui, Rect& free) {
  ui.impl().make_current();
  ImGuiIO& io = ImGui::GetIO();
  const Tokens t = Tokens::get_or_dark(ui);
  UiState& state = app.ui_state;
  const float available = free.height() - 2.0f;
  // One column's height follows from the fixed sizes, so a column that would overflow is never
  // drawn: the choice needs no earlier frame's measurement and no second pass.
  const float one_column = single_column_height();
  const bool forced = !state.tools_double_column && one_column > available;
  const int columns = state.tools_double_column || forced ? 2 : 1;
  const float w = bar_width(columns);
  // At the start edge of the window: the left, or the right under a right-to-left language.
  const bool rtl = i18n::right_to_left(state.language);
  const float end = std::max(free.max.x, free.min.x);
  const Rect panel = rtl ? Rect{{std::max(free.min.x, end - w), free.min.y}, {end, free.max.y}}
                         : Rect{free.min, {std::min(free.min.x + w, end), free.max.y}};

  ImGui::SetNextWindowPos(detail::im(panel.min));
  ImGui::SetNextWindowSize(ImVec2(w, std::max(panel.height(), 0.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, detail::toolkit_color(t.panel));
  ImGui::PushStyleColor(ImGuiCol_Border, detail::toolkit_color(t.border));
  // (Not NoBringToFrontOnFocus: the toolkit puts such a window behind every other, the root window
  // and the canvas in it included.)
  constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                           ImGuiWindowFlags_NoNav;
  ImGui::Begin("##tools", nullptr, panel_flags);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kColumnGap, kRowSpacing));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::BeginChild("tools_scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav);
  ImGuiWindow* content = ImGui::GetCurrentWindow();

  ImGui::Dummy(ImVec2(0.0f, 3.0f));
  // The column toggle, centred; it takes no press while one column cannot fit.
  ImGui::Dummy(ImVec2(w * 0.5f - kToggle * 0.5f, kToggle));
  ImGui::SameLine(0.0f, 0.0f);
  {
    ImGui::BeginDisabled(forced);
    const std::string_view tip = i18n::tr(state.language, "Toggle double column");
    // It points the way the bar grows or shrinks: from the window's right edge in a right-to-left
    // language, so there a second column opens to the left.
    const bool widens = columns == 1;
    const bool to_the_right = widens != i18n::right_to_left(state.language);
    if (icons::button(ui, to_the_right ? "double-chevron-right" : "double-chevron-left", false, tip, kToggle).clicked) {
      state.tools_double_column = !state.tools_double_column;
    }
    ImGui::EndDisabled();
  }
  ImGui::Dummy(ImVec2(0.0f, 2.0f));

  const std::string_view current = current_tool(app);
  std::optional<std::string_view> chosen;
  std::size_t entry = 0;
  while (entry < tools::catalog::kGroupCount) {
    if (tools::catalog::group(entry).empty()) {
      const ImVec2 at = content->DC.CursorPos;
      const float left = at.x, right = at.x + ImGui::GetContentRegionAvail().x;
      detail::WidgetPainter p(ui);
      p->line_segment({left + 6.0f, at.y + 2.0f}, {right - 6.0f, at.y + 2.0f}, {1.0f, t.border});
      ImGui::Dummy(ImVec2(0.0f, kSeparatorSpace));
      ++entry;
      continue;
    }
    ImGui::Dummy(ImVec2(kLeftMargin, kButton));
    for (int in_row = 0; in_row < columns && entry < tools::catalog::kGroupCount && !tools::catalog::group(entry).empty();
         ++in_row, ++entry) {
      ImGui::SameLine(0.0f, in_row == 0 ? 0.0f : kColumnGap);
      const std::span<const tools::ToolInfo> members = tools::catalog::group(entry);
      const auto is_current = [&](const tools::ToolInfo& m) { return m.id == current; };
      const auto found = std::ranges::find_if(members, is_current);
      const tools::ToolInfo& shown = found != members.end() ? *found : members.front();
      thread_local std::string tip_text;
      const std::string_view tip = tooltip_into(tip_text, shown, state.language);
      const Response r = tool_button(ui, shown.icon, found != members.end(), tip);
      const bool several = members.size() > 1;
      const Id press_key = r.id;
      bool suppress = false;
      if (several) {
        const Pos2 c = r.rect.max;
        detail::WidgetPainter p(ui);
        const Pos2 marker[] = {{c.x - 3.0f, c.y - 3.0f}, {c.x - 7.0f, c.y - 3.0f}, {c.x - 3.0f, c.y - 7.0f}};
        p->convex_polygon(marker, t.icon, {});
        const bool opened_by_holding = ui.memory().get_temp<LongPressOpened>(press_key).has_value();
        if (r.has_focus && !opened_by_holding) {
          const double held = io.MouseDownDuration[0];
          if (held > kLongPress) {
            state.tool_flyout = entry;
            ui.memory().insert_temp(press_key, LongPressOpened{});
          } else {
            // No frame may come while the button is only held: ask for the one that opens the flyout.
            ui.request_repaint_after(std::max(kLongPress - std::max(held, 0.0), 0.0) + 0.01);
          }
        }
        if (r.secondary_clicked) state.tool_flyout = entry;
        if (!r.has_focus && opened_by_holding) {
          suppress = true;
          ui.memory().remove_temp<LongPressOpened>(press_key);
        }
      }
      if (r.clicked && !suppress) chosen = shown.id;
      if (r.double_clicked) double_click(app, shown.id);
      if (several && state.tool_flyout == entry) {
        if (auto pick = flyout(ui, entry, members, current, r.rect, t, state.language)) chosen = pick;
      }
    }
  }
  if (chosen) {
    app.select_tool(*chosen);
  } else if (state.tool_flyout && clicked_anywhere(ui) && !pointer_over_an_area()) {
    state.tool_flyout.reset();
  }

  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  fill_stroke_proxy(app, ui, w);

  if (columns == 1) {
    ui.memory().insert_temp(single_column_height_id(), content->DC.CursorMaxPos.y - content->DC.CursorStartPos.y);
  }
  scroll_bar(ui, t);
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::End();

  if (rtl) {
    free.max.x = panel.min.x;
  } else {
    free.min.x = panel.max.x;
  }
  if (app.debug_layout()) {
    app.debug_line("tools panel rect " + rect_text(panel) + " (wanted width " + shortest(w) + "); remaining " +
                   rect_text(free));
  }
}

void install(Widgets& widgets) {
  widgets.tool_bar = [](DesignApp& app, Rect& free) {
    if (app.frame_state.ctx != nullptr) show(app, *app.frame_state.ctx, free);
  };
}

}  // namespace qv::ui::toolbar
