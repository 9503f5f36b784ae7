// The argument readers of the threading commands, run through the session over the program's
// registry on the threading tests' document: any parameters and selection give a result or an error
// of the command (never an internal one), a refusal changes neither document nor selection, the
// document stays consistent, a step in the history undoes to the document from before it, and
// "text.thread" leaves exactly the frame that joined selected. The frame reader, asked directly,
// answers only with a text frame of the document.
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "compose/cache.hpp"
#include "engine/session.hpp"
#include "engine/tests/thread_document.hpp"
#include "engine/thread/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct ThreadWorld {
  std::unique_ptr<Session> session;
  DocPtr start;

  ThreadWorld() {
    session = std::make_unique<Session>();
    session->prefs.smart_text_reflow = false;
    session->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    session->add_document(DocState(test::thread_document(), std::nullopt));
    start = session->active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(thread_params) {
  static ThreadWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {"text.thread", "text.unthread", "text.removeFromThread"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params =
      json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;

  Session& s = *world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  d.active_layer = LayerId{std::uint64_t{1} + (data[0] >> 6)};  // 1 open, 2 locked, 3 hidden, 4 missing
  const std::uint8_t flags = data[1];
  constexpr std::uint64_t picks[] = {10, 21, 30, 40, 42, 45, 51, 70};
  for (int bit = 0; bit < 8; ++bit) {
    if (flags & (1 << bit)) d.selection.items.push_back(ItemId{picks[bit]});
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  if (const EngineResult<ItemId> frame = cmd::thread::frame_param(s, *params, name)) {
    const Item* item = before->item(*frame);
    if (!item || !item->content.text()) std::abort();
  }
  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r) {
    if (r.error().kind == EngineError::Kind::Internal) std::abort();
    if (d.document != before || !(d.selection == selection)) std::abort();
  } else if (name == "text.thread" && d.selection.items.size() != 1) {
    std::abort();
  }
  if (!d.document->check()) std::abort();
  for (const HistoryEntry& step : d.history.undo) {
    if (step.document != before) std::abort();
  }
  s.command_log = CommandLog();
}
