#pragma once
// Small IDML inputs for the import tests: element lists written as XML text, and packages zipped in
// the test from their parts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zip.hpp"
#include "idml/import.hpp"
#include "idml/importer.hpp"
#include "idml/xml.hpp"

namespace qv::idml::testing {

// The element children of `<R>{body}</R>`, as the merged list of a package holds them.
inline std::vector<xml::El> elements(std::string_view body) {
  auto root = xml::parse("<R>" + std::string(body) + "</R>");
  EXPECT_TRUE(root) << (root ? "" : root.error());
  std::vector<xml::El> out;
  if (!root) return out;
  for (auto& n : root->children) {
    if (auto* e = n.el()) out.push_back(std::move(*e));
  }
  return out;
}

inline xml::El element(std::string_view text) {
  auto el = xml::parse(text);
  EXPECT_TRUE(el) << (el ? "" : el.error());
  return el ? std::move(*el) : xml::El();
}

inline LinkResolver no_links() {
  return [](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); };
}

// An importer that reads no link and whose clock stands at 1000 s.
inline Importer importer() {
  Importer im(no_links());
  im.clock = [] { return std::int64_t{1000}; };
  return im;
}

// A text frame showing `story`, as the spreads of an import hold them.
inline Shared<Item> frame(ItemId id, StoryId story) {
  Item it;
  it.id = id;
  it.content = TextFrame{story, {}};
  return share(std::move(it));
}

// The first swatch of that name, or null.
inline const Swatch* swatch_named(std::span<const Swatch> swatches, std::string_view name) {
  for (const Swatch& s : swatches) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

using Parts = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::uint8_t> zipped(const Parts& parts) {
  zip::Writer w;
  for (const auto& [name, text] : parts) EXPECT_TRUE(w.add(name, text, zip::Method::deflated)) << name;
  return *std::move(w).finish();
}

// A package of a designmap holding `body` directly (no parts), with the IDML mimetype first.
// The designmap is written once into a string of its final size and zipped from there: a body of
// tens of megabytes is not copied again at each join.
inline std::vector<std::uint8_t> package(std::string_view body, std::string_view root_attrs = "") {
  constexpr std::string_view head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Document ";
  constexpr std::string_view tail = "</Document>";
  std::string designmap;
  designmap.reserve(head.size() + root_attrs.size() + 1 + body.size() + tail.size());
  designmap.append(head).append(root_attrs).append(">").append(body).append(tail);
  zip::Writer w;
  EXPECT_TRUE(w.add("mimetype", "application/vnd.adobe.indesign-idml-package", zip::Method::deflated)) << "mimetype";
  EXPECT_TRUE(w.add("designmap.xml", designmap, zip::Method::deflated)) << "designmap.xml";
  return *std::move(w).finish();
}

inline std::expected<import::Imported, IdmlError> import_bytes(std::span<const std::uint8_t> bytes) {
  LinkResolver none = no_links();
  return import::import_idml_report(bytes, none);
}

}  // namespace qv::idml::testing
