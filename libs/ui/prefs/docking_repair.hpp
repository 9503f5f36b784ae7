#pragma once
// The repair ui.json gets before its record is read: the stored docking layout and the remembered
// places of closed panels belong to the docking library, whose forms can change between versions or
// be damaged, and one of them that does not read would otherwise cost every other setting of the file.
#include "base/json.hpp"

namespace qv::ui::prefs {

// In an object: drops "docking" when it does not read as a docking layout, "dockingHidden" when it is
// no object, and each entry of "dockingHidden" that does not read as a panel location (an object that
// loses them all stays, empty). Adds and changes nothing else, reports nothing; any other value is
// left as it is.
void recover_docking(json::Value& value);

}  // namespace qv::ui::prefs
