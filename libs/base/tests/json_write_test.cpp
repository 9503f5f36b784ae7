#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "test/source_dir.hpp"

namespace qv::json {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pretty layout and the string escapes are those of Python's
// json.dumps(value, indent=2, ensure_ascii=False, sort_keys=True); the expected file was written by
// that call from the input file (see the test data folder).
TEST(JsonWrite, PrettyLayoutAndEscapesMatchPython) {
  // Appended rather than concatenated: g++ 12 at -O2 warns falsely (-Warray-bounds) on the + form.
  std::string dir = QV_SOURCE_DIR;
  dir += "/libs/base/tests/data/";
  auto v = parse(read_file(dir + "json_layout.json"));
  ASSERT_TRUE(v) << v.error().text();
  auto text = to_pretty(*v);
  ASSERT_TRUE(text) << text.error().text();
  const std::string expected = read_file(dir + "json_layout.python.json");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(test::mask_numbers(*text), test::mask_numbers(expected));
  // The text reads back to the same tree.
  auto again = parse(*text);
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == *v);
  // Whole trees are written apart from the streaming writer, to the same bytes.
  for (const Layout layout : {Layout::pretty, Layout::compact}) {
    Writer w(layout);
    w.value(*v);
    EXPECT_EQ(*(layout == Layout::pretty ? to_pretty(*v) : to_compact(*v)), *std::move(w).finish());
  }
}

TEST(JsonWrite, StreamingPrettyLayout) {
  Writer w;
  w.begin_object();
  w.key("name");
  w.string("a/b\x7f\xc3\xa9");
  w.key("tint");
  w.f32(0.3f);
  w.key("size");
  w.f64(12);
  w.key("list");
  w.begin_array();
  w.integer(-3);
  w.integer(7u);
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.end_array();
  w.key("none");
  w.null();
  w.key("on");
  w.boolean(true);
  w.end_object();
  auto text = std::move(w).finish();
  ASSERT_TRUE(text) << text.error().text();
  EXPECT_EQ(*text,
            "{\n"
            "  \"name\": \"a/b\x7f\xc3\xa9\",\n"
            "  \"tint\": 0.3,\n"
            "  \"size\": 12.0,\n"
            "  \"list\": [\n"
            "    -3,\n"
            "    7,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"none\": null,\n"
            "  \"on\": true\n"
            "}");
}

// Token by token, the calls a record's writer makes, so that the text is the streaming writer's own
// (Writer::value writes a whole tree apart).
void write_tokens(Writer& w, const Value& v) {
  switch (v.kind()) {
    case Kind::null: return w.null();
    case Kind::boolean: return w.boolean(*v.as_bool());
    case Kind::unsigned_integer: return w.integer(*v.as_u64());
    case Kind::signed_integer: return w.integer(*v.as_i64());
    case Kind::floating: return w.f64(v.if_float()->value);
    case Kind::string: return w.string(*v.if_string());
    case Kind::array:
      w.begin_array();
      for (const Value& e : *v.if_array()) write_tokens(w, e);
      return w.end_array();
    case Kind::object:
      w.begin_object();
      for (const Member& m : v.if_object()->members()) {
        w.key(m.key);
        write_tokens(w, m.value);
      }
      return w.end_object();
  }
}

// A text of megabytes, indented past the depths the writer copies at once, written into a fresh
// buffer and into one handed back from an earlier write (as saving does), has the whole-tree layout.
TEST(JsonWrite, LargeDeepTextsStreamAsTheTreeIsWritten) {
  Value deep = "bottom";
  for (int i = 0; i < 90; ++i) {
    Object o;
    o.insert_or_assign(i % 2 ? "level" : "other", std::move(deep));
    deep = Value(std::move(o));
  }
  Array rows;
  for (int i = 0; i < 30000; ++i) {
    Object row;
    row.insert_or_assign("name", Value("row \"" + std::to_string(i) + "\" \xc3\xa9 with some text to make it long"));
    row.insert_or_assign("x", Value(i * 0.25));
    row.insert_or_assign("tags", parse(R"([1, -2, true, null, {"k": []}])").value());
    rows.push_back(Value(std::move(row)));
  }
  Object root;
  root.insert_or_assign("deep", std::move(deep));
  root.insert_or_assign("rows", Value(std::move(rows)));
  const Value tree(std::move(root));
  const auto expected = to_pretty(tree);
  ASSERT_TRUE(expected);
  ASSERT_GT(expected->size(), std::size_t{5} << 20);  // past where large buffers are marked for huge pages
  std::string buffer;
  for (int round = 0; round < 2; ++round) {
    Writer w(std::move(buffer), Layout::pretty);
    write_tokens(w, tree);
    auto text = std::move(w).finish();
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_TRUE(*text == *expected) << "round " << round;
    buffer = std::move(*text);
  }
}

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f/\xe2\x80\xa8", "\"\x7f/\xe2\x80\xa8\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(append_string(out, c.in)) << c.out;
    EXPECT_EQ(out, c.out);
    // A tree's keys and strings are written alike, those held in their value (up to 15 bytes) too.
    Object o;
    o.insert_or_assign(c.in, Value(c.in));
    EXPECT_EQ(to_compact(Value(o)).value_or("?"), "{" + std::string(c.out) + ":" + c.out + "}");
  }
  // What the reader refuses is not written: malformed and overlong sequences, encoded surrogates.
  for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"}) {
    std::string out = "x";
    EXPECT_FALSE(append_string(out, bad)) << bad;
    EXPECT_EQ(out, "x");
  }
}

TEST(JsonWrite, CompactAndSortedKeys) {
  auto v = parse(R"({"b": [1, {"y": 2, "x": 3}], "a": {}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_compact(*v), R"({"a":{},"b":[1,{"x":3,"y":2}]})");

  Writer w(Layout::compact, KeyOrder::sorted);
  w.begin_object();
  w.key("zeta");
  w.integer(1);
  w.key("alpha");
  w.begin_object();
  w.key("m");
  w.boolean(false);
  w.key("c");
  w.string("x");
  w.end_object();
  w.key("zeta");  // written twice: the last value is kept
  w.integer(2);
  w.key("beta");
  w.begin_array();
  w.end_array();
  w.end_object();
  EXPECT_EQ(std::move(w).finish(), R"({"alpha":{"c":"x","m":false},"beta":[],"zeta":2})");

  Writer p(Layout::pretty, KeyOrder::sorted);
  p.begin_object();
  p.key("b");
  p.begin_array();
  p.integer(1);
  p.end_array();
  p.key("a");
  p.null();
  p.end_object();
  EXPECT_EQ(std::move(p).finish(), "{\n  \"a\": null,\n  \"b\": [\n    1\n  ]\n}");
}

// A float without a JSON form must not reach a file the reader would then refuse.
// The deepest text the parser takes for a document is written; one level more is refused, so no
// writer makes a file the program cannot open again.
TEST(JsonWrite, RefusesNestingTheParserWouldRefuse) {
  for (const std::size_t levels : {std::size_t{127}, std::size_t{128}}) {
    Writer w(Layout::compact);
    for (std::size_t i = 0; i < levels; ++i) w.begin_array();
    for (std::size_t i = 0; i < levels; ++i) w.end_array();
    auto text = std::move(w).finish();
    if (levels == 127) {
      ASSERT_TRUE(text) << text.error().text();
      EXPECT_TRUE(parse(*text));
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().message,
                "nesting deeper than 127 levels of arrays and objects, which no reader of this program takes");
    }
  }
  // A tree writer builds values for commands and keeps any depth.
  Writer t = Writer::tree();
  for (int i = 0; i < 200; ++i) t.begin_array();
  for (int i = 0; i < 200; ++i) t.end_array();
  EXPECT_TRUE(std::move(t).finish_tree());
}

TEST(JsonWrite, RefusesWhatHasNoJsonForm) {
  struct Case {
    const char* name;
    void (*write)(Writer&);
    const char* error;
  };
  const Case cases[] = {
      {"NaN", [](Writer& w) { w.f64(NAN); }, "the number NaN has no JSON form (key `v`)"},
      {"infinity", [](Writer& w) { w.f32(-INFINITY); }, "the number -inf has no JSON form (key `v`)"},
      {"bad UTF-8", [](Writer& w) { w.string("\xff"); }, "a string that is not valid UTF-8 has no JSON form (key `v`)"},
  };
  for (const Case& c : cases) {
    Writer w;
    w.begin_object();
    w.key("v");
    c.write(w);
    w.end_object();
    EXPECT_FALSE(w.ok()) << c.name;
    auto text = std::move(w).finish();
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().message, c.error) << c.name;
  }
  // A whole tree refuses as the streaming writer does, naming the key.
  for (const bool bad_key : {false, true}) {
    Object o;
    o.insert_or_assign("a", Value(1));
    o.insert_or_assign(bad_key ? "\xff" : "k", Value(bad_key ? "fine" : "\xff"));
    const auto text = to_pretty(Value(std::move(o)));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, bad_key ? "a key that is not valid UTF-8 has no JSON form (key `\xff`)"
                                            : "a string that is not valid UTF-8 has no JSON form (key `k`)");
  }
}

TEST(JsonWrite, CallsOutOfPlaceAreErrorsNotCrashes) {
  struct Case {
    const char* name;
    void (*write)(Writer&);
  };
  const Case cases[] = {
      {"value without key", [](Writer& w) { w.begin_object(); w.integer(1); w.end_object(); }},
      {"key outside object", [](Writer& w) { w.key("k"); }},
      {"unbalanced close", [](Writer& w) { w.end_array(); }},
      {"mismatched close", [](Writer& w) { w.begin_array(); w.end_object(); }},
      {"unfinished", [](Writer& w) { w.begin_array(); }},
      {"two values", [](Writer& w) { w.null(); w.null(); }},
      {"nothing", [](Writer&) {}},
  };
  for (const Case& c : cases) {
    Writer w;
    c.write(w);
    EXPECT_FALSE(std::move(w).finish()) << c.name;
    Writer t = Writer::tree();
    c.write(t);
    EXPECT_FALSE(std::move(t).finish_tree()) << c.name;
  }
  EXPECT_FALSE(Writer().finish_tree());
  EXPECT_FALSE(Writer::tree().finish());
}

// Values written as parts, each filled on its own and put in order, give the text and the refusal
// the same calls give written straight through: inside an array or as an object's members, in every
// layout and key order, with the depth limit counted from where the parts go.
TEST(JsonWrite, PartsWriteWhatTheWriterWould) {
  using Write = void (*)(Writer&);
  struct Case {
    const char* name;
    std::vector<Write> values;
    bool refused;
    std::size_t max_depth = 127;
  };
  const Write fine = [](Writer& w) {
    w.begin_object();
    w.key("z");
    w.begin_array();
    w.f32(0.3f);
    w.string("caf\xc3\xa9");
    w.begin_object();
    w.end_object();
    w.end_array();
    w.key("a");
    w.integer(-4);
    w.end_object();
  };
  const Write scalar = [](Writer& w) { w.f64(2.5); };
  const Write nan_under_key = [](Writer& w) {
    w.begin_object();
    w.key("inner");
    w.f64(NAN);
    w.end_object();
  };
  const Write bad_text = [](Writer& w) { w.string("\xff"); };
  const Write four_deep = [](Writer& w) {
    for (int i = 0; i < 4; ++i) w.begin_array();
    for (int i = 0; i < 4; ++i) w.end_array();
  };
  const Case cases[] = {
      {"fine", {fine, scalar, fine, four_deep}, false},
      {"one", {fine}, false},
      {"first refusal wins", {fine, nan_under_key, bad_text, nan_under_key}, true},
      {"refused before a key of its own", {fine, bad_text, nan_under_key}, true},
      {"refused first of all", {bad_text, fine}, true},
      {"depth counted from the parts' place", {fine, four_deep}, true, 6},
      {"depth within the limit", {four_deep}, false, 7},
  };
  // {"outer": {"list": [values]}} or {"outer": {"m": {"0": value, "1": value, ...}}}
  const auto write = [](const Case& c, Layout layout, KeyOrder order, bool members, bool parts, bool pieces = false) {
    Writer w(layout, order);
    w.set_max_depth(c.max_depth);
    if (pieces) w.keep_parts_as_pieces();
    w.begin_object();
    w.key("outer");
    w.begin_object();
    w.key(members ? "m" : "list");
    members ? w.begin_object() : w.begin_array();
    std::vector<Writer> made;
    if (parts) {
      for (const Write& f : c.values) f(made.emplace_back(w.part()));
    }
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      if (members) w.key(std::to_string(c.values.size() - i));  // sorted order reverses them
      parts ? w.put_part(std::move(made[i])) : c.values[i](w);
    }
    members ? w.end_object() : w.end_array();
    w.end_object();
    w.end_object();
    if (pieces) {
      auto kept = std::move(w).finish_pieces();
      if (!kept) return "refused: " + kept.error().message;
      std::string joined;
      for (const std::string& p : *kept) joined += p;
      return joined;
    }
    auto text = std::move(w).finish();
    return text ? *text : "refused: " + text.error().message;
  };
  for (const Case& c : cases) {
    for (const Layout layout : {Layout::pretty, Layout::compact}) {
      for (const KeyOrder order : {KeyOrder::as_written, KeyOrder::sorted}) {
        for (const bool members : {false, true}) {
          const std::string straight = write(c, layout, order, members, false);
          for (const bool pieces : {false, true}) {
            EXPECT_EQ(write(c, layout, order, members, true, pieces), straight)
                << c.name << (layout == Layout::pretty ? " pretty" : " compact")
                << (order == KeyOrder::sorted ? " sorted" : "") << (members ? " members" : " elements")
                << (pieces ? " kept as pieces" : "");
          }
          EXPECT_EQ(straight.starts_with("refused"), c.refused) << c.name << ": " << straight;
        }
      }
    }
  }
}

// A writer that keeps pieces goes on in a new piece once its text would outgrow its buffer, rather
// than copying megabytes into a buffer twice as large: the pieces join to the text written straight
// through, a refusal after several pieces is the one the straight writer gives, a tree written after
// them is put back whole when it is refused, and a small text stays one piece.
TEST(JsonWrite, PiecesOfALargeTextJoinToTheStraightText) {
  const std::string big(Writer::kPieceBytes + 12345, 'b');
  const Value tree = *parse(R"({"a": [1, 2.5, "caf\u00e9"], "b": {"c": null}})");
  std::vector<Member> bad_members;
  bad_members.push_back(Member{"a", *parse(R"([1, "ok"])")});
  bad_members.push_back(Member{"z", Value(std::string_view("\xff"))});
  const Value bad_tree(Object::from_members(std::move(bad_members)));
  const auto records = [&](Writer& w, int count) {
    w.begin_array();
    for (int i = 0; i < count; ++i) {
      w.begin_object();
      w.key("name");
      w.string(i % 3 ? "plain name" : "caf\xc3\xa9 \"quoted\"\t");
      w.key("n");
      w.integer(i);
      w.key("x");
      w.f64(i * 0.25);
      w.key("ok");
      w.boolean(i % 2 == 0);
      w.key("none");
      w.null();
      w.key("tree");
      w.value(tree);
      w.end_object();
    }
    w.end_array();
  };
  struct Case {
    const char* name;
    int records;      // about 260 bytes each
    bool parts;       // three parts of as many records besides
    int refused = 0;  // 1: a string that is not UTF-8 at the end, 2: a tree holding one
    std::size_t least_pieces = 4;
  };
  const Case cases[] = {
      {"records", 10000, false},
      {"records and parts", 8000, true},
      {"refused string after pieces", 8000, false, 1},
      {"refused tree after pieces", 8000, true, 2},
      {"small", 100, false, 0, 1},
  };
  const auto write = [&](const Case& c, bool pieces, std::size_t* piece_count, std::size_t* over_a_piece) {
    Writer w(Layout::pretty);
    if (pieces) w.keep_parts_as_pieces();
    w.begin_object();
    w.key("list");
    records(w, c.records);
    if (c.records > 1000) {
      w.key("big");
      w.string(big);
    }
    if (c.parts) {
      w.key("parts");
      w.begin_array();
      std::vector<Writer> made;
      for (int i = 0; i < 3; ++i) records(made.emplace_back(w.part()), c.records / 2);
      for (Writer& part : made) w.put_part(std::move(part));
      w.end_array();
    }
    w.key("tree");
    w.value(c.refused == 2 ? bad_tree : tree);
    if (c.refused == 1) {
      w.key("bad");
      w.string("\xff");
    }
    w.end_object();
    if (!pieces) {
      auto text = std::move(w).finish();
      return text ? *text : "refused: " + text.error().message;
    }
    auto kept = std::move(w).finish_pieces();
    if (!kept) return "refused: " + kept.error().message;
    std::string joined;
    for (const std::string& p : *kept) {
      joined += p;
      if (p.size() > Writer::kPieceBytes) ++*over_a_piece;
    }
    *piece_count = kept->size();
    return joined;
  };
  for (const Case& c : cases) {
    std::size_t count = 0, over = 0;
    const std::string straight = write(c, false, nullptr, nullptr);
    EXPECT_EQ(write(c, true, &count, &over), straight) << c.name;
    EXPECT_EQ(straight.starts_with("refused: "), c.refused != 0) << c.name << ": " << straight.substr(0, 80);
    if (c.refused) continue;
    EXPECT_GE(straight.size(), c.least_pieces > 1 ? 3 * Writer::kPieceBytes : 0u) << c.name;
    EXPECT_GE(count, c.least_pieces) << c.name;
    if (c.least_pieces == 1) {
      EXPECT_EQ(count, 1u) << c.name;
    }
    // Only the piece the long string was written into outgrew its room.
    EXPECT_LE(over, 1u) << c.name;
  }
}

// A part made by a writer that keeps pieces may hold pieces of its own; put into a writer that
// joins its parts, every one of them goes into the text, in order.
TEST(JsonWrite, APartsPiecesAllGoIntoAWriterThatJoins) {
  const auto records = [](Writer& w) {
    for (int i = 0; i < 3000; ++i) {
      w.begin_object();
      w.key("name");
      w.string("a record of a large part");
      w.key("n");
      w.integer(i);
      w.end_object();
    }
  };
  Writer keeper(Layout::pretty);
  keeper.keep_parts_as_pieces();
  keeper.begin_array();
  Writer part = keeper.part();
  part.begin_array();
  records(part);
  part.end_array();
  ASSERT_GT(part.size(), 2 * Writer::kSmallestPiece);

  Writer joined(Layout::pretty), straight(Layout::pretty);
  joined.begin_array();
  joined.put_part(std::move(part));
  joined.end_array();
  straight.begin_array();
  straight.begin_array();
  records(straight);
  straight.end_array();
  straight.end_array();
  const auto a = std::move(joined).finish();
  const auto b = std::move(straight).finish();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), b->size());
  EXPECT_TRUE(*a == *b);
}

// The same calls build the value a command returns. Numbers are held as values hold them: a 32-bit
// float widened (the digits come from Python: struct.unpack('d', struct.pack('d', struct.unpack('f',
// struct.pack('f', 0.3))[0]))), anything without a JSON form as null; keys sort, the last of a repeated
// key wins, at every depth.
TEST(JsonWrite, TreeWriterBuildsTheValueTheTextWouldParseTo) {
  Writer w = Writer::tree();
  w.begin_object();
  w.key("tint");
  w.f32(0.3f);
  w.key("nan");
  w.f64(NAN);
  w.key("inf");
  w.f32(INFINITY);
  w.key("list");
  w.begin_array();
  w.integer(-1);
  w.integer(std::uint64_t{18446744073709551615u});
  w.f64(36);
  w.refuse("no name");
  w.begin_object();
  w.key("b");
  w.boolean(true);
  w.key("a");
  w.string("x");
  w.key("b");
  w.null();
  w.end_object();
  w.end_array();
  w.key("tint");
  w.f32(0.2f);
  w.end_object();
  auto v = std::move(w).finish_tree();
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(to_compact(*v),
            R"({"inf":null,"list":[-1,18446744073709551615,36.0,null,{"a":"x","b":null}],"nan":null,)"
            R"("tint":0.20000000298023224})");
  EXPECT_EQ(v->find("tint")->if_float()->value, static_cast<double>(0.2f));
  auto parsed = parse(*to_compact(*v));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, *v);

  // A text writer of the same calls keeps the 32-bit digits and refuses what has no form.
  Writer text(Layout::compact, KeyOrder::sorted);
  text.begin_object();
  text.key("tint");
  text.f32(0.3f);
  text.end_object();
  EXPECT_EQ(std::move(text).finish(), R"({"tint":0.3})");

  Writer scalar = Writer::tree();
  scalar.value(parse(R"([1, {"k": 2.5}])").value());
  EXPECT_EQ(to_compact(*std::move(scalar).finish_tree()), R"([1,{"k":2.5}])");
}

TEST(JsonWrite, DeepTreesAreWrittenWithoutRecursion) {
  Value root = 1;
  for (int i = 0; i < 100000; ++i) {
    Array a;
    a.push_back(std::move(root));
    root = Value(std::move(a));
  }
  auto text = to_compact(root);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 200001u);
}

}  // namespace
}  // namespace qv::json
