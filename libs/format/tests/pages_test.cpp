/*
 * Checks how Margins and SpreadRef are read from JSON text and written out again. Each table pairs
 * an input with one string, which is either the value written back or the reading's error message,
 * so a single comparison covers both outcomes. The results of read_back list their keys
 * alphabetically, while a Writer keeps the record's own order, which is why the margins get one
 * more check written directly.
 */
#include "format/pages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;
using json::test::read_back;

TEST(PageValuesJson, Margins) {
  struct Case {
    const char* json;
    const char* result;
  };
  // An array is read by position as top, bottom, inside, outside, so [10, 20, 30, 40] gives top 10
  // and bottom 20. When several fields are absent the first in that order is named: the input with
  // only bottom and outside lacks both top and inside, and the message says top.
  const Case cases[] = {
      {R"({"top": 36, "bottom": 36, "inside": 36, "outside": 36, "note": 1})",
       R"({"bottom":36.0,"inside":36.0,"outside":36.0,"top":36.0})"},
      {"[10, 20, 30, 40]", R"({"bottom":20.0,"inside":30.0,"outside":40.0,"top":10.0})"},
      {R"({"top": 36, "bottom": 36, "inside": 36})", "missing field `outside`"},
      {R"({"bottom": 36, "outside": 36})", "missing field `top`"},
      {"[10, 20, 30]", "invalid length 3, expected struct Margins with 4 elements"},
      {"[10, 20, 30, 40, 50]", "invalid length 5, expected fewer elements in array"},
      {R"({"top": "36", "bottom": 36, "inside": 36, "outside": 36})", R"(invalid type: string "36", expected f64)"},
      {R"({"top": null, "bottom": 36, "inside": 36, "outside": 36})", "invalid type: null, expected f64"},
      {"36", "invalid type: integer `36`, expected struct Margins"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back<Margins>(c.json), c.result) << c.json;
  // The order here is top, bottom, inside, outside, not the alphabetical one of the table above.
  // Whole numbers still get a fraction, so 1 is written as 1.0.
  json::Writer w(json::Layout::compact);
  json::write(w, Margins{1, 2, 3, 4.5});
  EXPECT_EQ(std::move(w).finish(), R"({"top":1.0,"bottom":2.0,"inside":3.0,"outside":4.5})");
}

TEST(PageValuesJson, SpreadRef) {
  struct Case {
    const char* json;
    const char* result;
  };
  // By position the kind comes before the index, so ["doc", 0] reads as index 0 of the document,
  // although the object form may name its keys in either order. Both members are required, and the
  // index must be a whole number of zero or more.
  const Case cases[] = {
      {R"({"index": 2, "kind": "parent"})", R"({"index":2,"kind":"parent"})"},
      {R"({"kind": "parent", "index": 2})", R"({"index":2,"kind":"parent"})"},
      {R"({"kind": {"parent": null}, "index": 2})", R"({"index":2,"kind":"parent"})"},
      {R"(["doc", 0])", R"({"index":0,"kind":"doc"})"},
      {R"({"kind": "doc"})", "missing field `index`"},
      {R"({"index": 1})", "missing field `kind`"},
      {R"({"kind": "master", "index": 1})", "unknown variant `master`, expected `doc` or `parent`"},
      {R"({"kind": "doc", "index": -1})", "invalid value: integer `-1`, expected usize"},
      {R"({"kind": "doc", "index": 1.5})", "invalid type: floating point `1.5`, expected usize"},
      {R"({"kind": "doc", "index": null})", "invalid type: null, expected usize"},
      {R"(["doc"])", "invalid length 1, expected adjacently tagged enum SpreadRef"},
      {R"(["doc", 0, 1])", "invalid length 3, expected fewer elements in array"},
      {R"("doc")", R"(invalid type: string "doc", expected adjacently tagged enum SpreadRef)"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back<SpreadRef>(c.json), c.result) << c.json;
  // The third parent spread.
  EXPECT_EQ(json::to_compact(json::to_value(SpreadRef::parent(2))), R"({"index":2,"kind":"parent"})");
}

}  // namespace
}  // namespace qv
