// The character attributes of an IDML style or style range, as a sparse set: what the element gives
// is set, everything else is inherited.
#include <array>
#include <cmath>
#include <string>

#include "base/utf8.hpp"
#include "doc/attrs/otf.hpp"
#include "idml/detail/attr_read.hpp"
#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using attrs::CharAttrFields;
using detail::count_of;
using detail::set_if;
using detail::trimmed_prop;

// IDML's value for an automatic underline or strike-through weight and offset.
constexpr double kAutomatic = -9000;

// Only a value that was read and understood reaches `f`; an absent or unrecognised one leaves its
// field empty, so the style's inheritance still applies.
void read_font(const xml::El& el, CharAttrFields& f) {
  if (const auto v = trimmed_prop(el, "AppliedFont")) {
    // The family is the text before the first tab: "Minion Pro\tBold" gives "Minion Pro". Without
    // a tab, find returns npos and substr keeps the whole text.
    const std::string family = v->substr(0, v->find('\t'));
    // An empty name or a bare "$ID/" names no font, so the family stays inherited rather than
    // being set to a blank one.
    if (!family.empty() && family != "$ID/") f.font_family = family;
  }
  set_if(f.font_style, el.prop("FontStyle"));
  set_if(f.size, el.num("PointSize"));
  // Three outcomes: "Auto" sets a default-constructed Leading, a readable number sets that many
  // points, and other text leaves the leading inherited.
  if (const auto v = trimmed_prop(el, "Leading")) {
    if (*v == "Auto") {
      f.leading = attrs::Leading{};
    } else if (const auto n = xml::read_number(*v)) {
      f.leading = attrs::Leading::points(*n);
    }
  }
  // Held apart from `f` so that the method can take precedence: the numeric KerningValue is looked
  // at only if KerningMethod is absent or not one of the names below.
  std::optional<attrs::Kerning> kerning;
  if (const auto v = trimmed_prop(el, "KerningMethod")) {
    const std::string_view method = detail::without_prefixes(*v, "$ID/");
    if (method == "None") kerning = attrs::Kerning{attrs::Kerning::Kind::none, 0};
    if (method == "Optical") kerning = attrs::Kerning{attrs::Kerning::Kind::optical, 0};
    if (method == "Metrics" || method == "Metrics - Roman Only") kerning = attrs::Kerning{};
  }
  if (!kerning) {
    // The bounds keep out NaN, infinities and magnitudes of 1e10 or more; such a value leaves the
    // kerning unset.
    if (const auto v = el.num("KerningValue"); v && std::isfinite(*v) && std::fabs(*v) < 1e10)
      kerning = attrs::Kerning::manual(*v);
  }
  f.kerning = kerning;
  set_if(f.tracking, el.num("Tracking"));
  // Scales arrive as percentages and are kept as ratios: 95 becomes 0.95.
  if (const auto v = el.num("HorizontalScale")) f.h_scale = *v / 100;
  if (const auto v = el.num("VerticalScale")) f.v_scale = *v / 100;
  set_if(f.baseline_shift, el.num("BaselineShift"));
  set_if(f.skew, el.num("Skew"));
}

void read_colour(Importer& im, const xml::El& el, CharAttrFields& f) {
  if (const auto v = trimmed_prop(el, "FillColor")) f.fill = im.swatch_ref(*v);
  if (const auto v = el.num("FillTint")) f.fill_tint = import::tint_in(*v);
  if (const auto v = trimmed_prop(el, "StrokeColor")) f.stroke = im.swatch_ref(*v);
  if (const auto v = el.num("StrokeTint")) f.stroke_tint = import::tint_in(*v);
  set_if(f.stroke_weight, el.num("StrokeWeight"));
  // The names are compared exactly, case included; an unlisted one sets nothing, which differs
  // from "Normal", an explicit value that overrides a style.
  if (const auto v = trimmed_prop(el, "Capitalization")) {
    if (*v == "Normal") f.capitalization = attrs::Capitalization::normal;
    if (*v == "AllCaps") f.capitalization = attrs::Capitalization::allCaps;
    if (*v == "SmallCaps") f.capitalization = attrs::Capitalization::smallCaps;
    if (*v == "CapToSmallCap") f.capitalization = attrs::Capitalization::openTypeAllSmallCaps;
  }
  if (const auto v = trimmed_prop(el, "Position")) set_if(f.position, names::position_in(*v));
}

// The underline ("Underline") or strike-through ("StrikeThru") line's colour, tint, weight and offset.
void read_line(Importer& im, const xml::El& el, std::string_view prefix, std::optional<std::string>& color,
               std::optional<float>& tint, std::optional<std::optional<double>>& weight,
               std::optional<std::optional<double>>& offset) {
  // The prefix completes each attribute name, so "StrikeThru" reads StrikeThruColor,
  // StrikeThruTint, StrikeThruWeight and StrikeThruOffset.
  const std::string p(prefix);
  // "Text Color" is stored as a set but empty string, so it never goes through the swatch lookup
  // and still differs from an unset colour.
  if (const auto v = trimmed_prop(el, p + "Color")) color = *v == "Text Color" ? std::string() : im.swatch_ref(*v);
  if (const auto v = el.num(p + "Tint")) tint = import::tint_in(*v);
  // IDML's automatic value sets the field to automatic: left unset, a style's weight or offset would
  // show through where the file asked for the font's own.
  const auto line_value = [](double v) { return v > kAutomatic ? std::optional<double>(v) : std::nullopt; };
  // Two levels of optional carry three states: outer empty is inherited, outer set with inner
  // empty is automatic, both set is a number. A weight of -9000 or below becomes automatic, while
  // 0.5 stays 0.5.
  if (const auto v = el.num(p + "Weight")) weight.emplace(line_value(*v));
  if (const auto v = el.num(p + "Offset")) offset.emplace(line_value(*v));
}

// Single features, the figure style and the stylistic sets all edit one list, which is stored once
// at the end.
void read_features(const xml::El& el, CharAttrFields& f) {
  std::vector<std::string> list;
  // Tracks whether the element gave a usable setting, since the list alone can't tell: a lone
  // feature given as false must still set the field, whatever the list then holds.
  bool any = false;
  for (const auto& [name, tag] : names::kOtfFeatures) {
    if (const auto on = el.boolean(name)) {
      otf::set(list, tag, *on);
      any = true;
    }
  }
  if (const auto v = trimmed_prop(el, "OTFFigureStyle")) {
    for (const otf::FigureStyle& style : otf::FIGURE_STYLES) {
      if (*v == style.name) {
        otf::set_figures(list, style.key);
        any = true;
      }
    }
  }
  // Being present is enough to set the field, even with 0. A fraction is cut, so 3.9 is passed on
  // as 3.
  if (const auto v = el.num("OTFStylisticSets")) {
    otf::set_stylistic_sets(list, count_of(v));
    any = true;
  }
  if (any) f.otf_features = std::move(list);
}

void read_cjk_chars(const xml::El& el, CharAttrFields& f) {
  // A negative aki is stored as a set field with no number inside, which overrides a style's aki;
  // an absent attribute leaves the field inherited. 0 is kept as a real amount.
  const auto aki = [&](std::optional<std::optional<double>>& field, std::string_view name) {
    if (const auto v = el.num(name)) field = *v >= 0 ? std::optional<double>(*v) : std::nullopt;
  };
  aki(f.leading_aki, "LeadingAki");
  aki(f.trailing_aki, "TrailingAki");
  // A percentage turned into a ratio and held within 0 to 1: 50 gives 0.5, 150 gives 1.
  if (const auto v = el.num("Tsume")) f.tsume = std::clamp(*v / 100, 0.0, 1.0);
  if (const auto v = el.num("Jidori")) f.jidori = count_of(std::clamp(*v, 0.0, 10000.0));
  // Neither is trimmed: a value with spaces around it is no IDML name.
  if (const auto v = el.prop("LeadingModel")) {
    // The index of the matching name is cast straight to the enum, so the table and the
    // enumerators must stay in the same order; reordering one alone would silently import the
    // wrong model.
    for (std::size_t i = 0; i < names::kLeadingModels.size(); ++i) {
      if (*v == names::kLeadingModels[i]) f.leading_model = attrs::LeadingModel(i);
    }
  }
  if (const auto v = el.prop("CharacterAlignment")) {
    // The same index-to-enum cast ties kCharacterAlignments to the order of CharacterAlignment.
    for (std::size_t i = 0; i < names::kCharacterAlignments.size(); ++i) {
      if (*v == names::kCharacterAlignments[i]) f.character_alignment = attrs::CharacterAlignment(i);
    }
  }
  set_if(f.glyph_form, el.prop("GlyphForm"));
  set_if(f.no_break, el.boolean("NoBreak"));
  set_if(f.tate_chu_yoko, el.boolean("Tatechuyoko"));
  set_if(f.tate_chu_yoko_x_offset, el.num("TatechuyokoXOffset"));
  set_if(f.tate_chu_yoko_y_offset, el.num("TatechuyokoYOffset"));
  set_if(f.warichu, el.boolean("Warichu"));
  // Raised to 2 before the fraction is cut: 1 becomes 2 and 3.7 becomes 3.
  if (const auto v = el.num("WarichuLines")) f.warichu_lines = count_of(std::max(*v, 2.0));
  set_if(f.warichu_size, el.num("WarichuSize"));
  set_if(f.warichu_line_spacing, el.num("WarichuLineSpacing"));
  if (const auto v = el.prop("WarichuAlignment")) set_if(f.warichu_alignment, cjk::warichu_align_in(*v));
  if (const auto v = el.num("WarichuCharsBeforeBreak")) f.warichu_chars_before_break = count_of(v);
  if (const auto v = el.num("WarichuCharsAfterBreak")) f.warichu_chars_after_break = count_of(v);
  // The flag decides: without it RubyString is ignored, and when it is false an empty string is
  // stored, which overrides a style's ruby instead of inheriting it.
  if (const auto flag = el.boolean("RubyFlag")) f.ruby = *flag ? el.prop("RubyString").value_or("") : std::string();
  // Any kind but the exact text "None" switches the marks on. The character comes from
  // KentenCustomCharacter for "Custom", otherwise from a lookup by kind, and stays inherited when
  // neither yields one.
  if (const auto kind = el.get("KentenKind")) {
    f.kenten = *kind != "None";
    if (*kind == "Custom") {
      set_if(f.kenten_character, el.prop("KentenCustomCharacter"));
    } else {
      set_if(f.kenten_character, cjk::kenten_character(*kind));
    }
  }
}

void read_direction(const Importer& im, const xml::El& el, CharAttrFields& f) {
  if (const auto v = trimmed_prop(el, "DigitsType")) set_if(f.digits, names::digits_in(*v));
  if (const auto v = trimmed_prop(el, "CharacterDirection")) {
    if (*v == "DefaultDirection") f.character_direction = attrs::CharacterDirection::default_;
    if (*v == "LeftToRightDirection") f.character_direction = attrs::CharacterDirection::leftToRight;
    if (*v == "RightToLeftDirection") f.character_direction = attrs::CharacterDirection::rightToLeft;
  }
  if (const auto v = trimmed_prop(el, "Kashidas")) {
    if (*v == "DefaultKashidas") f.allow_kashidas = true;
    if (*v == "KashidasOff") f.allow_kashidas = false;
  }
  if (const auto v = el.prop("DiacriticPosition")) set_if(f.diacritic_position, arabic::diacritic_in(*v));
  // Filtering before set_if turns an infinite or NaN offset into an absent one, so the field is
  // left inherited.
  set_if(f.diacritic_x_offset, detail::finite(el.num("XOffsetDiacritic")));
  set_if(f.diacritic_y_offset, detail::finite(el.num("YOffsetDiacritic")));
  set_if(f.positional_form, el.prop("PositionalForm"));

  // Each listed piece is translated through the importer's condition_names, which must be filled
  // before this runs: a piece not found there is dropped. If none is found the field stays unset,
  // so an empty list is never stored.
  if (const auto v = el.get("AppliedConditions")) {
    std::vector<std::string> names;
    detail::for_each_word(utf8::trim_white_space(*v), [&](std::string_view piece) {
      if (const auto it = im.condition_names.find(std::string(piece)); it != im.condition_names.end())
        names.push_back(it->second);
    });
    if (!names.empty()) f.conditions = std::move(names);
  }
  // "$ID/English: USA" is stored as "English: USA".
  if (const auto v = trimmed_prop(el, "AppliedLanguage")) f.language = std::string(detail::without_prefixes(*v, "$ID/"));
}

}  // namespace

// Starts from an empty field set and lets each reader fill its own fields. The readers neither
// read nor overwrite one another's fields, so a new one can be added anywhere before the return as
// long as that holds.
attrs::CharAttrs Importer::char_attrs(const xml::El& el) {
  CharAttrFields f;
  read_font(el, f);
  read_colour(*this, el, f);
  set_if(f.underline, el.boolean("Underline"));
  set_if(f.strikethrough, el.boolean("StrikeThru"));
  set_if(f.ligatures, el.boolean("Ligatures"));
  read_line(*this, el, "Underline", f.underline_color, f.underline_tint, f.underline_weight, f.underline_offset);
  read_line(*this, el, "StrikeThru", f.strikethrough_color, f.strikethrough_tint, f.strikethrough_weight,
            f.strikethrough_offset);
  read_features(el, f);
  read_cjk_chars(el, f);
  read_direction(*this, el, f);
  return attrs::CharAttrs(std::move(f));
}

}  // namespace qv::idml
