// Color Settings ("colorSettings"): the working spaces, intent and black-point compensation, installed
// for the whole process on OK. The interface state keeps a copy of what is then active, to be saved
// with it and applied on the next start, and every page is drawn again through the new setting.
#include "ui/dialogs/color_settings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "color/cms.hpp"
#include "color/cms_types.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/menus/effects.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct ColorSettingsFields {
  static constexpr Text rgb{"rgb"}, cmyk{"cmyk"};  // the working spaces' profile names
  static constexpr Text intent{"intent"};
  static constexpr Flag bpc{"bpc"};  // black-point compensation
  static constexpr Json profiles{"profiles"};  // the known profiles: [{"kind", "name"}]
};

// The names of the known profiles of one kind ("rgb" or "cmyk"), in the order listed.
std::vector<Choice> working_space_choices(const Dialog& d, std::string_view kind) {
  std::vector<Choice> out;
  const json::Value* list = ColorSettingsFields::profiles(d);
  const json::Array* a = list ? list->if_array() : nullptr;
  if (a == nullptr) return out;
  for (const json::Value& p : *a) {
    const json::Value* k = p.find("kind");
    if (!p.if_object() || k == nullptr || k->as_string() != kind) continue;
    const json::Value* name = p.find("name");
    const std::string text = name && name->as_string() ? std::string(*name->as_string()) : std::string();
    out.push_back({text, text});
  }
  return out;
}

struct IntentChoice {
  std::string_view key, label;
  cms::Intent intent;
};
constexpr IntentChoice kIntentChoices[] = {{"perceptual", "Perceptual", cms::Intent::Perceptual},
                                   {"relative", "Relative Colorimetric", cms::Intent::RelativeColorimetric},
                                   {"saturation", "Saturation", cms::Intent::Saturation},
                                   {"absolute", "Absolute Colorimetric", cms::Intent::AbsoluteColorimetric}};

}  // namespace

void color_settings(CommandContext app, Context& ctx, Dialog& d) {
  using F = ColorSettingsFields;
  const std::string& lang = app.ui_state.language;
  if (grid::begin("color_settings", 2)) {
    grid::row_label(lang, ctx, "RGB:");
    combo_showing(ctx, d, "rgb", working_space_choices(d, "rgb"), F::rgb(d), 260);
    grid::row_label(lang, ctx, "CMYK:");
    combo_showing(ctx, d, "cmyk", working_space_choices(d, "cmyk"), F::cmyk(d), 260);
    grid::row_label(lang, ctx, "Intent:");
    // The face reads the intent as leniently as the engine does; the list marks only an exact key.
    const std::optional<cms::Intent> read = cms::Intent::parse(F::intent(d));
    std::string face;
    std::vector<Choice> intents;
    for (const IntentChoice& i : kIntentChoices) {
      intents.push_back({std::string(i.key), std::string(i18n::tr(lang, i.label))});
      if (read && *read == i.intent) face = intents.back().label;
    }
    combo_showing(ctx, d, "intent", intents, face, 0);
    grid::end();
  }
  check(ctx, d, F::bpc, i18n::tr(lang, "Use Black Point Compensation"));
  // The command asks for the file in the chooser, or in the window's path field where there is none.
  if (button(ctx, std::string(i18n::tr(lang, "Load Profile\u2026")))) (void)app.run("app.loadProfile", json::Value(json::Object()));
  status_line(lang, ctx, d);
}

void list_profiles(Session& session, Dialog& d) {
  const auto now = session.execute("color.settings", json::Value(json::Object()));
  const json::Value* listed = now ? now->find("profiles") : nullptr;
  d.set(ColorSettingsFields::profiles, listed ? *listed : json::Value());
}

// A refusal (a profile this run does not know) installs nothing and keeps the dialog open with the
// error, for another try.
Result confirm_color_settings(DesignApp& app, Dialog& d) {
  using F = ColorSettingsFields;
  json::Object args;
  args.insert_or_assign("rgb", F::rgb(d));
  args.insert_or_assign("cmyk", F::cmyk(d));
  args.insert_or_assign("intent", F::intent(d));
  args.insert_or_assign("bpc", F::bpc(d));
  Result r = app.run("color.settings", json::Value(std::move(args)));
  if (!r) return put_back(app, d, std::move(r));
  app.ui_state.color_settings = cms::active_settings();
  menus::refresh_canvas(app.panes);
  return r;
}

}  // namespace qv::ui::dialogs
