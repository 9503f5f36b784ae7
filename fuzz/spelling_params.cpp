// The spelling and hyphenation-exception commands' arguments, run through the session on the text
// command tests' document: any parameters must give a result or an error, a refusal changes neither
// document nor selection, the document stays consistent, and a change undoes to the document from
// before it. With the first byte past the commands, the rest is a story's text instead: its misspelled
// ranges must lie in order inside the text, on character starts, and every suggestion for one of them
// must be at most six words of the list.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "compose/dictionary.hpp"
#include "doc/story/markers.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/session.hpp"
#include "engine/spelling/commands.hpp"
#include "engine/tests/text_document.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct SpellingWorld {
  std::vector<CommandSpec> specs = cmd::spelling::specs();
  std::unique_ptr<Session> session;
  DocPtr start;

  SpellingWorld() {
    session = std::make_unique<Session>(specs);
    session->prefs.smart_text_reflow = false;
    session->add_document(DocState(test::text_document(), std::nullopt));
    start = session->active_doc()->document;
  }
};

void check_spelled_text(const SpellingWorld& world, std::string_view text) {
  Story story = Story::with_text(StoryId{1}, text, ParaFormat{});
  const hyphen::Dictionary& words = hyphen::Dictionary::en_us();
  std::uint64_t last = 0;
  for (const auto& [start, end] : cmd::spelling::misspellings(*world.start, story, world.start->user_words)) {
    if (start < last || start >= end || end > story.text.size()) std::abort();
    if (story::snap(story.text, start) != start || story::snap(story.text, end) != end) std::abort();
    last = end;
    const std::vector<std::string> found = cmd::spelling::suggest(words, qv::detail::to_lower(story.text.substr(start, end - start)));
    if (found.size() > 6) std::abort();
    for (const std::string& s : found) {
      if (!words.find(s)) std::abort();
    }
  }
}

}  // namespace

QV_FUZZ_TARGET(spelling_params) {
  static SpellingWorld world;
  if (data.size() < 2) return;
  constexpr std::string_view commands[] = {"spelling.check",       "spelling.setWords",         "spelling.words",
                                           "spelling.addWord",     "spelling.change",           "hyphenation.addException",
                                           "hyphenation.removeException", "hyphenation.list"};
  const std::string_view rest(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2);
  if (data[0] % (std::size(commands) + 1) == std::size(commands)) {
    check_spelled_text(world, rest);
    return;
  }
  const std::string_view name = commands[data[0] % (std::size(commands) + 1)];
  const auto params = json::parse(rest);
  if (!params) return;

  Session& s = *world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  if (data[1] & 1) d.selection.text = TextSel{StoryId{1}, 2, (data[1] & 2) ? 2u : 7u, ItemId{10}, std::nullopt};
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
  if (d.history.undo.size() > 0 && d.history.undo.back().document != before) std::abort();
  s.command_log = CommandLog();
}
