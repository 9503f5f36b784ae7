// The cross-reference format commands and the module's command table. A format is a name and a
// definition of literal text and building blocks; definitions are kept as given and expanded only
// when a cross-reference text is made, so a changed definition shows in every reference naming it.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/xref/commands.hpp"

namespace qv::cmd::xref {
namespace {

// Both names go into the error messages and repeat the command names in the table of specs(), so a
// renamed command has to change in both places.
constexpr std::string_view kDefine = "xref.defineFormat";
constexpr std::string_view kSet = "xref.setFormat";

}  // namespace

// The comparison is exact, so case and spacing count: a format named "Page Number" is not found as
// "page number". Insertion and set_format both ask here before they store a name in a
// cross-reference.
bool has_format(const Document& doc, std::string_view name) {
  return std::any_of(doc.xref_formats.begin(), doc.xref_formats.end(),
                     [&](const XrefFormat& f) { return f.name == name; });
}

// Reads the active document without an edit. A document without formats gives an empty array;
// having no document is an error.
EngineResult<json::Value> formats(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  json::Array out;
  for (const XrefFormat& f : d->document->xref_formats) {
    json::Object o;
    o.insert_or_assign("name", json::Value(f.name));
    o.insert_or_assign("definition", json::Value(f.definition));
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> define_format(Session& session, const json::Value& params) {
  std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kDefine, "missing name"));
  std::optional<std::string> definition = str_param(params, "definition");
  if (!definition) return std::unexpected(bad(kDefine, "missing definition"));
  // Both parameters are checked before the edit begins, so an incomplete call never enters it.
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const auto same = std::find_if(doc.xref_formats.begin(), doc.xref_formats.end(),
                                   [&](const XrefFormat& f) { return f.name == *name; });
    // Replacing in place keeps the format's position in the list that formats() returns. Defining
    // "A", "B" and then "A" again leaves two entries, in the order A, B, with the second
    // definition of A.
    if (same != doc.xref_formats.end()) {
      same->definition = *definition;
    } else {
      doc.xref_formats.push_back(XrefFormat{.name = *name, .definition = *definition});
    }
    return json::Value(nullptr);
  });
}

EngineResult<json::Value> set_format(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> story_id = id_param(params, "story");
  if (!story_id) return std::unexpected(bad(kSet, "missing story"));
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (!index) return std::unexpected(bad(kSet, "missing index"));
  const std::optional<std::string> format = str_param(params, "format");
  if (!format) return std::unexpected(bad(kSet, "missing format"));
  // The checks that need the document run inside the edit, in the order format, story, index; the
  // first that fails decides the error, and nothing has been written by then.
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (!has_format(doc, *format)) {
      return std::unexpected(bad(kSet, "no cross-reference format `" + *format + "`"));
    }
    const StoryId id{*story_id};
    Story* story = doc.story_mut(id);
    if (!story) return std::unexpected(EngineError::from(DocError(DocError::NoSuchStory{id})));
    // With two references, 0 and 1 are accepted and 2 is refused. The index counts entries of the
    // story's xrefs, which stand in the order of their markers in the text.
    if (*index >= story->xrefs.size()) return std::unexpected(bad(kSet, "no such cross-reference"));
    make_mut(story->xrefs.edit()[*index]).format = *format;
    // The reference's text is made at composition: a new revision has the story composed again.
    ++story->rev;
    return json::Value(nullptr);
  });
}

// Builds the command table anew on each call; the order of the rows is the order of the result.
// Row fields are given by position, so a new row must follow the same sequence as its neighbours.
std::vector<CommandSpec> specs() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  const std::vector<std::string_view> menu{"Type", "Hyperlinks & Cross-References"};
  // The rows whose handler goes through Session::edit carry true, true, and the listings false,
  // false. Only the two commands that work at the caret use in_story_text as their check; the
  // others, set_format included, name what they act on by parameters and need just an open
  // document.
  std::vector<CommandRow> rows{
      {"xref.insert", "Insert Cross-Reference…", none, menu, in_story_text, true, true,
       "{anchor? | paragraph?: text to find (first paragraph containing it) | story? + para? (0-based), format?: name "
       "(default Full Paragraph & Page Number)} — at the insertion point; the text updates itself as the destination "
       "moves",
       insert},
      {"anchor.create", "New Hyperlink Destination…", none, menu, in_story_text, true, true,
       "{name} — a text anchor at the insertion point", create_anchor},
      {"xref.list", "Cross-References", none, {}, has_doc, false, false, "{} → [{story, pos, target, format, text}]",
       list},
      {"anchor.list", "Text Anchors", none, {}, has_doc, false, false, "{} → [{id, name, story, pos, page}]",
       list_anchors},
      {"xref.formats", "Cross-Reference Formats", none, {}, has_doc, false, false, "{} → [{name, definition}]",
       formats},
      {"xref.defineFormat", "Define Cross-Reference Format…", none, menu, has_doc, true, true,
       "{name, definition} — building blocks: <fullPara />, <paraText />, <paraNum />, <pageNum />, <txtAnchrName />, "
       "<chapNum />, <fileName />, <partialPara delim=\":\" includeDelim=\"false\" />; creates or replaces",
       define_format},
      {"xref.setFormat", "Set Cross-Reference Format", none, {}, has_doc, true, true, "{story, index, format}",
       set_format},
  };
  std::vector<CommandSpec> out;
  // Each row is moved from here, so `rows` must not be read after this loop.
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::xref
