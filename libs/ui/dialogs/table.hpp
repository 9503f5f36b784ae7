#pragma once
// The dialogs by id: one row per dialog naming its title, its body, its confirmation and its
// defaults, each defined in the dialog's own file. The host, the confirmation step and Dialog::new_
// look the id up here once, instead of each comparing it against every id in turn.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
struct Dialog;
}  // namespace qv::ui

namespace qv::ui::dialogs {

using Result = std::expected<json::Value, std::string>;

// Draws the body's fields for one frame, editing them in place.
using Body = void (*)(CommandContext app, Context& ctx, Dialog& dialog);
// Runs what OK means for the dialog taken out of the interface (no dialog is open while it runs). An
// entry that keeps the dialog open after a failure moves it back into UiState::dialog itself.
using Confirm = Result (*)(CommandContext app, Dialog& dialog);
// The same for the few dialogs whose OK reaches past the commands and the interface state: into the
// export jobs (Print, Export PDF), the file picker and the placing of files (Place PDF, Import
// Options), the quit flow (the unsaved-changes question), the view (Go to Page moves it; Generate QR
// Code and Table of Contents place on the page in view) or the canvases drawn afresh (Color Settings,
// Preferences).
using AppConfirm = Result (*)(DesignApp& app, Dialog& dialog);
// Fills in the constant defaults under the fields an opener gave, and makes the id's rewrites.
using Seed = void (*)(Dialog& dialog);

// The host's row of buttons, from the right.
enum class Buttons : std::uint8_t {
  ok_cancel,
  ok,                     // a message: OK alone
  save_dont_save_cancel,  // the unsaved-changes question: Save, Cancel, Don't Save
};

struct DialogEntry {
  std::string_view id;
  // The English title, translated when shown. Empty for the forms of engine commands ("cmd:" ids),
  // which take the command's label.
  std::string_view title;
  Body body;
  // None (and no confirm_app): OK has nothing to run, and confirming fails as for an unknown id.
  Confirm confirm = nullptr;
  AppConfirm confirm_app = nullptr;  // set instead of `confirm`
  Seed seed = nullptr;
  float width = 640;       // the width the host gives the dialog, in points, before the window's limit
  Buttons buttons = Buttons::ok_cancel;
  std::string_view title_field = {};  // a field that holds the title instead (the message's own)
  // Its body lays itself out mirrored in a right-to-left language (rtl::MirroredRows): every item it
  // draws goes through the mirrored dialog helpers (fields.hpp, grid.hpp) or the interface's own
  // widgets, none straight through the toolkit.
  bool mirrors = false;
};

// The entry of an id: its own row by exact text, else for any other id that begins with "cmd:" the
// generated form of that command; none for an id no row names, which has no body, title or OK.
const DialogEntry* entry(std::string_view id);
// Every row, in table order (the interface's texts are checked against it: its titles are shown
// translated).
std::span<const DialogEntry> entries();

// A confirmation that has nothing to run: the dialog's changes were made as they were asked for, and
// OK only closes it.
Result close_only(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
