#pragma once
// A document written as an IDML package by the export and read back by the import.
#include <gtest/gtest.h>

#include "idml/export.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml::testing {

// The document the package of `doc` opens as; the test fails when either side fails.
inline std::optional<Document> round_trip(const Document& doc, bool embed_images = true) {
  auto bytes = export_idml_with(doc, embed_images);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  if (!bytes) return std::nullopt;
  auto back = import_bytes(*bytes);
  EXPECT_TRUE(back) << (back ? "" : back.error().display());
  if (!back) return std::nullopt;
  return std::move(back->document);
}

}  // namespace qv::idml::testing
