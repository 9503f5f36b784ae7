// "book.exportPdf": each chapter read, exported on its own with its own fonts and composition cache,
// and the chapter files joined page by page into one PDF.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/book/commands.hpp"
#include "engine/export/commands.hpp"
#include "engine/file/commands.hpp"
#include "engine/neighbours.hpp"
#include "engine/session.hpp"
#include "pdf/merge.hpp"
#include "render/pdf_pages.hpp"

namespace qv::cmd::book {
namespace {

// A chapter's PDF, what its export could not write as the chapter holds it, and what it drew as
// images: the book names those counts summed over its chapters, in the document export's words.
struct ChapterPdf {
  pdf::MergeInput input;
  std::vector<std::string> warnings;
  std::size_t soft_effects = 0;
  std::size_t hidden_layers = 0;
};

// One chapter as the document PDF export writes it when given no arguments: with the same
// preparation (placed PDFs with hidden layers and objects with soft effects drawn as images), so a
// chapter looks in the book's file as in its own.
EngineResult<ChapterPdf> chapter_pdf(const Session& session, const std::string& path) {
  auto doc = load(session, path);
  if (!doc) return std::unexpected(std::move(doc.error()));
  // Held until this chapter's PDF is made; the next chapter sees none of these fonts.
  const file::DocumentFontsLoad fonts = file::load_document_fonts(*doc, path);
  compose::cache::Cache cache(session.fonts(), compose::cache::document_indexes());

  // A cancelled export ends these steps at their next render too; the writer below then ends at once.
  exports::RenderingPreparation preparation(cache, session.stop.get());
  const exports::WriterCopy prepared = exports::prepare_for_writer(*doc, preparation);
  const Document& drawn = prepared.of(*doc);
  const exports::Prepared& layered = prepared.layered;
  const exports::Prepared& effects = prepared.effects;

  auto options = exports::options(json::Value(), qv::page_count(drawn));
  if (!options) return std::unexpected(std::move(options.error()));
  options->stop = session.stop.get();  // a cancelled export ends within the chapter
  auto report = pdf::export_pdf_with_report(drawn, cache, *options);
  if (!report && report.error().kind == pdf::PdfError::Kind::Stopped) return std::unexpected(bad("book.exportPdf", "stopped"));
  if (!report) return std::unexpected(EngineError::doc(report.error().message()));

  ChapterPdf chapter;
  chapter.warnings = std::move(report->warnings);
  chapter.soft_effects = effects.count;
  chapter.hidden_layers = layered.count;
  // What a step left as it was (too large, placed SVG artwork) and the text of the frames drawn as
  // images, read from the chapter as it was read, are this chapter's own; the counts are the book's.
  for (std::string& note : exports::preparation_notes(*doc, cache, prepared)) chapter.warnings.push_back(std::move(note));
  pdf::MergeInput& input = chapter.input;
  // Measured in one reading of the chapter's PDF: opening it again for each page would cost its
  // whole size once per page.
  if (const auto sizes = pdf_page_sizes(report->bytes)) {
    input.page_sizes.reserve(sizes->size());
    for (const std::optional<PdfPageSize>& size : *sizes) {
      if (size) input.page_sizes.emplace_back(static_cast<float>(size->width), static_cast<float>(size->height));
    }
  }
  input.pdf = std::make_shared<const std::vector<std::uint8_t>>(std::move(report->bytes));
  return chapter;
}

}  // namespace

EngineResult<json::Value> book_export_pdf(Session& session, const json::Value& params) {
  if (!session.book) return std::unexpected(bad("book", "no book open"));
  const std::vector<std::string> chapters = session.book->documents;
  std::vector<pdf::MergeInput> inputs;
  inputs.reserve(chapters.size());
  std::uint64_t pages = 0;
  json::Array warnings;  // each named with its chapter, then the counts of the whole book
  std::size_t soft_effects = 0, hidden_layers = 0;
  for (const std::string& path : chapters) {
    // Asked to stop (a detached export cancelled): nothing is written, so nothing is left half made.
    if (session.stopped()) return std::unexpected(bad("book.exportPdf", "stopped"));
    auto chapter = chapter_pdf(session, path);
    if (!chapter) return std::unexpected(std::move(chapter.error()));
    pages += chapter->input.page_sizes.size();
    inputs.push_back(std::move(chapter->input));
    for (const std::string& w : chapter->warnings) warnings.emplace_back(path + ": " + w);
    soft_effects += chapter->soft_effects;
    hidden_layers += chapter->hidden_layers;
  }
  for (const auto& [step, count] : {std::pair{exports::ImagedBy::soft_effects, soft_effects},
                                    std::pair{exports::ImagedBy::hidden_layers, hidden_layers}}) {
    if (std::optional<std::string> counted = exports::imaged_warning(step, count)) warnings.emplace_back(std::move(*counted));
  }
  auto joined = pdf::merge_pdfs(inputs, std::nullopt);
  if (!joined) return std::unexpected(EngineError::doc(joined.error().message()));
  inputs.clear();
  json::Object extra;
  extra.insert_or_assign("pages", json::Value(pages));
  extra.insert_or_assign("warnings", json::Value(std::move(warnings)));
  return exports::deliver(exports::output_path(params), *joined, std::move(extra));
}

}  // namespace qv::cmd::book
