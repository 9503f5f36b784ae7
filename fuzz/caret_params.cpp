// The argument readers of the caret and story commands, run through the session on the text command
// tests' document (text frames plain, inside groups, turned, vertical and on a parent spread; a graphic
// frame; an empty rectangle, which without "object.content" stays empty): any parameters must give a
// result or an error; an error leaves the document and the selection as they were, and a caret placed
// stands inside the text it names.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "compose/cache.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "engine/text/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct CaretParamsWorld {
  std::vector<CommandSpec> specs = cmd::text::specs();
  Session session{specs};
  DocPtr document;

  CaretParamsWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    session.add_document(DocState(test::text_document(), std::nullopt));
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
