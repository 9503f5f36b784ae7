// The placed file of a graphic frame: an Image or PDF element with its bounds, its bytes when the
// package carries them, and the Link that says where the file lives.
#include "doc/asset.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"
#include "idml/package.hpp"

namespace qv::idml::out {
namespace {

// IDML names the format in words. A type not listed here is labelled as PNG.
std::string_view link_format(std::string_view mime) {
  if (mime == "application/pdf") return "Adobe Portable Document Format (PDF)";
  if (mime == "image/jpeg") return "JPEG";
  if (mime == "image/tiff") return "TIFF";
  if (mime == "image/gif") return "GIF";
  return "Portable Network Graphics (PNG)";
}

}  // namespace

// A link can be a URI or a bare file path. No colon, a leading slash or a colon in second place (a
// drive letter) marks a path; "https:" has its colon later and passes unchanged. "C:\My
// Pics\a#1.jpg" becomes "file:C:/My%20Pics/a%231.jpg". The percent sign is escaped as well, or a
// file really named "a%20b" would be read as "a b".
std::string link_uri(const Asset& asset) {
  if (!asset.link) return "file:" + asset.name;
  const std::string_view link = *asset.link;
  const bool is_path = link.find(':') == std::string_view::npos || link.starts_with('/') ||
                       (link.size() > 1 && link[1] == ':');
  if (!is_path) return std::string(link);
  std::string out = "file:";
  for (char c : link) {
    switch (c) {
      case '\\':
        out += '/';
        break;
      case ' ':
        out += "%20";
        break;
      case '#':
        out += "%23";
        break;
      case '%':
        out += "%25";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Takes two new ids, first for the element and then for its Link, so the order of the calls
// decides the numbering.
xml::El Ex::image_el(const Asset& asset, const Graphic& graphic) {
  xml::El el(asset.mime == "application/pdf" ? "PDF" : "Image");
  el.set("Self", uid(take_id()));
  // Pixels per inch at the size of the graphic: 600 pixels over 144 points are 600 * 72 / 144 =
  // 300. The size check avoids a division by zero.
  if (asset.pixels && graphic.size.width > 0 && graphic.size.height > 0) {
    el.set("ActualPpi", names::pt(asset.pixels->first * 72.0 / graphic.size.width,
                                  asset.pixels->second * 72.0 / graphic.size.height));
  }
  el.set("ItemTransform", affine_s(graphic.xf));
  // An image without a link is embedded even when linking was chosen, as there is no file to refer
  // to. One without bytes can only be linked. The same flag sets StoredState below, so the state
  // and the Contents element agree.
  const bool embed = asset.has_bytes() && (embed_images || !asset.link);
  std::vector<xml::El> props;
  if (embed) {
    xml::El contents("Contents");
    contents.children.push_back(xml::Node{xml::CData{base64_encode(*asset.bytes)}});
    props.push_back(std::move(contents));
  }
  // The bounds start at 0,0 in the graphic's own space; its place in the frame comes from
  // ItemTransform alone.
  props.push_back(xml::El("GraphicBounds")
                      .attr("Left", "0")
                      .attr("Top", "0")
                      .attr("Right", names::num(graphic.size.width))
                      .attr("Bottom", names::num(graphic.size.height)));
  el = with_props(std::move(el), std::move(props));
  el.children.push_back(
      xml::Node{xml::El("Link")
                    .attr("Self", uid(take_id()))
                    .attr("AssetURL", "$ID/")
                    .attr("AssetID", "$ID/")
                    .attr("LinkResourceURI", link_uri(asset))
                    .attr("LinkResourceFormat", "$ID/" + std::string(link_format(asset.mime)))
                    .attr("StoredState", embed ? "Embedded" : "Normal")
                    .attr("LinkClassID", "35906")
                    .attr("LinkClientID", "257")
                    .attr("LinkResourceModified", false)
                    .attr("LinkObjectModified", false)
                    .attr("ShowInUI", true)
                    .attr("CanEmbed", true)
                    .attr("CanUnembed", true)
                    .attr("CanPackage", true)
                    .attr("ImportPolicy", "NoAutoImport")
                    .attr("ExportPolicy", "NoAutoExport")});
  return el;
}

}  // namespace qv::idml::out
