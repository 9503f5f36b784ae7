#pragma once
// Articles: named lists of page items, kept with the document, that give the reflowable exports their
// reading order. "article.list", "article.new", "article.add", "article.remove", "article.options" and
// "article.delete" keep the document's list; they never touch the items themselves or the selection.
//
// An article is found by its name, compared byte for byte: the first of the list with that name is
// the one acted on, except that "article.delete" removes every article of that name. Names are not
// kept unique ("article.options" may rename one to the name of another). Only "article.new" and
// "article.add" check ids against the document; an id whose item is deleted later stays in the
// list. "article.new" and "article.add" take the items of `ids`, else of the selection, and keep
// only ids that name an item of the document, group members and parent-spread items included. An
// article made without a name is called "Article n" with the smallest n no article has;
// "article.add" appends an item the article does not hold yet, and "article.options" renames,
// reorders, or leaves an article out of the exports.
//
// Every command that changes the document does so in one Session::edit, so a refusal leaves the
// document as it was.
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::articles {

// The module's six records in registry order.
std::vector<CommandSpec> specs();

// ---- Handlers ----

EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> create(Session& session, const json::Value& params);
EngineResult<json::Value> add(Session& session, const json::Value& params);
EngineResult<json::Value> remove(Session& session, const json::Value& params);
EngineResult<json::Value> options(Session& session, const json::Value& params);
EngineResult<json::Value> erase(Session& session, const json::Value& params);

}  // namespace qv::cmd::articles
