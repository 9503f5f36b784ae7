// The DTD commands: loading a DTD into the document, deleting it, and validating the export
// against it. The parsed DTD is never kept: each command reads the stored text again.
#include <string>
#include <utility>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine/xml/commands.hpp"
#include "engine/xml/dtd.hpp"

namespace qv::cmd::xml {

// Parsing comes before the edit, so a DTD that is refused leaves the document as it was. The names
// are copied out as strings, so moving the text into the document later does not touch them.
EngineResult<json::Value> load_dtd(Session& session, const json::Value& params) {
  constexpr std::string_view kLoad = "xml.loadDtd";
  auto text = text_or_path(params, kLoad);
  if (!text) return std::unexpected(std::move(text.error()));
  auto parsed = dtd::parse(*text);
  if (!parsed) return std::unexpected(bad(kLoad, std::move(parsed.error())));
  const std::vector<std::string> names = parsed->element_names();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const std::string& name : names) {
      // A declared name that valid_name refuses, such as `x:para` with its colon, gets no tag but
      // still counts in `elements`.
      if (valid_name(name)) register_tag(doc, name);
    }
    // A root already named is kept; front() is the first element declared.
    if (!names.empty() && doc.xml.root.empty()) doc.xml.root = names.front();
    doc.xml.dtd = std::move(*text);
    json::Object o;
    o.insert_or_assign("elements", json::Value(static_cast<std::uint64_t>(names.size())));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> delete_dtd(Session& session, const json::Value&) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    doc.xml.dtd.clear();
    return json::Value();
  });
}

// A document that breaks its DTD is a normal result with `valid` false; the errors are for having
// no document and for a DTD that does not parse. The export is made in memory, so no file is
// written.
EngineResult<json::Value> validate(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const Document& doc = *state->document;
  auto parsed = dtd::parse(doc.xml.dtd);
  if (!parsed) return std::unexpected(bad("xml.validate", std::move(parsed.error())));
  json::Array problems;
  for (const dtd::Problem& p : dtd::validate(*parsed, export_xml(doc))) {
    json::Object o;
    o.insert_or_assign("path", json::Value(p.path));
    o.insert_or_assign("message", json::Value(p.message));
    problems.push_back(json::Value(std::move(o)));
  }
  json::Object o;
  // Taken before the next statement moves the array away.
  o.insert_or_assign("valid", json::Value(problems.empty()));
  o.insert_or_assign("problems", json::Value(std::move(problems)));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::xml
