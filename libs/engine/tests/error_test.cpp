#include "engine/error.hpp"

#include <gtest/gtest.h>

#include "doc/error.hpp"

namespace qv {
namespace {

TEST(EngineError, DisplayTexts) {
  const struct {
    EngineError error;
    std::string_view text;
  } cases[] = {
      {EngineError::unknown_command("file.nope"), "unknown command `file.nope`"},
      {EngineError::unavailable("file.print", "no document open"),
       "command `file.print` is not available right now: no document open"},
      {EngineError::bad_params("text.insert", "`text` must be a string"),
       "invalid parameters for `text.insert`: `text` must be a string"},
      {EngineError::no_document(), "no active document"},
      {EngineError::doc("no such item i12"), "no such item i12"},
      {EngineError::internal("object.fill", "index out of bounds: the len is 0 but the index is 3"),
       "internal error in `object.fill` (the document was kept as it was): index out of bounds: the len is 0 "
       "but the index is 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(EngineError, FromDocumentErrorKeepsItsMessage) {
  EXPECT_EQ(EngineError::from(DocError(DocError::NoSuchItem{ItemId{12}})), EngineError::doc("no such item i12"));
  EXPECT_EQ(EngineError::from(DocError::other("duplicate item id 3")).message(), "duplicate item id 3");
}

}  // namespace
}  // namespace qv
