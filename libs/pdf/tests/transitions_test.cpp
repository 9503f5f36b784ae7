// Incremental updates of written files: the byte searches, the object and page readers, page and
// catalog entries with their cross-reference sections and trailers (byte for byte), update chains,
// files of other shapes, transitions and blend spaces; qpdf checks what the writer's files become.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "pdf/document.hpp"
#include "pdf/surface.hpp"
#include "pdf/transitions.hpp"
#include "pdf_test_util.hpp"

namespace qv::pdf {
namespace {

namespace transitions_test {

using namespace transitions;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
// An absent result turns into a marker text, so a comparison fails with readable output where
// dereferencing it would be undefined behaviour.
std::string text_of(const std::optional<std::vector<std::uint8_t>>& b) {
  return b ? std::string(b->begin(), b->end()) : std::string("<none>");
}

// A hand-made file of the writer's shape: catalog 1, page tree 2, pages 3, 5 and 7.
std::string small_file(std::string_view trailer_extra = "/Info 9 0 R/ID[<AA><BB>]") {
  std::string f = "%PDF-1.7\n";
  f += "3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>\nendobj\n";
  // Page 5 spells its type with a space, unlike pages 3 and 7, so one file covers both spellings
  // that add_page_entries accepts.
  f += "5 0 obj\n<</Type /Page/Parent 2 0 R>>\nendobj\n";
  f += "7 0 obj\n<</Type/Page/Parent 2 0 R>>\nendobj\n";
  // The order of Kids is the page order that entries are matched against: entry 0 goes to object
  // 3, entry 1 to object 5 and entry 2 to object 7.
  f += "2 0 obj\n<</Type/Pages/Kids[3 0 R 5 0 R 7 0 R]/Count 3>>\nendobj\n";
  f += "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n";
  // Taken before the table is appended, so startxref holds the offset of the word xref itself:
  // 267, since the header and the five objects fill 9 + 63 + 44 + 43 + 63 + 45 bytes.
  const std::size_t xref = f.size();
  // The table lists only the free entry 0. That is enough because objects are found by their
  // header bytes and not through table offsets. The extra trailer text lands straight after the
  // root reference.
  f += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<</Size 10/Root 1 0 R" + std::string(trailer_extra) +
       ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f;
}

std::string tail_after(const std::string& whole, std::size_t n) { return whole.substr(n); }

// A writer file with `pages` pages, each with a square.
std::vector<std::uint8_t> writer_file(int pages) {
  Settings settings;
  settings.compress = false;
  Document doc(settings);
  for (int i = 0; i < pages; ++i) {
    Page page = doc.start_page({200, 100});
    page.surface().fill_path(*Path::from_rect({20, 20, 60, 60}), Fill{Color{Gray{0}}});
  }
  auto bytes = std::move(doc).finish();
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so compiles only
  // in void functions. A failed write therefore goes on as an empty file.
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The name becomes the file name in the temporary directory, so checks with different names do not
// overwrite each other's file.
std::string qpdf_check(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const auto path = test::temp_dir() / (name + ".pdf");
  test::write_file(path, bytes);
  return test::run("qpdf --check " + path.string());
}

// qpdf prints more than this line, so callers search its output for the sentence and do not
// compare the whole text.
constexpr std::string_view kClean = "No syntax or stream encoding errors found";

}  // namespace transitions_test

using namespace transitions_test;

TEST(Transitions, SearchesAndNumbers) {
  const auto b = bytes_of("abcabc");
  EXPECT_EQ(find(b, "bc"), 1u);
  EXPECT_EQ(find(b, "bc", 2), 4u);
  // The buffer has 6 bytes: a start at its end and a start past it both give no match.
  EXPECT_EQ(find(b, "bc", 6), std::nullopt);
  EXPECT_EQ(find(b, "bc", 7), std::nullopt);
  EXPECT_EQ(rfind(b, "abc"), 3u);
  EXPECT_EQ(rfind(b, "x"), std::nullopt);
  EXPECT_EQ(int_after("/Root 1 0 R", "/Root"), 1u);
  // Reading stops at the first byte that is not a digit, so the slash of the next key ends the 42.
  EXPECT_EQ(int_after("/Size\n\t 42/Root", "/Size"), 42u);
  // The literal is in two pieces because a hex escape takes in every hex digit that follows it; in
  // one piece the 7 would become part of the escape.
  EXPECT_EQ(int_after("/Size\xC2\xA0" "7", "/Size"), 7u);  // no-break space is white space
  EXPECT_EQ(int_after("/Size x", "/Size"), std::nullopt);
  // The largest 64-bit value is still read. One more gives no number, where unchecked arithmetic
  // would wrap around to 0.
  EXPECT_EQ(int_after("/Size 18446744073709551615", "/Size"), UINT64_MAX);
  EXPECT_EQ(int_after("/Size 18446744073709551616", "/Size"), std::nullopt);
  EXPECT_EQ(int_after("nothing", "/Size"), std::nullopt);
}

TEST(Transitions, ObjectsFoundNewestFirst) {
  // The header of object 14 ends in "4 0 obj" and would pass for object 4 if the search did not
  // ask for a line feed before the number.
  const std::string f = "%PDF\n4 0 obj\n<<old>>\nendobj\n14 0 obj\n<<x>>\nendobj\n4 0 obj\n<<new>>\nendobj\n";
  const auto b = bytes_of(f);
  const auto body = object(b, 4);
  ASSERT_TRUE(body);
  // The span begins right after "obj" and stops before "endobj", so the line feeds on both sides
  // of the dictionary belong to it.
  EXPECT_EQ(f.substr(body->start, body->end - body->start), "\n<<new>>\n");
  EXPECT_EQ(object(b, 3), std::nullopt);
  EXPECT_EQ(object(bytes_of("%PDF\n4 0 obj\n<<>>\n"), 4), std::nullopt);  // no endobj
  EXPECT_EQ(object(bytes_of("%PDF\n4 0 obj\nendo"), 4), std::nullopt);    // fewer than 6 bytes after it

  // 4 is asked for twice and 99 does not exist. The map gets three keys, and 99 keeps an empty
  // value, which differs from the empty result of a refused request.
  const std::vector<std::uint64_t> wanted = {4, 14, 99, 4};
  const auto starts = object_starts(b, wanted);
  ASSERT_TRUE(starts);
  EXPECT_EQ(starts->size(), 3u);
  // Both lookups must agree on where an object's body starts, as add_page_entries uses the one and
  // the catalog lookup the other.
  EXPECT_EQ(starts->at(4), body->start);
  EXPECT_EQ(starts->at(14), f.find("14 0 obj") + 8);
  EXPECT_EQ(starts->at(99), std::nullopt);
  // A leading zero or a header on the file's first line does not count.
  const auto odd = object_starts(bytes_of("4 0 obj\n04 0 obj\n"), std::vector<std::uint64_t>{4});
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->at(4), std::nullopt);

  // The numbers all differ because the limit counts distinct ones. One more than kMaxWanted is
  // refused as a whole, and dropping the last makes the same request pass.
  std::vector<std::uint64_t> many(kMaxWanted + 1);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = i;
  EXPECT_EQ(object_starts(b, many), std::nullopt);
  many.pop_back();
  EXPECT_TRUE(object_starts(b, many));
}

TEST(Transitions, PageEntriesByteExact) {
  const std::string f = small_file();
  // Entries go by page position, so the two absent ones leave objects 3 and 5 alone and the third
  // edits object 7.
  const std::vector<std::optional<std::string>> entries = {std::nullopt, std::nullopt, "/Dur 2.00"};
  const std::string out = text_of(add_page_entries(bytes_of(f), entries));
  ASSERT_EQ(out.substr(0, f.size()), f);
  // The input is 372 bytes and the new object 52, so the new section starts at 424.
  const std::size_t xref = f.size() + std::string("7 0 obj\n<</Type/Page/Parent 2 0 R/Dur 2.00>>\nendobj\n").size();
  // The input ends in a line feed, so object 7 starts at exactly f.size() and its entry reads
  // 0000000372. Ten digits plus the ten bytes after them make the fixed 20-byte entry. The first
  // "xref" in the input gives /Prev 267.
  EXPECT_EQ(tail_after(out, f.size()),
            "7 0 obj\n<</Type/Page/Parent 2 0 R/Dur 2.00>>\nendobj\n"
            "xref\n7 1\n" +
                std::string(10 - std::to_string(f.size()).size(), '0') + std::to_string(f.size()) + " 00000 n\r\n" +
                "trailer\n<</Size 10/Root 1 0 R/Info 9 0 R/ID[<AA><BB>]/Prev " + std::to_string(f.find("xref\n")) +
                ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

TEST(Transitions, PageEntryCases) {
  const std::string f = small_file("");
  const auto b = bytes_of(f);
  using Entries = std::vector<std::optional<std::string>>;

  // Only absent entries, or none: the input unchanged, even without a trailer.
  EXPECT_EQ(text_of(add_page_entries(bytes_of("junk"), Entries{std::nullopt})), "junk");
  EXPECT_EQ(text_of(add_page_entries(bytes_of("junk"), Entries{})), "junk");

  // Without /Info and /ID, "/Prev" follows the root reference directly.
  const std::string one = text_of(add_page_entries(b, Entries{"/A 1"}));
  EXPECT_NE(one.find("<</Size 10/Root 1 0 R/Prev "), std::string::npos);
  EXPECT_NE(one.find("3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]/A 1>>\nendobj\n"), std::string::npos);

  // Surplus entries are ignored; "/Type /Page" counts as a page.
  const std::string surplus = text_of(add_page_entries(b, Entries{std::nullopt, "/B 2", std::nullopt, "/C 3"}));
  // Four entries meet three pages, so the fourth is never looked at. The section opens with "5 1",
  // one object starting at number 5.
  EXPECT_NE(surplus.find("5 0 obj\n<</Type /Page/Parent 2 0 R/B 2>>\nendobj\nxref\n5 1\n"), std::string::npos);
  EXPECT_EQ(surplus.find("/C 3"), std::string::npos);

  // A file not ending in LF gets one before the object; an entry line for offset 1234 is 20 bytes.
  std::string cut = f;
  cut.pop_back();
  const std::string lf = text_of(add_page_entries(bytes_of(cut), Entries{"/A 1"}));
  // The input lost its last line feed, so the output can begin with the whole of f only if that
  // byte was put back.
  EXPECT_EQ(lf.substr(0, f.size()), f);

  // Two updates in a row: the second chains to the first and edits the page as it left it.
  const auto first = add_page_entries(b, Entries{"/A 1"});
  ASSERT_TRUE(first);
  const std::string first_text = text_of(first);
  // The line feed in the pattern keeps the match off the end of "startxref"; adding 1 steps over
  // it to the offset of xref itself.
  const std::size_t first_xref = first_text.rfind("\nxref\n") + 1;
  const std::string second = text_of(add_page_entries(*first, Entries{"/B 2"}));
  EXPECT_NE(second.find("/Prev " + std::to_string(first_xref) + ">>"), std::string::npos);
  EXPECT_NE(second.find("3 0 obj\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]/A 1/B 2>>\nendobj\n"),
            std::string::npos);

  // An /ID that is not an array of hex strings is left out of the new trailer rather than copied.
  const std::string odd_id = small_file("/ID[R/Prev 5>>]");
  const std::string dropped = text_of(add_page_entries(bytes_of(odd_id), Entries{"/A 1"}));
  EXPECT_NE(dropped.rfind("<</Size 10/Root 1 0 R/Prev "), std::string::npos);
  // The search starts behind the copied input, whose own trailer still contains the /ID.
  EXPECT_EQ(dropped.find("/ID", odd_id.size()), std::string::npos);

  // Files of other shapes.
  std::string not_page = f;
  // Each replacement has the length of what it replaces, so no byte moves and each file differs
  // from f in one place only.
  not_page.replace(not_page.find("/Type/Page/Parent"), 10, "/Type/Xxxx");
  std::string stream_xref = f;
  stream_xref.replace(stream_xref.find("trailer"), 7, "xxxxxxx");
  std::string no_kids = f;
  no_kids.replace(no_kids.find("/Kids"), 5, "/Kide");
  std::string no_pages = f;
  // The 2 in the pattern leads to the catalog's reference. "/Pages" alone would first match the
  // type of the page tree, which is written earlier in the file.
  no_pages.replace(no_pages.find("/Pages 2"), 6, "/Pagex");
  std::string bad_prev = f;
  // "startxref" and its line feed are 10 bytes, so this changes the first digit of the offset: 267
  // becomes 967, past the end of the 348-byte file.
  bad_prev.replace(bad_prev.find("startxref\n") + 10, 1, "9");
  for (const std::string& bad : {not_page, stream_xref, no_kids, no_pages, bad_prev, std::string("%PDF")}) {
    EXPECT_EQ(add_page_entries(bytes_of(bad), Entries{"/A 1"}), std::nullopt) << bad;
  }
}

TEST(Transitions, PageDefinedTwiceAndManyPages) {
  // An earlier update redefined page 3: the later definition is the one edited.
  const std::string f = small_file("");
  const auto once = add_page_entries(bytes_of(f), std::vector<std::optional<std::string>>{"/A 1"});
  ASSERT_TRUE(once);
  const auto twice = add_page_entries(*once, std::vector<std::optional<std::string>>{"/Z 9"});
  // Both entries appear together only if the second call read the object that the first one
  // appended, since the original page 3 has no /A.
  EXPECT_NE(text_of(twice).find("/A 1/Z 9>>"), std::string::npos);

  // More pages than object_starts takes at once.
  const std::vector<std::uint8_t> big = writer_file(kMaxWanted + 10);
  // With an entry for every page, the lookup takes two batches: kMaxWanted objects and then the
  // remaining 10.
  std::vector<std::optional<std::string>> entries(kMaxWanted + 10, std::string("/Dur 1.00"));
  const auto out = add_page_entries(big, entries);
  ASSERT_TRUE(out);
  EXPECT_NE(qpdf_check(*out, "many").find(kClean), std::string::npos);
}

TEST(Transitions, CatalogEntries) {
  const std::string f = small_file();
  const std::string out = text_of(add_catalog_entries(bytes_of(f), "/PageMode/FullScreen/PageLayout/SinglePage"));
  ASSERT_EQ(out.substr(0, f.size()), f);
  // 96 bytes reach exactly to the end of "1 1" and its line feed: 79 for the object up to its
  // closing ">>", 8 for the endobj line with the line feed before it and 9 for the head of the
  // section.
  EXPECT_EQ(tail_after(out, f.size()).substr(0, 96),
            "1 0 obj\n<</Type/Catalog/Pages 2 0 R/PageMode/FullScreen/PageLayout/SinglePage>>\nendobj\nxref\n1 1\n");
  // Empty entries return the input before a trailer is looked for. The next call has something to
  // add, needs a trailer and so gives no result.
  EXPECT_EQ(text_of(add_catalog_entries(bytes_of("junk"), "")), "junk");
  EXPECT_EQ(add_catalog_entries(bytes_of("junk but long"), "/A 1"), std::nullopt);
}

TEST(Transitions, TransDict) {
  struct Case {
    TransitionKind kind;
    bool horizontal;
    double duration;
    const char* want;
  };
  // The flag picks /Dm for blinds and split and /M for box and split; zoomOut with true shows that
  // other kinds ignore it. The last rows cover durations: negative ones become 0, long ones 60,
  // and NaN and infinity 0.
  const Case cases[] = {
      {TransitionKind::blinds, true, 1.5, "/Trans<</Type/Trans/S/Blinds/Dm/H/D 1.50>>"},
      {TransitionKind::blinds, false, 1, "/Trans<</Type/Trans/S/Blinds/Dm/V/D 1.00>>"},
      {TransitionKind::box, true, 0.5, "/Trans<</Type/Trans/S/Box/M/I/D 0.50>>"},
      {TransitionKind::comb, false, 1, "/Trans<</Type/Trans/S/Glitter/Di 0/D 1.00>>"},
      {TransitionKind::cover, false, 1, "/Trans<</Type/Trans/S/Cover/Di 0/D 1.00>>"},
      {TransitionKind::dissolve, false, 1, "/Trans<</Type/Trans/S/Dissolve/D 1.00>>"},
      {TransitionKind::fade, false, 1, "/Trans<</Type/Trans/S/Fade/D 1.00>>"},
      {TransitionKind::push, false, 1, "/Trans<</Type/Trans/S/Push/Di 0/D 1.00>>"},
      {TransitionKind::split, false, 1, "/Trans<</Type/Trans/S/Split/Dm/V/M/O/D 1.00>>"},
      {TransitionKind::uncover, false, 1, "/Trans<</Type/Trans/S/Uncover/Di 0/D 1.00>>"},
      {TransitionKind::wipe, false, 1, "/Trans<</Type/Trans/S/Wipe/Di 0/D 1.00>>"},
      {TransitionKind::zoomIn, false, 1, "/Trans<</Type/Trans/S/Fly/M/I/SS 0.01/D 1.00>>"},
      {TransitionKind::zoomOut, true, 1, "/Trans<</Type/Trans/S/Fly/M/O/SS 0.01/D 1.00>>"},
      {TransitionKind::fade, false, -2, "/Trans<</Type/Trans/S/Fade/D 0.00>>"},
      {TransitionKind::fade, false, 75, "/Trans<</Type/Trans/S/Fade/D 60.00>>"},
      {TransitionKind::fade, false, NAN, "/Trans<</Type/Trans/S/Fade/D 0.00>>"},
      {TransitionKind::fade, false, INFINITY, "/Trans<</Type/Trans/S/Fade/D 0.00>>"},
  };
  for (const Case& c : cases) {
    // PageTransition takes the duration before the direction, the reverse of the order in Case.
    EXPECT_EQ(trans_dict({c.kind, c.duration, c.horizontal}), c.want) << c.want;
  }
}

TEST(Transitions, WriterFilesStayValid) {
  const std::vector<std::uint8_t> file = writer_file(3);
  const auto pages = page_objects(file);
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->size(), 3u);
  EXPECT_EQ(first_page_ref(file), pages->front());
  // With no flag set there is nothing to change, and the result equals the input byte for byte,
  // without an empty update at its end.
  EXPECT_EQ(add_blend_space(file, {false, false, false}, true), file);
  EXPECT_EQ(add_transitions(file, std::vector<std::optional<PageTransition>>(3)), file);

  // The export's post-steps in their order, each checked by qpdf.
  auto step = add_blend_space(file, {true, false, true}, true);
  // Flags go by page position: the first and third page get a blend group and the second does not.
  ASSERT_TRUE(step);
  EXPECT_NE(qpdf_check(*step, "blend").find(kClean), std::string::npos);
  // The page number is read from the same bytes that are updated. Updates redefine objects under
  // their old numbers, so the reference still holds after the later steps.
  step = add_catalog_entries(*step, "/PageMode/FullScreen/PageLayout/OneColumn/OpenAction[" +
                                        std::to_string(*first_page_ref(*step)) + " 0 R/Fit]");
  ASSERT_TRUE(step);
  EXPECT_NE(qpdf_check(*step, "catalog").find(kClean), std::string::npos);
  step = add_page_entries(*step, std::vector<std::optional<std::string>>(3, std::string("/Dur 2.50")));
  ASSERT_TRUE(step);
  EXPECT_NE(qpdf_check(*step, "dur").find(kClean), std::string::npos);
  // The middle page gets no transition although it received a /Dur one step before. The 75 seconds
  // of the last page are written as 60.00.
  step = add_transitions(*step, std::vector<std::optional<PageTransition>>{
                                    PageTransition{TransitionKind::split, 1.5, true}, std::nullopt,
                                    PageTransition{TransitionKind::zoomIn, 75, false}});
  ASSERT_TRUE(step);
  EXPECT_NE(qpdf_check(*step, "trans").find(kClean), std::string::npos);

  const auto path = test::temp_dir() / "chain.pdf";
  test::write_file(path, *step);
  const std::string json = test::run("qpdf --json --json-key=qpdf " + path.string());
  // The keys looked up here come from all four steps, so each later update must have kept what the
  // earlier ones wrote. "2.5" also matches if the number is printed with its trailing zero.
  EXPECT_NE(json.find("\"/Dur\": 2.5"), std::string::npos);
  EXPECT_NE(json.find("\"/S\": \"/Split\""), std::string::npos);
  EXPECT_NE(json.find("\"/SS\": 0.01"), std::string::npos);
  EXPECT_NE(json.find("\"/CS\": \"/DeviceCMYK\""), std::string::npos);
  EXPECT_NE(json.find("\"/PageMode\": \"/FullScreen\""), std::string::npos);
  EXPECT_NE(json.find("\"/OpenAction\""), std::string::npos);
}

TEST(Transitions, CutFilesGiveWholeUpdatesOrNone) {
  // Every prefix of a written file: no result, or a file qpdf reads without damage. Only the lengths
  // that keep a trailer need the check: shorter ones must give none.
  const std::vector<std::uint8_t> file = writer_file(2);
  const std::string text(file.begin(), file.end());
  // The last occurrence is the start of the only trailer keyword that matters here: a prefix of n
  // bytes with n at or below this offset holds none of it.
  const std::size_t trailer = text.rfind("trailer");
  const std::vector<std::optional<std::string>> entries = {std::string("/Dur 1.00"), std::string("/Dur 1.00")};
  // The prefixes run from the empty file to one byte short of the whole. The span only views the
  // first n bytes, so nothing is copied for a cut.
  for (std::size_t n = 0; n < file.size(); ++n) {
    const std::span<const std::uint8_t> cut(file.data(), n);
    const auto out = add_page_entries(cut, entries);
    const auto cat = add_catalog_entries(cut, "/PageMode/UseOutlines");
    if (n < trailer) {
      EXPECT_FALSE(out) << n;
      EXPECT_FALSE(cat) << n;
    } else if (out) {
      // From the trailer keyword on, a cut may give a result or none, so only a result that was
      // given goes to qpdf. The length in the message tells which cut failed.
      EXPECT_NE(qpdf_check(*out, "cut").find(kClean), std::string::npos) << n;
    }
  }
}

}  // namespace
}  // namespace qv::pdf
