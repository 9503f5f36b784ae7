// The placed graphic of a frame: its bytes embedded in the package or read through the caller's
// link resolver, stored as an asset once per file, and placed in the frame with its own transform,
// bounds and the frame's fitting options. A link that cannot be read still gives an asset, without
// bytes, that keeps the link so that the file can be relinked.
#include <cmath>

#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using detail::first_child;

double bound(const xml::El* bounds, std::string_view side) {
  // Missing bounds or sides count as 0, which gives a graphic of zero size and not an error.
  return bounds ? bounds->num(side).value_or(0) : 0;
}

std::optional<std::string> link_path(const xml::El* link) {
  if (!link) return std::nullopt;
  const auto uri = link->get("LinkResourceURI");
  if (!uri) return std::nullopt;
  std::string_view s = *uri;
  if (s.starts_with("file://")) s.remove_prefix(7);
  else if (s.starts_with("file:")) s.remove_prefix(5);
  // "/C:/..." names a drive, not a folder at the root.
  if (s.size() >= 4 && s[0] == '/' && s[2] == ':') s.remove_prefix(1);
  return import::percent_decode(s);
}

std::string mime_of(const Sniffed& sniffed, const xml::El* link, std::string_view graphic_kind) {
  // The bytes outrank the format that the link declares. With neither, the answer is PNG, so the
  // type is a guess when there are no bytes.
  if (sniffed.mime) return std::string(*sniffed.mime);
  const std::string_view format = link ? link->get("LinkResourceFormat").value_or("") : std::string_view();
  const auto has = [&](std::string_view word) { return format.find(word) != std::string_view::npos; };
  if (has("JPEG")) return "image/jpeg";
  if (has("TIFF")) return "image/tiff";
  if (has("PDF") || graphic_kind == "PDF") return "application/pdf";
  if (has("GIF")) return "image/gif";
  return "image/png";
}

std::uint32_t pixels_of(double points, double ppi) {
  // There are 72 points to the inch: 144 points at 300 ppi give 600 pixels.
  const double v = std::round(std::abs(points) * ppi / 72);
  if (!(v >= 0)) return 0;  // NaN
  // Converting a double beyond the range of the integer is undefined, so the value is capped
  // first.
  return static_cast<std::uint32_t>(std::min(v, 4294967295.0));
}

Fitting fitting_of(std::string_view v) {
  if (v == "CenterContent") return Fitting::centerContent;
  if (v == "Proportionally") return Fitting::fitProportionally;
  if (v == "ContentToFrame") return Fitting::fitContentToFrame;
  return Fitting::fillProportionally;
}

}  // namespace

void Importer::place_graphic(const xml::El& frame, const xml::El& graphic, Item& item) {
  Affine m;
  if (const auto v = graphic.get("ItemTransform")) {
    // Any other count of numbers leaves the transform at its default.
    if (const auto n = import::numbers_in(*v); n.size() == 6) m = {n[0], n[1], n[2], n[3], n[4], n[5]};
  }
  const xml::El* bounds = graphic.prop_el("GraphicBounds");
  const double left = bound(bounds, "Left"), top = bound(bounds, "Top");
  const double right = bound(bounds, "Right"), bottom = bound(bounds, "Bottom");

  const xml::El* link = first_child(graphic, "Link");
  const std::optional<std::string> path = link_path(link);
  std::vector<std::uint8_t> bytes;
  // Embedded bytes take precedence; the link is followed when they are absent or decode to
  // nothing.
  if (const xml::El* contents = graphic.prop_el("Contents")) bytes = base64_decode(contents->text_content());

  std::optional<AssetId> asset;
  std::optional<std::string> cache_key;
  if (bytes.empty() && path) {
    if (const auto known = asset_ids.find(*path); known != asset_ids.end()) {
      asset = known->second;
    } else if (auto read = resolve_link ? resolve_link(*path) : std::nullopt) {
      bytes = std::move(*read);
      // The key is set after a successful read, so a link that failed is tried again for the next
      // frame that uses it.
      cache_key = *path;
    }
  }
  if (!asset) {
    const Sniffed sniffed = sniff_image(bytes);
    Asset a;
    a.id = new_id_of<AssetId>();
    a.mime = mime_of(sniffed, link, graphic.local());
    a.pixels = sniffed.size;
    if (!a.pixels) {
      if (const auto ppi = graphic.get("ActualPpi")) {
        const auto n = import::numbers_in(*ppi);
        // Without a size in the bytes, the pixels are worked out from the placed size and the
        // resolution.
        if (n.size() == 2 && right - left != 0) a.pixels = std::make_pair(pixels_of(right - left, n[0]), pixels_of(bottom - top, n[1]));
      }
    }
    std::string_view name = path ? std::string_view(*path) : std::string_view();
    if (const auto sep = name.find_last_of("/\\"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
    a.name = name.empty() ? "image" : std::string(name);
    // A path without a separator is a bare name, which is kept as the asset's name but not as a
    // link.
    if (path && path->find_first_of("/\\") != std::string::npos) a.link = *path;
    a.bytes = share(std::move(bytes));
    // The id to use is the one returned here, which need not be a.id.
    asset = assets::insert_asset(assets, std::move(a));
    if (cache_key) asset_ids.insert_or_assign(std::move(*cache_key), *asset);
  }

  Graphic g;
  g.asset = *asset;
  g.size = {std::abs(right - left), std::abs(bottom - top)};
  g.xf = m;
  // Moves the origin to the top left corner of the bounds and leaves a to d alone. With a scale of
  // 0.5, a corner at 10, 20 and a translation of 100, 50, the new translation is 105, 60.
  g.xf.e = m.a * left + m.c * top + m.e;
  g.xf.f = m.b * left + m.d * top + m.f;
  if (const xml::El* fit = first_child(frame, "FrameFittingOption")) {
    // The crop order is top, left, bottom, right.
    g.crop = {fit->num("TopCrop").value_or(0), fit->num("LeftCrop").value_or(0), fit->num("BottomCrop").value_or(0),
              fit->num("RightCrop").value_or(0)};
    if (const auto align = fit->get("FittingAlignment")) g.fit_align = static_cast<std::uint8_t>(names::anchor_in(*align));
    if (fit->get("AutoFit") == "true") g.auto_fit = fitting_of(fit->get("FittingOnEmptyFrame").value_or(""));
  }
  item.content = std::move(g);
}

}  // namespace qv::idml
