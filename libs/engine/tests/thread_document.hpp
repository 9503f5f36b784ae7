#pragma once
// The document of the threading command tests and of the fuzz target of their arguments: frames of
// every kind threading meets. Header only, so the fuzz build can use it without the test library.
#include <string>
#include <utility>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv::test {

// Story 10's text: 3,000 bytes of short words, more than two frames hold.
inline std::string parent_text() {
  std::string out;
  while (out.size() < 3000) out += "pp ";
  return out;
}

// Layer 1 is open, layer 2 locked, layer 3 hidden. Document spread 0 (one page of 600 × 800) holds
//   10 "Hello" (story 1), 11 "World" (story 2), 20 → 21 → 22 "one two three" (story 3),
//   30 and 31 empty frames, 40 a graphic frame, 41 an empty line, 42 a locked frame (story 4),
//   43 a frame on the locked layer (story 5), group 44 holding frame 45 (story 7),
//   50 → 51 (story 8, 51 locked), 12 the table of contents (story 12), 13 a story linked to story 1;
// document spread 1 holds 60 (story 9); parent spread 0 holds 70 (story 10, a long text) and the
// empty frame 71; parent spread 1 holds 72 (story 11). Frames are 200 × 100.
inline Document thread_document() {
  using compose::test::add_story;
  using compose::test::frame_item;
  using compose::test::group_of;
  using compose::test::shape_item;
  using compose::test::spread_of;
  using compose::test::story_of;
  Document doc;
  for (std::uint64_t id : {1, 2, 3}) {
    Layer l;
    l.id = LayerId{id};
    l.name = "Layer " + std::to_string(id);
    l.locked = id == 2;
    l.visible = id != 3;
    doc.layers.push_back(l);
  }
  const auto frame = [](std::uint64_t id, std::uint64_t story, double x, double y) {
    return frame_item(id, story, {x, y, x + 200, y + 100});
  };
  const auto empty = [](std::uint64_t id, double x, double y) {
    return shape_item(id, {x, y, x + 200, y + 100});
  };
  std::vector<Item> items;
  items.push_back(frame(10, 1, 0, 0));
  items.push_back(frame(11, 2, 0, 110));
  items.push_back(frame(20, 3, 0, 220));
  items.push_back(frame(21, 3, 0, 330));
  items.push_back(frame(22, 3, 0, 440));
  items.push_back(empty(30, 210, 0));
  items.push_back(empty(31, 210, 110));
  Item graphic = empty(40, 210, 220);
  graphic.content = Graphic{};
  items.push_back(std::move(graphic));
  Item line = empty(41, 210, 330);
  line.shape = Shape::graphicLine;
  items.push_back(std::move(line));
  Item locked = frame(42, 4, 210, 440);
  locked.locked = true;
  items.push_back(std::move(locked));
  Item on_locked = frame(43, 5, 210, 550);
  on_locked.layer = LayerId{2};
  items.push_back(std::move(on_locked));
  items.push_back(group_of(44, {frame(45, 7, 0, 0)}, Affine::translate(400, 0)));
  items.push_back(frame(50, 8, 400, 220));
  Item locked_next = frame(51, 8, 400, 330);
  locked_next.locked = true;
  items.push_back(std::move(locked_next));
  items.push_back(frame(12, 12, 400, 440));
  items.push_back(frame(13, 13, 400, 550));
  doc.spreads.push_back(share(spread_of(1, std::move(items), 1)));
  doc.spreads.push_back(share(spread_of(1, {frame(60, 9, 0, 0)}, 2)));
  doc.parents.push_back(share(spread_of(1, {frame(70, 10, 0, 0), empty(71, 0, 110)}, 3)));
  doc.parents.push_back(share(spread_of(1, {frame(72, 11, 0, 0)}, 4)));

  add_story(doc, story_of(1, "Hello", {10}));
  add_story(doc, story_of(2, "World", {11}));
  add_story(doc, story_of(3, "one two three", {20, 21, 22}));
  add_story(doc, story_of(4, "Locked", {42}));
  add_story(doc, story_of(5, "Layer", {43}));
  add_story(doc, story_of(7, "Grouped", {45}));
  add_story(doc, story_of(8, "first\nsecond", {50, 51}));
  add_story(doc, story_of(9, "Second spread", {60}));
  add_story(doc, story_of(10, parent_text(), {70}));
  add_story(doc, story_of(11, "Other parent", {72}));
  add_story(doc, story_of(12, "Contents", {12}));
  Story linked = story_of(13, "Hello", {13});
  linked.link = std::pair{StoryId{1}, std::uint64_t{0}};
  add_story(doc, std::move(linked));
  doc.toc = Toc{};
  doc.toc->story = StoryId{12};
  doc.next_id = 1000;
  return doc;
}

}  // namespace qv::test
