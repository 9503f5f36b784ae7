#include "kit/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"

namespace qv::ui {
namespace theme_test {

TEST(Brightness, ParseTable) {
  const std::pair<const char*, std::optional<Brightness>> cases[] = {
      {"dark", Brightness::Dark},
      {"DARK", Brightness::Dark},
      {"Medium Dark", Brightness::MediumDark},
      {"MEDIUMDARK", Brightness::MediumDark},
      {"medium dark", Brightness::MediumDark},
      {"mediumlight", Brightness::MediumLight},
      {"Medium Light", Brightness::MediumLight},
      {"light", Brightness::Light},
      {"HighContrast", Brightness::HighContrast},
      {"high contrast", Brightness::HighContrast},
      {"medium-dark", std::nullopt},
      {"medium_dark", std::nullopt},
      {" dark", std::nullopt},
      {"dark ", std::nullopt},
      {"medium  dark", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_brightness(text), want) << text;
}

TEST(Brightness, JsonForm) {
  const auto read = [](std::string_view text) { return json::from_text<Brightness>(text); };
  EXPECT_EQ(read(R"("MediumDark")").value(), Brightness::MediumDark);
  EXPECT_EQ(read(R"({"HighContrast": null})").value(), Brightness::HighContrast);
  EXPECT_EQ(read(R"("mediumDark")").error().message,
            "unknown variant `mediumDark`, expected one of `Dark`, `MediumDark`, `MediumLight`, `Light`, "
            "`HighContrast`");
  EXPECT_EQ(read("3").error().message, "invalid type: integer `3`, expected string or map");
  for (std::size_t i = 0; i < kBrightnessNames.size(); ++i) {
    const auto b = static_cast<Brightness>(i);
    json::Writer w(json::Layout::compact);
    json::Codec<Brightness>::write(w, b);
    const std::string text = std::move(w).finish().value();
    EXPECT_EQ(text, "\"" + std::string(kBrightnessNames[i]) + "\"");
    EXPECT_EQ(read(text).value(), b);
  }
}

TEST(Tokens, TableColumns) {
  // Spot checks of each column, the translucent overlay and the equal pairs the table keeps apart.
  const Tokens dark = Tokens::for_brightness(Brightness::Dark);
  EXPECT_EQ(dark.panel, Color32::from_rgb(0x32, 0x32, 0x32));
  EXPECT_EQ(dark.canvas, Color32::from_rgb(0x23, 0x23, 0x23));
  EXPECT_EQ(dark.overlay, Color32::from_rgba_premultiplied(0x3f, 0x3f, 0x3f, 230));
  EXPECT_TRUE(dark.dark);
  const Tokens md = Tokens::for_brightness(Brightness::MediumDark);
  EXPECT_EQ(md.ruler, Color32::from_rgb(0x1f, 0x1f, 0x1f));
  EXPECT_TRUE(md.dark);
  const Tokens ml = Tokens::for_brightness(Brightness::MediumLight);
  EXPECT_EQ(ml.row_selected, Color32::from_rgb(0x8e, 0xb2, 0xe0));
  EXPECT_FALSE(ml.dark);
  const Tokens light = Tokens::for_brightness(Brightness::Light);
  EXPECT_EQ(light.field, Color32::white());
  EXPECT_FALSE(light.dark);
  const Tokens hc = Tokens::for_brightness(Brightness::HighContrast);
  EXPECT_EQ(hc.hover, Color32::from_rgb(0x3d, 0x3d, 0x00));
  EXPECT_EQ(hc.link, Color32::from_rgb(0xff, 0xeb, 0x3b));
  EXPECT_EQ(hc.accent, Color32::from_rgb(0xff, 0xd6, 0x00));
  EXPECT_TRUE(hc.dark);
  for (std::size_t i = 0; i < 5; ++i) {
    const Tokens t = Tokens::for_brightness(static_cast<Brightness>(i));
    EXPECT_EQ(t.selected_bg, t.pressed) << i;
    EXPECT_EQ(t.ruler_text, t.text) << i;
    EXPECT_EQ(t.radius, 1) << i;
    EXPECT_EQ(t.positive, Color32::from_rgb(0, 0xc8, 0x53)) << i;
  }
}

TEST(Theme, ApplyStoresTokensAndMapsEveryWidgetState) {
  Context ctx;
  EXPECT_FALSE(Tokens::get(ctx).has_value());
  EXPECT_EQ(Tokens::get_or_dark(ctx), Tokens::for_brightness(Brightness::Dark));

  struct Case {
    Brightness b;
    bool dark_preset;
  };
  for (const Case c : {Case{Brightness::Dark, true}, Case{Brightness::MediumDark, true},
                       Case{Brightness::MediumLight, false}, Case{Brightness::Light, false},
                       Case{Brightness::HighContrast, true}}) {
    const Tokens t = Tokens::for_brightness(c.b);
    theme::apply(ctx, t);
    ASSERT_EQ(Tokens::get(ctx), t);
    const Style& s = ctx.style();
    const Visuals& v = s.visuals;
    const WidgetStates& w = v.widgets;
    EXPECT_EQ(v.dark_mode, c.dark_preset);
    EXPECT_EQ(v.override_text_color, t.text);
    struct State {
      const char* name;
      const WidgetVisuals& visuals;
      Color32 fill{}, weak_fill{};
      Stroke bg_stroke;
    };
    const Visuals preset = c.dark_preset ? Visuals::dark() : Visuals::light();
    const State states[] = {
        {"noninteractive", w.noninteractive, t.panel, t.panel, {1, t.border}},
        {"inactive", w.inactive, t.field, Color32::transparent(), {1, t.control_border}},
        {"hovered", w.hovered, t.hover, t.hover, {1, t.control_border}},
        {"pressed", w.active, t.pressed, t.pressed, {1, t.control_border}},
        {"open", w.open, t.hover, t.hover, preset.widgets.open.bg_stroke},
    };
    for (const State& st : states) {
      EXPECT_EQ(st.visuals.bg_fill, st.fill) << st.name;
      EXPECT_EQ(st.visuals.weak_bg_fill, st.weak_fill) << st.name;
      EXPECT_EQ(st.visuals.bg_stroke, st.bg_stroke) << st.name;
      EXPECT_EQ(st.visuals.fg_stroke, (Stroke{1, t.text})) << st.name;
      EXPECT_EQ(st.visuals.rounding, Rounding::same(1)) << st.name;
    }
    EXPECT_EQ(v.window_fill, t.panel);
    EXPECT_EQ(v.panel_fill, t.panel);
    EXPECT_EQ(v.window_stroke, (Stroke{1, t.border}));
    EXPECT_EQ(v.window_rounding, Rounding::same(4));
    EXPECT_EQ(v.menu_rounding, Rounding::same(4));
    EXPECT_EQ(v.selection.bg_fill, t.accent);
    EXPECT_EQ(v.selection.stroke, (Stroke{1, t.text_strong}));
    EXPECT_EQ(v.hyperlink_color, t.link);
    EXPECT_EQ(v.faint_bg_color, t.faint);
    EXPECT_EQ(v.extreme_bg_color, t.field);
    EXPECT_EQ(v.popup_shadow, (Shadow{{0, 4}, 12, 0, Color32::black_alpha(90)}));
    // What the preset keeps: the error colour is the preset's own.
    EXPECT_EQ(v.error_fg_color, preset.error_fg_color);

    EXPECT_EQ(s.text_style(TextStyle::Small), (FontId{10, FontFamily::proportional()}));
    EXPECT_EQ(s.text_style(TextStyle::Body), (FontId{11, FontFamily::proportional()}));
    EXPECT_EQ(s.text_style(TextStyle::Button), (FontId{11, FontFamily::proportional()}));
    EXPECT_EQ(s.text_style(TextStyle::Heading), (FontId{15, FontFamily::named("semibold")}));
    EXPECT_EQ(s.text_style(TextStyle::Monospace), (FontId{11.5f, FontFamily::monospace()}));
    EXPECT_EQ(s.spacing.item_spacing, (Vec2{6, 4}));
    EXPECT_EQ(s.spacing.button_padding, (Vec2{6, 2}));
    EXPECT_EQ(s.spacing.interact_size, (Vec2{20, 21}));
    EXPECT_EQ(s.spacing.menu_margin, 4.0f);
    EXPECT_FLOAT_EQ(s.animation_time, 0.06f);

    // The toolkit's own widgets: fields in the strong fills, buttons in the weak ones, text and
    // windows as the tokens say; frames as tall as the interaction size.
    ctx.impl().make_current();
    const ImGuiStyle& im = ImGui::GetStyle();
    const auto same = [](const ImVec4& a, Color32 b) {
      return ImGui::ColorConvertFloat4ToU32(a) == detail::toolkit_color(b);
    };
    EXPECT_TRUE(same(im.Colors[ImGuiCol_Text], t.text));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_WindowBg], t.panel));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_Border], t.control_border));
    EXPECT_EQ(im.FrameBorderSize, 1.0f);
    EXPECT_TRUE(same(im.Colors[ImGuiCol_FrameBg], t.field));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_FrameBgHovered], t.hover));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_FrameBgActive], t.pressed));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_Button], Color32::transparent()));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_ButtonHovered], t.hover));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_ButtonActive], t.pressed));
    EXPECT_TRUE(same(im.Colors[ImGuiCol_TextSelectedBg], t.accent));
    EXPECT_EQ(im.FrameRounding, 1.0f);
    EXPECT_EQ(im.WindowRounding, 4.0f);
    EXPECT_EQ(im.ItemSpacing.x, 6.0f);
    EXPECT_EQ(im.FramePadding.x, 6.0f);
    EXPECT_EQ(11.0f + 2 * im.FramePadding.y, 21.0f);
  }
}

// ---- Fonts ----

std::vector<std::string> keys(const FontDefinitions& d, const FontFamily& f) {
  const auto* k = d.family(f);
  return k != nullptr ? *k : std::vector<std::string>{};
}

const std::string kToolkit(kToolkitFaceKey);
const std::string kGothic = "qelt-BIZ UDPGothic-Regular";
const std::string kGothicBold = "qelt-BIZ UDPGothic-Bold";
const std::string kShippori = "qelt-Shippori Mincho-Regular";
const std::string kMincho = "qelt-BIZ UDMincho-Regular";
const std::string kChinese = "qelt-Noto Sans CJK SC-Regular";
const std::string kArabic = "qelt-Noto Sans Arabic-Regular";

TEST(InterfaceFonts, FamilyOrders) {
  using V = std::vector<std::string>;
  const V ja{kGothic, kGothicBold, kShippori, kMincho};
  const auto cat = [](std::initializer_list<V> parts) {
    V out;
    for (const V& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* language;
    bool chinese_first;
  };
  for (const Case c : {Case{"", false}, Case{"ja", false}, Case{"zh", true}, Case{"zh-Hant", true}, Case{"z", false},
                       Case{"ar", false}}) {
    const FontDefinitions d = theme::font_definitions(c.language);
    const V cjk = c.chinese_first ? cat({{kChinese}, ja}) : cat({ja, {kChinese}});
    // Hebrew and then the symbol faces close every family.
    const V tail{"ui-hebrew", "ui-symbols", "ui-symbols-2", "ui-math"};
    const V symbols{"ui-symbols", "ui-symbols-2", "ui-math"};
    EXPECT_EQ(keys(d, FontFamily::proportional()), cat({{"ui", kToolkit}, cjk, {kArabic}, tail})) << c.language;
    EXPECT_EQ(keys(d, FontFamily::monospace()), cat({{"mono", kToolkit}, cjk, {kArabic}, tail})) << c.language;
    const V ja_bold{kGothicBold, kGothic, kShippori, kMincho};
    // A Chinese interface's semibold ideographs come from the Bold face of Noto Sans CJK SC, registered
    // only then (no other language's bake meets it).
    const V cjk_bold =
        c.chinese_first ? cat({{"ui-chinese-bold", kChinese}, ja_bold}) : cat({ja_bold, {kChinese}});
    EXPECT_EQ(keys(d, FontFamily::named("semibold")), cat({{"ui-semibold", "ui"}, cjk_bold, {kArabic}, tail}))
        << c.language;
    EXPECT_EQ(d.font_data.contains("ui-chinese-bold"), c.chinese_first) << c.language;
    if (c.chinese_first) {
      EXPECT_FALSE(d.font_data.at("ui-chinese-bold").tweak.hinting);
      EXPECT_EQ(d.font_data.at("ui-chinese-bold").tweak.em_like, "");
    }
    // The right-to-left families do not depend on the language; they lead with the interface face, and
    // the semibold one sets Arabic in the Bold face, with the Regular one behind it, and Japanese in the
    // bold gothic, as the semibold family does.
    EXPECT_EQ(keys(d, FontFamily::named("arabic")), cat({{"ui", kArabic, "ui-hebrew"}, ja, {kChinese}, symbols}))
        << c.language;
    EXPECT_EQ(keys(d, FontFamily::named("arabic-semibold")),
              cat({{"ui-semibold", "ui", "ui-arabic-bold", kArabic, "ui-hebrew"}, ja_bold, {kChinese}, symbols}))
        << c.language;
    for (const std::string& k : std::vector<std::string>{kArabic, "ui-arabic-bold", "ui-hebrew", "ui-symbols", "ui-symbols-2", "ui-math"}) {
      EXPECT_EQ(d.font_data.at(k).tweak.em_like, "ui") << k;
    }
    // Japanese sets the interface faces at the gothic's em, in its rows.
    const bool japanese = std::string_view(c.language) == "ja";
    for (const auto& [ui, gothic] :
         {std::pair("ui", kGothic), std::pair("ui-semibold", kGothicBold), std::pair("mono", kGothic)}) {
      EXPECT_EQ(d.font_data.at(ui).tweak.em_like, japanese ? gothic : "") << c.language << " " << ui;
      EXPECT_EQ(d.font_data.at(ui).tweak.row_like, japanese ? gothic : "") << c.language << " " << ui;
    }
    // Every key a family names is registered; the Thai face is not used by the interface.
    for (const auto& [family, ks] : d.families) {
      for (const std::string& k : ks) EXPECT_TRUE(d.font_data.contains(k)) << k;
    }
    EXPECT_FALSE(d.font_data.contains("qelt-Noto Sans Thai-Regular"));
  }
}

TEST(InterfaceFonts, InstalledWithoutFontDataTheFamiliesStillDraw) {
  // This test binary carries no compiled-in font data: every face but the toolkit's is empty, and
  // each family is baked in the toolkit's face.
  Context ctx;
  theme::install_fonts(ctx, "ja");
  RawInput in;
  in.screen_rect = {{0, 0}, {800, 600}};
  ctx.begin_pass(in);
  const auto families = ctx.fonts().families();
  for (const char* name : {"semibold", "arabic", "arabic-semibold"}) {
    EXPECT_NE(std::ranges::find(families, FontFamily::named(name)), families.end()) << name;
  }
  EXPECT_GT(ctx.fonts().glyph_width(theme::semibold(15), 'x'), 0.0f);
  ctx.end_pass();
}

// Fonts given in a pass (a change of language, from a menu's entry or the control channel's
// app.language) are baked in the next one, so the pass asks for it: a window with nothing else to draw kept the fonts of the
// language before until its next input.
TEST(InterfaceFonts, FontsInstalledInAPassAskForTheNext) {
  Context ctx;
  RawInput in;
  in.screen_rect = {{0, 0}, {800, 600}};
  theme::install_fonts(ctx, "en");
  ctx.begin_pass(in);
  (void)ctx.end_pass();
  ctx.begin_pass(in);
  EXPECT_FALSE(ctx.end_pass().repaint_after.has_value()) << "nothing changed";
  const std::uint64_t baked = ctx.fonts().generation();
  ctx.begin_pass(in);
  FontDefinitions other = ctx.fonts().definitions();
  other.sizes = {11.0f, 17.0f};  // this binary has no faces of a language's own: other sizes stand for them
  ctx.set_fonts(std::move(other));
  const FullOutput out = ctx.end_pass();
  ASSERT_TRUE(out.repaint_after.has_value());
  EXPECT_EQ(*out.repaint_after, 0.0);
  EXPECT_EQ(ctx.fonts().generation(), baked) << "baked within the pass";
  ctx.begin_pass(in);
  EXPECT_GT(ctx.fonts().generation(), baked);
  (void)ctx.end_pass();
}

TEST(InterfaceFonts, GlyphRangesHoldTheTranslations) {
  const auto ranges = theme::interface_glyph_ranges();
  const auto holds = [&](char32_t c) {
    return std::ranges::any_of(ranges, [c](const GlyphRange& r) { return r.first <= c && c <= r.last; });
  };
  for (char32_t c : {U'A', U'\u00e9', U'\u0301', U'\u2026', U'\u0434', U'\u0647', U'\u3042', U'\u30a2', U'\u65e5', U'\u672c',
                     U'\u7b80', U'\ufffd'}) {
    EXPECT_TRUE(holds(c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_FALSE(holds(U'\u4e00' + 0x1234));  // a CJK character no text of the interface uses
  for (std::size_t i = 1; i < ranges.size(); ++i) EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1);
  EXPECT_LE(ranges.back().last, 0xFFFFu);
}

// The ranges of random code points with repeats, in any order and past the code space, are those of
// the sorted list merged by hand.
TEST(InterfaceFonts, GlyphRangesOfAnyCodePoints) {
  std::mt19937 random(183);
  for (int round = 0; round < 50; ++round) {
    std::vector<char32_t> cps;
    const char32_t span = round % 5 == 0 ? 0xFFFFFFFFu : round % 2 == 0 ? 0x10FFFFu : 300u;
    for (int i = 0; i < round * 20; ++i) cps.push_back(static_cast<char32_t>(random() % (std::uint64_t{span} + 1)));
    if (round % 7 == 0) cps.insert(cps.end(), {0u, 63u, 64u, 0x10FFFFu});
    std::vector<char32_t> sorted = cps;
    std::ranges::sort(sorted);
    std::vector<GlyphRange> want;
    for (char32_t c : sorted) {
      if (!want.empty() && (c == want.back().last || c == want.back().last + 1)) {
        want.back().last = c;
      } else {
        want.push_back({c, c});
      }
    }
    EXPECT_EQ(glyph_ranges_of(cps), want) << "round " << round;
  }
}

}  // namespace theme_test
}  // namespace qv::ui
