// The argument readers of the caret and story commands, run through the session on a small document
// of text frames (plain, inside groups, turned, vertical, on a parent spread, a graphic frame): any
// parameters must give a result or an error; an error leaves the document and the selection as they
// were, and a caret placed stands inside the text it names.
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "compose/cache.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

Document caret_params_document() {
  using namespace compose::test;
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Item graphic = shape_item(40, {420, 100, 500, 200});
  graphic.content = Graphic{};
  std::vector<Item> items;
  items.push_back(frame_item(10, 1, {100, 100, 400, 300}));
  items.push_back(group_of(20, {frame_item(22, 2, {5, 5, 205, 105})}, Affine::translate(50, 400)));
  items.push_back(
      frame_item(30, 3, {0, 0, 200, 60}, {}, Affine::translate(300, 500) * Affine::rotate(std::numbers::pi / 2)));
  items.push_back(std::move(graphic));
  items.push_back(frame_item(50, 5, {450, 400, 550, 700}));
  doc.spreads.push_back(share(spread_of(1, std::move(items), 1)));
  doc.parents.push_back(share(spread_of(1, {frame_item(60, 6, {100, 100, 400, 300})}, 2)));
  add_story(doc, story_of(1, "Hello world\nA second paragraph", {10}));
  add_story(doc, story_of(2, "Nested", {22}));
  add_story(doc, story_of(3, "Rotated", {30}));
  Story vertical = story_of(5, "Vertical", {50});
  vertical.vertical = true;
  add_story(doc, std::move(vertical));
  add_story(doc, story_of(6, "Parent", {60}));
  doc.next_id = 1000;
  return doc;
}

struct CaretParamsWorld {
  std::vector<CommandSpec> specs = cmd::text::specs();
  Session session{specs};
  DocPtr document;

  CaretParamsWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    session.add_document(DocState(caret_params_document(), std::nullopt));
    document = session.active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(caret_params) {
  static CaretParamsWorld world;  // one warm composition cache for every input
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {"text.placeCaret", "text.extendTo", "story.get", "text.exitToFrame"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;

  Session& s = world.session;
  DocState& d = *s.active_doc();
  // The state the command meets: a caret, a range in the first story, or nothing selected.
  d.selection = Selection{};
  s.text_drag = (data[1] & 4) != 0;
  if (data[1] & 1) d.selection.text = TextSel{StoryId{1}, 3, (data[1] & 2) ? 9u : 3u, ItemId{10}, std::nullopt};
  if (data[1] & 8) d.selection.items = {ItemId{(data[1] & 16) ? 40u : 22u}};
  const Selection before = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (d.document != world.document) std::abort();  // none of these commands changes the document
  if (!r && !(d.selection == before)) std::abort();  // a refusal changes nothing
  if (d.selection.text) {
    const Story* story = d.document->text_story(d.selection.text->story, d.selection.text->cell);
    if (!story || d.selection.text->focus > story->text.size() || d.selection.text->anchor > story->text.size()) {
      std::abort();  // a caret outside its text
    }
  }
  s.command_log = CommandLog();
}
