// "file.exportEpub" and "file.exportFixedEpub": what the EPUB writer needs that depends on
// rendering (the items marked to be rasterised, the cover, the page pictures and their text layer)
// is made here, then the writer builds the book.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/parallel.hpp"
#include "base/url_scheme.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "engine/export/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "epub/export.hpp"
#include "pdf/links.hpp"
#include "render/renderer.hpp"

namespace qv::cmd::exports {
namespace {

// Rasterised items, the cover and fixed-layout pages: 144 pixels per inch.
constexpr double kEpubScale = 2;

std::optional<Rendered> page_pixels(Renderer& renderer, const Document& doc, compose::cache::Cache& cache,
                                    std::uint64_t page) {
  RenderOptions options;
  options.paper = true;
  return renderer.render_page(doc, cache, page, false, kEpubScale, options);
}

// Empty when the encoder refuses the image.
std::vector<std::uint8_t> encode(const Rendered& pixels) {
  std::vector<std::uint8_t> png = pixels.to_png();
  png.shrink_to_fit();  // the encoder's buffer is much larger than the file, and a book keeps every page
  return png;
}

std::optional<std::vector<std::uint8_t>> page_png(Renderer& renderer, const Document& doc,
                                                  compose::cache::Cache& cache, std::uint64_t page) {
  const std::optional<Rendered> pixels = page_pixels(renderer, doc, cache, page);
  if (!pixels) return std::nullopt;
  std::vector<std::uint8_t> png = encode(*pixels);
  if (png.empty()) return std::nullopt;
  return png;
}

// The hyperlinks of the document laid over the fixed-layout pages where they are drawn. `position`
// gives the book's page document of each document page index (none for a page left out). What
// cannot be a link (a script address, a page left out) is counted in `refused`.
void fixed_links(const Document& doc, compose::cache::Cache& cache, std::vector<epub::FixedPage>& pages,
                 const std::vector<std::optional<std::size_t>>& position, std::size_t& refused) {
  if (doc.hyperlinks.empty()) return;
  std::vector<std::optional<std::string>> hrefs;
  std::vector<std::string> texts;
  for (const Hyperlink& h : doc.hyperlinks) {
    std::optional<std::string> href;
    if (const auto* url = std::get_if<HyperlinkDest::Url>(&h.dest.value)) {
      if (!qv::url::refused_scheme(url->value) && !utf8::trim_white_space(url->value).empty()) href = url->value;
    } else if (const auto* mail = std::get_if<HyperlinkDest::Email>(&h.dest.value)) {
      if (!utf8::trim_white_space(mail->value).empty()) href = "mailto:" + mail->value;
    } else if (const auto* page = std::get_if<HyperlinkDest::Page>(&h.dest.value)) {
      if (page->value < position.size() && position[page->value])
        href = "page" + std::to_string(*position[page->value] + 1) + ".xhtml";
    }
    if (!href) ++refused;
    hrefs.push_back(std::move(href));
    std::string text = h.name;
    if (const auto* t = std::get_if<StoryTextPlace>(&h.source.value))
      if (const Story* story = doc.story(t->story)) {
        const std::string_view all = story->text;
        const std::size_t a = std::min<std::uint64_t>(t->start, all.size());
        const std::size_t b = std::clamp<std::uint64_t>(t->end, a, all.size());
        text = ::qv::xref::clean(all.substr(a, b - a));
      }
    texts.push_back(std::move(text));
  }
  std::size_t first_page = 0;
  for (std::size_t k = 0; k < doc.spreads.size(); ++k) {
    const Spread& spread = *doc.spreads[k];
    for (std::size_t i = 0; i < doc.hyperlinks.size(); ++i) {
      if (!hrefs[i]) continue;
      for (const Rect& r : pdf::links::source_rects(doc, cache, doc.hyperlinks[i].source, k)) {
        const double cx = (r.x0 + r.x1) / 2;
        for (std::size_t p = 0; p < spread.pages.size(); ++p) {
          const Page& page = spread.pages[p];
          if (cx < page.x || cx >= page.x + page.width) continue;
          const std::size_t index = first_page + p;
          if (index < position.size() && position[index])
            pages[*position[index]].links.push_back(
                {r.x0 - page.x, r.y0, r.x1 - r.x0, r.y1 - r.y0, *hrefs[i], texts[i]});
          break;
        }
      }
    }
    first_page += spread.pages.size();
  }
}

}  // namespace

EpubArgs epub_args(const json::Value& params) {
  EpubArgs out;
  out.fixed_layout = bool_param(params, "fixedLayout") == true;
  out.cover = bool_param(params, "cover") == true;
  out.title = str_param(params, "title");
  out.author = str_param(params, "author");
  if (std::optional<std::string> language = str_param(params, "language")) out.language = std::move(*language);
  return out;
}

EngineResult<json::Value> export_epub(Session& session, const json::Value& params) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const DocPtr open = state->document;
  compose::cache::Cache& cache = *session.cache;
  const EpubArgs args = epub_args(params);

  epub::EpubOptions options;
  options.language = args.language;
  options.title = args.title;
  options.author = args.author;

  Renderer renderer;
  std::expected<std::vector<std::uint8_t>, std::string> book;
  std::vector<std::string> warnings;
  if (!args.fixed_layout) {
    // The fixed layout draws the open document's pages; only the reflowable book shows these items.
    const auto marked = rasterize_where(*open, [](const Item& item) { return item.export_options.rasterize; });
    Prepared rasterized;
    // Each item is rendered alone: a book of many marked items takes as long as drawing them, and a
    // cancelled export ends at the next one.
    if (!marked.empty()) rasterized = rasterize_items(*open, cache, marked, kEpubScale,
                                                   "object(s) marked to be rasterized could not be drawn as images and were exported as they are",
                                                   session.stop.get());
    if (session.stopped()) return std::unexpected(stopped_error());
    if (args.cover) options.cover = page_png(renderer, *open, cache, 0);
    book = epub::export_epub(rasterized.doc ? *rasterized.doc : *open, options, &warnings);
    if (rasterized.note) warnings.push_back(*rasterized.note);
  } else {
    const std::vector<std::string> texts = page_text(*open, cache);
    std::vector<const Page*> all;
    for (const auto& spread : open->spreads) {
      for (const Page& page : spread->pages) all.push_back(&page);
    }
    // The pages are drawn one after another (the renderer spreads each over the cores) and encoded a
    // few at a time side by side: encoding a page is one thread's work and takes longer than drawing
    // it. At most kBatch rasters are held at once.
    constexpr std::size_t kBatch = 8;
    const std::size_t batch = std::clamp<std::size_t>(parallel::usable_cores(), 2, kBatch);
    std::vector<epub::FixedPage> pages;
    std::vector<std::optional<std::size_t>> position(all.size());
    for (std::size_t first = 0; first < all.size(); first += batch) {
      if (session.stopped()) return std::unexpected(stopped_error());
      const std::size_t count = std::min(batch, all.size() - first);
      std::vector<std::optional<Rendered>> rasters(count);
      for (std::size_t i = 0; i < count; ++i) rasters[i] = page_pixels(renderer, *open, cache, first + i);
      std::vector<std::vector<std::uint8_t>> pngs(count);
      parallel::for_each_index(count, count - 1, [&](std::size_t i) {
        if (rasters[i]) pngs[i] = encode(*rasters[i]);
      });
      // The next batch draws into these pages' memory.
      for (std::optional<Rendered>& raster : rasters) {
        if (raster) renderer.give_back(std::move(*raster));
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (pngs[i].empty()) continue;
        const std::size_t index = first + i;
        position[index] = pages.size();
        pages.push_back({std::move(pngs[i]), index < texts.size() ? texts[index] : std::string(), all[index]->width,
                         all[index]->height});
      }
    }
    // A book without pages is one that reading systems refuse.
    if (pages.empty()) return std::unexpected(EngineError::doc("no page could be rendered"));
    std::size_t refused = 0;
    fixed_links(*open, cache, pages, position, refused);
    if (refused > 0)
      warnings.push_back(std::to_string(refused) + (refused == 1 ? " hyperlink was" : " hyperlinks were") +
                         " not written (a script address, no address, or a page left out)");
    book = epub::export_fixed_epub(*open, pages, options);
  }
  if (!book) return std::unexpected(EngineError::doc(std::move(book.error())));
  if (session.stopped()) return std::unexpected(stopped_error());
  // The pages' pictures show these as boxes; the text keeps them (the reflowable book's reader
  // draws them with fonts of its own, when it has any).
  if (const auto boxes = missing_glyph_warning(missing_glyphs(*open, cache, args.fixed_layout)))
    warnings.push_back(*boxes);
  return deliver(output_path(params), *book, with_warnings(std::move(warnings)), "EPUB");
}

}  // namespace qv::cmd::exports
