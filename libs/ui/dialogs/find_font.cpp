// The Find/Replace Font dialog ("findFont"): the fonts the active document uses, the missing ones
// marked, and the font to put in place of the one chosen. The list is asked of "font.list" once per
// opening and kept in "_fonts"; OK runs "font.replace", which changes the text and the paragraph and
// character styles that use the font.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/find_font.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Find/Replace Font dialog's fields.
struct FindFontFields {
  static constexpr Json fonts{"_fonts"};  // "font.list" as asked once per opening; null when that failed
  static constexpr Text family{"family"};  // the font to replace
  static constexpr Text style{"style"};
  static constexpr Text to_family{"toFamily"};  // the replacement
  static constexpr Text to_style{"toStyle"};
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace find_font_body {

constexpr float kFontListHeight = 180;
constexpr float kReplacementFamilyWidth = 170;
constexpr std::string_view kMissingMark = "\u26a0 ";

// One entry of "_fonts" as its row shows it; a member of another type reads as empty or false.
struct UsedFont {
  std::string family;
  std::string style;
  bool missing = false;
};

const json::Array* listed_fonts(const Dialog& d) {
  using F = FindFontFields;
  const json::Value* fonts = F::fonts(d);
  return fonts ? fonts->if_array() : nullptr;
}

bool flagged(const json::Value& e, std::string_view key) {
  const json::Value* v = e.find(key);
  return v != nullptr && v->as_bool() == true;
}

bool is_missing(const json::Value& e) { return flagged(e, "missing") || flagged(e, "styleMissing"); }

UsedFont used_font(const json::Value& e) {
  const auto text = [&](std::string_view key) {
    const json::Value* v = e.find(key);
    return std::string(v ? v->as_string().value_or("") : "");
  };
  return {text("family"), text("style"), is_missing(e)};
}

// The template translated, then its placeholders filled in.
std::string summary(std::string_view language, std::size_t count, std::size_t missing) {
  std::string text(i18n::tr(language, "Fonts in Document: {count}    Missing: {missing}"));
  for (const auto& [name, n] : {std::pair{std::string_view("{count}"), count}, std::pair{std::string_view("{missing}"), missing}}) {
    if (const std::size_t at = text.find(name); at != std::string::npos) text.replace(at, name.size(), std::to_string(n));
  }
  return text;
}

}  // namespace find_font_body
}  // namespace

void find_font(CommandContext app, Context& ctx, Dialog& d) {
  using F = FindFontFields;
  using namespace find_font_body;
  const std::string_view lang = app.ui_state.language;
  if (F::fonts(d) == nullptr) {
    // Once per opening: a failure leaves null, which lists nothing and is not asked again.
    auto listed = app.session().execute("font.list", json::Value(json::Object()));
    d.set(F::fonts, listed ? std::move(*listed) : json::Value());
  }
  // Only the rows in view are read into texts; the summary's count looks at two flags per entry.
  const json::Array* entries = listed_fonts(d);
  const std::size_t count = entries ? entries->size() : 0;
  std::size_t missing = 0;
  if (entries) missing = static_cast<std::size_t>(std::ranges::count_if(*entries, is_missing));
  rtl::label(ctx, summary(lang, count, missing));

  const float row_height = 20 + ImGui::GetStyle().ItemSpacing.y;
  const float height = std::min(kFontListHeight, row_height * static_cast<float>(count) + 4);
  if (ui::detail::begin_scrolling_child("ff_list", ImVec2(0, std::max(height, row_height)), false, 0)) {
    const std::string family = F::family(d), style = F::style(d);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(count, INT32_MAX)), row_height);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const UsedFont f = used_font((*entries)[static_cast<std::size_t>(i)]);
        // The names come from the document: the row shows them whole, "##" included.
        const std::string text = std::string(f.missing ? kMissingMark : "") + f.family + " " + f.style;
        const bool selected = f.family == family && f.style == style;
        const std::optional<Color32> red = f.missing ? std::optional(Color32::from_rgb(0xe5, 0x4b, 0x4b)) : std::nullopt;
        if (panels::picker_row(ctx, i, text, selected, 0, red, ParagraphDirection::first_strong)) {
          d.set(F::family, json::Value(f.family));
          d.set(F::style, json::Value(f.style));
        }
      }
    }
  }
  ImGui::EndChild();

  ImGui::Dummy(ImVec2(0, 8));
  grid::heading(ctx, i18n::tr(lang, "Replace With"));
  if (grid::begin("ff_to", 2)) {
    grid::row_label(lang, ctx, "Font Family:");
    const std::string to_family = F::to_family(d);
    // The style stays as it was: a style the new family lacks is sent as it stands.
    if (std::optional<std::string> chosen = panels::font_combo(app, ctx, "ff_family", to_family, kReplacementFamilyWidth)) {
      d.set(F::to_family, json::Value(*chosen));
    }
    grid::row_label(lang, ctx, "Font Style:");
    // Style names show as they are, so the face is the field itself; the list is made while open.
    const auto styles = [&] {
      std::vector<Choice> out;
      for (std::string& s : app.session().fonts().scoped(panels::font_scope(app.session())).styles(F::to_family(d))) out.push_back({s, s});
      return out;
    };
    combo_listing(ctx, d, F::to_style, styles, F::to_style(d), 170);
    grid::end();
  }
  const std::string note(i18n::tr(lang, "OK changes all: text and paragraph/character styles."));
  rtl::label(ctx, rtl::plain(ctx, note, FontId{11.0f, FontFamily::proportional()}, grid::muted(ctx)));
}

Result confirm_find_font(CommandContext app, Dialog& d) {
  using F = FindFontFields;
  const std::string family = F::family(d), to_family = F::to_family(d);
  if (family.empty() || to_family.empty()) return json::Value();
  json::Object args;
  args.insert_or_assign("family", json::Value(family));
  args.insert_or_assign("style", json::Value(F::style(d)));
  args.insert_or_assign("toFamily", json::Value(to_family));
  args.insert_or_assign("toStyle", json::Value(F::to_style(d)));
  return app.run("font.replace", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
