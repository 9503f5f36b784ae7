// Placing media files and their playback options.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/file/commands.hpp"
#include "engine/media/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "images/kinds.hpp"
#include "render/pdf_pages.hpp"

namespace qv::cmd::media {
namespace {

constexpr std::string_view kFilePlace = "file.place";
constexpr std::string_view kOptions = "media.options";
constexpr std::string_view kGet = "media.get";

// The test is case-sensitive and looks only at the declared type: "video/mp4" passes, "audio/mpeg"
// doesn't. In place_media a type that fails here gets the sound size.
bool is_video(std::string_view mime) { return mime.size() > 5 && mime.starts_with("video/"); }

// Filters the selection only. A frame named by the "frame" parameter doesn't pass through here but
// goes straight to file::check_frame.
bool takes_media(const Item& item) {
  const Content::Kind kind = item.content.kind();
  return kind == Content::Kind::unassigned || kind == Content::Kind::graphic;
}

// The options of a newly placed media item.
MediaOptions placed_options() {
  // Only the controls are switched on; the other options keep the defaults of MediaOptions.
  // Placing over an existing media item assigns this whole value, so its earlier playback choices
  // and poster don't carry over.
  MediaOptions o;
  o.controls = true;
  return o;
}

// The graphic of a media frame: the whole frame box, unscaled, at its top-left corner.
Graphic media_graphic(AssetId asset, const Rect& box) {
  // The box is in the coordinates of the frame's path, so the offset goes into the transform and
  // the size is the difference of the edges: a box from (36, 36) to (356, 216) gives a 320 by 180
  // graphic moved by (36, 36).
  Graphic g;
  g.asset = asset;
  g.size = {box.x1 - box.x0, box.y1 - box.y0};
  g.xf = Affine::translate(box.x0, box.y0);
  g.fit_align = 4;
  g.auto_fit = Fitting::none;
  return g;
}

}  // namespace

// Parameters, target frame, spread and layer are settled before the edit opens, so a refusal on
// any of them starts no edit. The edit then stores the asset and either refills the target or
// builds a new rectangle frame.
EngineResult<json::Value> place_media(Session& session, const json::Value& params, std::string_view name,
                                      std::string_view mime, const file::FileBytes& bytes,
                                      const std::optional<std::string>& link) {
  const bool video = is_video(mime);
  const double width = number_param(params, "width").value_or(video ? 320 : 200);
  const double height = number_param(params, "height").value_or(video ? 180 : 48);
  // This may be null until the test further down. A bad spread parameter is therefore reported
  // even when no document is open, and code between here and that test has to check the pointer
  // itself.
  const DocState* d = session.active_doc();
  std::optional<ItemId> target;
  if (const std::optional<std::uint64_t> frame = id_param(params, "frame")) {
    target = ItemId{*frame};
  } else if (d) {
    // The first fitting item in selection order wins, and ids that no longer resolve are skipped.
    // When nothing fits, the target stays empty and a new frame is made.
    for (const auto& found : d->document->items_each(d->selection.items)) {
      if (found && takes_media(*found->first)) {
        target = found->first->id;
        break;
      }
    }
  }
  const EngineResult<SpreadRef> spread = spread_param(params, kFilePlace);
  if (!spread) return std::unexpected(spread.error());
  if (!d) return std::unexpected(EngineError::no_document());
  if (target) {
    // This covers both ways of choosing a target, the named frame and the one found in the
    // selection.
    if (EngineResult<void> ok = file::check_frame(*d->document, *target, kFilePlace); !ok) {
      return std::unexpected(ok.error());
    }
  }
  const LayerId layer = file::layer_of(*d);
  const std::optional<double> x = number_param(params, "x"), y = number_param(params, "y");

  Asset asset;
  asset.name = std::string(name);
  asset.mime = std::string(mime);
  asset.link = link;
  asset.bytes = bytes;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // The callback moves the asset away, so it can run only once. The frame and the answer must
    // use the id that insert_asset returns, not the one taken here.
    asset.id = AssetId{ids::take(doc.next_id)};
    const AssetId used = assets::insert_asset(doc.assets, std::move(asset));
    ItemId id;
    if (target) {
      Item* item = doc.item_mut(*target);
      if (!item) return std::unexpected(EngineError::doc("no such item " + to_string(*target)));
      // An existing frame keeps its own box, so "width", "height", "x" and "y" have no effect on
      // it. A path without bounds gives a graphic of size zero at the origin.
      const Rect box = item->path.bounds().value_or(Rect{0, 0, 0, 0});
      item->content = media_graphic(used, box);
      item->media = placed_options();
      id = *target;
    } else {
      // Each coordinate overrides the margin corner by itself: with the corner at (36, 36) and
      // only x = 100 given, a video's box runs from (100, 36) to (420, 216).
      Point corner = file::margin_corner(doc.spread(*spread));
      if (x) corner.x = *x;
      if (y) corner.y = *y;
      const Rect box{corner.x, corner.y, corner.x + width, corner.y + height};
      id = ItemId{ids::take(doc.next_id)};
      Item item(id, layer, Shape::rectangle, shapes::rectangle(box));
      item.content = media_graphic(used, box);
      item.media = placed_options();
      const auto inserted = doc.insert_item(*spread, std::move(item));
      if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    }
    json::Object o;
    o.insert_or_assign("id", json::Value(id.value));
    o.insert_or_assign("asset", json::Value(used.value));
    o.insert_or_assign("media", json::Value(true));
    return json::Value(std::move(o));
  });
}

// The poster is read and measured before the edit opens, so an unreadable one changes nothing.
// Inside the edit, each option that was given is written to every target that has media; an option
// left out keeps its value.
EngineResult<json::Value> options(Session& session, const json::Value& params) {
  EngineResult<std::vector<ItemId>> ids = targets(session, params);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Absent (or neither an object nor null): posters stay; null: removed; an object: a new poster.
  const json::Value* poster_arg = params.find("poster");
  const bool remove_poster = poster_arg && poster_arg->is_null();
  std::optional<Asset> poster;
  if (poster_arg && poster_arg->if_object()) {
    EngineResult<file::FileSource> source = file::read_source(*poster_arg);
    if (!source) return std::unexpected(std::move(source.error()));
    const std::optional<ImagePixels> px = image_size(source->bytes);
    if (!px) return std::unexpected(bad(kOptions, "the poster isn't a readable image"));
    poster.emplace();
    poster->name = source->name;
    poster->mime = std::string(images::mime(source->bytes));
    if (source->path) poster->link = source->path->string();
    poster->pixels = std::pair{px->width, px->height};
    // The bytes are moved last because the pixel size and the type above are still read from them.
    poster->bytes = share(std::move(source->bytes));
  }
  const std::optional<bool> play = bool_param(params, "playOnPageLoad");
  const std::optional<bool> loop = bool_param(params, "loop");
  const std::optional<bool> controls = bool_param(params, "controls");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::optional<AssetId> poster_id;
    // One asset is stored before the loop and shared by all the targets, so a poster set on three
    // videos is added once.
    if (poster) {
      poster->id = AssetId{ids::take(doc.next_id)};
      poster_id = assets::insert_asset(doc.assets, std::move(*poster));
    }
    bool any = false;
    for (const std::optional<ItemLocation>& at : doc.find_each(*ids)) {
      // Looking through the read accessor first means that an item without media is skipped before
      // anything asks for it in writable form.
      if (!at || !doc.item_at(*at)->media) continue;
      any = true;
      MediaOptions& o = *doc.item_mut_at(*at)->media;
      if (play) o.play_on_page_load = *play;
      if (loop) o.loop = *loop;
      if (controls) o.controls = *controls;
      // This and the removal below can't both apply: a poster id needs an object argument, a
      // removal needs null.
      if (poster_id) o.poster = poster_id;
      if (remove_poster) o.poster.reset();
    }
    // A mixed selection is accepted: with two pictures and one video, the video changes and the
    // pictures are passed over. Only a selection with no media item at all is refused.
    if (!any) return std::unexpected(bad(kOptions, "select a video or sound"));
    return json::Value();
  });
}

// A given "id" takes precedence over the selection. Otherwise only the first selected item is
// looked at, so a picture selected ahead of a video is refused.
EngineResult<json::Value> get(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  std::optional<ItemId> id;
  if (const std::optional<std::uint64_t> given = id_param(params, "id")) {
    id = ItemId{*given};
  } else if (d && !d->selection.items.empty()) {
    id = d->selection.items.front();
  }
  // With neither a document nor an "id" the answer is "no selection"; the missing document is
  // reported only when an id was given.
  if (!id) return std::unexpected(bad(kGet, "no selection"));
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  const Item* item = doc.item(*id);
  if (!item) return std::unexpected(bad(kGet, "no such object"));
  const Graphic* graphic = item->content.graphic();
  // Both parts are needed: the playback options sit on the item, while the name and type come from
  // the asset its graphic refers to.
  if (!item->media || !graphic) return std::unexpected(bad(kGet, "not a video or sound"));
  const Shared<Asset>* stored = doc.assets.get(graphic->asset);
  // An asset that can't be found isn't an error: kind and name are then null, and the playback
  // options are still answered.
  const Asset* asset = stored ? stored->get() : nullptr;
  json::Object o;
  json::Value kind;
  // The kind stays null when the type begins with neither "video/" nor "audio/".
  if (asset && is_video(asset->mime)) kind = json::Value("video");
  if (asset && asset->mime.starts_with("audio/")) kind = json::Value("audio");
  o.insert_or_assign("kind", std::move(kind));
  o.insert_or_assign("name", asset ? json::Value(asset->name) : json::Value());
  o.insert_or_assign("playOnPageLoad", json::Value(item->media->play_on_page_load));
  o.insert_or_assign("loop", json::Value(item->media->loop));
  o.insert_or_assign("controls", json::Value(item->media->controls));
  o.insert_or_assign("poster", item->media->poster ? json::Value(item->media->poster->value) : json::Value());
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::media
