// Tagged files: marked-content sections on pages and in groups, the structure tree with its parent
// tree, read back by qpdf and poppler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "pdf/document.hpp"
#include "pdf/surface.hpp"
#include "pdf_test_util.hpp"

namespace qv::pdf {
namespace {

using readback::as_text;

const Path& structure_square() {
  static const Path square = *Path::from_rect({20, 20, 60, 60});
  return square;
}

void structure_fill(Surface& s) {
  static const Fill black{Color{Gray{0}}};
  s.fill_path(structure_square(), black);
}

struct TaggedFile {
  std::vector<std::uint8_t> bytes;
  std::vector<MarkId> marks;  // in the order drawn
};

// Two pages: on the first a span, a figure's content inside an opacity group, an artifact and a
// page artifact; on the second another span. The tree holds a heading, a paragraph made of both
// spans (one on each page) and a figure.
TaggedFile structure_file(bool tagged) {
  Settings settings;
  settings.compress = false;
  settings.tagged = tagged;
  Document doc(settings);
  TaggedFile out;
  auto note = [&](std::optional<MarkId> id) {
    if (id) out.marks.push_back(*id);
  };
  {
    Page page = doc.start_page({200, 100});
    Surface& s = page.surface();
    note(s.push_marked(Marked::Span));
    structure_fill(s);
    s.pop();
    s.push_opacity(0.5f);
    note(s.push_marked(Marked::General));
    structure_fill(s);
    s.pop();
    s.pop();
    s.push_marked(Marked::Artifact);
    // Inside an artifact nothing more is marked.
    EXPECT_FALSE(s.push_marked(Marked::Span));
    structure_fill(s);
    s.pop();
    s.pop();
    EXPECT_FALSE(s.push_marked(Marked::PageArtifact));
    structure_fill(s);
    s.pop();
  }
  {
    Page page = doc.start_page({200, 100});
    Surface& s = page.surface();
    note(s.push_marked(Marked::Span));
    structure_fill(s);
    s.pop();
  }
  if (out.marks.size() == 3) {
    StructElement heading{"H1", {}, "Caf\xC3\xA9 menu", {}};
    StructElement para{"P", {}, {}, {out.marks[0], out.marks[2]}};
    StructElement figure{"Figure", "A red square", {}, {out.marks[1]}};
    doc.set_structure({heading, para, figure});
  }
  auto bytes = std::move(doc).finish();
  EXPECT_TRUE(bytes) << bytes.error().message;
  if (bytes) out.bytes = std::move(*bytes);
  return out;
}

TEST(Structure, SectionsAndTreeReadBackByQpdfAndPoppler) {
  const TaggedFile f = structure_file(true);
  ASSERT_EQ(f.marks.size(), 3u);
  const std::string text = as_text(f.bytes);
  EXPECT_NE(text.find("/Span<</MCID 0>>BDC"), std::string::npos);
  EXPECT_NE(text.find("/Content<</MCID 0>>BDC"), std::string::npos);  // the group's own numbering
  EXPECT_NE(text.find("/Artifact BMC"), std::string::npos);
  EXPECT_NE(text.find("/Artifact<</Type/Pagination>>BDC"), std::string::npos);
  EXPECT_NE(text.find("/MarkInfo<</Marked true>>/StructTreeRoot"), std::string::npos);
  // The span of page 2 is named from an element whose first content is on page 1.
  EXPECT_NE(text.find("<</Type/MCR/Pg"), std::string::npos);
  EXPECT_NE(text.find("/Stm"), std::string::npos);

  const std::string file = (test::temp_dir() / "structure.pdf").string();
  test::write_file(file, f.bytes);
  EXPECT_NE(test::run("qpdf --check " + file).find("No syntax or stream encoding errors found"), std::string::npos);
  const std::string tree = test::run("pdfinfo -struct " + file);
  // poppler shows the heading's title as its raw bytes.
  EXPECT_EQ(tree.substr(0, 14), "Document\n  H1 ") << tree;
  EXPECT_NE(tree.find("(block)\n  P (block)\n  Figure\n"), std::string::npos) << tree;
  // Every page and group with structure content has its parent-tree key; every MCID its element.
  const std::string json = test::run("qpdf --json --json-key=qpdf " + file);
  EXPECT_NE(json.find("\"/StructParents\": 0"), std::string::npos);
  EXPECT_NE(json.find("\"/StructParents\": 1"), std::string::npos);
  EXPECT_NE(json.find("\"/StructParents\": 2"), std::string::npos);
  EXPECT_EQ(json.find("null"), std::string::npos);
  EXPECT_NE(json.find("\"/T\": \"u:Caf\xC3\xA9 menu\""), std::string::npos);
  EXPECT_NE(json.find("\"/Alt\": \"u:A red square\""), std::string::npos);
}

TEST(Structure, UntaggedWritesNoSectionAndNoTree) {
  const TaggedFile f = structure_file(false);
  EXPECT_TRUE(f.marks.empty());
  const std::string text = as_text(f.bytes);
  for (const char* absent : {"BDC", "BMC", "EMC", "StructTreeRoot", "MarkInfo", "StructParents"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

TEST(Structure, SectionLeftOpenIsClosedAndAnError) {
  Settings settings;
  settings.tagged = true;
  Document doc(settings);
  {
    Page page = doc.start_page({100, 100});
    page.surface().push_marked(Marked::Span);
    structure_fill(page.surface());
  }
  const auto bytes = std::move(doc).finish();
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, "a drawing level was pushed and never popped");
}

// A section named by no element keeps its place in the parent tree without a parent; one named
// twice belongs to the first element naming it only. A page without structure content has no key.
TEST(Structure, EveryMcidOneParentAndPagesWithoutContentNoKey) {
  Settings settings;
  settings.compress = false;
  settings.tagged = true;
  Document doc(settings);
  std::optional<MarkId> a, b;
  {
    Page page = doc.start_page({100, 100});
    a = page.surface().push_marked(Marked::Span);
    page.surface().pop();
    b = page.surface().push_marked(Marked::Span);
    page.surface().pop();
  }
  {
    Page page = doc.start_page({100, 100});
    page.surface().push_marked(Marked::Artifact);
    structure_fill(page.surface());
    page.surface().pop();
  }
  ASSERT_TRUE(a && b);
  doc.set_structure({StructElement{"P", {}, {}, {*a}}, StructElement{"P", {}, {}, {*a}}});
  const auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  const std::string text = as_text(*bytes);
  EXPECT_NE(text.find("/StructParents 0"), std::string::npos);
  EXPECT_EQ(text.find("/StructParents 1"), std::string::npos);
  const std::size_t nums = text.find("<</Nums[0[");
  ASSERT_NE(nums, std::string::npos);
  EXPECT_NE(text.find(" 0 R null]]>>", nums), std::string::npos);
  EXPECT_NE(text.find("/K[]>>"), std::string::npos);  // the second P names nothing it can have
  const std::string file = (test::temp_dir() / "structure_orphan.pdf").string();
  test::write_file(file, *bytes);
  EXPECT_NE(test::run("qpdf --check " + file).find("No syntax or stream encoding errors found"), std::string::npos);
}

// Large trees: one paragraph of 100,000 sections over 100 pages, 10,000 elements, and 64 groups
// nested each with a section (only the outermost one marks). The file stays valid and every section
// opened is closed.
TEST(Structure, LargeTreesStayValidAndPaired) {
  Settings settings;
  settings.compress = false;
  settings.tagged = true;
  Document doc(settings);
  StructElement para{"P", {}, {}, {}};
  std::vector<StructElement> figures;
  for (int p = 0; p < 100; ++p) {
    Page page = doc.start_page({100, 100});
    Surface& s = page.surface();
    for (int i = 0; i < 1000; ++i) {
      if (const auto id = s.push_marked(Marked::Span)) para.children.emplace_back(*id);
      s.pop();
    }
    for (int i = 0; i < 100; ++i) {
      if (const auto id = s.push_marked(Marked::General)) {
        figures.push_back(StructElement{"Figure", "Figure " + std::to_string(i), {}, {*id}});
      }
      structure_fill(s);
      s.pop();
    }
    int marked = 0;
    for (int d = 0; d < 64; ++d) {
      s.push_opacity(0.9f);
      if (s.push_marked(Marked::General)) ++marked;
    }
    structure_fill(s);
    for (int d = 0; d < 128; ++d) s.pop();
    EXPECT_EQ(marked, 1);
  }
  EXPECT_EQ(para.children.size(), 100000u);
  std::vector<StructElement> children{para};
  for (StructElement& f : figures) children.push_back(std::move(f));
  doc.set_structure(std::move(children));
  const auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  const std::string file = (test::temp_dir() / "structure_large.pdf").string();
  test::write_file(file, *bytes);
  const std::string check = test::run("qpdf --check " + file);
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check.substr(0, 400);
  const std::string text = as_text(*bytes);
  std::size_t opened = 0, closed = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    if (text.compare(at, 5, "\nEMC\n") == 0) ++closed;
    if (text.compare(at > 3 ? at - 3 : 0, 4, "BDC\n") == 0) ++opened;
  }
  EXPECT_EQ(opened, 100000u + 100 * 100 + 100);
  EXPECT_EQ(closed, opened);
}

}  // namespace
}  // namespace qv::pdf
