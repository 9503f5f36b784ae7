#pragma once
// The document's hyperlinks and its top-level bookmarks: "hyperlink.create", "hyperlink.delete",
// "hyperlink.list", "hyperlink.edit", "hyperlink.goToSource", "bookmark.rename", "bookmark.add",
// "bookmark.delete", "bookmark.list". PDF export turns what they leave in the document into link
// annotations and the outline.
//
// Page numbers in arguments are one-based, and the document keeps zero-based page indexes (a page of
// 0 also means the first page). "bookmark.add" without a page takes the first one: it does not read
// the selection, and a caller that wants another page (the Bookmarks panel: the page in view) names
// it; a page given as anything but an integer is refused rather than taken for none. Sources and
// destinations are stored as given: an item id need not name an item, a page need not exist (only
// "bookmark.add" checks its page), so the readers of these records (views, export) take care of what
// no longer resolves; going to the source of a link whose item is gone is refused rather than
// selecting an id no item has. Bookmarks are reached by their position in the top-level list; the
// children a file nests below them stay as they are and go with their parent when it is deleted.
//
// Every command that changes the document does so in one Session::edit, so a refusal leaves the
// document, and the selection, as they were.
//
// "hyperlink.create" makes links from the selected text, the selected frames or a list of ids to a
// web address, an e-mail address or a page; a link made without a name is named after where it
// leads. A link whose source is text stays on its words whatever command edits the story's text
// (doc/story/text_follow.hpp), and goes with them when its whole text is deleted or replaced by a
// longer stretch. "hyperlink.goToSource" selects a link's text or frame again.
#include <vector>

#include "base/json.hpp"
#include "doc/selection.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::interactive {

// The module's nine records in registry order.
std::vector<CommandSpec> specs();

// Whether `selection` gives "hyperlink.create" a source when its arguments name no `ids`: a range of
// text outside table cells and footnotes (a link keeps offsets into its story's own text), else at
// least one selected item. Success, or the refusal the command gives. The availability check of the
// command stays "a document is open", since `ids` stands in for the selection; the interface asks
// this to enable what makes a link from the selection.
CheckResult selection_source(const Selection& selection);

// ---- Handlers ----

EngineResult<json::Value> create(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> edit(Session& session, const json::Value& params);
EngineResult<json::Value> go_to_source(Session& session, const json::Value& params);
EngineResult<json::Value> rename_bookmark(Session& session, const json::Value& params);
EngineResult<json::Value> add_bookmark(Session& session, const json::Value& params);
EngineResult<json::Value> delete_bookmark(Session& session, const json::Value& params);
EngineResult<json::Value> list_bookmarks(Session& session, const json::Value& params);

}  // namespace qv::cmd::interactive
