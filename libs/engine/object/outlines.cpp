// "type.createOutlines": text frames turned into the outlines of the glyphs they show, one compound
// path per drawing of glyphs (fill and stroke), grouped when the frame shows several.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "compose/compose.hpp"
#include "compose/path_text.hpp"
#include "doc/document.hpp"
#include "doc/items/drawn_path.hpp"
#include "engine/checks.hpp"
#include "engine/object/detail/path_edit.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"

namespace qv::cmd::paths {
namespace {

// One drawing of glyphs: the fill and stroke a run style paints them with, and the outlines of every
// glyph drawn so, in the frame's text coordinates.
struct Drawing {
  std::string fill;
  float fill_tint = 1;
  std::string stroke;
  float stroke_tint = 1;
  double stroke_weight = 1;
  BezPath outlines;

  // Equal numbers compare equal and a NaN equals nothing, as the comparison of floats has it.
  bool draws_like(const compose::RunStyle& s) const {
    return fill == s.fill && fill_tint == s.fill_tint && stroke == s.stroke && stroke_tint == s.stroke_tint &&
           stroke_weight == s.stroke_weight;
  }
};

// The drawing of `style` among `drawings`, appended when it is new: drawings stay in the order in
// which they are first met.
BezPath& outlines_of(std::vector<Drawing>& drawings, const compose::RunStyle& style) {
  const auto found = std::find_if(drawings.begin(), drawings.end(), [&](const Drawing& d) { return d.draws_like(style); });
  if (found != drawings.end()) return found->outlines;
  drawings.push_back(Drawing{style.fill, style.fill_tint, style.stroke, style.stroke_tint, style.stroke_weight, {}});
  return drawings.back().outlines;
}

void append(BezPath& to, const BezPath& from) {
  to.elements.insert(to.elements.end(), from.elements.begin(), from.elements.end());
}

// The outlines of the glyphs `frame` draws, by drawing. Only the glyphs of its lines count:
// decorations, tables, notes and anchored objects give none. Text on a path is bent along the path
// as the page shows it; other text is placed by each glyph's own size, skew and position (a glyph
// set sideways in vertical text without its quarter turn).
std::vector<Drawing> drawings_of(const compose::ComposedStory& composed, const compose::FrameText& frame,
                                 const Item& item, const fonts::FontDb& fonts) {
  std::vector<Drawing> drawings;
  const TextFrame& text = *item.content.text();
  if (text.options.path) {
    for (const auto& [style, outline] : compose::path_glyphs(composed, frame, drawn_path(item), *text.options.path, fonts)) {
      if (style < composed.run_styles.size()) append(outlines_of(drawings, composed.run_styles[style]), outline);
    }
    return drawings;
  }
  for (const compose::Line& line : frame.lines) {
    for (const compose::PlacedGlyph& g : line.glyphs) {
      if (!g.visible || !g.face || g.style >= composed.run_styles.size()) continue;
      const std::shared_ptr<const BezPath> outline = fonts.outline(*g.face, g.gid);
      if (!outline || outline->empty()) continue;
      const compose::RunStyle& style = composed.run_styles[g.style];
      const double k = style.skew == 0 ? 0.0 : -std::tan(style.skew * std::numbers::pi / 180);
      BezPath placed = *outline;
      placed.apply_affine(Affine{g.sx, 0, k * g.sy, g.sy, g.x, line.baseline + g.y});
      append(outlines_of(drawings, style), placed);
    }
  }
  return drawings;
}

Item outline_item(ItemId id, LayerId layer, Drawing drawing, const Affine& xf) {
  Item item(id, layer, Shape::path, PathData::from_bezpath(drawing.outlines));
  item.xf = xf;
  item.fill = Fill::with_swatch(std::move(drawing.fill));
  item.fill.tint = drawing.fill_tint;
  if (drawing.stroke == "[None]") {
    item.stroke = Stroke::none();
  } else {
    item.stroke = Stroke{};
    item.stroke.swatch = std::move(drawing.stroke);
    item.stroke.tint = drawing.stroke_tint;
    item.stroke.weight = drawing.stroke_weight;
  }
  return item;
}

}  // namespace

EngineResult<json::Value> create_outlines(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    const fonts::FontDb& fonts = fonts::FontDb::global();
    // Every target story is composed once, before any frame is removed: a frame taken out of a
    // thread would let the text it showed flow back into the frames still to come.
    std::map<StoryId, compose::ComposedStory> compositions;
    for (const ItemId id : *targets) {
      const Item* frame = doc.item(id);
      const TextFrame* text = frame ? frame->content.text() : nullptr;
      if (text && !compositions.contains(text->story)) {
        compositions.emplace(text->story, compose::compose_story(doc, text->story));
      }
    }
    std::vector<ItemId> result;
    for (const ItemId id : *targets) {
      const Item* frame = doc.item(id);
      if (!frame) continue;
      const TextFrame* text = frame->content.text();
      if (!text) {
        result.push_back(id);
        continue;
      }
      const compose::ComposedStory& composed = compositions.at(text->story);
      const auto shown = std::find_if(composed.frames.begin(), composed.frames.end(),
                                      [&](const compose::FrameText& f) { return f.frame == id; });
      if (shown == composed.frames.end()) continue;
      std::vector<Drawing> drawings = drawings_of(composed, *shown, *frame, fonts);
      if (drawings.empty()) continue;

      const std::optional<SpreadPlace> place = spread_xf(doc, id);
      if (!place) return std::unexpected(path_edit::no_item(id));
      const bool top_level = place->at.path.size() == 1;
      const std::optional<std::size_t> position = top_level ? std::optional(place->at.path.front()) : std::nullopt;
      // Text coordinates to the spread's, through the groups the frame lies in: the outlines leave
      // any group for the spread's top level, where they must be drawn where the text was.
      const Affine to_spread = doc.parent_xf(place->at) * doc.text_xf(*frame);
      const LayerId layer = frame->layer;

      std::vector<Item> made;
      for (Drawing& drawing : drawings) {
        made.push_back(outline_item(ItemId{ids::take(doc.next_id)}, layer, std::move(drawing), to_spread));
      }
      if (auto removed = doc.remove_item(id); !removed) return std::unexpected(EngineError::from(removed.error()));
      Item replacement;
      if (made.size() == 1) {
        replacement = std::move(made.front());
      } else {
        replacement = Item(ItemId{ids::take(doc.next_id)}, layer, Shape::group, PathData{});
        replacement.xf = to_spread;
        Content::Group group;
        for (Item& member : made) {
          member.xf = Affine::identity();
          group.items.push_back(share(std::move(member)));
        }
        replacement.content = std::move(group);
      }
      const ItemId replacement_id = replacement.id;
      if (auto inserted = doc.insert_item(place->at.spread, std::move(replacement), position); !inserted)
        return std::unexpected(EngineError::from(inserted.error()));
      result.push_back(replacement_id);
    }
    return path_edit::select_and_report(selection, result);
  });
}

}  // namespace qv::cmd::paths
