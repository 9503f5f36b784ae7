// The parent spread commands: parent references, applying a parent to pages, new parent spreads, and
// showing the parent spreads on the canvas.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/layout/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::layout {

// Resolves a caller's parent argument to a parent spread and runs the commands that apply, create
// or show parents. The lookup separates three outcomes: an absent or non-string value gives the
// default result, while null, "[None]" and text that matches nothing give `none`, and a match
// carries the spread's id. The commands that change the document do so inside `session.edit`, with
// arguments read beforehand. Showing the parents touches only the document state, so it bypasses
// the edit and raises the revision itself.
ParentRef parent_ref(std::span<const Shared<Spread>> parents, const json::Value* value) {
  if (!value) return {};
  if (value->is_null()) return {ParentRef::Kind::none, {}};
  const std::optional<std::string_view> text = value->as_string();
  if (!text) return {};
  if (*text == "[None]") return {ParentRef::Kind::none, {}};
  for (const Shared<Spread>& s : parents) {
    if (!s || !s->parent) continue;
    const ParentInfo& info = *s->parent;
    // Prefix "A" with name "Parent" answers to "A" and to "A-Parent", whose length must be 1 + 1 +
    // 6 = 8. The length test comes first: it keeps the index of the dash in range and stops prefix
    // and name from overlapping. The first match in list order wins.
    const bool named = *text == info.prefix ||
                       (text->size() == info.prefix.size() + 1 + info.name.size() && text->starts_with(info.prefix) &&
                        (*text)[info.prefix.size()] == '-' && text->ends_with(info.name));
    if (named) return {ParentRef::Kind::parent, s->id};
  }
  return {ParentRef::Kind::none, {}};
}

EngineResult<json::Value> apply_parent(Session& session, const json::Value& params) {
  std::vector<std::size_t> pages;
  if (const json::Value* v = params.find("pages"); v && v->if_array()) {
    for (const json::Value& e : *v->if_array()) {
      if (const auto n = e.as_u64()) pages.push_back(static_cast<std::size_t>(*n));
    }
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const ParentRef ref = parent_ref(d->document->parents, params.find("parent"));
  // An argument left out and an explicit none both become no parent here, whereas `pages_insert`
  // falls back to the first parent when nothing was given.
  const std::optional<SpreadId> parent = ref.kind == ParentRef::Kind::parent ? std::optional(ref.id) : std::nullopt;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (auto applied = doc.apply_parent(pages, parent); !applied) {
      return std::unexpected(EngineError::from(applied.error()));
    }
    return json::Value();
  });
}

EngineResult<json::Value> new_parent(Session& session, const json::Value& params) {
  const std::optional<std::string> prefix_arg = str_param(params, "prefix");
  const std::string name = str_param(params, "name").value_or("Parent");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const std::string prefix = prefix_arg ? *prefix_arg : doc.next_parent_prefix();
    // The document's first page gives margins and columns; without pages, the defaults of new pages.
    Margins margins{36, 36, 36, 36};
    std::uint32_t columns = 1;
    double gutter = 12;
    for (const Shared<Spread>& s : doc.spreads) {
      if (!s || s->pages.empty()) continue;
      const Page& first = s->pages.front();
      margins = first.margins;
      columns = first.columns.count;
      gutter = first.columns.gutter;
      // Stops at the first spread that has pages, so later spreads never override these values.
      break;
    }
    const SpreadId id = doc.add_parent(prefix, name, columns, gutter, margins);
    json::Object o;
    o.insert_or_assign("id", json::Value(id.value));
    o.insert_or_assign("prefix", json::Value(prefix));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> edit_parents(Session& session, const json::Value& params) {
  EngineResult<DocState*> d = session.doc_mut();
  if (!d) return std::unexpected(std::move(d).error());
  DocState& state = **d;
  const json::Value* on = params.find("on");
  // Without a boolean `on` the command toggles the current state.
  state.show_parents = on && on->as_bool() ? *on->as_bool() : !state.show_parents;
  // What was selected lies on the spreads no longer shown.
  if (!state.selection.empty()) state.raise_selection_revision();
  state.selection = Selection{};
  // Raised even when `on` repeats the current state.
  state.revision = qv::detail::saturating_inc(state.revision);
  return json::Value();
}

}  // namespace qv::cmd::layout
