#pragma once
// IDML's textual vocabulary and the document's values, both ways: style names and "Self" ids,
// enumeration values, units, layer colours, stroke styles, nested-style delimiters and the text of
// numbers. Every function is pure and total: a text it does not know gives the stated fallback
// (usually none, so the reader leaves the attribute unset). The _out functions invert the _in ones
// on the values those give.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "doc/attrs/enums.hpp"
#include "doc/attrs/values.hpp"
#include "doc/doc_settings.hpp"
#include "doc/items/item.hpp"
#include "doc/items/stroke.hpp"
#include "doc/items/text_frame_options.hpp"
#include "geom/corners.hpp"
#include "geom/units.hpp"

namespace qv::idml::names {

// (document name, IDML name) pairs of the built-in styles of one kind.
using StyleTable = std::span<const std::pair<std::string_view, std::string_view>>;
extern const StyleTable kParagraphStyles, kCharacterStyles, kObjectStyles, kTableStyles, kCellStyles;

std::string style_name_in(StyleTable table, std::string_view idml_name);
std::string style_name_out(StyleTable table, std::string_view name);
// "ParagraphStyle/Heads%3aChapter" for the kind "ParagraphStyle" and the name "Heads/Chapter".
std::string style_self(std::string_view kind, StyleTable table, std::string_view name);
// The escapes of a style's id ("%" as "%25", ":" as "%3a"), and back.
std::string escape_id(std::string_view id);
std::string unescape_id(std::string_view id);

std::optional<attrs::Position> position_in(std::string_view s);
std::optional<attrs::Align> align_in(std::string_view s);
std::optional<attrs::StartParagraph> start_para_in(std::string_view s);
std::optional<attrs::NumberStyle> numbering_format_in(std::string_view s);
attrs::NumberStyle note_style_in(std::string_view s);
std::optional<attrs::Digits> digits_in(std::string_view s);
std::string_view position_out(attrs::Position v);
std::string_view align_out(attrs::Align v);
std::string_view start_para_out(attrs::StartParagraph v);
std::string_view digits_out(attrs::Digits v);
AutoSize auto_size_in(std::string_view s);
WrapSide wrap_side_in(std::string_view s);
FirstBaseline first_baseline_in(std::string_view s);
Arrowhead arrow_in(std::string_view s);
CornerShape corner_in(std::string_view s);
int anchor_in(std::string_view s);  // a reference point 0 (top left) to 8 (bottom right)
// The reference edge of an anchored object's position: "TextFrame", "ColumnEdge", "PageMargins",
// "PageEdge"; everything else (line-based references too) is the anchor itself.
AnchorRelative anchor_rel_in(std::string_view s);
Unit unit_in(std::string_view s);

attrs::NestedUntil nested_until_in(std::string_view type, std::string_view value);
std::pair<std::string, std::string> nested_until_out(const attrs::NestedUntil& until);

// The boolean character attributes that switch one OpenType feature, with its tag, in the order
// IDML lists them (and features are applied on reading).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kOtfFeatures = {{
    {"OTFDiscretionaryLigature", "dlig"},
    {"OTFFraction", "frac"},
    {"OTFOrdinal", "ordn"},
    {"OTFSwash", "swsh"},
    {"OTFTitling", "titl"},
    {"OTFContextualAlternate", "calt"},
    {"OTFSlashedZero", "zero"},
    {"OTFProportionalMetrics", "palt"},
    {"OTFHVKana", "hkna"},
    {"OTFLocale", "locl"},
    {"OTFMark", "mark"},
    {"OTFHistorical", "hist"},
    {"OTFStylisticAlternate", "salt"},
    {"OTFJustificationAlternate", "jalt"},
    {"OTFRomanItalics", "ital"},
}};
// The IDML names of the leading models and character alignments, indexed by the enumeration value.
inline constexpr std::array<std::string_view, 5> kLeadingModels = {
    "LeadingModelRoman", "LeadingModelAkiBelow", "LeadingModelAkiAbove", "LeadingModelCenter", "LeadingModelCenterDown"};
inline constexpr std::array<std::string_view, 6> kCharacterAlignments = {
    "AlignBaseline", "AlignEmTop", "AlignEmCenter", "AlignEmBottom", "AlignIcfTop", "AlignIcfBottom"};

// IDML's BlendMode values, indexed by BlendMode::Value.
inline constexpr std::array<std::string_view, 16> kBlendModes = {
    "Normal",  "Darken",     "Multiply",   "ColorBurn", "Lighten", "Screen",     "ColorDodge", "Overlay",
    "SoftLight", "HardLight", "Difference", "Exclusion", "Hue",     "Saturation", "Color",      "Luminosity"};

std::optional<Rgb8> layer_color_in(std::string_view s);
// The colour a layer without a readable one takes: the sixteen named layer colours in turn, from
// Light Blue at 0 to Gold at 15, `index` taken modulo 16.
Rgb8 layer_palette(std::size_t index);
std::optional<std::string> layer_color_out(const Rgb8& rgb);
std::string toc_separator_in(std::string_view s);
// A list's number expression or separator: the document keeps IDML's caret codes in these (its
// list labels expand them), but a tab as the character itself, which the export writes as "^t".
// So "^t" becomes a tab and every other code, "^^" among them, stays as it stands.
std::string list_text_in(std::string_view s);
StrokeType stroke_type_in(std::string_view s);

// The IDML text of a number: to 9 decimals, whole values as integers, never an exponent; "0" for a
// value that is not finite.
std::string num(double v);
std::string pt(double x, double y);

}  // namespace qv::idml::names

namespace qv::idml::cjk {
std::optional<attrs::WarichuAlignment> warichu_align_in(std::string_view s);
std::optional<std::string> kenten_character(std::string_view s);
}  // namespace qv::idml::cjk

namespace qv::idml::arabic {
std::optional<attrs::DiacriticPosition> diacritic_in(std::string_view s);
}  // namespace qv::idml::arabic
