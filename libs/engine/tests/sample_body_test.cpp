// The sample magazine's feature story as composed with the compiled-in fonts: however narrow the
// columns it runs into, its justified lines share out their slack.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "compose/compose.hpp"
#include "doc/story/story.hpp"
#include "engine/sample/sample.hpp"

namespace qv {
namespace {

// Every full line of the body story holds more than one word and sets its word spaces at most 4 times
// as wide as the font's: a paragraph that cannot be set well in the three narrow columns of page 3
// spreads its slack over a few loose lines, never into one line holding a lone word (spread letter by
// letter across the column) or a few words far apart.
TEST(SampleBody, FullLinesHoldSeveralWordsSetEvenly) {
  const Document doc = sample::magazine();
  const Story* body = nullptr;
  for (const auto& [id, story] : doc.stories)
    if (story->text.find(sample::feature_copy()) != std::string::npos) body = &*story;
  ASSERT_NE(body, nullptr);
  const compose::ComposedStory composed = compose::compose_story(doc, body->id);
  std::size_t full = 0;
  for (const compose::FrameText& frame : composed.frames) {
    for (const compose::Line& line : frame.lines) {
      if (line.last_in_para) continue;
      ++full;
      std::string_view text = std::string_view(body->text).substr(line.start, line.end - line.start);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      EXPECT_NE(text.find(' '), std::string_view::npos) << "a lone word: " << text;
      EXPECT_LE(line.word_space, 4.0) << text;
    }
  }
  EXPECT_GT(full, 100u);  // both frames set, the three copies of the text through five columns
}

}  // namespace
}  // namespace qv
