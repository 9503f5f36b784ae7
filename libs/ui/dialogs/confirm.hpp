#pragma once
// What the dialogs' confirmations share: the reads that turn a field into an argument value, and
// putting a dialog back after a failure so that the person can correct it and press OK again.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// A whole number at least `low` (a value that is no number becomes `low`), cut to a whole number and
// saturating at the ends of 64 bits; `fallback` when the field is missing.
std::uint64_t whole(const Dialog& dialog, std::string_view key, double low, std::uint64_t fallback);
// As `whole` without a lower bound: negative values and values that are no number give 0.
std::uint64_t count(const Dialog& dialog, std::string_view key, std::uint64_t fallback);
// A length (a bare number is picas) as a floating JSON number, null when it does not read.
json::Value length_or_null(const Dialog& dialog, std::string_view key);
// A length (a bare number is picas), `fallback` points when it does not read.
double length_or(const Dialog& dialog, std::string_view key, double fallback);

// Stores the dialog back as the open one, replacing any dialog opened meanwhile, with the error text
// in its field "status"; returns the failure unchanged.
Result put_back(CommandContext app, Dialog& dialog, Result failed);
// The same for a result that may be a success: only a failure puts the dialog back.
Result put_back_on_failure(CommandContext app, Dialog& dialog, Result result);

// A title as a file name in the chooser's folder: no "/", NUL or control characters, no leading dots;
// "Untitled" when nothing is left.
std::string file_name_from_title(std::string_view title);

}  // namespace qv::ui::dialogs
