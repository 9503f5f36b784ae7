// The pages of the Paragraph Style Options dialog after General: Indents and Spacing, Hyphenation,
// Justification, Drop Caps with the two nested style lists, GREP Styles and Export Tagging. A control
// shows its "p." field when the field exists and the style's resolved value otherwise, and writes
// the field only in a frame in which the user changed it, so OK sends only what was touched.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/regex.hpp"
#include "doc/attrs/enums.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/widgets/num_field.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/detail/paragraph_align.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/paragraph_style_pages.hpp"
#include "ui/dialogs/style_options.hpp"

namespace qv::ui::dialogs {

namespace {

// The fields of the paragraph pages read by name; every other is "p." and the attribute's key,
// read through `shown`.
struct ParagraphPageFields {
  static constexpr Text name{"name"};  // the style edited
  static constexpr Text align{"p.align"};
  static constexpr Text composer{"p.composer"};  // "paragraph" or "singleLine"
  static constexpr Text drop_cap_style{"p.dropCapStyle"};
  static constexpr Text export_tag{"x.tag"};  // "[Automatic]" for none
  static constexpr Text export_class{"x.class"};
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace paragraph_pages {

using grid::caption;
using grid::heading;
using grid::row_label;

// What a control of the paragraph attribute `key` shows: its field whatever it holds, else the
// resolved value, else nothing.
const json::Value* shown(const Dialog& d, const json::Value& para, std::string_view key) {
  if (const json::Value* v = d.field("p." + std::string(key))) return v;
  return para.find(key);
}

std::optional<double> number_of(const json::Value* v) {
  return v && v->is_number() ? v->as_f64() : std::nullopt;
}

// A typed value, when the user entered one this frame; emptying the field or leaving it alone gives
// none, so the attribute keeps its last value.
std::optional<double> entered(Context& ctx, const std::string& id, std::optional<double> value, NumKind kind,
                              float width) {
  const NumChange change = grid::number_entry(ctx, id, value, kind, -DBL_MAX, DBL_MAX, width);
  if (change && *change) return **change;
  return std::nullopt;
}

// A count from a typed number: 0 below zero and for not-a-number, the fraction dropped, `cap` past it.
// (The comparison is made in doubles first: converting a double of 2^64 or more is undefined.)
json::Value whole_number(double v, std::uint64_t cap) {
  if (!(v > 0)) return json::Value(std::uint64_t{0});
  const double whole = std::trunc(v);
  if (whole >= static_cast<double>(cap)) return json::Value(cap);
  return json::Value(static_cast<std::uint64_t>(whole));
}

// A count field of the attribute `key`: plain whole numbers, stored as counts up to `cap`.
void count_field(Context& ctx, Dialog& d, const json::Value& para, std::string_view key, std::uint64_t cap) {
  const std::string id = "ps" + std::string(key);
  if (const std::optional<double> v = entered(ctx, id, number_of(shown(d, para, key)), NumKind::number("", 0), 60)) {
    d.set("p." + std::string(key), whole_number(*v, cap));
  }
}

// A checkbox of a boolean attribute; a value that is no boolean shows as `otherwise`.
void para_check(std::string_view language, Context& ctx, Dialog& d, const json::Value& para, std::string_view key,
                std::string_view label, bool otherwise) {
  const json::Value* v = shown(d, para, key);
  const bool on = v && v->as_bool() ? *v->as_bool() : otherwise;
  const std::string field = "p." + std::string(key);
  if (check_box(ctx, i18n::tr(language, label), field, on, field)) d.set(field, json::Value(!on));
}

// A drop-down of the character styles under `id`, showing `current`: the name picked this frame.
// Reserved names are shown translated and stored as they are.
std::optional<std::string_view> style_pick(std::string_view language, Context& ctx, const char* id, float width,
                                           std::string_view current, std::span<const std::string_view> styles) {
  std::optional<std::string_view> picked;
  if (!panels::begin_combo(ctx, id, shown_style_name(language, current), width)) return picked;
  // Only the rows in view are drawn: a document may hold any number of character styles.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(styles.size(), INT32_MAX)));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::string_view name = styles[static_cast<std::size_t>(i)];
      ImGui::PushID(i);
      const std::string label(shown_style_name(language, name));
      const bool selected = name == current;
      if (ImGui::Selectable(caption(ctx, label, "style").c_str(), selected)) picked = name;
      record_item(ctx, WidgetRole::MenuItem, label, selected);
      ImGui::PopID();
    }
  }
  ImGui::EndCombo();
  return picked;
}

// One drop-down of fixed texts: the index picked this frame.
std::optional<std::size_t> text_pick(Context& ctx, const char* id, float width, const std::string& face,
                                     std::span<const std::string> labels, std::optional<std::size_t> current) {
  std::optional<std::size_t> picked;
  // Tall enough for every entry of the fixed lists (the delimiters, the tags) without scrolling.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 440.0f));
  if (!panels::begin_combo(ctx, id, face, width)) return picked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool selected = current == i;
    if (ImGui::Selectable(caption(ctx, labels[i], "entry").c_str(), selected)) picked = i;
    record_item(ctx, WidgetRole::MenuItem, labels[i], selected);
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return picked;
}

std::vector<std::string> translated(std::string_view language, std::span<const std::string_view> texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string_view t : texts) out.emplace_back(i18n::tr(language, t));
  return out;
}

// ---- The list editors ----

// A list row as an object to edit: a row of any other kind becomes an empty object first, so an edit
// keeps the dialog usable whatever a control client put there.
json::Object& editable(json::Value& row) {
  if (!row.if_object()) row = json::Value(json::Object());
  return *row.if_object();
}

std::string text_in(const json::Value& row, std::string_view key, std::string_view otherwise) {
  const json::Value* v = row.find(key);
  return std::string(v && v->as_string() ? *v->as_string() : otherwise);
}

// A count in a row: a whole number of 0 or more, else 1.
std::uint64_t count_in(const json::Value& row, std::string_view key) {
  const json::Value* v = row.find(key);
  const std::optional<std::uint64_t> n = v ? v->as_u64() : std::nullopt;
  return n.value_or(1);
}

// The integer drag field of a row (1 to 999): the new count when the user changed it.
std::optional<std::uint64_t> count_drag(Context& ctx, const char* id, std::uint64_t count) {
  const int before = static_cast<int>(std::clamp<std::uint64_t>(count, 1, 999));
  int value = before;
  ImGui::SetNextItemWidth(50);
  bool changed = false;
  {
    const detail::MirroredItem mirrored(50);
    take_first_focus();
    changed = ImGui::DragInt(id, &value, 0.2f, 1, 999, "%d", ImGuiSliderFlags_AlwaysClamp);
  }
  record_item(ctx, WidgetRole::TextField, id + 2);  // without the "##"
  if (!changed || value == before) return std::nullopt;
  return static_cast<std::uint64_t>(std::clamp(value, 1, 999));
}

// The row's delete button: whether it was clicked.
bool delete_button(std::string_view language, Context& ctx) {
  bool clicked = false;
  {
    const detail::MirroredItem mirrored(ImGui::CalcTextSize("\u00d7").x + 2 * ImGui::GetStyle().FramePadding.x);
    clicked = ImGui::SmallButton("\u00d7##delete");
  }
  record_item(ctx, WidgetRole::Button, "\u00d7");
  if (ImGui::IsItemHovered()) detail::one_row_tooltip(ctx, i18n::tr(language, "Delete"));
  return clicked;
}

// A one-line text editor over a text of a row: the new text when it was edited.
std::optional<std::string> row_text(Context& ctx, const char* id, float width, std::string text,
                                    std::optional<Color32> colour = std::nullopt) {
  ImGui::SetNextItemWidth(width);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, detail::toolkit_color(*colour));
  bool changed = false;
  {
    const detail::MirroredItem mirrored(width);
    take_first_focus();
    changed = ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                               detail::grow_string, &text);
  }
  if (colour) ImGui::PopStyleColor();
  record_item(ctx, WidgetRole::TextField, id + 2);
  if (!changed) return std::nullopt;
  return text;
}

// What one frame of a row did to its list.
struct RowEdit {
  bool changed = false;
  std::optional<std::size_t> remove;
};

// One frame of a list editor: its heading, its rows drawn by `row` (the field while it exists, else
// the resolved list; anything but an array is an empty list), the removal a row asked for (one a
// frame, after all rows are drawn, so indexes stay valid while drawing), and the button that appends
// `fresh`. A row is edited as a copy of its own; the list is copied and written back whole only in a
// frame that changed it, so a long list costs only the rows in view.
template <typename Row>
void list_editor(std::string_view language, Context& ctx, Dialog& d, const json::Value& para, std::string_view key,
                 std::string_view title, std::string_view add, const json::Value& fresh, Row row) {
  heading(ctx, i18n::tr(language, title));
  const json::Value* stored = shown(d, para, key);
  const json::Array none;
  const json::Array& items = stored && stored->if_array() ? *stored->if_array() : none;
  std::vector<std::pair<std::size_t, json::Value>> edited;
  std::optional<std::size_t> remove;
  ImGui::PushID(std::string(key).c_str());
  // Rows are one line each, so only those in view are drawn, however long a stored list is.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(items.size(), INT32_MAX)));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const auto at = static_cast<std::size_t>(i);
      json::Value copy = items[at];
      RowEdit edit;
      ImGui::PushID(i);
      row(copy, at, edit);
      ImGui::PopID();
      if (edit.changed) edited.emplace_back(at, std::move(copy));
      if (edit.remove) remove = edit.remove;
    }
  }
  const std::string add_label(i18n::tr(language, add));
  const bool added = button(ctx, add_label);
  ImGui::PopID();
  if (edited.empty() && !remove && !added) return;
  json::Array out = items;
  for (auto& [at, value] : edited) out[at] = std::move(value);
  if (remove && *remove < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(*remove));
  if (added) out.push_back(fresh);
  d.set("p." + std::string(key), json::Value(std::move(out)));
}

// The style a new row applies: the second character style (the first after "[None]"), or none.
std::string new_row_style(std::span<const std::string_view> styles) {
  return styles.size() >= 2 ? std::string(styles[1]) : std::string();
}

// The stored kinds of a nested style's end, and beside each the words the row shows for it.
constexpr std::string_view kUntil[] = {"sentences", "words",   "characters", "letters", "digits", "tab",
                                       "forcedLineBreak", "emSpace", "enSpace", "dropcap", "chars"};
constexpr std::string_view kUntilLabels[] = {"sentences",          "words",     "characters", "letters",
                                             "digits",             "tab",       "forced line breaks", "em spaces",
                                             "en spaces",          "drop cap",  "characters in"};
static_assert(std::size(kUntil) == std::size(kUntilLabels));

constexpr std::string_view kTags[] = {"[Automatic]", "p",  "h1",  "h2",         "h3",    "h4", "h5",
                                      "h6",          "blockquote", "pre", "li", "figcaption", "aside", "div"};

}  // namespace paragraph_pages
}  // namespace

bool regex_ok(std::string_view pattern) {
  return pattern.empty() || regex::Pattern::compile(pattern).has_value();
}

void indents_and_spacing(std::string_view language, Context& ctx, Dialog& d, const json::Value& para, Unit unit) {
  using F = ParagraphPageFields;
  using namespace paragraph_pages;
  if (!grid::begin("psi", 2)) return;
  row_label(language, ctx, "Alignment:");
  const json::Value* align = shown(d, para, "align");
  std::size_t current = 0;  // a value naming no alignment shows as the first, left
  if (align) {
    if (const json::Result<attrs::Align> read = json::read<attrs::Align>(*align)) current = static_cast<std::size_t>(*read);
  }
  const std::vector<std::string> labels = translated(language, paragraph_align::kLabels);
  if (const auto picked = text_pick(ctx, "psalign", 240, labels[current], labels, current)) {
    d.set(F::align, json::Value(paragraph_align::kValues[*picked]));
  }
  static constexpr std::pair<std::string_view, std::string_view> kLengths[] = {
      {"leftIndent", "Left Indent:"},   {"firstLineIndent", "First Line Indent:"}, {"rightIndent", "Right Indent:"},
      {"spaceBefore", "Space Before:"}, {"spaceAfter", "Space After:"}};
  for (const auto& [key, label] : kLengths) {
    row_label(language, ctx, label);
    const std::string id = "ps" + std::string(key);
    if (const std::optional<double> v = entered(ctx, id, number_of(shown(d, para, key)), NumKind::length(unit), 80)) {
      d.set("p." + std::string(key), std::isfinite(*v) ? json::Value(*v) : json::Value());
    }
  }
  grid::end();
}

void hyphenation(std::string_view language, Context& ctx, Dialog& d, const json::Value& para) {
  using namespace paragraph_pages;
  para_check(language, ctx, d, para, "hyphenate", "Hyphenate", true);
  if (!grid::begin("psh", 2)) return;
  static constexpr std::pair<std::string_view, std::string_view> kLimits[] = {{"hyphMinWord", "Words with at Least:"},
                                                                             {"hyphAfterFirst", "After First:"},
                                                                             {"hyphBeforeLast", "Before Last:"},
                                                                             {"hyphLimit", "Hyphen Limit:"}};
  for (const auto& [key, label] : kLimits) {
    row_label(language, ctx, label);
    count_field(ctx, d, para, key, std::numeric_limits<std::uint64_t>::max());
  }
  grid::end();
}

void justification(std::string_view language, Context& ctx, Dialog& d, const json::Value& para) {
  using F = ParagraphPageFields;
  using namespace paragraph_pages;
  if (grid::begin("psj", 4)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    for (const std::string_view column : {"Minimum", "Desired", "Maximum"}) grid::cell_label(language, ctx, column);
    static constexpr std::pair<std::string_view, std::string_view> kStems[] = {
        {"wordSpace", "Word Spacing:"}, {"letterSpace", "Letter Spacing:"}, {"glyphScale", "Glyph Scaling:"}};
    for (const auto& [stem, label] : kStems) {
      ImGui::TableNextRow();
      grid::cell_label(language, ctx, label);
      for (const std::string_view part : {"Min", "Desired", "Max"}) {
        ImGui::TableNextColumn();
        const std::string key = std::string(stem) + std::string(part);
        std::optional<double> value = number_of(shown(d, para, key));
        if (value) *value *= 100;
        if (const std::optional<double> v = entered(ctx, "ps" + key, value, NumKind::number("%", 0), 60)) {
          const double fraction = *v / 100;
          d.set("p." + key, std::isfinite(fraction) ? json::Value(fraction) : json::Value());
        }
      }
    }
    grid::end();
  }
  // The composer and the two switches in a grid of their own, so that their wide controls do not
  // widen the percentage columns above.
  if (!grid::begin("psjc", 2)) return;
  row_label(language, ctx, "Composer:");
  const json::Value* composer = shown(d, para, "composer");
  const bool single = composer && composer->as_string() == "singleLine";
  if (grid::tab_button(ctx, std::string(i18n::tr(language, "Paragraph Composer")), !single)) {
    d.set(F::composer, json::Value("paragraph"));
  }
  ImGui::SameLine();
  if (grid::tab_button(ctx, std::string(i18n::tr(language, "Single-line Composer")), single)) {
    d.set(F::composer, json::Value("singleLine"));
  }
  row_label(language, ctx, "Insert Kashidas:");
  para_check(language, ctx, d, para, "kashidas", "In justified Arabic text", true);
  row_label(language, ctx, "Korean Line Breaks:");
  para_check(language, ctx, d, para, "koreanCharBreaks", "Between syllables (not only at spaces)", false);
  grid::end();
}

void drop_caps(std::string_view language, Context& ctx, Dialog& d, const json::Value& para,
               std::span<const std::string_view> char_styles) {
  using F = ParagraphPageFields;
  using namespace paragraph_pages;
  heading(ctx, i18n::tr(language, "Drop Caps"));
  if (grid::begin("psdc", 2)) {
    row_label(language, ctx, "Lines:");
    count_field(ctx, d, para, "dropCapLines", 25);
    row_label(language, ctx, "Characters:");
    count_field(ctx, d, para, "dropCapChars", 150);
    row_label(language, ctx, "Character Style:");
    const json::Value* style = shown(d, para, "dropCapStyle");
    const std::string_view current =
        style && style->as_string() && !style->as_string()->empty() ? *style->as_string() : "[None]";
    if (const auto picked = style_pick(language, ctx, "ps_dropcap_style", 160, current, char_styles)) {
      d.set(F::drop_cap_style, json::Value(*picked));
    }
    grid::end();
  }
  para_check(language, ctx, d, para, "dropCapAlignLeft", "Align Left Edge", false);
  para_check(language, ctx, d, para, "dropCapScaleDescenders", "Scale for Descenders", false);
}

void nested_styles(std::string_view language, Context& ctx, Dialog& d, const json::Value& para,
                   std::span<const std::string_view> char_styles) {
  using namespace paragraph_pages;
  // The Ukrainian interface puts the count after the delimiter, whose text then ends in ":".
  const bool ukrainian = language == "uk";
  const std::vector<std::string> until_labels = translated(language, kUntilLabels);
  const std::string through(i18n::tr(language, "through")), up_to(i18n::tr(language, "up to"));
  const std::vector<std::string> through_labels = {through, up_to};

  ImGui::Dummy(ImVec2(0, 8));
  json::Object until_words;
  until_words.insert_or_assign("kind", json::Value("words"));
  json::Object fresh;
  fresh.insert_or_assign("count", json::Value(std::uint64_t{1}));
  fresh.insert_or_assign("style", json::Value(new_row_style(char_styles)));
  fresh.insert_or_assign("through", json::Value(true));
  fresh.insert_or_assign("until", json::Value(std::move(until_words)));
  list_editor(language, ctx, d, para, "nestedStyles", "Nested Styles", "New Nested Style", json::Value(std::move(fresh)),
              [&](json::Value& row, std::size_t i, RowEdit& edit) {
                const std::string style = text_in(row, "style", "[None]");
                const json::Value* thr = row.find("through");
                const bool is_through = thr && thr->as_bool() ? *thr->as_bool() : true;
                const std::uint64_t count = count_in(row, "count");
                const json::Value* until = row.find("until");
                const std::string kind = until ? text_in(*until, "kind", "words") : std::string("words");
                std::optional<std::size_t> kind_at;
                for (std::size_t k = 0; k < std::size(kUntil); ++k) {
                  if (kUntil[k] == kind) kind_at = k;
                }
                if (!kind_at) kind_at = 1;  // a kind this list does not know reads as words

                if (const auto picked = style_pick(language, ctx, "ns_style", 110, style, char_styles)) {
                  editable(row).insert_or_assign("style", json::Value(*picked));
                  edit.changed = true;
                }
                ImGui::SameLine();
                if (const auto picked =
                        text_pick(ctx, "ns_thr", 70, is_through ? through : up_to, through_labels, is_through ? 0 : 1)) {
                  editable(row).insert_or_assign("through", json::Value(*picked == 0));
                  edit.changed = true;
                }
                const auto count_widget = [&] {
                  ImGui::SameLine();
                  if (const auto n = count_drag(ctx, "##ns_count", count)) {
                    editable(row).insert_or_assign("count", json::Value(*n));
                    edit.changed = true;
                  }
                };
                if (!ukrainian) count_widget();
                ImGui::SameLine();
                const std::string face = until_labels[*kind_at] + (ukrainian ? ":" : "");
                if (const auto picked = text_pick(ctx, "ns_until", 100, face, until_labels, kind_at)) {
                  json::Object replaced;
                  replaced.insert_or_assign("kind", json::Value(kUntil[*picked]));
                  if (kUntil[*picked] == "chars") replaced.insert_or_assign("chars", json::Value(":"));
                  editable(row).insert_or_assign("until", json::Value(std::move(replaced)));
                  edit.changed = true;
                }
                if (ukrainian) count_widget();
                // Whether the characters are shown follows the kind the row had when it began.
                if (kind == "chars") {
                  ImGui::SameLine();
                  const json::Value* now = row.find("until");
                  if (auto text = row_text(ctx, "##ns_chars", 40, now ? text_in(*now, "chars", "") : std::string())) {
                    json::Object& edited = editable(row);
                    json::Value* target = edited.find("until");
                    if (target == nullptr) target = &edited.insert_or_assign("until", json::Value());
                    editable(*target).insert_or_assign("chars", json::Value(std::move(*text)));
                    edit.changed = true;
                  }
                }
                ImGui::SameLine();
                if (delete_button(language, ctx)) edit.remove = i;
              });

  ImGui::Dummy(ImVec2(0, 8));
  json::Object fresh_line;
  fresh_line.insert_or_assign("lines", json::Value(std::uint64_t{1}));
  fresh_line.insert_or_assign("style", json::Value(new_row_style(char_styles)));
  list_editor(language, ctx, d, para, "nestedLineStyles", "Nested Line Styles", "New Line Style",
              json::Value(std::move(fresh_line)), [&](json::Value& row, std::size_t i, RowEdit& edit) {
                const std::string style = text_in(row, "style", "");
                if (const auto picked = style_pick(language, ctx, "nls_style", 130, style, char_styles)) {
                  editable(row).insert_or_assign("style", json::Value(*picked));
                  edit.changed = true;
                }
                ImGui::SameLine();
                ImGui::AlignTextToFramePadding();
                grid::label(ctx, ukrainian ? std::string(i18n::tr(language, "lines")) + ":"
                                          : std::string(i18n::tr(language, "for")));
                ImGui::SameLine();
                std::uint64_t lines = count_in(row, "lines");
                if (const auto n = count_drag(ctx, "##nls_lines", lines)) {
                  editable(row).insert_or_assign("lines", json::Value(*n));
                  edit.changed = true;
                  lines = *n;
                }
                if (!ukrainian) {
                  ImGui::SameLine();
                  const bool one = std::clamp<std::uint64_t>(lines, 1, 999) == 1;
                  grid::label(ctx, std::string(i18n::tr(language, one ? "line" : "lines")));
                }
                ImGui::SameLine();
                if (delete_button(language, ctx)) edit.remove = i;
              });
}

void grep_styles(std::string_view language, Context& ctx, Dialog& d, const json::Value& para,
                 std::span<const std::string_view> char_styles) {
  using namespace paragraph_pages;
  json::Object fresh;
  fresh.insert_or_assign("pattern", json::Value("\\d+"));
  fresh.insert_or_assign("style", json::Value(new_row_style(char_styles)));
  list_editor(language, ctx, d, para, "grepStyles", "GREP Styles", "New GREP Style", json::Value(std::move(fresh)),
              [&](json::Value& row, std::size_t i, RowEdit& edit) {
                const std::string style = text_in(row, "style", "");
                const std::string pattern = text_in(row, "pattern", "");
                ImGui::AlignTextToFramePadding();
                grid::label(ctx, std::string(i18n::tr(language, "Apply Style:")));
                ImGui::SameLine();
                if (const auto picked = style_pick(language, ctx, "gs_style", 110, style, char_styles)) {
                  editable(row).insert_or_assign("style", json::Value(*picked));
                  edit.changed = true;
                }
                ImGui::SameLine();
                grid::label(ctx, std::string(i18n::tr(language, "To Text:")));
                ImGui::SameLine();
                // Red for a pattern composition cannot use, judged from the text the row began with.
                const std::optional<Color32> red =
                    regex_ok(pattern) ? std::nullopt : std::optional(Color32::from_rgb(240, 90, 90));
                if (auto text = row_text(ctx, "##gs_pattern", 150, pattern, red)) {
                  editable(row).insert_or_assign("pattern", json::Value(std::move(*text)));
                  edit.changed = true;
                }
                ImGui::SameLine();
                if (delete_button(language, ctx)) edit.remove = i;
              });
}

void export_tagging(std::string_view language, Context& ctx, Dialog& d, const DocState* doc) {
  using F = ParagraphPageFields;
  using namespace paragraph_pages;
  heading(ctx, i18n::tr(language, "EPUB and HTML"));
  if (d.field(F::export_tag) == nullptr) {
    const styles::ExportTag* stored =
        doc ? doc->document->styles_or_default().export_tag(F::name(d), false) : nullptr;
    d.set(F::export_tag, json::Value(stored && !stored->tag.empty() ? stored->tag : std::string("[Automatic]")));
    d.set(F::export_class, json::Value(stored ? stored->class_ : std::string()));
  }
  if (!grid::begin("pse", 2)) return;
  row_label(language, ctx, "Tag:");
  const std::string tag = F::export_tag(d);
  const std::vector<std::string> labels = translated(language, kTags);
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < std::size(kTags); ++i) {
    if (kTags[i] == tag) current = i;
  }
  if (const auto picked = text_pick(ctx, "export_tag", 160, std::string(i18n::tr(language, tag)), labels, current)) {
    d.set(F::export_tag, json::Value(kTags[*picked]));
  }
  row_label(language, ctx, "Class:");
  text_field(ctx, d, F::export_class, 160);
  grid::end();
}

}  // namespace qv::ui::dialogs
