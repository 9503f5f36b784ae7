// The Table of Contents dialog ("cmd:toc.generate"): the paragraph styles the table collects, each
// with its level, entry style, page-number position and separator, the title and its style, and
// whether the document's table is regenerated in place. Everything it edits lives in its fields; the
// rows are kept there as a JSON array and written back every frame. OK runs "toc.generate".

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/toc.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Table of Contents dialog's fields.
struct TocFields {
  static constexpr Text title{"title"};
  static constexpr Text title_style{"titleStyle"};  // empty: the command's default style
  static constexpr Json included{"included"};  // the rows, as toc_rows reads them
  // Counts from 0. It may point past the last row, for instance when there are no rows; toc_dialog
  // then shows no details for a row.
  static constexpr Number selected{"selected"};  // the row selected in "included"
  static constexpr Text other{"other"};  // the style selected among the others
  static constexpr Json styles{"styles"};  // the document's paragraph styles, names in order
  static constexpr Flag has_toc{"hasToc"};  // the document has a live table
  static constexpr Flag replace{"replace"};  // regenerate that table in place
};


constexpr float kListWidth = 200, kListHeight = 150;
// The highest level the dialog offers and the cap for rows it adds. A row read from the fields may
// carry more, up to 255, and keeps it until the user picks another.
constexpr std::uint64_t kMaxLevel = 9;

// Every occurrence of `from` replaced by `to`, left to right, without overlaps.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  // `from` must not be empty: find would then match at `at` again and again and the loop would not
  // end. With "a^tb", "^t" and a tab, the loop appends "a" and the tab, and the append after it
  // adds "b".
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(from, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at)).append(to);
    at = found + from.size();
  }
  out.append(text.substr(at));
  return out;
}

// Reads one row strictly: a value that is no object, a repeated key, a level that is not a whole
// number from 0 to 255, or a text key holding something else gives none. Keys left out keep
// TocRow's own defaults.
std::optional<TocRow> read_row(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return std::nullopt;
  TocRow row;
  std::vector<std::string_view> seen;
  for (const auto& member : *o) {
    const std::string_view key = member.key;
    if (std::ranges::find(seen, key) != seen.end()) return std::nullopt;
    seen.push_back(key);
    if (key == "level") {
      const std::optional<std::uint64_t> n = member.value.as_u64();
      // Without the upper bound the cast below would wrap, and 256 would be read as level 0.
      if (!n || *n > 255) return std::nullopt;
      row.level = static_cast<std::uint8_t>(*n);
      continue;
    }
    std::string* text = key == "style"        ? &row.style
                        : key == "entryStyle" ? &row.entry_style
                        : key == "pageNumber" ? &row.page_number
                        : key == "separator"  ? &row.separator
                                              : nullptr;
    // An unknown key is passed over whatever its value is, but it has already been noted in
    // `seen`, so repeating it still fails the row.
    if (!text) continue;
    const std::optional<std::string_view> s = member.value.as_string();
    if (!s) return std::nullopt;
    *text = std::string(*s);
  }
  return row;
}

// Writes the five keys that read_row reads, empty texts included, so a row survives the trip
// through the dialog's field unchanged. toc_params is the form for the command.
json::Value row_json(const TocRow& row) {
  json::Object o;
  o.insert_or_assign("style", json::Value(row.style));
  o.insert_or_assign("level", json::Value(static_cast<std::uint64_t>(row.level)));
  o.insert_or_assign("entryStyle", json::Value(row.entry_style));
  o.insert_or_assign("pageNumber", json::Value(row.page_number));
  o.insert_or_assign("separator", json::Value(row.separator));
  return json::Value(std::move(o));
}

// The names under "styles", or an empty list when the field is missing or no array. One entry that
// is not a string empties the whole list.
std::vector<std::string> style_list(const Dialog& d) {
  using F = TocFields;
  std::vector<std::string> out;
  const json::Value* v = F::styles(d);
  const json::Array* a = v ? v->if_array() : nullptr;
  if (!a) return out;
  for (const json::Value& s : *a) {
    const std::optional<std::string_view> name = s.as_string();
    if (!name) return {};
    out.emplace_back(*name);
  }
  return out;
}

// The selected row: a number or a decimal text, fractions cut, negative or unreadable values 0.
std::size_t selected_index(const Dialog& d) {
  using F = TocFields;
  const std::optional<double> n = F::selected(d);
  // Written as a negated comparison so that NaN, which compares false with everything, also ends
  // as 0.
  if (!n || !(*n > 0)) return 0;
  // Just below 2 to the 64th (about 1.845e19), because converting a double that does not fit the
  // integer type is undefined. SIZE_MAX lies past the last row, so it selects none. Smaller values
  // are cut: 2.7 selects row 2, the third.
  if (*n >= 1.8e19) return SIZE_MAX;
  return static_cast<std::size_t>(std::trunc(*n));
}

// What the entry style's drop-down shows while the row names no style. The level is held to 1
// through 9 here, so 0 reads "TOC Level 1" and 12 reads "TOC Level 9", while the row itself keeps
// its number.
std::string level_placeholder(std::uint8_t level) {
  return "TOC Level " + std::to_string(std::clamp<unsigned>(level, 1, kMaxLevel));
}

std::string translated(CommandContext app, std::string_view text) {
  return std::string(i18n::tr(app.ui_state.language, text));
}

}  // namespace

// The counterpart of toc_rows. Separators stay in their shown form ("^t"), as the text field edits
// them.
json::Value toc_rows_json(const std::vector<TocRow>& rows) {
  json::Array a;
  for (const TocRow& r : rows) a.push_back(row_json(r));
  return json::Value(std::move(a));
}

// Makes the invisible separators editable in a one-line field: a tab shows as "^t", an em space
// (U+2003) as "^m" and an en space (U+2002) as "^>". Other characters pass through.
// toc_separator_typed turns the codes back for the command.
std::string toc_separator_shown(std::string_view text) {
  return replaced(replaced(replaced(text, "\t", "^t"), "\u2003", "^m"), "\u2002", "^>");
}

std::string toc_separator_typed(std::string_view text) {
  return replaced(replaced(replaced(text, "^t", "\t"), "^m", "\u2003"), "^>", "\u2002");
}

// All or nothing: one row that read_row refuses gives an empty list, not the rows before it.
// toc_dialog writes its rows back each frame, so after drawing such a field holds an empty array.
std::vector<TocRow> toc_rows(const Dialog& d) {
  using F = TocFields;
  const json::Value* v = F::included(d);
  const json::Array* a = v ? v->if_array() : nullptr;
  if (!a) return {};
  std::vector<TocRow> out;
  for (const json::Value& e : *a) {
    std::optional<TocRow> row = read_row(e);
    if (!row) return {};
    out.push_back(std::move(*row));
  }
  return out;
}

// The rows as "toc.generate" takes them. It differs from toc_rows_json in two ways: separators go
// out as the real characters ("^t" as a tab), and an empty entry style or page number is left out
// instead of being sent as an empty text.
json::Value toc_params(const std::vector<TocRow>& rows) {
  json::Array a;
  for (const TocRow& r : rows) {
    json::Object o;
    o.insert_or_assign("style", json::Value(r.style));
    o.insert_or_assign("level", json::Value(static_cast<std::uint64_t>(r.level)));
    o.insert_or_assign("separator", json::Value(toc_separator_typed(r.separator)));
    if (!r.entry_style.empty()) o.insert_or_assign("entryStyle", json::Value(r.entry_style));
    if (!r.page_number.empty()) o.insert_or_assign("pageNumber", json::Value(r.page_number));
    a.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(a));
}

json::Value toc_fields(const Document& doc) {
  json::Array styles;
  // The names are copied in document order, without the "[No Paragraph Style]" entry, which can
  // therefore be picked neither for the table nor for its entries.
  for (const styles::ParagraphStyle& s : doc.styles_or_default().paragraph)
    if (s.name != "[No Paragraph Style]") styles.push_back(json::Value(s.name));
  // Both are needed: a table whose story is no longer found counts as none, and the dialog then
  // opens with the title "Contents", no rows and replacing switched off.
  const bool exists = doc.toc && doc.story(doc.toc->story);
  std::vector<TocRow> rows;
  if (exists) {
    for (const TocEntry& e : doc.toc->entries) {
      // The table's own switch comes first: with page numbers off, each row shows "none" whatever
      // its entry says.
      const std::string_view where = !doc.toc->page_numbers                       ? "none"
                                     : e.page_number == TocPageNumber::before ? "before"
                                     : e.page_number == TocPageNumber::none   ? "none"
                                                                               : "after";
      // An entry without a separator of its own is given a tab, shown as "^t". One without an
      // entry style gets the empty text, which the drop-down shows as the level's placeholder.
      rows.push_back(TocRow{.style = e.style,
                            .level = e.level,
                            .entry_style = e.entry_style.value_or(""),
                            .page_number = std::string(where),
                            .separator = toc_separator_shown(e.separator.value_or("\t"))});
    }
  }
  json::Object f;
  using F = TocFields;
  f.insert_or_assign(F::title, json::Value(exists ? doc.toc->title : std::string("Contents")));
  f.insert_or_assign(F::title_style, json::Value(exists ? doc.toc->title_style.value_or("") : std::string()));
  f.insert_or_assign(F::included, toc_rows_json(rows));
  f.insert_or_assign(F::selected, json::Value(std::uint64_t{0}));
  f.insert_or_assign(F::styles, json::Value(std::move(styles)));
  f.insert_or_assign(F::has_toc, json::Value(exists));
  f.insert_or_assign(F::replace, json::Value(exists));
  return json::Value(std::move(f));
}

// Without an active document nothing opens. The fields are computed once here; toc_dialog then
// works from the style names in them, not from the document.
void open_toc(CommandContext app) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  set_dialog(app, Dialog::new_("cmd:toc.generate", toc_fields(*doc->document)));
}

// A drop-down of styles that edits `current` in place, where the empty text stands for
// `placeholder`. It returns true when an entry was clicked, even the one already chosen. `key`
// becomes part of the toolkit ids, so two of these in one dialog need different keys.
bool toc_style_combo(Context& ctx, std::string_view key, std::span<const std::string> styles,
                     std::string_view placeholder, std::string& current) {
  const std::string face = current.empty() ? std::string(placeholder) : current;
  const std::string id = "##toc_style" + std::string(key);
  if (!begin_combo(ctx, id, face, kListWidth, "toc_style" + std::string(key))) return false;
  bool chosen = false;
  if (ImGui::Selectable(rtl::display_order(std::string(placeholder)).c_str(), current.empty())) {
    current.clear();
    chosen = true;
  }
  record_item(ctx, WidgetRole::MenuItem, std::string(placeholder), current.empty());
  for (const std::string& name : styles) {
    // A style named like the placeholder is already there as the first entry. Picking that entry
    // stores the empty text, not the name.
    if (name == placeholder) continue;
    const bool marked = name == current;
    if (ImGui::Selectable((name + "##" + std::string(key)).c_str(), marked)) {
      current = name;
      chosen = true;
    }
    record_item(ctx, WidgetRole::MenuItem, name, marked);
  }
  ImGui::EndCombo();
  return chosen;
}

// Each frame copies the fields into locals, lets the widgets change those, and writes them back at
// the end. A return added in between would lose the frame's edits. The title and the replace flag
// are the exception: their widgets are handed the dialog and the field's key.
void toc_dialog(CommandContext app, Context& ctx, Dialog& d) {
  using F = TocFields;
  const std::string_view language = app.ui_state.language;
  const std::vector<std::string> styles = style_list(d);
  std::vector<TocRow> rows = toc_rows(d);
  std::size_t selected = selected_index(d);
  std::string other = F::other(d);
  std::string title_style = F::title_style(d);

  if (grid::begin("toc_title", 4)) {
    ImGui::TableNextRow();
    grid::cell_label(language, ctx, "Title:");
    ImGui::TableNextColumn();
    text_field(ctx, d, F::title, kListWidth);
    grid::cell_label(language, ctx, "Style:");
    ImGui::TableNextColumn();
    toc_style_combo(ctx, "title", styles, "TOC Title", title_style);
    grid::end();
  }
  ImGui::Dummy(ImVec2(0, 8));
  grid::heading(ctx, translated(app, "Styles in Table of Contents"));

  // Looks at `rows` by reference, so `others` follows an Add or Remove made earlier in the same
  // frame, and the list of other styles drawn after the buttons is already up to date.
  const auto used = [&](const std::string& name) {
    return std::ranges::any_of(rows, [&](const TocRow& r) { return r.style == name; });
  };
  const auto others = [&] {
    std::vector<std::string> out;
    for (const std::string& s : styles)
      if (!used(s)) out.push_back(s);
    return out;
  };

  ImGui::BeginGroup();
  grid::label(ctx, translated(app, "Include Paragraph Styles:"));
  if (const grid::Child list("toc_included", ImVec2(kListWidth + 12, kListHeight + 12), true); list) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string text;
      // Two spaces for each level below the first: level 3 is indented by four, levels 0 and 1 by
      // none.
      for (std::uint8_t l = 1; l < rows[i].level; ++l) text += "  ";
      text += rows[i].style;
      // The toolkit hides what follows "##" but counts it in the id, so the row number keeps two
      // rows with the same text apart.
      if (ImGui::Selectable((text + "##included" + std::to_string(i)).c_str(), i == selected)) selected = i;
      record_item(ctx, WidgetRole::MenuItem, text, i == selected);
    }
  }
  ImGui::EndGroup();
  ImGui::SameLine();

  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, 40));
  // Arrows towards the list each button moves a style to: the included styles stand at the left, at
  // the right when the body is mirrored. (The guillemets they were, 4 pixels of thin strokes at the
  // interface's size, showed as grey dots.) An arrow is never mirrored by the text's direction, so it
  // is chosen here; at the start of a right-to-left label it stands at the label's right end.
  const bool flipped = rtl::rows_mirrored();
  const std::string_view towards_included = flipped ? "\u2192" : "\u2190";
  const std::string_view towards_other = flipped ? "\u2190" : "\u2192";
  const std::string add = std::string(towards_included) + " " + translated(app, "Add");
  if (button(ctx, add)) {
    const std::vector<std::string> candidates = others();
    // `other` comes from the field and may be empty, or name a style that is already included or
    // unknown to the document; Add then does nothing.
    if (std::ranges::find(candidates, other) != candidates.end()) {
      // Each added row starts one level deeper than the number of rows so far, up to the cap: the
      // first gets level 1, the second level 2, the tenth and later ones level 9.
      rows.push_back(TocRow{.style = other,
                            .level = static_cast<std::uint8_t>(std::min<std::size_t>(rows.size() + 1, kMaxLevel)),
                            .entry_style = "",
                            .page_number = "after",
                            .separator = "^t"});
      selected = rows.size() - 1;
      other.clear();
    }
  }
  const std::string remove = translated(app, "Remove") + " " + std::string(towards_other);
  // The button must come first in the condition: with the test for a row in front, it would not be
  // drawn at all while no row is selected.
  if (button(ctx, remove) && selected < rows.size()) {
    // Copied before the row is erased. The removed style becomes the selection among the others,
    // so Add can bring it back, at the end and with a new row's settings.
    other = rows[selected].style;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(selected));
    // The index stays, which selects the row that moved up. After the last row it steps back:
    // removing index 2 of three rows selects index 1.
    selected = rows.empty() ? 0 : std::min(selected, rows.size() - 1);
  }
  ImGui::EndGroup();
  ImGui::SameLine();

  ImGui::BeginGroup();
  // Its caption stands at the top as the included list's does, not lowered for the buttons before it
  // on the line: it names the list below it.
  ui::detail::drop_text_offset();
  grid::label(ctx, translated(app, "Other Styles:"));
  if (const grid::Child list("toc_other", ImVec2(kListWidth + 12, kListHeight + 12), true); list) {
    for (const std::string& name : others()) {
      if (ImGui::Selectable((name + "##other").c_str(), name == other)) other = name;
      record_item(ctx, WidgetRole::MenuItem, name, name == other);
    }
  }
  ImGui::EndGroup();

  if (selected < rows.size()) {
    // The reference holds because rows are neither added nor removed after this point.
    TocRow& row = rows[selected];
    ImGui::Dummy(ImVec2(0, 8));
    grid::heading(ctx, translated(app, "Style:") + " " + row.style);
    if (grid::begin("toc_entry", 2)) {
      grid::row_label(language, ctx, "Entry Style:");
      // Drawn before the level's drop-down, so a level picked below changes this placeholder on
      // the next frame.
      toc_style_combo(ctx, "entry", styles, level_placeholder(row.level), row.entry_style);

      grid::row_label(language, ctx, "Page Number:");
      const std::pair<const char*, const char*> places[] = {
          {"after", "After Entry"}, {"before", "Before Entry"}, {"none", "No Page Number"}};
      // A value that is none of the three shows as "After Entry" without being changed. If it is
      // empty, toc_params leaves it out.
      std::string face = translated(app, "After Entry");
      for (const auto& [value, label] : places)
        if (row.page_number == value) face = translated(app, label);
      if (begin_combo(ctx, "##toc_page_number", face, kListWidth, "toc_page_number")) {
        for (const auto& [value, label] : places) {
          const std::string shown = translated(app, label);
          if (ImGui::Selectable(rtl::display_order(shown).c_str(), row.page_number == value)) row.page_number = value;
          record_item(ctx, WidgetRole::MenuItem, shown, row.page_number == value);
        }
        ImGui::EndCombo();
      }

      grid::row_label(language, ctx, "Between Entry and Number:");
      ImGui::SetNextItemWidth(80);
      std::string separator = row.separator;
      bool typed = false;
      {
        const ui::detail::MirroredItem mirrored(80);
        take_first_focus();
        // The toolkit writes straight into the string's buffer, whose size here includes the
        // terminating zero. When the text outgrows it, the resize callback gets the string through
        // the last argument.
        typed = ImGui::InputText("##toc_separator", separator.data(), separator.capacity() + 1,
                                 ImGuiInputTextFlags_CallbackResize, detail::grow_string, &separator);
      }
      if (typed) row.separator = separator;
      record_item(ctx, WidgetRole::TextField, "toc_separator");

      grid::row_label(language, ctx, "Level:");
      // The face is the stored number as it is, so a level outside 1 to 9 is shown, and no entry
      // in the list is marked for it.
      if (begin_combo(ctx, "##toc_level", std::to_string(row.level), 60, "toc_level")) {
        for (std::uint8_t l = 1; l <= kMaxLevel; ++l) {
          if (ImGui::Selectable(std::to_string(l).c_str(), row.level == l)) row.level = l;
          record_item(ctx, WidgetRole::MenuItem, std::to_string(l), row.level == l);
        }
        ImGui::EndCombo();
      }
      grid::end();
    }
  }

  ImGui::Dummy(ImVec2(0, 8));
  grid::heading(ctx, translated(app, "Options"));
  const bool has_toc = F::has_toc(d);
  // Greying the box out does not clear its field; toc_args sends the value the field holds.
  ImGui::BeginDisabled(!has_toc);
  check(ctx, d, F::replace, translated(app, "Replace Existing Table of Contents"));
  ImGui::EndDisabled();
  status_line(app.ui_state.language, ctx, d);

  // Has to follow all the widgets above, since they change the locals until then.
  d.set(F::included, toc_rows_json(rows));
  d.set(F::selected, json::Value(static_cast<std::uint64_t>(selected)));
  d.set(F::other, json::Value(other));
  d.set(F::title_style, json::Value(title_style));
}

// The arguments of "toc.generate" from the fields. The title is sent even when empty; the title
// style is sent when one is chosen.
json::Object toc_args(const DesignApp& app, const Dialog& d) {
  using F = TocFields;
  json::Object args;
  args.insert_or_assign("title", json::Value(F::title(d)));
  args.insert_or_assign("entries", toc_params(toc_rows(d)));
  args.insert_or_assign("replace", json::Value(F::replace(d)));
  if (const std::string style = F::title_style(d); !style.empty()) args.insert_or_assign("titleStyle", json::Value(style));
  // The page index counts from 0 and the argument from 1, so the first page goes out as 1. Without
  // a current page the argument is left out.
  if (const std::optional<std::size_t> page = canvas::current_page(app)) {
    args.insert_or_assign("page", json::Value(static_cast<std::uint64_t>(*page + 1)));
  }
  return args;
}

// The command runs while the arguments of put_back_on_failure are evaluated, so toc_args has read
// the fields before that function can touch the dialog.
Result confirm_toc(DesignApp& app, Dialog& d) {
  // Comes back with the error, for another try.
  return put_back_on_failure(app, d, app.run("toc.generate", json::Value(toc_args(app, d))));
}

}  // namespace qv::ui::dialogs
