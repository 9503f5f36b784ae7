// Text frame options from IDML TextFramePreference elements, and the precedence list they are read
// through.
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {

// Earlier entries win and null ones are skipped. A property counts as found even if its value is
// empty or unreadable, and then hides the same property in later entries.
const xml::El* Prefs::first_with(std::string_view name) const {
  for (const xml::El* el : list) {
    if (el && el->prop(name)) return el;
  }
  return nullptr;
}

std::optional<std::string> Prefs::prop(std::string_view name) const {
  const xml::El* el = first_with(name);
  if (!el) return std::nullopt;
  return std::string(utf8::trim_white_space(*el->prop(name)));
}

// Text that is no number gives nullopt without trying the next preference: with "abc" first and
// "3" second, the caller falls back to its default.
std::optional<double> Prefs::num(std::string_view name) const {
  const auto v = prop(name);
  if (!v) return std::nullopt;
  return xml::read_number(*v);
}

// Absent gives nullopt; a present value other than "true" gives false.
std::optional<bool> Prefs::flag(std::string_view name) const {
  const auto v = prop(name);
  if (!v) return std::nullopt;
  return *v == "true";
}

namespace {

// text_content joins the text of the whole subtree, so <c>5<d>0</d></c> would read as 50.
// leaf_number uses this test to refuse such elements.
bool is_leaf(const xml::El& el) {
  return std::none_of(el.children.begin(), el.children.end(), [](const xml::Node& n) { return n.el() != nullptr; });
}

std::optional<double> leaf_number(const xml::El& el) {
  if (!is_leaf(el)) return std::nullopt;
  return xml::read_number(el.text_content());
}

// The four insets (top, left, bottom, right) of the first preference that has InsetSpacing: a
// Properties list of four numbers, one number for every side, or 0 on all four for anything else.
Sides insets(const Prefs& prefs) {
  const xml::El* pref = prefs.first_with("InsetSpacing");
  if (!pref) return {};
  const auto all = [](double v) { return Sides{v, v, v, v}; };
  if (const xml::El* p = pref->prop_el("InsetSpacing")) {
    const std::vector<const xml::El*> kids = p->elements();
    // A ListItem child is enough, so a list without the type attribute is read as one too.
    const bool list = p->get("type") == "list" ||
                      std::any_of(kids.begin(), kids.end(), [](const xml::El* k) { return k->local() == "ListItem"; });
    if (list) {
      // Four usable numbers or none: a short list, another element among the first four or an
      // unreadable number gives 0 on every side. Children after the fourth are ignored.
      if (kids.size() < 4) return {};
      double v[4];
      for (std::size_t i = 0; i < 4; ++i) {
        if (kids[i]->local() != "ListItem") return {};
        const auto n = leaf_number(*kids[i]);
        if (!n) return {};
        v[i] = *n;
      }
      return Sides{v[0], v[1], v[2], v[3]};
    }
    const auto n = leaf_number(*p);
    return n ? all(*n) : Sides{};
  }
  const auto attr = pref->get("InsetSpacing");
  const auto n = attr ? xml::read_number(*attr) : std::nullopt;
  return n ? all(*n) : Sides{};
}

// The result is the index in the array, row by row from the top left: 0 is TopLeftPoint, 5
// RightCenterPoint, 8 BottomRightPoint. A missing value gives the center, 4, but an unknown name
// gives 1, the top center.
std::uint8_t reference_point(const std::optional<std::string>& v) {
  if (!v) return 4;
  static constexpr std::string_view kPoints[] = {"TopLeftPoint",     "TopCenterPoint",   "TopRightPoint",
                                                 "LeftCenterPoint",  "CenterPoint",      "RightCenterPoint",
                                                 "BottomLeftPoint",  "BottomCenterPoint", "BottomRightPoint"};
  for (std::size_t i = 0; i < std::size(kPoints); ++i) {
    if (*v == kPoints[i]) return static_cast<std::uint8_t>(i);
  }
  return 1;
}

}  // namespace

namespace import {

// Each property is looked up on its own, so one frame's options can come from several preferences.
// Where no fallback is given, the member's default in TextFrameOptions stays.
TextFrameOptions text_frame_options(const Prefs& prefs) {
  TextFrameOptions o;
  // Clamped before the cast, because converting a negative or too large double to an unsigned
  // integer is undefined. 0 gives 1, 2.7 gives 2 and 500 gives 216.
  if (const auto n = prefs.num("TextColumnCount")) o.columns = static_cast<std::uint32_t>(std::clamp(*n, 1.0, 216.0));
  o.gutter = prefs.num("TextColumnGutter").value_or(12);
  // Fixed width wins if both flags are true.
  if (prefs.flag("UseFixedColumnWidth").value_or(false)) o.columns_kind = ColumnsKind::fixedWidth;
  else if (prefs.flag("UseFlexibleColumnWidth").value_or(false)) o.columns_kind = ColumnsKind::flexibleWidth;
  if (o.columns_kind != ColumnsKind::fixedNumber) o.column_width = prefs.num("TextColumnFixedWidth").value_or(0);
  o.balance_columns = prefs.flag("VerticalBalanceColumns").value_or(false);
  o.inset = insets(prefs);
  if (const auto vj = prefs.prop("VerticalJustification")) {
    if (*vj == "CenterAlign") o.vertical_justification = VerticalJustification::center;
    else if (*vj == "BottomAlign") o.vertical_justification = VerticalJustification::bottom;
    else if (*vj == "JustifyAlign") o.vertical_justification = VerticalJustification::justify;
  }
  o.vj_paragraph_spacing_limit = prefs.num("VerticalThreshold").value_or(0);
  if (const auto fb = prefs.prop("FirstBaselineOffset")) o.first_baseline = names::first_baseline_in(*fb);
  o.first_baseline_min = prefs.num("MinimumFirstBaselineOffset").value_or(0);
  o.ignore_wrap = prefs.flag("IgnoreWrap").value_or(false);
  if (const auto a = prefs.prop("AutoSizingType")) o.auto_size = names::auto_size_in(*a);
  o.auto_size_ref = reference_point(prefs.prop("AutoSizingReferencePoint"));
  o.column_rule = prefs.flag("ColumnRuleOverride").value_or(false);
  o.column_rule_weight = std::clamp(prefs.num("ColumnRuleStrokeWidth").value_or(1), 0.0, 1000.0);
  // The tint is a percentage: 20 gives 0.2 and 150 gives 1. A negative one reads as full tint.
  if (const auto t = prefs.num("ColumnRuleStrokeTint"))
    o.column_rule_tint = *t < 0 ? 1.0f : static_cast<float>(std::clamp(*t / 100, 0.0, 1.0));
  o.column_rule_offset = std::clamp(prefs.num("ColumnRuleOffset").value_or(0), -1440.0, 1440.0);
  o.column_rule_top_inset = std::clamp(prefs.num("ColumnRuleTopInset").value_or(0), -1440.0, 1440.0);
  o.column_rule_bottom_inset = std::clamp(prefs.num("ColumnRuleBottomInset").value_or(0), -1440.0, 1440.0);
  return o;
}

}  // namespace import
}  // namespace qv::idml
