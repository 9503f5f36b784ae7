/*
 * Checks the translation between IDML spellings and the document's own values. Functions ending in
 * _in read IDML text, giving either nullopt or a fallback for words they do not know, and those
 * ending in _out write it. Where both directions exist, reading what was written has to give the
 * same value back, or a document would change by being exported and imported. The number writer
 * num is tested on its own, for it must give plain decimal text for any double.
 */
#include "idml/names.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::idml::names {
namespace {

TEST(IdmlNames, MapsStyleNamesAndIdsBothWays) {
  // One leading "$ID/" is removed and each ":" becomes "/". A bare "$ID" has no slash and stays,
  // and of two prefixes only the first goes.
  const std::pair<std::string_view, std::string_view> in[] = {
      {"$ID/[Basic Paragraph]", "[Basic Paragraph]"}, {"$ID", "$ID"}, {"A:B:C", "A/B/C"}, {"$ID/$ID/x", "$ID/x"}};
  for (const auto& [idml, doc] : in) EXPECT_EQ(style_name_in({}, idml), doc) << idml;
  // With a table, built-in styles whose names differ between the two sides are mapped through it.
  EXPECT_EQ(style_name_in(kParagraphStyles, "$ID/NormalParagraphStyle"), "[Basic Paragraph]");
  EXPECT_EQ(style_name_out(kCharacterStyles, "[None]"), "$ID/[No character style]");
  for (std::string_view name : {"[Basic Paragraph]", "[No Paragraph Style]", "Heads/Chapter", "50%/Off", "Body"}) {
    EXPECT_EQ(style_name_in(kParagraphStyles, style_name_out(kParagraphStyles, name)), name) << name;
  }
  EXPECT_EQ(style_self("ParagraphStyle", kParagraphStyles, "[Basic Paragraph]"), "ParagraphStyle/$ID/NormalParagraphStyle");
  EXPECT_EQ(style_self("ParagraphStyle", kParagraphStyles, "Heads/Chapter"), "ParagraphStyle/Heads%3aChapter");
  // The name first becomes "50%:Off", then "%" is written as "%25" and ":" as "%3a". The "%" of
  // the new "%3a" must not be escaped again, or the id would contain "%253a".
  EXPECT_EQ(style_self("CharacterStyle", kCharacterStyles, "50%/Off"), "CharacterStyle/50%25%3aOff");
  // Unescaping is a single pass: "%25" yields "%", and the "3a" after it stays text. A second pass
  // would turn it into a colon.
  EXPECT_EQ(unescape_id("A%253aB"), "A%3aB");
  EXPECT_EQ(unescape_id("Heads%3aChapter%3AX%25"), "Heads:Chapter:X%");
}

TEST(IdmlNames, ReadsEnumerationsWithTheirFallbacks) {
  EXPECT_EQ(position_in("OTNumerator"), attrs::Position::otNumerator);
  // Spelling is matched by case too, and an unknown position is nullopt, not the normal one.
  EXPECT_EQ(position_in("normal"), std::nullopt);
  EXPECT_EQ(align_in("ToBindingSide"), attrs::Align::towardsSpine);
  EXPECT_EQ(start_para_in("NextOddPage"), attrs::StartParagraph::nextOddPage);
  // Spaces around the commas do not matter; the sample itself has to be a known one, so "9, 10"
  // below gives nullopt.
  EXPECT_EQ(numbering_format_in(" i , ii, iii"), attrs::NumberStyle::lowerRoman);
  EXPECT_EQ(numbering_format_in("001, 002"), attrs::NumberStyle::arabicThreeDigits);
  EXPECT_EQ(numbering_format_in("9, 10"), std::nullopt);
  EXPECT_EQ(note_style_in("Asterisks"), attrs::NumberStyle::symbols);
  EXPECT_EQ(note_style_in("Other"), attrs::NumberStyle::arabic);
  EXPECT_EQ(digits_in("FarsiDigits"), attrs::Digits::farsi);
  EXPECT_EQ(auto_size_in("WidthOnly"), AutoSize::widthOnly);
  EXPECT_EQ(auto_size_in(""), AutoSize::off);
  EXPECT_EQ(wrap_side_in("LargestArea"), WrapSide::largestArea);
  EXPECT_EQ(first_baseline_in("LeadingOffset"), FirstBaseline::leading);
  EXPECT_EQ(first_baseline_in("Ascent"), FirstBaseline::ascent);
  EXPECT_EQ(arrow_in("BarArrowHead"), Arrowhead::bar);
  EXPECT_EQ(arrow_in("None"), Arrowhead::none);
  EXPECT_EQ(corner_in("FancyCorner"), CornerShape::fancy);
  EXPECT_EQ(anchor_in("BottomRightAnchor"), 8);
  EXPECT_EQ(anchor_in("CenterAnchor"), 4);
  // The name for the q unit is "U". "Q" is not a known name and falls back to points.
  EXPECT_EQ(unit_in("U"), Unit::q);
  EXPECT_EQ(unit_in("Q"), Unit::points);
  EXPECT_EQ(unit_in("Ciceros"), Unit::ciceros);
  EXPECT_EQ(cjk::warichu_align_in("CenterJustify"), attrs::WarichuAlignment::justify);
  // An empty string is a known answer, no mark at all, and differs from the nullopt for an unknown
  // name.
  EXPECT_EQ(cjk::kenten_character("None"), "");
  EXPECT_EQ(cjk::kenten_character("KentenFisheye"), "\u25C9");
  EXPECT_EQ(cjk::kenten_character("x"), std::nullopt);
  EXPECT_EQ(arabic::diacritic_in(" LoosePosition "), attrs::DiacriticPosition::loose);
}

TEST(IdmlNames, ReadsDelimitersSeparatorsColoursAndStrokes) {
  // The type decides how the value is read. A string is a set of delimiter characters, so its
  // spaces count; an enumeration is a word, trimmed first, with words as the fallback.
  EXPECT_EQ(nested_until_in("string", " , "), attrs::NestedUntil::any_of(" , "));
  EXPECT_EQ(nested_until_in("enumeration", " Tabs ").kind, attrs::NestedUntil::Kind::tab);
  EXPECT_EQ(nested_until_in("enumeration", "Nonsense").kind, attrs::NestedUntil::Kind::words);
  // Relies on the kinds being numbered without gaps up to dropcap. A kind added after it would not
  // be covered.
  for (int k = 0; k <= static_cast<int>(attrs::NestedUntil::Kind::dropcap); ++k) {
    const attrs::NestedUntil u{static_cast<attrs::NestedUntil::Kind>(k), {}};
    const auto [type, value] = nested_until_out(u);
    EXPECT_EQ(nested_until_in(type, value), u) << value;
  }
  EXPECT_EQ(nested_until_out(attrs::NestedUntil::any_of("ab")), (std::pair<std::string, std::string>{"string", "ab"}));
  // "^t" and "^y" both become a tab and "^^" a single caret. An unknown code or a caret at the end
  // is kept as it stands.
  const std::pair<std::string_view, std::string_view> toc[] = {{"^t", "\t"}, {"a^^b", "a^b"}, {"a^", "a^"}, {"^p", "^p"}, {"^y.", "\t."}};
  for (const auto& [in, out] : toc) EXPECT_EQ(toc_separator_in(in), out) << in;
  EXPECT_EQ(layer_color_in("Light Blue"), std::nullopt);
  EXPECT_EQ(layer_color_in("LightBlue"), (Rgb8{43, 155, 255}));
  EXPECT_EQ(layer_color_out(Rgb8{0, 84, 0}), "DarkGreen");
  EXPECT_EQ(layer_color_out(Rgb8{1, 2, 3}), std::nullopt);
  using K = StrokeType::Kind;
  // An unknown name under "$ID/" falls back to solid, while one without that prefix is taken as a
  // style of the document and kept by name.
  const std::pair<std::string_view, K> strokes[] = {
      {"StrokeStyle/$ID/Canned Dashed 3x2", K::dashed}, {"StrokeStyle/$ID/Japanese Dots", K::dotted},
      {"StrokeStyle/$ID/ThickThin", K::thickThin},      {"StrokeStyle/$ID/Right Slant Hash", K::hashed},
      {"StrokeStyle/$ID/Solid", K::solid},              {"StrokeStyle/$ID/White Diamond", K::solid},
      {"StripedStrokeStyle/Bands", K::style},           {"DashedStrokeStyle/My dash", K::style}};
  // The variant's index is read as a Kind, so its alternatives must stand in the order of that
  // enumeration.
  for (const auto& [in, kind] : strokes) EXPECT_EQ(static_cast<K>(stroke_type_in(in).value.index()), kind) << in;
  EXPECT_EQ(std::get<StrokeType::Style>(stroke_type_in("StripedStrokeStyle/Bands").value).name, "Bands");
}

TEST(IdmlNames, WritesNumbersAsIdmlDoes) {
  // Noise such as 4e-10 is rounded away, along with a minus sign that would leave "-0". Large
  // values are written without an exponent, as their shortest digits padded with zeros: the
  // largest double is 17 digits and 292 zeros. Infinity and NaN become "0".
  const std::pair<double, std::string> cases[] = {
      {1.0000000004, "1"},
      {0.0000000004, "0"},
      {-0.0000000004, "0"},
      {-0.0, "0"},
      {12.5, "12.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {0.000123, "0.000123"},
      {123456.789, "123456.789"},
      {1.5e15, "1500000000000000"},
      {1e16 + 2, "10000000000000002"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0')},
      {1e15, "1000000000000000"},
      {9007199254740993.0, "9007199254740992"},  // 2^53 + 1 is not a double; its neighbour is whole
      {std::numeric_limits<double>::infinity(), "0"},
      {std::nan(""), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(num(v), want) << v;
  // Past 2^53 nothing is scaled, so 1e300 does not overflow to "inf".
  EXPECT_EQ(num(1e300), "1" + std::string(300, '0'));
  EXPECT_EQ(num(-1e300), "-1" + std::string(300, '0'));
  EXPECT_EQ(pt(1.5, -2), "1.5 -2");
}

TEST(IdmlNames, WritesTheEnumerationsItReads) {
  // These loops need each enumeration to run from 0 without gaps and the enumerator named in the
  // condition to be the last.
  for (std::uint8_t v = 0; v <= std::uint8_t(attrs::Position::otDenominator); ++v)
    EXPECT_EQ(position_in(position_out(attrs::Position(v))), attrs::Position(v)) << int(v);
  for (std::uint8_t v = 0; v <= std::uint8_t(attrs::Align::awayFromSpine); ++v)
    EXPECT_EQ(align_in(align_out(attrs::Align(v))), attrs::Align(v)) << int(v);
  for (std::uint8_t v = 0; v <= std::uint8_t(attrs::StartParagraph::nextEvenPage); ++v)
    EXPECT_EQ(start_para_in(start_para_out(attrs::StartParagraph(v))), attrs::StartParagraph(v)) << int(v);
  for (std::uint8_t v = 0; v <= std::uint8_t(attrs::Digits::native); ++v)
    EXPECT_EQ(digits_in(digits_out(attrs::Digits(v))), attrs::Digits(v)) << int(v);
  // Pins one actual spelling, since the loops would also pass if a wrong word were used in both
  // directions.
  EXPECT_EQ(align_out(attrs::Align::towardsSpine), "ToBindingSide");
}

}  // namespace
}  // namespace qv::idml::names
