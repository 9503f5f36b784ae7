#pragma once
// Table of Contents ("cmd:toc.generate"): the paragraph styles the table collects, each with its
// level, entry style, page-number position and separator, the title and its style, and whether the
// document's table is regenerated in place.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "ui/dialogs/table.hpp"

namespace qv {
struct Document;
}

namespace qv::ui::dialogs {

// One included paragraph style of the dialog, as its field "included" holds it: an object with the
// five keys in this order. Read back, a missing text is empty and a missing level 0; a wrong type or
// a key given twice fails the row.
struct TocRow {
  std::string style;
  std::uint8_t level = 0;
  std::string entry_style;  // empty: "TOC Level n"
  std::string page_number;  // "after", "before", "none"; empty: the command's default
  std::string separator;    // in shown notation

  friend bool operator==(const TocRow&, const TocRow&) = default;
};
// The separator as the dialog shows it ("^t" a tab, "^m" an em space, "^>" an en space) and back.
std::string toc_separator_shown(std::string_view text);
std::string toc_separator_typed(std::string_view text);
// The rows of "included"; none when it is missing, not an array or any element fails to read.
std::vector<TocRow> toc_rows(const Dialog& dialog);
// The rows as "included" holds them, every key written.
json::Value toc_rows_json(const std::vector<TocRow>& rows);
// The "entries" argument of "toc.generate" for the rows.
json::Value toc_params(const std::vector<TocRow>& rows);
// The dialog's fields for a document: its live table's title, title style and rows (every row's page
// number "none" when the table shows none), or "Contents" and no rows; its paragraph styles but
// "[No Paragraph Style]"; "hasToc" and "replace" true only for a live table.
json::Value toc_fields(const Document& doc);
// Opens the dialog for the active document; nothing without one.
void open_toc(CommandContext app);
// A style drop-down 200 points wide: the placeholder (the empty value, the command's default style)
// first, then every style but the placeholder. True when the user chose an item this frame.
bool toc_style_combo(Context& ctx, std::string_view key, std::span<const std::string> styles,
                     std::string_view placeholder, std::string& current);
// The body: title and style, the included and other styles with Add and Remove, the selected row's
// entry style, page number, separator and level, the replace switch and "status"; the state is
// written back to the fields every frame.
void toc_dialog(CommandContext app, Context& ctx, Dialog& dialog);
// What OK sends to "toc.generate": title, entries, replace, titleStyle when set, and the page the
// canvas shows (from 1) when it shows one.
json::Object toc_args(const DesignApp& app, const Dialog& dialog);
// OK: "toc.generate"; a failure brings the dialog back with the error in "status".
Result confirm_toc(DesignApp& app, Dialog& dialog);

}  // namespace qv::ui::dialogs
