// "file.printBooklet": every page of the document imposed on printer spreads by the PDF writer. The
// command chooses the imposition and the gap between the two pages of a sheet, and hands the writer
// the copy the document's PDF export draws, with what it cannot draw made images.
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/export/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "pdf/booklet.hpp"

namespace qv::cmd::exports {
namespace {

constexpr std::string_view kPrintBooklet = "file.printBooklet";

}  // namespace

EngineResult<pdf::BookletOptions> booklet_options(const json::Value& params) {
  pdf::BookletOptions options;
  const json::Value* type = params.find("type");
  if (const std::optional<std::string_view> name = type ? type->as_string() : std::nullopt) {
    if (*name == "saddleStitch") {
      options.type = pdf::BookletType::saddleStitch;
    } else if (*name == "twoUp" || *name == "twoUpConsecutive") {
      options.type = pdf::BookletType::twoUpConsecutive;
    } else {
      return std::unexpected(bad(kPrintBooklet, "unknown type `" + std::string(*name) + "` (saddleStitch, twoUpConsecutive)"));
    }
  }
  const json::Value* space = params.find("spaceBetween");
  if (const std::optional<double> points = space ? space->as_f64() : std::nullopt) options.space_between = *points;
  return options;
}

EngineResult<json::Value> print_booklet(Session& session, const json::Value& params) {
  const EngineResult<pdf::BookletOptions> options = booklet_options(params);
  if (!options) return std::unexpected(options.error());
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  // The sheets draw the copy the document's PDF draws: the writer has no soft shadow, glow or
  // feather, and would print a placed PDF's hidden layers.
  const Document& open = *state->document;
  RenderingPreparation preparation(*session.cache, session.stop.get());
  const WriterCopy prepared = prepare_for_writer(open, preparation);
  auto report = pdf::export_booklet(prepared.of(open), *session.cache, *options);
  if (!report) return std::unexpected(EngineError::doc(report.error().message()));
  json::Array warnings;
  for (std::string& w : report->warnings) warnings.emplace_back(std::move(w));
  for (std::string& w : preparation_warnings(open, *session.cache, prepared)) warnings.emplace_back(std::move(w));
  json::Object extra;
  extra.insert_or_assign("sheets", json::Value(static_cast<std::uint64_t>(report->pages)));
  extra.insert_or_assign("warnings", json::Value(std::move(warnings)));
  return deliver(output_path(params), report->bytes, std::move(extra));
}

}  // namespace qv::cmd::exports
