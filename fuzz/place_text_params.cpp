// Placing a text file through the session on the text command tests' document: any parameters
// (frame, page, rect, autoflow, the style options), any file bytes under a name that picks a reader,
// at a caret (in a story, a cell or a footnote), with frames selected or with nothing selected, must
// give a result or an error. The document stays consistent, and an error changes neither the
// document nor the selection.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "compose/cache.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "engine/text/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct PlaceTextWorld {
  std::vector<CommandSpec> specs = cmd::text::specs();
  Session session{specs};
  DocPtr start;

  PlaceTextWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    session.set_text_fit(std::make_shared<ComposedTextFit>(session.cache));
    session.add_document(DocState(test::text_document(), std::nullopt));
    start = session.active_doc()->document;
  }
};

}  // namespace

// Input: a byte choosing the selection and the name, a byte giving the file's length, the file, then
// the parameters as JSON text.
QV_FUZZ_TARGET(place_text_params) {
  static PlaceTextWorld world;
  if (data.size() < 2) return;
  const std::uint8_t how = data[0];
  const std::size_t file_size = std::min<std::size_t>(data[1], data.size() - 2);
  const std::span<const std::uint8_t> file = data.subspan(2, file_size);
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 2 + file_size, data.size() - 2 - file_size);
  const auto params = json::parse(text);
  if (!params) return;
  constexpr std::string_view names[] = {"a.txt", "b.md", "c.docx", "d"};

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  switch ((how >> 2) & 3) {
    case 1: d.selection.text = TextSel{StoryId{1}, how & 7u, (how >> 4) & 15u, ItemId{10}, std::nullopt}; break;
    case 2: d.selection.text = TextSel{StoryId{how & 1u ? 1u : 9u}, 0, 0, std::nullopt, CellAddr::footnote(1)}; break;
    case 3: d.selection.items = {ItemId{how & 16u ? 40u : 41u}, ItemId{10}}; break;
    default: break;
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = place_text::place_text(s, *params, names[how & 3], file);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  if (r && (!r->find("story") || !r->find("warnings"))) std::abort();
}
