// The argument readers of the edit and layout commands (undo and redo, selection, clipboard, pages,
// spreads and parent spreads), run through the session on the text command tests' document grown to
// four facing pages with a parent spread: any parameters must give a result or an error, a refusal
// changes neither document nor selection, the document stays consistent, and a step that went into
// the history undoes to the document from before it.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/edit/commands.hpp"
#include "engine/layout/commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct EditLayoutWorld {
  std::vector<CommandSpec> specs;
  std::unique_ptr<Session> session;
  DocPtr start;

  EditLayoutWorld() {
    specs = cmd::edit::specs();
    for (CommandSpec& s : cmd::layout::specs()) specs.push_back(std::move(s));
    session = std::make_unique<Session>(specs);
    session->prefs.smart_text_reflow = false;
    Document doc = test::text_document();
    doc.settings.facing_pages = true;
    doc.parents.front() = [&] {
      Spread parent = *doc.parents.front();
      parent.parent = ParentInfo{"A", "Parent", std::nullopt};
      return share(std::move(parent));
    }();
    (void)doc.insert_pages(0, 3, doc.parents.front()->id);
    session->add_document(DocState(doc, std::nullopt));
    start = session->active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(edit_layout_params) {
  static EditLayoutWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {
      "edit.undo",           "edit.redo",           "selection.set",          "selection.toggle",
      "edit.selectAll",      "edit.deselectAll",    "edit.clear",             "edit.copy",
      "edit.cut",            "layout.pages.insert", "layout.pages.delete",    "layout.pages.move",
      "layout.pages.duplicateSpread", "layout.pages.toSpread", "layout.spreadShuffle", "layout.rotateSpreadView",
      "layout.selectPage",   "layout.pages.applyParent", "layout.parents.new", "layout.parents.edit"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;
  // Keep the inputs quick: thousands of new pages check slowly under the sanitizers.
  if (const json::Value* count = params->find("count"); count && count->as_u64().value_or(0) > 50) return;

  Session& s = *world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  d.show_parents = (data[1] & 4) != 0;
  if (data[1] & 1) d.selection.items = {ItemId{10}, ItemId{22}, ItemId{20}, ItemId{60}};
  if (data[1] & 2) d.selection.text = TextSel{StoryId{1}, 0, 5, ItemId{10}, std::nullopt};
  if (data[1] & 8) {
    // A step to undo and to redo, whatever the command.
    push_undo(d, {"Start", world.start, Selection{}});
    d.history.redo.push_back({"Again", world.start, Selection{}});
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;
  const std::size_t steps = d.history.undo.size();

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  if (name != "edit.undo" && name != "edit.redo" && d.history.undo.size() > steps &&
      d.history.undo.back().document != before) {
    std::abort();
  }
  s.command_log = CommandLog();
  s.clipboard.reset();
  s.text_clipboard.reset();
}
