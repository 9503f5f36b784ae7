#pragma once
// What a dialog, a panel or an interface command needs of the application to act: the engine session
// to read, the runner of named commands, the interface state (the status line and the open dialog
// among it) and the platform services. A function given this instead of the whole DesignApp cannot
// reach the panes, the frame, the control link or the quit flow, so what it may change is plain from
// its signature.
//
// It is a view, copied freely and passed by value like a span: it holds references into the
// application object and lives no longer than the call it is given to. A DesignApp converts to it
// where one is asked for. Interface thread only, as the application object is.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace qv {
class Session;
struct Services;
}  // namespace qv

namespace qv::ui {

class DesignApp;
struct UiState;

class CommandContext {
 public:
  CommandContext(DesignApp& app);  // NOLINT(google-explicit-constructor): the whole object narrows as it is passed

  Session& session() const { return *session_; }
  // Runs a named command as DesignApp::run does: the interface's own first, every other on the engine,
  // a person's failure shown on the status line.
  std::expected<json::Value, std::string> run(std::string_view name, json::Value params) const;

  // The interface state kept in ui.json.
  UiState& ui_state;
  // The platform's services (files, dialogs, links, the clipboard).
  Services& services;

 private:
  DesignApp* app_;
  Session* session_;
};

}  // namespace qv::ui
