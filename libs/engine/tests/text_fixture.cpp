/*
 * Builds the session the text command tests run on, and helpers that drive it. Undo steps and
 * direct changes swap the document pointer instead of editing the document behind it, so a pointer
 * a test took earlier still shows the old state. The random run mixes such undo steps with
 * commands, and the Unicode reader stands apart from the session.
 */
#include "text_fixture.hpp"

#include "random_run.hpp"

#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"

#include "compose/cache.hpp"
#include "engine/history.hpp"
#include "engine/object/commands.hpp"
#include "engine/text/commands.hpp"

namespace qv::test {

namespace {

std::vector<CommandSpec> build_text_registry() {
  std::vector<CommandSpec> specs = cmd::text::specs();
  for (CommandSpec& spec : cmd::object::specs()) {
    if (spec.name == "object.content") specs.push_back(std::move(spec));
  }
  return specs;
}

}  // namespace

std::span<const CommandSpec> text_registry() {
  // Static, because the returned span refers to this vector and must outlive the call.
  static const std::vector<CommandSpec> specs = build_text_registry();
  return specs;
}

std::unique_ptr<Session> text_session() {
  auto s = std::make_unique<Session>(text_registry());
  s->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  s->add_document(DocState(text_document(), std::nullopt));
  return s;
}

void text_undo_step(DocState& d, bool redo) {
  auto& from = redo ? d.history.redo : d.history.undo;
  auto& to = redo ? d.history.undo : d.history.redo;
  if (from.empty()) return;
  // The entry is moved out before the pop destroys its slot, and the current state goes on the
  // other list before it is overwritten, under the same label, so the step can be reversed.
  HistoryEntry entry = std::move(from.back());
  from.pop_back();
  to.push_back({entry.label, d.document, d.selection});
  d.document = std::move(entry.document);
  d.selection = std::move(entry.selection);
  restore_history_top(from, d.document);
  settle_history(to, redo ? d.history.kept : 0, d.saved.get());
}

std::string u8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) utf8::append(out, c);
  return out;
}

void change_document(Session& s, const std::function<void(Document&)>& change) {
  DocState& d = *s.active_doc();
  // Works on a copy, since the document is shared as const; no history entry is made.
  Document doc = *d.document;
  change(doc);
  d.document = std::make_shared<const Document>(std::move(doc));
}

void thread_22_after_10(Document& doc) {
  // The frame's story and the story's frame list are two records of one link, so both change
  // together. Frame 22 must be a text frame.
  doc.item_mut(ItemId{22})->content.text()->story = StoryId{1};
  doc.story_mut(StoryId{1})->frames.edit().push_back(ItemId{22});
  doc.story_mut(StoryId{2})->frames.clear();
}

void random_text_commands(Session& s, std::uint64_t note, std::span<const std::pair<const char*, const char*>> commands,
                          std::uint32_t seed, int steps) {
  const auto step = [&](Session& session, std::mt19937& rng, int) -> std::optional<RandomCommand> {
    DocState& d = *session.active_doc();
    // Of ten values, 0 to 7 run a command, 8 undoes and 9 redoes.
    const std::uint32_t what = rng() % 10;
    if (what >= 8) {
      text_undo_step(d, what == 9);
      return std::nullopt;
    }
    const std::uint32_t in = rng() % 5;
    d.selection = Selection{};
    if (in == 4) {
      d.selection.items = {ItemId{10}};
    } else {
      // 0 picks the cell, 1 the footnote, 2 and 3 the story's own text. A target that no longer
      // exists is still selected, with offsets snapped against empty text.
      const std::optional<CellAddr> cell = in == 0   ? std::optional<CellAddr>(CellAddr{7, 1, 0})
                                           : in == 1 ? std::optional<CellAddr>(CellAddr::footnote(note))
                                                     : std::nullopt;
      const Story* target = d.document->text_story(StoryId{1}, cell);
      const std::string_view bytes = target ? std::string_view(target->text) : std::string_view();
      d.selection.text = TextSel{StoryId{1}, story::snap(bytes, rng() % 50), story::snap(bytes, rng() % 50), ItemId{10}, cell};
    }
    // The list must not be empty, and each parameter string must parse as JSON.
    const auto& [name, params] = commands[rng() % commands.size()];
    return RandomCommand{name, *json::parse(params)};
  };
  random_command_run(s, seed, {.steps = steps, .undo_all_to_start = true}, step);
}

std::vector<bool> unicode_property(const char* file, std::string_view property) {
  std::vector<bool> out(0x110000);
  std::ifstream in(file);
  EXPECT_TRUE(in) << file << ": unicode-data is missing, run scripts/setup";
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t semi = line.find(';');
    if (line.empty() || line[0] == '#' || semi == std::string::npos) continue;
    // Without a '#' the count wraps to a huge number and substr stops at the line's end.
    std::string name = line.substr(semi + 1, line.find('#') - semi - 1);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name != property) continue;
    const std::string range = line.substr(0, semi);
    const std::size_t dots = range.find("..");
    // stoul stops at the first character that is not a hex digit, so "0041..005A " gives 0x41 here
    // and 0x5A below; a lone "00AA " gives lo and hi 0xAA.
    const auto lo = static_cast<char32_t>(std::stoul(range, nullptr, 16));
    const auto hi = dots == std::string::npos ? lo : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
    for (char32_t c = lo; c <= hi && c < out.size(); ++c) out[c] = true;
  }
  return out;
}

}  // namespace qv::test
