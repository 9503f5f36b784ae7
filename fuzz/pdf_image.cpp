// Placed image files as PDF export embeds them: the bytes as an asset placed twice (under two names)
// on a page, exported with and without image compression and under PDF/A, as the input's length
// chooses (its first byte is a format's magic, which would tie every JPEG to one choice); the export
// must finish with a file.
#include <cstdlib>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "fuzz/fuzz_target.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"

QV_FUZZ_TARGET(pdf_image) {
  using namespace qv;
  Document doc;
  doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  Spread spread;
  spread.id = SpreadId{2};
  Page page;
  page.id = PageId{3};
  page.width = 100;
  page.height = 100;
  spread.pages.push_back(page);
  for (std::uint64_t i = 0; i < 2; ++i) {
    Asset asset;
    asset.id = AssetId{10 + i};
    asset.name = i == 0 ? "a" : "b";
    asset.bytes = share(std::vector<std::uint8_t>(data.begin(), data.end()));
    doc.assets.insert_or_assign(asset.id, share(std::move(asset)));
    Item frame(ItemId{20 + i}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 50, 50}));
    Graphic graphic;
    graphic.asset = AssetId{10 + i};
    graphic.size = {50, 50};
    frame.content = graphic;
    spread.items.push_back(share(std::move(frame)));
  }
  doc.spreads.push_back(share(std::move(spread)));
  pdf::PdfOptions options;
  options.time = 0;
  options.compress_images = (data.size() & 1) != 0;
  if ((data.size() & 2) != 0) options.standard = pdf::Standard::PdfA2b;
  compose::cache::Cache cache;
  const auto report = pdf::export_pdf_with_report(doc, cache, options);
  if (!report || report->bytes.empty()) std::abort();
}
