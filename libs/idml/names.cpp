/*
 * Translates between the strings found in IDML and the document's own values by scanning small
 * constant tables. Most readers hand a table to lookup, which wants an exact, case-sensitive
 * match, and then either pass on the empty result or put a default in its place. The writers for
 * position, alignment, paragraph start and digits run the same tables backwards through
 * reverse_lookup, so one edit to a table changes both directions. Style names, caret codes, stroke
 * types and numbers follow rules of their own, written out as string code. The only shared state
 * is constant tables, so calls can come in any order.
 */
#include "idml/names.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"

namespace qv::idml {
namespace {

// One row of a translation table. The text is a view and owns nothing; the rows here point at
// string literals, which live as long as the program, so views handed out by reverse_lookup stay
// valid.
template <typename T>
struct Entry {
  std::string_view text;
  T value;
};

// A linear scan in which the first equal text wins. The value comes back as a copy, and an empty
// optional means "not in the table", which lets a caller tell an unknown text from a real value
// that happens to be zero or empty.
template <typename T, std::size_t N>
std::optional<T> lookup(const Entry<T> (&table)[N], std::string_view s) {
  for (const auto& e : table) {
    if (e.text == s) return e.value;
  }
  return std::nullopt;
}

// The text of `value` in `table`: the first entry holding it, so a table read in both ways keeps one
// list of names.
template <typename T, std::size_t N>
std::string_view reverse_lookup(const Entry<T> (&table)[N], T value) {
  for (const auto& e : table) {
    if (e.value == value) return e.text;
  }
  // The first row doubles as the fallback for a value the table lacks, so the order of a two-way
  // table matters: "Normal", "LeftAlign", "Anywhere" and "DefaultDigits" have to stay in front.
  return table[0].text;
}

// Replaces each occurrence in one pass from left to right, building a new string. The search
// resumes after the match in the source, so inserted text is not searched again: "%" to "%25" ends
// although the new text holds a "%". `from` must not be empty, since the position would then never
// advance.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t p = 0;
  for (std::size_t at; (at = s.find(from, p)) != std::string::npos; p = at + from.size()) {
    out.append(s, p, at - p);
    out += to;
  }
  out.append(s, p);
  s = std::move(out);
}

std::string_view trim(std::string_view s) { return utf8::trim_white_space(s); }

// Built-in styles need a table because the general rule of dropping "$ID/" would not give the
// document's name: "$ID/NormalParagraphStyle" would come out as "NormalParagraphStyle" instead of
// "[Basic Paragraph]".
constexpr std::pair<std::string_view, std::string_view> kParagraph[] = {
    {"[No Paragraph Style]", "$ID/[No paragraph style]"}, {"[Basic Paragraph]", "$ID/NormalParagraphStyle"}};
constexpr std::pair<std::string_view, std::string_view> kCharacter[] = {{"[None]", "$ID/[No character style]"}};
constexpr std::pair<std::string_view, std::string_view> kObject[] = {
    {"[None]", "$ID/[None]"},
    {"[Basic Graphics Frame]", "$ID/[Normal Graphics Frame]"},
    {"[Basic Text Frame]", "$ID/[Normal Text Frame]"}};
constexpr std::pair<std::string_view, std::string_view> kTable[] = {{"[Basic Table]", "$ID/[Basic Table]"},
                                                                   {"[No table style]", "$ID/[No table style]"}};
constexpr std::pair<std::string_view, std::string_view> kCell[] = {{"[None]", "$ID/[None]"}};

struct LayerColor {
  std::string_view name;
  Rgb8 rgb;
};
// The order is part of the behaviour, because layer_palette indexes this table by position. The
// colours are all different, so layer_color_out finds one name for each, and that name reads back
// to the same colour.
constexpr LayerColor kLayerColors[] = {
    {"Light Blue", {43, 155, 255}}, {"Red", {255, 0, 0}},       {"Green", {79, 255, 79}},
    {"Blue", {0, 0, 255}},          {"Yellow", {255, 255, 79}}, {"Magenta", {255, 79, 255}},
    {"Cyan", {0, 255, 255}},        {"Gray", {128, 128, 128}},  {"Black", {0, 0, 0}},
    {"Orange", {255, 102, 0}},      {"Dark Green", {0, 84, 0}}, {"Teal", {0, 153, 153}},
    {"Tan", {204, 153, 102}},       {"Brown", {153, 51, 0}},    {"Violet", {153, 51, 255}},
    {"Gold", {255, 153, 0}},
};

// Layer colour names are stored with spaces for legibility but compared and written without them:
// "Dark Green" becomes "DarkGreen".
std::string without_spaces(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace

namespace names {

// Spans over the constant arrays above, cheap to pass by value. The `extern` declarations in the
// header give them external linkage; a const at namespace scope would otherwise be private to this
// source file.
const StyleTable kParagraphStyles{kParagraph}, kCharacterStyles{kCharacter}, kObjectStyles{kObject},
    kTableStyles{kTable}, kCellStyles{kCell};

// Tries the built-in pairs first, then applies the general rule: drop a leading "$ID/" and turn
// the group separator ":" into "/". "Heads:Chapter" becomes "Heads/Chapter". Only a plain ":" is
// recognised, so an id that still carries "%3a" has to go through unescape_id beforehand.
std::string style_name_in(StyleTable table, std::string_view idml_name) {
  for (const auto& [doc, idml] : table) {
    if (idml == idml_name) return std::string(doc);
  }
  std::string out(idml_name.starts_with("$ID/") ? idml_name.substr(4) : idml_name);
  for (char& c : out) {
    if (c == ':') c = '/';
  }
  return out;
}

// The built-in pairs have to be tried before the separators are changed, as their IDML names
// contain a "/" that must survive. A removed "$ID/" prefix is not put back for names outside the
// table.
std::string style_name_out(StyleTable table, std::string_view name) {
  for (const auto& [doc, idml] : table) {
    if (doc == name) return std::string(idml);
  }
  std::string out(name);
  for (char& c : out) {
    if (c == '/') c = ':';
  }
  return out;
}

// The name is mapped first and escaped second, so the ":" that style_name_out produces is escaped
// too. The slash after the kind and those inside a built-in name stay plain: "[Basic Paragraph]"
// gives "ParagraphStyle/$ID/NormalParagraphStyle".
std::string style_self(std::string_view kind, StyleTable table, std::string_view name) {
  return std::string(kind) + "/" + escape_id(style_name_out(table, name));
}

std::string escape_id(std::string_view id) {
  std::string out(id);
  // "%" has to go first. If ":" were replaced before it, the "%" of the new "%3a" would be escaped
  // again and "a:b" would end as "a%253ab".
  replace_all(out, "%", "%25");
  replace_all(out, ":", "%3a");
  return out;
}

std::string unescape_id(std::string_view id) {
  std::string out(id);
  replace_all(out, "%3a", ":");
  replace_all(out, "%3A", ":");
  // "%25" has to come last, the reverse of escape_id. The id "%253a" stands for the literal text
  // "%3a"; decoding "%25" earlier would create a "%3a" that the other steps then turn into ":".
  replace_all(out, "%25", "%");
  return out;
}

// Read in both directions, so each value appears once and "Normal", in front, is also what
// position_out gives for a value not listed.
constexpr Entry<attrs::Position> kPositions[] = {{"Normal", attrs::Position::normal},
                                                 {"Superscript", attrs::Position::superscript},
                                                 {"Subscript", attrs::Position::subscript},
                                                 {"OTSuperscript", attrs::Position::otSuperscript},
                                                 {"OTSubscript", attrs::Position::otSubscript},
                                                 {"OTNumerator", attrs::Position::otNumerator},
                                                 {"OTDenominator", attrs::Position::otDenominator}};

std::optional<attrs::Position> position_in(std::string_view s) {
  return lookup(kPositions, s);
}
std::string_view position_out(attrs::Position v) {
  return reverse_lookup(kPositions, v);
}

constexpr Entry<attrs::Align> kAligns[] = {{"LeftAlign", attrs::Align::left},
                                           {"CenterAlign", attrs::Align::center},
                                           {"RightAlign", attrs::Align::right},
                                           {"LeftJustified", attrs::Align::leftJustified},
                                           {"CenterJustified", attrs::Align::centerJustified},
                                           {"RightJustified", attrs::Align::rightJustified},
                                           {"FullyJustified", attrs::Align::fullyJustified},
                                           {"ToBindingSide", attrs::Align::towardsSpine},
                                           {"AwayFromBindingSide", attrs::Align::awayFromSpine}};

std::optional<attrs::Align> align_in(std::string_view s) {
  return lookup(kAligns, s);
}
std::string_view align_out(attrs::Align v) {
  return reverse_lookup(kAligns, v);
}

constexpr Entry<attrs::StartParagraph> kStartParagraphs[] = {
    {"Anywhere", attrs::StartParagraph::anywhere},
    {"NextColumn", attrs::StartParagraph::nextColumn},
    {"NextFrame", attrs::StartParagraph::nextFrame},
    {"NextPage", attrs::StartParagraph::nextPage},
    {"NextOddPage", attrs::StartParagraph::nextOddPage},
    {"NextEvenPage", attrs::StartParagraph::nextEvenPage}};

std::optional<attrs::StartParagraph> start_para_in(std::string_view s) {
  return lookup(kStartParagraphs, s);
}
std::string_view start_para_out(attrs::StartParagraph v) {
  return reverse_lookup(kStartParagraphs, v);
}

std::optional<attrs::NumberStyle> numbering_format_in(std::string_view s) {
  using N = attrs::NumberStyle;
  static constexpr Entry<N> kMap[] = {{"1", N::arabic},           {"I", N::upperRoman},
                                      {"i", N::lowerRoman},       {"A", N::upperLetters},
                                      {"a", N::lowerLetters},     {"01", N::arabicLeadingZero},
                                      {"001", N::arabicThreeDigits}, {"0001", N::arabicFourDigits}};
  // The format is recognised by its first sample alone: "01, 02, 03, 04..." is cut at the comma to
  // "01", giving arabicLeadingZero. Without a comma, find returns npos and substr keeps the whole
  // text. An empty text matches no row and gives no value.
  return lookup(kMap, trim(s.substr(0, s.find(','))));
}

// Unlike numbering_format_in this always yields a style, with plain arabic for a text not listed.
// "Symbols" and "Asterisks" both become symbols, so the difference between them is not kept.
attrs::NumberStyle note_style_in(std::string_view s) {
  using N = attrs::NumberStyle;
  static constexpr Entry<N> kMap[] = {
      {"UpperRoman", N::upperRoman},           {"LowerRoman", N::lowerRoman},
      {"UpperLetters", N::upperLetters},       {"LowerLetters", N::lowerLetters},
      {"SingleLeadingZeros", N::arabicLeadingZero}, {"DoubleLeadingZeros", N::arabicThreeDigits},
      {"TripleLeadingZeros", N::arabicFourDigits},  {"Symbols", N::symbols},
      {"Asterisks", N::symbols}};
  return lookup(kMap, s).value_or(N::arabic);
}

constexpr Entry<attrs::Digits> kDigits[] = {{"DefaultDigits", attrs::Digits::default_}, {"ArabicDigits", attrs::Digits::arabic},
                                      {"HindiDigits", attrs::Digits::hindi},      {"FarsiDigits", attrs::Digits::farsi},
                                      {"NativeDigits", attrs::Digits::native}};

std::optional<attrs::Digits> digits_in(std::string_view s) { return lookup(kDigits, s); }
std::string_view digits_out(attrs::Digits v) { return reverse_lookup(kDigits, v); }

// There is no row for the off state: the fallback covers it along with every unknown text. The
// wrap side, first baseline, arrowhead and corner readers below treat their default value the same
// way.
AutoSize auto_size_in(std::string_view s) {
  static constexpr Entry<AutoSize> kMap[] = {{"HeightOnly", AutoSize::heightOnly},
                                             {"WidthOnly", AutoSize::widthOnly},
                                             {"HeightAndWidth", AutoSize::heightAndWidth},
                                             {"HeightAndWidthProportionally", AutoSize::heightAndWidthProportionally}};
  return lookup(kMap, s).value_or(AutoSize::off);
}

WrapSide wrap_side_in(std::string_view s) {
  static constexpr Entry<WrapSide> kMap[] = {{"RightSide", WrapSide::rightSide},
                                             {"LeftSide", WrapSide::leftSide},
                                             {"SideTowardsSpine", WrapSide::towardsSpine},
                                             {"SideAwayFromSpine", WrapSide::awayFromSpine},
                                             {"LargestArea", WrapSide::largestArea}};
  return lookup(kMap, s).value_or(WrapSide::bothSides);
}

FirstBaseline first_baseline_in(std::string_view s) {
  static constexpr Entry<FirstBaseline> kMap[] = {{"CapHeight", FirstBaseline::capHeight},
                                                  {"LeadingOffset", FirstBaseline::leading},
                                                  {"XHeight", FirstBaseline::xHeight},
                                                  {"FixedHeight", FirstBaseline::fixed},
                                                  {"EmboxHeight", FirstBaseline::emboxHeight}};
  return lookup(kMap, s).value_or(FirstBaseline::ascent);
}

Arrowhead arrow_in(std::string_view s) {
  using A = Arrowhead;
  static constexpr Entry<A> kMap[] = {
      {"SimpleWideArrowHead", A::simpleWide}, {"SimpleArrowHead", A::simple},
      {"TriangleArrowHead", A::triangle},     {"TriangleWideArrowHead", A::triangleWide},
      {"BarbedArrowHead", A::barbed},         {"CurvedArrowHead", A::curved},
      {"CircleArrowHead", A::circle},         {"CircleSolidArrowHead", A::circleSolid},
      {"SquareArrowHead", A::square},         {"SquareSolidArrowHead", A::squareSolid},
      {"BarArrowHead", A::bar}};
  return lookup(kMap, s).value_or(A::none);
}

CornerShape corner_in(std::string_view s) {
  using C = CornerShape;
  static constexpr Entry<C> kMap[] = {{"RoundedCorner", C::rounded},
                                      {"InverseRoundedCorner", C::inverseRounded},
                                      {"InsetCorner", C::inset},
                                      {"BevelCorner", C::bevel},
                                      {"FancyCorner", C::fancy}};
  return lookup(kMap, s).value_or(C::none);
}

// The points are numbered row by row, three to a row, so row is value / 3 and column is value % 3:
// "BottomCenterAnchor" is 7, row 2, column 1. The centre, 4, is left out of the table because it
// is also the answer for an unknown text.
int anchor_in(std::string_view s) {
  static constexpr Entry<int> kMap[] = {{"TopLeftAnchor", 0},     {"TopCenterAnchor", 1},    {"TopRightAnchor", 2},
                                        {"LeftCenterAnchor", 3},  {"RightCenterAnchor", 5}, {"BottomLeftAnchor", 6},
                                        {"BottomCenterAnchor", 7}, {"BottomRightAnchor", 8}};
  return lookup(kMap, s).value_or(4);
}

AnchorRelative anchor_rel_in(std::string_view s) {
  static constexpr Entry<AnchorRelative> kMap[] = {{"TextFrame", AnchorRelative::textFrame},
                                                   {"ColumnEdge", AnchorRelative::columnEdge},
                                                   {"PageMargins", AnchorRelative::pageMargin},
                                                   {"PageEdge", AnchorRelative::pageEdge}};
  return lookup(kMap, s).value_or(AnchorRelative::anchor);
}

// Points are the fallback, so a unit name that is not listed is read as points rather than
// reported.
Unit unit_in(std::string_view s) {
  static constexpr Entry<Unit> kMap[] = {
      {"Picas", Unit::picas},           {"Inches", Unit::inches},           {"InchesDecimal", Unit::inchesDecimal},
      {"Millimeters", Unit::millimeters}, {"Centimeters", Unit::centimeters}, {"Ciceros", Unit::ciceros},
      {"Agates", Unit::agates},         {"Pixels", Unit::pixels},           {"U", Unit::q},
      {"Ha", Unit::ha}};
  return lookup(kMap, s).value_or(Unit::points);
}

using Until = attrs::NestedUntil::Kind;
// Used in both directions. Delimiters given as literal characters have no row here; both functions
// below deal with them before they reach the table.
constexpr Entry<Until> kUntil[] = {{"Sentence", Until::sentences},   {"AnyWord", Until::words},
                                   {"AnyCharacter", Until::characters}, {"Letters", Until::letters},
                                   {"Digits", Until::digits},         {"Tabs", Until::tab},
                                   {"ForcedLineBreak", Until::forcedLineBreak}, {"EmSpaces", Until::emSpace},
                                   {"EnSpaces", Until::enSpace},      {"Dropcap", Until::dropcap}};

attrs::NestedUntil nested_until_in(std::string_view type, std::string_view value) {
  // The literal characters are passed on untrimmed, because a space can itself be the delimiter.
  // Only the enumeration names below are trimmed, with words standing in for an unknown one.
  if (type == "string") return attrs::NestedUntil::any_of(std::string(value));
  return {lookup(kUntil, trim(value)).value_or(Until::words), {}};
}

std::pair<std::string, std::string> nested_until_out(const attrs::NestedUntil& until) {
  if (until.kind == Until::chars) return {"string", until.chars};
  for (const auto& e : kUntil) {
    if (e.value == until.kind) return {"enumeration", std::string(e.text)};
  }
  // Agrees with the reader's fallback: "AnyWord" is read back as words.
  return {"enumeration", "AnyWord"};
}

std::optional<Rgb8> layer_color_in(std::string_view s) {
  for (const auto& c : kLayerColors) {
    // Spaces are removed from the table's name only, not from the input, so "LightBlue" matches
    // while "Light Blue" does not.
    if (without_spaces(c.name) == s) return c.rgb;
  }
  return std::nullopt;
}

// The modulo keeps any index inside the table: 17 % 16 is 1, which gives Red.
Rgb8 layer_palette(std::size_t index) { return kLayerColors[index % std::size(kLayerColors)].rgb; }

std::optional<std::string> layer_color_out(const Rgb8& rgb) {
  for (const auto& c : kLayerColors) {
    if (c.rgb == rgb) return without_spaces(c.name);
  }
  return std::nullopt;
}

// Expands caret codes: "^t" and "^y" become a tab, "^^" a single caret, and an unknown code is
// kept with its caret. "a^yb" becomes "a", a tab and "b".
std::string toc_separator_in(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A caret at the very end has no code after it and is kept as text. This test also guards the
    // read of the next character below.
    if (s[i] != '^' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    // Moving past the code character here stops it from starting another code: in "^^t" the second
    // caret is used up, so the result is "^t" and not a caret and a tab.
    const char n = s[++i];
    if (n == 't' || n == 'y') out += '\t';
    else if (n == '^') out += '^';
    else {
      out += '^';
      out += n;
    }
  }
  return out;
}

std::string list_text_in(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '^' && i + 1 < s.size()) {
      if (s[i + 1] == 't') {
        out += '\t';
      } else {
        // Both characters of the code are copied and skipped together. In "^^t" the pair "^^" is
        // taken whole and the "t" follows as plain text; going on one character at a time would
        // see "^t" and wrongly insert a tab.
        out += s.substr(i, 2);
      }
      ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Styles defined in the document are recognised by prefix and keep their name; anything else is
// matched against the built-in types by a normalised form of its last path segment.
StrokeType stroke_type_in(std::string_view s) {
  using K = StrokeType::Kind;
  // The prefixes are tested before the text is cut at its last slash, so a style name that
  // contains a slash is kept whole. 19 is the length of "StripedStrokeStyle/".
  if (s.starts_with("StripedStrokeStyle/")) return StrokeType::Style{std::string(s.substr(19))};
  for (std::string_view prefix : {"DashedStrokeStyle/", "DottedStrokeStyle/", "CustomStrokeStyle/"}) {
    if (s.starts_with(prefix)) return StrokeType::Style{std::string(s.substr(prefix.size()))};
  }
  const auto slash = s.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
  // The key drops spaces and hyphens and lowers ASCII letters only, independent of the locale, so
  // spelling variants meet: "StrokeStyle/$ID/Thick - Thin" becomes "thickthin". The names compared
  // below must be written in this form, or they can never match.
  std::string key;
  for (char c : last) {
    if (c == ' ' || c == '-') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (std::string_view d : {"dashed", "dashed(3and2)", "dashed(4and4)", "canneddashed3x2", "canneddashed4x4"}) {
    if (key == d) return StrokeType::Dashed{};
  }
  for (std::string_view d : {"dotted", "canneddotted", "japanesedots"}) {
    if (key == d) return StrokeType::Plain<K::dotted>{};
  }
  for (std::string_view d : {"straighthash", "leftslanthash", "rightslanthash"}) {
    if (key == d) return StrokeType::Plain<K::hashed>{};
  }
  if (key == "thickthin") return StrokeType::Plain<K::thickThin>{};
  if (key == "thinthick") return StrokeType::Plain<K::thinThick>{};
  if (key == "thinthin") return StrokeType::Plain<K::thinThin>{};
  if (key == "thickthick") return StrokeType::Plain<K::thickThick>{};
  if (key == "thinthickthin") return StrokeType::Plain<K::thinThickThin>{};
  if (key == "thickthinthick") return StrokeType::Plain<K::thickThinThick>{};
  if (key == "wavy") return StrokeType::Plain<K::wavy>{};
  // Solid stands for the solid stroke itself, for an empty text and for a name not recognised
  // above.
  return StrokeType::Plain<K::solid>{};
}

std::string num(double v) {
  // Infinity and NaN have to leave here, since the integer cast and the digit handling below both
  // need a finite value.
  if (!std::isfinite(v)) return "0";
  // From 2^53 up every double is whole, and scaling by 1e9 could overflow to infinity.
  if (std::fabs(v) < 9007199254740992.0) {
    // Rounds to nine decimals, with copysign making negative values mirror positive ones:
    // 0.1234567891 scales to 123456789.1, is cut to 123456789 and ends as 0.123456789. The
    // constant is the largest double below 0.5; adding 0.5 itself would lift a scaled value just
    // under a half up to 1.
    v = std::trunc(v * 1e9 + std::copysign(0.49999999999999994, v)) / 1e9;
  }
  char buf[400];
  // The limit keeps the cast well inside the range of long long. This branch also turns a negative
  // zero, left by rounding something like -1e-12, into "0" rather than "-0".
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, r.ptr);
  }
  // The shortest digits that read back as the same double, placed without an exponent (the fixed
  // form of to_chars would give every digit of the binary value instead: 1e300 as 301 digits of
  // which most are not zeros).
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = sci.find('e');
  std::string digits;
  // Collects the significant digits without sign or point: "-1.25e+01" gives "125". The sign is
  // added again below and the point is placed from the exponent.
  for (char c : sci.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exp = 0;
  // from_chars accepts a leading minus but no plus, so a "+" must be skipped: "e+01" is read from
  // "01", "e-09" from "-09".
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  std::string out = v < 0 ? "-" : "";
  const int point = exp + 1;  // digits before the decimal point
  // Three cases by where the point falls. Before the digits: 1e-09 has exponent -9 and point -8,
  // so eight zeros follow "0." and the result is 0.000000001. After them: 1.5e+300 has point 301
  // and two digits, so 299 zeros are added. Among them: 1.25e+01 has point 2 and splits into
  // "12.5".
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string pt(double x, double y) { return num(x) + " " + num(y); }

}  // namespace names

namespace cjk {

// Several spellings share one value: the plain and "Align" forms mean the same, and all five
// justify names become justify, so which kind of justification was asked for is not kept. An
// unknown text gives no value.
std::optional<attrs::WarichuAlignment> warichu_align_in(std::string_view s) {
  using W = attrs::WarichuAlignment;
  static constexpr Entry<W> kMap[] = {
      {"Auto", W::auto_},          {"Left", W::left},          {"LeftAlign", W::left},
      {"Center", W::center},       {"CenterAlign", W::center}, {"Right", W::right},
      {"RightAlign", W::right},    {"Justify", W::justify},    {"FullJustify", W::justify},
      {"LeftJustify", W::justify}, {"CenterJustify", W::justify}, {"RightJustify", W::justify}};
  return lookup(kMap, s);
}

std::optional<std::string> kenten_character(std::string_view s) {
  static constexpr Entry<std::string_view> kMap[] = {
      {"None", ""},
      {"KentenSesameDot", "\uFE45"},
      {"KentenWhiteSesameDot", "\uFE46"},
      {"KentenBlackCircle", "\u25CF"},
      {"KentenWhiteCircle", "\u25CB"},
      {"KentenBlackTriangle", "\u25B2"},
      {"KentenWhiteTriangle", "\u25B3"},
      {"KentenBlackBullseye", "\u25C9"},
      {"KentenWhiteBullseye", "\u25CE"},
      {"KentenFisheye", "\u25C9"}};
  // Tests whether a row was found, not whether its text is empty. "None" therefore gives a present
  // but empty string, meaning no mark, while an unknown name gives no value at all. The view is
  // copied into a string because the result owns its text.
  if (const auto v = lookup(kMap, s)) return std::string(*v);
  return std::nullopt;
}

}  // namespace cjk

namespace arabic {

std::optional<attrs::DiacriticPosition> diacritic_in(std::string_view s) {
  using D = attrs::DiacriticPosition;
  static constexpr Entry<D> kMap[] = {{"DefaultPosition", D::default_},
                                      {"OpentypePosition", D::openType},
                                      {"OpentypePositionFromBaseline", D::openTypeFromBaseline},
                                      {"LoosePosition", D::loose},
                                      {"MediumPosition", D::medium},
                                      {"TightPosition", D::tight}};
  // Surrounding white space is trimmed before the match, which most of the other readers do not
  // do. "DefaultPosition" is a listed value, so an explicit default can be told from an unknown
  // text, which gives none.
  return lookup(kMap, trim(s));
}

}  // namespace arabic
}  // namespace qv::idml
