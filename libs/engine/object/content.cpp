// What a frame holds and where its placed graphic sits: "object.content", "object.fittingOptions" and
// "object.fit".
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "geom/shapes.hpp"

namespace qv::cmd::object {
namespace {

constexpr std::string_view kFittingOptions = "object.fittingOptions";
constexpr std::string_view kFit = "object.fit";

json::Value content_changed(std::size_t n) {
  json::Object o;
  o.insert_or_assign("changed", json::Value(static_cast<std::uint64_t>(n)));
  return json::Value(std::move(o));
}

std::optional<Fitting> fitting_named(std::string_view name) {
  const auto& names = format::EnumNames<Fitting>::names;
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<Fitting>(it - names.begin());
}

// The rectangle fitting works with: the box of the frame's outline, (0, 0, 0, 0) for an empty one.
Rect frame_rect(const Item& item) { return item.path.bounds().value_or(Rect{0, 0, 0, 0}); }

// The placed graphic of `id`, made writable; null for anything else.
Graphic* graphic_mut(Document& doc, ItemId id) {
  const Item* item = doc.item(id);
  if (!item || !item->content.graphic()) return nullptr;
  return doc.item_mut(id)->content.graphic();
}

void apply_fitting(Graphic& graphic, const Rect& frame, Fitting fitting) {
  if (const std::optional<Affine> xf = graphic.fitted(frame, fitting)) graphic.xf = *xf;
}

// The frame's outline becomes the box of the whole picture as its `xf` places it. A picture of no
// size (its size never read) gives no box: the frame keeps its outline rather than collapse to a point.
void fit_frame_to_content(Item& item) {
  const Graphic& g = *item.content.graphic();
  if (!(g.size.width > 0) || !(g.size.height > 0)) return;
  const Affine& m = g.xf;
  const Point corners[] = {m.apply({0, 0}), m.apply({g.size.width, 0}), m.apply({0, g.size.height}),
                           m.apply({g.size.width, g.size.height})};
  Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
  }
  // A placement whose numbers overflow gives no outline worth storing.
  if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1)) return;
  item.path = shapes::rectangle(box);
}

// The fitting options as read, before anything changes.
struct FittingRequest {
  std::optional<Fitting> fitting;
  std::optional<bool> auto_fit;
  std::optional<std::uint8_t> align;
  std::optional<Sides> crop;
};

EngineResult<FittingRequest> read_fitting_request(const json::Value& params) {
  FittingRequest r;
  if (const json::Value* v = params.find("fitting"); v && v->if_string()) {
    r.fitting = fitting_named(*v->if_string());
    if (!r.fitting) return std::unexpected(bad(kFittingOptions, "unknown fitting `" + v->if_string()->str() + "`"));
  }
  if (const json::Value* v = params.find("autoFit")) r.auto_fit = v->as_bool();
  if (const json::Value* v = params.find("align")) {
    if (const std::optional<std::uint64_t> n = v->as_u64()) r.align = static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 8));
  }
  if (const json::Value* v = params.find("crop")) {
    const json::Array* list = v->if_array();
    if (v->is_number()) {
      const double n = *v->as_f64();
      r.crop = Sides{n, n, n, n};
    } else if (list && list->size() == 4) {
      const auto at = [&](std::size_t i) { return (*list)[i].as_f64().value_or(0.0); };
      r.crop = Sides{at(0), at(1), at(2), at(3)};
    } else {
      const std::string shown = json::to_compact(*v).value_or("?");
      return std::unexpected(bad(kFittingOptions, "bad `crop`: " + shown + " (n or [t, l, b, r])"));
    }
  }
  return r;
}

// The auto-fit a frame keeps after the request, and the fitting applied now, from the one it had.
std::pair<Fitting, Fitting> resolve_auto_fit(const FittingRequest& r, Fitting had) {
  // Auto-fit switched on keeps what it would apply, save that "none" and filling both mean filling.
  const auto switched_on = [](Fitting f) {
    return f == Fitting::none || f == Fitting::fillProportionally ? Fitting::fillProportionally : f;
  };
  if (r.fitting) {
    const Fitting f = *r.fitting;
    if (!r.auto_fit) return {had == Fitting::none ? Fitting::none : f, f};
    return {*r.auto_fit ? switched_on(f) : Fitting::none, f};
  }
  if (!r.auto_fit) return {had, had};
  return {*r.auto_fit ? switched_on(had) : Fitting::none, had};
}

}  // namespace

EngineResult<json::Value> content_type(Session& session, const json::Value& params) {
  const std::string type = str_param(params, "type").value_or("unassigned");
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const ItemId id : *targets) {
      const Item* item = doc.item(id);
      if (!item) continue;
      const Content::Kind kind = item->content.kind();
      if (type == "text" && (kind == Content::Kind::unassigned || kind == Content::Kind::graphic)) {
        // The placed graphic goes; its asset stays in the document.
        const std::expected<StoryId, DocError> story = doc.give_empty_story(id);
        if (!story) return std::unexpected(EngineError::from(story.error()));
        doc.story_mut(*story)->direction = doc.new_story_direction();
      } else if ((type == "graphic" || type == "unassigned") && kind == Content::Kind::text) {
        const StoryId sid = item->content.text()->story;
        if (Story* story = doc.story_mut(sid)) {
          std::erase(story->frames.edit(), id);
          if (story->frames.empty()) doc.stories.erase(sid);
        }
        doc.item_mut(id)->content = Content::Unassigned{};
      } else if (type == "unassigned" && kind == Content::Kind::graphic) {
        doc.item_mut(id)->content = Content::Unassigned{};
      }
    }
    return json::Value();
  });
}

EngineResult<json::Value> fitting_options(Session& session, const json::Value& params) {
  const EngineResult<FittingRequest> request = read_fitting_request(params);
  if (!request) return std::unexpected(request.error());
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::size_t n = 0;
    for (const ItemId id : *targets) {
      const Item* item = doc.item(id);
      if (!item || !item->content.graphic()) continue;
      const Rect frame = frame_rect(*item);
      Graphic& g = *graphic_mut(doc, id);
      if (request->align) g.fit_align = *request->align;
      if (request->crop) g.crop = *request->crop;
      const auto [auto_fit, apply] = resolve_auto_fit(*request, g.auto_fit);
      g.auto_fit = auto_fit;
      apply_fitting(g, frame, apply);
      ++n;
    }
    return content_changed(n);
  });
}

EngineResult<json::Value> fit(Session& session, const json::Value& params) {
  const std::string mode = str_param(params, "mode").value_or("fitProportionally");
  const bool to_content = mode == "fitFrameToContent";
  const std::optional<Fitting> fitting = to_content ? std::nullopt : fitting_named(mode);
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const ItemId id : *targets) {
      const Item* item = doc.item(id);
      if (!item || !item->content.graphic()) continue;
      // "none" fits nothing: as a mode it is no more known than a misspelt one.
      if (!to_content && (!fitting || *fitting == Fitting::none)) {
        return std::unexpected(bad(kFit, "unknown mode `" + mode + "`"));
      }
      if (to_content) {
        fit_frame_to_content(*doc.item_mut(id));
      } else {
        const Rect frame = frame_rect(*item);
        apply_fitting(*graphic_mut(doc, id), frame, *fitting);
      }
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::object
