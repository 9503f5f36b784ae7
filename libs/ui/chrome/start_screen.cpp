// The start screen and its community card, laid out at absolute positions in the root window (so
// that content too large for a small window runs past the column and is cut off by the central area
// rather than scrolled), their controls sensed with the widget kit.

#include <algorithm>
#include <cmath>
#include <string>

#include "doc/new_document.hpp"
#include "engine/help/links.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/about/about.hpp"
#include "ui/chrome/chrome.hpp"
#include "ui/state.hpp"

namespace qv::ui::chrome {

namespace {

using detail::Sense;

constexpr Color32 kMarkBlue = Color32::from_rgb(0x4e, 0x7b, 0xfb);
constexpr Color32 kPaper = Color32::from_rgb(0xf5, 0xf5, 0xf5);
constexpr float kCardWidth = 120.0f, kCardHeight = 150.0f;
constexpr float kCommunityMinWidth = 640.0f, kCommunityMargin = 14.0f, kCommunitySupportWidth = 190.0f;
constexpr float kCommunityTitleSize = 14.0f;
// The room between the community card title's letters and those of the line under it, points: the
// least anywhere, and over the middle of their letters.
constexpr float kTitleInkLeast = 1.0f, kTitleInkMiddle = 4.0f;

float round32(float v) { return std::round(v * 32.0f) / 32.0f; }

FontId proportional(float size) { return FontId{size, FontFamily::proportional()}; }

Vec2 extent(const GalleyPtr& g) { return g->rows.empty() ? Vec2{} : g->size(); }

void record_item(Context& ctx, const detail::SensedItem& item, WidgetRole role, std::string_view label) {
  if (!ctx.widget_recording()) return;
  ctx.record_widget({Id{item.id}, role, std::string(label), item.rect,
                     WidgetState{item.enabled, item.hovered, item.held, false, false}});
}

// A line of text placed at the column's left or right edge, its top at y; its rectangle.
Rect column_text(Context& ctx, std::string_view text, const FontId& font, Color32 color, float left, float right,
                 bool rtl_column, float y) {
  const GalleyPtr g = rtl::plain(ctx, text, font, color);
  const Vec2 size = extent(g);
  const Rect r{{rtl_column ? right - size.x : left, y}, {(rtl_column ? right - size.x : left) + size.x, y + size.y}};
  detail::WidgetPainter p(ctx);
  detail::paint_galley(*p, g, r.min, Align2::left_top(), color);
  if (ctx.widget_recording()) ctx.record_widget({Id::from_name(text), WidgetRole::Label, std::string(text), r, {}});
  return r;
}

// A rounded button with 14-point text, at least 32 high; whether it was clicked.
bool pill_button(Context& ctx, std::string_view label, Pos2 at, std::optional<Color32> fill, Color32 text_color,
                 float* width_out) {
  const GalleyPtr g = rtl::plain(ctx, label, proportional(14.0f), text_color);
  const Vec2 size{extent(g).x + 2.0f * ImGui::GetStyle().FramePadding.x, std::max(32.0f, extent(g).y + 8.0f)};
  if (width_out != nullptr) *width_out = size.x;
  const Rect r{at, at + size};
  const detail::SensedItem item = detail::sense_rect(r, detail::window_id(label), Sense::Click);
  record_item(ctx, item, WidgetRole::Button, label);
  const ImGuiCol colour = item.held ? ImGuiCol_ButtonActive : item.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
  const ImVec4 c = ImGui::GetStyleColorVec4(colour);
  const Color32 usual = Color32::from_rgba_unmultiplied(static_cast<std::uint8_t>(c.x * 255), static_cast<std::uint8_t>(c.y * 255),
                                                        static_cast<std::uint8_t>(c.z * 255), static_cast<std::uint8_t>(c.w * 255));
  detail::WidgetPainter p(ctx);
  p->rect_filled(r, Rounding::same(16.0f), fill.value_or(usual));
  detail::paint_galley(*p, g, r.center(), Align2::center_center(), text_color);
  return item.clicked;
}

// The card's link row and button run these commands.
struct CardLink {
  std::string_view label, key;
};

// The community card with its top-left corner at `at` in a column `width` wide; its size.
Vec2 draw_community_card(CommandContext app, Context& ctx, Pos2 at, float width, bool rtl_row) {
  const Tokens t = Tokens::get_or_dark(ctx);
  const std::string_view lang = app.ui_state.language;
  const float inner_w = std::max(kCommunityMinWidth, width - 2.0f * kCommunityMargin);
  // The text column holds what is left between the mark and the support button: a longer translation
  // wraps there instead of running under the button.
  const float text_room = std::max(120.0f, inner_w - 44.0f - 8.0f - kCommunitySupportWidth - 16.0f);
  const auto column_galley = [&](std::string_view text, const FontId& font, Color32 color) {
    return rtl::layout(ctx, LayoutJob::simple(std::string(text), font, color, text_room));
  };
  const GalleyPtr title = column_galley(i18n::tr(lang, "Join the Vantrel community"), theme::semibold(kCommunityTitleSize), t.text_strong);
  const GalleyPtr blurb = column_galley(i18n::tr(lang, "Get help, share your layouts and shape what we build next."),
                                        proportional(12.0f), t.text_muted);
  const std::string website(links::get("website").value_or(""));
  const CardLink card_links[] = {
      {i18n::tr(lang, "Vantrel Design page"), "appPage"}, {"GitHub", "github"}, {website, "website"}};
  const GalleyPtr first_link = rtl::plain(ctx, "GitHub", proportional(12.0f), t.link);
  const float left = at.x + kCommunityMargin, right = left + inner_w;
  // The mark, then the text column; mirrored under a right-to-left row.
  const float mark_left = rtl_row ? right - 44.0f : left;
  const float text_w = std::max({extent(title).x, extent(blurb).x});
  const float col_left = rtl_row ? mark_left - 8.0f - text_w : mark_left + 44.0f + 8.0f;
  // Under a right-to-left row each line of the column ends at the mark.
  const auto line_left = [&](const GalleyPtr& g) { return rtl_row ? mark_left - 8.0f - extent(g).x : col_left; };
  // A row is as tall as its font's size whatever the face: Latin letters leave room within it, the
  // CJK gothics' kana and ideographs fill it to its edges. The line under the title stands far enough
  // down for its letters to keep clear of the title's, by the room the letters leave or by a gap.
  const float ppp = std::max(ctx.pixels_per_point(), 0.01f);
  const InkClearance clearance =
      ctx.fonts().ink_clearance(*title, *blurb, {line_left(blurb) - line_left(title), extent(title).y});
  const float short_by = std::max({0.0f, kTitleInkLeast - clearance.least, kTitleInkMiddle - clearance.middle});
  const float title_gap = std::ceil(short_by * ppp) / ppp;
  const float column_h = extent(title).y + title_gap + extent(blurb).y + 4.0f + extent(first_link).y;
  const float row_h = std::max({44.0f, column_h, 38.0f});
  const Vec2 size{inner_w + 2.0f * kCommunityMargin, row_h + 2.0f * kCommunityMargin};
  const Rect card{at, at + size};
  {
    detail::WidgetPainter p(ctx);
    p->rect_filled(card, Rounding::same(10.0f), t.panel);
  }
  const float top = at.y + kCommunityMargin, mid = top + row_h * 0.5f;
  const Rect mark{{mark_left, mid - 22.0f}, {mark_left + 44.0f, mid + 22.0f}};
  {
    detail::WidgetPainter p(ctx);
    about::paint_mark(ctx, *p, mark, kMarkBlue);
  }
  // The column's lines start on whole pixels, where their letters are sharp.
  float y = std::round((mid - column_h * 0.5f) * ppp) / ppp;
  {
    detail::WidgetPainter p(ctx);
    const float title_left = line_left(title);
    detail::paint_galley(*p, title, {title_left, y}, Align2::left_top(), t.text_strong);
    if (ctx.widget_recording()) {
      ctx.record_widget({Id::from_name("community_title"), WidgetRole::Label, title->job.text,
                         Rect{{title_left, y}, Pos2{title_left, y} + extent(title)}, {}});
    }
    y += extent(title).y + title_gap;
    detail::paint_galley(*p, blurb, {line_left(blurb), y}, Align2::left_top(), t.text_muted);
    if (ctx.widget_recording()) {
      ctx.record_widget({Id::from_name("community_blurb"), WidgetRole::Label, blurb->job.text,
                         Rect{{line_left(blurb), y}, Pos2{line_left(blurb), y} + extent(blurb)}, {}});
    }
    y += extent(blurb).y + 4.0f;
  }
  // The links, always left to right.
  float x = col_left;
  std::optional<std::string_view> command;
  for (const CardLink& l : card_links) {
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (about::link(ctx, l.label, links::get(l.key).value_or(""), t.link, 12.0f, true)) command = l.key;
    x = ImGui::GetItemRectMax().x + 8.0f;
  }
  // The support button at the far end of the row.
  const float bx = rtl_row ? left : right - kCommunitySupportWidth;
  ImGui::SetCursorScreenPos(ImVec2(bx, mid - 19.0f));
  if (about::discord_button(ctx, i18n::tr(lang, "Get support"), kCommunitySupportWidth, 38.0f)) command = "discord";
  if (command) (void)app.run("help." + std::string(*command), json::Value(json::Object()));
  return size;
}

}  // namespace

std::string size_caption(double width, double height, Unit unit) {
  return units::format_measure_prec(unit, 3, width) + " \u00d7 " + units::format_measure_prec(unit, 3, height);
}

Vec2 preview_size(double width, double height) {
  const double longer = std::max(width, height);
  if (!(longer > 0.0)) return {};
  const double scale = 80.0 / longer;
  return {static_cast<float>(width * scale), static_cast<float>(height * scale)};
}

void community_card(CommandContext app, Context& ctx) {
  ctx.impl().make_current();
  const Pos2 at = detail::from_im(ImGui::GetCursorScreenPos());
  const Vec2 size = draw_community_card(app, ctx, at, ImGui::GetContentRegionAvail().x, app.ui_state.language == "ar");
  ImGui::SetCursorScreenPos(detail::im(at));
  ImGui::Dummy(detail::im(size));
}

void start_screen(CommandContext app, Context& ctx, Rect area) {
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  const std::string_view lang = app.ui_state.language;
  const bool rtl_column = lang == "ar";
  const auto tr = [&](std::string_view s) { return i18n::tr(lang, s); };
  const Rect whole{{round32(area.min.x), round32(area.min.y)}, {round32(area.max.x), round32(area.max.y)}};
  // The fill opens a command of its own (the clip pushed first starts one), which lets the graphics
  // layer make it a clear of its box rather than a blended pass over most of the window.
  ImGui::PushClipRect(detail::im(whole.min), detail::im(whole.max), true);
  ctx.painter().rect_filled(whole, {}, t.faint);
  const float left = whole.min.x + 48.0f, right = whole.max.x - 48.0f;
  float y = whole.min.y + 48.0f;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;

  y = column_text(ctx, tr("Welcome to Vantrel Design"), theme::semibold(28.0f), t.text_strong, left, right, rtl_column, y).max.y + spacing;
  y = column_text(ctx, tr("Page layout for print and screen \u2014 fast, open and scriptable."), proportional(15.0f), t.text_muted,
                  left, right, rtl_column, y).max.y + spacing;
  y += 24.0f;

  // The three buttons, right to left under the Arabic alignment.
  struct Action {
    std::string_view label, command;
    bool primary;
  };
  const Action actions[] = {{tr("  New file  "), "app.newDocumentDialog", true},
                            {tr("  Open  "), "app.openDialog", false},
                            {tr("  Open sample magazine  "), "file.newSample", false}};
  std::optional<std::string_view> run;
  float x = rtl_column ? right : left;
  float row_h = 32.0f;
  for (const Action& a : actions) {
    float w = 0;
    const GalleyPtr probe = rtl::plain(ctx, a.label, proportional(14.0f), Color32::white());
    const float width = extent(probe).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    row_h = std::max(row_h, extent(probe).y + 8.0f);
    const float bx = rtl_column ? x - width : x;
    const Color32 text = a.primary ? Color32::white() : t.text;
    if (pill_button(ctx, a.label, {bx, y}, a.primary ? std::optional<Color32>(t.accent) : std::nullopt, text, &w)) {
      run = a.command;
    }
    x = rtl_column ? bx - ImGui::GetStyle().ItemSpacing.x : bx + w + ImGui::GetStyle().ItemSpacing.x;
  }
  y += row_h + spacing + 20.0f;

  // The community card.
  const float card_w = std::max(kCommunityMinWidth + 2.0f * kCommunityMargin, right - left);
  const Vec2 card = draw_community_card(app, ctx, {rtl_column ? right - card_w : left, y}, right - left, rtl_column);
  y += card.y + spacing + 24.0f;

  y = column_text(ctx, tr("Start a new document"), theme::semibold(15.0f), t.text_strong, left, right, rtl_column, y).max.y + spacing;
  y += 8.0f;

  // The preset cards, wrapping onto more lines where the column is too narrow.
  std::optional<std::string_view> preset;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  float cx = 0.0f;
  bool line_start = true;
  for (const Preset& p : presets()) {
    if (p.intent != Intent::print) continue;
    if (!line_start && cx + kCardWidth > right - left) {
      cx = 0.0f;
      y += kCardHeight + ImGui::GetStyle().ItemSpacing.y;
    }
    line_start = false;
    const float card_x = rtl_column ? right - cx - kCardWidth : left + cx;
    const Rect r{{card_x, y}, {card_x + kCardWidth, y + kCardHeight}};
    cx += kCardWidth + gap;
    const detail::SensedItem item =
        detail::sense_rect(r, detail::child_id(detail::window_id("##preset"), p.name), Sense::Click);
    const std::string_view name = tr(p.name);
    record_item(ctx, item, WidgetRole::Button, name);
    detail::WidgetPainter painter(ctx);
    painter->rect_filled(r, Rounding::same(6.0f), item.hovered ? t.hover : t.panel);
    const Vec2 pv = preview_size(p.width, p.height);
    const Pos2 pc{r.center().x, r.center().y - 14.0f};
    painter->rect_filled(Rect{{pc.x - pv.x * 0.5f, pc.y - pv.y * 0.5f}, {pc.x + pv.x * 0.5f, pc.y + pv.y * 0.5f}}, {}, kPaper);
    detail::paint_galley(*painter, rtl::truncated(ctx, name, theme::semibold(12.0f), t.text_strong, kCardWidth - 8.0f, ParagraphDirection::first_strong),
                         {r.center().x, r.max.y - 26.0f}, Align2::center_center(), t.text_strong);
    const std::string caption = size_caption(p.width, p.height, p.units);
    const Rect caption_at = detail::paint_galley(*painter, rtl::plain(ctx, caption, proportional(10.0f), t.text_muted),
                                                 {r.center().x, r.max.y - 11.0f}, Align2::center_center(), t.text_muted);
    if (ctx.widget_recording()) ctx.record_widget({Id::from_name(caption), WidgetRole::Label, caption, caption_at, {}});
    if (item.clicked) preset = p.name;
  }
  ImGui::PopClipRect();

  if (run) (void)app.run(*run, json::Value(json::Object()));
  if (preset) {
    json::Object args;
    args.insert_or_assign("preset", json::Value(std::string(*preset)));
    (void)app.run("file.new", json::Value(std::move(args)));
  }
}

}  // namespace qv::ui::chrome
