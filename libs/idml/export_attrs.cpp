// Paragraph and character attributes in IDML: the sparse sets of styles, paragraphs and runs written as
// XML attributes of the element being built and as typed properties for its "Properties" child. Only
// what a set holds is written; IDML inherits the rest through the applied style.
#include <cmath>

#include "base/utf8.hpp"
#include "doc/attrs/otf.hpp"
#include "doc/attrs/styles.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {
namespace {

using names::num;
using namespace attrs;

// Indexed by the position of a value in the four-number shading and border arrays of para_attrs,
// so this order has to match theirs. Index 1 gives "ParagraphShadingLeftOffset".
constexpr std::string_view kSides[] = {"Top", "Left", "Bottom", "Right"};

// IDML names a numbering format by a sample of its first numbers, and these texts have to match
// its spelling to the character. The symbols style has no sample here and falls back to plain
// arabic, as does a value outside the enum.
std::string_view number_format(NumberStyle s) {
  switch (s) {
    case NumberStyle::upperRoman:
      return "I, II, III, IV...";
    case NumberStyle::lowerRoman:
      return "i, ii, iii, iv...";
    case NumberStyle::upperLetters:
      return "A, B, C, D...";
    case NumberStyle::lowerLetters:
      return "a, b, c, d...";
    case NumberStyle::arabicLeadingZero:
      return "01, 02, 03...";
    case NumberStyle::arabicThreeDigits:
      return "001, 002, 003...";
    case NumberStyle::arabicFourDigits:
      return "0001, 0002, 0003...";
    case NumberStyle::arabic:
    case NumberStyle::symbols:
      break;
  }
  return "1, 2, 3, 4...";
}

// List texts keep a tab as IDML's "^t".
std::string caret_tabs(std::string_view s) {
  // Goes byte by byte, which is fine for UTF-8 because a tab byte never occurs inside a multi-byte
  // character. "1.\tA" becomes "1.^tA".
  std::string out;
  for (char c : s) {
    if (c == '\t')
      out += "^t";
    else
      out += c;
  }
  return out;
}

// The reference has to be built the same way as the Self of the style it points to, which is why
// it goes through names::style_self with the built-in character style table rather than joining
// strings here.
std::string char_style_ref(std::string_view name) {
  return names::style_self("CharacterStyle", names::kCharacterStyles, name);
}

// The outer element of a list-valued property. Its entries are added with `add`, usually as a
// `record`; left without entries, it still states an empty list.
xml::El list_prop(std::string_view name) {
  return xml::El(std::string(name)).attr("type", "list");
}

// Takes the child by value and moves it in, so a caller passing a finished element has to move it
// or pays for a copy of its whole subtree.
void add(xml::El& parent, xml::El child) {
  parent.children.push_back(xml::Node{std::move(child)});
}

// One entry of a list property whose fields are themselves typed properties. The fields keep the
// order in which the caller gives them.
xml::El record(std::vector<xml::El> fields) {
  xml::El item = xml::El("ListItem").attr("type", "record");
  for (xml::El& f : fields) add(item, std::move(f));
  return item;
}

// A drop-cap style in list form: up to and including one drop cap. An entry with another count or
// without `through` is an ordinary nested style, so nested_list leaves it alone and puts its own
// entry before it.
bool is_dropcap_entry(const NestedStyle& n) {
  return n.until.kind == NestedUntil::Kind::dropcap && n.through && n.count == 1;
}

// Both an empty name and "[None]" stand for no character style. nested_list uses this to tell
// whether the base style really has a drop-cap style that needs to be overridden.
bool names_a_style(std::string_view s) {
  return !s.empty() && s != "[None]";
}

// The nested-style list to write for `a`, or none. A drop-cap character style travels as the drop-cap
// entry at the head of the list; where the paragraph sets only that style, the list it replaces in
// IDML is the inherited one, so the inherited entries are repeated after it.
std::optional<std::vector<NestedStyle>> nested_list(const ParaAttrs& a, const styles::Styles& st,
                                                    std::optional<std::string_view> style) {
  // Without a drop-cap style of its own the set's list passes through as it is, including "not
  // set", which leaves the list to inheritance. An empty name counts as not set here, while
  // "[None]" goes on, since it may have to switch off an inherited style.
  const std::optional<std::string>& d = a->drop_cap_style;
  if (!d || d->empty()) return a->nested_styles;
  std::vector<NestedStyle> list;
  // A list the set holds itself replaces the inherited one anyway, so the base style is resolved
  // only when the set has none.
  if (a->nested_styles) {
    list = *a->nested_styles;
  } else {
    std::optional<styles::ResolvedPara> base;
    if (style) base = st.resolve_para_style(*style);
    // The base can carry its drop-cap style in two forms: as the separate field, or as the
    // drop-cap entry at the head of its nested list. Both have to be looked at, because either one
    // reaches the reader as an inherited entry.
    const bool base_has_own =
        base && (names_a_style(base->para.drop_cap_style) ||
                 (!base->para.nested_styles.empty() && is_dropcap_entry(base->para.nested_styles.front()) &&
                  names_a_style(base->para.nested_styles.front().style)));
    // "[None]" over a base without a drop-cap style changes nothing, so no list is written and the
    // inherited one stays in force. Where the base does have one, writing a list is the only way
    // to remove it.
    if (*d == "[None]" && !base_has_own) return std::nullopt;
    if (base) list = base->para.nested_styles;
  }
  // An existing drop-cap entry is renamed rather than joined by a second one. Otherwise a real
  // style goes in at the head: "Big" over a base list of [Lead] gives [Big, Lead]. "[None]" adds
  // no entry; the list without a drop-cap entry already replaces the inherited one.
  if (!list.empty() && is_dropcap_entry(list.front()))
    list.front().style = *d;
  else if (*d != "[None]")
    list.insert(list.begin(), NestedStyle{*d, true, 1, NestedUntil{NestedUntil::Kind::dropcap, {}}});
  return list;
}

// The name for the Alignment field of a TabList record. A value outside the enum is written as a
// left tab.
std::string_view tab_align_name(TabAlign a) {
  switch (a) {
    case TabAlign::left:
      return "LeftAlign";
    case TabAlign::center:
      return "CenterAlign";
    case TabAlign::right:
      return "RightAlign";
    case TabAlign::char_:
      return "CharacterAlign";
  }
  return "LeftAlign";
}

// A line option of underline or strikethrough: automatic as IDML's -9999.
std::string auto_num(const std::optional<double>& v) {
  // Called with the inner optional of a line option: the outer one says whether the set holds the
  // option, this one whether it has a number. So "held but automatic" is written, while "not held"
  // never gets here.
  return v ? num(*v) : std::string("-9999");
}

}  // namespace

// Writes one paragraph rule in full under the prefix `name`, for example "RuleAboveLineWeight". A
// rule is held as a whole, so unlike the other paragraph attributes none of its fields is left to
// inheritance.
void Ex::rule(xml::El& el, std::vector<xml::El>& props, std::string_view name, const Rule& r) const {
  const std::string n(name);
  el.set(n, r.on);
  el.set(n + "LineWeight", num(r.weight));
  // Tints are fractions from the model and percentages in IDML: 0.5 is written as 50. The float is
  // widened to double before the multiplication.
  el.set(n + "Tint", num(double(r.tint) * 100));
  el.set(n + "Width", r.column_width ? "ColumnWidth" : "TextWidth");
  el.set(n + "Offset", num(r.offset));
  el.set(n + "LeftIndent", num(r.left_indent));
  el.set(n + "RightIndent", num(r.right_indent));
  // "Text Color" is a keyword that follows the colour of the text, not a swatch, so it travels as
  // a plain string. Passing it through `sw` would turn it into a reference to a swatch of that
  // name.
  if (r.color == "Text Color")
    props.push_back(typed_prop(n + "Color", "string", "Text Color"));
  else
    props.push_back(typed_prop(n + "Color", "object", sw(r.color)));
}

// Shared by paragraph styles and local paragraph settings. `style` names the style the set builds
// on; it is needed for the two values that IDML keeps in one piece but the model holds apart, the
// nested-style list and DropcapDetail. Simple values go to `el`, typed ones to `props`, which the
// caller has to wrap into the element afterwards.
void Ex::para_attrs(xml::El& el, std::vector<xml::El>& props, const ParaAttrs& attrs,
                    std::optional<std::string_view> style) const {
  const ParaAttrFields& a = *attrs;
  if (attrs.is_empty()) return;
  const styles::Styles& st = doc.styles_or_default();

  // The value is either a reference to a table in the document or the name of a built-in set, and
  // the type attribute has to say which. The prefix is what tells them apart.
  if (a.mojikumi)
    props.push_back(typed_prop(
        "Mojikumi", a.mojikumi->starts_with("MojikumiTable/") ? "object" : "enumeration", *a.mojikumi));
  if (a.kinsoku_type) el.set("KinsokuType", *a.kinsoku_type);
  if (a.kinsoku_hang) {
    el.set("KinsokuHangType", *a.kinsoku_hang == KinsokuHang::regular ? "KinsokuHangRegular"
                              : *a.kinsoku_hang == KinsokuHang::force ? "KinsokuHangForce"
                                                                      : "None");
  }
  if (a.bunri_kinshi) el.set("BunriKinshi", *a.bunri_kinshi);
  if (a.rensuuji) el.set("Rensuuji", *a.rensuuji);
  if (a.treat_ideographic_space_as_space)
    el.set("TreatIdeographicSpaceAsSpace", *a.treat_ideographic_space_as_space);
  // Two levels: the outer optional says whether the set holds the property, the inner value may
  // still be empty, and then nothing is written. A table with an empty name means that no
  // line-break rules apply and is written as the enumeration value "Nothing".
  if (a.kinsoku && *a.kinsoku) {
    const std::string& name = (*a.kinsoku)->name;
    if (name.empty())
      props.push_back(typed_prop("KinsokuSet", "enumeration", "Nothing"));
    else
      props.push_back(typed_prop("KinsokuSet", "object", "KinsokuTable/" + escape_self(name)));
  }
  // An empty name stands for the default list, whose Self has a fixed spelling that must not go
  // through escape_self.
  if (a.list_name) {
    el.set("AppliedNumberingList", a.list_name->empty() ? std::string("NumberingList/$ID/[Default]")
                                                        : "NumberingList/" + escape_self(*a.list_name));
  }
  // The outer optional says whether the set holds the setting, the inner one whether a start
  // number is given. Held without a number means that numbering continues from the previous
  // paragraph; held with 5 gives NumberingContinue false and NumberingStartAt 5.
  if (a.start_at) {
    el.set("NumberingContinue", !a.start_at->has_value());
    if (*a.start_at) el.set("NumberingStartAt", std::to_string(**a.start_at));
  }
  // Goes through nested_list rather than reading the field, because the drop-cap style has to be
  // merged into the same list. A list that is present but empty is still written, as it differs
  // from one that is not set.
  if (const auto list = nested_list(attrs, st, style)) {
    xml::El p = list_prop("AllNestedStyles");
    for (const NestedStyle& n : *list) {
      // The delimiter can be a literal text or a named kind, so its type attribute comes from the
      // same call as its text and the two stay in step.
      const auto [type, text] = names::nested_until_out(n.until);
      add(p, record({typed_prop("AppliedCharacterStyle", "object", char_style_ref(n.style)),
                     typed_prop("Delimiter", type, text),
                     typed_prop("Repetition", "long", std::to_string(n.count)),
                     typed_prop("Inclusive", "boolean", n.through ? "true" : "false")}));
    }
    props.push_back(std::move(p));
  }
  // Has no drop-cap counterpart, so the field is written directly. As with the other lists, one
  // that is held but empty produces an empty property.
  if (a.nested_line_styles) {
    xml::El p = list_prop("AllNestedLineStyles");
    for (const NestedLineStyle& n : *a.nested_line_styles)
      add(p, record({typed_prop("AppliedCharacterStyle", "object", char_style_ref(n.style)),
                     typed_prop("LineCount", "long", std::to_string(n.lines))}));
    props.push_back(std::move(p));
  }
  // The pattern is written unchanged as a string. The order of the entries is kept from the model.
  if (a.grep_styles) {
    xml::El p = list_prop("AllGREPStyles");
    for (const GrepStyle& g : *a.grep_styles)
      add(p, record({typed_prop("AppliedCharacterStyle", "object", char_style_ref(g.style)),
                     typed_prop("GrepExpression", "string", g.pattern)}));
    props.push_back(std::move(p));
  }
  if (a.align) el.set("Justification", names::align_out(*a.align));
  if (a.direction)
    el.set("ParagraphDirection",
           *a.direction == TextDirection::rightToLeft ? "RightToLeftDirection" : "LeftToRightDirection");
  if (a.kashidas) el.set("Kashidas", *a.kashidas ? "DefaultKashidas" : "KashidasOff");
  if (a.arabic_justification) el.set("ParagraphJustification", *a.arabic_justification);
  // Held without a width writes nothing, so only an actual number reaches the attribute.
  if (a.paragraph_kashida_width && *a.paragraph_kashida_width)
    el.set("ParagraphKashidaWidth", num(**a.paragraph_kashida_width));
  // These small helpers keep the rule of the sparse sets in one place: an optional without a value
  // writes no attribute at all, so the applied style decides. A held zero or false is written and
  // overrides it.
  const auto length = [&](std::string_view n, const std::optional<double>& v) {
    if (v) el.set(n, num(*v));
  };
  const auto count = [&](std::string_view n, const std::optional<std::uint32_t>& v) {
    if (v) el.set(n, num(*v));
  };
  const auto flag = [&](std::string_view n, const std::optional<bool>& v) {
    if (v) el.set(n, *v);
  };
  // Spacing, glyph scaling and automatic leading are held as fractions: 0.8 is written as 80, an
  // automatic leading of 1.2 as 120.
  const auto percent = [&](std::string_view n, const std::optional<double>& v) {
    if (v) el.set(n, num(*v * 100));
  };
  length("LeftIndent", a.left_indent);
  length("RightIndent", a.right_indent);
  length("FirstLineIndent", a.first_line_indent);
  length("LastLineIndent", a.last_line_indent);
  length("SpaceBefore", a.space_before);
  length("SpaceAfter", a.space_after);
  count("DropCapLines", a.drop_cap_lines);
  count("DropCapCharacters", a.drop_cap_chars);
  // IDML packs both switches into one number: 1 for left alignment, 2 for scaling descenders. A
  // set holding only one of them must take the other from the base style, or writing the number
  // would reset it. With scaling set here and alignment on in the base, the value is 2 + 1 = 3.
  if (a.drop_cap_align_left || a.drop_cap_scale_descenders) {
    const ParaProps base = style ? st.resolve_para_style(*style).para : ParaProps{};
    const bool left = a.drop_cap_align_left.value_or(base.drop_cap_align_left);
    const bool scale = a.drop_cap_scale_descenders.value_or(base.drop_cap_scale_descenders);
    el.set("DropcapDetail", std::to_string((scale ? 2u : 0u) + (left ? 1u : 0u)));
  }
  // One model value spread over two attributes. Without alignment the first-line switch has no
  // meaning and is left out; otherwise it is written as true or false, so an inherited value
  // cannot show through.
  if (a.grid_align) {
    el.set("GridAlignment", *a.grid_align == GridAlign::none ? "None" : "AlignToBaseline");
    if (*a.grid_align != GridAlign::none)
      el.set("GridAlignFirstLineOnly", *a.grid_align == GridAlign::firstLineOnly);
  }
  if (a.composer) el.set("Composer", *a.composer == Composer::singleLine ? "HL Single" : "HL Composer");
  flag("Hyphenation", a.hyphenate);
  count("HyphenateWordsLongerThan", a.hyph_min_word);
  count("HyphenateAfterFirst", a.hyph_after_first);
  count("HyphenateBeforeLast", a.hyph_before_last);
  count("HyphenateLadderLimit", a.hyph_limit);
  length("HyphenationZone", a.hyph_zone);
  flag("HyphenateCapitalizedWords", a.hyph_capitalized);
  flag("HyphenateLastWord", a.hyph_last_word);
  flag("HyphenateAcrossColumns", a.hyph_across_column);
  // The model holds the weight on a scale ten times smaller than IDML's. Rounding keeps the result
  // a whole number: 0.37 gives 4.
  if (a.hyph_weight) el.set("HyphenWeight", num(std::round(*a.hyph_weight * 10)));
  percent("MinimumWordSpacing", a.word_space_min);
  percent("DesiredWordSpacing", a.word_space_desired);
  percent("MaximumWordSpacing", a.word_space_max);
  percent("MinimumLetterSpacing", a.letter_space_min);
  percent("DesiredLetterSpacing", a.letter_space_desired);
  percent("MaximumLetterSpacing", a.letter_space_max);
  percent("MinimumGlyphScaling", a.glyph_scale_min);
  percent("DesiredGlyphScaling", a.glyph_scale_desired);
  percent("MaximumGlyphScaling", a.glyph_scale_max);
  percent("AutoLeading", a.auto_leading);
  if (a.single_word_justify) el.set("SingleWordJustification", names::align_out(*a.single_word_justify));
  count("KeepWithNext", a.keep_with_next);
  flag("KeepLinesTogether", a.keep_lines_together);
  flag("KeepAllLinesTogether", a.keep_all_lines);
  count("KeepFirstLines", a.keep_first);
  count("KeepLastLines", a.keep_last);
  if (a.start_paragraph) el.set("StartParagraph", names::start_para_out(*a.start_paragraph));
  // The column count applies only to spanning and splitting, so a single-column setting writes the
  // type alone. A count of 0 means all columns and needs the enumeration type; 2 is written as a
  // long.
  if (a.span_columns) {
    const SpanColumns& s = *a.span_columns;
    el.set("SpanColumnType", s.kind == SpanColumns::Kind::single ? "SingleColumn"
                             : s.kind == SpanColumns::Kind::span ? "SpanColumns"
                                                                 : "SplitColumns");
    if (s.kind != SpanColumns::Kind::single) {
      props.push_back(s.columns == 0 ? typed_prop("SpanSplitColumnCount", "enumeration", "All")
                                     : typed_prop("SpanSplitColumnCount", "long", std::to_string(s.columns)));
    }
  }
  length("SplitColumnInsideGutter", a.split_inside_gutter);
  length("SplitColumnOutsideGutter", a.split_outside_gutter);
  // The prefix passed here is what keeps the two rules apart, as both go through the same
  // function.
  if (a.rule_above) rule(el, props, "RuleAbove", *a.rule_above);
  if (a.rule_below) rule(el, props, "RuleBelow", *a.rule_below);
  // Each record carries an alignment character even for tabs that do not use it; an empty one
  // becomes ".". A held but empty list is written too, which tells "no tabs" apart from "tabs as
  // in the style".
  if (a.tabs) {
    xml::El p = list_prop("TabList");
    for (const TabStop& t : *a.tabs)
      add(p, record({typed_prop("Alignment", "enumeration", tab_align_name(t.align)),
                     typed_prop("AlignmentCharacter", "string",
                                t.align_on.empty() ? std::string_view(".") : t.align_on),
                     typed_prop("Leader", "string", t.leader),
                     typed_prop("Position", "unit", num(t.position))}));
    props.push_back(std::move(p));
  }
  if (a.list_type) {
    el.set("BulletsAndNumberingListType", *a.list_type == ListType::bullets   ? "BulletList"
                                          : *a.list_type == ListType::numbers ? "NumberedList"
                                                                              : "NoList");
  }
  // Written as a property holding the sample text, while the expression and separator below are
  // attributes with their tabs rewritten.
  if (a.number_style)
    props.push_back(typed_prop("NumberingFormat", "string", number_format(*a.number_style)));
  if (a.number_expression) el.set("NumberingExpression", caret_tabs(*a.number_expression));
  if (a.list_separator) el.set("BulletsTextAfter", caret_tabs(*a.list_separator));
  // Only the first code point is used, and as a decimal number: a bullet of U+2022 gives 8226. The
  // check for an empty string has to come first, since there would be no character to decode.
  if (a.bullet_char && !a.bullet_char->empty()) {
    std::size_t at = 0;
    const char32_t first = utf8::next_code_point(*a.bullet_char, at);
    props.push_back(xml::El("BulletChar")
                        .attr("BulletCharacterType", "UnicodeOnly")
                        .attr("BulletCharacterValue", std::to_string(std::uint32_t(first))));
  }
  if (a.balance_ragged)
    props.push_back(
        typed_prop("BalanceRaggedLines", "enumeration", *a.balance_ragged ? "FullyBalanced" : "NoBalancing"));
  flag("ParagraphShadingOn", a.shading_on);
  if (a.shading_color) props.push_back(typed_prop("ParagraphShadingColor", "object", sw(*a.shading_color)));
  if (a.shading_tint) el.set("ParagraphShadingTint", num(double(*a.shading_tint) * 100));
  // The offsets are held as a group of four, so one differing side writes them all. The array
  // order is that of kSides.
  if (a.shading_offsets)
    for (std::size_t k = 0; k < 4; ++k)
      el.set("ParagraphShading" + std::string(kSides[k]) + "Offset", num((*a.shading_offsets)[k]));
  flag("ParagraphBorderOn", a.border_on);
  if (a.border_color) props.push_back(typed_prop("ParagraphBorderColor", "object", sw(*a.border_color)));
  if (a.border_tint) el.set("ParagraphBorderTint", num(double(*a.border_tint) * 100));
  // Weights and offsets of the border are separate groups and may be held independently of each
  // other.
  if (a.border_weights)
    for (std::size_t k = 0; k < 4; ++k)
      el.set("ParagraphBorder" + std::string(kSides[k]) + "LineWeight", num((*a.border_weights)[k]));
  if (a.border_offsets)
    for (std::size_t k = 0; k < 4; ++k)
      el.set("ParagraphBorder" + std::string(kSides[k]) + "Offset", num((*a.border_offsets)[k]));
}

// Not const, unlike para_attrs: besides writing the set it records the fonts it meets in `fonts`.
// Text whose attributes do not pass through here is therefore not counted there.
void Ex::char_attrs(xml::El& el, std::vector<xml::El>& props, const CharAttrs& attrs) {
  if (attrs.is_empty()) return;
  const CharAttrFields& a = *attrs;
  const auto number = [&](std::string_view n, const std::optional<double>& v) {
    if (v) el.set(n, num(*v));
  };
  // Generic because the fields are of different floating types. Values are fractions in the model,
  // so a horizontal scale of 0.95 is written as 95.
  const auto percent = [&](std::string_view n, const auto& v) {
    if (v) el.set(n, num(double(*v) * 100));
  };
  const auto flag = [&](std::string_view n, const std::optional<bool>& v) {
    if (v) el.set(n, *v);
  };
  // For whole numbers, written by std::to_string rather than the number formatter.
  const auto decimal = [&](std::string_view n, const std::optional<std::uint32_t>& v) {
    if (v) el.set(n, std::to_string(*v));
  };
  const auto text = [&](std::string_view n, const std::optional<std::string>& v) {
    if (v) el.set(n, *v);
  };
  // Aki: automatic is IDML's -1.
  if (a.leading_aki) el.set("LeadingAki", *a.leading_aki ? num(**a.leading_aki) : std::string("-1"));
  if (a.trailing_aki) el.set("TrailingAki", *a.trailing_aki ? num(**a.trailing_aki) : std::string("-1"));
  percent("Tsume", a.tsume);
  decimal("Jidori", a.jidori);
  // The enum value is used directly as an index here, as it is for the other name tables in this
  // function that are not reached through a helper. There is no range check, so a new enumerator
  // needs its entry at the same position.
  if (a.leading_model) el.set("LeadingModel", names::kLeadingModels[std::size_t(*a.leading_model)]);
  if (a.character_alignment)
    el.set("CharacterAlignment", names::kCharacterAlignments[std::size_t(*a.character_alignment)]);
  // A family without a style in the same set is recorded as "Regular". That default goes only into
  // `fonts`; the FontStyle attribute below is written only when the set holds a style, so an
  // inherited one is not overridden. A set with a style but no family records nothing.
  if (a.font_family) {
    props.push_back(typed_prop("AppliedFont", "string", *a.font_family));
    fonts[*a.font_family].insert(a.font_style ? *a.font_style : std::string("Regular"));
  }
  text("FontStyle", a.font_style);
  number("PointSize", a.size);
  // Fixed leading is a number with a unit type, automatic leading a keyword with an enumeration
  // type. The value of an automatic one is not looked at.
  if (a.leading) {
    props.push_back(a.leading->kind == Leading::Kind::points
                        ? typed_prop("Leading", "unit", num(a.leading->value))
                        : typed_prop("Leading", "enumeration", "Auto"));
  }
  // Automatic kerning is a method, manual kerning a value, and they are different attributes in
  // IDML. Only the one that belongs to the held kind is written.
  if (a.kerning) {
    switch (a.kerning->kind) {
      case Kerning::Kind::metrics:
        el.set("KerningMethod", "$ID/Metrics");
        break;
      case Kerning::Kind::optical:
        el.set("KerningMethod", "$ID/Optical");
        break;
      case Kerning::Kind::none:
        el.set("KerningMethod", "None");
        break;
      case Kerning::Kind::manual:
        el.set("KerningValue", num(a.kerning->value));
        break;
    }
  }
  number("Tracking", a.tracking);
  percent("HorizontalScale", a.h_scale);
  percent("VerticalScale", a.v_scale);
  number("BaselineShift", a.baseline_shift);
  number("Skew", a.skew);
  if (a.fill) el.set("FillColor", sw(*a.fill));
  percent("FillTint", a.fill_tint);
  if (a.stroke) el.set("StrokeColor", sw(*a.stroke));
  percent("StrokeTint", a.stroke_tint);
  number("StrokeWeight", a.stroke_weight);
  if (a.capitalization) {
    // In the order of the capitalization enum, which indexes it without a check.
    static constexpr std::string_view kCaps[] = {"Normal", "AllCaps", "SmallCaps", "CapToSmallCap"};
    el.set("Capitalization", kCaps[std::size_t(*a.capitalization)]);
  }
  if (a.position) el.set("Position", names::position_out(*a.position));
  flag("Underline", a.underline);
  flag("StrikeThru", a.strikethrough);
  flag("Ligatures", a.ligatures);
  // Shared by underline and strikethrough, whose attributes differ only in the prefix. An empty
  // colour means that the line follows the text; a weight or offset held without a number is
  // automatic.
  const auto line = [&](std::string_view p, const auto& weight, const auto& offset, const auto& color,
                        const auto& tint) {
    const std::string prefix(p);
    if (weight) el.set(prefix + "Weight", auto_num(*weight));
    if (offset) el.set(prefix + "Offset", auto_num(*offset));
    if (color) el.set(prefix + "Color", color->empty() ? std::string("Text Color") : sw(*color));
    if (tint) el.set(prefix + "Tint", num(double(*tint) * 100));
  };
  line("Underline", a.underline_weight, a.underline_offset, a.underline_color, a.underline_tint);
  line("StrikeThru", a.strikethrough_weight, a.strikethrough_offset, a.strikethrough_color,
       a.strikethrough_tint);
  // The feature list is held as a whole, so each feature in the name table is written as on or
  // off, not just those in the list. Leaving out the ones that are off would let the applied style
  // turn them on again.
  if (a.otf_features) {
    const std::vector<std::string>& list = *a.otf_features;
    for (const auto& [name, tag] : names::kOtfFeatures) el.set(name, otf::is_on(list, tag));
    // Figure style is one choice in IDML but several tags in the list, so otf::figures reduces
    // them to one name first. A name not listed here becomes "Default".
    const std::string_view fig = otf::figures(list);
    el.set("OTFFigureStyle", fig == "tabularLining"          ? "TabularLining"
                             : fig == "tabularOldstyle"      ? "TabularOldstyle"
                             : fig == "proportionalLining"   ? "ProportionalLining"
                             : fig == "proportionalOldstyle" ? "ProportionalOldstyle"
                                                             : "Default");
    // The stylistic sets travel together as one decimal number rather than as one attribute each.
    el.set("OTFStylisticSets", std::to_string(otf::stylistic_sets(list)));
  }
  text("GlyphForm", a.glyph_form);
  flag("NoBreak", a.no_break);
  if (a.digits) el.set("DigitsType", names::digits_out(*a.digits));
  // Three states, not two: the default direction is a value of its own and can override a
  // direction from the style.
  if (a.character_direction) {
    static constexpr std::string_view kDirs[] = {"DefaultDirection", "LeftToRightDirection",
                                                 "RightToLeftDirection"};
    el.set("CharacterDirection", kDirs[std::size_t(*a.character_direction)]);
  }
  if (a.allow_kashidas) el.set("Kashidas", *a.allow_kashidas ? "DefaultKashidas" : "KashidasOff");
  if (a.diacritic_position) {
    static constexpr std::string_view kDiacritics[] = {
        "DefaultPosition", "OpentypePosition", "OpentypePositionFromBaseline",
        "LoosePosition",   "MediumPosition",   "TightPosition"};
    el.set("DiacriticPosition", kDiacritics[std::size_t(*a.diacritic_position)]);
  }
  number("XOffsetDiacritic", a.diacritic_x_offset);
  number("YOffsetDiacritic", a.diacritic_y_offset);
  text("PositionalForm", a.positional_form);
  // An empty ruby text is a held value that turns ruby off: the flag becomes false and the string
  // is written empty, so an inherited ruby does not show.
  if (a.ruby) {
    el.set("RubyFlag", !a.ruby->empty());
    el.set("RubyString", *a.ruby);
  }
  if (a.kenten) el.set("KentenKind", *a.kenten ? "KentenSesameDot" : "None");
  // Comes after the plain switch because a custom character needs the kind "Custom" instead. An
  // empty character leaves the kind as decided by the switch.
  if (a.kenten_character && !a.kenten_character->empty()) {
    el.set("KentenKind", "Custom");
    el.set("KentenCustomCharacter", *a.kenten_character);
  }
  number("TatechuyokoXOffset", a.tate_chu_yoko_x_offset);
  number("TatechuyokoYOffset", a.tate_chu_yoko_y_offset);
  flag("Tatechuyoko", a.tate_chu_yoko);
  flag("Warichu", a.warichu);
  decimal("WarichuLines", a.warichu_lines);
  number("WarichuSize", a.warichu_size);
  number("WarichuLineSpacing", a.warichu_line_spacing);
  if (a.warichu_alignment) {
    static constexpr std::string_view kWarichu[] = {"Auto", "Left", "Center", "Right", "FullJustify"};
    el.set("WarichuAlignment", kWarichu[std::size_t(*a.warichu_alignment)]);
  }
  decimal("WarichuCharsBeforeBreak", a.warichu_chars_before_break);
  decimal("WarichuCharsAfterBreak", a.warichu_chars_after_break);
  // The references are joined by single spaces, with none at the start. An empty list writes an
  // empty attribute, which means no conditions rather than inherited ones.
  if (a.conditions) {
    std::string refs;
    for (const std::string& c : *a.conditions) {
      if (!refs.empty()) refs += ' ';
      refs += "Condition/" + escape_self(c);
    }
    el.set("AppliedConditions", refs);
  }
  // The "$ID/" prefix marks the name as one of IDML's own keys, not as a name made up by a user.
  if (a.language) el.set("AppliedLanguage", "$ID/" + *a.language);
}

}  // namespace qv::idml::out
