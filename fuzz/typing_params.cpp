// The argument readers of typing, character formatting (bold and italic, size steps, change case, the
// fill and stroke swap, placeholder text, OpenType and CJK features, style links), the font and list
// commands and the selection attributes query, run
// through the session on the text command tests' document, with story 1 holding a table and a
// footnote: any parameters, at a caret, a range (its ends anywhere, inside characters and past the
// text too), in a cell or a footnote that may not exist, or with frames selected, with tracked
// changes, quotes and autocorrect on or off, must give a result or an error. The document stays
// consistent and its story text valid UTF-8, an error changes neither the document nor the
// selection, and the caret stays inside its text.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "engine/text/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

// The text module's commands with the font and list commands of the registry's own rows.
std::vector<CommandSpec> typing_params_specs() {
  std::vector<CommandSpec> specs = cmd::text::specs();
  for (const CommandSpec& spec : command_specs()) {
    if (spec.name.starts_with("font.") || spec.name.starts_with("list.")) specs.push_back(spec);
  }
  return specs;
}

struct TypingParamsWorld {
  std::vector<CommandSpec> specs = typing_params_specs();
  Session session{specs};
  DocPtr plain;
  DocPtr tracked;

  TypingParamsWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    Document doc = test::text_document();
    Story& story = *doc.story_mut(StoryId{1});
    story.insert_table(11, Table::new_(7, 2, 2, 0, 0, 100));
    story.insert_note(5, "note", ParaFormat{});
    doc.swatches.push_back(Swatch{"Crimson", {}, false, true, false});
    session.add_document(DocState(doc, std::nullopt));
    plain = session.active_doc()->document;
    doc.settings.track_changes = true;
    tracked = std::make_shared<const Document>(std::move(doc));
  }
};

}  // namespace

QV_FUZZ_TARGET(typing_params) {
  static TypingParamsWorld world;
  if (data.size() < 4) return;
  constexpr std::string_view commands[] = {"text.insert", "type.char", "type.underline", "type.allCaps",
                                           "type.selectionAttrs", "type.bold", "type.italic", "type.sizeUp",
                                           "type.sizeDown", "type.changeCase", "type.swapFillStroke",
                                           "type.fillWithPlaceholder", "type.openType", "type.tateChuYoko",
                                           "type.ruby", "type.kenten", "type.warichu", "style.breakLink",
                                           "font.list", "font.replace", "list.define", "list.delete"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 4, data.size() - 4));
  if (!params) return;

  Session& s = world.session;
  DocState& d = *s.active_doc();
  const std::uint8_t how = data[1];
  d.document = (how & 1) ? world.tracked : world.plain;
  d.history = History{};
  s.prefs.autocorrect = (how & 2) != 0;
  s.prefs.typographers_quotes = (how & 4) == 0;
  s.typing_format.reset();
  // The selection: a caret or a range with ends from the input, in the story, a cell or the footnote.
  d.selection = Selection{};
  std::optional<CellAddr> cell;
  switch ((how >> 3) & 3) {
    case 1: cell = CellAddr{7, data[2] & 3u, (data[2] >> 2) & 3u}; break;
    case 2: cell = CellAddr::footnote(data[2] & 3u); break;
    default: break;
  }
  if (how & 32) {
    d.selection.items = {ItemId{(how & 64) ? 40u : 10u}, ItemId{22}};
  } else {
    d.selection.text = TextSel{StoryId{1}, data[2] & 31u, data[3] & 31u, ItemId{10}, cell};
  }
  if (how & 128) d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, data[3] & 3u, static_cast<std::uint32_t>(data[3] >> 6)}};
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();  // a refusal changes nothing
  if (!d.document->check()) std::abort();
  const Story* story = d.document->story(StoryId{1});
  if (!story || !utf8::valid(story->text)) std::abort();
  if (d.selection.text) {
    const Story* text = d.document->text_story(d.selection.text->story, d.selection.text->cell);
    if (text && r && name == "text.insert" &&
        (d.selection.text->focus > text->text.size() || d.selection.text->anchor > text->text.size())) {
      std::abort();  // typing left the caret outside its text
    }
  }
  s.command_log = CommandLog();
}
