// Frame and line creation: "frame.create", "line.create", "frame.grid" and "tool.polygonSettings",
// the polygon outline they share, and the story-direction change of new text frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"

namespace qv::cmd::object {
namespace {

// The session is only read while parameters are checked, and changes to the document happen inside
// session.edit, which hands its callback the document and the selection. A frame passes through
// two steps: read_new_frame turns the JSON into a NewFrame, and make_frame consumes it to insert
// the item and choose what is selected. The grid runs that pair once per cell within a single
// edit, while a line is simple enough to be inserted directly. The polygon preferences are shared
// state: polygon_settings writes them, and read_new_frame falls back on them when a command names
// no sides or inset.
constexpr std::uint32_t kMinSides = 3;
constexpr std::uint32_t kMaxSides = 100;
// Limits each direction on its own, not the product: a grid can reach 100 by 100, which is 10,000
// frames.
constexpr std::uint64_t kMaxGridCells = 100;

std::uint32_t clamp_sides(std::uint64_t n) {
  // Clamping happens in 64 bits before the narrowing cast. Cast first, 4294967299 would wrap to 3
  // and pass as a triangle; this way it becomes 100.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, kMinSides, kMaxSides));
}

bool spread_exists(const Document& doc, SpreadRef which) {
  // Document spreads and parent spreads are separate lists, so the same index can be valid for one
  // kind and out of range for the other.
  const auto& list = which.kind == SpreadRef::Kind::doc ? doc.spreads : doc.parents;
  return which.index < list.size();
}

json::Value id_result(ItemId id) {
  json::Object o;
  o.insert_or_assign("id", json::Value(id.value));
  return json::Value(std::move(o));
}

Selection only(ItemId id) {
  Selection s;
  s.items = {id};
  return s;
}

// A rectangle as JSON, a coordinate that is not finite as null (frame.create then refuses it).
json::Value rect_value(const Rect& r) {
  json::Array a;
  for (const double v : {r.x0, r.y0, r.x1, r.y1}) a.push_back(std::isfinite(v) ? json::Value(v) : json::Value());
  return json::Value(std::move(a));
}

// A frame.create read and checked, ready to be made in an edit.
struct NewFrame {
  Rect rect;
  Shape kind = Shape::rectangle;
  PathData outline;
  // Compared only with "text" and "graphic"; another string is not refused and gives a frame
  // without the default graphic style.
  std::string content;
  std::string text;
  bool caret = false;
  bool vertical = false;
  SpreadRef spread;
  LayerId layer;
};

// The checks run in a fixed order that decides which error is answered: rect, spread, open
// document, then range. Whether the spread exists is left to make_frame, which has the edit's
// document at hand.
EngineResult<NewFrame> read_new_frame(const Session& session, const json::Value& params) {
  constexpr std::string_view kName = "frame.create";
  const std::optional<Rect> given = rect_param(params, "rect");
  if (!given) return std::unexpected(bad(kName, "missing rect"));
  NewFrame f;
  const std::string shape = str_param(params, "shape").value_or("rectangle");
  f.content = str_param(params, "content").value_or("graphic");
  const EngineResult<SpreadRef> spread = spread_param(params, kName);
  if (!spread) return std::unexpected(spread.error());
  f.spread = *spread;
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  f.text = text_param(params, "text");
  const json::Value* caret_v = params.find("caret");
  // Without a usable boolean the caret goes into text frames only, so a caller that wants a new
  // text frame selected as an object has to pass false.
  f.caret = (caret_v ? caret_v->as_bool() : std::nullopt).value_or(f.content == "text");
  const json::Value* vertical_v = params.find("vertical");
  f.vertical = (vertical_v ? vertical_v->as_bool() : std::nullopt).value_or(false);
  const std::optional<std::uint64_t> sides_given = id_param(params, "sides");
  // The preference goes through the clamp as well as the parameter, so a stored count outside 3 to
  // 100 can't reach the outline.
  const std::uint32_t sides = clamp_sides(sides_given.value_or(session.prefs.polygon_sides));
  const json::Value* inset_v = params.find("starInset");
  const std::optional<double> inset_given = inset_v ? inset_v->as_f64() : std::nullopt;
  // The parameter is a percentage and the preference a fraction: 25 given here and 0.25 stored
  // mean the same star.
  double inset = inset_given ? *inset_given / 100 : session.prefs.star_inset;
  // NaN is tested first because std::clamp would hand it back unchanged; infinities are brought to
  // 0 or 1 by the clamp.
  inset = std::isnan(inset) ? 0 : std::clamp(inset, 0.0, 1.0);
  // The far corner at least half a point right of and below the near one, which stays.
  f.rect = Rect{given->x0, given->y0, std::max(given->x1, given->x0 + 0.5), std::max(given->y1, given->y0 + 0.5)};

  // A shape name matching neither branch ends as a rectangle, the default of kind, rather than as
  // an error.
  if (shape == "oval" || shape == "ellipse") {
    f.kind = Shape::oval;
    f.outline = shapes::ellipse(f.rect);
  } else if (shape == "polygon") {
    f.kind = Shape::polygon;
    f.outline = polygon_in(f.rect, sides, inset);
  } else {
    f.outline = shapes::rectangle(f.rect);
  }
  // Coordinates near the largest double overflow in the rectangle's size.
  if (!all_finite(f.outline) || !std::isfinite(f.rect.width()) || !std::isfinite(f.rect.height())) {
    return std::unexpected(bad(kName, "rect out of range"));
  }
  f.layer = new_item_layer(*d);
  return f;
}

// Makes the frame in the edit's document and selects it (or puts the caret in its text); its id,
// and a text frame's story, as the answer.
EngineResult<json::Value> make_frame(Document& doc, Selection& selection, NewFrame f) {
  // Tested before an id is taken or a story is made, so a bad spread index leaves the document
  // untouched.
  if (!spread_exists(doc, f.spread)) return std::unexpected(bad("frame.create", "no such spread"));
  if (f.content == "text") {
    ParaFormat para;
    para.style = doc.styles_or_default().default_paragraph;
    const auto made = doc.add_text_frame(f.spread, f.rect, f.layer, f.text, std::move(para));
    if (!made) return std::unexpected(EngineError::from(made.error()));
    const auto [frame, story] = *made;
    // The new frame is the last of its spread's list, so it is taken from there rather than found by
    // a walk over every item: a grid of text frames makes thousands of them in one edit.
    const Spread* spread = doc.spread(f.spread);
    const bool last = spread && !spread->items.empty() && spread->items.back()->id == frame;
    Item& item = last ? *doc.item_mut_at({f.spread, {spread->items.size() - 1}}) : *doc.item_mut(frame);
    // add_text_frame is given only the rectangle, so the oval, polygon or star outline and its
    // kind are put on the finished item here.
    item.path = std::move(f.outline);
    item.shape = f.kind;
    text::set_story_direction(doc, std::span(&story, 1), f.vertical);
    if (f.caret) {
      selection = Selection{};
      // Both offsets are the byte length of the text, which makes an empty range after its last
      // character: "abc" gives 3 and 3.
      selection.text = TextSel{story, f.text.size(), f.text.size(), frame, std::nullopt};
    } else {
      selection = only(frame);
    }
    json::Object o;
    o.insert_or_assign("id", json::Value(frame.value));
    o.insert_or_assign("story", json::Value(story.value));
    return json::Value(std::move(o));
  }
  Item item(ItemId{ids::take(doc.next_id)}, f.layer, f.kind, std::move(f.outline));
  if (f.content == "graphic") {
    // Only graphic frames take the document's default object style; other non-text content gets a
    // default-constructed stroke and no style from here.
    item.object_style = doc.styles_or_default().default_graphic_frame;
  } else {
    item.stroke = Stroke();
  }
  const auto inserted = doc.insert_item(f.spread, std::move(item));
  if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
  selection = only(*inserted);
  return id_result(*inserted);
}

}  // namespace

LayerId new_item_layer(const DocState& d) {
  if (d.active_layer) return *d.active_layer;
  // The emptiness test has to come first, since front() on an empty list is undefined.
  return d.document->layers.empty() ? LayerId{0} : d.document->layers.front().id;
}

std::optional<Affine> invert(const Affine& m) {
  // Written as a negated >= so that NaN is refused too: finite entries can overflow to infinity
  // minus infinity in the determinant, and a plain < would let that through.
  if (!all_finite(m) || !(std::abs(m.determinant()) >= kMinDeterminant)) return std::nullopt;
  const std::optional<Affine> inv = m.inverse();
  // Finite input doesn't guarantee a finite inverse, as dividing large entries by a small
  // determinant can overflow, so the result is tested again.
  if (!inv || !all_finite(*inv)) return std::nullopt;
  return inv;
}

bool all_finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e) &&
         std::isfinite(m.f);
}

bool all_finite(const PathData& path) {
  const auto ok = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  for (const SubPath& sp : path.subpaths) {
    for (const Anchor& a : sp.anchors) {
      // Handles count as much as the point itself. A path without anchors passes, having nothing
      // that is not finite.
      if (!ok(a.p) || !ok(a.in) || !ok(a.out)) return false;
    }
  }
  return true;
}

PathData polygon_in(const Rect& rect, std::uint32_t sides, double inset) {
  // The outline is first made with radius 1 about the origin and fitted afterwards. An inset of
  // 0.25 gives an inner radius of 0.75, and an inset of 1 pulls the inner corners to the centre.
  PathData path = inset > 0 ? shapes::star(sides, 0, 0, 1, std::max(1 - inset, 0.0), 0)
                            : shapes::polygon(sides, 0, 0, 1, 0);
  const std::optional<Rect> b = path.bounds();
  if (!b || path.subpaths.empty()) return path;
  // Each axis has its own scale, so the polygon is stretched, not kept regular. A triangle of
  // radius 1 is about 1.732 wide and 1.5 high, so a rectangle of 100 by 60 gives sx near 57.7 and
  // sy 40. The 1e-9 floor prevents division by zero.
  const double sx = rect.width() / std::max(b->width(), 1e-9);
  const double sy = rect.height() / std::max(b->height(), 1e-9);
  // The bounds centre is not always the origin: a triangle's lies a quarter of the radius away
  // from it, and using the origin would shift the outline out of the rectangle.
  const Point from = b->center(), to = rect.center();
  // Scale about the bounds centre, then move that centre onto the rectangle's.
  path.transform(Affine{sx, 0, 0, sy, to.x - sx * from.x, to.y - sy * from.y});
  return path;
}

EngineResult<json::Value> frame_create(Session& session, const json::Value& params) {
  EngineResult<NewFrame> f = read_new_frame(session, params);
  if (!f) return std::unexpected(f.error());
  // The frame is moved out of f, so this callback can make it only once.
  return session.edit([&](Document& doc, Selection& selection) { return make_frame(doc, selection, std::move(*f)); });
}

EngineResult<json::Value> line_create(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "line.create";
  const std::optional<Point> a = point_param(params, "a");
  if (!a) return std::unexpected(bad(kName, "missing a"));
  const std::optional<Point> b = point_param(params, "b");
  if (!b) return std::unexpected(bad(kName, "missing b"));
  const EngineResult<SpreadRef> spread = spread_param(params, kName);
  if (!spread) return std::unexpected(spread.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // The active layer belongs to DocState, which the edit callback doesn't receive, so it is
  // settled beforehand.
  const LayerId layer = new_item_layer(*d);
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    Item item(ItemId{ids::take(doc.next_id)}, layer, Shape::graphicLine, shapes::line(a->x, a->y, b->x, b->y));
    item.stroke = Stroke();
    const auto inserted = doc.insert_item(*spread, std::move(item));
    if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    selection = only(*inserted);
    return id_result(*inserted);
  });
}

EngineResult<json::Value> frame_grid(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "frame.grid";
  const std::optional<Rect> r = rect_param(params, "rect");
  if (!r) return std::unexpected(bad(kName, "missing rect"));
  const auto count = [&](std::string_view key) {
    const std::uint64_t n = id_param(params, key).value_or(1);
    // A missing or zero count becomes 1 and 250 becomes 100. The result is at least 1, which the
    // subtraction of 1 and the divisions below depend on.
    return n == 0 ? std::uint64_t{1} : std::min(n, kMaxGridCells);
  };
  const std::uint64_t cols = count("cols"), rows = count("rows");
  const json::Value* gutter_v = params.find("gutter");
  const double gutter = std::max((gutter_v ? gutter_v->as_f64() : std::nullopt).value_or(12.0), 0.0);
  // The gutters are taken off before dividing: a width of 324 with 3 columns and a gutter of 12
  // leaves 300, so cells are 100 wide and start at 0, 112 and 224. If the gutters use up the
  // width, cells stay 0.5 wide and the grid runs past the rectangle.
  const double w = std::max((r->x1 - r->x0 - gutter * static_cast<double>(cols - 1)) / static_cast<double>(cols), 0.5);
  const double h = std::max((r->y1 - r->y0 - gutter * static_cast<double>(rows - 1)) / static_cast<double>(rows), 0.5);
  // Everything else in params reaches each cell as given, so shape, content, text and spread hold
  // for the whole grid; only caret and the cell's rect are replaced.
  const json::Value base = with_param(params, "caret", json::Value(false));

  // Every cell is made in one edit: an edit of its own per cell copied the spread's list of items
  // each time. A cell frame.create would refuse stops the grid, keeping the cells made before it (as
  // one undo step) and answering its error; when the first cell fails nothing changes.
  std::optional<EngineError> stopped;
  EngineResult<json::Array> made = session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Array> {
    json::Array ids;
    ids.reserve(static_cast<std::size_t>(rows * cols));
    // The break below leaves only the inner loop; testing stopped here ends the outer one.
    for (std::uint64_t row = 0; row < rows && !stopped; ++row) {
      for (std::uint64_t col = 0; col < cols; ++col) {
        const double x = r->x0 + static_cast<double>(col) * (w + gutter);
        const double y = r->y0 + static_cast<double>(row) * (h + gutter);
        // make_frame replaces the selection it is given, so each cell gets a throwaway one and the
        // real selection is set once after the loops.
        Selection ignored;
        EngineResult<NewFrame> cell = read_new_frame(session, with_param(base, "rect", rect_value({x, y, x + w, y + h})));
        EngineResult<json::Value> frame =
            cell ? make_frame(doc, ignored, std::move(*cell)) : EngineResult<json::Value>(std::unexpected(cell.error()));
        if (!frame) {
          stopped = std::move(frame.error());
          break;
        }
        // Both successful branches of make_frame insert "id", so the lookup can be dereferenced; a
        // text cell's story id is dropped.
        ids.push_back(*frame->find("id"));
      }
    }
    // Returning an error here fails the edit itself. With at least one cell made the callback
    // succeeds instead, and the error leaves through stopped.
    if (ids.empty() && stopped) return std::unexpected(*stopped);
    selection = Selection{};
    for (const json::Value& v : ids) selection.items.push_back(ItemId{*v.as_u64()});
    return ids;
  });
  if (!made) return std::unexpected(made.error());
  // The edit has already succeeded at this point, so the caller gets an error although the earlier
  // cells exist and are selected.
  if (stopped) return std::unexpected(*stopped);
  json::Object o;
  o.insert_or_assign("ids", json::Value(std::move(*made)));
  return json::Value(std::move(o));
}

EngineResult<json::Value> polygon_settings(Session& session, const json::Value& params) {
  // Preferences are written directly, without session.edit. Parameters left out change nothing, so
  // a call with none simply reports the current settings.
  if (const std::optional<std::uint64_t> sides = id_param(params, "sides")) session.prefs.polygon_sides = clamp_sides(*sides);
  if (const json::Value* v = params.find("starInset")) {
    // A value that is not a number leaves the stored inset alone rather than resetting it.
    if (const std::optional<double> inset = v->as_f64(); inset && !std::isnan(*inset)) {
      session.prefs.star_inset = std::clamp(*inset / 100, 0.0, 1.0);
    }
  }
  // A stored inset from prefs.json may be anything: the answer reports it as the commands use it.
  const double stored = std::isnan(session.prefs.star_inset) ? 0 : std::clamp(session.prefs.star_inset, 0.0, 1.0);
  json::Object o;
  o.insert_or_assign("sides", json::Value(static_cast<std::uint64_t>(session.prefs.polygon_sides)));
  // Rounded, not truncated, because fractions like 0.29 come out just under the whole percentage
  // when multiplied by 100 and would be reported as 28.
  o.insert_or_assign("starInset", json::Value(static_cast<std::int64_t>(std::llround(stored * 100))));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::object

namespace qv::cmd::text {

void set_story_direction(Document& doc, std::span<const StoryId> stories, bool vertical) {
  for (const StoryId id : stories) {
    const Story* story = doc.story(id);
    // Looked up read-only first, so a story that already has the direction is neither opened for
    // change nor given a new rev.
    if (!story || story->vertical == vertical) continue;
    Story& s = *doc.story_mut(id);
    s.vertical = vertical;
    ++s.rev;
  }
}

}  // namespace qv::cmd::text
