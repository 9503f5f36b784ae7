// Color Settings ("colorSettings"): the working spaces, intent and black-point compensation, installed
// for the whole process on OK. The interface state keeps a copy of what is then active, to be saved
// with it and applied on the next start, and every page is drawn again through the new setting.
#include "ui/dialogs/color_settings.hpp"

#include <utility>

#include "color/cms.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/menus/effects.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct ColorSettingsFields {
  static constexpr Text rgb{"rgb"}, cmyk{"cmyk"};  // the working spaces' profile names
  static constexpr Text intent{"intent"};
  static constexpr Flag bpc{"bpc"};  // black-point compensation
};

}  // namespace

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
