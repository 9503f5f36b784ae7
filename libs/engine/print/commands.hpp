#pragma once
// The print commands: "file.printers" lists the spooler's destinations, "file.print" makes the
// active document's PDF as "file.exportPdf" would and hands it to the spooler, or with dryRun only
// shows what would be submitted. The options are read by the PDF export's own reader; its refusals
// name "file.print", and a page the document lacks is told as the export tells it. Neither command
// changes the document; "file.print" blocks the engine thread until lp has taken or refused the job
// (at most the spooler client's timeout without a sign of life from lp).
//
// The job is collated and fitted to the paper. Its result, with dryRun as without, names the
// printer, the copies, the pages and the bytes of the PDF, the lp command line that runs (or would
// run) and the PDF export's warnings for what the pages leave out; only a queue the spooler lists is
// handed to lp.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "engine/error.hpp"
#include "print/print.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::print {

inline constexpr std::string_view kPrint = "file.print";
inline constexpr std::uint32_t kMaxCopies = 999;

// What "file.print" would submit: its result object, the PDF and the job.
struct Prepared {
  json::Value result;
  std::vector<std::uint8_t> pdf;
  qv::print::Job job;
};

// Everything "file.print" does short of submitting.
EngineResult<Prepared> prepare(Session& session, const json::Value& params);
// The handler of "file.print": {printer, copies, pages, command, bytes, warnings}, the warnings those
// of the PDF export for the same options.
EngineResult<json::Value> print(Session& session, const json::Value& params);
// The handler of "file.printers": {printers: [names], default: the first default's name or null}.
EngineResult<json::Value> printers(Session& session, const json::Value& params);

// "copies" as the command reads it: a number written as digits alone (no sign, point or exponent),
// 0 taken as 1 and anything above kMaxCopies as kMaxCopies, however many digits; any other value 1.
std::uint32_t copies(const json::Value* value);

}  // namespace qv::cmd::print
