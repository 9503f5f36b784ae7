// Spreads, pages and page items as IDML elements: the spread's coordinates moved so that the origin
// lies on the spine and halfway down the tallest page, as IDML places it.
#include <algorithm>
#include <cmath>

#include "doc/limits.hpp"
#include "doc/pages/page.hpp"
#include "geom/path_warp.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {
namespace {

using names::num;

// The result may be a view into `custom`, which the caller therefore has to keep alive until the
// value is used. For the built-in kinds `custom` stays untouched and the view points to a literal.
std::string_view stroke_type_value(const StrokeType& t, std::string& custom) {
  using K = StrokeType::Kind;
  switch (t.kind()) {
    case K::solid: return "StrokeStyle/$ID/Solid";
    case K::dashed: return "StrokeStyle/$ID/Dashed";
    case K::dotted: return "StrokeStyle/$ID/Canned Dotted";
    case K::thickThin: return "StrokeStyle/$ID/ThickThin";
    case K::thinThick: return "StrokeStyle/$ID/ThinThick";
    case K::thinThin: return "StrokeStyle/$ID/ThinThin";
    case K::thickThick: return "StrokeStyle/$ID/ThickThick";
    case K::thinThickThin: return "StrokeStyle/$ID/ThinThickThin";
    case K::thickThinThick: return "StrokeStyle/$ID/ThickThinThick";
    case K::wavy: return "StrokeStyle/$ID/Wavy";
    case K::hashed: return "StrokeStyle/$ID/Straight Hash";
    case K::stripes: return "StrokeStyle/$ID/Solid";
    case K::style:
      // Unescaped, as the Graphic part writes the document's stroke styles.
      custom = "CustomStrokeStyle/" + t.get_if<StrokeType::Style>()->name;
      return custom;
  }
  return "StrokeStyle/$ID/Solid";
}

// In the order of the Arrowhead enum, whose value is the index.
constexpr std::string_view kArrowheads[] = {
    "None",           "SimpleWideArrowHead",  "SimpleArrowHead", "TriangleArrowHead",
    "TriangleWideArrowHead", "BarbedArrowHead", "CurvedArrowHead", "CircleArrowHead",
    "CircleSolidArrowHead", "SquareArrowHead", "SquareSolidArrowHead", "BarArrowHead"};

// Falls back to "None" for a value beyond the table, where `pick` would take the last entry and
// draw a bar.
std::string_view arrowhead_value(Arrowhead a) {
  const auto i = static_cast<std::size_t>(a);
  return i < std::size(kArrowheads) ? kArrowheads[i] : "None";
}

// In the order of the CornerShape enum; index 0 is the plain corner.
constexpr std::string_view kCornerShapes[] = {"None",        "RoundedCorner", "InverseRoundedCorner",
                                              "InsetCorner", "BevelCorner",   "FancyCorner"};

// A three-by-three grid read row by row from the top left, so index 4 is the centre. item_el
// relies on that when it compares fit_align with 4.
constexpr std::string_view kFitAlign[] = {"TopLeftAnchor",    "TopCenterAnchor", "TopRightAnchor",
                                          "LeftCenterAnchor", "CenterAnchor",    "RightCenterAnchor",
                                          "BottomLeftAnchor", "BottomCenterAnchor", "BottomRightAnchor"};

// The same row-by-row grid as kFitAlign, with the names that auto-sizing uses for its reference
// point.
constexpr std::string_view kAutoSizePoints[] = {"TopLeftPoint",    "TopCenterPoint", "TopRightPoint",
                                                "LeftCenterPoint", "CenterPoint",    "RightCenterPoint",
                                                "BottomLeftPoint", "BottomCenterPoint", "BottomRightPoint"};

// Looks up an enum value without ever reading past the table: an index that is too large takes the
// last entry, so 7 in a table of three gives entry 2. The table length is deduced from the array,
// so adding an entry needs no other change.
template <std::size_t N>
std::string_view pick(const std::string_view (&table)[N], std::size_t i) {
  return table[std::min(i, N - 1)];
}

std::string_view wrap_side_value(WrapSide s) {
  switch (s) {
    case WrapSide::bothSides: return "BothSides";
    case WrapSide::rightSide: return "RightSide";
    case WrapSide::leftSide: return "LeftSide";
    case WrapSide::towardsSpine: return "SideTowardsSpine";
    case WrapSide::awayFromSpine: return "SideAwayFromSpine";
    case WrapSide::largestArea: return "LargestArea";
  }
  return "BothSides";
}

std::string_view wrap_mode_value(WrapMode m) {
  switch (m) {
    case WrapMode::none: return "None";
    case WrapMode::boundingBox: return "BoundingBoxTextWrap";
    case WrapMode::contour: return "Contour";
    case WrapMode::jumpObject: return "JumpObjectTextWrap";
    case WrapMode::jumpToNextColumn: return "NextColumnTextWrap";
  }
  return "None";
}

std::string_view fitting_value(Fitting f) {
  switch (f) {
    case Fitting::none: return "None";
    case Fitting::fillProportionally: return "FillProportionally";
    case Fitting::fitProportionally: return "Proportionally";
    case Fitting::fitContentToFrame: return "ContentToFrame";
    case Fitting::centerContent: return "CenterContent";
  }
  return "None";
}

// The element follows from the content first and the shape second. Text inside a frame is a
// TextFrame whatever its shape; text on a path keeps the element of the shape, as its story hangs
// from a TextPath child. A group shape without group content becomes a Rectangle, so item_el
// treats it as an ordinary item.
std::string_view element_name(const Item& item) {
  const bool text = item.content.text() != nullptr;
  const bool on_path = text && item.content.text()->options.path.has_value();
  if (text && !on_path) return "TextFrame";
  switch (item.shape) {
    case Shape::rectangle: return "Rectangle";
    case Shape::oval: return "Oval";
    case Shape::graphicLine: return "GraphicLine";
    case Shape::polygon:
    case Shape::path: return "Polygon";
    case Shape::group:
      if (on_path) return "Polygon";
      return item.content.group() ? "Group" : "Rectangle";
  }
  return "Rectangle";
}

}  // namespace

// The table is in enum order. The name is shared so that the same value is spelled alike wherever
// it is written.
std::string_view first_baseline_name(FirstBaseline v) {
  static constexpr std::string_view kNames[] = {"AscentOffset", "CapHeight",   "LeadingOffset",
                                                "XHeight",      "FixedHeight", "EmboxHeight"};
  return pick(kNames, static_cast<std::size_t>(v));
}

std::string_view vertical_justification_name(VerticalJustification v) {
  static constexpr std::string_view kNames[] = {"TopAlign", "CenterAlign", "BottomAlign", "JustifyAlign"};
  return pick(kNames, static_cast<std::size_t>(v));
}

// The order a b c d e f is that of IDML's ItemTransform, with the translation last.
std::string affine_s(const Affine& m) {
  return num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f);
}

// Names the corners by where the four anchors lie around the centre of the bounds, since a path
// may start at any corner and run either way. Anchors (0,0), (0,10), (10,10), (10,0) give top
// left, bottom left, bottom right, top right. The usual order is returned for paths without
// exactly four anchors, and when two anchors fall into the same quarter, as with a diamond.
std::array<std::string_view, 4> corner_names(const PathData& path) {
  std::array<std::string_view, 4> names{"TopLeft", "TopRight", "BottomRight", "BottomLeft"};
  if (path.subpaths.empty() || path.subpaths.front().anchors.size() != 4) return names;
  const auto box = path.bounds();
  if (!box) return names;
  const double cx = (box->x0 + box->x1) * 0.5, cy = (box->y0 + box->y1) * 0.5;
  std::array<std::string_view, 4> found;
  for (std::size_t k = 0; k < 4; ++k) {
    const Point p = path.subpaths.front().anchors[k].p;
    // The y axis points down, so the smaller y is the top. An anchor exactly on the centre line
    // counts as bottom or right.
    const bool top = p.y < cy, left = p.x < cx;
    found[k] = top ? (left ? "TopLeft" : "TopRight") : (left ? "BottomLeft" : "BottomRight");
    for (std::size_t j = 0; j < k; ++j) {
      if (found[j] == found[k]) return names;
    }
  }
  return found;
}

// Left and Right carry the inside and outside margins whatever side the page is on, while the
// column positions need the real left and right and swap them for a left page. A column count of 0
// is written as 1.
xml::El margin_el(const Page& page) {
  const std::uint32_t count = page.columns.count == 0 ? 1 : page.columns.count;
  xml::El el("MarginPreference");
  el.set("ColumnCount", count);
  el.set("ColumnGutter", num(page.columns.gutter));
  el.set("Top", num(page.margins.top));
  el.set("Bottom", num(page.margins.bottom));
  el.set("Left", num(page.margins.inside));
  el.set("Right", num(page.margins.outside));
  el.set("ColumnDirection", "Horizontal");
  const bool left_page = page.side == PageSide::left;
  const double lm = left_page ? page.margins.outside : page.margins.inside;
  const double rm = left_page ? page.margins.inside : page.margins.outside;
  // The live area starts at 0, so the column positions are measured from the left margin and not
  // from the page edge. Margins wider than the page are cut to an empty area instead of a negative
  // one. A live width of 540 with two equal columns and a gutter of 12 gives "0 264 276 540".
  const Rect live{0, 0, std::max(0.0, page.width - lm - rm), std::max(0.0, page.height - page.margins.top - page.margins.bottom)};
  std::string positions;
  for (const Rect& c : page::column_rects(live, count, page.columns.gutter)) {
    if (!positions.empty()) positions += ' ';
    positions += names::pt(c.x0, c.x1);
  }
  el.set("ColumnsPositions", positions);
  return el;
}

// A free function without access to the swatches, so the caller passes the column rule's colour as
// a finished reference in `rule_color`.
xml::El text_frame_pref(const TextFrameOptions& o, std::string_view rule_color) {
  xml::El inset("InsetSpacing");
  inset.set("type", "list");
  // The list has no names for its entries; only the order top, left, bottom, right tells them
  // apart.
  for (double v : {o.inset.top, o.inset.left, o.inset.bottom, o.inset.right})
    inset.children.push_back(xml::Node{typed_prop("ListItem", "unit", num(v))});

  static constexpr std::string_view kAutoSize[] = {"Off", "HeightOnly", "WidthOnly", "HeightAndWidth",
                                                   "HeightAndWidthProportionally"};
  xml::El el("TextFramePreference");
  el.set("TextColumnCount", o.columns == 0 ? std::uint32_t{1} : o.columns);
  el.set("TextColumnGutter", num(o.gutter));
  el.set("UseFixedColumnWidth", o.columns_kind == ColumnsKind::fixedWidth);
  el.set("UseFlexibleColumnWidth", o.columns_kind == ColumnsKind::flexibleWidth);
  el.set("VerticalBalanceColumns", o.balance_columns);
  el.set("FirstBaselineOffset", first_baseline_name(o.first_baseline));
  el.set("MinimumFirstBaselineOffset", num(o.first_baseline_min));
  el.set("VerticalJustification", vertical_justification_name(o.vertical_justification));
  el.set("VerticalThreshold", num(o.vj_paragraph_spacing_limit));
  el.set("IgnoreWrap", o.ignore_wrap);
  el.set("AutoSizingType", pick(kAutoSize, static_cast<std::size_t>(o.auto_size)));
  el.set("AutoSizingReferencePoint", pick(kAutoSizePoints, o.auto_size_ref));
  // A width of 0 means that none was given, so the attribute is left out rather than written as
  // zero.
  if (o.column_width > 0) el.set("TextColumnFixedWidth", num(o.column_width));
  // The rule attributes are left out as a group when every one of them has its default value. A
  // rule that is switched off but has, say, a weight of 2 is still written, so its settings
  // survive.
  const bool default_rule = !o.column_rule && o.column_rule_weight == 1 && o.column_rule_color == "[Black]" &&
                            o.column_rule_tint == 1 && o.column_rule_offset == 0 && o.column_rule_top_inset == 0 &&
                            o.column_rule_bottom_inset == 0;
  if (!default_rule) {
    el.set("ColumnRuleOverride", o.column_rule);
    el.set("ColumnRuleStrokeWidth", num(o.column_rule_weight));
    el.set("ColumnRuleStrokeColor", rule_color);
    el.set("ColumnRuleStrokeTint", num(double(o.column_rule_tint) * 100));
    el.set("ColumnRuleOffset", num(o.column_rule_offset));
    el.set("ColumnRuleTopInset", num(o.column_rule_top_inset));
    el.set("ColumnRuleBottomInset", num(o.column_rule_bottom_inset));
    // Tells whether the top and bottom insets are linked. The model has no such switch, so equal
    // insets are taken as linked.
    el.set("ColumnRuleInsetChainOverride", o.column_rule_top_inset == o.column_rule_bottom_inset);
  }
  std::vector<xml::El> props;
  props.push_back(std::move(inset));
  return with_props(std::move(el), std::move(props));
}

// Writes a stroke in full, including a stroke that does not show. For the "[None]" swatch the
// weight becomes 0, so such a frame does not keep an invisible but measurable stroke.
void Ex::stroke_attrs(xml::El& el, const Stroke& s) const {
  static constexpr std::string_view kAlign[] = {"CenterAlignment", "InsideAlignment", "OutsideAlignment"};
  static constexpr std::string_view kCap[] = {"ButtEndCap", "RoundEndCap", "ProjectingEndCap"};
  static constexpr std::string_view kJoin[] = {"MiterEndJoin", "RoundEndJoin", "BevelEndJoin"};
  // Holds the name of a custom stroke style; it has to outlive the view that stroke_type_value
  // returns.
  std::string custom;
  el.set("StrokeColor", sw(s.swatch));
  // "!(w > 0)" also writes a weight that is not a number as 0.
  el.set("StrokeWeight", num(s.swatch == "[None]" || !(s.weight > 0) ? 0.0 : s.weight));
  el.set("StrokeTint", num(double(s.tint) * 100));
  el.set("StrokeType", stroke_type_value(s.type, custom));
  el.set("StrokeAlignment", pick(kAlign, static_cast<std::size_t>(s.align)));
  el.set("EndCap", pick(kCap, static_cast<std::size_t>(s.cap)));
  el.set("EndJoin", pick(kJoin, static_cast<std::size_t>(s.join)));
  el.set("MiterLimit", num(s.miter_limit));
  el.set("LeftLineEnd", arrowhead_value(s.start));
  el.set("RightLineEnd", arrowhead_value(s.end));
  el.set("GapColor", sw(s.gap_swatch));
  el.set("GapTint", num(double(s.gap_tint) * 100));
  el.set("OverprintStroke", s.overprint);
  el.set("OverprintGap", s.gap_overprint);
}

// The prefix selects the edge: "TopEdge" gives "TopEdgeStrokeWeight". The four attributes are
// written together, for strokes whose values are complete.
void Ex::cell_stroke_attrs(xml::El& el, std::string_view prefix, const CellStroke& stroke) const {
  const std::string p(prefix);
  std::string custom;
  el.set(p + "StrokeWeight", num(stroke.weight));
  el.set(p + "StrokeColor", sw(stroke.color));
  el.set(p + "StrokeTint", num(double(stroke.tint) * 100));
  el.set(p + "StrokeType", stroke_type_value(stroke.kind, custom));
}

// The sparse counterpart of cell_stroke_attrs, for styles: a field that is not held writes nothing
// and stays inherited. Both have to use the same attribute names.
void Ex::partial_cell_stroke_attrs(xml::El& el, std::string_view prefix, const styles::CellStrokeAttrs& a) const {
  const std::string p(prefix);
  std::string custom;
  if (a.weight) el.set(p + "StrokeWeight", num(*a.weight));
  if (a.color) el.set(p + "StrokeColor", sw(*a.color));
  if (a.tint) el.set(p + "StrokeTint", num(double(*a.tint) * 100));
  if (a.kind) el.set(p + "StrokeType", stroke_type_value(*a.kind, custom));
}

// `axis` is "Row" or "Column" and goes into the middle of each name, giving "StartRowFillCount"
// but the plural "SkipFirstAlternatingFillRows". The model's `first` and `next` are IDML's Start
// and End.
void Ex::partial_alt_fill_attrs(xml::El& el, std::string_view axis, const styles::AltFillsAttrs& a) const {
  const std::string x(axis);
  if (a.first) el.set("Start" + x + "FillCount", *a.first);
  if (a.first_color) el.set("Start" + x + "FillColor", sw(*a.first_color));
  if (a.first_tint) el.set("Start" + x + "FillTint", num(double(*a.first_tint) * 100));
  if (a.next) el.set("End" + x + "FillCount", *a.next);
  if (a.next_color) el.set("End" + x + "FillColor", sw(*a.next_color));
  if (a.next_tint) el.set("End" + x + "FillTint", num(double(*a.next_tint) * 100));
  if (a.skip_first) el.set("SkipFirstAlternatingFill" + x + "s", *a.skip_first);
  if (a.skip_last) el.set("SkipLastAlternatingFill" + x + "s", *a.skip_last);
}

// Builds on partial_cell_stroke_attrs with the prefixes "StartRow", "EndRow" and so on. The column
// axis needs its second stroke type renamed, which has to happen after that call because the call
// is what writes the regular name.
void Ex::partial_alt_stroke_attrs(xml::El& el, std::string_view axis, const styles::AltStrokesAttrs& a) const {
  const std::string x(axis);
  if (a.first) el.set("Start" + x + "StrokeCount", *a.first);
  if (a.next) el.set("End" + x + "StrokeCount", *a.next);
  partial_cell_stroke_attrs(el, "Start" + x, a.first_stroke);
  partial_cell_stroke_attrs(el, "End" + x, a.next_stroke);
  if (x == "Column" && a.next_stroke.kind) {
    // IDML names the column axis's second stroke type EndColumnLineStyle.
    std::erase_if(el.attrs, [](const auto& kv) { return kv.first == "EndColumnStrokeType"; });
    std::string custom;
    el.set("EndColumnLineStyle", stroke_type_value(*a.next_stroke.kind, custom));
  }
  if (a.skip_first) el.set("SkipFirstAlternatingStroke" + x + "s", *a.skip_first);
  if (a.skip_last) el.set("SkipLastAlternatingStroke" + x + "s", *a.skip_last);
}

// Builds one page item with all it contains. `xf` is passed in rather than read from the item,
// because spread_common moves top-level items to the spread's origin while group members keep
// their own transform.
xml::El Ex::item_el(const Item& item, const Affine& xf) {
  const std::string_view kind = element_name(item);
  const bool is_group = kind == "Group";
  const TextFrame* text = item.content.text();
  const bool on_path = text && text->options.path;
  xml::El el{std::string(kind)};
  el.set("Self", uid(item.id.value));
  // A story on a path is tied to the TextPath child further down, so the frame attributes are
  // written only for text inside a frame.
  if (text && !on_path) {
    el.set("ParentStory", uid(text->story.value));
    // "n" is IDML's way of saying that there is no such frame. An item missing from `threads`
    // stands alone and gets it on both sides; the first frame of a chain gets it only for the
    // previous one.
    std::string prev = "n", next = "n";
    if (const auto t = threads.find(item.id.value); t != threads.end()) {
      if (t->second.first) prev = uid(t->second.first->value);
      if (t->second.second) next = uid(t->second.second->value);
    }
    el.set("PreviousTextFrame", prev);
    el.set("NextTextFrame", next);
  }
  // A Group has no content type. An empty frame is "Unassigned", and text takes precedence over a
  // graphic.
  if (!is_group) {
    std::string_view content = "Unassigned";
    if (text) content = "TextType";
    else if (item.content.graphic()) content = "GraphicType";
    el.set("ContentType", content);
  }
  el.set("Name", item.name.empty() ? std::string("$ID/") : item.name);
  el.set("ItemLayer", uid(item.layer.value));
  el.set("Visible", !item.hidden);
  el.set("Locked", item.locked);
  el.set("Nonprinting", item.nonprinting);
  el.set("AppliedObjectStyle", names::style_self("ObjectStyle", names::kObjectStyles,
                                                 item.object_style.empty() ? "[None]" : item.object_style));
  el.set("ItemTransform", affine_s(xf));
  el.set("FillColor", sw(item.fill.swatch));
  el.set("FillTint", num(double(item.fill.tint) * 100));
  el.set("OverprintFill", item.fill.overprint);
  // A vector gives start, length and angle; without one only a stored angle can be written. The y
  // difference is negated because y points down while the angle counts upwards: from (0,10) to
  // (10,0) the length is 14.14 and the angle 45 degrees.
  if (const auto& v = item.fill.gradient_vector) {
    el.set("GradientFillStart", names::pt(v->x0, v->y0));
    el.set("GradientFillLength", num(std::hypot(v->x1 - v->x0, v->y1 - v->y0)));
    el.set("GradientFillAngle", num(std::atan2(-(v->y1 - v->y0), v->x1 - v->x0) * 57.29577951308232));
  } else if (item.fill.gradient_angle) {
    el.set("GradientFillAngle", num(*item.fill.gradient_angle));
  }
  stroke_attrs(el, item.stroke);
  const auto& corners = item.corners.corners;
  // One corner with both a shape and a size is enough to write all four; otherwise the attributes
  // are left out. A shape with size 0 does not count, as it would not show.
  if (std::any_of(corners.begin(), corners.end(), [](const Corner& c) { return c.shape != CornerShape::none && c.size > 0; })) {
    // Corner i belongs to anchor i of the path, so its name depends on where that anchor lies and
    // not on its number.
    const auto cn = corner_names(item.path);
    for (std::size_t i = 0; i < 4; ++i) {
      el.set(std::string(cn[i]) + "CornerOption", pick(kCornerShapes, static_cast<std::size_t>(corners[i].shape)));
      el.set(std::string(cn[i]) + "CornerRadius", num(corners[i].size));
    }
  }

  std::vector<xml::El> props;
  // A path without anchors gives no geometry at all rather than an empty PathGeometry. Groups have
  // none either, since their extent comes from their members.
  const bool has_anchor = std::any_of(item.path.subpaths.begin(), item.path.subpaths.end(),
                                      [](const SubPath& s) { return !s.anchors.empty(); });
  if (!is_group && has_anchor) {
    xml::El geometry("PathGeometry");
    // Subpaths become separate GeometryPathType elements in the order of the model. Each point
    // carries its two handles beside the anchor, in the item's own coordinates.
    for (const SubPath& sp : item.path.subpaths) {
      xml::El points("PathPointArray");
      for (const Anchor& a : sp.anchors) {
        points.children.push_back(xml::Node{xml::El("PathPointType")
                                                .attr("Anchor", names::pt(a.p.x, a.p.y))
                                                .attr("LeftDirection", names::pt(a.in.x, a.in.y))
                                                .attr("RightDirection", names::pt(a.out.x, a.out.y))});
      }
      xml::El path("GeometryPathType");
      path.set("PathOpen", !sp.closed);
      path.children.push_back(xml::Node{std::move(points)});
      geometry.children.push_back(xml::Node{std::move(path)});
    }
    props.push_back(std::move(geometry));
  }
  // The properties are put in before any other child is appended, so the children below follow
  // them.
  el = with_props(std::move(el), std::move(props));

  // The TextPath needs a Self of its own; the item's id with "tp" appended keeps it tied to the
  // item without taking a new id.
  if (on_path) {
    const PathType& p = *text->options.path;
    static constexpr std::string_view kAlign[] = {"BaselineAlignment", "AscenderAlignment", "DescenderAlignment",
                                                  "CenterAlignment"};
    // The brackets are distances along the path. An open end means the full length, and an end
    // beyond it is cut: on a path of length 200, an end of 250 is written as 200.
    const double length = PathWarp(item.path, false).total_length();
    xml::El tp("TextPath");
    tp.set("Self", uid(item.id.value) + "tp");
    tp.set("ParentStory", uid(text->story.value));
    tp.set("PreviousTextFrame", "n");
    tp.set("NextTextFrame", "n");
    tp.set("PathEffect", "RainbowPathEffect");
    tp.set("PathAlignment", "CenterPathAlignment");
    tp.set("TextAlignment", pick(kAlign, static_cast<std::size_t>(p.align)));
    tp.set("FlipPathEffect", p.flip ? "Flipped" : "NotFlipped");
    tp.set("StartBracket", num(p.start));
    tp.set("EndBracket", num(p.end ? std::min(*p.end, length) : length));
    el.children.push_back(xml::Node{std::move(tp)});
  }

  // The whole setting is left out for an opaque item with normal blending and neither shadow nor
  // feather. If any of them differs, the blending part is written along with it.
  const DropShadow& shadow = item.effects.drop_shadow;
  if (item.opacity < 1 || item.blend != BlendMode::Normal || shadow.on || item.effects.feather > 0) {
    xml::El ts("TransparencySetting");
    ts.children.push_back(xml::Node{xml::El("BlendingSetting")
                                        .attr("BlendMode", names::kBlendModes[std::min<std::size_t>(item.blend.value, 15)])
                                        .attr("Opacity", num(double(item.opacity) * 100))});
    if (shadow.on) {
      // The angle is that of the light, in degrees, and the shadow falls on the opposite side.
      // With an angle of 120 and a distance of 10 the offset is x = 5 and y = 8.66, to the right
      // and down. A shadow that follows the global light ignores its own angle.
      const double angle = (shadow.global_light ? doc.settings.global_light : shadow.angle) * 0.017453292519943295;
      ts.children.push_back(xml::Node{xml::El("DropShadowSetting")
                                          .attr("Mode", "Drop")
                                          .attr("XOffset", num(-shadow.distance * std::cos(angle)))
                                          .attr("YOffset", num(shadow.distance * std::sin(angle)))
                                          .attr("Size", num(shadow.size))
                                          .attr("Spread", num(shadow.spread))
                                          .attr("Opacity", num(double(shadow.opacity) * 100))
                                          .attr("EffectColor", sw(shadow.color))});
    }
    if (item.effects.feather > 0)
      ts.children.push_back(xml::Node{xml::El("FeatherSetting").attr("Mode", "Standard").attr("Width", num(item.effects.feather))});
    el.children.push_back(xml::Node{std::move(ts)});
  }

  // Applies to text on a path as well, since the test is only for text content.
  if (text) {
    el.children.push_back(xml::Node{text_frame_pref(text->options, sw(text->options.column_rule_color))});
    if (const auto& grid = text->options.baseline_grid) {
      el.children.push_back(xml::Node{xml::El("BaselineFrameGridOption")
                                          .attr("UseCustomBaselineFrameGrid", true)
                                          .attr("StartingOffsetForBaselineFrameGrid", num(grid->start))
                                          .attr("BaselineFrameGridIncrement", num(grid->increment))});
    }
  }

  // Written for every item, also without wrapping, so the mode "None" is stated rather than left
  // to a default.
  xml::El wrap("TextWrapPreference");
  wrap.set("Inverse", item.wrap.invert);
  wrap.set("ApplyToMasterPageOnly", false);
  wrap.set("TextWrapSide", wrap_side_value(item.wrap.side));
  wrap.set("TextWrapMode", wrap_mode_value(item.wrap.mode));
  std::vector<xml::El> wrap_props;
  wrap_props.push_back(xml::El("TextWrapOffset")
                           .attr("Top", num(item.wrap.offsets.top))
                           .attr("Left", num(item.wrap.offsets.left))
                           .attr("Bottom", num(item.wrap.offsets.bottom))
                           .attr("Right", num(item.wrap.offsets.right)));
  el.children.push_back(xml::Node{with_props(std::move(wrap), std::move(wrap_props))});

  if (const Graphic* g = item.content.graphic()) {
    const qv::Sides& c = g->crop;
    // Left out when nothing is cropped, no fitting is set and the alignment is the centre, index 4
    // of kFitAlign.
    if (c.top != 0 || c.left != 0 || c.bottom != 0 || c.right != 0 || g->auto_fit != Fitting::none || g->fit_align != 4) {
      el.children.push_back(xml::Node{xml::El("FrameFittingOption")
                                          .attr("AutoFit", g->auto_fit != Fitting::none)
                                          .attr("TopCrop", num(c.top))
                                          .attr("LeftCrop", num(c.left))
                                          .attr("BottomCrop", num(c.bottom))
                                          .attr("RightCrop", num(c.right))
                                          .attr("FittingOnEmptyFrame", fitting_value(g->auto_fit))
                                          .attr("FittingAlignment", pick(kFitAlign, g->fit_align))});
    }
    // Both the lookup and the shared pointer it finds can be empty; the frame is then written
    // without an image and the export goes on.
    if (const Shared<Asset>* asset = doc.assets.get(g->asset); asset && *asset)
      el.children.push_back(xml::Node{image_el(**asset, *g)});
  }

  if (const Content::Group* group = item.content.group()) {
    // A checked document nests groups at most MAX_NESTING deep; the guard keeps the recursion (and
    // the writer's, over the elements made) bounded for one that is not.
    const limits::Nesting level(group_depth_);
    // Beyond the limit the group element itself is still written, only without its members.
    if (level) {
      for (const Shared<Item>& m : group->items) {
        // Members keep their own transform, because the shift to the spread's origin is already in
        // the transform of the outermost group.
        if (m) el.children.push_back(xml::Node{item_el(*m, m->xf)});
      }
    }
  }
  return el;
}

// Builds the element for both document spreads and parent spreads. `first_page` is the index of
// the spread's first page in the document and matters only for page names outside parent mode.
xml::El Ex::spread_common(const Spread& spread, bool parent_mode, std::size_t first_page) {
  double half = 0;
  for (const Page& p : spread.pages) {
    // A height that is not a number is skipped, or it could spoil the origin and with it the
    // position of everything on the spread.
    if (!std::isnan(p.height)) half = std::max(half, p.height);
  }
  half *= 0.5;

  std::optional<double> spine;
  // With facing pages the spine is the left edge of the first right page. If there is none, it is
  // the right edge of the last left page, which is why that search runs backwards.
  if (doc.settings.facing_pages && !spread.pages.empty()) {
    for (const Page& p : spread.pages) {
      if (p.side == PageSide::right) {
        spine = p.x;
        break;
      }
    }
    if (!spine) {
      for (auto p = spread.pages.rbegin(); p != spread.pages.rend(); ++p) {
        if (p->side == PageSide::left) {
          spine = p->x + p->width;
          break;
        }
      }
    }
  }
  // No spine from the page sides, so the middle of the pages' full width is used: a single page
  // 600 wide at x = 0 gives 300. A spread without pages gives 0.
  if (!spine) {
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < spread.pages.size(); ++i) {
      const Page& p = spread.pages[i];
      lo = i == 0 ? p.x : std::min(lo, p.x);
      hi = i == 0 ? p.x + p.width : std::max(hi, p.x + p.width);
    }
    spine = (lo + hi) * 0.5;
  }

  xml::El el("Spread");
  el.set("Self", uid(spread.id.value));
  // Null outside parent mode, and also for a parent spread that has no parent data. The name
  // attributes are then left out and the pages get an empty name.
  const ParentInfo* header = parent_mode && spread.parent ? &*spread.parent : nullptr;
  if (header) {
    el.set("Name", header->prefix + "-" + header->name);
    el.set("NamePrefix", header->prefix);
    el.set("BaseName", header->name);
  }
  // IDML has one switch for the spread where the model has one per page, so it is on only if no
  // page hides its parent items. A spread without pages counts as showing them.
  const bool show = std::all_of(spread.pages.begin(), spread.pages.end(), [](const Page& p) { return p.show_parent_items; });
  el.set("ShowMasterItems", show);
  el.set("PageCount", spread.pages.size());
  if (!parent_mode) {
    // The number of pages to the left of the spine, found by counting left pages: 1 for an
    // ordinary pair, 0 for a single right page.
    el.set("BindingLocation", static_cast<std::size_t>(std::count_if(
                                  spread.pages.begin(), spread.pages.end(), [](const Page& p) { return p.side == PageSide::left; })));
    el.set("AllowPageShuffle", spread.allow_shuffle);
  }
  el.set("ItemTransform", "1 0 0 1 0 0");

  for (std::size_t k = 0; k < spread.pages.size(); ++k) {
    const Page& p = spread.pages[k];
    xml::El page("Page");
    page.set("Self", uid(p.id.value));
    // In parent mode the applied parent is the one this parent is based on; otherwise it is the
    // page's own. "n" means none.
    std::string applied = "n";
    if (parent_mode) {
      page.set("Name", header ? header->prefix : std::string());
      if (header && header->based_on) applied = uid(header->based_on->value);
    } else {
      page.set("Name", doc.page_name(first_page + k));
      if (p.parent) applied = uid(p.parent->value);
    }
    page.set("AppliedMaster", applied);
    page.set("OverrideList", "");
    // The order is top, left, bottom, right, hence the height before the width. The page's place
    // on the spread is in its transform only.
    page.set("GeometricBounds", "0 0 " + names::pt(p.height, p.width));
    // With the spine at 600, a left page at x = 0 moves to -600 and the right page at 600 to 0.
    // The vertical shift is the same for all pages, so they stay aligned at the top even when
    // their heights differ.
    page.set("ItemTransform", "1 0 0 1 " + names::pt(p.x - *spine, -half));
    page.children.push_back(xml::Node{margin_el(p)});
    el.children.push_back(xml::Node{std::move(page)});
  }

  for (const Shared<Item>& top : spread.items) {
    if (!top) continue;
    // A copy is shifted, as the document is only read. Only the translation changes, by the same
    // amounts as for the pages, so items keep their place on the page. Empty entries are skipped.
    Affine xf = top->xf;
    xf.e -= *spine;
    xf.f -= half;
    el.children.push_back(xml::Node{item_el(*top, xf)});
  }
  return el;
}

}  // namespace qv::idml::out
