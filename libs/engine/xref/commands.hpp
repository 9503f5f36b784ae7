#pragma once
// The cross-reference and text anchor commands. A text anchor is a named destination, a U+E00B in
// story text with its TextAnchor; a cross-reference is a U+E00C whose CrossRef names a target anchor
// and a format. The text a cross-reference shows is never stored: composition makes it from the
// format's definition and wherever the anchor lies now, so it follows the destination as the text
// moves. Formats live in the document (Document::xref_formats), matched by exact name.
//
// Every change goes through Session::edit, so a command that fails leaves document and selection as
// they were, including an anchor that the search for a destination had already added.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
}  // namespace qv

namespace qv::cmd::xref {

// "xref.insert", "anchor.create", "xref.list", "anchor.list", "xref.formats", "xref.defineFormat",
// "xref.setFormat", in registry order.
std::vector<CommandSpec> specs();

// A caret or range in a story's own text: "no document open", "no text insertion point", and for a
// selection in a table cell or in footnote text "cross-references go in story text (not table cells
// or footnotes yet)".
CheckResult in_story_text(const Session& session);

// A cross-reference's destination: the anchor id, and the story and byte position of its marker.
struct Destination {
  std::uint64_t anchor = 0;
  StoryId story;
  std::size_t pos = 0;
};

// The anchor "xref.insert" points at, from `params` in this order: "anchor" (an anchor id, whole
// number from 0 up; another type is passed over), "paragraph" (the first story, by id, whose text
// contains it: the anchor starting the paragraph of the first match), "story" + "para" (0-based
// paragraph index). A paragraph without a leading anchor gets one named after its text, added to
// `document`. Errors are BadParams for "xref.insert".
EngineResult<Destination> destination(Document& document, const json::Value& params);

// "xref.insert": the selected text gives way to a cross-reference to the destination in "format"
// (default "Full Paragraph & Page Number"); the caret goes just after it. {target, pos}.
EngineResult<json::Value> insert(Session& session, const json::Value& params);
// "anchor.create": a text anchor named "name" at the start of the selection, which stays; the caret
// goes after the former focus. {id}.
EngineResult<json::Value> create_anchor(Session& session, const json::Value& params);
// "xref.list": [{story, pos, target, format, text}] by story id, then in text order; the text as
// composition shows it.
EngineResult<json::Value> list(Session& session, const json::Value& params);
// "anchor.list": [{id, name, story, pos, page}] by story id, then in stored order; page is the name
// of the page the anchor is laid out on, null in overset text or off the document pages.
EngineResult<json::Value> list_anchors(Session& session, const json::Value& params);

// Whether the document has a cross-reference format named exactly `name`.
bool has_format(const Document& doc, std::string_view name);

// "xref.formats": [{name, definition}] in document order.
EngineResult<json::Value> formats(Session& session, const json::Value& params);
// "xref.defineFormat": replaces the definition of the first format named "name" in place, or appends
// {name, definition}. Both texts are kept as given. Null.
EngineResult<json::Value> define_format(Session& session, const json::Value& params);
// "xref.setFormat": cross-reference "index" (0-based, in text order) of story "story" takes format
// "format", which must exist. Null.
EngineResult<json::Value> set_format(Session& session, const json::Value& params);

}  // namespace qv::cmd::xref
