// The interface's settings commands (language, flattener preset, theme, scale, formatting reaching
// text, shortcuts, hidden menu entries, the Preferences, Menus and Keyboard Shortcuts dialogs, the
// palette) with any parameters, as the control channel's command method hands them over, and the
// palette's rows for any search text. The first byte picks the command, the rest is its JSON
// parameters and the search text. Every command gives a result or an error; the language stays one
// of the ten, the scale within 0.5 to 3, the preset one of the four, and an error changes no setting.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "fuzz/fuzz_target.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/menus/palette.hpp"
#include "ui/state.hpp"

QV_FUZZ_TARGET(ui_settings_params) {
  static constexpr std::string_view kCommands[] = {
      "app.preferences",      "app.language",          "app.flattener",       "window.brightness",
      "window.uiScale",       "app.formattingAffectsText", "window.setShortcut", "window.resetShortcuts",
      "window.hideMenuItem",  "app.menus",             "app.keyboardShortcuts", "app.palette"};
  if (data.empty()) return;
  const std::string_view name = kCommands[data[0] % std::size(kCommands)];
  const std::string_view rest(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  static qv::Session* session = [] {
    auto* s = new qv::Session();
    (void)s->execute("file.new", qv::json::Object());
    return s;
  }();
  qv::ui::DesignApp app(*session, qv::Services{});
  auto params = qv::json::parse(rest);
  const qv::json::Value given = params ? std::move(*params) : qv::json::Value(qv::json::Object());
  const std::string before = app.ui_state.to_json().value_or("");
  const auto r = app.run(name, given);
  const qv::ui::UiState& s = app.ui_state;
  if (!r && s.to_json().value_or("") != before) std::abort();
  const auto langs = qv::i18n::languages();
  if (std::ranges::none_of(langs, [&](const qv::i18n::Language& l) { return l.code == s.language; })) std::abort();
  if (!(s.ui_scale >= 0.5f && s.ui_scale <= 3.0f)) std::abort();
  if (s.flattener != "" && s.flattener != "high" && s.flattener != "medium" && s.flattener != "low") std::abort();
  if (qv::menus::quick_apply_items(*session, rest).size() > qv::menus::kQuickItems) std::abort();
}
