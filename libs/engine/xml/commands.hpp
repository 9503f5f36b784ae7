#pragma once
// The XML structure of a document: named, coloured tags on page items ("xmlTag"), on runs of text
// (the `xmlTag` character attribute) and on paragraph styles (the style map), the tagged items in
// reading order, their export as one XML text, the import of an XML file's elements into the tagged
// text frames, and a DTD kept with the document to validate the export against.
//
// Tags a command makes take the next colour of a six-colour palette, by the length of the tag list;
// an existing tag is never recoloured. XML and DTD text from outside is read with the pull tokenizer
// of base (no entity it declares is expanded, no external file named), at most kMaxFileBytes from a
// file and at most dtd::kMaxXmlDepth elements deep.
//
// "xml.structure" lists the tagged items in reading order: by page, then by the top and the left
// edge of their bounds in tenths of a point. "file.exportXml" writes that structure as one XML
// text, to a file or returned: paragraphs in mapped styles as their tags' elements, tagged runs as
// inline elements, and graphics as empty elements whose href points at their files.
//
// "file.importXml" pours each element under the root of an XML file into the next unused text frame
// tagged with its name; the children of an element whose tag is mapped to a style become paragraphs
// in that style.
//
// A DTD loaded into the document turns its declared elements into tags, and "xml.validate" checks
// the export against it element by element, naming each fault by its path: content models, text and
// required attributes. Damaged XML or DTD text is refused whole with the reader's message; what the
// DTD reader accepts and what it may cost is said in dtd.hpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
struct Story;
}  // namespace qv

namespace qv::cmd::xml {

inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;

// The module's twelve records in registry order.
std::vector<CommandSpec> specs();

// A tag name: a letter (Unicode Alphabetic) or "_" first, then letters, numeric characters, "-", "."
// and "_"; never empty, never a colon.
bool valid_name(std::string_view name);
// The tagged items of the document spreads in reading order: by page, then top edge, then left edge
// (tenths of a point), the walk order (groups before their members) among equals.
std::vector<ItemId> tagged(const Document& doc);
// Adds a tag of that name with the next palette colour unless one exists.
void register_tag(Document& doc, std::string_view name);

// "&", "<", ">" and the double quote as references; nothing else changes.
std::string esc(std::string_view text);
// The XML of the paragraph [start, end) of `story`: its plain text, escaped, with inline elements
// where runs carry an `xmlTag`.
std::string para_xml(const Story& story, std::size_t start, std::size_t end);
// The whole export: the root element with one element per tagged item in reading order.
std::string export_xml(const Document& doc);

// The "text" parameter, else the file at "path" (UTF-8, at most kMaxFileBytes), else BadParams for
// `command`: "`path` or `text` required".
EngineResult<std::string> text_or_path(const json::Value& params, std::string_view command);

// ---- Handlers ----

EngineResult<json::Value> tags(Session& session, const json::Value& params);
EngineResult<json::Value> new_tag(Session& session, const json::Value& params);
EngineResult<json::Value> delete_tag(Session& session, const json::Value& params);
EngineResult<json::Value> tag_text(Session& session, const json::Value& params);
EngineResult<json::Value> tag_items(Session& session, const json::Value& params);
EngineResult<json::Value> map_style(Session& session, const json::Value& params);
EngineResult<json::Value> structure(Session& session, const json::Value& params);
EngineResult<json::Value> export_file(Session& session, const json::Value& params);
EngineResult<json::Value> load_dtd(Session& session, const json::Value& params);
EngineResult<json::Value> delete_dtd(Session& session, const json::Value& params);
EngineResult<json::Value> validate(Session& session, const json::Value& params);
EngineResult<json::Value> import_xml(Session& session, const json::Value& params);

}  // namespace qv::cmd::xml
