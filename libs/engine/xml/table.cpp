// The XML module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/xml/commands.hpp"

namespace qv::cmd::xml {
namespace {

// False without a document too; the order of the test matters, since `state` may be null.
bool has_dtd(const Session& session) {
  const DocState* state = session.active_doc();
  return state && !state->document->xml.dtd.empty();
}

// Shares its condition with dtd_to_check and differs in the message alone. With no document open
// the answer is this same message, not one about documents.
CheckResult dtd_to_delete(const Session& session) {
  if (!has_dtd(session)) return std::unexpected(std::string("no DTD loaded"));
  return {};
}

CheckResult dtd_to_check(const Session& session) {
  if (!has_dtd(session)) return std::unexpected(std::string("load a DTD first"));
  return {};
}

// A row ends with its check, two flags, a text describing the parameters and result, and the
// handler. That text is not tied to the code: a parameter renamed in a handler must be renamed
// here as well. Handlers such as tags and validate look for the document again themselves, so the
// check in the row is not their only guard.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  // Fills the third field in each row; the name just keeps the rows short.
  const std::nullopt_t none = std::nullopt;
  return {
      {"xml.tags", "Tags", none, {}, has_doc, false, false,
       "{} → {root, tags: [{name, color}], styleMap: [[style, tag]], dtd: bool}", tags},
      {"xml.newTag", "New Tag", none, {"Window", "Utilities", "Tags"}, has_doc, true, true,
       "{name, color?: [r, g, b]}", new_tag},
      {"xml.deleteTag", "Delete Tag", none, {}, has_doc, true, true, "{name} — tagged objects are untagged",
       delete_tag},
      {"xml.tagText", "Tag Text", none, {}, has_doc, true, true,
       "{tag | null (untag)} — the selected text becomes an inline element", tag_text},
      {"xml.tag", "Tag Frame", none, {}, has_doc, true, true,
       "{tag (made if new), ids? (default: the selection)} — `tag: null` untags", tag_items},
      {"xml.mapStyle", "Map Styles to Tags", none, {}, has_doc, true, true,
       "{style: paragraph style, tag | null} — that style's paragraphs export as `<tag>` elements and import back with it",
       map_style},
      {"xml.structure", "Structure", none, {}, has_doc, false, false,
       "{} → {root, elements: [{tag, id, kind, text?}]} in reading order", structure},
      {"file.exportXml", "Export XML…", none, {"File"}, has_doc, true, false,
       "{path?} — the tagged content in reading order → {path, bytes} (no path: {text})", export_file},
      {"xml.loadDtd", "Load DTD…", none, {"Window", "Utilities", "Tags"}, has_doc, true, true,
       "{path | text} — keep the DTD for validation and add a tag for each declared element; the root takes the first element's name unless already named → {elements}",
       load_dtd},
      {"xml.deleteDtd", "Delete DTD", none, {}, dtd_to_delete, true, true, "{}", delete_dtd},
      {"xml.validate", "Validate from Root Element", none, {}, dtd_to_check, false, false,
       "{} — check the structure (as exported) against the loaded DTD → {valid, problems: [{path, message}]}",
       validate},
      {"file.importXml", "Import XML…", none, {"File"}, has_doc, true, true,
       "{path | text} — each element's content goes into the next text frame with that tag (child elements of mapped tags become paragraphs in their style) → {placed, unmatched}",
       import_xml},
  };
}

}  // namespace

// Turns the rows into the specs the registry takes, keeping their order.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector returned by rows() lives until the loop ends, and each row is visited once, so it
  // can be moved from instead of copied.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::xml
