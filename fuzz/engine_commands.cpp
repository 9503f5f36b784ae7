// Commands run through the session as a script or a control-channel peer would run them: a page
// reference and up to eight commands of the program's registry with any parameters, on the text
// command tests' document. The input is records of a command byte and the parameters' JSON text, each
// ended by a NUL byte; the first record's text is also read as a page reference. A command byte below
// 255 names the command at that index (modulo the count), 255 the one at 255 plus the next byte, so
// every command of a registry of up to 510 is reached. A command gives a result or an error; an error
// leaves the document (or, once an edit of the command went through, one undo step back to it) and
// the session's preferences as they were, and what a command leaves passes the document's own check.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/prefs.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

// Commands that reach past the session (files, printers, scripts) are never run: a fuzzer must not
// write where the bytes say. "prefs.set" changes only the session's preferences, which nothing here
// writes to a file.
bool engine_commands_reaches_out(std::string_view name) {
  for (const std::string_view area : {"file.", "links.", "script.", "color.loadProfile", "export."}) {
    if (name.starts_with(area)) return true;
  }
  return false;
}

// Commands kept in the list, so that the corpus's command bytes keep naming the commands they were
// made for, but passed over: "swatch.save" writes where its `path` says, and "color.settings" changes
// the whole process's colour setting, which would outlive the input and make one input's outcome
// depend on the inputs before it.
bool engine_commands_passed_over(std::string_view name) { return name == "swatch.save" || name == "color.settings"; }

struct EngineCommandsWorld {
  std::shared_ptr<compose::cache::Cache> cache =
      std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  Document document = test::text_document();
  std::vector<const CommandSpec*> commands;

  EngineCommandsWorld() {
    for (const CommandSpec& spec : command_specs()) {
      if (!engine_commands_reaches_out(spec.name)) commands.push_back(&spec);
    }
  }
};

}  // namespace

QV_FUZZ_TARGET(engine_commands) {
  static EngineCommandsWorld world;  // one warm composition cache for every input
  std::string_view rest(reinterpret_cast<const char*>(data.data()), data.size());
  if (rest.empty()) return;

  Session s;
  s.cache = world.cache;
  s.prefs.absolute_page_numbers = (rest.front() & 0x80) != 0;
  s.add_document(DocState(world.document, std::nullopt));

  for (int record = 0; record < 8 && !rest.empty(); ++record) {
    std::size_t index = static_cast<unsigned char>(rest.front());
    rest.remove_prefix(1);
    if (index == 255 && !rest.empty()) {
      index += static_cast<unsigned char>(rest.front());
      rest.remove_prefix(1);
    }
    const CommandSpec& spec = *world.commands[index % world.commands.size()];
    const std::size_t end = rest.find('\0');
    const std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);

    if (record == 0) {
      const auto page = s.resolve_page(text);
      if (page && *page >= qv::page_count(*s.active_doc()->document)) std::abort();  // a page past the last
    }
    auto params = json::parse(text);
    if (!params || engine_commands_passed_over(spec.name)) continue;
    // The readers every handler shares, on whatever the parameters are.
    (void)cmd::str_param(*params, "story");
    (void)cmd::id_param(*params, "frame");
    (void)cmd::point_param(*params, "point");
    (void)cmd::rect_param(*params, "bounds");
    (void)cmd::named_targets(spec, *params);

    DocState* d = s.active_doc();
    if (!d) return;
    const DocPtr before = d->document;
    const Prefs prefs_before = s.prefs;
    const EngineResult<json::Value> r = s.execute(spec.name, std::move(*params));
    d = s.active_doc();
    if (!d) return;
    // A refusal changes nothing, unless an edit of the command went through before it failed: that
    // change stays as one undo step back to the document from before.
    const bool undoable = !d->history.undo.empty() && d->history.undo.back().document == before;
    if (!r && ((d->document != before && !undoable) || !(s.prefs == prefs_before))) std::abort();
    if (d->document != before && !d->document->check()) std::abort();  // a change left a broken document
  }
}
