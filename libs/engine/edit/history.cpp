// Undo and redo, and the commands that set the selection. None of them goes through Session::edit:
// undo and redo swap the shared document pointers the history holds (an entry that comes to the top
// as a delta is first made whole, engine/history.hpp),
// and the selection commands write the active document's selection in place. Each success raises the
// revision, and the selection revision when the selection changed, so views and the find state see it.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/detail/counts.hpp"
#include "engine/edit/commands.hpp"
#include "engine/history.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::edit {
namespace {

// One step from `from` to `to`: the current state goes onto `to` under the step's label, the step's
// document and selection become current. `to` grows without the undo limit: it only ever receives
// steps that `from` held. The new top of `from` is made whole from the document installed, and the
// entry below the new top of `to` may become a delta against it; `to_floor` is the first entry of
// `to` that may (History::kept, for the undo list).
std::string step(Session& session, DocState& d, std::deque<HistoryEntry>& from, std::deque<HistoryEntry>& to,
                 std::size_t to_floor) {
  HistoryEntry entry = std::move(from.back());
  from.pop_back();
  to.push_back({entry.label, d.document, d.selection});
  d.document = std::move(entry.document);
  restore_history_top(from, d.document);
  d.history.handed = std::max(d.history.handed, settle_history(to, to_floor, d.saved.get()));
  d.set_selection(std::move(entry.selection));
  // A typing format waits at a caret of the document that is no longer current; Transform Again's ids
  // may name other objects in the document that is.
  session.typing_format.reset();
  session.transform_again = TransformAgain{};
  return std::move(entry.label);
}

json::Value object_of(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(std::string(key), std::move(value));
  return json::Value(std::move(o));
}

bool flag(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v && v->as_bool().value_or(false);
}

}  // namespace

CheckResult can_undo(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d || d->history.undo.empty()) return std::unexpected(std::string("nothing to undo"));
  return {};
}

CheckResult can_redo(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d || d->history.redo.empty()) return std::unexpected(std::string("nothing to redo"));
  return {};
}

EngineResult<json::Value> undo(Session& session, const json::Value&) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  History& h = (*d)->history;
  // The top step of a keystroke written in place is made whole from its base first.
  if (!h.undo.empty() && !make_history_entry_whole(h.undo.back())) {
    h.handed = std::max(h.handed, release_history(h.undo));
  }
  if (h.undo.empty()) return std::unexpected(bad("edit.undo", "nothing to undo"));
  return object_of("undone", json::Value(step(session, **d, h.undo, h.redo, 0)));
}

EngineResult<json::Value> redo(Session& session, const json::Value&) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  History& h = (*d)->history;
  if (h.redo.empty()) return std::unexpected(bad("edit.redo", "nothing to redo"));
  return object_of("redone", json::Value(step(session, **d, h.redo, h.undo, h.kept)));
}

EngineResult<json::Value> select_set(Session& session, const json::Value& params) {
  std::vector<ItemId> ids;
  if (const json::Value* v = params.find("ids"); v && v->if_array()) {
    for (const json::Value& e : *v->if_array()) {
      if (const auto n = e.as_u64()) ids.push_back(ItemId{*n});
    }
  }
  const bool add = flag(params, "add");
  const bool content = flag(params, "content");
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());

  // One walk of the document for the whole list: a panel may hand over thousands of ids.
  const std::vector<std::optional<ItemLocation>> found = (*d)->document->find_each(ids);
  std::vector<ItemId> kept;
  kept.reserve(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (found[k]) kept.push_back(ids[k]);
  }

  Selection next = (*d)->selection;
  if (add) {
    std::unordered_set<ItemId> selected(next.items.begin(), next.items.end());
    for (const ItemId id : kept) {
      if (selected.insert(id).second) next.items.push_back(id);
    }
  } else {
    next.items = std::move(kept);
    next.content = content;
    next.anchors.clear();
    next.key.reset();
    next.page.reset();
  }
  next.text.reset();
  next.cells.reset();
  (*d)->set_selection(std::move(next));
  return json::Value();
}

EngineResult<json::Value> select_toggle(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad("selection.toggle", "missing id"));
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  Selection next = (*d)->selection;
  next.text.reset();
  next.cells.reset();
  const auto it = std::find(next.items.begin(), next.items.end(), ItemId{*id});
  if (it != next.items.end()) {
    next.items.erase(it);
  } else {
    next.items.push_back(ItemId{*id});
  }
  (*d)->set_selection(std::move(next));
  return json::Value();
}

EngineResult<json::Value> select_all(Session& session, const json::Value&) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  const Document& doc = *(*d)->document;
  Selection next = (*d)->selection;

  if (next.text) {
    TextSel& t = *next.text;
    const Story* text = doc.text_story(t.story, t.cell);
    t.anchor = 0;
    t.focus = text ? text->text.size() : 0;
    (*d)->set_selection(std::move(next));
    return json::Value();
  }

  // Whether items of a layer may be selected; a layer the document lacks does not stop them.
  std::unordered_map<LayerId, bool> open_layer;
  for (const Layer& l : doc.layers) open_layer.emplace(l.id, l.visible && !l.locked);
  std::vector<ItemId> items;
  for (const Shared<Spread>& s : (*d)->show_parents ? doc.parents : doc.spreads) {
    for (const Shared<Item>& item : s->items) {
      if (!item || item->locked || item->hidden) continue;
      const auto layer = open_layer.find(item->layer);
      if (layer != open_layer.end() && !layer->second) continue;
      items.push_back(item->id);
    }
  }
  next = Selection{};
  next.items = std::move(items);
  (*d)->set_selection(std::move(next));
  return json::Value();
}

EngineResult<json::Value> deselect_all(Session& session, const json::Value&) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  (*d)->set_selection(Selection{});
  return json::Value();
}

}  // namespace qv::cmd::edit
