/*
 * Compares engine error messages with their complete expected texts, so changing a wording means
 * changing it here too. The tests cover errors built directly, errors converted from document
 * errors, and texts holding bytes that are not UTF-8.
 */
#include "engine/error.hpp"

#include <gtest/gtest.h>

#include "base/json_write.hpp"
#include "doc/error.hpp"

namespace qv {
namespace {

TEST(EngineError, DisplayTexts) {
  const struct {
    EngineError error;
    // A view is enough here because each expected text is a string literal, which outlives the
    // table.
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
  // The id 12 must come out as `i12`, the same text the document error gives.
  EXPECT_EQ(EngineError::from(DocError(DocError::NoSuchItem{ItemId{12}})), EngineError::doc("no such item i12"));
  EXPECT_EQ(EngineError::from(DocError::other("duplicate item id 3")).message(), "duplicate item id 3");
}

// Texts carrying bytes that are not UTF-8 (a path from the file system, a fault's text, a name a
// script sent) show them as U+FFFD, so every error can be sent as JSON; the rest stays as it was.
TEST(EngineError, TextsAreValidUtf8) {
  const std::string bad = "/home/u/\xff\xfe.qvd";
  // Each bad byte gets its own three-byte U+FFFD: \xff\xfe becomes two of them, not one for the
  // pair. The dot after the escapes also ends them, since a hex digit there would be read into the
  // last one.
  const std::string shown = "/home/u/\xEF\xBF\xBD\xEF\xBF\xBD.qvd";
  const struct {
    EngineError error;
    // Owning strings, unlike the table above: texts joined with `shown` are temporaries, and a
    // view of one would dangle.
    std::string text;
  } cases[] = {
      {EngineError::unknown_command("file.\xc3"), "unknown command `file.\xEF\xBF\xBD`"},
      {EngineError::unavailable("file.save", bad), "command `file.save` is not available right now: " + shown},
      {EngineError::bad_params("file.save", bad), "invalid parameters for `file.save`: " + shown},
      {EngineError::doc(bad), shown},
      {EngineError::from(DocError::other(bad)), shown},
      {EngineError::internal("file.save", bad), "internal error in `file.save` (the document was kept as it was): " + shown},
  };
  for (const auto& c : cases) {
    const std::string text = c.error.message();
    EXPECT_EQ(text, c.text);
    std::string json;
    EXPECT_TRUE(json::append_string(json, text)) << text;
  }
  // The document error cleans its text by itself, without passing through an engine error.
  EXPECT_EQ(DocError::other(bad).message(), shown);
}

}  // namespace
}  // namespace qv
