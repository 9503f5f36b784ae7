// The Paragraph Style Options and Character Style Options dialogs: the section list both share, the
// General pages with the style's name and parent, the one-line summary of a character style, and what
// OK sends. Everything shown is worked out again each frame from the document and the fields, so an
// engine change to the style shows at once; only edited attributes live in the fields.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/detail/paragraph_align.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/state.hpp"
#include "ui/dialogs/character_formats.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/paragraph_rules.hpp"
#include "ui/dialogs/paragraph_style_pages.hpp"
#include "ui/dialogs/style_options.hpp"

namespace qv::ui::dialogs {

namespace {

// The fields of both style dialogs: the attributes edited are "c." (characters) and "p." (paragraphs)
// followed by the attribute's key.
struct StyleOptionsFields {
  static constexpr Text name{"name"};  // the style edited
  static constexpr Flag is_new{"new"};  // a new style rather than "name"
  static constexpr Text rename{"rename"};  // the name the style is to have
  static constexpr Text based_on{"basedOn"};  // the parent chosen; missing: the style's own
  static constexpr Text section{"section"};  // the section shown, an id of the section lists
  static constexpr Text status{"status"};
  static constexpr Text export_tag{"x.tag"};  // the Export Tagging page's, present once that page was shown
  static constexpr Text export_class{"x.class"};
};

constexpr std::string_view kNoParagraphStyle = i18n::mark("[No Paragraph Style]");
constexpr std::string_view kNoCharacterStyle = "[None]";

using grid::caption;
using grid::heading;
using grid::muted;
using grid::row_label;
using grid::tinted_label;

// For each style, whether its based-on links lead to a style named `name` (itself included), followed
// as far as they go: a parent list deeper than any resolution follows still closes a cycle. Each style
// is visited once, whatever the depth.
template <typename Style>
std::vector<bool> leads_to(const std::vector<Style>& styles, std::string_view name) {
  std::unordered_map<std::string_view, std::size_t> first;
  first.reserve(styles.size());
  for (std::size_t i = 0; i < styles.size(); ++i) first.try_emplace(styles[i].name, i);
  enum : std::uint8_t { unknown, walking, yes, no };
  std::vector<std::uint8_t> state(styles.size(), unknown);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < styles.size(); ++start) {
    path.clear();
    std::size_t at = start;
    std::uint8_t found = no;
    while (true) {
      if (state[at] == yes || state[at] == no) {
        found = state[at];
        break;
      }
      if (state[at] == walking) break;  // a loop that does not pass the name
      if (styles[at].name == name) {
        found = yes;
        break;
      }
      state[at] = walking;
      path.push_back(at);
      const auto& parent = styles[at].based_on;
      const auto next = parent ? first.find(*parent) : first.end();
      if (next == first.end()) break;
      at = next->second;
    }
    if (styles[at].name == name && state[at] == unknown) state[at] = yes;
    for (const std::size_t i : path) state[i] = found;
  }
  std::vector<bool> out(styles.size());
  for (std::size_t i = 0; i < styles.size(); ++i) out[i] = state[i] == yes;
  return out;
}

// The Based On drop-down: `face` closed; open, the styles in document order, only the rows in view
// drawn. `edited` and the styles based on it (at any depth) are left out unless the style is new.
template <typename Style>
void based_on_combo(std::string_view language, Context& ctx, Dialog& d, const char* id, const std::string& face,
                    const std::vector<Style>& styles, bool is_new, std::string_view edited) {
  using F = StyleOptionsFields;
  // The face is painted by the interface's text layer, so translated names read right to left.
  if (panels::begin_combo(ctx, id, shown_style_name(language, face), 220)) {
    std::vector<const std::string*> names;
    names.reserve(styles.size());
    const std::vector<bool> descendant = is_new ? std::vector<bool>(styles.size()) : leads_to(styles, edited);
    for (std::size_t i = 0; i < styles.size(); ++i) {
      if (!descendant[i]) names.push_back(&styles[i].name);
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(names.size(), INT32_MAX)));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const std::string& name = *names[static_cast<std::size_t>(i)];
        ImGui::PushID(i);
        const std::string label(shown_style_name(language, name));
        const bool selected = name == face;
        if (ImGui::Selectable(caption(ctx, label, "based").c_str(), selected)) d.set(F::based_on, json::Value(name));
        record_item(ctx, WidgetRole::MenuItem, label, selected);
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }
}

// The Style Name row; "rename" takes `seed` when absent.
void style_name_row(std::string_view language, Context& ctx, Dialog& d, const std::string& seed) {
  using F = StyleOptionsFields;
  if (d.field(F::rename) == nullptr) d.set(F::rename, json::Value(seed));
  row_label(language, ctx, "Style Name:");
  text_field(ctx, d, F::rename, 220);
}

// The width of the section list: at least 170, and as wide as its longest name in the language with
// room at its end, so that no name is cut (Japanese names run well past 170).
float section_list_width(std::string_view language, std::span<const StyleSection> sections) {
  float widest = 0.0f;
  for (const StyleSection& s : sections) {
    const std::string shown = rtl::display_order(std::string(i18n::tr(language, s.label)));
    widest = std::max(widest, ImGui::CalcTextSize(shown.c_str(), nullptr, true).x);
  }
  return std::max(170.0f, std::ceil(widest + 2.0f * ImGui::GetStyle().FramePadding.x));
}

// The section list at the left and the page at the right, in one row at least 380 high.
template <typename Page>
void framed(std::string_view language, Context& ctx, Dialog& d, std::span<const StyleSection> sections, Page page) {
  constexpr float kHeight = 380.0f, kPage = 430.0f;
  const float list_width = section_list_width(language, sections);
  {
    const grid::Child list("style_sections", ImVec2(list_width, kHeight));
    section_list(language, ctx, d, sections, list_width);
  }
  ImGui::SameLine();
  grid::vertical_separator();
  ImGui::SameLine();
  const grid::Child shown_page("style_page", ImVec2(kPage, kHeight), false, ImGuiWindowFlags_HorizontalScrollbar);
  page();
}

// A dialog for a new style: "new" holds true.
bool creates(const Dialog& d) { return StyleOptionsFields::is_new(d); }

// The status of a failed OK, when there is one, in `colour`.
void status_in(std::string_view language, Context& ctx, const Dialog& d, Color32 colour) {
  using F = StyleOptionsFields;
  if (const json::Value* status = d.field(F::status); status && status->as_string() && !status->as_string()->empty()) {
    tinted_label(ctx, chrome::shown_message(language, *status->as_string()), colour);
  }
}

constexpr StyleSection kParagraphSections[] = {
    {"general", "General"},
    {"chars", "Basic Character Formats"},
    {"indents", "Indents and Spacing"},
    {"rules", "Paragraph Rules"},
    {"hyph", "Hyphenation"},
    {"justify", "Justification"},
    {"nested", "Drop Caps and Nested Styles"},
    {"grep", "GREP Style"},
    {"color", "Character Color"},
    {"export", "Export Tagging"},
};

constexpr StyleSection kCharacterSections[] = {
    {"general", "General"},
    {"chars", "Basic Character Formats"},
    {"advanced", "Advanced Character Formats"},
    {"color", "Character Color"},
    {"openType", "OpenType Features"},
    {"underline", "Underline Options"},
    {"strikethrough", "Strikethrough Options"},
};

using paragraph_align::kLabels;
using paragraph_align::kValues;

std::string_view text_or_empty(const json::Value* v) {
  return v ? v->as_string().value_or(std::string_view()) : std::string_view();
}

// The style's look in one line: family, style, size and alignment.
std::string paragraph_summary(std::string_view language, const json::Value& para, const json::Value& chars) {
  std::string align(i18n::tr(language, kLabels[0]));
  const std::string_view value = text_or_empty(para.find("align"));
  for (std::size_t i = 0; i < std::size(kValues); ++i) {
    if (kValues[i] == value) align = std::string(i18n::tr(language, kLabels[i]));
  }
  const json::Value* size = chars.find("size");
  // Sizes are set in hundredths of a point ("9.75"): show them so, with at least one decimal ("12.0").
  char number[64] = "0.0";
  if (size && size->is_number()) {
    char* end = std::to_chars(number, number + sizeof number - 1, *size->as_f64(), std::chars_format::fixed, 2).ptr;
    if (end - number >= 4 && end[-1] == '0' && end[-3] == '.') --end;
    *end = '\0';
  }
  std::string line(i18n::tr(language, "{} {} {} pt \u00b7 {}"));
  const std::string parts[] = {std::string(text_or_empty(chars.find("fontFamily"))),
                               std::string(text_or_empty(chars.find("fontStyle"))), number, align};
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = line.find("{}", from);
    if (at == std::string::npos) break;
    line.replace(at, 2, part);
    from = at + part.size();
  }
  return line;
}

// A number in plain decimals from its shortest digits: no exponent, no trailing ".0".
std::string plain_decimal(double x) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  std::string sign;
  if (mantissa.starts_with('-')) {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // digits d0 d1 d2 ... stand for d0.d1d2... × 10^exponent.
  const int point = exponent + 1;  // digits before the decimal point
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

// What a style dialog opened on a name the document has no style of says in place of its body; the
// name is the document's own and stays as written.
std::string no_style_named(std::string_view language, std::string_view name) {
  std::string text(i18n::tr(language, "No style named {name}"));
  if (const std::size_t at = text.find("{name}"); at != std::string::npos) text.replace(at, 6, name);
  return text;
}

}  // namespace

std::string_view shown_style_name(std::string_view language, std::string_view name) {
  const bool built_in = name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]";
  return built_in ? i18n::tr(language, name) : name;
}

std::string next_style_name(const styles::Styles& styles, bool paragraph) {
  const std::string prefix = paragraph ? "Paragraph Style " : "Character Style ";
  const std::size_t n = paragraph ? styles.paragraph.size() : styles.character.size();
  // Among the first n + 1 numbers one is free. A name takes number i exactly when it is the prefix
  // followed by i as written (no sign, no leading zero), so the numbers are read off the names
  // without making a candidate name for each.
  std::vector<bool> taken(n + 1, false);
  const auto mark = [&](std::string_view name) {
    if (!name.starts_with(prefix)) return;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 19 || digits[0] < '1' || digits[0] > '9') return;
    std::uint64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value <= n) taken[value - 1] = true;
  };
  if (paragraph) {
    for (const auto& s : styles.paragraph) mark(s.name);
  } else {
    for (const auto& s : styles.character) mark(s.name);
  }
  std::size_t i = 0;
  while (i < n && taken[i]) ++i;
  return prefix + std::to_string(i + 1);
}

void section_list(std::string_view language, Context& ctx, Dialog& d, std::span<const StyleSection> sections,
                  float width) {
  using F = StyleOptionsFields;
  const json::Value* field = d.field(F::section);
  const std::string_view current = text_or_empty(field);
  const bool is_text = field && field->as_string();
  for (const StyleSection& s : sections) {
    const bool selected = is_text && s.id == current;
    const std::string label(i18n::tr(language, s.label));
    if (grid::selectable(ctx, label, selected, ImVec2(width, 0), s.id, "section." + std::string(s.id))) {
      d.set(F::section, json::Value(s.id));
    }
  }
}

// ---- The summary of a character style ----

std::string setting_label(std::string_view language, std::string_view key) {
  const auto without_colons = [](std::string_view text) {
    while (true) {
      if (text.ends_with(":")) {
        text.remove_suffix(1);
      } else if (text.ends_with("\uFF1A")) {
        text.remove_suffix(3);
      } else {
        return std::string(text);
      }
    }
  };
  if (key == "capitalization") return without_colons(i18n::tr(language, "Case:"));
  if (key == "otfFeatures") return std::string(i18n::tr(language, "OpenType Features"));
  if (key == "vScale") return without_colons(i18n::tr(language, "Vertical Scale:"));
  if (key == "hScale") return without_colons(i18n::tr(language, "Horizontal Scale:"));
  return std::string(i18n::tr(language, humanize(key)));
}

std::string setting_text(const json::Value& value) {
  if (value.is_null()) return {};
  if (const std::optional<bool> b = value.as_bool()) return *b ? "on" : "off";
  if (value.is_number()) {
    const double x = value.as_f64().value_or(0);
    // Rounded to thousandths, halves away from zero; a number too large for that is written as it is.
    double shown = std::isfinite(x * 1000) ? std::round(x * 1000) / 1000 : x;
    if (shown == 0) shown = 0;  // no "-0"
    if (!std::isfinite(shown)) return {};  // no JSON number is; a value made in memory may be
    return plain_decimal(shown);
  }
  if (const std::optional<std::string_view> s = value.as_string()) return std::string(*s);
  if (const json::Array* items = value.if_array()) {
    std::string out;
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i) out += ", ";
      out += setting_text((*items)[i]);
    }
    return out;
  }
  if (const json::Value* v = value.find("value")) return setting_text(*v);
  if (const json::Value* k = value.find("kind")) return setting_text(*k);
  return {};
}

std::string settings_summary(std::string_view language, const json::Value& own, const Dialog& d,
                             std::string_view based_on) {
  std::string out(shown_style_name(language, based_on));
  if (!own.if_object()) return out;
  json::Object attrs = *own.if_object();
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    if (key.size() < 2 || !key.starts_with("c.")) continue;
    if (m.value.is_null()) {
      attrs.erase(key.substr(2));
    } else {
      attrs.insert_or_assign(key.substr(2), m.value);
    }
  }
  for (const json::Member& m : attrs.members()) {
    out += " + ";
    out += setting_label(language, m.key);
    out += ": ";
    out += setting_text(m.value);
  }
  return out;
}

// ---- The two dialogs ----

void paragraph_style_options(CommandContext app, Context& ctx, Dialog& d) {
  using F = StyleOptionsFields;
  const std::string_view language = app.ui_state.language;
  const std::string name = F::name(d);
  const bool is_new = creates(d);
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  const styles::Styles& styles = doc->document->styles_or_default();
  const styles::ParagraphStyle empty;
  const styles::ParagraphStyle* edited = is_new ? &empty : styles.para(name);
  if (edited == nullptr) {
    grid::label(ctx, no_style_named(language, name));
    return;
  }
  if (is_new && d.field(F::rename) == nullptr) d.set(F::rename, json::Value(next_style_name(styles, true)));

  const json::Value* based_field = d.field(F::based_on);
  const bool based_is_text = based_field && based_field->as_string();
  const std::string resolution = is_new ? (based_is_text ? F::based_on(d) : std::string()) : name;
  const styles::ResolvedPara resolved = styles.resolve_para_style(resolution);
  const json::Value para = resolved.para.serialize();
  const json::Value chars = resolved.chars.serialize();
  const CharFields fields{chars, false};
  const std::string section = F::section(d);
  std::vector<std::string_view> char_styles;
  char_styles.reserve(styles.character.size());
  for (const styles::CharacterStyle& c : styles.character) char_styles.push_back(c.name);

  framed(language, ctx, d, kParagraphSections, [&] {
    if (section == "chars") {
      basic_character_formats(app, ctx, d, fields);
    } else if (section == "rules") {
      paragraph_rules(app, ctx, d, "p.", para);
    } else if (section == "color") {
      character_color(language, ctx, d, fields, doc);
    } else if (section == "indents") {
      indents_and_spacing(language, ctx, d, para, doc->document->settings.horizontal_units);
    } else if (section == "hyph") {
      hyphenation(language, ctx, d, para);
    } else if (section == "justify") {
      justification(language, ctx, d, para);
    } else if (section == "nested") {
      drop_caps(language, ctx, d, para, char_styles);
      nested_styles(language, ctx, d, para, char_styles);
    } else if (section == "grep") {
      grep_styles(language, ctx, d, para, char_styles);
    } else if (section == "export") {
      export_tagging(language, ctx, d, doc);
    } else {
      std::string face = based_is_text ? F::based_on(d) : edited->based_on.value_or(std::string(kNoParagraphStyle));
      if (grid::begin("psg", 2)) {
        style_name_row(language, ctx, d, name);
        row_label(language, ctx, "Based On:");
        // Neither the style itself nor a style whose parents lead back to it: no choice closes a cycle.
        based_on_combo(language, ctx, d, "psbased", face, styles.paragraph, is_new, name);
        grid::end();
      }
      ImGui::Dummy(ImVec2(0, 8));
      tinted_label(ctx, paragraph_summary(language, para, chars), muted(ctx));
      status_line(app.ui_state.language, ctx, d);
    }
  });
}

void character_style_options(CommandContext app, Context& ctx, Dialog& d) {
  using F = StyleOptionsFields;
  const std::string_view language = app.ui_state.language;
  const std::string name = F::name(d);
  const bool is_new = creates(d);
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  const styles::Styles& styles = doc->document->styles_or_default();
  const styles::CharacterStyle empty;
  const styles::CharacterStyle* edited = is_new ? &empty : styles.char_style(name);
  if (edited == nullptr || (!is_new && name == kNoCharacterStyle)) {
    grid::label(ctx, no_style_named(language, name));
    return;
  }
  if (d.field(F::rename) == nullptr) d.set(F::rename, json::Value(is_new ? next_style_name(styles, false) : name));

  const json::Value* based_field = d.field(F::based_on);
  const std::string based_on = based_field && based_field->as_string()
                                   ? F::based_on(d)
                                   : edited->based_on.value_or(std::string(kNoCharacterStyle));
  attrs::CharAttrs base_attrs = styles.char_style_attrs(based_on);
  base_attrs.merge(edited->chars);
  const json::Value base = base_attrs.serialize();
  const CharFields fields{base, true};
  const std::string section = F::section(d);

  framed(language, ctx, d, kCharacterSections, [&] {
    if (section == "chars") {
      basic_character_formats(app, ctx, d, fields);
    } else if (section == "advanced") {
      advanced_character_formats(language, ctx, d, fields);
    } else if (section == "color") {
      character_color(language, ctx, d, fields, doc);
    } else if (section == "openType") {
      open_type_features(language, ctx, d, fields);
    } else if (section == "underline" || section == "strikethrough") {
      line_options(language, ctx, d, fields, doc, section);
    } else {
      if (grid::begin("csg", 2)) {
        style_name_row(language, ctx, d, name);
        row_label(language, ctx, "Based On:");
        based_on_combo(language, ctx, d, "csbased", based_on, styles.character, is_new, name);
        grid::end();
      }
      status_in(language, ctx, d, grid::plain_text(ctx));
      ImGui::Dummy(ImVec2(0, 8));
      heading(ctx, i18n::tr(language, "Style Settings:"));
      tinted_label(ctx, settings_summary(language, edited->chars.serialize(), d, based_on), muted(ctx));
    }
  });
}

// ---- OK ----

StyleCommand style_command(const Dialog& d, bool paragraph) {
  using F = StyleOptionsFields;
  const std::string name = F::name(d);
  const bool is_new = creates(d);
  json::Object para, chars;
  for (const json::Member& m : d.fields.members()) {
    const std::string_view key = m.key;
    if (key.size() < 2) continue;
    if (key.starts_with("c.")) {
      chars.insert_or_assign(key.substr(2), m.value);
    } else if (paragraph && key.starts_with("p.")) {
      const std::string_view rest = key.substr(2);
      const std::size_t dot = rest.find('.');
      if (dot == std::string_view::npos) {
        para.insert_or_assign(rest, m.value);
        continue;
      }
      const std::string_view group = rest.substr(0, dot);
      json::Value* held = para.find(group);
      if (held == nullptr) held = &para.insert_or_assign(group, json::Value(json::Object()));
      if (json::Object* members = held->if_object()) members->insert_or_assign(rest.substr(dot + 1), m.value);
    }
  }
  const std::string typed(utf8::trim_white_space(F::rename(d)));
  const std::string_view none = paragraph ? kNoParagraphStyle : kNoCharacterStyle;
  // The parent: any text for a paragraph style (empty meaning none given), only a string for a
  // character style.
  const json::Value* based_field = d.field(F::based_on);
  std::optional<std::string> based_on;
  if (paragraph ? !F::based_on(d).empty() : based_field && based_field->as_string()) based_on = F::based_on(d);

  StyleCommand out;
  if (is_new) {
    if (!paragraph) {
      json::Object kept;
      for (const json::Member& m : chars.members()) {
        if (!m.value.is_null()) kept.insert_or_assign(m.key, m.value);
      }
      chars = std::move(kept);
    }
    out.name = paragraph ? "style.paragraph.create" : "style.character.create";
    out.args.insert_or_assign("name", json::Value(typed.empty() ? std::string(paragraph ? "Paragraph Style 1"
                                                                                       : "Character Style 1")
                                                                : typed));
    if (paragraph) out.args.insert_or_assign("para", json::Value(std::move(para)));
    out.args.insert_or_assign("chars", json::Value(std::move(chars)));
    if (based_on && *based_on != none) out.args.insert_or_assign("basedOn", json::Value(*based_on));
    return out;
  }
  out.name = paragraph ? "style.paragraph.edit" : "style.character.edit";
  out.args.insert_or_assign("name", json::Value(name));
  if (paragraph) out.args.insert_or_assign("para", json::Value(std::move(para)));
  out.args.insert_or_assign("chars", json::Value(std::move(chars)));
  if (based_on) out.args.insert_or_assign("basedOn", *based_on == none ? json::Value() : json::Value(*based_on));
  // A paragraph style's new name goes as typed; a character style's trimmed.
  const std::string rename = paragraph ? F::rename(d) : typed;
  if (!rename.empty() && rename != name) {
    out.args.insert_or_assign("rename", json::Value(rename));
    out.final_name = rename;
  } else {
    out.final_name = name;
  }
  return out;
}

std::expected<json::Value, std::string> confirm_style_options(CommandContext app, Dialog& d, bool paragraph) {
  using F = StyleOptionsFields;
  StyleCommand command = style_command(d, paragraph);
  std::expected<json::Value, std::string> r = app.run(command.name, json::Value(std::move(command.args)));
  if (!r) {
    // Nothing typed is lost: the dialog comes back on General with the message.
    d.set(F::status, json::Value(r.error()));
    d.set(F::section, json::Value("general"));
    app.ui_state.dialog = std::move(d);
    return r;
  }
  if (!paragraph || d.field(F::export_tag) == nullptr) return r;
  std::string style = command.final_name;
  if (command.name == "style.paragraph.create") style = std::string(text_or_empty(r->find("name")));
  std::string tag = F::export_tag(d);
  if (tag == "[Automatic]") tag.clear();
  json::Object args;
  args.insert_or_assign("style", json::Value(std::move(style)));
  args.insert_or_assign("tag", json::Value(std::move(tag)));
  args.insert_or_assign("class", json::Value(F::export_class(d)));
  // The style change stays when the tagging fails; the application's status message tells why.
  if (auto tagged = app.run("style.exportTag", json::Value(std::move(args))); !tagged) {
    return std::unexpected(tagged.error());
  }
  return r;
}

Result confirm_paragraph_style_options(CommandContext app, Dialog& d) { return confirm_style_options(app, d, true); }
Result confirm_character_style_options(CommandContext app, Dialog& d) { return confirm_style_options(app, d, false); }

void seed_style_options(Dialog& d) {
  using F = StyleOptionsFields;
  if (d.field(F::section) == nullptr) d.set(F::section, "general");
}

void open_style_options(CommandContext app, bool paragraph, std::string_view name) {
  if (name == (paragraph ? "[No Paragraph Style]" : "[None]")) return;
  json::Object fields;
  fields.insert_or_assign(StyleOptionsFields::name, json::Value(name));
  set_dialog(app, Dialog::new_(paragraph ? "paragraphStyleOptions" : "characterStyleOptions",
                               json::Value(std::move(fields))));
}

void open_new_style(CommandContext app, bool paragraph) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  json::Object fields;
  fields.insert_or_assign(StyleOptionsFields::is_new, json::Value(true));
  fields.insert_or_assign(StyleOptionsFields::rename, json::Value(next_style_name(*doc->document->styles, paragraph)));
  set_dialog(app, Dialog::new_(paragraph ? "paragraphStyleOptions" : "characterStyleOptions",
                               json::Value(std::move(fields))));
}

}  // namespace qv::ui::dialogs
