// The find commands' arguments (queries in plain and pattern mode, domains, replacements with group
// references and character attributes, object criteria and changes), run through the session on the
// text command tests' document, sometimes with a text selection or a find position from the call
// before: any parameters must give a result or an error, a refusal changes neither document nor
// selection, the document stays consistent, and a change undoes to the document from before it.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/find/commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct FindWorld {
  std::vector<CommandSpec> specs = cmd::find::specs();
  std::unique_ptr<Session> session;
  DocPtr start;

  FindWorld() {
    session = std::make_unique<Session>(specs);
    session->prefs.smart_text_reflow = false;
    session->add_document(DocState(test::text_document(), std::nullopt));
    start = session->active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(find_params) {
  static FindWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {"find.find", "find.next", "find.change", "find.objects",
                                           "find.changeObjects"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;

  Session& s = *world.session;
  DocState& d = *s.active_doc();
  // A find position left by the call before is kept on request, to step on from it.
  if (!(data[1] & 8)) {
    d.document = world.start;
    d.history = History{};
    d.selection = Selection{};
    s.find.reset();
    if (data[1] & 1) d.selection.text = TextSel{StoryId{1}, 2, (data[1] & 2) ? 2u : 7u, ItemId{10}, std::nullopt};
    if (data[1] & 4) d.selection.items = {ItemId{10}, ItemId{22}};
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;
  const std::size_t steps = d.history.undo.size();

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  if (d.history.undo.size() > steps && d.history.undo.back().document != before) std::abort();
  s.command_log = CommandLog();
}
