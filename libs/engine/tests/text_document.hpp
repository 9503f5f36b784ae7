#pragma once
// The document of the text command tests and the fuzz target of their parameters: text frames of
// every kind the hit test meets. Header only, so the fuzz build can use it without the test library.
//
// Document spread 0 (one page of 600 × 800) holds
//   10  text frame (100, 100)–(400, 300), story 1 "Hello world"
//   20  group moved by (50, 400), holding group 21 moved by (10, 10), holding text frame 22
//       (5, 5)–(205, 105), story 2 "Nested text"
//   30  text frame (0, 0)–(200, 60) turned a quarter clockwise about the origin and moved to (300, 500),
//       story 3 "Rotated"
//   40  graphic frame (420, 100)–(500, 200)
//   41  rectangle without content (420, 250)–(500, 350)
//   50  text frame (450, 400)–(550, 700), story 5 "Vertical" set in vertical writing
// and parent spread 0 (one page) holds text frame 60 (100, 100)–(400, 300), story 6 "Parent text".
// The id counter stands at 1000.
#include <numbers>
#include <utility>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"

namespace qv::test {

inline Document text_document() {
  using compose::test::add_story;
  using compose::test::frame_item;
  using compose::test::group_of;
  using compose::test::shape_item;
  using compose::test::spread_of;
  using compose::test::story_of;

  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Item graphic = shape_item(40, {420, 100, 500, 200});
  graphic.content = Graphic{};
  std::vector<Item> items;
  items.push_back(frame_item(10, 1, {100, 100, 400, 300}));
  items.push_back(group_of(20, {group_of(21, {frame_item(22, 2, {5, 5, 205, 105})}, Affine::translate(10, 10))},
                           Affine::translate(50, 400)));
  items.push_back(frame_item(30, 3, {0, 0, 200, 60}, {}, Affine::translate(300, 500) * Affine::rotate(std::numbers::pi / 2)));
  items.push_back(std::move(graphic));
  items.push_back(shape_item(41, {420, 250, 500, 350}));
  items.push_back(frame_item(50, 5, {450, 400, 550, 700}));
  doc.spreads.push_back(share(spread_of(1, std::move(items), 1)));
  doc.parents.push_back(share(spread_of(1, {frame_item(60, 6, {100, 100, 400, 300})}, 2)));

  add_story(doc, story_of(1, "Hello world", {10}));
  add_story(doc, story_of(2, "Nested text", {22}));
  add_story(doc, story_of(3, "Rotated", {30}));
  Story vertical = story_of(5, "Vertical", {50});
  vertical.vertical = true;
  add_story(doc, std::move(vertical));
  add_story(doc, story_of(6, "Parent text", {60}));
  doc.next_id = 1000;
  return doc;
}

}  // namespace qv::test
