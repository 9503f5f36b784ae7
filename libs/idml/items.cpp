// Page items from IDML page-item elements: kind, id, layer, path, transform, flags and object style,
// fill, stroke and corners, transparency and text wrap, and the content by kind (text frames, type on
// a path, groups and items nested in frames).
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "base/utf8.hpp"
#include "doc/limits.hpp"
#include "geom/path_warp.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using detail::first_child;
using detail::only_true;

// warn keeps a text once, so a package with many items nested too deep still yields a single
// entry.
constexpr std::string_view kDeepItems = "page items nested more than 64 deep in groups and frames were left out";

// Doubles as the test for a page item: none means the element is not one. A TextFrame gets the
// same shape as a Rectangle, so item() tells them apart by element name and not by shape.
std::optional<Shape> shape_of(std::string_view local) {
  if (local == "Rectangle" || local == "TextFrame") return Shape::rectangle;
  if (local == "Oval") return Shape::oval;
  if (local == "Polygon") return Shape::polygon;
  if (local == "GraphicLine") return Shape::graphicLine;
  if (local == "Group") return Shape::group;
  return std::nullopt;
}

bool is_page_item(std::string_view local) { return shape_of(local).has_value(); }

// Elements with these names become a frame's content through place_graphic. They are not page
// items, so shape_of gives none for them.
bool is_graphic(std::string_view local) {
  static constexpr std::array<std::string_view, 7> kGraphics = {"PDF", "EPS", "WMF", "SVG", "PICT", "Image", "ImportedPage"};
  return std::find(kGraphics.begin(), kGraphics.end(), local) != kGraphics.end();
}

// A point needs at least two readable numbers; further ones are ignored. Callers choose what a
// missing point means: path_of skips an anchor without one but lets a handle fall back.
std::optional<Point> point_of(const xml::El& el, std::string_view name) {
  const auto v = el.get(name);
  if (!v) return std::nullopt;
  const std::vector<double> n = import::numbers_in(*v);
  if (n.size() < 2) return std::nullopt;
  return Point{n[0], n[1]};
}

// The element's outline in its own coordinates, before any transform. Without a PathGeometry the
// path is empty.
PathData path_of(const xml::El& el) {
  PathData path;
  const xml::El* geometry = el.prop_el("PathGeometry");
  if (!geometry) return path;
  for (const xml::Node& n : geometry->children) {
    const xml::El* sub = n.el();
    if (!sub || sub->local() != "GeometryPathType") continue;
    SubPath sp;
    // IDML states openness, the path stores closedness: a subpath without PathOpen is therefore
    // closed.
    sp.closed = !only_true(*sub, "PathOpen");
    if (const xml::El* points = first_child(*sub, "PathPointArray")) {
      for (const xml::Node& pn : points->children) {
        const xml::El* pt = pn.el();
        if (!pt || pt->local() != "PathPointType") continue;
        const auto at = point_of(*pt, "Anchor");
        if (!at) continue;
        // A missing or unreadable handle falls back to the anchor itself, which leaves no curve on
        // that side of the point.
        sp.anchors.push_back(Anchor::with_handles(*at, point_of(*pt, "LeftDirection").value_or(*at),
                                                  point_of(*pt, "RightDirection").value_or(*at)));
      }
    }
    // A subpath whose points were all unreadable is dropped, so each subpath kept has at least one
    // anchor.
    if (!sp.anchors.empty()) path.subpaths.push_back(std::move(sp));
  }
  return path;
}

// `parent` applied after the element's own ItemTransform (the identity unless it holds six numbers).
Affine transform_of(const xml::El& el, const Affine& parent) {
  Affine own;
  if (const auto v = el.get("ItemTransform")) {
    // Any count other than six leaves the identity; a partly readable matrix is not used in part.
    if (const auto n = import::numbers_in(*v); n.size() == 6) own = {n[0], n[1], n[2], n[3], n[4], n[5]};
  }
  return parent * own;
}

// The first value of the attributes `own` or `shared` in `list`, element by element, `own` first
// within each.
std::optional<std::string_view> first_of(std::span<const xml::El* const> list, const std::string& own,
                                         std::string_view shared) {
  // Nearness beats precision: a CornerOption on the item wins over a TopLeftCornerOption on its
  // style, because both names are tried on one element before moving to the next. Presence
  // decides, even when the value later proves unreadable.
  for (const xml::El* el : list) {
    if (const auto v = el->get(own)) return v;
    if (const auto v = el->get(shared)) return v;
  }
  return std::nullopt;
}

// The corners of the item's own attributes and its object styles; Item's default when none would
// show (no corner has a shape and a radius above 0).
void read_corners(const xml::El& el, std::vector<const xml::El*> chain, Item& it) {
  // The chain holds styles only, so the item goes in front to take precedence. The parameter is a
  // copy, which leaves the caller's list as it was.
  chain.insert(chain.begin(), &el);
  // The attribute names depend on the path, so `it.path` must be set before the corners are read.
  const auto names = out::corner_names(it.path);
  CornerOptions corners;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string corner(names[i]);
    if (const auto option = first_of(chain, corner + "CornerOption", "CornerOption"))
      corners.corners[i].shape = names::corner_in(*option);
    // The radius when no element gives one, or when the deciding one is not a number: a corner
    // with a shape but no radius gets 12.
    corners.corners[i].size = 12;
    if (const auto radius = first_of(chain, corner + "CornerRadius", "CornerRadius")) {
      if (const auto r = xml::read_number(*radius)) corners.corners[i].size = *r;
    }
  }
  if (!corners.is_none()) it.corners = corners;
}

// Swatch, tint and overprint fall back to the object styles; the gradient's angle, start and
// length are read from the element alone. swatch_ref may add a swatch to the document.
void read_fill(Importer& im, const xml::El& el, Item& it) {
  if (const auto color = im.attr_or_style(el, "FillColor")) it.fill.swatch = im.swatch_ref(*color);
  if (const auto tint = im.attr_or_style(el, "FillTint")) {
    if (const auto t = xml::read_number(*tint)) it.fill.tint = import::tint_in(*t);
  }
  it.fill.overprint = im.attr_or_style(el, "OverprintFill") == "true";
  const std::optional<double> angle = el.num("GradientFillAngle");
  if (angle && *angle != 0) it.fill.gradient_angle = *angle;
  const auto start = el.prop("GradientFillStart");
  const auto length = el.num("GradientFillLength");
  if (start && length && *length > 0) {
    if (const auto s = import::numbers_in(*start); s.size() == 2) {
      const double theta = angle.value_or(0) * (std::numbers::pi / 180);
      // The far end of the gradient, with y growing downwards and the angle counter-clockwise,
      // hence the minus. From (10, 20) with length 100, angle 0 ends at (110, 20) and angle 90 at
      // (10, -80).
      const GradientLine line{s[0], s[1], s[0] + *length * std::cos(theta), s[1] - *length * std::sin(theta)};
      // Finite numbers can still reach past the largest double at the far end: no vector then.
      if (std::isfinite(line.x1) && std::isfinite(line.y1)) it.fill.gradient_vector = line;
    }
  }
}

// Opacity, blending, drop shadow and feather of a TransparencySetting.
void read_transparency(Importer& im, const xml::El& ts, Item& it) {
  if (const xml::El* blending = first_child(ts, "BlendingSetting")) {
    // Per cent to a fraction, held within 0 to 1: 40 gives 0.4 and 150 gives 1.
    if (const auto opacity = blending->num("Opacity")) it.opacity = float(std::clamp(*opacity / 100, 0.0, 1.0));
    const auto mode = blending->get("BlendMode");
    const auto at = mode ? std::find(names::kBlendModes.begin(), names::kBlendModes.end(), *mode)
                         : names::kBlendModes.end();
    // The position in kBlendModes is cast straight to the enum value, so the table and the enum
    // must keep the same order. A missing or unknown mode becomes Normal.
    it.blend = at == names::kBlendModes.end() ? BlendMode::Normal
                                              : BlendMode::Value(at - names::kBlendModes.begin());
  }
  if (const xml::El* ds = first_child(ts, "DropShadowSetting"); ds && ds->get("Mode") == "Drop") {
    DropShadow& shadow = it.effects.drop_shadow;
    shadow.on = true;
    if (const auto color = ds->get("EffectColor")) shadow.color = im.swatch_ref(*color);
    shadow.opacity = float(ds->num("Opacity").value_or(75) / 100);
    const double x = ds->num("XOffset").value_or(4.95), y = ds->num("YOffset").value_or(4.95);
    // With no offset there is no direction to derive: atan2(0, -0.0) would give 180, so 135 is
    // set, the angle the default offsets also give.
    if (x == 0 && y == 0) {
      shadow.angle = 135;
    } else {
      // Offsets become an angle and a distance. The angle points opposite to the shadow's offset,
      // with y turned upwards: (4.95, 4.95) gives 135 and a distance of about 7, while (5, -5)
      // gives -135, turned into 225.
      shadow.angle = std::atan2(y, -x) * 180 / std::numbers::pi;
      if (shadow.angle < 0) shadow.angle += 360;
    }
    shadow.distance = std::hypot(x, y);
    shadow.size = ds->num("Size").value_or(5);
    shadow.spread = ds->num("Spread").value_or(0);
    shadow.global_light = false;
  }
  if (const xml::El* feather = first_child(ts, "FeatherSetting")) {
    // A setting without a Mode counts as no feather, the same as "None"; the width of 9 applies
    // only when a mode is present.
    if (const auto mode = feather->get("Mode"); mode && *mode != "None") it.effects.feather = feather->num("Width").value_or(9);
  }
}

TextWrap wrap_of(const xml::El& pref) {
  TextWrap wrap;
  const auto mode = pref.get("TextWrapMode");
  // A missing or unknown mode falls to none, yet the side, inversion and offsets are still read
  // and kept.
  wrap.mode = mode == "BoundingBoxTextWrap"  ? WrapMode::boundingBox
              : mode == "Contour"            ? WrapMode::contour
              : mode == "JumpObjectTextWrap" ? WrapMode::jumpObject
              : mode == "NextColumnTextWrap" ? WrapMode::jumpToNextColumn
                                             : WrapMode::none;
  wrap.invert = only_true(pref, "Inverse");
  wrap.side = names::wrap_side_in(pref.get("TextWrapSide").value_or("BothSides"));
  if (const xml::El* offsets = pref.prop_el("TextWrapOffset")) {
    wrap.offsets = {offsets->num("Top").value_or(0), offsets->num("Left").value_or(0),
                    offsets->num("Bottom").value_or(0), offsets->num("Right").value_or(0)};
  }
  return wrap;
}

}  // namespace

// The pointers lead into the values of `object_style_els`: adding styles leaves them valid,
// removing or clearing styles does not. The item itself is not in the list.
std::vector<const xml::El*> Importer::object_style_chain(const xml::El& item) const {
  std::vector<const xml::El*> chain;
  if (object_style_els.empty()) return chain;
  std::optional<std::string> id;
  if (const auto applied = item.get("AppliedObjectStyle")) id = std::string(*applied);
  // Two guards end a bad chain: at most 16 styles are followed, and a style already listed stops
  // the walk, so A based on B based on A gives A, B.
  while (id && chain.size() < 16) {
    const auto it = object_style_els.find(*id);
    if (it == object_style_els.end()) break;
    const xml::El* style = &it->second;
    if (std::find(chain.begin(), chain.end(), style) != chain.end()) break;
    chain.push_back(style);
    const auto based = style->prop("BasedOn");
    if (!based) break;
    const std::string_view b = utf8::trim_white_space(*based);
    // BasedOn may hold a full reference or a bare name; a bare "Caption" is looked up as
    // "ObjectStyle/Caption", escaped the way the ids are.
    id = b.starts_with("ObjectStyle/") ? std::string(b) : "ObjectStyle/" + names::escape_id(b);
  }
  // Added last so that it supplies only what nearer styles lack, and not twice when the walk
  // already reached it. It comes on top of the 16.
  if (const auto none = object_style_els.find("ObjectStyle/$ID/[None]"); none != object_style_els.end()) {
    if (std::find(chain.begin(), chain.end(), &none->second) == chain.end()) chain.push_back(&none->second);
  }
  return chain;
}

// Common properties come first, then content by kind: text frame, type on a path, group, placed
// graphic, nested items. Groups and frames call this again for their children, so a child gets its
// id after its parent.
std::optional<Shared<Item>> Importer::item(const xml::El& el, const Affine& parent) {
  const std::string_view kind = el.local();
  const auto shape = shape_of(kind);
  if (!shape) return std::nullopt;
  // Document::check refuses groups nested deeper than this, and every level costs a stack frame.
  const limits::Nesting level(item_depth_);
  // Refused before an id is drawn, so items left out use up no ids.
  if (!level) {
    warn(kDeepItems);
    return std::nullopt;
  }

  const ItemId id = new_id_of<ItemId>();
  // When two items share a Self, the one read later takes the entry.
  if (const auto self = el.get("Self")) item_ids.insert_or_assign(std::string(*self), id);
  // The run always makes a layer before the spreads; a caller that made none gets layer 0.
  LayerId layer = layers.empty() ? LayerId{} : layers.front().id;
  // A reference to an unknown layer is ignored and the first layer stays.
  if (const auto l = el.get("ItemLayer")) {
    if (const auto it = layer_ids.find(std::string(*l)); it != layer_ids.end()) layer = it->second;
  }

  Item it(id, layer, *shape, path_of(el));
  it.xf = transform_of(el, parent);
  if (const auto name = el.get("Name"); name && *name != "$ID/") it.name = *name;
  it.locked = only_true(el, "Locked");
  it.hidden = el.get("Visible") == "false";
  it.nonprinting = only_true(el, "Nonprinting");
  if (const auto style = el.get("AppliedObjectStyle")) it.object_style = object_style_ref(*style);
  if (kind != "Group") {
    read_fill(*this, el, it);
    it.stroke = stroke_from(el.attrs, &el);
    // stroke_from passes weights of 0 or less through; here they become an invisible stroke of
    // weight 1, so the item never holds an unusable weight. The negated test catches NaN too.
    if (!(it.stroke.weight > 0)) {
      it.stroke.swatch = "[None]";
      it.stroke.weight = 1;
    }
    read_corners(el, object_style_chain(el), it);
  }
  // Transparency and wrap are read for groups too, and from the element's own children only, not
  // from its object styles.
  if (const xml::El* ts = first_child(el, "TransparencySetting")) read_transparency(*this, *ts, it);
  if (const xml::El* wrap = first_child(el, "TextWrapPreference")) it.wrap = wrap_of(*wrap);

  if (kind == "TextFrame") {
    const std::string parent_story(el.get("ParentStory").value_or("n"));
    StoryId story;
    if (const auto s = story_ids.find(parent_story); s != story_ids.end()) {
      story = s->second;
    } else {
      // A frame whose story is unknown gets an empty story of its own. It is filed under its new
      // id, for example "#orphan8", and not under the name the frame gave, so a second frame
      // naming the same unknown story gets another one.
      story = new_id_of<StoryId>();
      stories.insert_or_assign(story, Story(story));
      story_ids.insert_or_assign("#orphan" + std::to_string(story.value), story);
    }
    Prefs prefs;
    if (const xml::El* own = first_child(el, "TextFramePreference")) prefs.list.push_back(own);
    for (const xml::El* style : object_style_chain(el)) {
      if (const xml::El* p = first_child(*style, "TextFramePreference")) prefs.list.push_back(p);
    }
    TextFrameOptions options = import::text_frame_options(prefs);
    // Read here and not in text_frame_options, which has no importer and so cannot enter a swatch.
    // first_with returns only an element that has the property, so the dereference holds.
    if (const xml::El* p = prefs.first_with("ColumnRuleStrokeColor"))
      options.column_rule_color = swatch_ref(utf8::trim_white_space(*p->prop("ColumnRuleStrokeColor")));
    if (const xml::El* grid = first_child(el, "BaselineFrameGridOption"); grid && only_true(*grid, "UseCustomBaselineFrameGrid")) {
      options.baseline_grid = FrameBaselineGrid{grid->num("StartingOffsetForBaselineFrameGrid").value_or(0),
                                                grid->num("BaselineFrameGridIncrement").value_or(12)};
    }
    it.content = TextFrame{story, std::move(options)};
    // Links stay as Self texts because the neighbouring frame may not have been read yet;
    // link_threads resolves them once all frames are known.
    text_frames.push_back({id, parent_story, std::string(el.get("PreviousTextFrame").value_or("n")),
                           std::string(el.get("NextTextFrame").value_or("n"))});
    return share(std::move(it));
  }

  if (const xml::El* tp = first_child(el, "TextPath")) {
    const std::string parent_story(tp->get("ParentStory").value_or("n"));
    // Unlike a text frame, a path whose story is unknown gets no new story and simply carries no
    // text.
    if (const auto s = story_ids.find(parent_story); s != story_ids.end()) {
      PathType on_path;
      on_path.start = std::max(tp->num("StartBracket").value_or(0), 0.0);
      const double length = PathWarp(it.path, false).total_length();
      // An end is stored only when it stops short of the path's end by more than 0.01. On a path
      // 100 long, 80 is kept, while 99.995 leaves the end unset.
      if (const auto end = tp->num("EndBracket"); end && *end >= 0 && length - 0.01 > *end) on_path.end = *end;
      on_path.flip = tp->get("FlipPathEffect") == "Flipped";
      const auto align = tp->get("TextAlignment");
      on_path.align = align == "AscenderAlignment"    ? PathAlign::ascender
                      : align == "DescenderAlignment" ? PathAlign::descender
                      : align == "CenterAlignment"    ? PathAlign::center
                                                      : PathAlign::baseline;
      TextFrameOptions options;
      options.path = on_path;
      it.content = TextFrame{s->second, std::move(options)};
      // Recorded with no neighbours, so type on a path starts out unlinked to other frames.
      text_frames.push_back({id, parent_story, "n", "n"});
    }
  }

  std::vector<Shared<Item>> members;
  if (kind == "Group") {
    for (const xml::Node& n : el.children) {
      if (const xml::El* c = n.el()) {
        // Members start from the identity: their transforms stay relative to the group, whose own
        // `xf` already includes the parent's.
        if (auto m = item(*c, Affine::identity())) members.push_back(std::move(*m));
      }
    }
    it.content = Content::Group(std::move(members));
    // A group paints nothing itself, and its fill and stroke attributes were not read above.
    it.fill = Fill::none();
    it.stroke = Stroke::none();
    return share(std::move(it));
  }

  const auto graphic = std::find_if(el.children.begin(), el.children.end(), [](const xml::Node& n) {
    const xml::El* c = n.el();
    return c && is_graphic(c->local());
  });
  // A placed graphic is the frame's content: items nested beside it are not imported.
  if (graphic != el.children.end()) {
    place_graphic(el, *graphic->el(), it);
    return share(std::move(it));
  }
  for (const xml::Node& n : el.children) {
    const xml::El* c = n.el();
    if (!c || !is_page_item(c->local())) continue;
    if (auto m = item(*c, Affine::identity())) members.push_back(std::move(*m));
  }
  // A frame with nested items holds them as a group but keeps its own fill and stroke, unlike a
  // Group element. With no members the content stays at its default.
  if (!members.empty()) it.content = Content::Group(std::move(members));
  return share(std::move(it));
}

}  // namespace qv::idml
