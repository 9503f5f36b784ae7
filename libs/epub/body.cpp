#include "epub/body.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "epub/detail/markup.hpp"
#include "epub/reading_order.hpp"
#include "images/kinds.hpp"
#include "images/png_write.hpp"
#include "images/raster.hpp"

namespace qv::epub {
namespace {

constexpr bool body_mime_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.' || c == '_';
}

void body_attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  detail::append_escaped(out, value, true, false);
  out += '"';
}

// A picture as reading systems are sure to show it: its own bytes when they are GIF, JPEG, PNG or
// SVG as their type says, else decoded (Photoshop files as their composite, EPS files as their
// preview) and written as PNG. None when that cannot be done (PDF has no decoder here; damaged
// bytes), and the picture is then left out.
struct ShownPicture {
  std::string mime;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

std::optional<ShownPicture> body_picture(const Asset& asset) {
  const std::string_view labelled = safe_mime(asset.mime);
  const std::string_view sniffed = images::mime(*asset.bytes);
  constexpr std::array<std::string_view, 4> core = {images::mime_type::GIF, images::mime_type::JPEG,
                                                    images::mime_type::PNG, images::mime_type::SVG};
  for (const std::string_view c : core)
    if (sniffed == c && ascii::equals_ignore_case(labelled, c)) return ShownPicture{std::string(c), asset.bytes};
  const std::optional<images::RgbaRaster> raster = images::decode_rgba(*asset.bytes);
  if (!raster) return std::nullopt;
  auto png = images::encode_png(raster->pixels, raster->width, raster->height);
  if (!png || png->empty()) return std::nullopt;
  return ShownPicture{std::string(images::mime_type::PNG),
                      std::make_shared<const std::vector<std::uint8_t>>(std::move(*png))};
}

// Whether print draws a stroke: it has a colour and a weight above 0.
bool stroke_draws(const Stroke& s) { return s.swatch != "[None]" && s.weight > 0; }

// Whether `item` is a shape that draws something of its own in print: it holds no text, picture or
// group, is shown and printed, and has a fill, a stroke or an effect. The reading order has no place
// for one.
bool drawn_shape(const Item& item) {
  if (item.content.kind() != Content::Kind::unassigned || item.hidden || item.nonprinting) return false;
  return item.fill.swatch != "[None]" || stroke_draws(item.stroke) || item.effects.any_on();
}

// The CSS of what an item's look adds to what it shows, each declaration followed by "; ": its fill
// and stroke, a text frame's insets, its blend mode, its opacity, and its drop shadow as CSS's
// drop-shadow filter, which follows the shape of what is drawn (the text of a frame, as print's
// shadow of a frame without a fill does). What CSS has no counterpart for (the other effects, some
// details of a stroke) is named in `omitted`.
std::string body_effects(const Document& doc, const Item& item, detail::Omissions& omitted) {
  std::string css;
  // The frame's own fill and stroke, as its background and border, and its blend mode, which CSS
  // has each of. A gradient, or a swatch the document lacks, has no plain colour to write and is
  // named.
  std::size_t unwritten_looks = 0;
  if (item.fill.swatch != "[None]") {
    if (const auto color = detail::css_color(doc, item.fill.swatch, item.fill.tint)) css += "background-color: " + *color + "; ";
    else ++unwritten_looks;
  }
  const Stroke& s = item.stroke;
  // A weight that is not finite (a damaged record) has no CSS width.
  const bool stroked = stroke_draws(s) && std::isfinite(s.weight);
  // How much of the stroke lies inside the frame's edge, which print measures a text frame's insets
  // from: all of it aligned inside, half of it centred, none outside.
  const double inner = !stroked ? 0.0 : s.align == StrokeAlign::inside ? s.weight
                                      : s.align == StrokeAlign::center ? s.weight / 2 : 0.0;
  if (stroked) {
    if (const auto color = detail::css_color(doc, s.swatch, s.tint)) {
      const std::string line = detail::css_num(s.weight) + "pt " + std::string(detail::css_line_style(s.type)) + " " + *color;
      if (item.content.graphic() && inner > 0) {
        // Over the picture's edge, as print strokes it: an outline drawn inward by the part inside.
        css += "outline: " + line + "; outline-offset: " + detail::css_num(-inner) + "pt; ";
      } else {
        // A text frame's border stands outside its text, which keeps its distance from the edge
        // (below); a picture's stroked outside lies around it, as a border does.
        css += "border: " + line + "; ";
      }
      // Round joins round the corners' outer edge by half the weight, as a border radius does (the
      // inner edge stays square, as the radius less the border's width leaves it); an outline
      // follows the radius too.
      if (s.join == Join::round) css += "border-radius: " + detail::css_num(s.weight / 2) + "pt; ";
      // What a CSS line has no word for: bevelled corners (a miter limit below the square corner's
      // 1.414 bevels it too), dashes of given lengths, the colour of the gaps, and the patterns
      // drawn as the nearest CSS line.
      const StrokeType::Kind kind = s.type.kind();
      const auto* dashes = s.type.get_if<StrokeType::Dashed>();
      const bool gapped = kind != StrokeType::Kind::solid && kind != StrokeType::Kind::wavy;
      const bool patterned = kind == StrokeType::Kind::wavy || kind == StrokeType::Kind::hashed ||
                             kind == StrokeType::Kind::stripes || kind == StrokeType::Kind::style;
      const std::size_t details = (s.join == Join::bevel || (s.join == Join::miter && s.miter_limit < std::numbers::sqrt2)) +
                                  (dashes && !dashes->pattern.empty()) + (gapped && s.gap_swatch != "[None]") + patterned;
      omitted.add("frame stroke detail", "frame stroke details",
                  "CSS draws no dash lengths, gap colours, patterned lines or bevelled corners", details);
    } else {
      ++unwritten_looks;
    }
  }
  omitted.add("frame fill or stroke without a plain colour", "frame fills or strokes without a plain colour", {},
              unwritten_looks);
  if (const TextFrame* text = item.content.text()) {
    // The text frame's insets as the padding inside its border: print measures them from the frame's
    // edge, the border's inner edge stands `inner` inside it, and CSS has no padding below 0.
    const Sides& in = text->options.inset;
    const auto pad = [&](double v) { return std::isfinite(v) && v > inner ? v - inner : 0.0; };
    if (pad(in.top) > 0 || pad(in.right) > 0 || pad(in.bottom) > 0 || pad(in.left) > 0)
      css += "padding: " + detail::css_num(pad(in.top)) + "pt " + detail::css_num(pad(in.right)) + "pt " +
             detail::css_num(pad(in.bottom)) + "pt " + detail::css_num(pad(in.left)) + "pt; ";
  }
  if (item.blend != BlendMode::Normal) {
    // The JSON name, "ColorBurn", in CSS's spelling, "color-burn".
    std::string mode;
    for (const char c : item.blend.json_name()) {
      if (c >= 'A' && c <= 'Z') {
        if (!mode.empty()) mode += '-';
        mode += static_cast<char>(c - 'A' + 'a');
      } else {
        mode += c;
      }
    }
    css += "mix-blend-mode: " + mode + "; ";
  }
  if (std::isfinite(item.opacity) && item.opacity < 1)
    css += "opacity: " + detail::css_num(std::max(0.0f, item.opacity)) + "; ";
  const Effects& e = item.effects;
  std::size_t left = (e.feather > 0) + e.inner_shadow.on + e.outer_glow.on + e.gradient_feather.on + e.inner_glow.on +
                     e.bevel.on + e.satin.on + e.directional_feather.on;
  if (const DropShadow& d = e.drop_shadow; d.on) {
    const double degrees = d.global_light ? doc.settings.global_light : d.angle;
    const std::optional<std::array<int, 3>> rgb = detail::css_rgb(doc, d.color, 1.0f);
    if (rgb && std::isfinite(degrees) && std::isfinite(d.distance) && std::isfinite(d.size) &&
        std::isfinite(d.opacity)) {
      // A light at the upper left (135 degrees) casts the shadow down and to the right.
      const double r = degrees * std::numbers::pi / 180;
      css += "filter: drop-shadow(" + detail::css_num(-std::cos(r) * d.distance) + "pt " +
             detail::css_num(std::sin(r) * d.distance) + "pt " + detail::css_num(std::max(0.0, d.size)) + "pt rgba(" +
             std::to_string((*rgb)[0]) + ", " + std::to_string((*rgb)[1]) + ", " + std::to_string((*rgb)[2]) + ", " +
             detail::css_num(std::clamp(d.opacity, 0.0f, 1.0f)) + ")); ";
    } else {
      ++left;
    }
  }
  omitted.add("effect other than a drop shadow", "effects other than drop shadows", {}, left);
  while (!css.empty() && css.back() == ' ') css.pop_back();
  return css;
}

// Whether two frames of a thread look alike as body_effects writes a frame: fill, stroke, blend
// mode, opacity, effects and a text frame's insets.
bool same_look(const Item& a, const Item& b) {
  const TextFrame* ta = a.content.text();
  const TextFrame* tb = b.content.text();
  const bool insets = ta && tb ? ta->options.inset == tb->options.inset : ta == tb;
  return insets && a.fill == b.fill && a.stroke == b.stroke && a.blend == b.blend && a.opacity == b.opacity &&
         a.effects == b.effects;
}

// Names what the reading order leaves out that a person made to be read: the frames of parent pages
// (a reflowing book has no pages to repeat them on), the frames of the spreads that are hidden or,
// when articles decide the order, in no exporting article, and the shapes that draw something
// (drawn_shape; those of parent pages count among its frames). A story counts once, at any of its
// frames, and only when it holds more than white space; a graphic frame counts as one.
void note_left_out(const Document& doc, const std::vector<Block>& order, detail::Omissions& omitted) {
  std::set<StoryId> stories;
  std::set<ItemId> images;
  for (const Block& b : order) {
    if (const auto* s = std::get_if<Block::Story>(&b.value)) stories.insert(s->id);
    else if (const auto* im = std::get_if<Block::Image>(&b.value)) images.insert(im->id);
  }
  std::set<StoryId> counted;
  // Frames of `spreads` left out: a graphic frame not in the order, or a story's frame whose story is
  // not in it (once a story).
  const auto left_out = [&](const std::vector<Shared<Spread>>& spreads, std::size_t& shapes) {
    std::size_t n = 0;
    for (const Shared<Spread>& spread : spreads) {
      if (!spread) continue;
      for (const Shared<Item>& top : spread->items) {
        if (!top) continue;
        // The members of a hidden group are hidden with it: its frames count as hidden ones, and
        // its shapes, like any hidden shape, not at all. A hidden group inside one already met is
        // in the set and not walked again, so each member is visited at most twice.
        std::set<ItemId> under_hidden;
        top->walk(
            [&](const Item& it) {
              if (!it.hidden || !it.content.group() || under_hidden.contains(it.id)) return;
              it.walk([&](const Item& member) { under_hidden.insert(member.id); }, limits::MAX_NESTING);
            },
            limits::MAX_NESTING);
        top->walk(
            [&](const Item& it) {
              if (drawn_shape(it) && !under_hidden.contains(it.id)) {
                ++shapes;
              } else if (it.content.graphic()) {
                if (!images.contains(it.id)) ++n;
              } else if (const TextFrame* t = it.content.text()) {
                const Story* story = doc.story(t->story);
                if (story && !stories.contains(t->story) && !utf8::trim_white_space(story->text).empty() &&
                    counted.insert(t->story).second)
                  ++n;
              }
            },
            limits::MAX_NESTING);
      }
    }
    return n;
  };
  std::size_t parent_shapes = 0, shapes = 0;
  // The frames first: the shapes are counted by the same walk, and the two operands of one sum would
  // be read in an order the language leaves open.
  const std::size_t parent_frames = left_out(doc.parents, parent_shapes);
  if (const std::size_t n = parent_frames + parent_shapes)
    omitted.add("frame on a parent page", "frames on parent pages", "a reflowing book has no pages to repeat parent-page items on", n);
  if (const std::size_t n = left_out(doc.spreads, shapes)) {
    if (exports_articles(doc))
      omitted.add("frame outside the exported articles", "frames outside the exported articles", {}, n);
    else
      omitted.add("hidden frame", "hidden frames", {}, n);
  }
  omitted.add("shape", "shapes", {}, shapes);
}

class BodyWriter {
 public:
  BodyWriter(const Document& doc, const ImageSource& source, bool html_page)
      : doc_(doc), source_(source), markup_(doc, html_page ? detail::Dialect::html : detail::Dialect::epub) {
    markup_.inline_object = [this](std::string& out, const Item& item) { return inline_picture(out, item); };
  }

  void set_anchor_pages(const std::unordered_map<std::uint64_t, std::string>* pages) { markup_.set_anchor_pages(pages); }

  BodyParts run(std::string start) {
    const std::vector<Block> order = reading_order(doc_);
    note_left_out(doc_, order, markup_.omissions());
    targets(order);
    out_.body = std::move(start);
    // Room for the stories' markup, so that a long body is not copied as it grows: a book's paragraph
    // tags and classes add about a sixth to its text, and a quarter is kept.
    std::size_t text = 0;
    for (const Block& b : order)
      if (const auto* s = std::get_if<Block::Story>(&b.value))
        if (const Story* story = doc_.story(s->id)) text += story->text.size();
    out_.body.reserve(out_.body.size() + text + text / 4 + 4096);
    std::vector<ItemId> image_ids;
    for (const Block& b : order)
      if (const auto* im = std::get_if<Block::Image>(&b.value)) image_ids.push_back(im->id);
    const std::vector<std::optional<ItemLocation>> found = doc_.find_each(image_ids);
    std::size_t next_image = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (const auto* s = std::get_if<Block::Story>(&order[i].value)) {
        story(i, s->id);
      } else {
        const std::optional<ItemLocation>& at = found[next_image++];
        if (const Item* item = at ? doc_.item_at(*at) : nullptr) image(*item);
      }
    }
    markup_.append_endnotes(out_.body);
    out_.warnings = markup_.omissions().warnings();
    return std::move(out_);
  }

 private:
  void story(std::size_t position, StoryId id) {
    const std::string sid = "s" + std::to_string(position);
    out_.body += "<section";
    body_attr(out_.body, "id", sid);
    const Story* story = doc_.story(id);
    // The look of the story's first frame: the section holds the text of every frame of the thread,
    // and a later frame that looks otherwise (its fill, stroke, insets or effects) is named.
    if (story && !story->frames.empty()) {
      const std::vector<std::optional<ItemLocation>> found = doc_.find_each(story->frames);
      const Item* first = found.front() ? doc_.item_at(*found.front()) : nullptr;
      if (first)
        if (const std::string css = body_effects(doc_, *first, markup_.omissions()); !css.empty())
          body_attr(out_.body, "style", css);
      std::size_t others = 0;
      for (std::size_t i = 1; first && i < found.size(); ++i)
        if (const Item* frame = found[i] ? doc_.item_at(*found[i]) : nullptr) others += !same_look(*first, *frame);
      markup_.omissions().add("look of a threaded frame after the first", "looks of threaded frames after the first",
                              "a story's section takes its first frame's look", others);
    }
    out_.body += ">\n";
    if (story) {
      const std::string_view text = story->text;
      const std::string_view first = text.substr(0, text.find('\n'));
      // The first 60 characters, markers not counted, cut between whole code points.
      std::string title;
      std::size_t count = 0;
      for (std::size_t i = 0; i < first.size() && count < 60;) {
        const std::size_t at = i;
        const char32_t c = utf8::next_code_point(first, i);
        if (c >= 0xE000 && c <= 0xE0FF) continue;
        title.append(first.substr(at, i - at));
        ++count;
      }
      const std::string_view trimmed = utf8::trim_white_space(title);
      if (!trimmed.empty()) out_.toc.push_back({sid, std::string(trimmed)});
      markup_.append(out_.body, *story);
      markup_.append_footnotes(out_.body);
    }
    out_.body += "</section>\n";
  }

  // What links and cross-references may lead to: the section of each page's first story (for links
  // to pages, looked up only when there are such links) and the text anchors of the stories written.
  void targets(const std::vector<Block>& order) {
    bool page_links = false;
    for (const Hyperlink& h : doc_.hyperlinks) page_links |= h.dest.kind() == HyperlinkDest::Kind::page;
    std::set<std::uint64_t> pages;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const auto* s = std::get_if<Block::Story>(&order[i].value);
      const Story* story = s ? doc_.story(s->id) : nullptr;
      if (!story) continue;
      markup_.add_anchor_targets(*story);
      if (!page_links) continue;
      for (const ItemId frame : story->frames)
        if (const std::optional<std::size_t> page = doc_.page_of_item(frame); page && pages.insert(*page).second)
          markup_.set_page_target(*page, "s" + std::to_string(i));
    }
  }

  // An anchored picture, inline where its marker stands.
  bool inline_picture(std::string& out, const Item& item) {
    const Graphic* g = item.content.graphic();
    if (!g) return false;
    const auto a = doc_.assets.find(g->asset);
    if (a == doc_.assets.end() || !a->second || !a->second->has_bytes()) return false;
    const Asset& asset = *a->second;
    const std::string_view mime = safe_mime(asset.mime);
    if (mime.starts_with("video/") || mime.starts_with("audio/")) return false;
    const std::optional<ShownPicture>& pic = picture(asset);
    if (!pic) return false;
    const std::string path = add_picture(asset, *pic);
    out += "<img";
    body_attr(out, "src", src(path));
    body_attr(out, "alt", item.alt_text.empty() ? asset.name : item.alt_text);
    if (const std::string css = body_effects(doc_, item, markup_.omissions()); !css.empty()) body_attr(out, "style", css);
    out += "/>";
    return true;
  }

  // The picture of asset `id` as stored, memoised: a picture shown twice is converted once.
  const std::optional<ShownPicture>& picture(const Asset& asset) {
    auto it = pictures_.find(asset.id);
    if (it == pictures_.end()) it = pictures_.emplace(asset.id, body_picture(asset)).first;
    return it->second;
  }

  // Stores a picture under "images/" and gives its path.
  std::string add_picture(const Asset& asset, const ShownPicture& pic) {
    std::string path = "images/" + std::to_string(asset.id.value) + "." + std::string(ext(pic.mime));
    out_.media.try_emplace(path, MediaFile{pic.mime, pic.bytes});
    return path;
  }

  std::string src(const std::string& path) {
    const MediaFile& f = out_.media.at(path);
    return source_(path, f.mime, *f.bytes);
  }

  void image(const Item& item) {
    const Graphic* g = item.content.graphic();
    if (!g) return;
    const auto a = doc_.assets.find(g->asset);
    if (a == doc_.assets.end() || !a->second || !a->second->has_bytes()) {
      markup_.omissions().add("graphic frame without its file", "graphic frames without their files");
      return;
    }
    const Asset& asset = *a->second;
    const std::string_view mime = safe_mime(asset.mime);
    std::string& out = out_.body;
    const bool video = mime.starts_with("video/"), audio = mime.starts_with("audio/");
    if (video || audio) {
      const std::string_view element = video ? "video" : "audio";
      const std::string path = "media/" + std::to_string(asset.id.value) + "." + std::string(ext(mime));
      out_.media.try_emplace(path, MediaFile{std::string(mime), asset.bytes});
      std::string attrs;
      std::optional<std::string> poster;
      if (item.media) {
        if (item.media->controls) body_attr(attrs, "controls", "controls");
        if (item.media->play_on_page_load) body_attr(attrs, "autoplay", "autoplay");
        if (item.media->loop) body_attr(attrs, "loop", "loop");
        if (item.media->poster) {
          const auto p = doc_.assets.find(*item.media->poster);
          if (p != doc_.assets.end() && p->second && p->second->has_bytes())
            if (const auto& pic = picture(*p->second)) poster = add_picture(*p->second, *pic);
        }
      }
      if (poster && video) body_attr(attrs, "poster", src(*poster));
      out += "<figure><";
      out += element;
      body_attr(out, "src", src(path));
      out += attrs;
      out += '>';
      detail::append_escaped(out, asset.name, false, false);
      out += "</";
      out += element;
      out += "></figure>\n";
      return;
    }
    const std::optional<ShownPicture>& pic = picture(asset);
    if (!pic) {
      markup_.omissions().add("picture that reading systems cannot show", "pictures that reading systems cannot show",
                              "no PNG could be made of them");
      return;
    }
    const std::string path = add_picture(asset, *pic);
    const std::string& alt = item.alt_text.empty() ? asset.name : item.alt_text;
    std::string style;
    const std::string& align = item.export_options.align;
    if (align == "left" || align == "center" || align == "right") style += "text-align:" + align + ";";
    if (item.export_options.page_break_before) style += "page-break-before:always;break-before:page;";
    out += "<figure";
    if (!style.empty()) body_attr(out, "style", style);
    out += '>';
    const std::optional<std::string> link = markup_.item_link(item.id);
    if (link) out += "<a href=\"" + *link + "\">";
    out += "<img";
    body_attr(out, "src", src(path));
    body_attr(out, "alt", alt);
    if (const std::string css = body_effects(doc_, item, markup_.omissions()); !css.empty()) body_attr(out, "style", css);
    out += "/>";
    if (link) out += "</a>";
    out += "</figure>\n";
  }

  const Document& doc_;
  const ImageSource& source_;
  detail::StoryMarkup markup_;
  std::map<AssetId, std::optional<ShownPicture>> pictures_;
  BodyParts out_;
};

}  // namespace

BodyParts body_html(const Document& doc, const ImageSource& source, std::string start, bool html_page,
                    const std::unordered_map<std::uint64_t, std::string>* anchor_pages) {
  BodyWriter writer(doc, source, html_page);
  writer.set_anchor_pages(anchor_pages);
  return writer.run(std::move(start));
}

std::string_view safe_mime(std::string_view mime) {
  constexpr std::string_view fallback = "image/png";
  std::string_view t = mime.substr(0, mime.find(';'));
  t = utf8::trim_white_space(t);
  if (t.size() >= 128) return fallback;
  const std::size_t slash = t.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == t.size() ||
      t.find('/', slash + 1) != std::string_view::npos)
    return fallback;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (i != slash && !body_mime_char(t[i])) return fallback;
  return t;
}

std::string_view ext(std::string_view mime) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> table = {{
      {"image/gif", "gif"},
      {"image/jpeg", "jpg"},
      {"image/webp", "webp"},
      {"image/svg+xml", "svg"},
      {"video/mp4", "mp4"},
      {"video/ogg", "ogv"},
      {"video/webm", "webm"},
      {"video/quicktime", "mov"},
      {"audio/mp4", "m4a"},
      {"audio/mpeg", "mp3"},
      {"audio/wav", "wav"},
      {"audio/ogg", "ogg"},
      {"audio/aac", "aac"},
  }};
  for (const auto& [m, e] : table)
    if (m == mime) return e;
  return "png";
}

}  // namespace qv::epub
