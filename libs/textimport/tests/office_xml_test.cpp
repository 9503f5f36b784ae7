// The Office XML toolkit: members read under the 64 MiB cap, the element tree and its lookups.
#include "textimport/office_xml.hpp"

#include <gtest/gtest.h>

#include <string>

#include "textimport/tests/docx_util.hpp"

namespace qv::textimport::docx {
namespace {

Xml parsed(std::string text) {
  auto x = parse(std::move(text));
  EXPECT_TRUE(x) << (x ? "" : x.error().message);
  return x ? std::move(*x) : std::move(*parse("<empty/>"));
}

// Takes direct children only and keeps the boundaries between nodes, which `text()` would join
// away.
std::vector<std::string> text_nodes(const El& e) {
  std::vector<std::string> out;
  for (const Node n : e.children()) {
    if (!n.is_el()) out.emplace_back(n.text());
  }
  return out;
}

TEST(OfficeXml, ReadsMembersUnderTheCap) {
  const std::string exact(kPartLimit, 'a');
  const std::string over(kPartLimit + 1, 'a');
  // The length is given because the bytes hold NULs: built from the bare literal, the string would
  // end after `<`.
  const std::string utf16("\xFF\xFE<\0a\0/\0>\0", 10);
  const auto bytes = test::zip_of({{"exact.xml", exact}, {"over.xml", over}, {"utf16.xml", utf16}, {"word/x.xml", "<x/>"}});
  auto archive = zip::Archive::open(bytes);
  ASSERT_TRUE(archive);
  const auto a = part(*archive, "exact.xml");
  // Two layers are checked: the outer one is false on an error, the inner one when the archive has
  // no such member.
  ASSERT_TRUE(a && *a);
  EXPECT_EQ((*a)->size(), kPartLimit);
  const auto b = part(*archive, "over.xml");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), ImportError::unreadable("over.xml is larger than 64 MiB uncompressed"));
  // Absence is a success with nothing in it, not an error. Names must match in case and in full
  // path, so neither `WORD/x.xml` nor `x.xml` finds `word/x.xml`.
  for (const std::string_view absent : {"missing.xml", "WORD/x.xml", "x.xml"}) {
    const auto r = part(*archive, absent);
    ASSERT_TRUE(r) << absent;
    EXPECT_FALSE(*r) << absent;
  }
  // A member that is there but not UTF-8 is not taken for an absent one.
  const auto u = part(*archive, "utf16.xml");
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error(), ImportError::unreadable("utf16.xml is not UTF-8 text"));
  EXPECT_EQ(**part(*archive, "word/x.xml"), "<x/>");
}

TEST(OfficeXml, ResolvesReferencesAsTextNodesOfTheirOwn) {
  const struct {
    std::string_view content;
    // Each reference splits the text around it, so `a&lt;b` gives three nodes. One that can't be
    // resolved (a capital X, an unknown name, a surrogate) still leaves an empty node, while a
    // CDATA section leaves none.
    std::vector<std::string> nodes;
  } cases[] = {
      {"a&lt;b", {"a", "<", "b"}},
      {"&#x41;|&#65;|&#+65;", {"A", "|", "A", "|", "A"}},
      {"&#X41;&nbsp;&#xD800;", {"", "", ""}},
      {"x<![CDATA[lost]]>y", {"x", "y"}},
      {"&quot;&apos;&amp;&gt;", {"\"", "'", "&", ">"}},
      {"caf&#xE9; &#x1F600;", {"caf", "\xC3\xA9", " ", "\xF0\x9F\x98\x80"}},
      {"a & b", {"a & b"}},  // no reference: kept as written
      {"  ", {"  "}},
  };
  for (const auto& c : cases) {
    const Xml x = parsed("<w:t xmlns:w=\"u\">" + std::string(c.content) + "</w:t>");
    EXPECT_EQ(text_nodes(x.root()), c.nodes) << c.content;
  }
  // The two unresolved references add nothing, and `text()` runs on through both `t` elements: b,
  // c, then d.
  const Xml x = parsed("<r><t>&#X41;b&nbsp;c</t><tab/><t>d</t></r>");
  EXPECT_EQ(x.root().text(), "bcd");
}

TEST(OfficeXml, NamesLoseTheirPrefixes) {
  const Xml x = parsed(
      "<?xml version=\"1.0\"?><!-- c --><w:document xmlns:w=\"u\" xmlns:x=\"v\"><w:p/><p/><x:p/>"
      "<w:rPr><w:b/><w:i w:val=\"0\"/><w:u w:val=\"\"/><w:sz w:val=\"a&amp;b\"/><w:b w:val=\"second\"/></w:rPr>"
      "<w:e x:val=\"first\" w:val=\"second\" xml:space=\"preserve\"/></w:document>");
  const El root = x.root();
  EXPECT_EQ(root.name(), "document");
  const std::vector<El> els = root.els();
  ASSERT_EQ(els.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(els[static_cast<std::size_t>(i)].name(), "p");
  const El rpr = els[3];
  // An element without the attribute reads as "true", and the first of two `w:b` wins over the one
  // holding "second".
  EXPECT_EQ(rpr.val("b"), "true");
  EXPECT_EQ(rpr.val("i"), "0");
  // An empty value stays distinct from a missing element, which gives nullopt below.
  EXPECT_EQ(rpr.val("u"), "");
  EXPECT_EQ(rpr.val("sz"), "a&b");
  EXPECT_EQ(rpr.val("strike"), std::nullopt);
  // With prefixes gone, `x:val` and `w:val` share a name, and the lookup takes the earlier. Both
  // stay in the list, hence three attributes.
  EXPECT_EQ(els[4].attr("val"), "first");
  EXPECT_EQ(els[4].attr("space"), "preserve");
  EXPECT_EQ(els[4].attrs().size(), 3u);
  EXPECT_EQ(root.child("rPr")->index(), rpr.index());
  EXPECT_FALSE(root.child("P"));
  EXPECT_EQ(local("w:p"), "p");
  // Everything up to the last colon is dropped.
  EXPECT_EQ(local("a:b:c"), "c");
  EXPECT_EQ(local("p"), "p");
}

TEST(OfficeXml, RefusesMalformedXml) {
  const struct {
    std::string text;
    std::string_view fragment;  // of the message
  } cases[] = {
      {"<a><b></a>", "does not match"},
      {"<a>", "ends inside <a>"},
      {"</a>", "no element open"},
      {"<a b=\"1\"", "end of input"},
      {"<a><b></b>", "ends inside <a>"},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, ImportError::Kind::Unreadable) << c.text;
    EXPECT_NE(r.error().message.find(c.fragment), std::string::npos) << r.error().message;
  }
  // Declarations and comments alone: an element with no name.
  const Xml empty = parsed("<?xml version=\"1.0\"?><!-- nothing -->");
  EXPECT_EQ(empty.root().name(), "");
  EXPECT_TRUE(empty.root().els().empty());
  EXPECT_TRUE(empty.root().attrs().empty());
}

TEST(OfficeXml, NestsAThousandLevelsAndNoMore) {
  const auto nested = [](std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<w:sdt>";
    s += "deep";
    for (std::size_t i = 0; i < depth; ++i) s += "</w:sdt>";
    return s;
  };
  // The outermost element counts as a level, so exactly `kMaxDepth` nested elements pass and one
  // more is refused.
  const auto ok = parse(nested(kMaxDepth));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->root().text(), "deep");
  const auto deep = parse(nested(kMaxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, ImportError::Kind::Unreadable);
  EXPECT_NE(deep.error().message.find("nested too deeply"), std::string::npos) << deep.error().message;
}

TEST(OfficeXml, InvalidUtf8GivesEmptyTexts) {
  // Bad bytes don't fail the parse: the attribute is still found, but empty, and the text in `b`
  // adds nothing while its neighbour "ok" survives.
  const Xml x = parsed("<a v=\"\xC3\">ok<b>\xFF</b></a>");
  EXPECT_EQ(x.root().attr("v"), "");
  EXPECT_EQ(x.root().text(), "ok");
}

}  // namespace
}  // namespace qv::textimport::docx
