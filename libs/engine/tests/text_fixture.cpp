#include "text_fixture.hpp"

#include <utility>

#include "compose/cache.hpp"
#include "engine/checks.hpp"
#include "engine/text/commands.hpp"

namespace qv::test {

namespace {

EngineResult<json::Value> content_stand_in(Session& s, const json::Value& params) {
  std::vector<ItemId> ids;
  if (const json::Value* list = params.find("ids"); list && list->if_array()) {
    for (const json::Value& v : *list->if_array()) {
      if (const auto n = v.as_u64()) ids.push_back(ItemId{*n});
    }
  }
  return s.edit([&](Document& doc, Selection&) -> std::expected<json::Value, DocError> {
    for (const ItemId id : ids) {
      const Item* item = doc.item(id);
      if (!item) return std::unexpected(DocError::NoSuchItem{id});
      if (item->content.kind() != Content::Kind::unassigned) continue;
      if (auto given = doc.give_empty_story(id); !given) return std::unexpected(given.error());
    }
    return json::Value();
  });
}

std::vector<CommandSpec> build_text_registry() {
  std::vector<CommandSpec> specs = cmd::text::specs();
  CommandSpec content;
  content.name = "object.content";
  content.label = "Content";
  content.params = "{ids?, type: text|graphic|unassigned}";
  content.enabled = checks::has_doc;
  content.run = content_stand_in;
  content.recorded = true;
  content.undoable = true;
  specs.push_back(std::move(content));
  return specs;
}

}  // namespace

std::span<const CommandSpec> text_registry() {
  static const std::vector<CommandSpec> specs = build_text_registry();
  return specs;
}

std::unique_ptr<Session> text_session() {
  auto s = std::make_unique<Session>(text_registry());
  s->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  s->add_document(DocState(text_document(), std::nullopt));
  return s;
}

void text_undo_step(DocState& d, bool redo) {
  auto& from = redo ? d.history.redo : d.history.undo;
  auto& to = redo ? d.history.undo : d.history.redo;
  if (from.empty()) return;
  HistoryEntry entry = std::move(from.back());
  from.pop_back();
  to.push_back({entry.label, d.document, d.selection});
  d.document = std::move(entry.document);
  d.selection = std::move(entry.selection);
}

}  // namespace qv::test
