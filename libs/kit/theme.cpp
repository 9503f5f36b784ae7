#include "kit/theme.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "fonts/bundled.hpp"
#include "kit/context.hpp"
#include "kit/detail/i18n_tables.hpp"
#include "kit/i18n.hpp"

namespace qv::ui {

std::optional<Brightness> parse_brightness(std::string_view text) {
  struct Name {
    std::string_view text;
    Brightness value;
  };
  static constexpr Name kNames[] = {
      {"dark", Brightness::Dark},
      {"mediumdark", Brightness::MediumDark},
      {"medium dark", Brightness::MediumDark},
      {"mediumlight", Brightness::MediumLight},
      {"medium light", Brightness::MediumLight},
      {"light", Brightness::Light},
      {"highcontrast", Brightness::HighContrast},
      {"high contrast", Brightness::HighContrast},
  };
  for (const Name& n : kNames) {
    if (ascii::equals_ignore_case(text, n.text)) return n.value;
  }
  return std::nullopt;
}

namespace {

constexpr Color32 hex(std::uint32_t rgb) {
  return Color32::from_rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb));
}

// The tokens of the five themes, one column of the theme table each.
constexpr Tokens make_tokens(Brightness b) {
  const auto pick = [b](std::uint32_t dark, std::uint32_t medium_dark, std::uint32_t medium_light, std::uint32_t light,
                        std::uint32_t high_contrast) {
    switch (b) {
      case Brightness::Dark:
        return hex(dark);
      case Brightness::MediumDark:
        return hex(medium_dark);
      case Brightness::MediumLight:
        return hex(medium_light);
      case Brightness::Light:
        return hex(light);
      case Brightness::HighContrast:
        break;
    }
    return hex(high_contrast);
  };
  Tokens t;
  t.chrome = pick(0x262626, 0x535353, 0xa8a8a8, 0xe4e4e4, 0x000000);
  t.panel = pick(0x323232, 0x535353, 0xb8b8b8, 0xf0f0f0, 0x000000);
  t.faint = pick(0x282828, 0x424242, 0xaaaaaa, 0xe2e2e2, 0x000000);
  t.field = pick(0x1f1f1f, 0x454545, 0xd6d6d6, 0xffffff, 0x000000);
  t.swatch_outline = pick(0x4a4a4a, 0x747474, 0x8c8c8c, 0xb4b4b4, 0xffffff);
  t.border = pick(0x1e1e1e, 0x4b4b4b, 0x9c9c9c, 0xd0d0d0, 0xffffff);
  t.text = pick(0xd8d8d8, 0xffffff, 0x1e1e1e, 0x1e1e1e, 0xffffff);
  t.text_strong = pick(0xf2f2f2, 0xffffff, 0x000000, 0x000000, 0xffffff);
  t.text_muted = pick(0xa3a3a3, 0xb0b0b0, 0x3c3c3c, 0x555555, 0xe6e6e6);
  t.text_faint = pick(0x6a6a6a, 0x8a8a8a, 0x7a7a7a, 0x9a9a9a, 0xa0a0a0);
  t.icon = pick(0xc8c8c8, 0xc2c2c2, 0x2a2a2a, 0x2c2c2c, 0xffffff);
  t.hover = pick(0x424242, 0x606060, 0xc8c8c8, 0xdddddd, 0x3d3d00);
  t.pressed = pick(0x1b1b1b, 0x303030, 0x9a9a9a, 0xcfcfcf, 0x5c5c00);
  t.link = pick(0x378ef0, 0x378ef0, 0x378ef0, 0x378ef0, 0xffeb3b);
  t.accent = pick(0x1473e6, 0x1473e6, 0x1473e6, 0x1473e6, 0xffd600);
  t.row_selected = pick(0x2d4f7c, 0x4a6a92, 0x8eb2e0, 0xc4dbf7, 0x5c5c00);
  t.canvas = pick(0x232323, 0x5e5e5e, 0xa0a0a0, 0xd4d4d4, 0x1a1a1a);
  t.ruler = pick(0x2e2e2e, 0x1f1f1f, 0xc0c0c0, 0xf2f2f2, 0x000000);
  t.ruler_tick = pick(0x9a9a9a, 0x858585, 0x3a3a3a, 0x4a4a4a, 0xffffff);
  t.panel_alt = pick(0x262626, 0x424242, 0xa6a6a6, 0xdcdcdc, 0x000000);
  t.canvas_alt = pick(0x404040, 0x535353, 0xb8b8b8, 0xf0f0f0, 0x000000);
  t.divider = pick(0x1e1e1e, 0x383838, 0x8c8c8c, 0xc4c4c4, 0xffffff);
  t.control_border = pick(0x5a5a5a, 0x747474, 0x7a7a7a, 0xa8a8a8, 0xffffff);
  t.selected_bg = pick(0x1b1b1b, 0x303030, 0x9a9a9a, 0xcfcfcf, 0x5c5c00);
  t.selected_outline = pick(0x3a3a3a, 0x565656, 0x8a8a8a, 0xbdbdbd, 0xffeb3b);
  t.ruler_text = pick(0xd8d8d8, 0xffffff, 0x1e1e1e, 0x1e1e1e, 0xffffff);
  t.rule = pick(0x282828, 0x4b4b4b, 0x9c9c9c, 0xd0d0d0, 0xffffff);
  t.tab_strip = pick(0x282828, 0x424242, 0xa6a6a6, 0xe2e2e2, 0x000000);
  t.positive = hex(0x00c853);
  t.overlay = Color32::from_rgba_premultiplied(0x3f, 0x3f, 0x3f, 230);
  t.overlay_text = hex(0xffffff);
  t.ruler_marker = pick(0xa3a3a3, 0xb0b0b0, 0x3c3c3c, 0x555555, 0xe6e6e6);
  t.radius = 1;
  t.dark = b == Brightness::Dark || b == Brightness::MediumDark || b == Brightness::HighContrast;
  return t;
}

constexpr std::array<Tokens, 5> kTokens{make_tokens(Brightness::Dark), make_tokens(Brightness::MediumDark),
                                        make_tokens(Brightness::MediumLight), make_tokens(Brightness::Light),
                                        make_tokens(Brightness::HighContrast)};

}  // namespace

Tokens Tokens::for_brightness(Brightness b) {
  const auto i = static_cast<std::size_t>(b);
  return kTokens[i < kTokens.size() ? i : 0];
}

std::optional<Tokens> Tokens::get(const Context& ctx) {
  return const_cast<Context&>(ctx).memory().get_temp<Tokens>(Id::null());
}

Tokens Tokens::get_or_dark(const Context& ctx) {
  if (auto t = get(ctx)) return *t;
  return kTokens[0];
}

namespace theme {

Visuals visuals(const Tokens& t) {
  Visuals v = t.dark ? Visuals::dark() : Visuals::light();
  v.override_text_color = t.text;
  const Rounding r = Rounding::same(t.radius);
  WidgetStates& w = v.widgets;
  for (WidgetVisuals* state : {&w.noninteractive, &w.inactive, &w.hovered, &w.active, &w.open}) {
    state->fg_stroke = {1.0f, t.text};
    state->rounding = r;
  }
  w.noninteractive.bg_fill = t.panel;
  w.noninteractive.weak_bg_fill = t.panel;
  w.noninteractive.bg_stroke = {1.0f, t.border};
  w.inactive.bg_fill = t.field;
  w.inactive.weak_bg_fill = Color32::transparent();
  w.inactive.bg_stroke = {1.0f, t.control_border};
  w.hovered.bg_fill = t.hover;
  w.hovered.weak_bg_fill = t.hover;
  w.hovered.bg_stroke = {1.0f, t.control_border};
  w.active.bg_fill = t.pressed;
  w.active.weak_bg_fill = t.pressed;
  w.active.bg_stroke = {1.0f, t.control_border};
  w.open.bg_fill = t.hover;
  w.open.weak_bg_fill = t.hover;
  v.window_fill = t.panel;
  v.panel_fill = t.panel;
  v.window_stroke = {1.0f, t.border};
  v.window_rounding = Rounding::same(4.0f);
  v.menu_rounding = Rounding::same(4.0f);
  v.selection.bg_fill = t.accent;
  v.selection.stroke = {1.0f, t.text_strong};
  v.hyperlink_color = t.link;
  v.faint_bg_color = t.faint;
  v.extreme_bg_color = t.field;
  v.popup_shadow = {{0.0f, 4.0f}, 12.0f, 0.0f, Color32::black_alpha(90)};
  return v;
}

FontId semibold(float size) { return FontId{size, FontFamily::named("semibold")}; }

Style style(const Tokens& t) {
  Style s;
  s.visuals = visuals(t);
  s.text_style(TextStyle::Small) = FontId{10.0f, FontFamily::proportional()};
  s.text_style(TextStyle::Body) = FontId{11.0f, FontFamily::proportional()};
  s.text_style(TextStyle::Button) = FontId{11.0f, FontFamily::proportional()};
  s.text_style(TextStyle::Heading) = semibold(15.0f);
  s.text_style(TextStyle::Monospace) = FontId{11.5f, FontFamily::monospace()};
  s.spacing.item_spacing = {6.0f, 4.0f};
  s.spacing.button_padding = {6.0f, 2.0f};
  s.spacing.interact_size = {20.0f, 21.0f};
  s.spacing.menu_margin = 4.0f;
  s.animation_time = 0.06f;
  return s;
}

void apply(Context& ctx, const Tokens& tokens) {
  ctx.memory().insert_temp(Id::null(), tokens);
  ctx.set_style(style(tokens));
}

namespace {

constexpr std::string_view kScriptJapanese = "Jpan";
constexpr std::string_view kScriptChinese = "Hans";
constexpr std::string_view kScriptArabic = "Arab";
constexpr std::string_view kArabicBoldKey = "ui-arabic-bold";
constexpr std::string_view kChineseBoldKey = "ui-chinese-bold";
constexpr std::string_view kHebrewKey = "ui-hebrew";
constexpr std::string_view kSymbolsKey = "ui-symbols";
constexpr std::string_view kSymbols2Key = "ui-symbols-2";
constexpr std::string_view kMathKey = "ui-math";

bool serves(const fonts::QeltFont& f, std::string_view script) {
  return std::ranges::find(f.scripts, script) != f.scripts.end();
}

std::string qelt_key(const fonts::QeltFont& f) {
  return "qelt-" + std::string(f.family) + "-" + std::string(f.style);
}

// The face of a table of compiled-in faces by its family and style, or none.
std::optional<FontData> face_in(std::span<const fonts::BundledFace> table, std::string_view family,
                                std::string_view style) {
  for (const fonts::BundledFace& f : table) {
    if (f.family == family && f.style == style) return FontData::from_static(f.bytes, f.index);
  }
  return std::nullopt;
}

std::optional<FontData> bundled(std::string_view family, std::string_view style) {
  return face_in(fonts::bundled_faces(), family, style);
}

// Stable order by (family is not `family`, style is not `style`), false first.
void prefer(std::vector<fonts::QeltFont>& list, std::string_view family, std::string_view style) {
  std::ranges::stable_sort(list, [&](const fonts::QeltFont& a, const fonts::QeltFont& b) {
    return std::pair(a.family != family, a.style != style) < std::pair(b.family != family, b.style != style);
  });
}

std::vector<std::string> keys_of(const std::vector<fonts::QeltFont>& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(qelt_key(f));
  return out;
}

void append_unique(std::vector<std::string>& to, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    if (std::ranges::find(to, k) == to.end()) to.push_back(k);
  }
}

}  // namespace

FontDefinitions font_definitions(std::string_view language) {
  FontDefinitions d = FontDefinitions::defaults();
  if (auto f = bundled("Source Sans 3", "Regular")) d.font_data["ui"] = *f;
  if (auto f = bundled("Source Sans 3", "Semibold")) d.font_data["ui-semibold"] = *f;
  if (auto f = bundled("JetBrains Mono", "Regular")) d.font_data["mono"] = *f;
  auto& proportional = d.family_or_create(FontFamily::proportional());
  proportional.insert(proportional.begin(), "ui");
  auto& monospace = d.family_or_create(FontFamily::monospace());
  monospace.insert(monospace.begin(), "mono");
  const FontFamily semibold_family = FontFamily::named("semibold");
  d.family_or_create(semibold_family) = {"ui-semibold", "ui"};

  std::vector<fonts::QeltFont> japanese, chinese, arabic;
  for (const fonts::QeltFont& f : fonts::qelt_fonts()) {
    if (serves(f, kScriptJapanese)) japanese.push_back(f);
    if (serves(f, kScriptChinese)) chinese.push_back(f);
    if (serves(f, kScriptArabic)) arabic.push_back(f);
  }
  prefer(japanese, "BIZ UDPGothic", "Regular");
  for (const auto* list : {&japanese, &chinese, &arabic}) {
    for (const fonts::QeltFont& f : *list) {
      // Drawn unhinted, as such text usually is at interface sizes: the Japanese faces' hinting programs
      // would cost more than the whole rest of the bake.
      FontData data = FontData::from_static(f.bytes, f.index);
      data.tweak.hinting = false;
      // Noto Sans Arabic's tall line (room for its marks) would bake its letters at two thirds of the
      // Latin letters' size.
      if (list == &arabic) data.tweak.em_like = "ui";
      d.font_data[qelt_key(f)] = data;
    }
  }
  // BIZ UDPGothic's line is its em, Source Sans 3's 1.33 of its em (JetBrains Mono's 1.32): baked at
  // one size, the digits and Latin letters of a Japanese text came out three quarters the size of the
  // kana around them. In Japanese the interface faces (regular, semibold and monospaced) take the
  // gothic's em, and the fonts they lead its line, so rows keep their height and the kana their size.
  // (Chinese needs none of it: Noto Sans CJK's line is 1.45 em, its ideographs as tall as Source
  // Sans's capitals.)
  if (language == "ja") {
    for (auto [ui, gothic] :
         {std::pair("ui", "Regular"), std::pair("ui-semibold", "Bold"), std::pair("mono", "Regular")}) {
      const auto face = std::ranges::find_if(japanese, [&](const fonts::QeltFont& f) {
        return f.family == "BIZ UDPGothic" && f.style == gothic;
      });
      const auto data = d.font_data.find(ui);
      if (face == japanese.end() || data == d.font_data.end()) continue;
      data->second.tweak.em_like = data->second.tweak.row_like = qelt_key(*face);
    }
  }
  const bool chinese_first = language.size() >= 2 && language.starts_with("zh");
  std::vector<fonts::QeltFont> japanese_bold = japanese;
  prefer(japanese_bold, "BIZ UDPGothic", "Bold");
  // A Chinese interface sets the ideographs of its semibold text in Noto Sans CJK SC Bold, as a
  // Japanese one sets its kana and kanji in the bold gothic: with the Regular face, a heading's
  // ideographs stood thin beside its semibold Latin letters. Only there: in every other language the
  // Regular face's ideographs (those the Japanese faces lack) stay as they were.
  std::optional<FontData> chinese_bold;
  if (chinese_first) chinese_bold = face_in(fonts::interface_faces(), "Noto Sans CJK SC", "Bold");
  if (chinese_bold) {
    chinese_bold->tweak.hinting = false;  // as the Regular face
    d.font_data[std::string(kChineseBoldKey)] = *chinese_bold;
  }
  for (auto& [family, keys] : d.families) {
    const std::vector<std::string> ja = keys_of(family == semibold_family ? japanese_bold : japanese);
    std::vector<std::string> zh = keys_of(chinese);
    if (chinese_bold && family == semibold_family) zh.insert(zh.begin(), std::string(kChineseBoldKey));
    const auto& first = chinese_first ? zh : ja;
    const auto& second = chinese_first ? ja : zh;
    keys.insert(keys.end(), first.begin(), first.end());
    keys.insert(keys.end(), second.begin(), second.end());
    const auto ar = keys_of(arabic);
    keys.insert(keys.end(), ar.begin(), ar.end());
  }
  // The interface's own faces: the semibold Arabic face, Hebrew (which only right-to-left runs should
  // meet, so every family has it last among the scripts), and the symbols of labels (arrows, keys,
  // triangles, marks) that no face before them has; they come last so that they take no character
  // from the faces of the text around them.
  struct OwnFace {
    std::string_view key, family, style;
  };
  static constexpr OwnFace kOwnFaces[] = {{kArabicBoldKey, "Noto Sans Arabic", "Bold"},
                                          {kHebrewKey, "Noto Sans Hebrew", "Regular"},
                                          {kSymbolsKey, "DejaVu Sans", "Book"},
                                          {kSymbols2Key, "Noto Sans Symbols2", "Regular"},
                                          {kMathKey, "Noto Sans Math", "Regular"}};
  for (const OwnFace& own : kOwnFaces) {
    std::optional<FontData> data = face_in(fonts::interface_faces(), own.family, own.style);
    if (!data) continue;
    data->tweak.hinting = false;  // as the Arabic and CJK faces: most of their glyphs are not Latin
    data->tweak.em_like = "ui";   // letters and symbols as large as the Latin text beside them
    d.font_data[std::string(own.key)] = *data;
  }
  const std::vector<std::string> symbols{std::string(kSymbolsKey), std::string(kSymbols2Key), std::string(kMathKey)};
  for (auto& [family, keys] : d.families) {
    keys.push_back(std::string(kHebrewKey));
    keys.insert(keys.end(), symbols.begin(), symbols.end());
  }
  // The right-to-left families lead with the interface face: it gives them the row height and
  // baseline of the text around them, and the spaces, digits and punctuation of right-to-left runs
  // look as they do in left-to-right ones; the Arabic and Hebrew faces give the letters.
  std::vector<std::string> rtl{"ui"};
  append_unique(rtl, keys_of(arabic));
  append_unique(rtl, {std::string(kHebrewKey)});
  append_unique(rtl, keys_of(japanese));
  append_unique(rtl, keys_of(chinese));
  append_unique(rtl, symbols);
  d.family_or_create(FontFamily::named("arabic")) = rtl;
  std::vector<std::string> rtl_semibold{"ui-semibold", "ui", std::string(kArabicBoldKey)};
  append_unique(rtl_semibold, keys_of(arabic));
  append_unique(rtl_semibold, {std::string(kHebrewKey)});
  // The bold gothic first, as in the semibold family: its kana beside the semibold Latin, and its line
  // the row a Japanese interface gives the semibold face.
  append_unique(rtl_semibold, keys_of(japanese_bold));
  append_unique(rtl_semibold, keys_of(chinese));
  append_unique(rtl_semibold, symbols);
  d.family_or_create(FontFamily::named("arabic-semibold")) = rtl_semibold;

  d.glyph_ranges = interface_glyph_ranges();
  // The sizes the interface sets text at, each baked at its own size: the text styles', the widgets'
  // (9 for the rulers' numbers, 12 for most panel rows, 16 for dialog headings) and 28 for the start
  // screen's title. A size between two bakes is drawn from the next larger scaled down, which puts its
  // glyphs off whole pixels: a one-pixel mark (the minus sign, a hyphen, the middle dot between a
  // summary's parts) is spread thin over two pixels or, shrunk below a pixel, falls between pixel
  // centres and is not drawn at all; a size past the largest bake is scaled up and blurred. Titles
  // are the exception: their strokes are pixels wide, so the About window's 26 is drawn from the 28
  // (a third of the atlas would be another large size). Right-to-left runs take the sizes of the text
  // they are part of.
  const std::vector<float> regular{9.0f, 10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 14.0f, 15.0f};
  const std::vector<float> semibold{9.5f, 11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 14.0f, 15.0f, 16.0f, 28.0f};
  d.sizes.clear();
  d.extra_sizes = {
      {FontFamily::proportional(), regular},
      {FontFamily::monospace(), {11.5f}},
      {semibold_family, semibold},
      {FontFamily::named("arabic"), regular},
      {FontFamily::named("arabic-semibold"), semibold},
  };
  return d;
}

void install_fonts(Context& ctx, std::string_view language) {
  FontDefinitions wanted = font_definitions(language);
  // An interface made afresh on a context that holds these fonts already (the control channel's
  // ui.reset starts one on the window's context) keeps their bake: given again, they would be baked,
  // or read back from the cache folder, into the same atlas, and the window would upload it again.
  if (same_definitions(ctx.fonts().definitions(), wanted)) return;
  ctx.set_fonts(std::move(wanted));
}

bool fonts_ready(Context& ctx, std::string_view language) {
  const FontDefinitions wanted = font_definitions(language);
  return same_definitions(ctx.fonts().definitions(), wanted) || ctx.fonts().prepare(wanted);
}

namespace {

std::vector<GlyphRange> find_interface_glyph_ranges() {
  // The code points are marked in a bit table of the Basic Multilingual Plane as they come: every
  // character of every translation is hundreds of thousands with repeats, and a list of them all grew
  // to megabytes (each new block of it faulted in) at every start and ui.reset. Controls and the
  // characters the toolkit cannot hold (past U+FFFF) are not baked.
  std::vector<std::uint64_t> marked(0x10000 / 64);
  const auto mark = [&](char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFFFF) return;
    marked[c / 64] |= std::uint64_t{1} << (c % 64);
  };
  const auto range = [&](char32_t a, char32_t b) {
    for (char32_t c = a; c <= b; ++c) mark(c);
  };
  range(0x20, 0x7E);      // Basic Latin
  range(0xA0, 0x17F);     // Latin-1 and Latin Extended-A
  range(0x218, 0x21B);    // Romanian commas below
  // Combining diacritical marks: a name typed or stored decomposed ("e" and U+0301, as macOS file
  // names and some fonts' names are) shows its accents, set over their letters by the layout. Not the
  // medieval superscript letters and the rarer marks between, which no interface face has.
  range(0x300, 0x34F);
  range(0x351, 0x353);
  range(0x357, 0x358);
  range(0x35A, 0x35A);
  range(0x35C, 0x362);
  range(0x400, 0x45F);    // Cyrillic
  range(0x490, 0x491);    // Ukrainian ghe with upturn
  range(0x600, 0x61C);    // Arabic (U+061D is unassigned)
  range(0x61E, 0x6FF);
  // Arabic presentation forms: the joined letters and lam-alef ligatures that right-to-left runs are
  // shaped into (forms A for the letters of Persian and Urdu, forms B for the others).
  range(0xFB50, 0xFBC1);
  range(0xFBD3, 0xFBFF);
  range(0xFE70, 0xFE74);
  range(0xFE76, 0xFEFC);
  range(0x0591, 0x05C7);  // Hebrew: points and cantillation marks, letters, ligatures and punctuation
  range(0x05D0, 0x05EA);
  range(0x05F0, 0x05F4);
  // Dashes, quotation marks, daggers, bullet, ellipsis, per mille, primes, single guillemets (not the
  // rarer marks between them, which no interface face has).
  range(0x2010, 0x201E);
  range(0x2020, 0x2023);
  range(0x2025, 0x2027);
  range(0x2030, 0x2033);
  for (const char32_t c : std::initializer_list<char32_t>{0x2035, 0x2039, 0x203A, 0x2044, 0x20AC, 0x2122, 0x2212,
                                                          0xFFFD}) {
    mark(c);
  }
  // The symbols of labels: arrows (alignment, rotation and flipping buttons), the keys of shortcuts,
  // the triangles of menus, sorting and submenus, diamonds and dots of lists, the menu button, the
  // severity and check marks.
  range(0x2190, 0x2195);
  for (const char32_t c : std::initializer_list<char32_t>{
           0x21BB, 0x21CB, 0x21E4, 0x21E5, 0x21E7, 0x21F5, 0x2303, 0x2318, 0x2325, 0x2326, 0x232B, 0x23CE, 0x23F4,
           0x23F5, 0x25B2, 0x25B8, 0x25BC, 0x25BE, 0x25C6, 0x25C7, 0x25CF, 0x2630, 0x26A0, 0x26D4, 0x2713, 0x2912,
           0x2913}) {
    mark(c);
  }
  range(0x3000, 0x303F);  // CJK punctuation
  range(0x3041, 0x3096);  // hiragana
  range(0x3099, 0x30FF);  // kana marks and katakana
  range(0xFF01, 0xFF5E);  // full-width forms
  const auto text = [&](std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) mark(utf8::next_code_point(s, pos));
  };
  for (const auto& row : i18n::detail::shared_rows()) {
    for (std::string_view v : row.values) text(v);
  }
  for (const auto& table : i18n::detail::own_rows()) {
    for (const auto& row : table.rows) text(row.value);
    for (const auto& row : table.contexts) text(row.value);
  }
  for (const i18n::Language& l : i18n::languages()) text(l.name);
  std::vector<char32_t> cps;
  for (std::size_t word = 0; word < marked.size(); ++word) {
    for (std::uint64_t bits = marked[word]; bits != 0; bits &= bits - 1) {
      cps.push_back(static_cast<char32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }
  return glyph_ranges_of(std::move(cps));
}

}  // namespace

// The texts are the program's own, so their ranges are found once: every bake asks for them (each
// start, each ui.reset and each change of the window's scale).
std::vector<GlyphRange> interface_glyph_ranges() {
  static const std::vector<GlyphRange> found = find_interface_glyph_ranges();
  return found;
}

}  // namespace theme
}  // namespace qv::ui
