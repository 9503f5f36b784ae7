#pragma once
// What the creation, scaling, copying and path tests share: a session over the program's registry
// on the text command tests' document, a command runner giving the compact result or the error
// text, and the check that a document is sound, saves, and reopens to the same bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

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

inline std::string run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

inline const Document& doc_of(const Session& s) { return *s.active_doc()->document; }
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

// Points compare within a small tolerance (the shapes are built with sines and cosines).
inline bool near_point(Point a, Point b, double tolerance = 1e-9) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

}  // namespace qv::test::creation
