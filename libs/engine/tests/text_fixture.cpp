#include "text_fixture.hpp"

#include <utility>

#include "compose/cache.hpp"
#include "engine/object/commands.hpp"
#include "engine/text/commands.hpp"

namespace qv::test {

namespace {

std::vector<CommandSpec> build_text_registry() {
  std::vector<CommandSpec> specs = cmd::text::specs();
  for (CommandSpec& spec : cmd::object::specs()) {
    if (spec.name == "object.content") specs.push_back(std::move(spec));
  }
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
