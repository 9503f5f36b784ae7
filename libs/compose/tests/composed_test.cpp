#include "compose/composed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace qv::compose {
namespace {

// Nested compositions (cell texts, footnotes) compare by value, so two runs over the same input give
// equal stories even though each made its own nested records.
TEST(ComposedStory, NestedCompositionsCompareByValue) {
  auto note_text = [] {
    ComposedStory s;
    s.text_len = 5;
    s.frames.emplace_back().lines.emplace_back().end = 5;
    return std::make_shared<const ComposedStory>(std::move(s));
  };
  auto host = [&](ComposedRef note) {
    ComposedStory s;
    PlacedNote placed;
    placed.label = "1";
    placed.composed = std::move(note);
    placed.source = std::make_shared<const std::string>("hello");
    s.frames.emplace_back().notes.push_back(placed);
    table::TableFrag frag;
    frag.cells.emplace_back().text = note_text();
    s.frames.back().tables.push_back(frag);
    return s;
  };
  EXPECT_EQ(host(note_text()), host(note_text()));
  ComposedStory changed = host(note_text());
  ComposedStory other = host(note_text());
  auto longer = std::make_shared<ComposedStory>(*other.frames[0].notes[0].composed);
  longer->text_len = 6;
  other.frames[0].notes[0].composed = longer;
  EXPECT_NE(changed, other);
  EXPECT_FALSE(same_composition(nullptr, note_text()));
  EXPECT_TRUE(same_composition(nullptr, nullptr));
}

}  // namespace
}  // namespace qv::compose
