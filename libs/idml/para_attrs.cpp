// The paragraph attributes of an IDML paragraph style or paragraph style range, as a sparse set: what
// the element gives is set, everything else is left to the style chain.
#include <array>
#include <string>

#include "base/utf8.hpp"
#include "idml/detail/attr_read.hpp"
#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using attrs::ParaAttrFields;
using detail::count_of;
using detail::first_child;
using detail::set_if;
using detail::trimmed_prop;
using detail::unsigned_in;

// The position here is the index into attrs::Sides, so the order is top, left, bottom, right for
// borders as well as shading.
constexpr std::array<std::string_view, 4> kShadingSides = {"Top", "Left", "Bottom", "Right"};

// The whole text of the first child of `item` with that local name.
std::optional<std::string> field_text(const xml::El& item, std::string_view name) {
  // The text comes back untrimmed. Callers trim it where it is a keyword and keep it as it is
  // where spaces can matter, as in a tab leader or a GREP expression.
  if (const xml::El* c = first_child(item, name)) return c->text_content();
  return std::nullopt;
}

// Four per-side numbers "{prefix}{side}{suffix}": set when at least one is present, 0 for the others.
std::optional<attrs::Sides> sides(const xml::El& el, std::string_view prefix, std::string_view suffix) {
  attrs::Sides out{};
  bool any = false;
  for (std::size_t k = 0; k < kShadingSides.size(); ++k) {
    // The prefix "ParagraphBorder" and suffix "LineWeight" ask for "ParagraphBorderTopLineWeight"
    // first. If the left side alone is given as 4, the result is 0, 4, 0, 0.
    if (const auto v = el.num(std::string(prefix) + std::string(kShadingSides[k]) + std::string(suffix))) {
      out[k] = *v;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return out;
}

// The items of a list property ("AllNestedStyles", "TabList", ...): set, possibly empty, whenever
// the element exists.
template <typename T, typename F>
std::optional<std::vector<T>> list_of(const xml::El& el, std::string_view name, F&& read) {
  const xml::El* list = el.prop_el(name);
  // An absent list gives none and so leaves the style chain in force, while a list without items
  // gives an empty vector, which counts as set.
  if (!list) return std::nullopt;
  std::vector<T> out;
  for (const xml::Node& n : list->children) {
    // Text between the items is passed over. Document order is kept, and read_drop_caps depends on
    // it when it looks at the first nested style.
    if (const xml::El* item = n.el(); item && item->local() == "ListItem") out.push_back(read(*item));
  }
  return out;
}

// "Repetition" and "LineCount": 1 unless an unsigned number is given.
std::uint32_t repetition(const xml::El& item, std::string_view name) {
  const auto text = field_text(item, name);
  return text ? unsigned_in(*text).value_or(1) : 1;
}

attrs::TabStop tab_of(const xml::El& item) {
  attrs::TabStop t;
  // Without a Position the stop keeps the default of TabStop; text that is no number gives 0.
  if (const auto v = field_text(item, "Position")) t.position = xml::read_number(*v).value_or(0);
  const std::string align(utf8::trim_white_space(field_text(item, "Alignment").value_or("")));
  // A missing or unknown alignment ends up as left.
  t.align = align == "CenterAlign"      ? attrs::TabAlign::center
            : align == "RightAlign"     ? attrs::TabAlign::right
            : align == "CharacterAlign" ? attrs::TabAlign::char_
                                        : attrs::TabAlign::left;
  t.leader = field_text(item, "Leader").value_or("");
  t.align_on = field_text(item, "AlignmentCharacter").value_or("");
  // A full stop is stored as the empty string, so it compares equal to a stop that names no
  // alignment character.
  if (t.align_on == ".") t.align_on.clear();
  return t;
}

// The one-character bullet of a Unicode bullet; glyph bullets and values that are no scalar value
// give none.
std::optional<std::string> bullet_of(const xml::El& el) {
  const xml::El* b = el.prop_el("BulletChar");
  if (!b) return std::nullopt;
  const auto type = b->get("BulletCharacterType");
  // A missing type attribute equals neither literal and therefore gives none as well.
  if (type != "UnicodeWithFont" && type != "UnicodeOnly") return std::nullopt;
  const auto value = unsigned_in(b->get("BulletCharacterValue").value_or(""));
  // Values above 0x10FFFF and the surrogates D800 to DFFF have no UTF-8 form, so they are refused
  // before the append. The value 8226 is 0x2022 and passes as the bullet "•".
  if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return std::nullopt;
  std::string out;
  utf8::append(out, char32_t(*value));
  return out;
}

void read_alignment(const xml::El& el, ParaAttrFields& f) {
  if (const auto v = trimmed_prop(el, "Justification")) set_if(f.align, names::align_in(*v));
  set_if(f.left_indent, el.num("LeftIndent"));
  set_if(f.right_indent, el.num("RightIndent"));
  set_if(f.first_line_indent, el.num("FirstLineIndent"));
  set_if(f.last_line_indent, el.num("LastLineIndent"));
  set_if(f.space_before, el.num("SpaceBefore"));
  set_if(f.space_after, el.num("SpaceAfter"));
  if (const auto v = trimmed_prop(el, "SingleWordJustification")) set_if(f.single_word_justify, names::align_in(*v));
  // Once the property is present the direction is set, and any value but the right-to-left one
  // counts as left to right.
  if (const auto v = trimmed_prop(el, "ParagraphDirection"))
    f.direction = *v == "RightToLeftDirection" ? attrs::TextDirection::rightToLeft : attrs::TextDirection::leftToRight;
}

void read_cjk_para(const Importer& im, const xml::El& el, ParaAttrFields& f) {
  // An unknown value matches none of the three tests and leaves the field unset.
  if (const auto v = el.prop("KinsokuHangType")) {
    if (*v == "None") f.kinsoku_hang = attrs::KinsokuHang::none;
    if (*v == "KinsokuHangRegular") f.kinsoku_hang = attrs::KinsokuHang::regular;
    if (*v == "KinsokuHangForce") f.kinsoku_hang = attrs::KinsokuHang::force;
  }
  set_if(f.mojikumi, el.prop("Mojikumi"));
  set_if(f.kinsoku_type, el.prop("KinsokuType"));
  set_if(f.bunri_kinshi, el.boolean("BunriKinshi"));
  set_if(f.rensuuji, el.boolean("Rensuuji"));
  set_if(f.treat_ideographic_space_as_space, el.boolean("TreatIdeographicSpaceAsSpace"));
  if (const auto v = el.prop("KinsokuSet")) {
    // "None" is an explicit choice: it stores an empty Kinsoku, which differs from leaving the
    // field unset and inheriting one.
    if (*v == "None" || *v == "Nothing") {
      f.kinsoku = std::optional<attrs::Kinsoku>(attrs::Kinsoku{});
    } else if (const auto it = im.kinsoku_sets.find(*v); it != im.kinsoku_sets.end()) {
      f.kinsoku = std::optional<attrs::Kinsoku>(it->second);
    } else if (auto named = attrs::Kinsoku::named(*v)) {
      f.kinsoku = std::optional<attrs::Kinsoku>(std::move(*named));
    }
  }
  if (const auto v = el.prop("GridAlignment")) {
    // The first-line flag is consulted when GridAlignment is present and not "None"; given alone
    // it changes nothing.
    f.grid_align = *v == "None"                               ? attrs::GridAlign::none
                   : el.boolean("GridAlignFirstLineOnly") == true ? attrs::GridAlign::firstLineOnly
                                                              : attrs::GridAlign::allLines;
  }
  if (const auto v = trimmed_prop(el, "Kashidas")) {
    if (*v == "DefaultKashidas") f.kashidas = true;
    if (*v == "KashidasOff") f.kashidas = false;
  }
  set_if(f.arabic_justification, el.prop("ParagraphJustification"));
  if (const auto v = detail::finite(el.num("ParagraphKashidaWidth"))) f.paragraph_kashida_width = std::optional<double>(*v);
}

void read_drop_caps(const Importer& im, const xml::El& el, ParaAttrFields& f) {
  if (const auto v = el.num("DropCapLines")) f.drop_cap_lines = count_of(v);
  if (const auto v = el.num("DropCapCharacters")) f.drop_cap_chars = count_of(v);
  if (const auto v = detail::finite(el.num("DropcapDetail")); v && *v >= 0) {
    // The number is a pair of flags: 1 sets left alignment, 2 sets descender scaling and 3 sets
    // both. A value of 0 stores false in both fields, while a missing or negative value leaves
    // them unset.
    const std::uint32_t bits = count_of(v);
    f.drop_cap_align_left = (bits & 1) != 0;
    f.drop_cap_scale_descenders = (bits & 2) != 0;
  }
  const auto style_of = [&](const xml::El& item) {
    // An item without a style passes the empty name on, so char_style_ref has to cope with that.
    return im.char_style_ref(utf8::trim_white_space(field_text(item, "AppliedCharacterStyle").value_or("")));
  };
  f.nested_styles = list_of<attrs::NestedStyle>(el, "AllNestedStyles", [&](const xml::El& item) {
    attrs::NestedStyle n;
    n.style = style_of(item);
    // Inclusive is the default: the exact text "false" is what turns it off.
    n.through = utf8::trim_white_space(field_text(item, "Inclusive").value_or("")) != "false";
    n.count = repetition(item, "Repetition");
    const xml::El* delimiter = first_child(item, "Delimiter");
    // The type tells nested_until_in how to read the delimiter's text. An item without a delimiter
    // is read as an enumeration with empty text.
    const std::string type(delimiter ? delimiter->get("type").value_or("enumeration") : "enumeration");
    n.until = names::nested_until_in(type, delimiter ? delimiter->text_content() : std::string());
    return n;
  });
  // The drop cap style is derived from the list just built, so this has to follow it. The first
  // entry qualifies when it runs through one drop cap; a similar entry further down is ignored.
  // The entry also stays in nested_styles, so a reader of both fields meets the same style twice.
  if (f.nested_styles && !f.nested_styles->empty()) {
    const attrs::NestedStyle& first = f.nested_styles->front();
    if (first.until.kind == attrs::NestedUntil::Kind::dropcap && first.through && first.count == 1)
      f.drop_cap_style = first.style;
  }
  f.nested_line_styles = list_of<attrs::NestedLineStyle>(el, "AllNestedLineStyles", [&](const xml::El& item) {
    return attrs::NestedLineStyle{style_of(item), repetition(item, "LineCount")};
  });
  f.grep_styles = list_of<attrs::GrepStyle>(el, "AllGREPStyles", [&](const xml::El& item) {
    return attrs::GrepStyle{style_of(item), field_text(item, "GrepExpression").value_or("")};
  });
}

void read_composition(const xml::El& el, ParaAttrFields& f) {
  // Any composer whose name contains "Single" is taken as the single-line one, and every other
  // name as the paragraph composer.
  if (const auto v = el.prop("Composer"))
    f.composer = v->find("Single") != std::string::npos ? attrs::Composer::singleLine : attrs::Composer::paragraph;
  set_if(f.hyphenate, el.boolean("Hyphenation"));
  const auto count = [&](std::optional<std::uint32_t>& field, std::string_view name) {
    if (const auto v = el.num(name)) field = count_of(v);
  };
  // Turns the file's scale into a plain ratio: a MinimumWordSpacing of 80 becomes 0.8, an
  // AutoLeading of 120 becomes 1.2 and a HyphenWeight of 5 becomes 0.5. Negative letter spacing
  // keeps its sign, so -5 becomes -0.05.
  const auto fraction = [&](std::optional<double>& field, std::string_view name, double divisor) {
    if (const auto v = el.num(name)) field = *v / divisor;
  };
  count(f.hyph_min_word, "HyphenateWordsLongerThan");
  count(f.hyph_after_first, "HyphenateAfterFirst");
  count(f.hyph_before_last, "HyphenateBeforeLast");
  count(f.hyph_limit, "HyphenateLadderLimit");
  set_if(f.hyph_zone, el.num("HyphenationZone"));
  set_if(f.hyph_capitalized, el.boolean("HyphenateCapitalizedWords"));
  set_if(f.hyph_last_word, el.boolean("HyphenateLastWord"));
  set_if(f.hyph_across_column, el.boolean("HyphenateAcrossColumns"));
  fraction(f.hyph_weight, "HyphenWeight", 10);
  fraction(f.word_space_min, "MinimumWordSpacing", 100);
  fraction(f.word_space_desired, "DesiredWordSpacing", 100);
  fraction(f.word_space_max, "MaximumWordSpacing", 100);
  fraction(f.letter_space_min, "MinimumLetterSpacing", 100);
  fraction(f.letter_space_desired, "DesiredLetterSpacing", 100);
  fraction(f.letter_space_max, "MaximumLetterSpacing", 100);
  fraction(f.glyph_scale_min, "MinimumGlyphScaling", 100);
  fraction(f.glyph_scale_desired, "DesiredGlyphScaling", 100);
  fraction(f.glyph_scale_max, "MaximumGlyphScaling", 100);
  fraction(f.auto_leading, "AutoLeading", 100);
  // Anything other than the two listed words turns balancing on, so the particular style of
  // balancing is not kept.
  if (const auto v = trimmed_prop(el, "BalanceRaggedLines")) f.balance_ragged = *v != "NoBalancing" && *v != "false";

  count(f.keep_with_next, "KeepWithNext");
  set_if(f.keep_lines_together, el.boolean("KeepLinesTogether"));
  set_if(f.keep_all_lines, el.boolean("KeepAllLinesTogether"));
  count(f.keep_first, "KeepFirstLines");
  count(f.keep_last, "KeepLastLines");
  if (const auto v = trimmed_prop(el, "StartParagraph")) set_if(f.start_paragraph, names::start_para_in(*v));
  if (const auto v = trimmed_prop(el, "SpanColumnType")) {
    // A count that is missing or not an unsigned number becomes 0, and span receives that 0 as it
    // is.
    const std::uint32_t n = unsigned_in(el.prop("SpanSplitColumnCount").value_or("")).value_or(0);
    f.span_columns = *v == "SpanColumns"    ? attrs::SpanColumns::span(n)
                     : *v == "SplitColumns" ? attrs::SpanColumns::split(n < 3 ? 2 : n)
                                            : attrs::SpanColumns{};
  }
  set_if(f.split_inside_gutter, detail::finite(el.num("SplitColumnInsideGutter")));
  set_if(f.split_outside_gutter, detail::finite(el.num("SplitColumnOutsideGutter")));
}

void read_lists(const xml::El& el, ParaAttrFields& f) {
  if (const auto v = trimmed_prop(el, "AppliedNumberingList")) {
    const std::string_view rest = detail::without_prefixes(*v, "NumberingList/");
    // A list name under "$ID/" is stored as the empty string, which still sets the field.
    // "NumberingList/Steps" gives "Steps".
    f.list_name = rest.starts_with("$ID/") ? std::string() : names::unescape_id(rest);
  }
  if (const auto v = trimmed_prop(el, "NumberingContinue")) {
    if (*v == "true") {
      // The field is an optional within an optional. Here the outer one is set and the inner one
      // is empty, meaning that numbering continues; an unset outer one would leave the matter to
      // the style chain.
      f.start_at = std::optional<std::uint32_t>();
    } else if (*v == "false") {
      const auto start = el.num("NumberingStartAt");
      // A start below 1 is raised before the conversion, so 0 and -3 both give 1.
      f.start_at = start ? std::optional<std::uint32_t>(count_of(std::max(*start, 1.0))) : std::nullopt;
    }
  }
  if (const auto v = trimmed_prop(el, "BulletsAndNumberingListType")) {
    // Once the property is present the field is set, so an unknown type switches an inherited list
    // off.
    f.list_type = *v == "BulletList"     ? attrs::ListType::bullets
                  : *v == "NumberedList" ? attrs::ListType::numbers
                                         : attrs::ListType::none;
  }
  if (const auto v = el.prop("NumberingFormat")) set_if(f.number_style, names::numbering_format_in(*v));
  if (const auto v = el.prop("NumberingExpression")) f.number_expression = names::list_text_in(*v);
  if (const auto v = el.prop("BulletsTextAfter")) f.list_separator = names::list_text_in(*v);
  set_if(f.bullet_char, bullet_of(el));
}

void read_shading_and_border(Importer& im, const xml::El& el, ParaAttrFields& f) {
  set_if(f.shading_on, el.boolean("ParagraphShadingOn"));
  if (const auto v = trimmed_prop(el, "ParagraphShadingColor")) f.shading_color = im.swatch_ref(*v);
  if (const auto v = el.num("ParagraphShadingTint")) f.shading_tint = import::tint_in(*v);
  f.shading_offsets = sides(el, "ParagraphShading", "Offset");
  set_if(f.border_on, el.boolean("ParagraphBorderOn"));
  if (const auto v = trimmed_prop(el, "ParagraphBorderColor")) f.border_color = im.swatch_ref(*v);
  if (const auto v = el.num("ParagraphBorderTint")) f.border_tint = import::tint_in(*v);
  f.border_weights = sides(el, "ParagraphBorder", "LineWeight");
  f.border_offsets = sides(el, "ParagraphBorder", "Offset");
}

}  // namespace

std::optional<attrs::Rule> Importer::rule(const xml::El& el, std::string_view prefix) {
  const std::string p(prefix);
  const auto on = el.boolean(p);
  const auto weight = el.num(p + "LineWeight");
  // The flag or the weight has to be there for a rule to be made; a colour or offset alone gives
  // none. The rule is then set as a whole, so its missing values come from the defaults below and
  // not from the style chain. A weight of 2 alone gives a rule that is off, with weight 2.
  if (!on && !weight) return std::nullopt;
  attrs::Rule r;
  r.on = on.value_or(false);
  r.weight = weight.value_or(1);
  r.color = "Text Color";
  // A swatch reference contains a slash, as in "Color/Black". A bare word such as "Text Color" is
  // no reference and keeps the default.
  if (const auto c = trimmed_prop(el, p + "Color"); c && c->find('/') != std::string::npos) r.color = swatch_ref(*c);
  r.tint = import::tint_in(el.num(p + "Tint").value_or(100));
  // A missing width also counts as column width, since an empty optional differs from "TextWidth".
  r.column_width = trimmed_prop(el, p + "Width") != "TextWidth";
  r.offset = el.num(p + "Offset").value_or(0);
  r.left_indent = el.num(p + "LeftIndent").value_or(0);
  r.right_indent = el.num(p + "RightIndent").value_or(0);
  return r;
}

attrs::ParaAttrs Importer::para_attrs(const xml::El& el) {
  // Each reader fills its own fields of f and none looks at another's, so a new attribute belongs
  // in exactly one of them.
  ParaAttrFields f;
  read_alignment(el, f);
  read_cjk_para(*this, el, f);
  read_drop_caps(*this, el, f);
  read_composition(el, f);
  f.rule_above = rule(el, "RuleAbove");
  f.rule_below = rule(el, "RuleBelow");
  f.tabs = list_of<attrs::TabStop>(el, "TabList", tab_of);
  read_lists(el, f);
  read_shading_and_border(*this, el, f);
  return attrs::ParaAttrs(std::move(f));
}

}  // namespace qv::idml
