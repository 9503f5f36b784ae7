/*
 * Checks the JSON form of a path at its three levels: PathData holds sub-paths, SubPath holds
 * anchors and a closed flag, and Anchor holds a point, two handles and a kind. Tables cover
 * accepted and refused inputs in both settings, and one test fixes the exact pretty layout. The
 * rest start from paths in memory: numbers that JSON can't hold must fail the write, and the
 * outlines of whole fonts and a path of a million anchors must come back equal.
 */
#include "base/tests/read_stream.hpp"
#include "format/path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "fonts/face.hpp"
#include "format/tests/setting_cases.hpp"

namespace qv {
namespace {

using format::test::expect_settings;
using format::test::SettingCase;
using json::test::compact;
using json::test::error_of;
using json::test::json;

// Part of every message about a malformed point, so a change to this wording changes all of those
// messages.
constexpr const char* kPathTestPointText = R"(a point as [x, y] or {"x": x, "y": y})";

TEST(PathJson, Anchors) {
  EXPECT_EQ(std::string_view(kPathTestPointText).size(), 37u);
  EXPECT_EQ(json::WirePoint::expected, kPathTestPointText);
  const std::string point = kPathTestPointText;
  // A handle that is absent or null takes the position of the point itself, and on writing a
  // handle equal to the point is left out again; the kind is likewise left out when it is Corner.
  // So an anchor at [1, 2] with both handles on [1, 2] shrinks to its p member. By position the
  // order is p, in, out, kind, and only p is required.
  const SettingCase cases[] = {
      {R"({"p": [1, 2]})", R"({"p":[1.0,2.0]})"},
      {R"({"p": [1, 2], "in": null, "out": null})", R"({"p":[1.0,2.0]})"},
      {R"({"p": [1, 2], "in": [1, 2], "out": [1.0, 2e0], "kind": "Corner"})", R"({"p":[1.0,2.0]})"},
      // Numerically equal handles are left out: -0 lies on 0.
      {R"({"p": [0, 0], "in": [-0.0, 0], "out": [0, -0.0]})", R"({"p":[0.0,0.0]})"},
      {R"({"p": [0, 0], "out": [3, 4]})", R"({"p":[0.0,0.0],"out":[3.0,4.0]})"},
      {"[[0, 0]]", R"({"p":[0.0,0.0]})"},
      {R"([[0, 0], null, [5, 0], "Smooth"])", R"({"p":[0.0,0.0],"out":[5.0,0.0],"kind":"Smooth"})"},
      // The kind is kept as given, whatever the handles say.
      {R"({"p": [1, 2], "in": [1, 3], "out": [9, 9], "kind": "Smooth"})",
       R"({"p":[1.0,2.0],"in":[1.0,3.0],"out":[9.0,9.0],"kind":"Smooth"})"},
      {R"({"kind": {"Smooth": null}, "p": {"y": 2, "x": 1, "z": [3]}})", R"({"p":[1.0,2.0],"kind":"Smooth"})"},
      {R"({"p": [1, 2], "kind": {"Smooth": {}}})", "invalid type: map, expected unit", R"({"p":[1.0,2.0],"kind":"Smooth"})"},
      {R"({"p": [1, 2], "kind": "smooth"})", "unknown variant `smooth`, expected `Corner` or `Smooth`"},
      {R"({"p": [1, 2], "kind": null})", "invalid type: null, expected string or map"},
      {R"({"p": [1, 2], "kind": {}})", "invalid value: map, expected map with a single key"},
      {R"({"p": {"y": 1}})", "missing field `x`"},
      {R"({"p": {"x": 1}})", "missing field `y`"},
      {R"({"p": {"x": "1", "y": 1}})", R"(invalid type: string "1", expected f64)"},
      {R"({"p": [1]})", "invalid length 1, expected " + point},
      {R"({"p": []})", "invalid length 0, expected " + point},
      {R"({"p": null})", "invalid type: null, expected " + point},
      {R"({"p": "1, 2"})", R"(invalid type: string "1, 2", expected )" + point},
      {R"({"p": [1, 2, 3]})", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      // The elements are read before the length is refused.
      {R"({"p": [1, "2", 3]})", R"(invalid type: string "2", expected f64)"},
      {R"({"p": ["1", 2]})", R"(invalid type: string "1", expected f64)"},
      {R"({"p": [1, null]})", "invalid type: null, expected f64"},
      {R"({"in": [1, 2]})", "missing field `p`"},
      {"[]", "invalid length 0, expected struct AnchorRepr with 4 elements"},
      {R"([[0, 0], null, null, "Corner", 1])", "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"("p")", R"(invalid type: string "p", expected struct AnchorRepr)"},
  };
  expect_settings<Anchor>(cases);

  // The table above compares written texts, which can't show what a missing handle holds in
  // memory. This reads the value itself.
  const auto smooth = json::read<Anchor>(json(R"([[0, 0], null, [5, 0], "Smooth"])"));
  ASSERT_TRUE(smooth);
  // The null second element became {0, 0}, a copy of the point, while the third kept its own {5,
  // 0}.
  EXPECT_EQ(*smooth, (Anchor{{0, 0}, {0, 0}, {5, 0}, AnchorKind::Smooth}));
}

TEST(PathJson, SubPathsAndPaths) {
  // The anchors are required, while closed defaults to false and is written either way. The outer
  // brackets are the sub-path itself, so [[]] is a sub-path with an empty anchor list and [] is
  // one that lacks its anchors.
  const SettingCase subpaths[] = {
      {R"({"anchors": []})", R"({"anchors":[],"closed":false})"},
      {R"({"anchors": [{"p": [1, 2]}], "closed": true, "open": 1})", R"({"anchors":[{"p":[1.0,2.0]}],"closed":true})"},
      {R"({"anchors": [], "closed": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"anchors": [], "closed": null})", "invalid type: null, expected a boolean"},
      {R"({"closed": true})", "missing field `anchors`"},
      {R"({"anchors": null})", "invalid type: null, expected a sequence"},
      {"[[]]", R"({"anchors":[],"closed":false})"},
      {"[[], true]", R"({"anchors":[],"closed":true})"},
      {"[]", "invalid length 0, expected struct SubPath with 2 elements"},
      {"[[], true, 1]", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected 2 elements in sequence"},
      {"true", "invalid type: boolean `true`, expected struct SubPath"},
  };
  expect_settings<SubPath>(subpaths);

  // The deeply nested case uses the positional form at each level below the subpaths key. [[[[0,
  // 0]], [[10, 0]]], true] is one sub-path: its first element lists two anchors, each an array
  // holding only its point, and its second closes it.
  const SettingCase paths[] = {
      {R"({"subpaths": [], "version": 2})", R"({"subpaths":[]})"},
      {R"({"subpaths": [[[[[0, 0]], [[10, 0]]], true]]})",
       R"({"subpaths":[{"anchors":[{"p":[0.0,0.0]},{"p":[10.0,0.0]}],"closed":true}]})"},
      {"{}", "missing field `subpaths`"},
      {"[[]]", R"({"subpaths":[]})"},
      {"[]", "invalid length 0, expected struct PathData with 1 element"},
      {"[[], 1]", "invalid length 2, expected fewer elements in array", "invalid length 2, expected 1 element in sequence"},
      {R"({"subpaths": {}})", "invalid type: map, expected a sequence"},
      {"5", "invalid type: integer `5`, expected struct PathData"},
  };
  expect_settings<PathData>(paths);
}

// The file's layout of a path: every point an array of two numbers on lines of their own.
TEST(PathJson, PrettyForm) {
  PathData path;
  // The second anchor's incoming handle lies on its point and the outgoing one doesn't, so the
  // expected text has out but no in. The first anchor shows the shortest form, with only p.
  path.subpaths.push_back({{Anchor::corner({0, 0}), Anchor{{10, 0}, {10, 0}, {15, 5}, AnchorKind::Smooth}}, true});
  // A Writer made without a layout gives the indented form, two spaces a level and no line break
  // at the end.
  json::Writer w;
  json::write(w, path);
  EXPECT_EQ(*std::move(w).finish(), R"({
  "subpaths": [
    {
      "anchors": [
        {
          "p": [
            0.0,
            0.0
          ]
        },
        {
          "p": [
            10.0,
            0.0
          ],
          "out": [
            15.0,
            5.0
          ],
          "kind": "Smooth"
        }
      ],
      "closed": true
    }
  ]
})");
}

// A coordinate that is not a number has no JSON form: the save fails, naming where.
TEST(PathJson, NonFiniteCoordinatesAreRefused) {
  PathData path;
  // NaN equals nothing, so this handle can't count as lying on its point {2, 2}. It is therefore
  // written, and the failure names in.
  path.subpaths.push_back({{Anchor::corner({1, 1}), Anchor{{2, 2}, {NAN, 2}, {2, 2}, AnchorKind::Corner}}, false});
  EXPECT_EQ(compact(path), "error: the number NaN has no JSON form (key `in`)");
  // Here the message names p, which is written before the handles. The anchor is replaced whole,
  // so the NaN of the first check is gone.
  path.subpaths[0].anchors[1] = Anchor::corner({INFINITY, 0});
  EXPECT_EQ(compact(path), "error: the number inf has no JSON form (key `p`)");
}

// Returns the bytes of a font file. Binary mode matters because text mode may translate line
// endings on some platforms and so damage the data.
std::vector<std::uint8_t> path_test_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return ::qv::test::read_stream_bytes(in);
}

// Real outlines, quadratic (TrueType) and cubic (CFF): every glyph of two compiled-in faces written to
// the file's text and read back, coordinate for coordinate.
TEST(PathJson, EveryGlyphOfTwoFacesReadsBackExactly) {
  // The faces are read from these fixed paths, so both fonts must be installed there for the test
  // to pass.
  for (const char* file : {"/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
                           "/usr/share/fonts/opentype/inter/Inter-Regular.otf"}) {
    const auto faces = fonts::load_faces_from_bytes(path_test_file(file));
    // Both conditions are needed before the first face is taken: the load must have succeeded and
    // the list must not be empty.
    ASSERT_TRUE(faces && !faces->empty()) << file;
    const fonts::FontFace& face = *faces->front();
    std::vector<PathData> glyphs;
    std::size_t anchors = 0;
    // Every glyph index is visited, including glyphs without an outline, so empty paths are part
    // of the round trip too.
    for (std::uint32_t g = 0; g < face.glyph_count(); ++g) {
      glyphs.push_back(PathData::from_bezpath(face.outline(g)));
      for (const SubPath& sp : glyphs.back().subpaths) anchors += sp.anchors.size();
    }
    // Guards against a hollow success: if the outlines came back empty, the comparison below would
    // pass without testing a coordinate.
    EXPECT_GT(anchors, 10'000u) << file;
    json::Writer w;
    json::write(w, glyphs);
    const auto text = std::move(w).finish();
    ASSERT_TRUE(text);
    const auto back = json::from_text<std::vector<PathData>>(*text);
    ASSERT_TRUE(back) << back.error().text();
    // The loop below indexes both lists with one counter, so a shorter result has to stop the test
    // here.
    ASSERT_EQ(back->size(), glyphs.size());
    for (std::size_t g = 0; g < glyphs.size(); ++g) EXPECT_EQ((*back)[g], glyphs[g]) << file << " glyph " << g;
  }
}

// Nothing in the form bounds a path: a million anchors, one in eight with handles, read back whole.
TEST(PathJson, AMillionAnchors) {
  PathData path;
  // The reference stays valid because no further sub-path is added to the vector while it is in
  // use.
  SubPath& sp = path.subpaths.emplace_back();
  sp.anchors.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) {
    const Point p{static_cast<double>(i % 997), i % 991 - 0.5};
    // Every eighth anchor, starting with the first, gets handles. For i = 8 the point is (8, 7.5),
    // the incoming handle (8.000000001, 7.5) and the outgoing one (8, 0.5). The tiny offset checks
    // that a handle close to its point is neither taken as equal nor rounded onto it.
    sp.anchors.push_back(i % 8 ? Anchor::corner(p) : Anchor{p, p + Point{1e-9, 0}, p - Point{0, 7}, AnchorKind::Smooth});
  }
  sp.closed = true;
  const auto back = json::from_text<PathData>(compact(path));
  ASSERT_TRUE(back) << back.error().text();
  // A plain truth check, so that a failure doesn't try to print a million anchors.
  EXPECT_TRUE(*back == path);
}

}  // namespace
}  // namespace qv
