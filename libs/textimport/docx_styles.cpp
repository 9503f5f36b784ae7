// Word's formatting properties mapped onto the story's sparse attributes, and the style table.
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "textimport/docx.hpp"

namespace qv::textimport::docx {

// from_chars takes a leading minus but no leading plus, so the plus is taken off by hand before
// the digits are handed over.
std::optional<double> read_number(std::string_view text) {
  std::string_view digits = text;
  const bool plus = digits.starts_with('+');
  if (plus) digits.remove_prefix(1);
  // After a plus the minus is not looked past, so "+-5" leaves "-5" here and fails the
  // first-character test, while "-5" and ".5" pass.
  const std::string_view unsigned_part = !plus && digits.starts_with('-') ? digits.substr(1) : digits;
  // from_chars also reads "inf", "nan" and hexadecimal floats with their words; Word writes none.
  if (unsigned_part.empty() || !(unsigned_part[0] == '.' || (unsigned_part[0] >= '0' && unsigned_part[0] <= '9'))) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses text with anything left over: "12pt" stops after the 12, and "0x10"
  // after the 0.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> read_integer(std::string_view text) {
  std::string_view digits = text;
  const bool plus = digits.starts_with('+');
  if (plus) digits.remove_prefix(1);
  const std::string_view unsigned_part = !plus && digits.starts_with('-') ? digits.substr(1) : digits;
  // Unlike read_number, a leading point is refused here, and "1.5" fails below because reading
  // stops at the point. 9223372036854775808, one past the largest value, comes back as a range
  // error and so as none.
  if (unsigned_part.empty() || unsigned_part[0] < '0' || unsigned_part[0] > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

namespace {

// An attribute in twentieths of a point, in points: "240" gives 12. A written "0" gives a set 0,
// which is not the same as the unset result of a missing or unreadable one.
std::optional<double> twips(const El& el, std::string_view name) {
  const auto v = el.attr(name);
  if (!v) return std::nullopt;
  const auto n = read_number(*v);
  if (!n) return std::nullopt;
  return *n / 20;
}

}  // namespace

bool is_off(std::string_view v) { return v == "0" || v == "false" || v == "none"; }

LineSpacing line_spacing(const std::optional<El>& pPr) {
  LineSpacing out;
  const auto spacing = pPr ? pPr->child("spacing") : std::nullopt;
  if (!spacing) return out;
  const auto line = spacing->attr("line");
  const auto n = line ? read_number(*line) : std::nullopt;
  // A height of nothing or less, or a multiple of none, has no meaning for lines: the text keeps its own.
  if (!n || *n <= 0) return out;
  // A missing lineRule counts as "auto", and so does any value other than the two heights tested
  // below.
  const std::string_view rule = spacing->attr("lineRule").value_or("auto");
  if (rule == "exact" || rule == "atLeast") {
    out.exact = *n / 20;
    out.at_least = rule == "atLeast";
  } else {
    // In 240ths of a single line, which the automatic leading's 120% of the size stands for.
    out.auto_leading = 1.2 * *n / 240;
  }
  return out;
}

attrs::ParaAttrs para_attrs(const std::optional<El>& pPr) {
  if (!pPr) return {};
  attrs::ParaAttrFields f;
  if (const auto spacing = pPr->child("spacing")) {
    f.space_before = twips(*spacing, "before");
    f.space_after = twips(*spacing, "after");
  }
  if (const auto ind = pPr->child("ind")) {
    // "start" and "end" are read only where "left" and "right" are absent; a "left" that is
    // present but does not read leaves the indent unset.
    f.left_indent = twips(*ind, ind->attr("left") ? "left" : "start");
    f.right_indent = twips(*ind, ind->attr("right") ? "right" : "end");
    f.first_line_indent = twips(*ind, "firstLine");
    if (!f.first_line_indent) {
      // A hanging indent is a first line set back from the rest, hence the minus: 360 gives -18
      // points. It is looked at only when firstLine gave no number.
      if (const auto hanging = twips(*ind, "hanging")) f.first_line_indent = -*hanging;
    }
  }
  // Only a multiple is a paragraph attribute. A height in points is dropped here, and style_table
  // passes it to char_of instead.
  if (const auto multiple = line_spacing(pPr).auto_leading) f.auto_leading = *multiple;
  // Only a paragraph set right to left says so: LibreOffice writes bidi off on every paragraph, which
  // the default direction already gives.
  if (const auto bidi = pPr->val("bidi"); bidi && !is_off(*bidi)) f.direction = attrs::TextDirection::rightToLeft;
  if (const auto jc = pPr->val("jc")) {
    using attrs::Align;
    // A written value not named here, "left" and "start" among them, aligns left; without jc the
    // attribute stays unset.
    f.align = *jc == "center"                    ? Align::center
              : *jc == "right" || *jc == "end"   ? Align::right
              : *jc == "both" || *jc == "distribute" ? Align::leftJustified
                                                  : Align::left;
  }
  return attrs::ParaAttrs(std::move(f));
}

attrs::CharAttrs run_attrs(const std::optional<El>& rPr, bool east_asian) {
  if (!rPr) return {};
  attrs::CharAttrFields f;
  const auto b = rPr->val("b");
  const auto i = rPr->val("i");
  const bool bold = b && !is_off(*b);
  const bool italic = i && !is_off(*i);
  // Weight and slant share one attribute, so either property sets it. One that is written but off
  // gives "Regular" rather than nothing, which keeps an explicit off apart from no setting at all.
  if (b || i) f.font_style = bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  if (const auto u = rPr->val("u")) f.underline = !is_off(*u);
  if (const auto s = rPr->val("strike")) f.strikethrough = !is_off(*s);
  if (const auto sz = rPr->val("sz")) {
    // A size of nothing or less has no meaning for type: the attribute stays unset.
    if (const auto n = read_number(*sz); n && *n > 0) f.size = *n / 2;
  }
  if (const auto fonts = rPr->child("rFonts")) {
    // With `east_asian` but no eastAsia name, the choice falls through to ascii and then hAnsi,
    // the same font as the rest of the run.
    if (const auto east = fonts->attr("eastAsia"); east_asian && east) {
      f.font_family = std::string(*east);
    } else if (const auto ascii = fonts->attr("ascii")) {
      f.font_family = std::string(*ascii);
    } else if (const auto h = fonts->attr("hAnsi")) {
      f.font_family = std::string(*h);
    }
  }
  // Word shows capitals where both are on.
  if (const auto caps = rPr->val("caps"); caps && !is_off(*caps)) {
    f.capitalization = attrs::Capitalization::allCaps;
  } else if (const auto small = rPr->val("smallCaps"); small && !is_off(*small)) {
    f.capitalization = attrs::Capitalization::smallCaps;
  }
  if (const auto va = rPr->val("vertAlign")) {
    // Any other written value sets normal explicitly instead of leaving the position unset.
    f.position = *va == "superscript" ? attrs::Position::superscript
                 : *va == "subscript" ? attrs::Position::subscript
                                      : attrs::Position::normal;
  }
  return attrs::CharAttrs(std::move(f));
}

bool east_asian_font_differs(const std::optional<El>& rPr) {
  const auto fonts = rPr ? rPr->child("rFonts") : std::nullopt;
  if (!fonts) return false;
  const auto east = fonts->attr("eastAsia");
  if (!east) return false;
  // The same order as run_attrs, ascii before hAnsi, so that the answer matches the fonts it
  // picks. An eastAsia name with neither of the others counts as different.
  const auto other = fonts->attr("ascii") ? fonts->attr("ascii") : fonts->attr("hAnsi");
  return !other || *other != *east;
}

bool coloured(const std::optional<El>& rPr) {
  if (!rPr) return false;
  // "auto" and "none" name no colour of their own, so they count as unset, as does a missing
  // value.
  const auto set = [](std::optional<std::string_view> v) { return v && *v != "auto" && *v != "none"; };
  const auto color = rPr->child("color");
  const auto shd = rPr->child("shd");
  return (color && set(color->attr("val"))) || set(rPr->val("highlight")) || (shd && set(shd->attr("fill")));
}

StyleTable style_table(const El& root) {
  // These sets last only for this call, so a caller that needs to ask `over` or share formatting
  // with the body has to pass its own.
  FormatSets sets;
  return style_table(root, sets);
}

StyleTable style_table(const El& root, FormatSets& sets) {
  StyleTable out;
  // Style ids to names as written, filled in a pass of its own because a style may be based on one
  // that comes later in the file.
  std::map<std::string, std::string, std::less<>> raw;
  const std::vector<El> styles = [&] {
    std::vector<El> v;
    for (const El& e : root.els()) {
      if (e.name() == "style") v.push_back(e);
    }
    return v;
  }();
  for (const El& s : styles) {
    const auto id = s.attr("styleId");
    const auto name = s.val("name");
    if (id && name) raw[std::string(*id)] = std::string(*name);
  }
  for (const El& s : styles) {
    const auto id = s.attr("styleId");
    const auto written = s.val("name");
    if (!id || !written) continue;
    const std::string_view type = s.attr("type").value_or("paragraph");
    if (type == "table") {
      const auto tblPr = s.child("tblPr");
      TableStyle style{tblPr ? tblPr->child("tblBorders") : std::nullopt, std::nullopt};
      if (const auto based = s.val("basedOn")) style.based_on = std::string(*based);
      // With a repeated id emplace keeps the first table style, whereas the name maps below take
      // the last.
      out.table_styles.emplace(std::string(*id), std::move(style));
      continue;
    }
    std::string name(*written);
    if (type == "paragraph" && name == "Normal") name = "[Basic Paragraph]";
    if (type == "character" && name == "Default Paragraph Font") name = "[None]";
    ImportedStyle style;
    if (const auto based = s.val("basedOn")) {
      // basedOn holds an id and the parent is a name. An id that no named style in the file has
      // leaves the style without a parent.
      if (const auto it = raw.find(*based); it != raw.end()) {
        style.parent = it->second == "Normal" ? std::string("[Basic Paragraph]") : it->second;
      }
    }
    style.para = sets.para_of(s.child("pPr"));
    const LineSpacing lines = line_spacing(s.child("pPr"));
    // An exact line of 280 reaches the style as a character leading of 14 points.
    style.chars = sets.char_of(s.child("rPr"), lines.exact);
    style.name = name;
    if (coloured(s.child("rPr"))) out.coloured.insert(name);
    if (lines.at_least) out.at_least.insert(name);
    if (type == "paragraph") {
      out.para_style_names[std::string(*id)] = name;
      // The default style's id is still mapped to its story name, so text that refers to it
      // resolves; only its definition is held back.
      if (name != "[Basic Paragraph]") out.para_styles.push_back(std::move(style));
    } else if (type == "character") {
      out.char_style_names[std::string(*id)] = name;
      if (name != "[None]") out.char_styles.push_back(std::move(style));
    }
  }
  return out;
}

std::vector<ImportedStyle> keep_used(std::vector<ImportedStyle> list, std::vector<std::string_view> used) {
  // The names whose styles' parents are wanted too, walked once each: a chain of any length costs
  // one visit per style.
  std::multimap<std::string_view, std::string_view> parents;
  for (const ImportedStyle& s : list) {
    if (s.parent) parents.emplace(s.name, *s.parent);
  }
  // Owned names: the views above point into `list`, whose strings move below.
  std::set<std::string, std::less<>> names;
  std::vector<std::string_view> work;
  for (const std::string_view n : used) {
    // Entering the set doubles as the visited mark, so a repeated name is queued once and styles
    // based on each other in a ring still end the walk.
    if (names.emplace(n).second) work.push_back(n);
  }
  while (!work.empty()) {
    const std::string_view n = work.back();
    work.pop_back();
    const auto [lo, hi] = parents.equal_range(n);
    for (auto it = lo; it != hi; ++it) {
      // With C based on B and B on A, using C alone collects all three. A parent that is not in
      // the list, such as "[Basic Paragraph]", is collected too but matches nothing below.
      if (names.emplace(it->second).second) work.push_back(it->second);
    }
  }
  std::vector<ImportedStyle> out;
  // The views in `parents` may dangle once these strings move, so the walk has to be finished
  // before this loop.
  for (ImportedStyle& s : list) {
    if (names.contains(s.name)) out.push_back(std::move(s));
  }
  return out;
}

}  // namespace qv::textimport::docx
