#pragma once
// The print commands: "file.printers" lists the spooler's destinations, "file.print" makes the active
// document's PDF as "file.exportPdf" would (the same options reader, whose errors name
// "file.exportPdf") and hands it to the spooler, or with dryRun only shows what would be submitted.
// Neither changes the document; "file.print" blocks the engine thread until lp has taken or refused
// the job (at most the spooler client's timeout without a sign of life from lp).
//
// PDF export writes the links and the outline); the booklet command ("file.printBooklet": the imposition
// and the space between the pages chosen for the PDF writer's printer spreads); the package commands
// ("file.package" and "links.copyTo": every file written through a confined writer that keeps to the
// chosen folder as written and as resolved, refuses a symbolic link as that folder, as a folder inside it
// or in place of a file, and replaces a file by a temporary one beside it renamed over it with the old
// permission bits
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
// The handler of "file.print": {printer, copies, pages, command, bytes}.
EngineResult<json::Value> print(Session& session, const json::Value& params);
// The handler of "file.printers": {printers: [names], default: the first default's name or null}.
EngineResult<json::Value> printers(Session& session, const json::Value& params);

// "copies" as the command reads it: a number written as digits alone (no sign, point or exponent),
// 0 taken as 1 and anything above kMaxCopies as kMaxCopies, however many digits; any other value 1.
std::uint32_t copies(const json::Value* value);

}  // namespace qv::cmd::print
