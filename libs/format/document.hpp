#pragma once
// The JSON form of the whole document: the root record of a native file's "document.json".
//
// 31 keys, written in this order: "title", "settings", "spreads", "parents", "layers", "stories",
// "styles", "swatches", "colorGroups", "xml", "articles", "strokeStyles", "inks", "endnoteOptions",
// "endnoteStory", "conditions", "sections", "assets", "hyperlinks", "dataMerge", "bookmarks",
// "userWords", "hyphenationExceptions", "toc", "textVariables", "footnoteOptions", "xrefFormats",
// "index", "created", "modified", "nextId".
//
// - Required (tested in that order once every present value has read): "title", "settings",
//   "spreads", "parents", "layers", "stories", "styles", "swatches", "sections", "nextId".
// - Always written: those ten, "endnoteOptions", "assets", "textVariables", "footnoteOptions",
//   "xrefFormats", "created", "modified".
// - Written only when there is something to say: the lists when not empty, "xml" when its root, tags,
//   style map or DTD is not empty, "inks" unless `InkManager::is_default`, "dataMerge" unless
//   `DataMerge::is_default`, "endnoteStory", "toc" and "index" when set (only these three read null,
//   as none).
// - Absent keys read as a new record's values, except "textVariables" and "xrefFormats", which read
//   as the built-in variables and formats; present, even as [], a list is what the file says.
// - "stories" and "assets" are maps keyed by id (ids.hpp); "created" and "modified" are whole seconds
//   ("i64"), "nextId" an id. The style set is read as stored (no built-in style added). The font scope
//   is not part of the record: it reads as 0.
// - The array form holds the 31 values in that order ("invalid length 16, expected struct Document
//   with 31 elements"); any other value: "invalid type: ..., expected struct Document".
//
// The document nests as deep as its groups, notes and table cells: the file is parsed and written with
// limits::DOCUMENT_JSON_DEPTH levels (`kDocumentParse`, and the writer's own limit), so every document
// the model's check accepts saves and opens again. Nothing is related here: a story under the wrong
// key or an id counter behind its ids reads, and Document::check refuses it after loading.
//
// A document of many spreads or stories has them read and written on several threads, each into its
// place: the document, the text and the first error are those of reading and writing one by one.
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "doc/document.hpp"

namespace qv::json {

template <>
struct Codec<Document> {
  static Result<Document> read(const Value& v, Setting s);
  static void write(Writer& w, const Document& doc);
};

}  // namespace qv::json

namespace qv::format {

// How a document's JSON text is parsed: deep enough for every valid document, later keys winning,
// and no more values than `max_values` (container.hpp gives the budget of a file being opened).
json::ParseOptions document_parse_options(std::size_t max_values = SIZE_MAX);

// The document's root record as pretty-printed JSON text, written straight into `buffer` (its
// capacity kept), with the document's depth limit; the writer's refusal (a number without a JSON
// form, text that is not UTF-8, nesting too deep) names the key.
json::Result<std::string> write_document(const Document& doc, std::string buffer = {});
// The same text as pieces that give it when joined in order: the spreads and stories, written on
// several threads, each stay where they were written.
json::Result<std::vector<std::string>> write_document_pieces(const Document& doc);

}  // namespace qv::format
