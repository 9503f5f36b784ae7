#pragma once
// A session over the program's registry with the text command tests' document (text_document.hpp),
// or the document a test starts from, for the commands that work on a story's text: its stories, a
// text caret or range put in place, and the check that undo gives back the document from before a
// command.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "doc/document.hpp"
#include "doc/selection.hpp"
#include "doc/story/story.hpp"
#include "command_fixture.hpp"
#include "engine_fixture.hpp"
#include "text_document.hpp"

namespace qv::test {

class StoryCommandTest : public CommandTest {
 protected:
  StoryCommandTest() : CommandTest(text_document()) {}
  explicit StoryCommandTest(Document start) : CommandTest(std::move(start)) {}

  const Story& story(std::uint64_t id = 1) { return *doc().story(StoryId{id}); }
  std::string text(std::uint64_t id = 1) { return std::string(story(id).text); }
  TextSel sel() { return state().selection.text.value_or(TextSel{}); }

  // A caret or range in story `in` (its own text, or the cell named), as clicked in frame 10.
  void caret(std::uint64_t anchor, std::uint64_t focus, std::optional<CellAddr> cell = std::nullopt,
             std::uint64_t in = 1) {
    state().selection = Selection{};
    state().selection.text = TextSel{StoryId{in}, anchor, focus, ItemId{10}, cell};
  }
  // The last command undone: the document from before it comes back.
  void undo_gives(const DocPtr& before) {
    ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
    EXPECT_EQ(state().document, before);
  }
};

}  // namespace qv::test
