// The control bar's text mode: the character and paragraph formatting at the text selection, read
// from one "type.selectionAttrs" a frame, each change one "type.char" or "type.para" with a single
// attribute (or the shared font and paragraph style pickers' own commands). A value the answer lacks,
// or holds as another JSON type, shows as an empty field.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/chrome/control_bar.hpp"
#include "ui/chrome/control_kit.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::chrome {

namespace {

// The member of an object, or null.
const json::Value* attr_member(const json::Value* object, std::string_view key) {
  // Null is accepted as the object, so lookups can be chained from a missing "char" or "para" part
  // without a check at each call. The type is tested before find, so a value that is not an object
  // reads as having no members.
  return object != nullptr && object->if_object() != nullptr ? object->find(key) : nullptr;
}
std::optional<double> attr_number(const json::Value* object, std::string_view key) {
  const json::Value* v = attr_member(object, key);
  return v != nullptr ? v->as_f64() : std::nullopt;
}
// A missing member and one that is not a string both give an empty view, so callers cannot tell
// them from an empty string.
std::string_view attr_text(const json::Value* object, std::string_view key) {
  const json::Value* v = attr_member(object, key);
  if (v == nullptr) return {};
  const auto s = v->as_string();
  return s ? std::string_view(*s) : std::string_view();
}

// The attribute is nested under "attrs": key "size" with value 12 is sent as {"attrs": {"size":
// 12}}. Only the edited attribute is named, so the values shown in the other fields are not sent
// along.
void send_attr(CommandContext app, std::string_view command, std::string_view key, json::Value value) {
  json::Object attrs;
  attrs.insert_or_assign(key, std::move(value));
  json::Object args;
  args.insert_or_assign("attrs", json::Value(std::move(attrs)));
  (void)app.run(command, json::Value(std::move(args)));
}

// More names than there are buttons: with centerJustified, rightJustified, towardsSpine or
// awayFromSpine the name is recognised but no button is drawn selected.
constexpr std::array<std::string_view, 9> kAlignNames{"left",           "center",         "right",
                                                      "leftJustified",  "centerJustified", "rightJustified",
                                                      "fullyJustified", "towardsSpine",    "awayFromSpine"};

// The paragraph's alignment as named in the answer: a variant's name, or an object of one member
// named so; anything else reads as "left".
std::string_view alignment(const json::Value* para) {
  const json::Value* v = attr_member(para, "align");
  std::string_view name;
  if (v != nullptr) {
    if (const auto s = v->as_string()) {
      name = *s;
    } else if (const json::Object* o = v->if_object(); o != nullptr && o->size() == 1) {
      // An object of one member is named by its key, whatever value the key holds, so
      // {"towardsSpine": null} reads as "towardsSpine".
      name = o->begin()->key.view();
    }
  }
  for (std::string_view known : kAlignNames) {
    // The table's own string is returned, not the one from the answer, so the result does not
    // depend on how long the JSON value lives.
    if (known == name) return known;
  }
  return "left";
}

// The last string of each entry does two jobs: it is compared with the result of alignment() to
// mark the button, and it is sent as the new "align" value. It must therefore be spelled as in
// kAlignNames.
constexpr std::array<kit::IconChoice, 5> kAlignButtons{
    {{"align-left", i18n::mark("Align left"), "left"},
     {"align-center", i18n::mark("Align center"), "center"},
     {"align-right", i18n::mark("Align right"), "right"},
     {"align-justify", i18n::mark("Justify with last line aligned left"), "leftJustified"},
     {"align-justify-all", i18n::mark("Justify all lines"), "fullyJustified"}}};

NumField text_field(std::string_view id, std::optional<double> value, NumKind kind, float width) {
  NumField f;
  f.id = id;
  f.value = value;
  f.kind = kind;
  f.width = width;
  return f;
}

}  // namespace

void control_text(CommandContext app, Context& ui) {
  ui.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  // Read once, before any control is drawn. The pointer to the paragraph part looks into this
  // value, so it has to stay in place until the function ends, and a command run halfway does not
  // change what the later fields show in this frame.
  const std::optional<json::Value> attrs = panels::text_attrs(app.session());
  const json::Value* chars = attrs ? panels::char_attrs(*attrs) : nullptr;
  // A part that is not an object is treated like a missing one, which leaves its fields empty.
  if (chars != nullptr && chars->if_object() == nullptr) chars = nullptr;
  const json::Value* para = attrs ? attr_member(&*attrs, "para") : nullptr;
  if (para != nullptr && para->if_object() == nullptr) para = nullptr;
  const DocState* doc = app.session().active_doc();
  // Without a document the length fields fall back to picas.
  const Unit unit = doc != nullptr && doc->document ? doc->document->settings.horizontal_units : Unit::picas;

  // The character and paragraph marks.
  {
    kit::Stack stack(ui);
    const float row = ui.style().spacing.interact_size.y;
    stack.row(0);
    const GalleyPtr a = rtl::plain(ui, "A", theme::semibold(15.0f), t.text_strong);
    // Moves the mark down by half the spare height to centre it in the row: a text 17 high in a
    // row of 21 drops by 2. The lower limit of 0 keeps a text taller than the row from moving up
    // out of it.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (row - a->size().y) * 0.5f));
    rtl::label(ui, a);
    stack.row(1);
    rtl::label(ui, rtl::plain(ui, "\u00b6", theme::semibold(15.0f), t.text_muted));
  }
  vsep(ui);

  // Font family and style.
  {
    // Both names are those read at the start of the frame, so when a new family is chosen just
    // below, the style picker is still given the previous one until the next frame.
    const std::string family(attr_text(chars, "fontFamily"));
    const std::string style(attr_text(chars, "fontStyle"));
    kit::Stack stack(ui);
    stack.row(0);
    if (const auto chosen = panels::font_combo(app, ui, "font_family", family, 170.0f)) {
      panels::apply_font_family(app, *chosen);
    }
    stack.row(1);
    panels::font_style_picker(app, ui, family, style, 170.0f);
  }
  vsep(ui);

  // Size, tracking, leading and horizontal scale.
  {
    const std::optional<double> size = attr_number(chars, "size");
    std::optional<double> leading;
    const json::Value* lead = attr_member(chars, "leading");
    // Only an object whose kind is "points" counts as fixed leading; if its value is not a number
    // the field stays empty and the automatic value is not used instead. Other kinds, or no
    // leading at all, take the automatic branch: size 12 without a paragraph factor shows 14.4.
    if (lead != nullptr && lead->if_object() != nullptr && attr_text(lead, "kind") == "points") {
      leading = attr_number(lead, "value");
    } else if (size) {
      // Automatic leading: the size times the paragraph's factor.
      leading = *size * attr_number(para, "autoLeading").value_or(1.2);
    }
    // Held as a fraction but shown in percent, so 0.85 appears as 85; the commit below divides by
    // 100 again.
    const std::optional<double> hscale = attr_number(chars, "hScale");
    const std::array<kit::GridPair, 4> pairs{
        // The size's mark is a bold T: the interface fonts have no mathematical bold letters.
        {{"T", {}, text_field("csize", size, NumKind::number(" pt", 2), 54.0f), true},
         {std::string(i18n::tr(lang, "VA")), {}, text_field("ctrack", attr_number(chars, "tracking"), NumKind::number("", 0), 48.0f)},
         {"\u0100", {}, text_field("clead", leading, NumKind::number(" pt", 2), 54.0f)},
         {std::string(i18n::tr(lang, "IT")), {}, text_field("chscl", hscale ? std::optional(*hscale * 100.0) : std::nullopt,
                                                         NumKind::number("%", 0), 48.0f)}}};
    const std::array<NumChange, 4> changes = kit::field_grid(ui, "ctl_char", pairs, 3.0f);
    if (auto v = kit::committed(changes[0])) send_attr(app, "type.char", "size", kit::number(*v));
    if (auto v = kit::committed(changes[1])) send_attr(app, "type.char", "tracking", kit::number(*v));
    // A committed leading is always sent as fixed points, so typing over a value shown for
    // automatic leading sends a fixed one.
    if (auto v = kit::committed(changes[2])) {
      json::Object fixed;
      fixed.insert_or_assign("kind", json::Value("points"));
      fixed.insert_or_assign("value", kit::number(*v));
      send_attr(app, "type.char", "leading", json::Value(std::move(fixed)));
    }
    if (auto v = kit::committed(changes[3])) send_attr(app, "type.char", "hScale", kit::number(*v / 100.0));
  }
  vsep(ui);

  // Alignment.
  {
    // Without a paragraph part this is "left", so the left button is then drawn selected.
    const std::string_view current = alignment(para);
    ImGui::PushID("ctl_align");
    if (auto align = kit::icon_choices(ui, app.ui_state.language, kAlignButtons, [&](std::string_view a) { return a == current; })) {
      send_attr(app, "type.para", "align", json::Value(std::string(*align)));
    }
    ImGui::PopID();
  }
  vsep(ui);

  // Indents and paragraph spacing, in the document's unit.
  {
    const NumKind length = NumKind::length(unit);
    // The pairs run row by row, which puts the left indent above the first-line indent and the
    // space before above the space after.
    const std::array<kit::GridPair, 4> pairs{{{"\u2192|", {}, text_field("cli", attr_number(para, "leftIndent"), length, 54.0f)},
                                                 {"\u2191\u00b6", {}, text_field("csb", attr_number(para, "spaceBefore"), length, 54.0f)},
                                                 {"\u2192\u00b6", {}, text_field("cfi", attr_number(para, "firstLineIndent"), length, 54.0f)},
                                                 {"\u2193\u00b6", {}, text_field("csa", attr_number(para, "spaceAfter"), length, 54.0f)}}};
    const std::array<NumChange, 4> changes = kit::field_grid(ui, "ctl_para", pairs, 3.0f);
    // Must keep the order of the pairs above, since a change is matched to its attribute by index
    // alone.
    constexpr std::array<std::string_view, 4> kKeys{"leftIndent", "spaceBefore", "firstLineIndent", "spaceAfter"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (auto v = kit::committed(changes[i])) send_attr(app, "type.para", kKeys[i], kit::number(*v));
    }
  }
  vsep(ui);

  // Paragraph style and hyphenation.
  {
    // A count that is missing or not an unsigned number is taken as 0. It is read from the top
    // level of the answer, not from its paragraph part.
    const auto count = [&](std::string_view key) -> std::uint64_t {
      const json::Value* v = attrs ? attr_member(&*attrs, key) : nullptr;
      return v != nullptr ? v->as_u64().value_or(0) : 0;
    };
    kit::Stack stack(ui);
    stack.row(0);
    // One override of either kind is enough to set the flag: 0 paragraph and 2 character overrides
    // give true, and only 0 and 0 gives false.
    panels::para_style_picker(app, ui, attrs ? attr_text(&*attrs, "paragraphStyle") : std::string_view(),
                              count("paraOverrides") + count("charOverrides") != 0, 170.0f);
    stack.row(1);
    // Checked unless the paragraph says it is off.
    const json::Value* h = attr_member(para, "hyphenate");
    // The middle test asks whether the member is a boolean at all, the last one for its value. A
    // missing member or one of another type is therefore shown checked, and only a stored false
    // clears the box.
    bool hyphenate = h == nullptr || !h->as_bool() || *h->as_bool();
    // The checkbox has already flipped the local value when it reports the click, so the new state
    // is what gets sent.
    if (widgets::checkbox(ui, hyphenate, i18n::tr(lang, "Hyphenate")).clicked) {
      send_attr(app, "type.para", "hyphenate", json::Value(hyphenate));
    }
  }
}

}  // namespace qv::ui::chrome
