#pragma once
// What the creation, scaling, copying and path tests share: a session over the program's registry
// on the text command tests' document, a command runner giving the compact result or the error
// text, the check that a document is sound, saves, and reopens to the same bytes, and that one undo
// gives back the document from before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "format/container.hpp"
#include "text_document.hpp"

namespace qv::test::creation {

inline std::unique_ptr<Session> session_on(Document doc = text_document()) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

inline std::string run(Session& s, std::string_view name, std::string_view params = "{}") {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

inline const Document& doc_of(const Session& s) { return *s.active_doc()->document; }

// One text frame per story on one spread, frame ids ten times the story's, on layer 1, with the
// "[Black]" swatch: the stories of the find and spelling tests.
inline Document stories_document(const std::vector<std::pair<std::uint64_t, std::string>>& texts) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.swatches.push_back(Swatch{});
  doc.swatches.back().name = "[Black]";
  std::vector<Item> items;
  double y = 0;
  for (const auto& [id, text] : texts) {
    items.push_back(compose::test::frame_item(id * 10, id, {0, y, 300, y + 40}));
    compose::test::add_story(doc, compose::test::story_of(id, text, {id * 10}));
    y += 50;
  }
  doc.spreads.push_back(share(compose::test::spread_of(1, std::move(items), 1)));
  doc.next_id = 1000;
  return doc;
}

// The document as its file holds it: what two documents compare by.
inline std::vector<std::uint8_t> saved(const Document& doc) {
  auto bytes = format::save(doc);
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}
inline const Item& item_of(const Session& s, std::uint64_t id) {
  const Item* item = doc_of(s).item(ItemId{id});
  EXPECT_NE(item, nullptr) << "no item " << id;
  static const Item none;
  return item ? *item : none;
}

// The model's check passes, and the document saves, opens and saves again to the same bytes.
inline ::testing::AssertionResult sound_and_saves(const Document& doc) {
  if (auto ok = doc.check(); !ok) return ::testing::AssertionFailure() << "check: " << ok.error().message();
  const auto bytes = format::save(doc);
  if (!bytes) return ::testing::AssertionFailure() << "save: " << bytes.error().text();
  const auto opened = format::load(*bytes);
  if (!opened) return ::testing::AssertionFailure() << "open: " << opened.error().text();
  const auto again = format::save(*opened);
  if (!again || *again != *bytes) return ::testing::AssertionFailure() << "reopened document saves differently";
  return ::testing::AssertionSuccess();
}

// The change is sound and saves; one undo gives back exactly the document from before.
inline void sound_and_undoes(Session& s, const DocPtr& before, std::string_view what) {
  EXPECT_TRUE(sound_and_saves(doc_of(s))) << what;
  ASSERT_EQ(run(s, "edit.undo").substr(0, 9), R"({"undone")") << what;
  EXPECT_EQ(s.active_doc()->document, before) << what;
}

// Points compare within a small tolerance (the shapes are built with sines and cosines).
inline bool near_point(Point a, Point b, double tolerance = 1e-9) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// The box of an item on the page: its bounds mapped through its groups.
inline Rect page_box(const Document& doc, std::uint64_t id) {
  const std::optional<ItemLocation> at = doc.find(ItemId{id});
  EXPECT_TRUE(at) << id;
  if (!at) return {};
  const Rect b = doc.item_at(*at)->bounds();
  const Affine p = doc.parent_xf(*at);
  Rect out = Rect::from_point(p.apply({b.x0, b.y0}));
  for (const Point q : {Point{b.x1, b.y0}, Point{b.x0, b.y1}, Point{b.x1, b.y1}}) out = out.united(p.apply(q));
  return out;
}

// The six numbers agree within `tolerance`, taken relative to numbers larger than 1.
inline bool near_affine(const Affine& a, const Affine& b, double tolerance = 1e-9) {
  for (const auto& [x, y] : {std::pair{a.a, b.a}, {a.b, b.b}, {a.c, b.c}, {a.d, b.d}, {a.e, b.e}, {a.f, b.f}}) {
    if (!(std::abs(x - y) <= tolerance * std::max(1.0, std::abs(y)))) return false;
  }
  return true;
}

inline ::testing::AssertionResult box_is(const Rect& got, const Rect& want, double tolerance = 1e-9) {
  if (near_point({got.x0, got.y0}, {want.x0, want.y0}, tolerance) &&
      near_point({got.x1, got.y1}, {want.x1, want.y1}, tolerance)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "box [" << got.x0 << ", " << got.y0 << ", " << got.x1 << ", " << got.y1
                                       << "], want [" << want.x0 << ", " << want.y0 << ", " << want.x1 << ", "
                                       << want.y1 << "]";
}

}  // namespace qv::test::creation
