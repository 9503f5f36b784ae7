#include "ui/menus/routing.hpp"

#include <algorithm>

#include "engine/command.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/document_setup.hpp"
#include "ui/dialogs/form_arguments.hpp"
#include "ui/dialogs/print.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/menus/dialog_commands.hpp"
#include "ui/menus/effects.hpp"
#include "ui/menus/export.hpp"
#include "ui/menus/file_commands.hpp"
#include "ui/menus/help.hpp"
#include "ui/menus/settings.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/menus/object_commands.hpp"
#include "ui/menus/view_commands.hpp"
#include "ui/menus/window_commands.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"
#include "ui/story_editor.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;

bool find_change_open(const DesignApp& app) {
  return app.ui_state.dialog && app.ui_state.dialog->id == "findChange";
}

// Run after an action that began with the Find/Change dialog open: when it is gone, so is the search.
void settle_find(DesignApp& app, bool was_open) {
  if (was_open && !find_change_open(app)) app.session().find.reset();
}

// The dialogs some commands open when activated without arguments; false when the command is not one
// of them (or, for the style options, there is no style at the caret to show).
bool intercepted(DesignApp& app, std::string_view id) {
  if (id == "file.close") {
    close_document(app, std::nullopt);
  } else if (id == "file.print") {
    ui::dialogs::open_print(app);
  } else if (id == "layout.documentSetup") {
    ui::dialogs::open_document_setup(app);
  } else if (id == "style.paragraph.edit" || id == "style.character.edit") {
    const bool paragraph = id == "style.paragraph.edit";
    const std::optional<json::Value> attrs = ui::panels::text_attrs(app.session());
    const json::Value* style = attrs ? attrs->find(paragraph ? "paragraphStyle" : "characterStyle") : nullptr;
    const std::optional<std::string_view> name = style ? style->as_string() : std::nullopt;
    if (!name) return false;
    ui::dialogs::open_style_options(app, paragraph, *name);
  } else if (id == "toc.generate") {
    ui::dialogs::open_toc(app);
  } else if (id == "object.textFrameOptions") {
    (void)open_dialog(app, "textFrameOptions");
  } else if (id == "style.paragraph.create" || id == "style.character.create") {
    ui::dialogs::open_new_style(app, id == "style.paragraph.create");
  } else {
    return false;
  }
  return true;
}

Activation done(const UiResult& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

Activation activate_inner(DesignApp& app, std::string_view id, const json::Value& params) {
  if (!params.is_null()) return done(app.run(id, params));
  if (intercepted(app, id)) return {};
  if (find_ui_command(id) == nullptr) {
    const CommandSpec* spec = find_command(app.session().registry(), id);
    if (spec != nullptr && ui::dialogs::opens_form(*spec)) {
      // The form shows the values of the page in view, which only the window knows.
      return done(open_dialog(app, "cmd:" + std::string(id), ui::dialogs::form_seed(app)));
    }
  }
  return done(app.run(id, json::Value(json::Object())));
}

// The handler of an interface command, from the families in turn.
const UiHandler* find_handler(std::string_view name) {
  for (const std::span<const UiHandler> family : {file_handlers(), dialog_handlers(), settings_handlers(),
                                                    view_handlers(), window_handlers(), object_handlers(),
                                                    help_handlers(), export_handlers()}) {
    for (const UiHandler& h : family) {
      if (h.id == name) return &h;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> ui_unavailable(const DesignApp& app, std::string_view name) {
  if (find_ui_command(name) == nullptr) return std::nullopt;
  const UiHandler* h = find_handler(name);
  return h != nullptr && h->unavailable != nullptr ? h->unavailable(app) : std::nullopt;
}

std::optional<UiResult> run_ui_inner(DesignApp& app, std::string_view name, const json::Value& params) {
  if (app.hooks.panel_docking) {
    if (std::optional<UiResult> answer = app.hooks.panel_docking(app, name, params)) return answer;
  }
  if (find_ui_command(name) != nullptr) {
    const UiHandler* h = find_handler(name);
    if (h == nullptr) return not_available_yet(name);
    // The check is of the command run on the selection, as an entry runs it: arguments may name what
    // it acts on, and the handler judges those itself.
    const json::Object* given = params.if_object();
    if (h->unavailable != nullptr && (params.is_null() || (given != nullptr && given->empty()))) {
      if (std::optional<std::string> reason = h->unavailable(app)) return std::unexpected(std::move(*reason));
    }
    return h->run(app, params);
  }
  return std::nullopt;
}

std::optional<UiResult> run_ui(DesignApp& app, std::string_view name, const json::Value& params) {
  const bool find_open = find_change_open(app);
  std::optional<UiResult> outcome = run_ui_inner(app, name, params);
  settle_find(app, find_open);
  return outcome;
}

Activation activate(DesignApp& app, std::string_view id, const json::Value& params) {
  const bool find_open = find_change_open(app);
  Activation outcome = activate_inner(app, id, params);
  settle_find(app, find_open);
  // The person asked for it: an interface command's refusal is shown as an engine error is, never
  // dropped (a shortcut reaches a command its menu entry shows disabled). A control client's menu
  // request has its answer instead.
  if (!outcome && !app.control_link.in_control_request) app.ui_state.status = outcome.error();
  return outcome;
}

void close_document(DesignApp& app, std::optional<std::size_t> index) {
  // A save still running is applied first: a document it saves is not asked about as unsaved.
  app.exports.finish_saves(app);
  Session& session = app.session();
  const std::optional<std::size_t> position = index ? index : session.active;
  if (!position) return;
  if (*position < session.docs.size() && session.docs[*position].dirty()) {
    const DocState& doc = session.docs[*position];
    json::Object fields;
    fields.insert_or_assign("uid", json::Value(doc.uid));
    fields.insert_or_assign("title", json::Value(doc.title()));
    fields.insert_or_assign("discard", json::Value(false));
    (void)open_dialog(app, "closeDocument", json::Value(std::move(fields)));
    return;
  }
  json::Object args;
  args.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(*position)));
  (void)app.run("file.close", json::Value(std::move(args)));
}

}  // namespace qv::menus
