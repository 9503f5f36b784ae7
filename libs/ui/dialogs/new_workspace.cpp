// New Workspace ("newWorkspace"): the name under which the window's panel arrangement is saved.
#include "ui/dialogs/new_workspace.hpp"

#include <utility>

#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"

namespace qv::ui::dialogs {

namespace {

struct NewWorkspaceFields {
  static constexpr Text name{"name"};
};

}  // namespace

Result confirm_new_workspace(DesignApp& app, Dialog& d) {
  json::Object args;
  args.insert_or_assign("name", NewWorkspaceFields::name(d));
  return app.run("window.newWorkspace", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
