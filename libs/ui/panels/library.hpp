#pragma once
// The Library panel: the content conveyor (its entries' names and Clear, or a hint while it is empty)
// above the session's object library (New Library… and Open…, then Add Selection and one row per
// item with Place and Delete, or "No library open."). The conveyor is read from the session every
// frame; the library is asked of "library.list" when the session's library revision moved, its
// answer kept in the toolkit's temporary memory meanwhile. Everything the panel changes goes through
// the conveyor and library commands. "Library: " and the error text replace the
// status message when opening, adding or placing fails. Interface thread only.
//
// The Library panel shows the content conveyor's entries (or a hint while it is empty) above the open
// object library: New Library… (a cancelled dialog still makes one, without a file) and Open… on top, then
// Add Selection, enabled while objects are selected, and one row per item with Place (at the item's stored
// position) and Delete.
#include <string>

#include "base/json.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::library {

// What an item row shows of an entry of "library.list": its "name" when the entry is an object and the
// name a string, else the empty text.
std::string item_name(const json::Value& entry);

void show(DesignApp& app, Context& ui);

}  // namespace qv::ui::panels::library
