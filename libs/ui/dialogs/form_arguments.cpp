// The generated forms' widgets by argument and the document's values they start from.
#include "ui/dialogs/form_arguments.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <span>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "format/enums.hpp"
#include "engine/session.hpp"
#include "geom/units.hpp"
#include "kit/i18n.hpp"
#include "ui/app.hpp"
#include "ui/command_context.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/fields.hpp"

namespace qv::ui::dialogs {

namespace {

// Arguments whose description names no kind of value, or names one the form cannot show as it
// stands ("n|null" is a number, not a choice between two words).
struct ArgumentWidget {
  std::string_view command;
  std::string_view name;
  FormWidget widget;
  std::uint64_t base = 0;
};

constexpr ArgumentWidget kArgumentWidgets[] = {
    {"layout.pages.insert", "after", FormWidget::page},
    {"layout.pages.move", "from", FormWidget::page},
    {"layout.pages.move", "to", FormWidget::page},
    {"layout.pages.applyParent", "pages", FormWidget::pages},
    {"layout.marginsAndColumns", "pages", FormWidget::pages},
    {"layout.marginsAndColumns", "margins", FormWidget::margins},
    {"layout.marginsAndColumns", "gutter", FormWidget::length},
    {"layout.createGuides", "rowGutter", FormWidget::length},
    {"layout.createGuides", "columnGutter", FormWidget::length},
    {"layout.createAlternate", "width", FormWidget::length},
    {"layout.createAlternate", "height", FormWidget::length},
    {"layout.pageSize", "width", FormWidget::length},
    {"layout.pageSize", "height", FormWidget::length},
    {"layout.section", "page", FormWidget::page, 1},
    {"layout.section", "startNumber", FormWidget::text},
    {"layout.section", "includePrefix", FormWidget::check},
    {"index.generate", "page", FormWidget::page, 1},
    {"hyperlink.create", "page", FormWidget::page, 1},
    {"button.set", "page", FormWidget::page},
    {"transform.move", "dx", FormWidget::length},
    {"transform.move", "dy", FormWidget::length},
    {"object.cornerOptions", "size", FormWidget::length},
    {"object.feather", "width", FormWidget::length},
    {"type.pathOptions", "flip", FormWidget::check},
    {"anchored.options", "yOffset", FormWidget::length},
    {"anchored.options", "xOffset", FormWidget::length},
    {"anchored.options", "spaceBefore", FormWidget::length},
    {"anchored.options", "spaceAfter", FormWidget::length},
    {"anchored.options", "keepWithinColumn", FormWidget::check},
    {"math.insert", "x", FormWidget::length},
    {"math.insert", "y", FormWidget::length},
    {"form.set", "multiline", FormWidget::check},
    {"form.set", "required", FormWidget::check},
};

// Readable captions for the argument names and listed values that do not read as words once split
// at their capitals ("dx", "bpc", "ssNN", "twoUpCover"), or read as other words than they mean in one
// command ("to" in Arrange is the place in the stacking order). A row with a command serves that
// command alone and is taken before a row for every command. The captions are English keys of the
// translation tables; a row with a context is translated in that context, where a language has two
// words for the one English key.
struct Caption {
  std::string_view command;  // empty: every command
  std::string_view name;
  std::string_view caption;
  std::string_view context = {};  // for tr_context; empty: plain tr
};

constexpr Caption kCaptions[] = {
    {"article.options", "to", "New name"},
    {"color.convert", "to", "Convert to"},
    {"color.settings", "absolute", "Absolute Colorimetric"},
    {"color.settings", "cmyk", "CMYK profile"},
    {"color.settings", "relative", "Relative Colorimetric"},
    {"color.settings", "rgb", "RGB profile"},
    {"condition.options", "to", "New name"},
    {"data.merge", "one", "Record number"},
    {"data.options", "one", "Record number"},
    {"file.exportPdf", "tagged", "Tagged PDF"},
    {"font.replace", "toFamily", "Replace with family"},
    {"font.replace", "toStyle", "Replace with style"},
    {"frame.create", "caret", "Place text cursor"},
    {"layer.merge", "into", "Merge into"},
    {"layer.move", "to", "Move to"},
    {"layout.pages.duplicateSpread", "to", "Move to"},
    {"layout.pages.move", "to", "Move to"},
    {"object.align", "to", "Align to"},
    {"object.arrange", "to", "Arrange"},
    {"object.convertShape", "to", "Convert to"},
    {"object.distribute", "by", "Distribute by"},
    {"object.qrCode", "body", "Message body"},
    {"path.moveAnchors", "in", "Incoming handle"},
    {"path.moveAnchors", "out", "Outgoing handle"},
    {"path.setAnchor", "in", "Incoming handle"},
    {"path.setAnchor", "out", "Outgoing handle"},
    {"spelling.change", "to", "Change to"},
    {"swatch.renameColorGroup", "to", "New name"},
    {"table.moveColumn", "to", "Move to"},
    {"table.moveRow", "to", "Move to"},
    {"text.insert", "raw", "Without typographer's quotes"},
    {"text.move", "extend", "Extend selection"},
    {"text.select", "anchor", "Selection start"},
    {"text.select", "focus", "Selection end"},
    // Every command.
    {"", "a", "Start point"},
    {"", "a2b", "PDF/A-2b"},
    {"", "actual", "Actual size"},
    {"", "advanceSeconds", "Page advance (seconds)"},
    {"", "affixIn", "Prefix and suffix in"},
    {"", "allToProcess", "All spots to process"},
    {"", "altCols", "Alternating columns"},
    {"", "altRows", "Alternating rows"},
    {"", "altText", "Alternative text"},
    {"", "arabic", "1, 2, 3, 4..."},
    {"", "attrs", "Attributes"},
    {"", "b", "End point"},
    {"", "base64", "File data (Base64)"},
    {"", "bpc", "Black point compensation"},
    {"", "calt", "Contextual alternates"},
    {"", "chars", "Character attributes"},
    {"", "charsAfterBreak", "Characters after break"},
    {"", "charsBeforeBreak", "Characters before break"},
    {"", "circleSolid", "Solid circle"},
    {"", "cmyk", "CMYK"},
    // "cols" is the columns of a table or of a grid of frames (frame.grid), never a text frame's
    // columns: the word a language gives a table's columns.
    {"", "cols", "Columns", "table"},
    {"", "csv", "CSV"},
    {"", "dir", "Folder"},
    {"", "dlig", "Discretionary ligatures"},
    {"", "dx", "Horizontal offset"},
    {"", "dy", "Vertical offset"},
    {"", "emboxHeight", "Em box height"},
    {"", "firstBaselineMin", "First baseline minimum"},
    {"", "frac", "Fractions"},
    {"", "gapSwatch", "Gap color"},
    {"", "grep", "GREP"},
    {"", "guideBased", "Guide-based"},
    {"", "hcenter", "Horizontal centers"},
    {"", "highlightHj", "Highlight H&J violations"},
    {"", "id", "ID"},
    {"", "ids", "IDs"},
    {"", "idml", "IDML"},
    {"", "isolate", "Isolate blending"},
    {"", "knockout", "Knockout group"},
    {"", "latex", "LaTeX"},
    {"", "layoutPage", "Page to place"},
    {"", "lowerLetters", "a, b, c, d..."},
    {"", "lowerRoman", "i, ii, iii, iv..."},
    {"", "marker", "Section marker"},
    {"", "marks", "Printer's marks"},
    {"", "minPpi", "Minimum resolution (ppi)"},
    {"", "objectBased", "Object-based"},
    {"", "op", "Operation"},
    {"", "ordn", "Ordinals"},
    {"", "org", "Organization"},
    {"", "otSuperscript", "OpenType superscript"},
    {"", "p", "Anchor point"},
    {"", "para", "Paragraph attributes"},
    {"", "paraStyle", "Paragraph style"},
    {"", "pdf", "PDF"},
    {"", "pdfCrop", "PDF crop"},
    {"", "pdfPage", "PDF page"},
    {"", "perPage", "Records per page"},
    {"", "pos", "Insertion point"},
    {"", "ppi", "Resolution (ppi)"},
    {"", "qr", "QR code"},
    {"", "reCenter", "Re-center"},
    {"", "rect", "Bounds"},
    {"", "ref", "Reference point"},
    {"", "refCharStyle", "Reference character style"},
    {"", "refPosition", "Reference position"},
    {"", "rgb", "RGB"},
    {"", "rtf", "RTF"},
    {"", "runIn", "Run-in"},
    {"", "saddleStitch", "2-up saddle stitch"},
    {"", "scaleX", "Scale X"},
    {"", "scaleY", "Scale Y"},
    {"", "showFontNamesInEnglish", "Show font names in English"},
    {"", "sms", "SMS"},
    {"", "squareSolid", "Solid square"},
    {"", "swsh", "Swash"},
    {"", "sx", "Horizontal scale"},
    {"", "sy", "Vertical scale"},
    {"", "tagged", "Tagged text"},
    {"", "titl", "Titling alternates"},
    {"", "twoUp", "Two-up"},
    {"", "twoUpConsecutive", "2-up consecutive"},
    {"", "twoUpContinuous", "Two-up continuous"},
    {"", "twoUpCover", "Two-up with cover page"},
    {"", "txt", "Plain text"},
    {"", "typographersQuotes", "Typographer's quotes"},
    {"", "upperLetters", "A, B, C, D..."},
    {"", "upperRoman", "I, II, III, IV..."},
    {"", "url", "URL"},
    {"", "vcard", "vCard"},
    {"", "vcenter", "Vertical centers"},
    {"", "vj", "Vertical justification"},
    {"", "x4", "PDF/X-4"},
    {"", "xHeight", "x-height"},
    {"", "zero", "Slashed zero"},
};

// Values a description names by a pattern where a drop-down offers each one ("ssNN": every stylistic
// set, "ss01" to "ss20"), and the entry each is shown as, a template of the translation tables filled
// with the number after translation.
struct NumberedValues {
  std::string_view command;
  std::string_view name;
  std::string_view pattern;
  int first = 0;
  int last = 0;
  std::string_view caption;
  // What every value of the series begins with: the pattern less its trailing N's ("ss").
  constexpr std::string_view prefix() const { return pattern.substr(0, pattern.find_last_not_of('N') + 1); }
};

constexpr NumberedValues kNumberedValues[] = {
    {"type.openType", "feature", "ssNN", 1, 20, "Stylistic Set {number}"},
};

// The digits of a series' value: as many as its pattern holds after the prefix ("ss03").
std::string numbered_text(const NumberedValues& n, int number) {
  std::string digits = std::to_string(number);
  const std::size_t width = n.pattern.size() - n.prefix().size();
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Words a description lists among the values that stand for any value typed ("any tag"): a drop-down
// that offered them would send the word itself.
struct TypedValue {
  std::string_view command;
  std::string_view name;
  std::string_view value;
};

constexpr TypedValue kTypedValues[] = {
    {"type.openType", "feature", "any"},
};

// The numbered value `value` is of a series of `command`, with its number.
std::optional<std::pair<const NumberedValues*, int>> numbered_value(std::string_view command, std::string_view value) {
  for (const NumberedValues& n : kNumberedValues) {
    if (n.command != command || !value.starts_with(n.prefix())) continue;
    const std::string_view digits = value.substr(n.prefix().size());
    int number = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (failed == std::errc() && end == digits.data() + digits.size() && number >= n.first && number <= n.last &&
        digits == numbered_text(n, number)) {
      return std::pair{&n, number};
    }
  }
  return std::nullopt;
}

bool value_word(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::ranges::all_of(s, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string_view hint_word(std::string_view hint) {
  const std::size_t end = hint.find_first_of(" \t");
  return hint.substr(0, end);
}

// The values a hint lists as words in quotes or without ("after"|"before"|"none", left|center|""),
// the empty one left out: the form's own empty entry stands for leaving the argument out.
std::vector<std::string> listed_values(std::string_view hint) {
  const std::string_view word = hint_word(hint);
  if (word.find('|') == std::string_view::npos) return {};
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= word.size()) {
    const std::size_t bar = std::min(word.find('|', start), word.size());
    std::string_view part = word.substr(start, bar - start);
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"') part = part.substr(1, part.size() - 2);
    if (!part.empty() && !value_word(part)) return {};
    if (part == "null") return {};  // a value or nothing: not a choice between words
    if (!part.empty()) out.emplace_back(part);
    start = bar + 1;
  }
  return out;
}

// A hint that gives only a yes-or-no default, with or without words after it ("false",
// "true (regenerate …)").
bool flag_default(std::string_view hint) {
  const std::string_view word = hint_word(hint);
  return word == "true" || word == "false";
}

// The hint's default value when it gives one on its own: a number ("1", "12") or a quoted text
// ("\"Parent\""), none otherwise.
std::optional<json::Value> stated_default(std::string_view hint) {
  const std::string_view h = utf8::trim_white_space(hint);
  if (h.empty()) return std::nullopt;
  if (h.size() >= 2 && h.front() == '"' && h.back() == '"' && h.find('"', 1) == h.size() - 1) {
    return json::Value(std::string(h.substr(1, h.size() - 2)));
  }
  if (std::ranges::all_of(h, [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
    return json::Value(std::string(h));
  }
  return std::nullopt;
}

const qv::Page* nth_page(const Document& doc, std::size_t index) {
  for (const auto& s : doc.spreads) {
    if (index < s->pages.size()) return &s->pages[index];
    index -= s->pages.size();
  }
  return nullptr;
}

std::string parent_prefix(const Document& doc, const std::optional<SpreadId>& parent) {
  if (!parent) return "null";
  for (const auto& p : doc.parents) {
    if (p && p->id == *parent && p->parent) return p->parent->prefix;
  }
  return "null";
}

Unit form_unit(CommandContext app) {
  const DocState* doc = app.session().active_doc();
  return doc ? doc->document->settings.horizontal_units : Unit::picas;
}

std::string unit_text(Unit unit, double points) {
  return units::format_measure_prec(unit, 3, std::isfinite(points) ? points : 0);
}

// Arguments an object command's form shows from the first selected item, as its field holds them.
struct SelectionValue {
  std::string_view command;
  std::string_view name;
  json::Value (*read)(const Item& item, Unit unit);
};

constexpr SelectionValue kSelectionValues[] = {
    // The four corners are set alike; the first stands for them.
    {"object.cornerOptions", "shape", [](const Item& i, Unit) { return json::to_value(i.corners.corners[0].shape); }},
    {"object.cornerOptions", "size",
     [](const Item& i, Unit u) { return json::Value(unit_text(u, i.corners.corners[0].size)); }},
    {"object.feather", "width", [](const Item& i, Unit u) { return json::Value(unit_text(u, i.effects.feather)); }},
};

const Item* first_selected(const DocState* state) {
  if (state == nullptr || state->selection.items.empty()) return nullptr;
  return state->document->item(state->selection.items.front());
}

}  // namespace

std::string margin_key(std::string_view side) { return "margins." + std::string(side); }

namespace {

const Caption* caption_row(std::string_view command, std::string_view name) {
  for (const std::string_view in : {command, std::string_view()}) {
    const auto row = std::ranges::find_if(kCaptions, [&](const Caption& c) { return c.command == in && c.name == name; });
    if (row != std::end(kCaptions)) return &*row;
  }
  return nullptr;
}

}  // namespace

std::string form_caption(std::string_view command, std::string_view name) {
  const Caption* row = caption_row(command, name);
  return row != nullptr ? std::string(row->caption) : humanize(name);
}

std::string form_caption_key(std::string_view command, std::string_view name) {
  const Caption* row = caption_row(command, name);
  if (row == nullptr) return humanize(name);
  return row->context.empty() ? std::string(row->caption) : i18n::context_key(row->context, row->caption);
}

std::string form_caption_label(std::string_view language, std::string_view command, std::string_view name) {
  const Caption* row = caption_row(command, name);
  if (row == nullptr) return std::string(i18n::tr(language, humanize(name)));
  if (!row->context.empty()) return std::string(i18n::tr_context(language, row->caption, row->context));
  return std::string(i18n::tr(language, row->caption));
}

namespace {

// The English caption a drop-down shows `value` with, and the number its {number} is filled with when
// the value is one of a numbered series.
struct ChoiceCaption {
  std::string caption;
  std::optional<int> number;
};

ChoiceCaption choice_caption(std::string_view command, std::string_view value) {
  if (const auto numbered = numbered_value(command, value)) return {std::string(numbered->first->caption), numbered->second};
  return {form_caption(command, value), std::nullopt};
}

}  // namespace

std::string choice_label(std::string_view language, std::string_view command, std::string_view value) {
  const ChoiceCaption c = choice_caption(command, value);
  std::string label(i18n::tr(language, c.caption));
  if (c.number) {
    const std::size_t at = label.find("{number}");
    if (at != std::string::npos) label.replace(at, std::strlen("{number}"), std::to_string(*c.number));
  }
  return label;
}

std::string choice_text(std::string_view command, std::string_view value) { return choice_caption(command, value).caption; }

std::vector<FormRow> form_rows(std::string_view command, std::string_view description) {
  std::vector<FormRow> rows;
  for (CommandField& f : command_fields(description)) {
    FormRow row;
    const auto listed = std::ranges::find_if(kArgumentWidgets, [&](const ArgumentWidget& a) {
      return a.command == command && a.name == f.name;
    });
    if (listed != std::end(kArgumentWidgets)) {
      row.widget = listed->widget;
      row.base = listed->base;
    } else if (f.boolean || flag_default(f.hint)) {
      row.widget = FormWidget::check;
    } else if (f.name == "parent") {
      row.widget = FormWidget::parent;
    } else if (!f.choices.empty()) {
      row.widget = FormWidget::choice;
      row.choices = f.choices;
    } else if (std::vector<std::string> values = listed_values(f.hint); !values.empty()) {
      row.widget = FormWidget::choice;
      row.choices = std::move(values);
    }
    if (row.widget == FormWidget::choice) {
      std::vector<std::string> offered;
      for (std::string& c : row.choices) {
        if (std::ranges::any_of(kTypedValues, [&](const TypedValue& t) {
              return t.command == command && t.name == f.name && t.value == c;
            })) {
          continue;
        }
        const auto series = std::ranges::find_if(kNumberedValues, [&](const NumberedValues& n) {
          return n.command == command && n.name == f.name && n.pattern == c;
        });
        if (series == std::end(kNumberedValues)) {
          offered.push_back(std::move(c));
          continue;
        }
        for (int i = series->first; i <= series->last; ++i) offered.push_back(std::string(series->prefix()) + numbered_text(*series, i));
      }
      row.choices = std::move(offered);
    }
    row.field = std::move(f);
    rows.push_back(std::move(row));
  }
  return rows;
}

json::Value form_seed(const DesignApp& app) {
  json::Object fields;
  if (const std::optional<std::size_t> page = canvas::current_page(app)) {
    fields.insert_or_assign(kFormPage, json::Value(static_cast<std::uint64_t>(*page)));
  }
  return json::Value(std::move(fields));
}

std::optional<json::Value> current_value(CommandContext app, const Dialog& d, const FormRow& row,
                                         std::string_view key) {
  const std::string_view command = std::string_view(d.id).substr(std::min<std::size_t>(4, d.id.size()));
  const DocState* state = app.session().active_doc();
  const Document* doc = state ? state->document.get() : nullptr;
  const Unit unit = form_unit(app);
  const std::size_t total = doc ? qv::page_count(*doc) : 0;
  const json::Value* in_view = d.field(kFormPage);
  const std::uint64_t asked = in_view ? in_view->as_u64().value_or(0) : 0;
  const std::size_t current = total > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(asked, total - 1)) : 0;
  const qv::Page* page = doc ? nth_page(*doc, current) : nullptr;
  const std::string& name = row.field.name;
  const auto text = [](std::string t) { return std::optional<json::Value>(json::Value(std::move(t))); };
  if (const Item* item = first_selected(state)) {
    for (const SelectionValue& v : kSelectionValues) {
      if (v.command == command && v.name == key) return v.read(*item, unit);
    }
  }
  switch (row.widget) {
    case FormWidget::check:
      if (flag_default(row.field.hint)) return json::Value(hint_word(row.field.hint) == "true");
      return std::nullopt;
    case FormWidget::margins: {
      if (!page) return std::nullopt;
      const Margins& m = page->margins;
      const double sides[] = {m.top, m.bottom, m.inside, m.outside};
      for (std::size_t i = 0; i < 4; ++i) {
        if (key == margin_key(kMarginSides[i])) return text(unit_text(unit, sides[i]));
      }
      return std::nullopt;
    }
    case FormWidget::length:
      if (command == "layout.marginsAndColumns" && name == "gutter" && page) {
        return text(unit_text(unit, page->columns.gutter));
      }
      if (const std::optional<json::Value> v = stated_default(row.field.hint); v && v->as_string()) {
        // A default the description states as a number is in points.
        return text(unit_text(unit, std::strtod(std::string(*v->as_string()).c_str(), nullptr)));
      }
      if (!row.field.optional) return text(unit_text(unit, 0));
      return std::nullopt;
    case FormWidget::page:
      if (total == 0) return std::nullopt;
      // Inserted pages go after the last unless told otherwise.
      if (command == "layout.pages.insert" && name == "after") return text(std::to_string(total - 1 + row.base));
      if (!row.field.optional) return text(std::to_string(current + row.base));
      return std::nullopt;
    case FormWidget::pages:
      if (!row.field.optional && total > 0) return text("[" + std::to_string(current) + "]");
      return std::nullopt;
    case FormWidget::parent:
      if (!doc) return std::nullopt;
      if (command == "layout.pages.insert") {
        // Inserted pages take the first parent unless told otherwise.
        const auto& first = doc->parents.empty() ? nullptr : doc->parents.front();
        return text(first && first->parent ? first->parent->prefix : std::string("null"));
      }
      if (page) return text(parent_prefix(*doc, page->parent));
      return std::nullopt;
    case FormWidget::text:
      if (command == "layout.marginsAndColumns" && name == "columns" && page) {
        return text(std::to_string(page->columns.count));
      }
      return stated_default(row.field.hint);
    case FormWidget::choice:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string shown_text(CommandContext app, const Dialog& d, const FormRow& row, std::string_view key) {
  if (const json::Value* v = d.field(key)) {
    // A length the opener gave in points reads in the document's unit.
    if (row.widget == FormWidget::length && v->is_number()) return unit_text(form_unit(app), v->as_f64().value_or(0));
    return d.s(key);
  }
  const std::optional<json::Value> now = current_value(app, d, row, key);
  if (!now) return {};
  if (const auto t = now->as_string()) return std::string(*t);
  return json::to_compact(*now).value_or(std::string());
}

json::Object form_args(CommandContext app, const Dialog& d, std::string_view description) {
  json::Object args = command_args(d, description);
  const std::string_view command = std::string_view(d.id).substr(std::min<std::size_t>(4, d.id.size()));
  const Unit unit = form_unit(app);
  // A length as typed, in the document's unit, read into points; a number is points already.
  const auto points = [&](const std::string& text) -> json::Value {
    const std::string trimmed(utf8::trim_white_space(text));
    if (auto p = units::parse_measure_rel(trimmed, unit, std::nullopt); p && std::isfinite(*p)) return json::Value(*p);
    return json::Value(trimmed);  // the command says what is wrong with it
  };
  for (const FormRow& row : form_rows(command, description)) {
    const std::string& name = row.field.name;
    if (row.widget == FormWidget::margins) {
      // Four sides shown, one object sent, once any side was typed into.
      if (std::ranges::none_of(kMarginSides, [&](std::string_view s) { return d.field(margin_key(s)) != nullptr; })) {
        continue;
      }
      json::Object sides;
      for (std::string_view s : kMarginSides) sides.insert_or_assign(s, points(shown_text(app, d, row, margin_key(s))));
      args.insert_or_assign(name, json::Value(std::move(sides)));
      continue;
    }
    const json::Value* given = d.field(name);
    if (given == nullptr) {
      // A required argument the form shows a value for is sent as shown.
      if (row.field.optional) continue;
      const std::optional<json::Value> now = current_value(app, d, row, name);
      if (!now) continue;
      Dialog shown;
      shown.id = d.id;
      shown.set(name, *now);
      json::Object one = command_args(shown, description);
      if (json::Value* v = one.find(name)) args.insert_or_assign(name, std::move(*v));
    }
    if (row.widget == FormWidget::length && args.find(name) && !(given && given->is_number())) {
      args.insert_or_assign(name, points(shown_text(app, d, row, name)));
    }
  }
  return args;
}

}  // namespace qv::ui::dialogs
