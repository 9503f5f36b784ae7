// The About window on the toolkit (its modal popup and tab selectables), the mark through the
// CPU rasteriser, and the support button and links drawn with the widget kit.
#include "ui/about/about.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <string>

#include "engine/help/links.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "render/raster.hpp"
#include "ui/about/credits.hpp"
#include "ui/app.hpp"
#include "ui/state.hpp"

namespace qv::ui::about {

namespace {

using detail::Sense;

// The blue the product card hands to paint_mark; the mark itself has no fixed colour, since other
// callers pass their own.
constexpr Color32 kMarkBlue = Color32::from_rgb(0x4e, 0x7b, 0xfb);
// Fills the resting support button and also gives a light chat bubble its eyes, so on that button
// the eyes look like holes through the white bubble.
constexpr Color32 kChatFill = Color32::from_rgb(0x58, 0x66, 0xf2);
constexpr Color32 kChatHover = Color32::from_rgb(0x47, 0x52, 0xc4);

// The brand mark: a V of two strokes meeting at a flat foot, one closed path in mark units, drawn
// offset by (10, 19.42) in a 136.34-unit square.
constexpr double kMarkUnits = 136.34;
// These offsets centre the path in its square: 116.34 wide plus twice 10, and 97.5 high plus twice
// 19.42, both come to 136.34. A change to the path's extent needs new offsets or a new kMarkUnits.
constexpr double kMarkDx = 10.0, kMarkDy = 19.42;
// The last point repeats the first. render_mark leaves it out and closes the path instead.
constexpr std::array<Point, 9> kMark{{{0, 0}, {34, 0}, {58.17, 66}, {82.34, 0}, {116.34, 0}, {104, 28},
                                      {74.5, 97.5}, {41.84, 97.5}, {0, 0}}};

// One cached rendering, found again by its pixel size and colour together; a theme that changes
// the colour therefore gets a texture of its own.
struct MarkTexture {
  std::uint32_t n = 0;
  Color32 color{};
  TextureId texture;
};
// The mark textures of this run, the newest last.
struct MarkCache {
  // New entries go in at the back and are freed from the front. Using an entry doesn't move it, so
  // the order is that of creation, not of last use.
  std::deque<MarkTexture> entries;
};
// A fixed name rather than a window's id, so whatever draws the mark through the same context
// shares one cache.
Id mark_cache_id() { return Id::from_name("vantrel_mark"); }

// Reports a widget drawn with the kit. The label is the text as stored, before any reordering for
// display, so a recorded name doesn't depend on how the line was shaped.
void record(Context& ctx, const detail::SensedItem& item, WidgetRole role, std::string_view label,
            bool selected = false) {
  // Leaves before the label is copied, so a frame without recording doesn't pay for the string.
  if (!ctx.widget_recording()) return;
  ctx.record_widget({Id{item.id}, role, std::string(label), item.rect,
                     WidgetState{item.enabled, item.hovered, item.held, selected, false}});
}

FontId regular(float size) { return FontId{size, FontFamily::proportional()}; }

// A laid-out line centred in the window's width at the layout cursor.
void centred(Context& ctx, const GalleyPtr& g, std::string_view label) {
  // A 200-point line in 460 points of room moves right by 130. A line wider than the room gives a
  // negative offset, which the maximum turns into 0, so it starts at the left edge instead of
  // outside it.
  const float avail = ImGui::GetContentRegionAvail().x;
  // A galley without rows, as from an empty text, counts as zero size.
  const Vec2 size = g->rows.empty() ? Vec2{} : g->size();
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - size.x) * 0.5f));
  const detail::SensedItem item = detail::allocate(size, detail::window_id(label), Sense::Hover);
  record(ctx, item, WidgetRole::Label, label);
  detail::WidgetPainter p(ctx);
  detail::paint_galley(*p, g, item.rect.min, Align2::left_top(), Color32::white());
}

// The galley carries the shaped line, while the untouched text goes along as the recorded label.
void centred_text(Context& ctx, std::string_view text, const FontId& font, Color32 color) {
  centred(ctx, rtl::plain(ctx, text, font, color), text);
}

// The toolkit adds its own vertical item spacing after the dummy, so the visible gap is somewhat
// larger than h.
void space(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

// The product card; the key of a link clicked in this frame goes to `clicked`; whether Close was pressed.
bool product_card(DesignApp& app, Context& ctx, const Tokens& t, std::optional<std::string>& clicked) {
  // A view into the interface state, not a copy: the language must not change while the card is
  // being drawn. Commands for clicked links run later, in show.
  const std::string_view lang = app.ui_state.language;
  const auto tr = [&](std::string_view s) { return i18n::tr(lang, s); };
  space(8);
  {
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - 72.0f) * 0.5f));
    const detail::SensedItem item = detail::allocate({72, 72}, detail::window_id("##about-mark"), Sense::Hover);
    detail::WidgetPainter p(ctx);
    // The mark has no text, so it's painted straight into the 72-point square just reserved and
    // isn't recorded as a widget.
    paint_mark(ctx, *p, item.rect, kMarkBlue);
  }
  space(6);
  centred_text(ctx, tr("Vantrel Design"), theme::semibold(26), t.text_strong);
  centred_text(ctx, std::string(tr("Version")) + " " + std::string(kVersion), regular(12), t.text_muted);
  space(4);
  centred_text(ctx, tr("Page layout for print and screen \u2014 fast, open and scriptable."), regular(13), t.text);
  centred_text(ctx, tr("Part of the Vantrel suite of open creative tools."), regular(12), t.text);
  space(16);
  {
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - 300.0f) * 0.5f));
    // Only the key is noted here; show turns it into a command once the popup has ended.
    if (discord_button(ctx, tr("Get Vantrel support"), 300, 40)) clicked = "discord";
  }
  space(4);
  centred_text(ctx, tr("GitHub Issues \u2014 help, feedback and show-and-tell"), regular(11), t.text_muted);
  space(14);
  {
    std::string host(links::get("website").value_or(""));
    if (const std::size_t at = host.find("://"); at != std::string::npos) host.erase(0, at + 3);
    if (!host.empty() && host.back() == '/') host.pop_back();
    // The row holds views, one of them into `host`, so the trimming has to be finished before this
    // point and `host` has to outlive the loop below.
    const std::pair<std::string_view, std::string_view> row[] = {
        {tr("Vantrel Design page"), "appPage"}, {"GitHub", "github"}, {host, "website"}, {tr("Report an issue"), "issues"}};
    // Centred by its width in the interface language, the links 6 apart.
    float row_width = 6.0f * static_cast<float>(std::size(row) - 1);
    // Measures each label exactly as link will draw it, at its default size of 13; a different
    // size here would push the row off centre.
    for (const auto& entry : row) row_width += rtl::plain(ctx, entry.first, regular(13.0f), t.link)->size().x;
    const float avail = ImGui::GetContentRegionAvail().x;
    // The offset is rounded to a 32nd of a point: with 460 available and a row of 301.3, 79.35
    // becomes 79.34375.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, std::round((avail - row_width) * 0.5f * 32.0f) / 32.0f));
    // SameLine takes its gap from this style value, so it must equal the 6 counted in row_width.
    // The vertical spacing is kept, and the pop after the loop restores both.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
    bool first = true;
    for (const auto& [label, key] : row) {
      // Skipped for the first link, which would otherwise join the line above the row.
      if (!first) ImGui::SameLine();
      first = false;
      if (link(ctx, label, links::get(key).value_or(""), t.link)) clicked = std::string(key);
    }
    ImGui::PopStyleVar();
  }
  space(16);
  ImGui::Separator();
  space(12);
  centred_text(ctx, tr("Open source. No telemetry."), regular(12), t.text_muted);
  space(8);
  const std::string close(tr("  Close  "));
  // A toolkit button is its text plus the frame padding on both sides; the width is needed before
  // the button exists in order to centre it.
  const float w = ImGui::CalcTextSize(close.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - w) * 0.5f));
  const bool pressed = ImGui::Button(rtl::display_order(close).c_str());
  // This button doesn't come from detail::allocate, so its id and rectangle are read from the
  // toolkit's last item. That works only while no other item is submitted in between.
  if (ctx.widget_recording()) {
    ctx.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, close,
                       {detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())}, {}});
  }
  return pressed;
}

}  // namespace

// A 72-point side at 1.5 pixels per point gives 108. The clamp keeps a tiny or huge rectangle from
// asking for an unusable or very large texture.
std::uint32_t mark_pixels(float side, float pixels_per_point) {
  const float n = std::round(side * pixels_per_point);
  // Only NaN differs from itself. std::clamp would let it through and converting it to an integer
  // is undefined, so it takes the smallest size.
  if (!(n == n)) return 8;
  return static_cast<std::uint32_t>(std::clamp(n, 8.0f, 1024.0f));
}

ColorImage render_mark(std::uint32_t n, Color32 color) {
  raster::Context r(n, n, 0);
  const double s = static_cast<double>(n) / kMarkUnits;
  // The translation applies first, in mark units, and the scale second. At n = 1024 the scale is
  // about 7.51, so the path's origin lands near pixel (75.1, 145.9).
  r.set_transform(Affine::scale(s, s) * Affine::translate(kMarkDx, kMarkDy));
  // The paint takes straight colour channels from 0 to 1, while the finished picture is read back
  // below as premultiplied bytes.
  const Color32 c = color.to_unmultiplied();
  r.set_paint(raster::Rgba{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
  BezPath path;
  path.move_to(kMark.front());
  // Stops one short of the end, because close_path supplies the edge back to the first point.
  for (std::size_t i = 1; i + 1 < kMark.size(); ++i) path.line_to(kMark[i]);
  path.close_path();
  r.fill_path(path);
  const Rendered picture = r.render();
  ColorImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  // Four bytes make one pixel. The second condition stops at the end of the rasteriser's buffer,
  // so a short one leaves the remaining pixels at their default instead of reading past it.
  for (std::size_t i = 0; i < image.pixels.size() && 4 * i + 3 < picture.pixels.size(); ++i) {
    const std::uint8_t* p = &picture.pixels[4 * i];
    image.pixels[i] = Color32::from_rgba_premultiplied(p[0], p[1], p[2], p[3]);
  }
  return image;
}

void paint_mark(Context& ctx, Painter& painter, Rect rect, Color32 color) {
  const float side = std::min(rect.width(), rect.height());
  // The cache goes by whole pixels, so rectangles whose sides round to the same count share one
  // texture.
  const std::uint32_t n = mark_pixels(side, ctx.pixels_per_point());
  MarkCache& cache = ctx.memory().get_temp_mut_or_default<MarkCache>(mark_cache_id());
  TextureId texture;
  for (const MarkTexture& e : cache.entries) {
    if (e.n == n && e.color == color) texture = e.texture;
  }
  if (!texture) {
    texture = ctx.textures().create(render_mark(n, color), TextureOptions{true, true});
    // A failed creation draws nothing and stores nothing, so the next call tries again.
    if (!texture) return;
    cache.entries.push_back({n, color, texture});
    // The cache owns its textures: each is freed before its entry, which holds the id, is dropped.
    // With a limit of 4, a fifth entry pushes out the first, and the one just added stays because
    // it's at the back.
    while (cache.entries.size() > kMarkTextures) {
      ctx.textures().free(cache.entries.front().texture);
      cache.entries.pop_front();
    }
  }
  const Pos2 c = rect.center();
  const Rect square{{c.x - side * 0.5f, c.y - side * 0.5f}, {c.x + side * 0.5f, c.y + side * 0.5f}};
  // The colour is already in the texture, so the white tint leaves it unchanged.
  painter.image(texture, square, Rect{{0, 0}, {1, 1}}, Color32::white());
}

// The parts are fractions of `size` and stay within a square of that side around the centre. At
// size 20 the body is 20 by 14.4, from 8.4 above the centre to 6 below, and the tail's tip reaches
// 10 below.
void paint_chat_icon(Painter& painter, Color32 color, Pos2 centre, float size) {
  const Pos2 body_c{centre.x, centre.y - 0.06f * size};
  const Rect body{{body_c.x - size * 0.5f, body_c.y - 0.36f * size}, {body_c.x + size * 0.5f, body_c.y + 0.36f * size}};
  painter.rect_filled(body, Rounding::same(0.24f * size), color);
  // The tail's upper edge starts slightly inside the body, so no seam shows between the two
  // shapes.
  const Pos2 tail[] = {{body.min.x + 0.18f * size, body.max.y - 0.02f * size},
                       {body.min.x + 0.42f * size, body.max.y - 0.02f * size},
                       {body.min.x + 0.14f * size, body.max.y + 0.2f * size}};
  painter.convex_polygon(tail, color, {});
  // The channel sum tells dark from light: a white bubble sums to 765 and gets kChatFill eyes, a
  // black one sums to 0 and gets white eyes.
  const Color32 eyes = int(color.r) + color.g + color.b <= 380 ? Color32::white() : kChatFill;
  painter.circle_filled({body_c.x - 0.18f * size, body_c.y}, 0.09f * size, eyes);
  painter.circle_filled({body_c.x + 0.18f * size, body_c.y}, 0.09f * size, eyes);
}

bool discord_button(Context& ctx, std::string_view label, float width, float height) {
  // Makes this context the toolkit's current one before anything below uses it, since callers
  // outside the About window may not have done so.
  ctx.impl().make_current();
  const detail::SensedItem item =
      detail::allocate({width, height}, detail::child_id(detail::window_id("##discord"), label), Sense::Click);
  record(ctx, item, WidgetRole::Button, label);
  // A button that isn't visible skips the painting but has already been recorded and still returns
  // its click state.
  if (!item.visible) return item.clicked;
  detail::WidgetPainter p(ctx);
  // Half the height gives fully round ends: 20 for a 40-point button.
  const float radius = std::min(std::round(height * 0.5f), 255.0f);
  p->rect_filled(item.rect, Rounding::same(radius), item.hovered ? kChatHover : kChatFill);
  // The type grows with the button, 16.8 points at a height of 40, and stops shrinking at 11.
  const GalleyPtr text = rtl::plain(ctx, label, theme::semibold(std::max(0.42f * height, 11.0f)), Color32::white());
  const float icon = height * 0.5f;
  const float text_w = text->rows.empty() ? 0.0f : text->size().x;
  // Icon, gap and text are centred as one group: at height 40 with a text of 180, the total is 20
  // + 8 + 180 = 208 and drawing starts 104 left of the centre.
  const float total = icon + 8.0f + text_w;
  const float left = item.rect.center().x - total * 0.5f;
  const float cy = item.rect.center().y;
  paint_chat_icon(*p, Color32::white(), {left + icon * 0.5f, cy}, icon);
  detail::paint_galley(*p, text, {left + icon + 8.0f, cy}, Align2::left_center(), Color32::white());
  if (item.hovered) {
    ctx.set_cursor_icon(CursorIcon::PointingHand);
    detail::one_row_tooltip(ctx, links::get("discord").value_or(""));
  }
  return item.clicked;
}

// The address is only shown as the tooltip. Opening it is up to the caller, which acts on the
// returned click.
bool link(Context& ctx, std::string_view label, std::string_view address, Color32 color, float size, bool underline) {
  ctx.impl().make_current();
  const GalleyPtr g = rtl::plain(ctx, label, regular(size), color);
  const Vec2 extent = g->rows.empty() ? Vec2{} : g->size();
  const detail::SensedItem item =
      detail::allocate(extent, detail::child_id(detail::window_id("##link"), label), Sense::Click);
  record(ctx, item, WidgetRole::Link, label);
  if (!item.visible) return item.clicked;
  detail::WidgetPainter p(ctx);
  detail::paint_galley(*p, g, item.rect.min, Align2::left_top(), color);
  // The underline runs along the bottom edge of the reserved box, so it takes no extra height in
  // the layout.
  if (underline) p->line_segment({item.rect.min.x, item.rect.max.y}, {item.rect.max.x, item.rect.max.y}, {1.0f, color});
  if (item.hovered) {
    ctx.set_cursor_icon(CursorIcon::PointingHand);
    detail::one_row_tooltip(ctx, address);
  }
  return item.clicked;
}

void show(DesignApp& app, Context& ctx) {
  UiState& s = app.ui_state;
  // The flag decides whether the window exists; the toolkit's own popup state is made to follow it
  // below.
  if (!s.about) return;
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  const std::string_view lang = s.language;
  constexpr const char* kId = "about";
  // Opens the popup once and not on each frame. Since the flag alone triggers this, closing has to
  // clear the flag as well or the popup would open again.
  if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
  const Rect screen = ctx.screen_rect();
  // Placed on each frame with its middle as the pivot, so the window stays centred when a tab
  // changes its size.
  ImGui::SetNextWindowPos(detail::im(screen.center()), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Pushed before the popup begins, because the backdrop takes this colour, and popped after it
  // whether or not the popup was drawn.
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100.0f / 255.0f));
  std::optional<std::string> clicked;
  bool close = false;
  if (ImGui::BeginPopupModal(kId, nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings)) {
    // An auto-sized window learns its size from its first frame, so a second one is requested to
    // show it fitted.
    if (ImGui::IsWindowAppearing()) ctx.request_repaint();
    const float width = s.about_tab == 0 ? 460.0f : 640.0f;
    // An empty item that fixes the content width: 460 for the card, 640 for the two credits tabs.
    ImGui::Dummy(ImVec2(width, 0.0f));
    static constexpr std::string_view kTabs[] = {"About", "Contributors", "Models"};
    for (std::uint8_t i = 0; i < 3; ++i) {
      if (i > 0) ImGui::SameLine();
      const std::string label(i18n::tr(lang, kTabs[i]));
      // The highlight as wide as the text drawn, which is in display order (an Arabic label's letters
      // joined), not the stored text's width.
      const std::string shown = rtl::display_order(label);
      // A click counts within this frame: the contents below already follow the new tab, while
      // `width` was chosen from the old one and catches up in the next frame.
      if (ImGui::Selectable(shown.c_str(), s.about_tab == i, 0, ImGui::CalcTextSize(shown.c_str()))) s.about_tab = i;
      if (ctx.widget_recording()) {
        ctx.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Tab, label,
                           {detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())},
                           WidgetState{true, ImGui::IsItemHovered(), false, s.about_tab == i, false}});
      }
    }
    ImGui::Separator();
    if (s.about_tab == 0) {
      close = product_card(app, ctx, t, clicked);
    } else {
      // Seventy percent of the screen's height within limits: a height of 500 gives 350, and from
      // about 571 up it stays at 400. Longer credits scroll inside the child.
      const float h = std::clamp(0.7f * screen.height(), 160.0f, 400.0f);
      if (ImGui::BeginChild("##about-credits", ImVec2(width, h), false)) {
        if (s.about_tab == 1) {
          credits::contributors_ui(ctx, credits::built_in(), lang);
        } else {
          credits::models_ui(ctx, credits::built_in(), lang);
        }
      }
      // The toolkit wants EndChild even when BeginChild returned false, unlike EndPopup below,
      // which belongs to the true case.
      ImGui::EndChild();
      ImGui::Separator();
      const std::string label(i18n::tr(lang, "  Close  "));
      close = ImGui::Button(rtl::display_order(label).c_str());
      if (ctx.widget_recording()) {
        ctx.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, label,
                           {detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())}, {}});
      }
    }
    // Escape, or a click on the backdrop (outside the window, with no popup of its own open).
    ImGuiContext& g = *GImGui;
    // Inside the modal, the begun stack counts the popups being drawn now. A longer open stack
    // means something is open above the modal, such as the sort list, and a click outside then
    // closes just that.
    const bool own_popup_open = g.OpenPopupStack.Size > g.BeginPopupStack.Size;
    if (ctx.input().key_pressed(Key::Escape)) close = true;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !own_popup_open &&
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByPopup) &&
        !ImGui::GetCurrentWindow()->Rect().Contains(ImGui::GetMousePos())) {
      close = true;
    }
    // Must come before EndPopup, since it acts on the popup being drawn.
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor();
  // Without this the next frame would find the popup closed and open it again.
  if (close) s.about = false;
  // The key "discord" runs "help.discord" with no arguments. This stands outside the popup, so the
  // command runs when drawing is done; its result is ignored.
  if (clicked) (void)app.run("help." + *clicked, json::Value(json::Object()));
}

void install(Widgets& widgets) {
  // Captures nothing, so the hook depends on no object's lifetime; the application passes itself
  // and the context on each call.
  widgets.about = [](DesignApp& app, Context& ctx) { show(app, ctx); };
}

}  // namespace qv::ui::about
