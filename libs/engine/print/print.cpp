// "file.print" and "file.printers" over the spooler client.
#include <algorithm>
#include <string>
#include <string_view>

#include "doc/document.hpp"
#include "engine/export/commands.hpp"
#include "engine/print/commands.hpp"
#include "engine/session.hpp"
#include "pdf/export.hpp"

namespace qv::cmd::print {

std::uint32_t copies(const json::Value* value) {
  if (!value) return 1;
  const auto clamp = [](std::uint64_t n) { return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, kMaxCopies)); };
  if (value->kind() == json::Kind::unsigned_integer) return clamp(*value->as_u64());
  // Digits past what an integer holds parse as a float, which keeps the text it came from: read the
  // digits themselves, saturating, so 10^30 written out is many copies, not a wrapped count.
  if (const auto f = value->if_float()) {
    const std::string_view text = f->text;
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 1;
    std::uint64_t n = 0;
    for (const char c : text) n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), kMaxCopies + 1);
    return clamp(n);
  }
  return 1;
}

EngineResult<Prepared> prepare(Session& session, const json::Value& params) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const DocPtr doc = state->document;
  const std::uint64_t page_count = qv::page_count(*doc);
  auto options = exports::options(params, page_count);
  if (!options) {
    // The options reader names the PDF export's command; printing names its own, and a page the
    // document lacks is told in the PDF exporter's own words, as the export step itself would.
    EngineError e = std::move(options.error());
    if (e.kind == EngineError::Kind::BadParams && e.command == exports::kExportPdf) {
      if (e.text.starts_with("page ") && e.text.ends_with(" does not exist")) return std::unexpected(EngineError::doc(std::move(e.text)));
      e.command = std::string(kPrint);
    }
    return std::unexpected(std::move(e));
  }

  const json::Object* o = params.if_object();
  const json::Value* printer_arg = o ? o->find("printer") : nullptr;
  std::optional<std::string> printer;
  if (printer_arg && printer_arg->as_string()) {
    printer = std::string(*printer_arg->as_string());
    // lp's argument would end at the NUL and name another queue.
    if (printer->find('\0') != std::string::npos) return std::unexpected(cmd::bad(kPrint, "the printer name holds a NUL byte"));
  }

  qv::print::Job job;
  job.title = doc->title;
  std::erase(job.title, '\0');
  job.printer = printer;
  job.copies = copies(o ? o->find("copies") : nullptr);
  job.collate = true;
  job.fit_to_page = true;

  // The pages print as the document's PDF draws them: what the writer cannot draw (soft shadows,
  // glows, feathers, a placed PDF's hidden layers) is an image on a copy first.
  exports::RenderingPreparation preparation(*session.cache, session.stop.get());
  const exports::WriterCopy prepared = exports::prepare_for_writer(*doc, preparation);
  // A detached print whose caller no longer wants it ends between its sheets, sending nothing.
  if (session.stopped()) return std::unexpected(exports::stopped_error());
  options->stop = session.stop.get();
  auto report = pdf::export_pdf_with_report(prepared.of(*doc), *session.cache, *options);
  if (!report) return std::unexpected(EngineError::doc(report.error().message()));

  json::Array command;
  command.emplace_back("lp");
  for (std::string& a : qv::print::lp_args(job)) command.emplace_back(std::move(a));
  json::Object result;
  result.insert_or_assign("printer", printer ? json::Value(*printer) : json::Value());
  result.insert_or_assign("copies", json::Value(static_cast<std::uint64_t>(job.copies)));
  result.insert_or_assign("pages", json::Value(options->pages ? static_cast<std::uint64_t>(options->pages->size()) : page_count));
  result.insert_or_assign("command", json::Value(std::move(command)));
  result.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(report->bytes.size())));
  // A print that leaves something out says so as the PDF export does: the writer's warnings (missing
  // glyphs, fonts it could not embed), then what the preparation drew as images.
  json::Array warnings;
  for (std::string& w : report->warnings) warnings.emplace_back(std::move(w));
  for (std::string& w : exports::preparation_warnings(*doc, *session.cache, prepared)) warnings.emplace_back(std::move(w));
  result.insert_or_assign("warnings", json::Value(std::move(warnings)));
  return Prepared{json::Value(std::move(result)), std::move(report->bytes), std::move(job)};
}

EngineResult<json::Value> print(Session& session, const json::Value& params) {
  auto prepared = prepare(session, params);
  if (!prepared) return std::unexpected(prepared.error());
  const json::Value* dry = params.find("dryRun");
  if (dry && dry->as_bool() == true) return std::move(prepared->result);
  // lp takes its queue from the arguments, where a name like "-o …" or "--help" would read as an
  // option: only a queue the spooler lists is handed over.
  if (const std::optional<std::string>& printer = prepared->job.printer) {
    const std::vector<qv::print::Printer> queues = qv::print::printers();
    if (std::none_of(queues.begin(), queues.end(), [&](const qv::print::Printer& p) { return p.name == *printer; })) {
      return std::unexpected(cmd::bad(kPrint, "`printer` is not one of the printer queues (\"file.printers\" lists them)"));
    }
  }
  auto submitted = qv::print::submit_with_progress(prepared->pdf, prepared->job);
  if (!submitted) return std::unexpected(cmd::bad(kPrint, submitted.error().message));
  return std::move(prepared->result);
}

EngineResult<json::Value> printers(Session&, const json::Value&) {
  json::Array names;
  json::Value default_name;
  for (qv::print::Printer& p : qv::print::printers()) {
    if (p.is_default && default_name.is_null()) default_name = json::Value(p.name);
    names.emplace_back(std::move(p.name));
  }
  json::Object result;
  result.insert_or_assign("printers", json::Value(std::move(names)));
  result.insert_or_assign("default", std::move(default_name));
  return json::Value(std::move(result));
}

}  // namespace qv::cmd::print
