// "place.styles": the paragraph and character styles a text file would bring into the active
// document, and those of them whose names the document already uses (for styleMap and
// styleConflicts of placing). Nothing changes.
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/file/commands.hpp"
#include "engine/session.hpp"
#include "textimport/import.hpp"

namespace qv::cmd::file {

EngineResult<json::Value> place_styles(Session& session, const json::Value& params) {
  auto source = read_source(params);
  if (!source) return std::unexpected(std::move(source.error()));
  auto imported = textimport::import(source->name, source->bytes);
  if (!imported) {
    // "can't read the file: {}" or "unsupported text file: {}".
    return std::unexpected(cmd::bad("place.styles", imported.error().display()));
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  return style_report(*imported, d->document->styles_or_default());
}

json::Value style_report(const textimport::Imported& imported, const styles::Styles& own) {
  json::Array paragraph, character, conflicts;
  for (const textimport::ImportedStyle& s : imported.para_styles) {
    paragraph.emplace_back(s.name);
    if (own.para(s.name)) conflicts.emplace_back(s.name);
  }
  for (const textimport::ImportedStyle& s : imported.char_styles) {
    character.emplace_back(s.name);
    if (own.char_style(s.name)) conflicts.emplace_back(s.name);
  }
  json::Object out;
  out.insert_or_assign("character", json::Value(std::move(character)));
  out.insert_or_assign("conflicts", json::Value(std::move(conflicts)));
  out.insert_or_assign("paragraph", json::Value(std::move(paragraph)));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::file
