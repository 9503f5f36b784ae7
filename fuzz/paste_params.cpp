// The argument readers of the anchored object and paste commands, and the placement reader itself,
// run through the session over the program's registry on the text command tests' document with an
// object anchored in story 1: any parameters must give a result or an error, a refusal changes
// neither document nor selection, the document stays consistent, and a step in the history undoes
// to the document from before it. The placement reader must keep reference points within 0 to 8
// and refuse only under "anchored".
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/story/story.hpp"
#include "engine/anchored/commands.hpp"
#include "engine/edit/commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct PasteWorld {
  std::unique_ptr<Session> session;
  DocPtr start;
  DocPtr objects;  // a clip of the graphic frame 40 and the rectangle 41
  DocPtr with_frame;  // a clip of the rectangle 41 and the text frame 10
  TextClip text;   // "llo w" of story 1

  PasteWorld() {
    session = std::make_unique<Session>();
    session->prefs.smart_text_reflow = false;
    Document doc = test::text_document();
    Item anchored = *doc.item(ItemId{41});
    anchored.id = ItemId{900};
    (void)cmd::anchored::anchor_items(doc, StoryId{1}, 5, {anchored}, AnchorPosition{});
    session->add_document(DocState(doc, std::nullopt));
    DocState& d = *session->active_doc();
    start = d.document;
    d.selection.items = {ItemId{40}, ItemId{41}};
    objects = std::make_shared<const Document>(cmd::edit::clip_doc(*session).value());
    d.selection.items = {ItemId{41}, ItemId{10}};
    with_frame = std::make_shared<const Document>(cmd::edit::clip_doc(*session).value());
    d.selection = Selection{};
    d.selection.text = TextSel{StoryId{1}, 2, 11, ItemId{10}, std::nullopt};
    (void)cmd::edit::copy_text(*session);
    text = *session->text_clipboard;
    session->text_clipboard.reset();
    d.selection = Selection{};
  }
};

void check_placement(const json::Value& params) {
  const AnchorPosition currents[] = {AnchorPosition::Inline{}, AnchorPosition::AboveLine{},
                                     AnchorPosition::Custom{}};
  for (const AnchorPosition& current : currents) {
    const EngineResult<AnchorPosition> p = cmd::anchored::position_param(params, current);
    if (!p) {
      if (p.error().message().rfind("invalid parameters for `anchored`: ", 0) != 0) std::abort();
      continue;
    }
    if (const auto* c = std::get_if<AnchorPosition::Custom>(&p->value); c && (c->object_point > 8 || c->ref_point > 8)) {
      std::abort();
    }
  }
}

}  // namespace

QV_FUZZ_TARGET(paste_params) {
  static PasteWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {
      "anchored.insert", "anchored.options", "anchored.release", "anchored.list",  "edit.paste",
      "edit.pasteInPlace", "edit.pasteInto", "edit.pasteWithoutFormatting", "edit.duplicate"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2));
  if (!params) return;
  check_placement(*params);

  Session& s = *world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  const std::uint8_t flags = data[1];
  if (flags & 1) s.clipboard = (flags & 2) ? world.with_frame : world.objects;
  if (flags & 4) s.text_clipboard = world.text;
  if (flags & 8) d.selection.items = {ItemId{40}, ItemId{41}};
  if (flags & 16) d.selection.items = {ItemId{22}};
  if (flags & 32) d.selection.text = TextSel{StoryId{1}, 5, (flags & 64) ? 11u : 5u, ItemId{10}, std::nullopt};
  if (flags & 128) d.selection.text = TextSel{StoryId{2}, 0, 3, ItemId{22}, std::nullopt};
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  for (const HistoryEntry& step : d.history.undo) {
    if (step.document != before) std::abort();
  }
  s.command_log = CommandLog();
  s.clipboard.reset();
  s.text_clipboard.reset();
}
