#pragma once
// Asking the person for a file to open or a place to write, on any Linux desktop: the platform's
// chooser when there is one (zenity, kdialog), else the window's own path field. A chooser answers
// at once; the path field answers in a later frame, so an action that asks gives it a way to go on:
// itself, as a command with its params, which is run again with the chosen path under `key` once
// the person confirms one (every such command takes its file from that key when it is given). A
// write the field asks for confirms an existing file's replacement first, and a failure keeps the
// field open with the error, for another path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/services.hpp"

namespace qv::ui {

class DesignApp;

struct PathAction {
  std::string title;    // the field's title, as the menu names the action ("Export", "Save a Copy")
  std::string command;  // a command of either table, run through DesignApp::run
  json::Value params = json::Value(json::Object());
  std::string key = "path";
  bool save = false;    // the path is written: an existing file is replaced only once confirmed
};

// The chooser's answer for a file of `kind` (the filter word of Services::pick_file); none when it
// was cancelled, or when there is no chooser and the path field now asks in its place.
std::optional<std::filesystem::path> choose_open(DesignApp& app, std::string_view kind, PathAction then);
// The chooser's answer for a place to write, proposing the file name `name`; none as above.
std::optional<std::filesystem::path> choose_save(DesignApp& app, std::string_view name, PathAction then);

// Opens the path field for `request` (its document and kind word) showing `text`, with nothing to go
// on with but the kind's own step (opening, placing, saving the document).
void ask_in_window(DesignApp& app, ImportRequest request, std::string text);

// The folder the path field proposes: the active document's own, else the last one confirmed in the
// field, else the working folder.
std::filesystem::path proposed_folder(const DesignApp& app);

}  // namespace qv::ui
