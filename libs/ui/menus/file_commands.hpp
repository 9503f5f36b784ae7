#pragma once
// The interface commands that join the engine's file commands to the platform's pickers: a new
// document, open and place (also with import options, as a linked copy beside a text frame, or into a
// table cell), save, save as, save a copy, package, quit, the swatch exchange file in both directions,
// going to the next or previous open document, the three page commands that act on what is in view,
// and the story editor.
//
// Each runs its engine command through DesignApp::run, whose result or error is the outcome. A
// cancelled picker is no error: the outcome is null and nothing changes. The names a save picker
// suggests come from the document's title with path separators, control characters and leading dots
// taken out, so a title read from a file can never point the picker outside its folder.
//
// Where the platform downloads rather than saves, Save hands the document over as a download.
//
// A save or export suggests the document's title as a plain file name.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/menus/effects.hpp"

namespace qv::menus {

// The nineteen commands, for the interface command handler.
std::span<const UiHandler> file_handlers();

// "file.newSample" as a person asks for it with exports in the background: built on a worker, opened
// when done, its first page image rendered by the canvas's worker too (DesignApp::run sends it here).
UiResult new_sample(ui::DesignApp& app);

// The name a save picker suggests: `pattern` with "{}" replaced by the active document's title made
// safe as a file name (dialogs::file_name_from_title); the empty text without an active document.
std::string suggested_name(const Session& session, std::string_view pattern);

// The spread holding document page `page`: the first whose running page count passes it; 0 when no
// spread does (or without a page).
std::size_t spread_of_page(const Session& session, std::optional<std::size_t> page);

}  // namespace qv::menus
