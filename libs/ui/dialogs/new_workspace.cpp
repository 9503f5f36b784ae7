// New Workspace ("newWorkspace"): the name under which the window's panel arrangement is saved.
#include "ui/dialogs/new_workspace.hpp"

#include <string>
#include <utility>

#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

struct NewWorkspaceFields {
  static constexpr Text name{"name"};
};

}  // namespace

void new_workspace(CommandContext app, Context& ctx, Dialog& d) {
  const std::string& lang = app.ui_state.language;
  grid::row_caption(lang, ctx, "Name:");
  text_field(ctx, d, NewWorkspaceFields::name, 220);
  // What a workspace keeps, so that nobody expects it to hold a document's settings.
  const std::string hint(i18n::tr(lang, "Saves which bars show and where the panels are."));
  grid::label(ctx, rtl::plain(ctx, hint, FontId{10.5f, FontFamily::proportional()}, grid::muted(ctx)));
}

Result confirm_new_workspace(CommandContext app, Dialog& d) {
  json::Object args;
  args.insert_or_assign("name", NewWorkspaceFields::name(d));
  return app.run("window.newWorkspace", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
