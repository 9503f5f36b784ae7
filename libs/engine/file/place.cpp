// Placing files: the dispatch of "file.place" by name and bytes, the graphic road (asset, then a
// target frame filled proportionally or a new frame sized from the graphic), and the place cursor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/file/place.hpp"
#include "engine/media/commands.hpp"
#include "engine/params.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "images/eps.hpp"
#include "images/kinds.hpp"
#include "render/pdf_pages.hpp"
#include "textimport/import.hpp"

namespace qv::cmd::file {
namespace {

constexpr std::string_view kFilePlace = "file.place";
constexpr std::string_view kPlaceLoad = "place.load";
constexpr std::string_view kPlaceDrop = "place.drop";
// Also the answer when a size works out as not finite, so it does not always mean that the bytes
// failed to decode.
constexpr std::string_view kCorrupt = "unsupported or corrupt image";

struct Size2 {
  double width = 0;
  double height = 0;
};

// The signature must stand at the very first byte. The length is tested first, so memcmp never
// reads past a short buffer.
bool is_pdf(std::span<const std::uint8_t> b) { return b.size() >= 4 && std::memcmp(b.data(), "%PDF", 4) == 0; }

// Scales are found by dividing by these sides, so zero, negative and non-finite sizes have to be
// stopped here first.
bool usable(const Size2& s) { return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0; }

bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Changes A to Z only. Bytes of non-ASCII characters stay as they are, so a UTF-8 name stays valid
// and keeps its length.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Half away from zero, 1 to the largest u32.
std::uint32_t pixel_side(double v) {
  const double r = std::round(v);
  // Negated so that NaN lands here too: 0.4 rounds to 0 and gives 1, and NaN gives 1.
  if (!(r >= 1)) return 1;
  // Converting a double beyond the range of the integer type is undefined, so the limit is tested
  // before the cast.
  return r >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

// The natural size of graphic bytes: a PDF page's size (each side at least 0.001), else the SVG, EPS
// or raster size, else the pixel size taken as points.
Size2 natural_of(std::span<const std::uint8_t> b, std::uint32_t page, ImagePixels px) {
  if (is_pdf(b)) {
    // A PDF page whose size can't be read falls through to the pixel size; the image reader is not
    // asked about PDF bytes.
    if (const std::optional<PdfPageSize> s = pdf_page_size(b, page)) {
      return {std::max(s->width, 0.001), std::max(s->height, 0.001)};
    }
  } else if (const std::optional<images::NaturalSize> n = images::natural_size(b)) {
    return {n->width, n->height};
  }
  return {double(px.width), double(px.height)};
}

// The layer new items go on: the document's active layer, else its first, else 0.
// Puts the graphic into the frame's own box, filled proportionally and centred; the frame keeps its
// geometry.
EngineResult<void> fill_frame(Document& doc, ItemId id, AssetId asset, const Size2& natural, std::string_view command) {
  Item* item = doc.item_mut(id);
  if (!item) return std::unexpected(EngineError::doc("no such item " + to_string(id)));
  // A path without bounds counts as an empty box at the origin, which gives a scale of 0 rather
  // than an error.
  const Rect fb = item->path.bounds().value_or(Rect{0, 0, 0, 0});
  const double fw = fb.x1 - fb.x0, fh = fb.y1 - fb.y0;
  double s = fw / natural.width;
  const double sh = fh / natural.height;
  // The larger scale wins, so the graphic covers the frame and may overhang it. A 400×100 graphic
  // in a 200×100 frame has scales 0.5 and 1; 1 is taken, and the graphic starts 100 left of the
  // frame, overhanging equally on both sides.
  if (!std::isnan(sh)) s = std::max(s, sh);
  Graphic g;
  g.asset = asset;
  g.size = {natural.width, natural.height};
  g.xf = Affine{s, 0, 0, s, fb.x0 + (fw - s * natural.width) / 2, fb.y0 + (fh - s * natural.height) / 2};
  // Tested before the content is replaced, so a refused graphic leaves what the frame held.
  if (!finite({g.xf.a, g.xf.e, g.xf.f})) return std::unexpected(bad(command, std::string(kCorrupt)));
  item->content = std::move(g);
  return {};
}

Selection only(ItemId id) {
  Selection s;
  s.items = {id};
  return s;
}

EngineError not_yet() { return EngineError::unavailable(std::string(kFilePlace), std::string(kNotAvailableYet)); }

}  // namespace

LayerId layer_of(const DocState& d) {
  if (d.active_layer) return *d.active_layer;
  return d.document->layers.empty() ? LayerId{0} : d.document->layers.front().id;
}

EngineResult<void> check_frame(const Document& doc, ItemId id, std::string_view command) {
  const Item* item = doc.item(id);
  if (!item) return {};  // reported as "no such item" by the edit
  if (item->content.kind() == Content::Kind::text) return std::unexpected(bad(command, "`frame` names a text frame"));
  if (item->content.kind() == Content::Kind::group) return std::unexpected(bad(command, "`frame` names a group"));
  return {};
}

Point margin_corner(const Spread* spread) {
  if (!spread || spread->pages.empty()) return {36, 36};
  const Page& p = spread->pages.front();
  // On a right page that starts at x = 612 with an inside margin of 36, the corner lies at x =
  // 648.
  return {p.x + (p.side == PageSide::left ? p.margins.outside : p.margins.inside), p.margins.top};
}

const PlaceRoads& default_roads() {
  // Built once, on the first call, so the returned reference stays good for later callers.
  static const PlaceRoads roads{
      .eps_proxy = [](std::span<const std::uint8_t> bytes) -> std::expected<EpsPreview, std::string> {
        std::optional<images::eps::Proxy> proxy = images::eps::eps_proxy(bytes);
        if (!proxy) return std::unexpected(std::string("the EPS has no bounding box"));
        return EpsPreview{std::move(proxy->image), proxy->width, proxy->height};
      },
      .place_media = media::place_media,
  };
  return roads;
}

// Decided by the name alone and in either case: "Book.IDML" counts, whatever its bytes are.
static bool is_layout_name(std::string_view name) {
  const std::string lower = lower_ascii(name);
  return lower.ends_with(".idml") || lower.ends_with(".quorvel");
}

bool takes_text_road(std::string_view name, std::span<const std::uint8_t> bytes) {
  // Asks the same questions as place_file, in the same order of precedence. A change to the
  // dispatch there has to be made here too, or callers will be told a road the file does not take.
  return !is_layout_name(name) && !images::eps::is_eps(bytes) && !item::media_mime(name) &&
         textimport::is_text_file(name);
}

// The first match decides: layout name, EPS bytes, media name, text name, and the graphic road for
// the rest. `bytes` starts as the caller's shared buffer and is exchanged for the preview when the
// file is an EPS.
EngineResult<json::Value> place_file(Session& session, const json::Value& params, const PlacedFile& file,
                                     const PlaceRoads& roads) {
  if (is_layout_name(file.name)) {
    return place_layout_page(session, params, *file.bytes, file.name, roads);
  }
  FileBytes bytes = file.bytes;
  std::optional<Size2> eps_size;
  if (images::eps::is_eps(*bytes)) {
    if (!roads.eps_proxy) return std::unexpected(not_yet());
    std::expected<EpsPreview, std::string> preview = roads.eps_proxy(*bytes);
    if (!preview) return std::unexpected(bad(kFilePlace, "the EPS has no bounding box"));
    // Kept apart because the preview's own measure would describe the raster image, while the
    // frame has to follow the bounding box in points.
    eps_size = Size2{preview->width, preview->height};
    // From here on the preview stands in for the file: type, pixels and stored bytes come from it,
    // while name and link still point to the EPS. The caller's buffer is not changed.
    bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(preview->image));
  }
  if (const std::optional<std::string_view> media = item::media_mime(file.name)) {
    if (!roads.place_media) return std::unexpected(not_yet());
    return roads.place_media(session, params, file.name, *media, bytes, file.link);
  }
  if (textimport::is_text_file(file.name)) return place_text::place_text(session, params, file.name, *bytes);
  // A text file of a format not read here is no picture: said so, not "corrupt image".
  if (auto why = textimport::unsupported_text_file(file.name)) return std::unexpected(bad(kFilePlace, std::move(*why)));

  // The graphic road: everything about the file is measured before the document is touched.
  const std::span<const std::uint8_t> b = *bytes;
  const bool pdf = is_pdf(b);
  // A part of the program missing is no fault of the file: said so, not "corrupt image".
  if (const std::string* missing = pdf ? pdf_reading_missing() : nullptr) {
    return std::unexpected(EngineError::internal(std::string(kFilePlace), *missing));
  }
  // Counted from 0, while the `pdfPage` argument counts from 1.
  std::uint32_t page = 0;
  std::optional<ImagePixels> px;
  if (const std::optional<std::uint64_t> n = id_param(params, "pdfPage"); n && pdf) {
    // When the count can't be read, the file is taken to have one page, so only page 1 can be
    // asked for.
    const std::uint64_t count = pdf_page_count(b).value_or(1);
    // A `pdfPage` of 0 wraps to the largest 64-bit value and is refused by the next test. With 3
    // pages, 3 gives index 2 and passes; 4 gives 3 and is refused.
    const std::uint64_t i = *n - 1;
    if (i >= count || i > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(bad(kFilePlace, "the PDF has " + std::to_string(count) + " page(s)"));
    }
    // The first page needs nothing special: image_size below measures it like any other graphic.
    // Later pages take their pixel size from the page's size in points, so 612×792 points count as
    // 612×792 pixels.
    if (i != 0) {
      const std::optional<PdfPageSize> s = pdf_page_size(b, i);
      if (!s) return std::unexpected(bad(kFilePlace, "can't read that PDF page"));
      page = static_cast<std::uint32_t>(i);
      px = ImagePixels{pixel_side(s->width), pixel_side(s->height)};
    }
  }
  if (!px) px = image_size(b);
  if (!px) return std::unexpected(bad(kFilePlace, std::string(kCorrupt)));
  const Size2 natural = eps_size ? *eps_size : natural_of(b, page, *px);
  // Past this point both sides are finite and above zero, which the divisions in fill_frame and in
  // the edit depend on.
  if (!usable(natural)) return std::unexpected(bad(kFilePlace, std::string(kCorrupt)));

  std::optional<PdfPageBox> crop;
  // Ignored for files that are not PDFs, so an unknown box name is refused only where it would
  // matter.
  if (const std::optional<std::string> name = str_param(params, "pdfCrop"); name && pdf) {
    if (*name != "crop" && *name != "trim" && *name != "bleed" && *name != "art" && *name != "media") {
      return std::unexpected(bad(kFilePlace, "unknown pdfCrop `" + *name + "` (crop, trim, bleed, art, media)"));
    }
    // A box that is missing or empty is no error: `crop` stays unset and the whole page is shown.
    if (const std::optional<PdfPageBox> box = pdf_page_box(b, page, *name); box && box->width > 0 && box->height > 0) {
      crop = box;
    }
  }

  // May be null. It is tested only after the spread argument is read, so a bad spread is reported
  // before a missing document.
  const DocState* d = session.active_doc();
  std::optional<ItemId> target;
  if (const std::optional<std::uint64_t> f = id_param(params, "frame")) {
    target = ItemId{*f};
  } else if (d) {
    // Without a named frame, the first selected item that is empty or already holds a graphic is
    // filled. Selected text frames and groups are passed over, so with only those selected a new
    // frame is made; the same items named by `frame` are refused.
    for (const ItemId id : d->selection.items) {
      const Item* item = d->document->item(id);
      if (item && (item->content.kind() == Content::Kind::unassigned || item->content.kind() == Content::Kind::graphic)) {
        target = id;
        break;
      }
    }
  }
  const EngineResult<SpreadRef> spread = spread_param(params, kFilePlace);
  if (!spread) return std::unexpected(spread.error());
  if (!d) return std::unexpected(EngineError::no_document());
  if (target) {
    if (EngineResult<void> ok = check_frame(*d->document, *target, kFilePlace); !ok) return std::unexpected(ok.error());
  }
  // Read before the edit, because the active layer belongs to the DocState and the edit is handed
  // only the Document.
  const LayerId layer = layer_of(*d);
  const std::optional<double> x = number_param(params, "x"), y = number_param(params, "y");
  const std::optional<double> width = number_param(params, "width");

  Asset asset;
  asset.name = file.name;
  asset.mime = std::string(images::mime(b));
  asset.link = file.link;
  asset.pixels = std::pair{px->width, px->height};
  asset.page = page;
  asset.bytes = bytes;

  // The function moves `asset` away, so it can run only once.
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    asset.id = AssetId{ids::take(doc.next_id)};
    // What follows uses the id returned here, not the one just taken; `asset` has been moved from
    // and must not be read again.
    const AssetId used = assets::insert_asset(doc.assets, std::move(asset));
    ItemId id;
    if (target) {
      if (EngineResult<void> ok = fill_frame(doc, *target, used, natural, kFilePlace); !ok) {
        return std::unexpected(ok.error());
      }
      id = *target;
    } else {
      const Spread* s = doc.spread(*spread);
      if (!s) return std::unexpected(bad(kFilePlace, "no such spread"));
      // Without `width`, a new frame's graphic is at most 60% of the page width. On a 612 page
      // that is 367.2: a graphic 1000 wide is reduced to it, one 200 wide keeps its size. A given
      // `width` is not limited.
      const double fit = 0.6 * doc.settings.page_width;
      const double w = width ? *width : (std::isnan(fit) ? natural.width : std::min(natural.width, fit));
      Point corner = margin_corner(s);
      if (x) corner.x = *x;
      if (y) corner.y = *y;
      // The width applies to the whole page, not to the crop box. A page 600 wide placed at 300
      // has scale 0.5; a crop box 500 wide starting at 50 then gives a frame 250 wide, with the
      // page's origin 25 left of the frame so that the box lines up with it.
      const double scale = w / natural.width;
      const PdfPageBox shown = crop ? *crop : PdfPageBox{0, 0, natural.width, natural.height};
      const Rect frame{corner.x, corner.y, corner.x + scale * shown.width, corner.y + scale * shown.height};
      const Affine gxf{scale, 0, 0, scale, corner.x - scale * shown.x, corner.y - scale * shown.y};
      // Also catches positions or a width from the arguments that are not finite, before the item
      // is made.
      if (!finite({frame.x0, frame.y0, frame.x1, frame.y1, gxf.a, gxf.e, gxf.f})) {
        return std::unexpected(bad(kFilePlace, std::string(kCorrupt)));
      }
      id = ItemId{ids::take(doc.next_id)};
      Item item(id, layer, Shape::rectangle, shapes::rectangle(frame));
      item.object_style = doc.styles_or_default().default_graphic_frame;
      Graphic g;
      g.asset = used;
      g.size = {natural.width, natural.height};
      g.xf = gxf;
      item.content = std::move(g);
      const auto inserted = doc.insert_item(*spread, std::move(item));
      if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    }
    // The placed frame becomes the whole selection, whether it was new or already there.
    selection = only(id);
    json::Object o;
    o.insert_or_assign("asset", json::Value(used.value));
    o.insert_or_assign("id", json::Value(id.value));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> place_load_file(Session& session, const PlacedFile& file) {
  // Asked first, so that a text file gets its own message instead of being called a corrupt image.
  if (auto why = textimport::unsupported_text_file(file.name)) return std::unexpected(bad(kPlaceLoad, std::move(*why)));
  const std::span<const std::uint8_t> b = *file.bytes;
  const std::optional<ImagePixels> px = image_size(b);
  if (!px) return std::unexpected(bad(kPlaceLoad, std::string(kCorrupt)));
  // The cursor takes no page choice: a PDF is always loaded with its first page.
  const Size2 natural = natural_of(b, 0, *px);
  if (!usable(natural)) return std::unexpected(bad(kPlaceLoad, std::string(kCorrupt)));
  Asset asset;
  asset.name = file.name;
  asset.mime = std::string(images::mime(b));
  asset.link = file.link;
  asset.pixels = std::pair{px->width, px->height};
  asset.bytes = file.bytes;
  const EngineResult<AssetId> id = session.edit([&](Document& doc, Selection&) -> EngineResult<AssetId> {
    asset.id = AssetId{ids::take(doc.next_id)};
    return assets::insert_asset(doc.assets, std::move(asset));
  });
  if (!id) return std::unexpected(id.error());
  const Shared<Asset>* stored = session.active_doc()->document->assets.get(*id);
  // Holds the document's uid, the asset's id and the stored asset itself, so that place_drop can
  // tell whether the id still means this file. Without a stored asset, place_drop refuses the
  // load.
  session.place_cursor =
      LoadedGraphic{session.active_doc()->uid, *id, natural.width, natural.height, stored ? *stored : nullptr};
  session.set_tool("placeGun");
  json::Object o;
  o.insert_or_assign("asset", json::Value(id->value));
  // Height and width are answered in pixels, while the cursor keeps the natural size used for the
  // frame.
  o.insert_or_assign("height", json::Value(std::uint64_t{px->height}));
  o.insert_or_assign("name", json::Value(file.name));
  o.insert_or_assign("width", json::Value(std::uint64_t{px->width}));
  return json::Value(std::move(o));
}

EngineResult<json::Value> place_drop(Session& session, const json::Value& params) {
  const auto nothing = [] { return std::unexpected(bad(kPlaceDrop, "nothing loaded in the place cursor")); };
  if (!session.place_cursor) return nothing();
  const EngineResult<SpreadRef> spread = spread_param(params, kPlaceDrop);
  if (!spread) return std::unexpected(spread.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // A copy, because the cursor is reset further down while these values are still in use.
  const LoadedGraphic loaded = *session.place_cursor;
  // The load names an asset of one document version: after a switch of document or an undo that
  // took the asset out, a drop would make a frame showing nothing the document holds, or, once the
  // id was given to another file, that other file.
  const Shared<Asset>* now = d->uid == loaded.doc_uid ? d->document->assets.get(loaded.asset) : nullptr;
  // The id alone is not enough: the asset found under it must also be the same file as the one
  // loaded. A load that fails this is cleared, so later drops don't test it again.
  if (!now || !*now || !loaded.loaded || !Asset::same_file(**now, *loaded.loaded)) {
    session.place_cursor.reset();
    return nothing();
  }
  const LayerId layer = layer_of(*d);
  const std::optional<std::uint64_t> frame = id_param(params, "frame");
  const std::optional<Rect> rect = rect_param(params, "rect");
  const double x = number_param(params, "x").value_or(0), y = number_param(params, "y").value_or(0);
  // A named frame comes first; `rect` and then `x` and `y` count only without one. A refused frame
  // leaves the load in the cursor for another try.
  if (frame) {
    if (EngineResult<void> ok = check_frame(*d->document, ItemId{*frame}, kPlaceDrop); !ok) {
      return std::unexpected(ok.error());
    }
  }
  const Size2 natural{loaded.width, loaded.height};

  EngineResult<json::Value> done = session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    ItemId id;
    if (frame) {
      id = ItemId{*frame};
      if (EngineResult<void> ok = fill_frame(doc, id, loaded.asset, natural, kPlaceDrop); !ok) {
        return std::unexpected(ok.error());
      }
    } else {
      double s = 1;
      Point corner{x, y};
      // A rectangle of 2 or less on either side is taken as a click: the graphic goes to `x`, `y`
      // at its natural size.
      if (rect && rect->x1 - rect->x0 > 2 && rect->y1 - rect->y0 > 2) {
        s = (rect->x1 - rect->x0) / natural.width;
        const double sh = (rect->y1 - rect->y0) / natural.height;
        // The smaller scale, so the graphic fits inside the dragged rectangle, where fill_frame
        // takes the larger to cover the frame. A 200×50 graphic dragged into 100×100 has scales
        // 0.5 and 2, and becomes 100×25 at the rectangle's top left.
        if (!std::isnan(sh)) s = std::min(s, sh);
        corner = {rect->x0, rect->y0};
      }
      const Rect box{corner.x, corner.y, corner.x + s * natural.width, corner.y + s * natural.height};
      if (!finite({box.x0, box.y0, box.x1, box.y1, s})) return std::unexpected(bad(kPlaceDrop, std::string(kCorrupt)));
      id = ItemId{ids::take(doc.next_id)};
      Item item(id, layer, Shape::rectangle, shapes::rectangle(box));
      item.object_style = doc.styles_or_default().default_graphic_frame;
      Graphic g;
      g.asset = loaded.asset;
      g.size = {natural.width, natural.height};
      g.xf = Affine{s, 0, 0, s, corner.x, corner.y};
      item.content = std::move(g);
      const auto inserted = doc.insert_item(*spread, std::move(item));
      if (!inserted) return std::unexpected(EngineError::from(inserted.error()));
    }
    selection = only(id);
    json::Object o;
    o.insert_or_assign("id", json::Value(id.value));
    return json::Value(std::move(o));
  });
  // After a failed edit the load and the tool stay as they were, so the user can drop again. Only
  // a successful drop uses up the load and returns to the selection tool.
  if (!done) return done;
  session.place_cursor.reset();
  session.set_tool("selection");
  return done;
}

}  // namespace qv::cmd::file
