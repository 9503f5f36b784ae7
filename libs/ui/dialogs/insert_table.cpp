// Create Table ("insertTable"): the table's body rows, columns, header and footer rows, typed as text
// and read as whole numbers on OK.
#include "ui/dialogs/insert_table.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// Seeds, draws and confirms a dialog of four counts, all held in the Dialog's own fields under the
// keys declared here. The seed puts in the starting numbers, the body edits the same fields in
// each frame, and nothing reaches the document until the confirm step reads them and runs the
// command.
struct InsertTableFields {
  static constexpr Number body_rows{"bodyRows"}, columns{"columns"};
  static constexpr Number header_rows{"headerRows"}, footer_rows{"footerRows"};
};

}  // namespace

void seed_insert_table(Dialog& d) {
  using F = InsertTableFields;
  const auto num = [](std::uint64_t n) { return json::Value(n); };
  fill_defaults(d, {{F::body_rows, num(4)}, {F::columns, num(4)}, {F::header_rows, num(0)}, {F::footer_rows, num(0)}});
}

void insert_table(CommandContext app, Context& ctx, Dialog& d) {
  using F = InsertTableFields;
  const std::string_view language = app.ui_state.language;
  grid::heading(ctx, i18n::tr(language, "Table Dimensions"));
  if (!grid::begin("ins_table", 4)) return;
  // Moves to the next cell itself, so each count takes two of the grid's four columns: its label,
  // then its field.
  const auto field = [&](const Number& key) {
    ImGui::TableNextColumn();
    text_field(ctx, d, key, 60);
  };
  ImGui::TableNextRow();
  grid::cell_label(language, ctx, "Body Rows");
  field(F::body_rows);
  // Some languages have a word of their own for the columns of a table.
  ImGui::TableNextColumn();
  // Done by hand because this label is looked up with a context; it must enter its cell first, or
  // the later cells would shift.
  ImGui::AlignTextToFramePadding();
  grid::label(ctx, std::string(i18n::tr_context(language, "Columns", "table")));
  field(F::columns);
  ImGui::TableNextRow();
  grid::cell_label(language, ctx, "Header Rows");
  field(F::header_rows);
  grid::cell_label(language, ctx, "Footer Rows");
  field(F::footer_rows);
  grid::end();
}

Result confirm_insert_table(CommandContext app, Dialog& d) {
  using F = InsertTableFields;
  json::Object args;
  // The argument names differ from the field keys here: "bodyRows" goes out as "rows" and
  // "columns" as "cols". The closing 4, 4, 0, 0 repeat the seeded numbers, so change both
  // together.
  args.insert_or_assign("rows", whole(d, F::body_rows, 1, 4));
  args.insert_or_assign("cols", whole(d, F::columns, 1, 4));
  args.insert_or_assign("headerRows", whole(d, F::header_rows, 0, 0));
  args.insert_or_assign("footerRows", whole(d, F::footer_rows, 0, 0));
  return app.run("table.insert", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
