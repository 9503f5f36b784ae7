// The Table panel's rows of controls, grids and buttons, on the toolkit's item calls and the themed
// widgets.
#include "ui/panels/table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/tables/styles.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::table {

namespace {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Table: ";
// Used both for drawing labels and for measuring them in label_width; if the two sizes differed,
// the grid columns would no longer fit their labels.
constexpr float kLabelSize = 11.0f;
constexpr float kGap = 6.0f;  // between the grids' columns and rows

// What the panel shows, read once from an answer of "table.get" and the document it was asked of.
struct View {
  std::size_t rows = 0;  // the row records
  std::size_t cols = 0;  // the column records
  // The zero-based top left cell of the range. The cell style, insets, vertical alignment, row
  // height and column width are all read at this position, and the move buttons start from it.
  std::uint64_t r0 = 0, c0 = 0;
  json::Value table;  // the table's key, as answered
  json::Value story;  // the story's id, as answered
  std::string table_style = "[Basic Table]";
  std::string cell_style = "[None]";
  // Without a value when the row record is absent or gives no number for the height.
  std::optional<double> row_height;
  bool exactly = false;
  std::optional<double> col_width;
  // In the order Top, Left, Bottom, Right, which insets_grid relies on. These defaults stay when
  // the cell record has no insets array.
  std::vector<double> insets{4.0, 4.0, 4.0, 4.0};
  std::string vj;  // empty when the cell record gives none
  bool rtl = false;
  bool alt_rows = false;
  bool repeat_header = true;
  std::optional<double> header_rows, footer_rows;
  // Copies of the names, so the view can be kept without holding on to the document.
  std::vector<std::string> table_styles, cell_styles;
  Unit unit = Unit::points;
};

// Tests for an object before looking up the key, so any JSON value may be passed. The pointer
// leads into `v` and is valid only as long as `v` is.
const json::Value* member(const json::Value& v, std::string_view key) {
  return v.if_object() != nullptr ? v.find(key) : nullptr;
}

// Falls back to a static empty array so that it can return a reference in every case: callers loop
// over the result or take its size without a null test, and a missing key simply gives no
// elements.
const json::Array& array_at(const json::Value& v, std::string_view key) {
  static const json::Array none;
  const json::Value* a = member(v, key);
  return a != nullptr && a->if_array() != nullptr ? *a->if_array() : none;
}

// A value of another type counts as missing, so a field never shows a number made out of a string
// or a boolean.
std::optional<double> number_at(const json::Value& v, std::string_view key) {
  const json::Value* n = member(v, key);
  return n != nullptr && n->is_number() ? n->as_f64() : std::nullopt;
}

std::optional<std::uint64_t> whole_at(const json::Value& v, std::string_view key) {
  const json::Value* n = member(v, key);
  return n != nullptr ? n->as_u64() : std::nullopt;
}

// A missing key, a value that is no string and an empty string all give the empty view, so callers
// test only for emptiness. The characters belong to `v` and have to be copied to outlive it.
std::string_view string_at(const json::Value& v, std::string_view key) {
  const json::Value* s = member(v, key);
  return s != nullptr ? s->as_string().value_or(std::string_view()) : std::string_view();
}

// Copies what the panel needs out of the answer and the document, since the result is kept over
// many frames. Whatever the answer leaves out keeps the default set in View, so a partial answer
// still gives a usable view.
View view_of(const json::Value& answer, const Document& doc) {
  View v;
  const json::Array& rows = array_at(answer, "rows");
  const json::Array& cols = array_at(answer, "columns");
  v.rows = rows.size();
  v.cols = cols.size();
  // Without a range, or without its r0 or c0, the position stays 0 and the panel describes the
  // table's first cell.
  const json::Value* range = member(answer, "range");
  if (range != nullptr) {
    v.r0 = whole_at(*range, "r0").value_or(0);
    v.c0 = whole_at(*range, "c0").value_or(0);
  }
  if (const json::Value* t = member(answer, "table")) v.table = *t;
  if (const json::Value* s = member(answer, "story")) v.story = *s;
  if (const std::string_view s = string_at(answer, "style"); !s.empty()) v.table_style = s;
  for (const json::Value& cell : array_at(answer, "cells")) {
    // A record lacking "row" or "col" yields an empty optional, which never equals a number, so it
    // is passed over. With r0 = 1 and c0 = 2 only a record of row 1 and column 2 gets through.
    if (cell.if_object() == nullptr || whole_at(cell, "row") != v.r0 || whole_at(cell, "col") != v.c0) continue;
    if (const std::string_view s = string_at(cell, "style"); !s.empty()) v.cell_style = s;
    if (const json::Value* insets = member(cell, "insets"); insets != nullptr && insets->if_array() != nullptr) {
      // Clears the four defaults first, otherwise the cell's values would be appended behind them.
      // The list can end up shorter than four; insets_grid allows for that.
      v.insets.clear();
      for (const json::Value& n : *insets->if_array()) {
        if (n.is_number()) v.insets.push_back(n.as_f64().value_or(0.0));
      }
    }
    v.vj = string_at(cell, "vj");
    // The first matching record settles the cell; the remaining ones need not be scanned.
    break;
  }
  // The position comes from the answer separately from the records, so it is checked before
  // indexing. With no such row the height stays empty and the mode stays at least.
  if (v.r0 < v.rows) {
    const json::Value& row = rows[v.r0];
    v.row_height = number_at(row, "height");
    v.exactly = string_at(row, "mode") == "exactly";
  }
  if (v.c0 < v.cols) v.col_width = number_at(cols[v.c0], "width");
  if (const json::Value* options = member(answer, "options")) {
    v.rtl = string_at(*options, "direction") == "rightToLeft";
    // Only a missing or null "altRows" means off; any other value ticks the box. Unticking it in
    // show sends null, which is read back here as off.
    const json::Value* alt = member(*options, "altRows");
    v.alt_rows = alt != nullptr && !alt->is_null();
    if (const json::Value* repeat = member(*options, "repeatHeader")) v.repeat_header = repeat->as_bool().value_or(true);
  }
  v.header_rows = number_at(answer, "headerRows");
  v.footer_rows = number_at(answer, "footerRows");
  for (const auto& s : doc.styles_or_default().table) v.table_styles.push_back(s.name);
  for (const auto& s : doc.styles_or_default().cell) v.cell_styles.push_back(s.name);
  v.unit = doc.settings.horizontal_units;
  return v;
}

// The last answer and the version it was asked for: the uid is never given out twice and the
// revisions rise with every change of the document and of the selection, so the same three give the
// same table, and a table of thousands of cells is reported again only after a change.
struct Memo {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t selection_revision = 0;
  std::shared_ptr<const View> view;  // none: "table.get" failed
};

// Null both without an active document and after a failed "table.get"; show draws the empty state
// for either.
std::shared_ptr<const View> current_view(CommandContext app, Context& ui) {
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return nullptr;
  Memo& memo = ui.memory().get_temp_mut_or_default<Memo>(Id::from_name("table_panel_memo"));
  // A failure is remembered as well: its null view is returned here without asking again until one
  // of the three values changes.
  if (memo.uid == d->uid && memo.revision == d->revision && memo.selection_revision == d->selection_revision) {
    return memo.view;
  }
  // The key is stored and the document snapshot taken before the command runs, so the view is
  // filed under the state it was asked for, and `d` is not used after the command.
  memo.uid = d->uid;
  memo.revision = d->revision;
  memo.selection_revision = d->selection_revision;
  const DocPtr doc = d->document;
  // Asked of the session itself: a failure only means the empty state, never a status message.
  const EngineResult<json::Value> got = app.session().execute("table.get", json::Value(json::Object()));
  memo.view = got ? std::make_shared<const View>(view_of(*got, *doc)) : nullptr;
  return memo.view;
}

void row_label(Context& ui, std::string_view text) {
  (void)rtl::label(ui, rtl::plain(ui, text, FontId{kLabelSize, FontFamily::proportional()},
                                  Tokens::get_or_dark(ui).text));
}

// A small text button, greyed and deaf while disabled, or a selectable one drawn selected; whether it
// was clicked. `label` is shown (the text layer lays it out) and names it to the widget recorder.
bool text_button(Context& ui, std::string_view label, bool enabled = true, std::optional<bool> selected = {}) {
  // ImGui hides what follows "##" but hashes the whole caption into the id. Two buttons with the
  // same label therefore need different id scopes, and the id changes with the language.
  const std::string caption = rtl::display_order(label) + "##tp_" + std::string(label);
  ImGui::BeginDisabled(!enabled);
  bool clicked = false;
  if (selected) {
    // The last argument leaves the part after "##" out of the measurement; counted in, it would
    // make the item far wider than its visible text.
    const ImVec2 size = ImGui::CalcTextSize(caption.c_str(), nullptr, true);
    const ui::detail::MirroredItem mirrored(size.x);
    // The explicit size keeps the item as wide as its text. Given a width of zero, a Selectable
    // would stretch over the rest of the line and leave no room for the next button.
    clicked = ImGui::Selectable(caption.c_str(), *selected, 0, size);
  } else {
    // SmallButton drops only the vertical frame padding, so the width to mirror is the text plus
    // the horizontal padding on both sides.
    const ui::detail::MirroredItem mirrored(ImGui::CalcTextSize(caption.c_str(), nullptr, true).x +
                                            2 * ImGui::GetStyle().FramePadding.x);
    clicked = ImGui::SmallButton(caption.c_str());
  }
  ImGui::EndDisabled();
  if (ui.widget_recording()) {
    // These calls describe the last item submitted, so the recording has to stay directly behind
    // the button.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, std::string(label), {{a.x, a.y}, {b.x, b.y}},
                      {enabled, ImGui::IsItemHovered(), ImGui::IsItemActive(), selected.value_or(false),
                       ImGui::IsItemFocused()}});
  }
  return clicked && enabled;
}

// Runs a command whose refusal the status line shows with the panel's prefix.
void run_prefixed(CommandContext app, std::string_view command, json::Value args) {
  if (auto done = app.run(command, std::move(args)); !done) app.ui_state.status = std::string(kPrefix) + done.error();
}

// Drops the command's result. Unlike run_prefixed it writes nothing to the status line itself.
void run(CommandContext app, std::string_view command, json::Value args = json::Value(json::Object())) {
  (void)app.run(command, std::move(args));
}

// The field's committed value this frame, if it set one (emptying it sets nothing).
std::optional<double> committed(Context& ui, NumField field) {
  // The change has two layers: the outer one is empty when nothing was committed, the inner one
  // when the field was cleared. Both come back as no value, so callers act only on a real number.
  const NumChange ch = field.show_or_clear(ui);
  return ch && *ch ? std::optional<double>(**ch) : std::nullopt;
}

// A field of no presets, spin buttons or limits.
NumField field(std::string_view id, std::optional<double> value, NumKind kind, float width) {
  return NumField{.value = value, .id = id, .kind = kind, .width = width};
}

// Lays the text out with the same font, size and layout call as row_label, so the width is the one
// that will be drawn.
float label_width(Context& ui, std::string_view text) {
  return rtl::plain(ui, text, FontId{kLabelSize, FontFamily::proportional()}, Tokens::get_or_dark(ui).text)->size().x;
}

// A grid of four columns laid out by hand: each column as wide as its widest cell, 6 points apart
// across and down. `cell` moves the cursor to a column of the current row; `row` starts the next.
class Grid {
 public:
  // Opens an id scope and a spacing style that the destructor closes again, so a Grid has to live
  // in a block of its own, ended before anything that should not inherit them. The pushed spacing
  // also sets the distance between the grid's rows.
  Grid(std::string_view id, std::array<float, 4> widths) : widths_(widths) {
    ImGui::PushID(std::string(id).c_str());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap, kGap));
    x0_ = ImGui::GetCursorPosX();
  }
  ~Grid() {
    ImGui::PopStyleVar();
    ImGui::PopID();
  }
  // A copy would pop the id and the style a second time and unbalance ImGui's stacks.
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  void cell(std::size_t column) {
    // Nothing to do for the first column: after the last item of a row ImGui has already moved the
    // cursor to the start of the next line. That is also how a new grid row begins.
    if (column == 0) return;
    float x = x0_;
    // Adds up the widths and gaps of the columns to the left. With x0 = 8 and widths 40 and 70,
    // column 2 starts at 8 + 40 + 6 + 70 + 6 = 130.
    for (std::size_t i = 0; i < column; ++i) x += widths_[i] + kGap;
    ImGui::SameLine(x);
  }

 private:
  std::array<float, 4> widths_;
  float x0_ = 0.0f;
};

void empty_state(CommandContext app, Context& ui) {
  const std::string_view lang = app.ui_state.language;
  // The text wraps at the width that is left, held to at least 1 so that a very narrow panel
  // passes no zero or negative width.
  const LayoutJob job = LayoutJob::simple(std::string(i18n::tr(lang, "Place the insertion point in a table, or create one.")),
                                          FontId{kLabelSize, FontFamily::proportional()}, Tokens::get_or_dark(ui).text_muted,
                                          std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  (void)rtl::label(ui, job);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  if (widgets::outline_button(ui, i18n::tr(lang, "Create Table\u2026"), 120.0f).clicked) {
    run(app, "app.insertTableDialog");
  }
}

// The style row: its label, the drop-down of the document's styles and the plus button.
void style_row(CommandContext app, Context& ui, const View& v, bool table) {
  const std::string_view lang = app.ui_state.language;
  const std::string_view english = table ? i18n::mark("Table Style") : i18n::mark("Cell Style");
  // This row is drawn twice per frame, once for each kind of style. The inner scope, "table" or
  // "cell", keeps the drop-downs and plus buttons of the two apart.
  ImGui::PushID("tp_style");
  ImGui::PushID(table ? "table" : "cell");
  row_label(ui, i18n::tr(lang, english));
  ImGui::SameLine();
  const std::vector<std::string>& names = table ? v.table_styles : v.cell_styles;
  const std::string& shown = table ? v.table_style : v.cell_style;
  const auto at = std::find(names.begin(), names.end(), shown);
  // A style that the document does not list has no index, so no entry is marked as current, yet
  // its name is still shown on the closed drop-down.
  const std::optional<std::size_t> current =
      at != names.end() ? std::optional<std::size_t>(static_cast<std::size_t>(at - names.begin())) : std::nullopt;
  const std::optional<std::size_t> chosen = widgets::dropdown_list(ui, shown, names, current, 130.0f);
  ImGui::SameLine();
  const std::string tooltip(i18n::tr(lang, table ? "New Table Style" : "New Cell Style"));
  const bool plus = icons::button(ui, "plus", false, tooltip, 20.0f).clicked;
  ImGui::PopID();
  ImGui::PopID();
  // Commands run only after both id scopes are closed. Story and table are sent along as they were
  // answered, so the style goes to the table this view describes.
  if (chosen && *chosen < names.size()) {
    run(app, table ? "style.table.apply" : "style.cell.apply",
        object_of({{"name", json::Value(names[*chosen])}, {"story", v.story}, {"table", v.table}}));
  }
  if (plus) {
    if (table) {
      run(app, "style.table.create", object_of({{"name", json::Value("Table Style 1")}}));
    } else {
      run(app, "style.cell.create", object_of({{"name", json::Value("Cell Style 1")}, {"fromSelection", json::Value(true)}}));
    }
  }
}

// The count a Rows or Columns field's value stands for: rounded to the nearest whole number, halves
// away from zero, at least 1 (bounded first, so that no typed value overflows the rounding; the
// engine inserts at most a thousand at a time).
std::size_t count_of(double v) {
  // For example 2.5 gives 3, while 0.4 and -7 both give 1, so the fields can never ask for a table
  // without rows or columns.
  return static_cast<std::size_t>(std::max<long long>(1, std::llround(std::clamp(v, -1e15, 1e15))));
}

// A new row or column count: rows or columns added after the last one, or those from n on deleted.
void resize(CommandContext app, const View& v, std::size_t n, bool rows) {
  const std::size_t have = rows ? v.rows : v.cols;
  if (n == have) return;
  const std::string_view key = rows ? "rows" : "cols";
  if (n > have) {
    // With no records the index stays 0; subtracting 1 from an unsigned 0 would wrap to a huge
    // number.
    const std::uint64_t last = have > 0 ? have - 1 : 0;
    // A range of one row or column, first and last being equal. Going from 3 rows to 5 sends [2,
    // 2] with "below" and a count of 2.
    const json::Value at(json::Array{json::Value(last), json::Value(last)});
    run(app, rows ? "table.insertRow" : "table.insertColumn",
        object_of({{"story", v.story}, {"table", v.table}, {key, at}, {"where", json::Value(rows ? "below" : "right")},
                   {"count", json::Value(static_cast<std::uint64_t>(n - have))}}));
  } else {
    // Both ends are included: going from 5 rows to 3 sends [3, 4]. As count_of never gives less
    // than 1, index 0 is never part of the range.
    const json::Value span(json::Array{json::Value(static_cast<std::uint64_t>(n)), json::Value(static_cast<std::uint64_t>(have - 1))});
    run(app, rows ? "table.deleteRow" : "table.deleteColumn",
        object_of({{"story", v.story}, {"table", v.table}, {key, span}}));
  }
}

// Draws all fields first, noting what was committed, and runs the commands after the grid's block
// has ended, so no command runs inside its id and style scopes.
void sizes_grid(CommandContext app, Context& ui, const View& v) {
  const std::string_view lang = app.ui_state.language;
  const NumKind count = NumKind::number("", 0);
  const NumKind length = NumKind::length(v.unit);
  const std::string_view rows_label = i18n::tr(lang, "Rows");
  // Translated with a context, because "Columns" can need another word for a table than elsewhere
  // in the interface.
  const std::string_view cols_label = i18n::tr_context(lang, "Columns", "table");
  const std::string_view height_label = i18n::tr(lang, "Row Height");
  const std::string_view width_label = i18n::tr(lang, "Column Width");
  const std::array<std::string, 2> modes{std::string(i18n::tr(lang, "At Least")), std::string(i18n::tr(lang, "Exactly"))};
  std::optional<double> rows, cols, height, width;
  std::optional<std::size_t> mode;
  {
    // The first column fits the longest of its three labels. The third holds the Columns label in
    // one row and the 64-wide length fields in the other two, hence the larger of both widths.
    Grid grid("table_panel", {std::max({label_width(ui, rows_label), label_width(ui, height_label),
                                        label_width(ui, width_label)}),
                              70.0f, std::max(label_width(ui, cols_label), 64.0f), 52.0f});
    row_label(ui, rows_label);
    grid.cell(1);
    rows = committed(ui, field("tp_rows", static_cast<double>(v.rows), count, 52.0f));
    grid.cell(2);
    row_label(ui, cols_label);
    grid.cell(3);
    cols = committed(ui, field("tp_cols", static_cast<double>(v.cols), count, 52.0f));

    row_label(ui, height_label);
    grid.cell(1);
    ImGui::PushID("tp_rowmode");
    // Index 0 is at least and 1 is exactly; the comparison with 1 further down depends on this
    // order of `modes`.
    mode = widgets::dropdown_list(ui, modes[v.exactly ? 1 : 0], modes, v.exactly ? 1 : 0, 70.0f);
    ImGui::PopID();
    grid.cell(2);
    height = committed(ui, field("tp_rowh", v.row_height, length, 64.0f));

    row_label(ui, width_label);
    // Skips column 1, which stays empty in this row, so that the width field lines up under the
    // height field.
    grid.cell(2);
    width = committed(ui, field("tp_colw", v.col_width, length, 64.0f));
  }

  // Both calls compare with the counts in `v`, taken before either command. That holds for the
  // second one too, as a change of rows leaves the column count alone.
  if (rows) resize(app, v, count_of(*rows), true);
  if (cols) resize(app, v, count_of(*cols), false);
  if (mode && *mode < modes.size()) {
    run(app, "table.setRowHeight", object_of({{"mode", json::Value(*mode == 1 ? "exactly" : "atLeast")}}));
  }
  if (height) run(app, "table.setRowHeight", object_of({{"height", json::Value(*height)}}));
  if (width) run(app, "table.setColumnWidth", object_of({{"width", json::Value(*width)}}));
}

void insets_grid(CommandContext app, Context& ui, const View& v) {
  const std::string_view lang = app.ui_state.language;
  // The order is that of the stored insets: one index serves the names, the ids, the labels, the
  // view's values and the array sent back.
  static constexpr std::array<std::string_view, 4> kNames{"Top", "Left", "Bottom", "Right"};
  static constexpr std::array<std::string_view, 4> kIds{"tp_inset0", "tp_inset1", "tp_inset2", "tp_inset3"};
  std::array<std::string_view, 4> labels{};
  for (std::size_t i = 0; i < kNames.size(); ++i) labels[i] = i18n::tr(lang, kNames[i]);
  std::optional<std::pair<std::size_t, double>> set;
  {
    Grid grid("table_insets", {std::max(label_width(ui, labels[0]), label_width(ui, labels[2])), 56.0f,
                               std::max(label_width(ui, labels[1]), label_width(ui, labels[3])), 56.0f});
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      // Two label and field pairs share a line: i = 0 and 2 use columns 0 and 1, i = 1 and 3 use
      // columns 2 and 3. Top and Left come first, Bottom and Right below them.
      grid.cell(2 * (i % 2));
      row_label(ui, labels[i]);
      grid.cell(2 * (i % 2) + 1);
      const std::optional<double> shown = i < v.insets.size() ? std::optional<double>(v.insets[i]) : std::nullopt;
      if (const std::optional<double> c = committed(ui, field(kIds[i], shown, NumKind::length(v.unit), 56.0f))) set = {i, *c};
    }
  }
  if (set) {
    // The command gets all four insets even when one changed, so the list is brought to exactly
    // four, filled up with 4.0. With {2} stored and Left set to 5 it sends 2, 5, 4, 4. A negative
    // entry is raised to 0.
    std::vector<double> insets = v.insets;
    insets.resize(4, 4.0);
    insets[set->first] = std::max(set->second, 0.0);
    json::Array out;
    for (const double d : insets) out.emplace_back(d);
    run(app, "table.setCell", object_of({{"insets", json::Value(std::move(out))}}));
  }
}

void gap_rule(Context& ui) {
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  widgets::rule(ui);
}

}  // namespace

void show(CommandContext app, Context& ui) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  // Holds a share of the view for the whole function, so `v` stays valid even if the memo is given
  // another view in the meantime.
  const std::shared_ptr<const View> shown = current_view(app, ui);
  if (!shown) {
    empty_state(app, ui);
    return;
  }
  const View& v = *shown;

  row_label(ui, i18n::tr(lang, "Cell Type"));
  ImGui::SameLine();
  if (text_button(ui, i18n::tr(lang, "Graphic\u2026"))) run_prefixed(app, "app.graphicCell", json::Value(json::Object()));
  ImGui::SameLine();
  if (text_button(ui, i18n::tr(lang, "Text"))) run(app, "table.textCell");

  row_label(ui, i18n::tr(lang, "Move"));
  const auto move_button = [&](std::string_view label, bool enabled, std::string_view command,
                               std::uint64_t from, std::uint64_t to) {
    ImGui::SameLine();
    if (text_button(ui, i18n::tr(lang, label), enabled)) {
      run_prefixed(app, command, object_of({{"from", json::Value(from)}, {"to", json::Value(to)}}));
    }
  };
  // In the first row r0 - 1 wraps around to a huge value, but the button is disabled then and
  // text_button returns false, so the value is never sent. The same goes for the first column.
  move_button(i18n::mark("Row \u2191"), v.r0 > 0, "table.moveRow", v.r0, v.r0 - 1);
  // Enabled only while a row follows: with 3 rows that is r0 = 0 and 1. Written as an addition
  // because rows - 1 would wrap for an empty table.
  move_button(i18n::mark("Row \u2193"), v.r0 + 1 < v.rows, "table.moveRow", v.r0, v.r0 + 1);
  move_button(i18n::mark("Col \u2190"), v.c0 > 0, "table.moveColumn", v.c0, v.c0 - 1);
  move_button(i18n::mark("Col \u2192"), v.c0 + 1 < v.cols, "table.moveColumn", v.c0, v.c0 + 1);

  style_row(app, ui, v, true);
  style_row(app, ui, v, false);
  sizes_grid(app, ui, v);

  const Response distribute =
      widgets::outline_button(ui, i18n::tr(lang, "Distribute Rows Evenly"), std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  if (distribute.hovered) {
    ui::detail::one_row_tooltip(
        ui, i18n::tr(lang, "Equal fixed heights for the selected rows; cell text may become overset."));
  }
  if (distribute.clicked) run_prefixed(app, "table.distributeRows", json::Value(json::Object()));
  gap_rule(ui);

  row_label(ui, i18n::tr(lang, "Cell Text"));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kVj{
      {{"Top", "top"}, {"Center", "center"}, {"Bottom", "bottom"}, {"Justify", "justify"}}};
  for (std::size_t i = 0; i < kVj.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID("tp_vj");
    // An empty `vj` matches none of the four values, so no button is drawn selected when the cell
    // record gives no alignment.
    const bool clicked = text_button(ui, i18n::tr(lang, kVj[i].first), true, v.vj == kVj[i].second);
    ImGui::PopID();
    if (clicked) run(app, "table.setCell", object_of({{"vj", json::Value(kVj[i].second)}}));
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  insets_grid(app, ui, v);
  gap_rule(ui);

  // Each inner pair makes one line of two buttons, given as label and command. The commands are
  // run with an empty object, so nothing from the view tells them where to act.
  static constexpr std::array<std::array<std::pair<std::string_view, std::string_view>, 2>, 3> kEdits{{
      {{{"Merge Cells", "table.merge"}, {"Unmerge", "table.unmerge"}}},
      {{{"Insert Row", "table.insertRowBelow"}, {"Insert Column", "table.insertColumnRight"}}},
      {{{"Delete Row", "table.deleteRow"}, {"Delete Column", "table.deleteColumn"}}},
  }};
  for (const auto& pair : kEdits) {
    const auto [first, second] = widgets::button_pair(ui, i18n::tr(lang, pair[0].first), i18n::tr(lang, pair[1].first));
    if (first) run(app, pair[0].second);
    if (second) run(app, pair[1].second);
  }
  gap_rule(ui);

  row_label(ui, i18n::tr(lang, "Direction"));
  ImGui::SameLine();
  // The two buttons work as a choice of one: the current direction is drawn selected, and a click
  // on it sends nothing.
  if (text_button(ui, i18n::tr(lang, "Left to Right"), true, !v.rtl) && v.rtl) {
    run(app, "table.options", object_of({{"direction", json::Value("leftToRight")}}));
  }
  ImGui::SameLine();
  if (text_button(ui, i18n::tr(lang, "Right to Left"), true, v.rtl) && !v.rtl) {
    run(app, "table.options", object_of({{"direction", json::Value("rightToLeft")}}));
  }

  // A copy, because the checkbox writes the new state into it while the view is shared and
  // constant. Below, `alt` is therefore the state after the click.
  bool alt = v.alt_rows;
  if (widgets::checkbox(ui, alt, i18n::tr(lang, "Alternating Row Fills")).changed) {
    // Ticking the box sends a fixed pattern, one row of [Black] at a tint of 0.1 followed by one
    // of [None]. Unticking sends null in place of the pattern.
    json::Value fills = alt ? object_of({{"first", json::Value(1)},
                                         {"firstColor", json::Value("[Black]")},
                                         {"firstTint", json::Value(0.1)},
                                         {"next", json::Value(1)},
                                         {"nextColor", json::Value("[None]")}})
                            : json::Value();
    run(app, "table.options", object_of({{"altRows", std::move(fills)}}));
  }
  bool repeat = v.repeat_header;
  if (widgets::checkbox(ui, repeat, i18n::tr(lang, "Repeat Header Rows")).changed) {
    run(app, "table.options", object_of({{"repeatHeader", json::Value(repeat)}}));
  }

  const NumKind count = NumKind::number("", 0);
  row_label(ui, i18n::tr(lang, "Header Rows"));
  ImGui::SameLine();
  // Both fields are drawn before either command runs, so the line is complete whichever of them
  // was committed.
  const std::optional<double> header = committed(ui, field("tp_hdr", v.header_rows, count, 40.0f));
  ImGui::SameLine();
  row_label(ui, i18n::tr(lang, "Footer Rows"));
  ImGui::SameLine();
  const std::optional<double> footer = committed(ui, field("tp_ftr", v.footer_rows, count, 40.0f));
  // Cut to the whole part after raising negative values to 0, bounded so that no value overflows the
  // cut (the engine keeps at most a hundred of each).
  const auto whole = [](double d) { return json::Value(static_cast<std::uint64_t>(std::clamp(d, 0.0, 1e15))); };
  // Here 2.9 sends 2 and -3 sends 0. Unlike in count_of zero is allowed, since a table may have no
  // header or footer rows.
  if (header) run(app, "table.options", object_of({{"headerRows", whole(*header)}}));
  if (footer) run(app, "table.options", object_of({{"footerRows", whole(*footer)}}));
}

}  // namespace qv::ui::panels::table
