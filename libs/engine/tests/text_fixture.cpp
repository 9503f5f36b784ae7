#include "text_fixture.hpp"

#include <numbers>

#include "compose/cache.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "engine/checks.hpp"
#include "engine/text/commands.hpp"

namespace qv::test {

Document text_document() {
  using compose::test::add_story;
  using compose::test::frame_item;
  using compose::test::group_of;
  using compose::test::shape_item;
  using compose::test::spread_of;
  using compose::test::story_of;

  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Item graphic = shape_item(40, {420, 100, 500, 200});
  graphic.content = Graphic{};
  std::vector<Item> items;
  items.push_back(frame_item(10, 1, {100, 100, 400, 300}));
  items.push_back(group_of(20, {group_of(21, {frame_item(22, 2, {5, 5, 205, 105})}, Affine::translate(10, 10))},
                           Affine::translate(50, 400)));
  items.push_back(frame_item(30, 3, {0, 0, 200, 60}, {}, Affine::translate(300, 500) * Affine::rotate(std::numbers::pi / 2)));
  items.push_back(std::move(graphic));
  items.push_back(shape_item(41, {420, 250, 500, 350}));
  items.push_back(frame_item(50, 5, {450, 400, 550, 700}));
  doc.spreads.push_back(share(spread_of(1, std::move(items), 1)));
  doc.parents.push_back(share(spread_of(1, {frame_item(60, 6, {100, 100, 400, 300})}, 2)));

  add_story(doc, story_of(1, "Hello world", {10}));
  add_story(doc, story_of(2, "Nested text", {22}));
  add_story(doc, story_of(3, "Rotated", {30}));
  Story vertical = story_of(5, "Vertical", {50});
  vertical.vertical = true;
  add_story(doc, std::move(vertical));
  add_story(doc, story_of(6, "Parent text", {60}));
  doc.next_id = 1000;
  return doc;
}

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

}  // namespace qv::test
