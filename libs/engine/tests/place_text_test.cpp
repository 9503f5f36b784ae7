// Placing text files: fit and autoflow, imported style mapping and place_text, on documents composed
// with the half-em font database of the compose fixtures (12 pt text sets 6 pt per character).
#include "engine/place_text/place_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story.hpp"
#include "doc/styles.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "text_fixture.hpp"
#include "textimport/import.hpp"

namespace qv {
namespace {

using compose::test::plain_fonts;
using test::js;

// A new document of `pages` pages (612 × 792, margins 36, facing unless `single`) whose primary
// story runs through a frame on each page and holds `text`.
Document place_flow_doc(std::string_view text, std::size_t pages = 1, bool single = false) {
  NewDocument n;
  n.pages = pages;
  n.facing_pages = !single;
  n.primary_text_frame = true;
  Document doc = Document::new_(n);
  EXPECT_TRUE(doc.set_story_text(*doc.settings.primary_story, text));
  return doc;
}

// `n` lines of 80 characters.
std::string place_flow_lines(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(80, 'x');
    out += line;
    if (i + 1 < n) out += '\n';
  }
  return out;
}

StoryId place_primary(const Document& doc) { return *doc.settings.primary_story; }

// The story's frames with their page indexes, in thread order.
std::vector<std::size_t> place_frame_pages(const Document& doc, StoryId id) {
  std::vector<std::size_t> out;
  for (const ItemId f : doc.story(id)->frames) out.push_back(doc.page_of_item(f).value_or(999));
  return out;
}

// Every byte of the story is shown by exactly one frame, in thread order.
void place_expect_partition(const Document& doc, StoryId id) {
  const compose::ComposedStory c = compose::compose_with_db(doc, *doc.story(id), compose::frame_specs(doc, id), {}, plain_fonts());
  EXPECT_FALSE(c.overset);
  // A frame ending at a paragraph's end leaves its line feed to no frame.
  const std::string& text = doc.story(id)->text;
  std::uint64_t at = 0;
  for (const compose::FrameText& f : c.frames) {
    if (f.end == f.start) continue;
    if (f.start == at + 1 && text[at] == '\n') ++at;
    EXPECT_EQ(f.start, at);
    at = f.end;
  }
  EXPECT_EQ(at, text.size());
}

TEST(Autoflow, FlowsOverflowOntoAddedPages) {
  Document doc = place_flow_doc(place_flow_lines(300));
  const StoryId id = place_primary(doc);
  ASSERT_TRUE(place_text::fit(doc, id, plain_fonts()).overset);
  const auto added = place_text::autoflow(doc, id, 2000, "file.place", plain_fonts());
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_GE(*added, 5u);
  EXPECT_EQ(detail::page_count(doc), 1 + *added);
  EXPECT_FALSE(place_text::fit(doc, id, plain_fonts()).overset);
  const std::vector<std::size_t> pages = place_frame_pages(doc, id);
  ASSERT_EQ(pages.size(), 1 + *added);
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], i);
  place_expect_partition(doc, id);
  EXPECT_TRUE(doc.check());
}

}  // namespace
}  // namespace qv
