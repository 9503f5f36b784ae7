// The selecting, moving, deleting, dragging, story text, direction and paragraph formatting commands
// with any parameters, run through
// the session on the text command tests' document with a table, a footnote, breaks and a
// right-to-left line in its first story, tracked or not, and a selection from the input in the
// story, a cell or the footnote: a refusal changes nothing, the document passes its check, the story
// text stays UTF-8, the selection and moving commands change no document, and a selection stands
// inside the text it names on a character start.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "engine/text/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct TextEditWorld {
  std::vector<CommandSpec> specs = cmd::text::specs();
  Session session{specs};
  DocPtr plain;
  DocPtr tracked;

  TextEditWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    Document doc = test::text_document();
    (void)doc.set_story_text(StoryId{1}, "Hello world\n\xD7\x90\xD7\x91 abc\ncol\xEE\x80\x82\nend e\xCC\x81");
    Story& story = *doc.story_mut(StoryId{1});
    story.insert_table(11, Table::new_(7, 2, 2, 0, 0, 100));
    story.insert_note(5, "note", ParaFormat{});
    doc.text_story_mut(StoryId{1}, CellAddr{7, 0, 1})->insert(0, "cell text");
    session.add_document(DocState(doc, std::nullopt));
    plain = session.active_doc()->document;
    doc.settings.track_changes = true;
    tracked = std::make_shared<const Document>(std::move(doc));
  }
};

}  // namespace

QV_FUZZ_TARGET(text_edit_params) {
  static TextEditWorld world;  // one warm composition cache for every input
  if (data.size() < 4) return;
  constexpr std::string_view commands[] = {"text.selectWord",    "text.selectAt",        "text.select",
                                           "text.move",          "text.delete",          "text.release",
                                           "story.setText",      "story.replaceRange",   "text.selectSentence",
                                           "text.selectParagraph", "text.selectStory",   "story.setDirection",
                                           "type.storyDirection", "type.para",           "type.align",
                                           "type.justify"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 4, data.size() - 4));
  if (!params) return;

  Session& s = world.session;
  DocState& d = *s.active_doc();
  const std::uint8_t how = data[1];
  d.document = (how & 1) ? world.tracked : world.plain;
  d.history = History{};
  s.text_drag = (how & 2) != 0;
  s.typing_format.reset();
  d.selection = Selection{};
  std::optional<CellAddr> cell;
  switch ((how >> 2) & 3) {
    case 1: cell = CellAddr{7, data[2] & 3u, (data[2] >> 2) & 3u}; break;
    case 2: cell = CellAddr::footnote(data[2] & 3u); break;
    default: break;
  }
  if (how & 16) d.selection.items = {ItemId{10}};
  if (!(how & 32)) {
    const Story* text = d.document->text_story(StoryId{1}, cell);
    const std::string_view bytes = text ? std::string_view(text->text) : std::string_view();
    d.selection.text = TextSel{StoryId{1}, story::snap(bytes, data[2] & 63u), story::snap(bytes, data[3] & 63u), ItemId{10}, cell};
  }
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();  // a refusal changes nothing
  const bool edits =
      name == "text.delete" || name == "text.release" || name.starts_with("story.") || name.starts_with("type.");
  if (!edits && d.document != before) std::abort();  // selecting and moving change no document
  if (!d.document->check()) std::abort();
  const Story* story = d.document->story(StoryId{1});
  if (!story || !utf8::valid(story->text)) std::abort();
  if (d.selection.text) {
    const TextSel& t = *d.selection.text;
    if (const Story* text = d.document->text_story(t.story, t.cell)) {
      for (const std::uint64_t at : {t.anchor, t.focus}) {
        if (at > text->text.size() || story::snap(text->text, at) != at) std::abort();
      }
    }
  }
  s.command_log = CommandLog();
}
