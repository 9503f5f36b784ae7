// "file.exportEpub" and "file.exportFixedEpub": what the EPUB writer needs that depends on
// rendering (the items marked to be rasterised, the cover, the page pictures and their text layer)
// is made here, then the writer builds the book.
#include <string>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/item.hpp"
#include "engine/export/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "epub/export.hpp"
#include "render/renderer.hpp"

namespace qv::cmd::exports {
namespace {

// Rasterised items, the cover and fixed-layout pages: 144 pixels per inch.
constexpr double kEpubScale = 2;

std::optional<std::vector<std::uint8_t>> page_png(Renderer& renderer, const Document& doc,
                                                  compose::cache::Cache& cache, std::uint64_t page) {
  RenderOptions options;
  options.paper = true;
  const std::optional<Rendered> pixels = renderer.render_page(doc, cache, page, false, kEpubScale, options);
  if (!pixels) return std::nullopt;
  std::vector<std::uint8_t> png = pixels->to_png();
  if (png.empty()) return std::nullopt;
  png.shrink_to_fit();  // the encoder's buffer is much larger than the file, and a book keeps every page
  return png;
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
  if (!args.fixed_layout) {
    // The fixed layout draws the open document's pages; only the reflowable book shows these items.
    const auto marked = rasterize_where(*open, [](const Item& item) { return item.export_options.rasterize; });
    Prepared rasterized;
    if (!marked.empty()) rasterized = rasterize_items(*open, cache, marked, kEpubScale);
    if (args.cover) options.cover = page_png(renderer, *open, cache, 0);
    book = epub::export_epub(rasterized.doc ? *rasterized.doc : *open, options);
  } else {
    const std::vector<std::string> texts = page_text(*open, cache);
    std::vector<epub::FixedPage> pages;
    std::uint64_t index = 0;
    for (const auto& spread : open->spreads) {
      for (const Page& page : spread->pages) {
        // Each picture is encoded before the next page is drawn: one raster at a time.
        if (std::optional<std::vector<std::uint8_t>> png = page_png(renderer, *open, cache, index)) {
          pages.push_back({std::move(*png), index < texts.size() ? texts[index] : std::string(), page.width,
                           page.height});
        }
        ++index;
      }
    }
    // A book without pages is one that reading systems refuse.
    if (pages.empty()) return std::unexpected(EngineError::doc("no page could be rendered"));
    book = epub::export_fixed_epub(*open, pages, options);
  }
  if (!book) return std::unexpected(EngineError::doc(std::move(book.error())));
  return deliver(output_path(params), *book, {}, "EPUB");
}

}  // namespace qv::cmd::exports
