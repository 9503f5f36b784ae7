/*
 * Builds small IDML packages in memory, reads them with read_package and compares the outcome with
 * fixed text. The idml_ helpers form a chain: two write the XML of the parts, one zips them, and
 * the last turns a read into a single string, so that merged elements, warnings and errors are all
 * checked by the same comparison. Packages zipped by command-line tools go through the same
 * reader. The remaining tests call the part-name, link-reading, image-sniffing and base64 helpers
 * directly. Tests that need files on disk work in their own subdirectory of test::temp_dir().
 */
#include "idml/package.hpp"

#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"

namespace qv::idml {
namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// Expected content of the mimetype member. The first test appends a newline to it and the package
// is still accepted.
const std::string kPackageMime = "application/vnd.adobe.indesign-idml-package";

// Members are written in the order of `parts`, which matters where two names differ only in case.
// A refused add is reported with the member's name, and the loop goes on.
std::vector<std::uint8_t> idml_zip(const Parts& parts) {
  zip::Writer w;
  for (const auto& [name, text] : parts) EXPECT_TRUE(w.add(name, text, zip::Method::deflated)) << name;
  return *std::move(w).finish();
}

// `body` goes in unescaped, so it must be well-formed XML, and it may use the idPkg prefix that
// the root declares. `root` fills both the start and the end tag, so a wrong name still parses and
// is refused for the name itself.
std::string idml_designmap(std::string_view body, std::string_view root = "Document") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?aid style=\"50\"?>\n<") +
         std::string(root) + " xmlns:idPkg=\"http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging\" DOMVersion=\"18.0\">" +
         std::string(body) + "</" + std::string(root) + ">";
}

// `text` is pasted in raw, so callers can pass entities or a CDATA section. `self` lands on the
// inner Story, because the children of the idPkg wrapper are what gets merged.
std::string idml_story(std::string_view self, std::string_view text = "hello") {
  return "<idPkg:Story xmlns:idPkg=\"http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging\" DOMVersion=\"18.0\">"
         "<Story Self=\"" + std::string(self) + "\"><Content>" + std::string(text) + "</Content></Story></idPkg:Story>";
}

// The Self of each merged element, or the error's display text.
std::string idml_selves(std::span<const std::uint8_t> bytes, const zip::Limits& limits = package_limits()) {
  auto pkg = read_package(bytes, limits);
  // The exclamation mark keeps an error apart from a successful read; a package that merges
  // nothing gives an empty string.
  if (!pkg) return "!" + pkg.error().display();
  std::string out;
  // Each element leaves a trailing space, so expected strings end in one unless a warning follows.
  // An element without Self shows as its local name and a bare equals sign.
  for (const auto& el : pkg->elements) out += std::string(el.local()) + "=" + std::string(el.get("Self").value_or("")) + " ";
  for (const auto& w : pkg->warnings) out += "[" + w + "]";
  return out;
}

// The references spell their parts in different ways: with a backslash, with a leading ./ and
// other case, and with %75%34, which decodes to u4. One names a missing part, one has no src and
// one repeats the first part. The Layer written directly in the designmap must keep its place
// between the parts around it, and the Stories/ directory entry must do no harm.
TEST(IdmlPackage, MergesTheListedPartsInDesignmapOrder) {
  const Parts parts = {
      {"mimetype", kPackageMime + "\n"},
      {"designmap.xml",
       idml_designmap("<idPkg:Story src=\"Stories/Story_u1.xml\"/><Layer Self=\"L1\"/>"
                      "<idPkg:Story src=\"Stories\\Story_u2.xml\"/><idPkg:Story src=\"./STORIES/story_u3.XML\"/>"
                      "<idPkg:Story src=\"Stories/Story_%75%34.xml\"/><idPkg:Story src=\"Stories/Gone.xml\"/>"
                      "<idPkg:Story/><idPkg:Story src=\"Stories/Story_u1.xml\"/>")},
      {"Stories/", ""},
      {"Stories/Story_u1.xml", idml_story("u1")},
      {"Stories/Story_u2.xml", idml_story("u2")},
      {"Stories/Story_u3.xml", idml_story("u3")},
      {"Stories/Story_u4.xml", idml_story("u4")},
  };
  // The missing part gives one warning and does not fail the read. The reference without src and
  // the repeated one leave no trace.
  EXPECT_EQ(idml_selves(idml_zip(parts)),
            "Story=u1 Layer=L1 Story=u2 Story=u3 Story=u4 "
            "[Stories/Gone.xml: listed in designmap.xml but missing from the package; its contents were not imported]");
  // The zipped bytes are a temporary that is gone after this statement, so the checks below also
  // need the package to own what it read.
  auto pkg = read_package(idml_zip(parts));
  ASSERT_TRUE(pkg);
  EXPECT_EQ(pkg->designmap.get("DOMVersion"), "18.0");
  EXPECT_EQ(pkg->elements[0].text_content(), "hello");
}

TEST(IdmlPackage, RefusesWhatIsNoPackage) {
  // Used by none of the cases' error texts.
  const std::string story = idml_story("u1");
  // Each case pairs the parts with the text idml_selves must give, where an empty text means
  // accepted with nothing merged. The root is matched by local name, so x:Document passes and
  // Documents does not. XML errors name the part and the byte offset: in <a></b> the wrong end tag
  // starts at 3. Ten MiB of plain letters hold no element, so that part counts as empty.
  const std::pair<Parts, std::string> cases[] = {
      {{{"designmap.xml", idml_designmap("")}}, ""},  // no mimetype: accepted
      {{{"designmap.xml", idml_designmap("", "x:Document")}}, ""},
      {{{"mimetype", "text/plain"}, {"designmap.xml", idml_designmap("")}},
       "!not an IDML package: unexpected mimetype `text/plain`"},
      {{{"mimetype", kPackageMime}}, "!not an IDML package: missing designmap.xml"},
      {{{"designmap.xml", idml_designmap("", "Documents")}}, "!not an IDML package: designmap root is <Documents>"},
      {{{"designmap.xml", "<Document>"}}, "!IDML part designmap.xml: unexpected end of document"},
      {{{"designmap.xml", idml_designmap("<idPkg:Story src=\"S.xml\"/>")}, {"S.xml", "<a></b>"}},
       "!IDML part S.xml: XML error at 3: end tag </b> does not match the start tag <a>"},
      {{{"designmap.xml", idml_designmap("<idPkg:Story src=\"S.xml\"/>")}, {"S.xml", std::string(10 << 20, 'x')}},
       "!IDML part S.xml: empty document"},
  };
  for (const auto& [parts, want] : cases) EXPECT_EQ(idml_selves(idml_zip(parts)), want) << want;
  // Not an archive, and an archive cut short.
  const std::string text = "hello";
  // The cast only views the characters as the unsigned bytes the reader takes; `text` has to
  // outlive the call.
  EXPECT_TRUE(idml_selves(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                  .starts_with("!not an IDML package: invalid Zip archive"));
  auto whole = idml_zip({{"designmap.xml", idml_designmap("")}});
  // A Zip archive is found through the record at its end, so even the loss of one byte must be
  // noticed. Only the start of the message is compared, since the cuts may fail for different
  // reasons.
  for (std::size_t cut : {whole.size() - 1, whole.size() / 2, std::size_t{30}}) {
    EXPECT_TRUE(idml_selves(std::span(whole).first(cut)).starts_with("!not an IDML package: ")) << cut;
  }
}

TEST(IdmlPackage, FindsMembersByExactThenNormalisedName) {
  // Two members differing only in case: each by its exact name, the first in archive order otherwise.
  const Parts parts = {
      {"designmap.xml", idml_designmap("<idPkg:Story src=\"A.xml\"/><idPkg:Story src=\"a.xml\"/>"
                                       "<idPkg:Story src=\"/%61.xml\"/>")},
      {"A.xml", idml_story("upper")},
      {"a.xml", idml_story("lower")},
  };
  // The third reference, /%61.xml, is no member's exact name. Normalised it is a.xml, which fits
  // both members, so the first in the archive, A.xml, is taken. That part is already merged, so
  // nothing is added.
  EXPECT_EQ(idml_selves(idml_zip(parts)), "Story=upper Story=lower ");
  // Raw names with their normalised form. Backslashes become slashes, leading ./ and / go, escapes
  // are decoded and case is folded, beyond ASCII too. A decoded %2f acts as a separator, a
  // malformed escape such as %zz stays as written, and a byte that is not UTF-8, such as %FF,
  // becomes U+FFFD.
  const std::pair<std::string_view, std::string_view> names[] = {
      {"Stories\\Story.xml", "stories/story.xml"}, {"././/Stories/X.xml", "stories/x.xml"},
      {"%53tories%2fa.xml", "stories/a.xml"},       {"%zz%4", "%zz%4"},
      {"%C3%89t%C3%A9.xml", "\xC3\xA9t\xC3\xA9.xml"}, {"%FF.xml", "\xEF\xBF\xBD.xml"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& [name, want] : names) EXPECT_EQ(import::normalize_part_name(name), want) << name;
}

// ---- Hostile packages -----------------------------------------------------------------------------

TEST(IdmlPackage, RefusesBombsNamingTheCap) {
  // A thousandfold member past the package's floor of what it may unpack.
  zip::Limits small = package_limits();
  // Lowers the floor to 1 MiB so that a 4 MiB member is past it; the other limits stay as
  // package_limits() sets them.
  small.min_total_bytes = 1 << 20;
  // The size check below holds this archive to at most 5242 bytes, since 4194304 / 800 is 5242.88.
  // The zeros are not listed in the designmap, yet they count against the limit.
  const auto bomb = idml_zip({{"designmap.xml", idml_designmap("")}, {"zeros", std::string(4 << 20, '\0')}});
  // Close to the thousandfold deflate can reach, though the blocks the writer cuts 4 MiB into each
  // begin afresh.
  EXPECT_GT(4u << 20, bomb.size() * 800);
  const std::string refused = idml_selves(bomb, small);
  EXPECT_TRUE(refused.starts_with("!not an IDML package: Zip archive over a limit: ")) << refused;
  // More members than a package may hold.
  zip::Writer w;
  // Empty stored members add no unpacked bytes, so the number of members is what trips the limit:
  // the designmap and 60'000 others make 60001.
  ASSERT_TRUE(w.add("designmap.xml", idml_designmap(""), zip::Method::stored));
  for (int i = 0; i < 60'000; ++i) ASSERT_TRUE(w.add("m" + std::to_string(i), std::string_view(), zip::Method::stored));
  const auto many = *std::move(w).finish();
  EXPECT_EQ(idml_selves(many), "!not an IDML package: Zip archive over a limit: it lists 60001 members, more than the 50000 read");
}

TEST(IdmlPackage, MergesAPartListedManyTimesOnce) {
  // The idPkg prefix is not declared here, and the part is read all the same.
  std::string big = "<idPkg:Story>";
  for (int i = 0; i < 20'000; ++i) big += "<Story Self=\"s" + std::to_string(i) + "\"/>";
  big += "</idPkg:Story>";
  std::string listing;
  // Even turns use big.XML and odd ones Big.xml, so both the exact and the normalised lookup must
  // lead to the same member. Merging on every mention would give 100'000 times 20'000 elements,
  // two billion in all.
  for (int i = 0; i < 100'000; ++i) listing += i % 2 ? "<idPkg:Story src=\"Big.xml\"/>" : "<idPkg:Story src=\"big.XML\"/>";
  auto pkg = read_package(idml_zip({{"designmap.xml", idml_designmap(listing)}, {"Big.xml", big}}));
  ASSERT_TRUE(pkg) << pkg.error().display();
  EXPECT_EQ(pkg->elements.size(), 20'000u);
}

TEST(IdmlPackage, ReadsFloodsWithinBounds) {
  std::string flood;
  // About 3.5 million start tags of three bytes each, none of them closed.
  for (int i = 0; i < (10 << 20) / 3; ++i) flood += "<a>";
  std::string attrs = "<idPkg:Story><Story";
  // The names are all distinct, as XML requires. Comparing each one with all those before it would
  // take about five billion comparisons.
  for (int i = 0; i < 100'000; ++i) attrs += " a" + std::to_string(i) + "=\"v\"";
  attrs += "/></idPkg:Story>";
  const auto pkg = idml_zip({{"designmap.xml", idml_designmap("<idPkg:Story src=\"F.xml\"/><idPkg:Story src=\"A.xml\"/>")},
                             {"A.xml", attrs},
                             {"F.xml", flood}});
  // Offset 1536 is 512 times the three bytes of a tag, so 512 open elements are accepted and the
  // next is refused. F.xml is listed first in the designmap, though A.xml comes first in the
  // archive.
  EXPECT_EQ(idml_selves(pkg), "!IDML part F.xml: XML error at 1536: nesting too deep");
  // The wide part is read in a package of its own, because the deep one fails the whole read.
  auto wide = read_package(idml_zip({{"designmap.xml", idml_designmap("<idPkg:Story src=\"A.xml\"/>")}, {"A.xml", attrs}}));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->elements.at(0).attrs.size(), 100'000u);
}

// ---- Packages other programs made -----------------------------------------------------------------

// Parts written by hand, zipped by Info-ZIP's zip and by python's zipfile; the merged elements' Self
// values are those xmllint finds in the parts unzip gives.
TEST(IdmlPackage, ReadsPackagesZippedByOtherPrograms) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "hand";
  fs::create_directories(dir / "Stories");
  fs::create_directories(dir / "Spreads");
  test::write_file(dir / "mimetype", kPackageMime);
  test::write_file(dir / "designmap.xml",
                   idml_designmap("<idPkg:Spread src=\"Spreads/Spread_s1.xml\"/><Section Self=\"sec1\"/>"
                                  "<idPkg:Story src=\"Stories/Story_u1.xml\"/><idPkg:Story src=\"Stories/Story_u2.xml\"/>"));
  // The Page is nested inside the Spread, so its Self must not show up among the merged elements,
  // which are the wrapper's direct children. The idPkg prefix is bound to another namespace name
  // here.
  test::write_file(dir / "Spreads/Spread_s1.xml",
                   "<idPkg:Spread xmlns:idPkg=\"p\">\n\t<Spread Self=\"s1\"><Page Self=\"p1\"/></Spread>\n</idPkg:Spread>\n");
  test::write_file(dir / "Stories/Story_u1.xml", idml_story("u1", "caf\xC3\xA9 &amp; &#x263A;"));
  test::write_file(dir / "Stories/Story_u2.xml", idml_story("u2", "<![CDATA[<x>]]>"));
  const std::string zip_out = (dir / "zip.idml").string(), py_out = (dir / "py.idml").string();
  // The first run stores mimetype uncompressed as the first member, and the second adds the rest
  // with compression and with entries for the directories. The -q option keeps the output empty,
  // which is what is compared.
  EXPECT_EQ(test::run("cd " + dir.string() + " && zip -X -q -0 " + zip_out + " mimetype && zip -X -q -r " + zip_out +
                      " designmap.xml Spreads Stories"),
            "");
  // The .xml filter leaves out mimetype, already written, and the .idml files lying in the same
  // directory. Unlike the archive above, this one has no directory entries.
  EXPECT_EQ(test::run("cd " + dir.string() + " && python3 -c \"import zipfile, os\n"
                      "z = zipfile.ZipFile('" + py_out + "', 'w', zipfile.ZIP_DEFLATED)\n"
                      "z.write('mimetype', compress_type=zipfile.ZIP_STORED)\n"
                      "[z.write(os.path.join(d, f)) for d in ('.', 'Spreads', 'Stories') for f in sorted(os.listdir(d))"
                      " if f.endswith('.xml')]\nz.close()\""),
            "");
  std::string want;
  // The order is that of the merge: the spread is referenced before the designmap's own Section,
  // and the stories come after it.
  for (const char* part : {"Spreads/Spread_s1.xml", "designmap.xml", "Stories/Story_u1.xml", "Stories/Story_u2.xml"}) {
    // In the designmap the idPkg children are only references, so they are left out. In the other
    // parts the children of the wrapper are wanted.
    const std::string xpath = std::string(part) == "designmap.xml" ? "/*/*[not(starts-with(name(), 'idPkg:'))]/@Self"
                                                                   : "/*/*/@Self";
    want += test::run("unzip -p " + zip_out + " " + part + " | xmllint --xpath \"" + xpath + "\" -");
  }
  // Pins what the tools print, so that a tool that fails or prints differently shows up here
  // before its output is used as the expected value.
  EXPECT_EQ(want, " Self=\"s1\"\n Self=\"sec1\"\n Self=\"u1\"\n Self=\"u2\"\n");
  for (const std::string& file : {zip_out, py_out}) {
    const auto bytes = test::read_file(file);
    EXPECT_TRUE(is_package(bytes)) << file;
    auto pkg = read_package(bytes);
    ASSERT_TRUE(pkg) << file << ": " << pkg.error().display();
    std::string got;
    // Copies xmllint's layout, with a leading space and a line end for each attribute.
    for (const auto& el : pkg->elements) got += " Self=\"" + std::string(el.get("Self").value_or("")) + "\"\n";
    EXPECT_EQ(got, want) << file;
    // Elements 0 and 1 are the spread and the section, so the stories are at 2 and 3. The entity
    // and the character reference must arrive decoded, and the CDATA text as literal characters.
    EXPECT_EQ(pkg->elements.at(2).text_content(), "caf\xC3\xA9 & \xE2\x98\xBA");
    EXPECT_EQ(pkg->elements.at(3).text_content(), "<x>");
  }
}

// The default link reader reads only regular files that are pictures, PDF, EPS or media.
TEST(IdmlPackage, DefaultReaderReadsOnlyLinkableFiles) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "links";
  fs::create_directories(dir);
  const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0";
  test::write_file(dir / "p.png", png);
  test::write_file(dir / "notes.txt", std::string("a secret\n"));
  const fs::path fifo = dir / "fifo";
  // Opening a FIFO for plain reading waits until somebody writes to it, so a reader that did not
  // look at the file type would hang here.
  ASSERT_EQ(test::run("mkfifo " + fifo.string()), "");
  EXPECT_EQ(import::default_reader((dir / "p.png").string()), std::vector<std::uint8_t>(png.begin(), png.end()));
  // An endless device, a FIFO, a text file, a missing file and a directory: each must give no
  // value, and none may block or throw.
  for (const fs::path& p : {fs::path("/dev/zero"), fifo, dir / "notes.txt", dir / "missing.png", dir}) {
    EXPECT_EQ(import::default_reader(p.string()), std::nullopt) << p;
  }
}

// ---- Small helpers --------------------------------------------------------------------------------

TEST(IdmlPackage, SniffsImagesByTheirFirstBytes) {
  // Takes ints so that characters and numbers can be mixed, and narrows each to a byte. `pad`
  // appends that many zero bytes.
  const auto b = [](std::initializer_list<int> v, std::size_t pad = 0) {
    std::vector<std::uint8_t> out;
    for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
    out.resize(out.size() + pad);
    return out;
  };
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  // PNG sizes are big-endian, so 0 0 1 0 is 256; GIF sizes are little-endian, so 10 0 is 10. A PNG
  // cut before its size keeps its type, but a GIF one byte short is not recognised at all. In the
  // first JPEG a segment of length 4 is skipped to reach the frame header, which gives height 30
  // before width 40. The second has a segment of length 0, and the scan must end without a size.
  const std::pair<std::vector<std::uint8_t>, Sniffed> cases[] = {
      {b({0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0, 0, 0, 0, 200}), {"image/png", Size{256, 200}}},
      {b({0x89, 'P', 'N', 'G', 13, 10, 26, 10}, 12), {"image/png", std::nullopt}},
      {b({'G', 'I', 'F', '8', '9', 'a', 10, 0, 20, 0}), {"image/gif", Size{10, 20}}},
      {b({'G', 'I', 'F', '8', '9', 'a', 10, 0, 20}), {}},
      {b({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0, 30, 0, 40, 3}), {"image/jpeg", Size{40, 30}}},
      {b({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, 8), {"image/jpeg", std::nullopt}},
      {b({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}), {"image/webp", std::nullopt}},
      {b({'M', 'M', 0, 42}), {"image/tiff", std::nullopt}},
      {b({'%', 'P', 'D', 'F'}), {"application/pdf", std::nullopt}},
      {b({0xFF}), {}},
      {b({}), {}},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(sniff_image(bytes), want) << bytes.size();
}

// 57 bytes make exactly 76 characters, with no line break after a full last line. One byte more
// adds a newline and a padded group of four, 76 + 1 + 4 = 81, and the decoder has to skip that
// newline.
TEST(IdmlPackage, EncodesBase64InLinesOf76) {
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>(57, 1)).size(), 76u);
  const std::string wrapped = base64_encode(std::vector<std::uint8_t>(58, 1));
  EXPECT_EQ(wrapped.size(), 81u);
  EXPECT_EQ(wrapped.find('\n'), 76u);
  EXPECT_EQ(base64_decode(wrapped), std::vector<std::uint8_t>(58, 1));
  // The decoder also takes the URL-safe alphabet: - is 62, _ is 63 and 8 is 60, whose bits join to
  // FB FF.
  EXPECT_EQ(base64_decode("-_8="), (std::vector<std::uint8_t>{0xfb, 0xff}));
}

}  // namespace
}  // namespace qv::idml
