// The forms generated from an engine command's argument description: the description read into
// fields, the form's body and what its OK sends.
#include "ui/dialogs/command_form.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/form_arguments.hpp"
#include "ui/panels/pages/pages.hpp"
#include "doc/document.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// ASCII letters, digits and underscores only, and no leading digit. An empty text is refused,
// which is what drops the nameless piece that "{}" or a trailing comma leaves in command_fields.
bool is_identifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::ranges::all_of(s, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The three bracket kinds are counted together in one depth, so a "{" may be closed by "]".
bool opens(char c) {
  return c == '(' || c == '[' || c == '{';
}
bool closes(char c) {
  return c == ')' || c == ']' || c == '}';
}

// Where the text's first white-space character starts (or, with `stops`, one of those ASCII
// characters), or its size.
std::size_t first_break(std::string_view text, std::string_view stops = {}) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = utf8::next_code_point(text, at);
    // The test for c < 0x80 has to come before the cast: narrowed to a char, U+013A would become
    // 0x3A and pass for a colon.
    if (utf8::is_white_space(c) || (c < 0x80 && stops.find(static_cast<char>(c)) != std::string_view::npos)) {
      return start;
    }
  }
  return text.size();
}

// Only the first word counts, so "a|b (default a)" gives a and b. One part that is no identifier
// voids the whole list: "number|{top,bottom}" offers nothing rather than just "number", and a
// trailing bar does the same through its empty last part.
std::vector<std::string> choices_of(std::string_view hint) {
  const std::string_view word = hint.substr(0, first_break(hint));
  if (word.find('|') == std::string_view::npos) return {};
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = word.find('|', start);
    const std::string_view part =
        word.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (!is_identifier(part)) return {};
    out.emplace_back(part);
    if (bar == std::string_view::npos) return out;
    start = bar + 1;
  }
}

// A bare "true" may carry at most one more character, so "true|null" is not boolean here and
// becomes two choices through choices_of instead.
bool boolean_hint(std::string_view hint) {
  if (hint.size() < 4) return false;
  return hint.starts_with("bool") || (hint.size() >= 10 && hint.starts_with("true|false")) ||
         (hint.starts_with("true") && hint.size() <= 5);
}

}  // namespace

// Works in three passes: find the end of the brace list, cut it at its outer commas, then split
// each piece into name and hint. For "{find, scope?: document|story}" the pieces are "find" and "
// scope?: document|story"; the second yields the name "scope", optional, with the hint
// "document|story" and two choices.
std::vector<CommandField> command_fields(std::string_view description) {
  const std::size_t open_at = description.find('{');
  if (open_at == std::string_view::npos) return {};
  std::size_t end = description.size();
  int depth = 0;
  for (std::size_t i = open_at; i < description.size(); ++i) {
    const char c = description[i];
    if (opens(c)) {
      ++depth;
    } else if (closes(c)) {
      // The closer met at depth 1 ends the list and is left out of it. Without one, `end` stays at
      // the end of the text and everything after the opener is taken as the list.
      if (depth == 1) {
        end = i;
        break;
      }
      --depth;
    }
  }
  const std::string_view inner = description.substr(open_at + 1, end - open_at - 1);

  std::vector<std::string_view> pieces;
  depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (opens(c)) ++depth;
    // Cannot fall below zero: a closer at the outer level would already have ended the list in the
    // scan above.
    if (closes(c)) --depth;
    // Commas inside brackets belong to the hint, so "margins: number|{top,bottom}, name" makes two
    // pieces and not three.
    if (c == ',' && depth == 0) {
      pieces.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(inner.substr(start));

  std::vector<CommandField> fields;
  for (std::string_view piece : pieces) {
    piece = utf8::trim_white_space(piece);
    // The name ends at white space, "(" or ":", so "page (int)", "page(int)" and "page: int" all
    // give the name "page" and the hint "int".
    const std::size_t key_end = first_break(piece, "(:");
    std::string_view key = piece.substr(0, key_end);
    std::string_view rest = utf8::trim_white_space(piece.substr(key_end));
    if (rest.size() > 1 && rest.starts_with('(') && rest.ends_with(')')) {
      rest = rest.substr(1, rest.size() - 2);
    } else if (rest.starts_with(':')) {
      rest.remove_prefix(1);
    }
    CommandField field;
    field.hint = std::string(utf8::trim_white_space(rest));
    // Read before the "?" is stripped; the stripping in turn must precede the identifier test,
    // which would refuse the mark.
    field.optional = key.ends_with('?');
    while (key.ends_with('?')) key.remove_suffix(1);
    if (!is_identifier(key)) continue;
    // The first piece of a name wins. Names must stay unique because each one keys a dialog field
    // and an ImGui id.
    if (std::ranges::any_of(fields, [&](const CommandField& f) { return f.name == key; })) continue;
    field.name = std::string(key);
    field.boolean = boolean_hint(field.hint);
    // A "true|false" hint would also pass as a list of two choices, so the boolean reading is
    // settled first and leaves `choices` empty.
    if (!field.boolean) field.choices = choices_of(field.hint);
    fields.push_back(std::move(field));
  }
  return fields;
}

namespace {

// One character's full case mapping in the root locale (ß upper-cases to SS).
std::string mapped(char32_t c, bool upper) {
  icu::UnicodeString u(static_cast<UChar32>(c));
  if (upper) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string humanize(std::string_view name) {
  std::string out;
  bool first = true;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t start = at;
    const char32_t c = utf8::next_code_point(name, at);
    if (first) {
      out += mapped(c, true);
      first = false;
    } else if (u_isupper(static_cast<UChar32>(c))) {
      out += ' ';
      out += mapped(c, false);
    } else {
      out.append(name.substr(start, at - start));
    }
  }
  return out;
}

json::Object command_args(const Dialog& d, std::string_view description) {
  json::Object args;
  for (const CommandField& f : command_fields(description)) {
    // Looking fields up by the description's names keeps any other dialog field, such as "status",
    // out of the arguments unless the description names it.
    const json::Value* v = d.field(f.name);
    if (v == nullptr) continue;
    const auto text = v->as_string();
    // Values stored as something other than text, such as a check box's boolean, are passed on
    // without being parsed.
    if (!text) {
      args.insert_or_assign(f.name, *v);
      continue;
    }
    const std::string_view trimmed = utf8::trim_white_space(*text);
    if (trimmed.empty()) continue;
    json::ParseOptions options;
    options.max_depth = 128;
    auto parsed = json::parse(trimmed, options);
    // Typed 12 is sent as a number and typed null as JSON null. Text typed with its quotes parses
    // to a JSON string, so it takes the other branch and is sent with the quotes still in it.
    if (parsed && parsed->kind() != json::Kind::string) {
      args.insert_or_assign(f.name, std::move(*parsed));
    } else {
      args.insert_or_assign(f.name, json::Value(trimmed));
    }
  }
  return args;
}

// A command without fields never opens a form, even when its label ends in an ellipsis.
bool opens_form(const CommandSpec& spec) {
  const std::vector<CommandField> fields = command_fields(spec.params);
  if (fields.empty()) return false;
  return spec.label.ends_with("\u2026") || std::ranges::any_of(fields, [](const CommandField& f) { return !f.optional; });
}

std::string form_title(std::string_view language, std::string_view label) {
  std::string_view title = i18n::tr(language, label);
  while (title.ends_with("\u2026")) title.remove_suffix(std::strlen("\u2026"));
  return std::string(title);
}

std::vector<std::string> form_texts(std::string_view command, std::string_view description) {
  std::vector<std::string> out;
  for (const FormRow& row : form_rows(command, description)) {
    out.push_back(form_caption_key(command, row.field.name));
    // Has to follow what command_form draws: only these two widgets show a hint, and only a choice
    // row lists its `choices`. A widget that starts showing other text needs a case here too.
    if (row.widget == FormWidget::text || row.widget == FormWidget::length) {
      if (std::string hint = readable_hint(row.field.hint); !hint.empty()) out.push_back(std::move(hint));
    }
    if (row.widget != FormWidget::choice) continue;
    for (const std::string& c : row.choices) out.push_back(choice_text(command, c));
  }
  return out;
}

const CommandSpec* command_of(CommandContext app, std::string_view id) {
  if (!id.starts_with("cmd:")) return nullptr;
  return find_command(app.session().registry(), id.substr(4));
}

// First unwraps a kind followed by one parenthesis, then returns plain words as they are, and only
// for text still holding notation gathers the parenthesised parts. "id (place into)" is 15
// characters long; the 10 from offset 4 are "place into".
std::string readable_hint(std::string_view hint) {
  const auto notation = [](std::string_view t) {
    return t.find_first_of("|{}[]\"<>`") != std::string_view::npos || t.find("?:") != std::string_view::npos;
  };
  // The notation's words for a kind of value say nothing a person can act on; their words in
  // parentheses do ("id (place into)").
  static constexpr std::string_view kKinds[] = {"int", "string", "number", "n", "id", "rect"};
  std::string whole(utf8::trim_white_space(hint));
  for (const std::string_view kind : kKinds) {
    if (whole == kind) return {};
    // Requiring " (" right after the kind keeps "n" from matching "number (x)". A second "(" rules
    // the unwrapping out, since the first and last parentheses might then not be a pair.
    if (whole.starts_with(kind) && whole.size() > kind.size() + 2 && whole.substr(kind.size(), 2) == " (" &&
        whole.ends_with(")") && whole.find('(', kind.size() + 2) == std::string::npos) {
      whole = whole.substr(kind.size() + 2, whole.size() - kind.size() - 3);
      break;
    }
  }
  if (!notation(whole)) return whole;
  // The words in parentheses, which say in words what the notation around them means.
  std::string out;
  int depth = 0;
  std::size_t open = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // `depth` rises at each "(" but `open` is set only at the outermost, so nested parentheses
    // stay part of the text collected.
    if (whole[i] == '(' && depth++ == 0) open = i + 1;
    // Passes only the ")" that closes an outermost group. The test for zero depth comes before the
    // decrement, so a stray ")" is skipped and does not push the depth below zero.
    if (whole[i] != ')' || depth == 0 || --depth != 0) continue;
    const std::string inner(utf8::trim_white_space(std::string_view(whole).substr(open, i - open)));
    // A parenthesis that itself holds notation is dropped; the remaining ones are joined, so "[n]
    // (first) (last)" reads "first; last".
    if (inner.empty() || notation(inner)) continue;
    if (!out.empty()) out += "; ";
    out += inner;
  }
  return out;
}

namespace {

// The open page list's rows, kept from frame to frame while the page list stays as it was made for:
// a document may have thousands of pages, each label formatted from its section's numbering.
struct PageChoices {
  // Together with `field` and `language`, these are the key under which `choices` stays valid.
  // Anything new that affects a label or a stored value must be added here and to the comparison
  // in page_picker, or an outdated list would be shown.
  std::uint64_t uid = 0, revision = 0, base = 0;
  bool absolute = false, list = false, optional = false;
  std::string field, language;
  std::vector<Choice> choices;
};

// A drop-down of the document's pages, storing the page's index counted from `base` ("[index]" for
// a list of one page); the list is made only while it is open, as a document may have thousands.
void page_picker(CommandContext app, Context& ctx, Dialog& d, const FormRow& row, const std::string& shown) {
  const DocState* state = app.session().active_doc();
  // With no document there are no pages to list, so the value can still be typed.
  if (state == nullptr) {
    text_field_showing(ctx, d, row.field.name, 240, shown);
    return;
  }
  const Document& doc = *state->document;
  const bool absolute = app.session().prefs.absolute_page_numbers;
  const bool list = row.widget == FormWidget::pages;
  const std::string& lang = app.ui_state.language;
  const std::size_t total = qv::page_count(doc);
  const std::string current(utf8::trim_white_space(shown));
  std::string face = current;
  if (list && current.empty()) face = std::string(i18n::tr(lang, "All"));
  // The face names the chosen page, whose index is read from the digits the field holds (written as
  // the list writes them: no sign, no leading zero).
  const std::string digits = list && current.size() > 2 ? current.substr(1, current.size() - 2) : current;
  std::uint64_t number = 0;
  const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Converting the number back to text rejects forms such as "007". The comparison with `base`
  // precedes the subtraction, which is unsigned and would wrap. With base 1, "3" names the page at
  // index 2; a value that fails any test leaves the face showing the text itself.
  if (!digits.empty() && failed == std::errc() && end == digits.data() + digits.size() && std::to_string(number) == digits &&
      number >= row.base && number - row.base < total) {
    face = panels::pages::page_label(doc, number - row.base, absolute);
  }
  combo_listing(ctx, d, row.field.name, [&] {
    // One slot serves all page fields, so opening another field replaces the kept list.
    PageChoices& kept = ctx.memory().get_temp_mut_or_default<PageChoices>(Id::from_name("cmdform_page_choices"));
    if (kept.uid != state->uid || kept.revision != state->revision || kept.base != row.base || kept.absolute != absolute ||
        kept.list != list || kept.optional != row.field.optional || kept.field != row.field.name || kept.language != lang) {
      std::vector<Choice> choices;
      choices.reserve(total + 1);
      // Offered only where the argument may be left out; its value is the blank text, which the
      // face above also reads as "All".
      if (list && row.field.optional) choices.push_back({"", std::string(i18n::tr(lang, "All"))});
      for (std::size_t i = 0; i < total; ++i) {
        const std::string n = std::to_string(i + row.base);
        choices.push_back({list ? "[" + n + "]" : n, panels::pages::page_label(doc, i, absolute)});
      }
      kept = PageChoices{state->uid, state->revision, row.base, absolute, list, row.field.optional,
                         row.field.name, lang, std::move(choices)};
    }
    // The lambda returns a copy, so the kept list survives for the next frame and only the copying
    // is repeated, not the formatting of labels.
    return kept.choices;
  }, face, 170);
}

// A drop-down of the parent spreads by prefix and name, and "[None]".
void parent_picker(CommandContext app, Context& ctx, Dialog& d, const FormRow& row, const std::string& shown) {
  // The stored value is the text "null", which command_args would read as JSON null and not as a
  // prefix.
  std::vector<Choice> choices{{"null", std::string(i18n::tr(app.ui_state.language, "[None]"))}};
  if (const DocState* state = app.session().active_doc()) {
    for (const auto& p : state->document->parents) {
      if (p && p->parent) choices.push_back({p->parent->prefix, p->parent->prefix + "-" + p->parent->name});
    }
  }
  // A value that matches no listed parent stays visible as it is instead of leaving the face
  // blank.
  std::string face = shown;
  for (const Choice& c : choices) {
    if (c.value == shown) face = c.label;
  }
  combo_showing(ctx, d, row.field.name, choices, face, 170);
}

// A check box showing the field, or what the command does without it while the field is absent.
void form_check(Context& ctx, Dialog& d, const std::string& key, bool shown) {
  // The default is only drawn. The field is written when the user toggles the box, so an untouched
  // one stays absent from the dialog.
  bool on = d.field(key) ? d.b(key) : shown;
  bool toggled = false;
  {
    // The inner block ends this object's lifetime right after the check box, before the item is
    // recorded.
    const ui::detail::MirroredItem mirrored(ImGui::GetFrameHeight());
    toggled = ImGui::Checkbox(("##" + key).c_str(), &on);
  }
  if (toggled) d.set(key, on);
  record_item(ctx, WidgetRole::Checkbox, "", on);
}

// The four margins of a page, two to a row.
void margin_fields(CommandContext app, Context& ctx, Dialog& d, const FormRow& row) {
  const std::string& lang = app.ui_state.language;
  // The order must match kMarginSides, since label i captions the field of side i. The texts are
  // marked here and translated when drawn.
  const char* const labels[] = {i18n::mark("Top"), i18n::mark("Bottom"), i18n::mark("Inside"),
                                i18n::mark("Outside")};
  // ImGui wants EndTable only after a BeginTable that returned true, hence the early return.
  if (!ImGui::BeginTable("cmdform_margins", 4, grid::fit_flags())) return;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i % 2 == 0) ImGui::TableNextRow();
    ImGui::TableNextColumn();
    rtl::label(ctx, std::string(i18n::tr(lang, labels[i])));
    ImGui::TableNextColumn();
    const std::string key = margin_key(kMarginSides[i]);
    text_field_showing(ctx, d, key, 80, shown_text(app, d, row, key));
  }
  ImGui::EndTable();
}

}  // namespace

void command_form(CommandContext app, Context& ctx, Dialog& d) {
  const CommandSpec* spec = command_of(app, d.id);
  // Needs an id of at least four characters, since substr throws beyond the end. An unregistered
  // command gives no rows, so only the status line is drawn.
  const std::string_view command = std::string_view(d.id).substr(4);
  const std::vector<FormRow> rows = spec ? form_rows(command, spec->params) : std::vector<FormRow>();
  const std::string& lang = app.ui_state.language;
  if (!rows.empty() && ImGui::BeginTable("cmdform", 2, grid::fit_flags())) {
    for (const FormRow& row : rows) {
      const CommandField& f = row.field;
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      std::string caption(form_caption_label(lang, command, f.name));
      if (!f.optional) caption += " *";
      rtl::label(ctx, caption);
      ImGui::TableNextColumn();
      // Scopes the row's widget ids by argument name. The cases below leave by `break`, not by
      // `return`, so that PopID and EndTable are still reached.
      ImGui::PushID(f.name.c_str());
      const std::string shown = shown_text(app, d, row, f.name);
      switch (row.widget) {
        case FormWidget::check:
          form_check(ctx, d, f.name, shown == "true");
          break;
        case FormWidget::choice: {
          // The blank first entry lets the user take a choice back.
          std::vector<Choice> choices{{"", "\u2014"}};
          for (const std::string& c : row.choices) choices.push_back({c, choice_label(lang, command, c)});
          // The face shows the choice made, else the selection's value (drawn, not written).
          const std::string current = d.field(f.name) ? d.s(f.name) : shown;
          std::string face = current;
          for (const Choice& c : choices) {
            if (c.value == current) face = c.label;
          }
          combo_showing(ctx, d, f.name, choices, face, 170);
          break;
        }
        case FormWidget::page:
        case FormWidget::pages:
          page_picker(app, ctx, d, row, shown);
          break;
        case FormWidget::parent:
          parent_picker(app, ctx, d, row, shown);
          break;
        case FormWidget::margins:
          margin_fields(app, ctx, d, row);
          break;
        case FormWidget::length:
        case FormWidget::text: {
          const std::string placeholder(i18n::tr(lang, readable_hint(f.hint)));
          // ImGui draws the hint of an empty input in its disabled text colour, so that colour is
          // replaced for this one field.
          ImGui::PushStyleColor(ImGuiCol_TextDisabled, grid::to_imgui(grid::muted(ctx)));
          text_field_showing(ctx, d, f.name, row.widget == FormWidget::length ? 120 : 240, shown, placeholder);
          ImGui::PopStyleColor();
          // What the empty field shows, for the tests that read what a form says.
          if (!placeholder.empty()) record_item(ctx, WidgetRole::Label, placeholder);
          break;
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  status_line(app.ui_state.language, ctx, d);
}

Result confirm_command_form(CommandContext app, Dialog& d) {
  // A form comes back with the error, for another try.
  const CommandSpec* spec = command_of(app, d.id);
  // An unknown command is still run, with empty arguments, so its failure takes the same way back
  // to the dialog as any other.
  json::Object args = spec ? form_args(app, d, spec->params) : json::Object();
  Result r = app.run(std::string_view(d.id).substr(4), json::Value(std::move(args)));
  return put_back_on_failure(app, d, std::move(r));
}

}  // namespace qv::ui::dialogs
