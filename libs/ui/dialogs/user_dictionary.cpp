// The User Dictionary dialog's body ("userDictionary"): the active document's hyphenation exceptions,
// listed afresh from the engine every frame, with a field and "Add" for a new one and "Remove" beside
// each. Every change is an engine command run at once, its own undo step; the dialog holds only the
// word being typed, so the list shows undo and changes made elsewhere as they happen.

#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/user_dictionary.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The User Dictionary dialog's one field; the exceptions themselves are the document's.
struct UserDictionaryFields {
  static constexpr Text word{"word"};  // the exception being typed, "~" at each allowed break
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace user_dictionary_body {

constexpr float kExceptionFieldWidth = 200;
constexpr float kExceptionListHeight = 180;
constexpr float kExceptionHelpWidth = 320;

// The exceptions as the engine lists them; none on an error or any other answer.
std::vector<std::string> exceptions(CommandContext app) {
  std::vector<std::string> out;
  const auto answer = app.session().execute("hyphenation.list", json::Value(json::Object()));
  const json::Array* rows = answer ? answer->if_array() : nullptr;
  if (!rows) return out;
  for (const json::Value& row : *rows) out.emplace_back(row.as_string().value_or(""));
  return out;
}

}  // namespace user_dictionary_body
}  // namespace

void user_dictionary(CommandContext app, Context& ctx, Dialog& d) {
  using F = UserDictionaryFields;
  using namespace user_dictionary_body;
  const std::string& lang = app.ui_state.language;
  const Color32 ink = Tokens::get_or_dark(ctx).text;
  rtl::label(ctx, rtl::plain(ctx, std::string(i18n::tr(lang, "Hyphenation Exceptions")),
                             FontId{12.0f, FontFamily::named("semibold")}, ink));
  const std::string help(i18n::tr(
      lang, "Type a word with ~ at each allowed break (ex~am~ple); without ~ the word is never hyphenated."));
  rtl::label(ctx, LayoutJob::simple(help, FontId{10.5f, FontFamily::proportional()}, ink, kExceptionHelpWidth));

  text_field(ctx, d, F::word, kExceptionFieldWidth);
  ImGui::SameLine();
  if (button(ctx, std::string(i18n::tr(lang, "Add")))) {
    const std::string word(utf8::trim_white_space(F::word(d)));
    if (!word.empty()) {
      json::Object args;
      args.insert_or_assign("word", json::Value(word));
      const auto added = app.run("hyphenation.addException", json::Value(std::move(args)));
      if (added) {
        d.set(F::word, json::Value(""));
      } else {
        app.ui_state.status = "User Dictionary: " + added.error();
      }
    }
  }

  const std::vector<std::string> rows = exceptions(app);
  // A row is a label and a small button, neither with vertical padding.
  const float row_height = ImGui::GetTextLineHeightWithSpacing();
  const float height = std::min(kExceptionListHeight, row_height * static_cast<float>(rows.size()) + 4);
  if (ui::detail::begin_scrolling_child("user_dictionary_list", ImVec2(0, std::max(height, row_height)), false, 0)) {
    const std::string remove(i18n::tr(lang, "Remove"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rtl::label(ctx, rows[i]);  // on the small button's baseline: neither has vertical padding
      ImGui::SameLine();
      bool removed = false;
      {
        const std::string shown = rtl::display_order(remove) + "##exception" + std::to_string(i);
        const ui::detail::MirroredItem mirrored(ImGui::CalcTextSize(shown.c_str(), nullptr, true).x +
                                                2 * ImGui::GetStyle().FramePadding.x);
        removed = ImGui::SmallButton(shown.c_str());
      }
      if (removed) {
        json::Object args;
        args.insert_or_assign("word", json::Value(rows[i]));
        (void)app.run("hyphenation.removeException", json::Value(std::move(args)));
      }
      record_item(ctx, WidgetRole::Button, remove);
    }
  }
  ImGui::EndChild();
}

}  // namespace qv::ui::dialogs
