// "file.exportPdf" run through Session::execute over the program's registry: the export table, the
// PDF options and page selections, the edits of the written file (blend space, viewer settings,
// timings, transitions), the preparation steps in order, and the output written to a path or handed
// back as Base64; every file checked by qpdf, read back by qpdf --json and pdfinfo.
#include "engine/export/commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <filesystem>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/json_write.hpp"
#include "compose/compose.hpp"
#include "compose/composed.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/registry.hpp"
#include "pdf/transitions.hpp"
#include "render/renderer.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace export_pdf_test {

using test::js;

// This process's own folder, removed at exit.
std::filesystem::path temp_dir() {
  // The function-local static below builds this once, on the first call, and its destructor runs
  // when the process exits, so the tests here share one folder and write into it by name.
  struct Dir {
    // The process id in the name keeps two test processes running at the same moment out of each
    // other's files.
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("qv_export_pdf_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      // The overload with an error code reports a failed removal without throwing; an exception
      // leaving a destructor at exit would end the process.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be handed to a shell command straight away. An existing file is truncated.
void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// Views the bytes as characters without copying them; the view lasts just for the call it is
// passed to.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// A file that cannot be read gives the same empty string as an empty file, so a caller that has to
// tell them apart needs a check of its own.
std::string read_bytes(const std::filesystem::path& path) { return test::read_file(path).value_or(""); }

// What a shell command writes to standard output and standard error.
std::string shell(const std::string& command) {
  std::string out;
  // The redirection is appended to the text, so in a chain such as `a && b` it binds to `b` alone.
  // The callers that chain commands put the one whose messages they need last.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  // The failure comes back as text, so a caller that compares the output with what it expects
  // fails and prints the reason.
  if (!pipe) return "cannot run: " + command;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  // The exit status is dropped: callers judge a command by what it printed, or by an `echo` that
  // runs only after success.
  return out;
}

// Takes the document by value: a test that needs it again afterwards passes a copy, others move it
// in. The added document is the one the tests then read through active_doc().
std::unique_ptr<Session> session_of(Document doc) {
  auto s = std::make_unique<Session>();
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Five pages, each its own spread, with a rectangle on each.
std::unique_ptr<Session> five_pages() { return session_of(test::pages_document(5)); }

// The result as compact JSON, or the error's text.
std::string run(Session& s, std::string_view params) {
  // Success and failure both come back as one string, so a test can compare a refusal with its
  // exact message, and an export that wrongly succeeds shows its JSON in the failure.
  const EngineResult<json::Value> r = s.execute("file.exportPdf", js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// The PDF of a Base64 result; empty when the export failed.
std::vector<std::uint8_t> pdf_of(Session& s, std::string_view params) {
  // Uses ADD_FAILURE because the fatal ASSERT macros need a function returning void. The test goes
  // on with an empty vector, which is why some callers assert that the PDF is not empty.
  const EngineResult<json::Value> r = s.execute("file.exportPdf", js(params));
  if (!r || !r->find("base64")) {
    ADD_FAILURE() << params << ": " << (r ? "no base64" : r.error().message());
    return {};
  }
  return base64::decode_lenient(*r->find("base64")->as_string());
}

// Copies byte for byte, zeros included, so the searches run over the binary streams of the PDF as
// well as its plain objects.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The search resumes one character after the start of a match, not after its end, so overlapping
// matches count: "aaa" holds "aa" twice.
std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Writes to a name in the shared folder and replaces a file of that name, so tests that keep a
// file for later steps need names of their own.
std::filesystem::path written(const std::vector<std::uint8_t>& bytes, std::string_view name) {
  const std::filesystem::path file = temp_dir() / name;
  write_bytes(file, bytes);
  return file;
}

// qpdf's verdict: empty when it finds nothing wrong.
std::string qpdf_problems(const std::filesystem::path& file) {
  // Both conditions are needed, the sentence that reports success and no warning anywhere.
  // Otherwise the whole output is returned, so a comparison with "" prints qpdf's complaint; a
  // missing qpdf ends up here too, as the shell's own message.
  const std::string out = shell("qpdf --check '" + file.string() + "'");
  if (out.find("No syntax or stream encoding errors found") != std::string::npos &&
      out.find("WARNING") == std::string::npos) {
    return {};
  }
  return out;
}

// The counter gives each call a new file, check_1.pdf, check_2.pdf and so on, so a file that
// failed is not overwritten by the next check.
std::string qpdf_problems(const std::vector<std::uint8_t>& bytes) {
  static int n = 0;
  return qpdf_problems(written(bytes, "check_" + std::to_string(++n) + ".pdf"));
}

// Spreads and items are held through shared pointers, so the spread and its first item are copied,
// changed and put back under new pointers. Another document that holds the old pointers stays as
// it was. The spread must have at least one item.
Document with_transparency(Document doc, std::size_t spread) {
  Spread s = *doc.spreads[spread];
  Item item = *s.items.front();
  item.opacity = 0.5f;
  s.items.front() = share(std::move(item));
  doc.spreads[spread] = share(std::move(s));
  return doc;
}

TEST(ExportTable, SixRecords) {
  const std::vector<CommandSpec> specs = cmd::exports::specs();
  // Fatal, because the loop below uses the same index into the two arrays of six names and labels.
  ASSERT_EQ(specs.size(), 6u);
  // The order counts: names, labels and records are compared position by position, and row 5, the
  // text export, is the one expected to be disabled.
  const std::string_view names[] = {"file.exportPdf",   "file.exportEpub", "file.exportFixedEpub",
                                    "file.printBooklet", "file.exportHtml", "file.exportText"};
  const std::string_view labels[] = {"Export PDF…",    "Export EPUB (Reflowable)…", "Export EPUB (Fixed Layout)…",
                                     "Print Booklet…", "Export HTML…",              "Export Text…"};
  auto s = five_pages();
  // A session without a document, for the reason that the disabled command gives further down.
  Session empty;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(specs[i].name, names[i]);
    EXPECT_EQ(specs[i].label, labels[i]);
    EXPECT_EQ(specs[i].menu, std::vector<std::string_view>{"File"});
    EXPECT_EQ(specs[i].shortcut, std::nullopt);
    EXPECT_TRUE(specs[i].recorded) << names[i];
    EXPECT_FALSE(specs[i].undoable) << names[i];
    const CommandInfo info = specs[i].info(*s);
    // "file.exportText" also needs a story in the selection.
    EXPECT_EQ(info.enabled, i != 5) << names[i];
  }
  // The reason in the command's info differs from the message of export_pdf when it is called
  // directly, "no active document"; another test pins that one.
  EXPECT_EQ(specs[0].info(empty).disabled_reason, std::string("no document open"));
  EXPECT_TRUE(specs[0].params.starts_with("{path?, pages?: \"1-3,5\" | [1,3] (1-based positions; default all), "));
  EXPECT_TRUE(specs[0].params.ends_with("title?, author?} → {path, bytes, pages, warnings} (no path: {base64, …})"));
  ASSERT_NE(find_command("file.exportPdf"), nullptr);
}

// The input counts pages from 1 and the result from 0, so "2-" on five pages gives 1, 2, 3, 4. The
// order asked for is kept. A text selection drops repeats, "5,1-3,2" giving 4, 0, 1, 2, while an
// array keeps them, [3, 1, 3] giving 2, 0, 2.
TEST(ExportPdfOptions, PagesOnFivePages) {
  // An empty `error` marks a row that must succeed. A selection that is present but empty, such as
  // [] or ",,", succeeds here with no pages; the export refuses it later.
  const struct {
    std::string_view params;
    std::vector<std::uint64_t> pages;  // 0-based
    // Just the end of the message; the loop puts the common prefix before it. Malformed text
    // ranges are quoted whole, whereas "1-9" is well formed and is refused at the first page past
    // the end, page 6 of 5.
    std::string_view error;
  } cases[] = {
      {R"({"pages": "2-"})", {1, 2, 3, 4}, ""},
      {R"({"pages": "-2"})", {0, 1}, ""},
      {R"({"pages": " ALL "})", {0, 1, 2, 3, 4}, ""},
      {R"({"pages": "5,1-3,2"})", {4, 0, 1, 2}, ""},
      {R"({"pages": "3,1-3"})", {2, 0, 1}, ""},
      {R"({"pages": [3, 1, 3]})", {2, 0, 2}, ""},
      {R"({"pages": 4})", {3}, ""},
      {R"({"pages": []})", {}, ""},
      {R"({"pages": ",,"})", {}, ""},
      {R"({"pages": "0-2"})", {}, "bad page range `0-2`"},
      {R"({"pages": "3-1"})", {}, "bad page range `3-1`"},
      {R"({"pages": "1-9"})", {}, "page 6 does not exist"},
      {R"({"pages": 0})", {}, "bad page 0"},
      {R"({"pages": -1})", {}, "bad page -1"},
      {R"({"pages": 1.5})", {}, "bad page 1.5"},
      {R"({"pages": 2.0})", {}, "bad page 2.0"},
      {R"({"pages": 6})", {}, "bad page 6"},
      {R"({"pages": [1, "2"]})", {}, "bad page \"2\""},
      {R"({"pages": [1, 2, 0]})", {}, "bad page 0"},
      {R"({"pages": true})", {}, "bad `pages`: true"},
      {R"({"pages": {"a": 1}})", {}, "bad `pages`: {\"a\":1}"},
      {R"({"pages": 18446744073709551616})", {}, "bad page 1.8446744073709552e+19"},
      {R"({"pages": "18446744073709551616"})", {}, "bad page range `18446744073709551616`"},
      // A bad `pages` is reported before a bad `standard`.
      {R"({"pages": "0", "standard": "x5"})", {}, "bad page range `0`"},
  };
  for (const auto& c : cases) {
    const auto o = cmd::exports::options(js(c.params), 5);
    // The second argument is the number of pages in the document, the limit that open ranges run
    // to and page numbers are checked against.
    if (!c.error.empty()) {
      ASSERT_FALSE(o) << c.params;
      EXPECT_EQ(o.error().message(), "invalid parameters for `file.exportPdf`: " + std::string(c.error)) << c.params;
      continue;
    }
    ASSERT_TRUE(o) << c.params << ": " << o.error().message();
    // Separate from the check above: the parse can succeed and still leave `pages` unset, which
    // means the whole document and not an empty selection.
    ASSERT_TRUE(o->pages) << c.params;
    EXPECT_EQ(*o->pages, c.pages) << c.params;
  }
  // Arguments that are no object at all count as no options given, as does a null `pages`. The
  // unset optional is what tells "all pages" from the empty list of the rows above.
  for (const std::string_view all : {R"({})", R"([1, 2])", R"("x")", R"({"pages": null})"}) {
    const auto o = cmd::exports::options(js(all), 5);
    ASSERT_TRUE(o) << all;
    EXPECT_FALSE(o->pages) << all;
    EXPECT_TRUE(o->compress_streams);
    EXPECT_FALSE(o->time);
  }
}

TEST(ExportPdfOptions, MarksStandardsAndFlags) {
  const auto marks = [](std::string_view params) { return cmd::exports::options(js(params), 5).value().marks; };
  const pdf::Marks all = marks(R"({"marks": true})");
  EXPECT_TRUE(all.crop && all.bleed && all.page_info);
  EXPECT_EQ(all.weight, 0.25);
  EXPECT_EQ(all.offset, 6.0);
  // The weight is the text "2", not a number, so it is passed over and the default of 0.25 stays.
  // Marks that the object does not name stay off.
  const pdf::Marks crop = marks(R"({"marks": {"crop": true, "weight": "2"}})");
  EXPECT_TRUE(crop.crop);
  EXPECT_FALSE(crop.bleed || crop.page_info);
  EXPECT_EQ(crop.weight, 0.25);
  EXPECT_EQ(crop.offset, 6.0);
  // A mark is turned on by the JSON value true alone, so the 1 given for `bleed` leaves it off. A
  // negative offset is taken as given.
  const pdf::Marks set = marks(R"({"marks": {"bleed": 1, "pageInfo": true, "weight": 1, "offset": -3.5}})");
  EXPECT_FALSE(set.crop || set.bleed);
  EXPECT_TRUE(set.page_info);
  EXPECT_EQ(set.weight, 1.0);
  EXPECT_EQ(set.offset, -3.5);
  // Anything but true or an object gives no marks, without an error.
  for (const std::string_view none : {R"({"marks": false})", R"({"marks": 1})", R"({"marks": "yes"})"}) {
    EXPECT_FALSE(marks(none).any()) << none;
  }

  // Long and short names lead to the same standard. An empty text or a value of another type means
  // none, while a text that is not a known name is an error, as the check after the loop shows.
  const struct {
    std::string_view params;
    pdf::Standard standard;
  } standards[] = {
      {R"({"standard": "PDF/X-4:2008"})", pdf::Standard::PdfX4}, {R"({"standard": "x4"})", pdf::Standard::PdfX4},
      {R"({"standard": "PDF/A-2b"})", pdf::Standard::PdfA2b},    {R"({"standard": "none"})", pdf::Standard::None},
      {R"({"standard": ""})", pdf::Standard::None},               {R"({"standard": 4})", pdf::Standard::None},
  };
  for (const auto& c : standards) {
    const auto o = cmd::exports::options(js(c.params), 5);
    ASSERT_TRUE(o) << c.params;
    EXPECT_EQ(o->standard, c.standard) << c.params;
  }
  EXPECT_EQ(cmd::exports::options(js(R"({"standard": "PDF/X-1a"})"), 5).error().message(),
            "invalid parameters for `file.exportPdf`: unknown standard `PDF/X-1a` (none, x4, a2b)");

  // One call mixes accepted and ignored values: 1 and "true" do not set a flag, and the number
  // given as `author` leaves it unset, yet the whole set of options is accepted.
  const auto o = cmd::exports::options(
      js(R"({"spreads": true, "bleed": 1, "compressImages": true, "tagged": "true", "media": true, "title": "T",
             "author": 7})"),
      5);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->spreads && o->compress_images && o->media);
  EXPECT_FALSE(o->bleed || o->tagged);
  EXPECT_EQ(o->title, "T");
  EXPECT_FALSE(o->author);
}

TEST(ExportPdfOptions, TooManyPagesAreRefusedBeforeAnythingIsBuilt) {
  // An array keeps its repeats, so a document of five pages can be asked for a million by naming
  // page 1 over and over. The text starts with one entry, hence the loop from 1.
  std::string big = R"({"pages": [1)";
  for (int i = 1; i < 1'000'000; ++i) big += ",1";
  big += "]}";
  const auto o = cmd::exports::options(js(big), 5);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().message(),
            "invalid parameters for `file.exportPdf`: too many pages selected (1000000; at most 100000)");
  // The cap itself is allowed.
  std::string cap = R"({"pages": [1)";
  // Starts at 1 because the text already holds the first entry, so the array ends up with exactly
  // kMaxSelectedPages entries and a comparison off by one in the limit would show.
  for (std::size_t i = 1; i < cmd::exports::kMaxSelectedPages; ++i) cap += ",1";
  cap += "]}";
  ASSERT_TRUE(cmd::exports::options(js(cap), 5));
}

// Arguments nested one level past what the JSON reader takes never reach the command; at the limit,
// a deep `pages` is refused with its own message and deep values of other keys count as not given,
// and the export runs.
TEST(ExportPdfOptions, ArgumentsAsDeepAsTheReaderTakes) {
  const json::ParseOptions limits;
  // Builds an object whose one value is 1 inside `levels` arrays: key "a" with 2 levels gives
  // {"a": [[1]]}.
  const auto nested = [](std::string_view key, std::size_t levels) {
    return "{\"" + std::string(key) + "\": " + std::string(levels, '[') + "1" + std::string(levels, ']') + "}";
  };
  // The arrays alone use up the whole depth, and the object around them is one level more, so the
  // reader refuses the text itself.
  EXPECT_EQ(json::parse(nested("pages", limits.max_depth)).error().message, "recursion limit exceeded");
  const std::size_t deepest = limits.max_depth - 1;  // the object around them is one level
  const auto pages = json::parse(nested("pages", deepest));
  ASSERT_TRUE(pages);
  // The outermost array is the page list, and its one entry is the remaining nesting. With 3
  // levels, [[[1]]] is a list whose entry [[1]] is the bad page, so the message quotes one level
  // less than was sent.
  const std::string inner = std::string(deepest - 1, '[') + "1" + std::string(deepest - 1, ']');
  EXPECT_EQ(cmd::exports::options(*pages, 5).error().message(),
            "invalid parameters for `file.exportPdf`: bad page " + inner);

  auto s = five_pages();
  // Kept as a pointer: the comparison at the end asks for the very same document object, which is
  // stricter than equal contents.
  const DocPtr before = s->active_doc()->document;
  const std::uint64_t revision = s->active_doc()->revision;
  EXPECT_EQ(run(*s, nested("pages", deepest)), "invalid parameters for `file.exportPdf`: bad page " + inner);
  // `flatten` stands apart because it refuses a value of a wrong type, while the other keys here
  // take an array as not given. For those the file is also checked, since the values reach the
  // code that edits the written PDF.
  for (const std::string_view key : {"title", "marks", "view", "pageLayout", "advanceSeconds", "flatten", "standard"}) {
    const auto params = json::parse(nested(key, deepest));
    ASSERT_TRUE(params) << key;
    const auto r = s->execute("file.exportPdf", *params);
    if (key == "flatten") {
      ASSERT_FALSE(r) << key;
      EXPECT_TRUE(r.error().message().starts_with("invalid parameters for `file.exportPdf`: ")) << r.error().message();
      continue;
    }
    ASSERT_TRUE(r) << key << ": " << r.error().message();
    EXPECT_EQ(qpdf_problems(base64::decode_lenient(*r->find("base64")->as_string())), "") << key;
  }
  EXPECT_EQ(s->active_doc()->document, before);
  EXPECT_EQ(s->active_doc()->revision, revision);
}

// Calls the argument readers directly, without an export, so each accepted and refused value can
// be pinned to the entry text or number it leads to.
TEST(ExportPdfArguments, FlattenViewerAndTiming) {
  const struct {
    std::string_view params;
    // Empty means two things, told apart by `ok`: with true no flattening was asked for, with
    // false the value was refused.
    std::optional<double> ppi;
    bool ok;
  } flattens[] = {
      {R"({"flatten": 35})", std::nullopt, false},   {R"({"flatten": 1201})", std::nullopt, false},
      {R"({"flatten": 36})", 36, true},              {R"({"flatten": 1200})", 1200, true},
      {R"({"flatten": 72.5})", 72.5, true},          {R"({"flatten": "HIGH"})", std::nullopt, false},
      {R"({"flatten": false})", std::nullopt, true}, {R"({"flatten": null})", std::nullopt, true},
      {R"({"flatten": true})", 300, true},           {R"({"flatten": "high"})", 300, true},
      {R"({"flatten": "medium"})", 150, true},       {R"({"flatten": "low"})", 72, true},
      {R"({"flatten": [300]})", std::nullopt, false}, {R"({})", std::nullopt, true},
  };
  for (const auto& c : flattens) {
    // The result wraps an optional, so there are three outcomes: an error, success without a
    // resolution, and success with one. Both limits, 36 and 1200, belong to the range, and the
    // names are matched with their case: "high" gives 300 but "HIGH" is refused.
    const auto ppi = cmd::exports::flatten_ppi(js(c.params));
    ASSERT_EQ(ppi.has_value(), c.ok) << c.params;
    if (c.ok) {
      EXPECT_EQ(*ppi, c.ppi) << c.params;
    } else {
      EXPECT_EQ(ppi.error().message(), "invalid parameters for `file.exportPdf`: `flatten`: high|medium|low or 36–1200 ppi");
    }
  }

  // Folds the result into one string, the page mode and layout before the bar and the opening view
  // after it, with "-" where no view was set. Errors come back as their message.
  const auto viewer = [](std::string_view params) {
    const auto v = cmd::exports::viewer_entries(js(params));
    if (!v) return v.error().message();
    return v->page_mode_and_layout + "|" + v->open_destination.value_or("-");
  };
  // Full screen wins over the bookmarks panel when both are on. In the next line fullScreen is 1,
  // which does not count as true, so the panel's mode is used.
  EXPECT_EQ(viewer(R"({"fullScreen": true, "bookmarksPanel": true})"), "/PageMode/FullScreen|-");
  EXPECT_EQ(viewer(R"({"fullScreen": 1, "bookmarksPanel": true})"), "/PageMode/UseOutlines|-");
  EXPECT_EQ(viewer(R"({"view": "actual", "pageLayout": "twoUpCover"})"), "/PageLayout/TwoPageRight|/XYZ null null 1");
  EXPECT_EQ(viewer(R"({"pageLayout": "twoUpContinuous", "view": "fitWidth"})"), "/PageLayout/TwoColumnRight|/FitH null");
  // Values that are not text are ignored for both keys, which leaves nothing before the bar and no
  // view after it. Text that matches no name is an error instead, and "Single" fails by its
  // capital letter.
  EXPECT_EQ(viewer(R"({"pageLayout": 3, "view": false})"), "|-");
  EXPECT_EQ(viewer(R"({"pageLayout": "Single"})"), "invalid parameters for `file.exportPdf`: unknown pageLayout `Single`");
  EXPECT_EQ(viewer(R"({"view": "fit"})"),
            "invalid parameters for `file.exportPdf`: unknown view `fit` (fitPage, fitWidth, actual)");

  // Zero, a negative time and a value that is not a number give no entry at all, so such pages do
  // not advance by themselves.
  EXPECT_EQ(cmd::exports::duration_entry(0), std::nullopt);
  EXPECT_EQ(cmd::exports::duration_entry(-1), std::nullopt);
  EXPECT_EQ(cmd::exports::duration_entry(std::nan("")), std::nullopt);
  EXPECT_EQ(cmd::exports::duration_entry(2.5), "/Dur 2.50");
  EXPECT_EQ(cmd::exports::duration_entry(3), "/Dur 3.00");
  // Times are capped at a million seconds; printed with two decimals, 1e300 would otherwise run to
  // some three hundred digits.
  EXPECT_EQ(cmd::exports::duration_entry(1e300), "/Dur 1000000.00");
}

TEST(ExportPdf, ResultsWithAndWithoutPathChangeNothing) {
  auto s = five_pages();
  const DocPtr before = s->active_doc()->document;
  const std::uint64_t revision = s->active_doc()->revision;
  // The path is a number, not text, so it counts as not given and the result carries the file as
  // Base64. "2-3" gives the page count of 2 checked below.
  const json::Value r = s->execute("file.exportPdf", js(R"({"pages": "2-3", "path": 5})")).value();
  ASSERT_TRUE(r.find("base64"));
  EXPECT_FALSE(r.find("path"));
  EXPECT_EQ(*r.find("pages"), json::Value(2u));
  EXPECT_EQ(*r.find("warnings"), json::Value(json::Array{}));
  const std::vector<std::uint8_t> pdf = base64::decode_lenient(*r.find("base64")->as_string());
  // `bytes` is the size of the PDF itself, not of its Base64 text, which is about a third longer.
  EXPECT_EQ(*r.find("bytes"), json::Value(static_cast<std::uint64_t>(pdf.size())));
  EXPECT_EQ(qpdf_problems(pdf), "");
  EXPECT_TRUE(s->execute("file.exportPdf", js(R"({"path": true})")).value().find("base64"));

  // No undo step, no change, logged.
  EXPECT_EQ(s->active_doc()->document, before);
  // The revision is checked as well as the pointer, so an edit that was made and then taken back
  // would still be noticed.
  EXPECT_EQ(s->active_doc()->revision, revision);
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
  EXPECT_FALSE(s->active_doc()->dirty());
  ASSERT_NE(s->command_log.last(), nullptr);
  EXPECT_EQ(s->command_log.last()->name, "file.exportPdf");

  // A selection with no pages passes the reading of the options and is refused by the export,
  // hence a message without the "invalid parameters" prefix.
  EXPECT_EQ(run(*s, R"({"pages": []})"), "nothing to export (no pages selected)");
  EXPECT_EQ(run(*s, R"({"pages": " , "})"), "nothing to export (no pages selected)");
  Session none;
  // Calls the function directly and not through execute, so the answer comes from its own check
  // for a document.
  EXPECT_EQ(cmd::exports::export_pdf(none, js("{}")).error().message(), "no active document");
}

TEST(ExportPdf, WrittenFileEqualsTheBase64OneAndReadsBack) {
  auto s = five_pages();
  const std::filesystem::path file = temp_dir() / "export.pdf";
  // The path goes into the JSON text unescaped, so it must hold no quote or backslash. Page 3 is
  // asked for twice, to be written twice.
  const std::string params = R"({"pages": [3, 1, 3], "path": ")" + file.string() + R"("})";
  // The creation date is the clock's second: retry should the two runs straddle one.
  std::string b64;
  // A pass through the loop makes both exports anew, so one that fell across a change of second is
  // replaced by a fresh pair. Three misses in a row leave `b64` empty, and the test fails below.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const json::Value r = s->execute("file.exportPdf", js(params)).value();
    EXPECT_EQ(*r.find("path"), json::Value(file.string()));
    EXPECT_FALSE(r.find("base64"));
    EXPECT_EQ(*r.find("bytes"), json::Value(static_cast<std::uint64_t>(std::filesystem::file_size(file))));
    const json::Value r64 = s->execute("file.exportPdf", js(R"({"pages": [3, 1, 3]})")).value();
    write_bytes(temp_dir() / "export.b64", std::string(*r64.find("base64")->as_string()));
    // The Base64 text is decoded by the system's tool, which keeps the program's own lenient
    // decoder out of the comparison. "same" is printed only when decoding and comparing both
    // succeed; otherwise the output holds a message and the attempt counts as failed.
    if (shell("base64 -d '" + (temp_dir() / "export.b64").string() + "' > '" +
                  (temp_dir() / "export_b64.pdf").string() + "' && cmp '" + file.string() + "' '" +
                  (temp_dir() / "export_b64.pdf").string() + "' && echo same") == "same\n") {
      // Holds the bytes of the written file, not Base64 text; being filled is the sign that the
      // two exports were equal.
      b64 = read_bytes(file);
      break;
    }
  }
  ASSERT_FALSE(b64.empty()) << "the written file and the Base64 result differ";
  EXPECT_EQ(qpdf_problems(file), "");
  // Three pages from a selection of two different ones: the repeated page 3 is really there a
  // second time. The blanks are part of pdfinfo's column layout.
  EXPECT_NE(shell("pdfinfo '" + file.string() + "'").find("Pages:           3\n"), std::string::npos);
}

TEST(ExportPdf, WriteFailuresLeaveNothing) {
  auto s = five_pages();
  // The folder in between does not exist either. The export must report that and must not create
  // it, which the check on the parent path confirms.
  const std::filesystem::path missing = temp_dir() / "missing" / "x.pdf";
  EXPECT_EQ(run(*s, R"({"path": ")" + missing.string() + R"("})"), missing.string() + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

  // A FIFO would block the engine until someone reads it: refused at once, left as it was.
  const std::filesystem::path fifo = temp_dir() / "fifo.pdf";
  // Fatal, because without the FIFO the export would write an ordinary file and succeed. Opening a
  // FIFO for writing normally waits for a reader, and this test has none.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const std::string error = run(*s, R"({"path": ")" + fifo.string() + R"("})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Just the path and the colon are pinned, not the reason after them.
  EXPECT_TRUE(error.starts_with(fifo.string() + ": ")) << error;
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // A writer error leaves an existing file as it was.
  const std::filesystem::path kept = temp_dir() / "kept.pdf";
  // The old contents are the evidence: had the output been opened for writing before the arguments
  // were checked, the file would be empty or hold part of a PDF.
  write_bytes(kept, std::string("old"));
  EXPECT_EQ(run(*s, R"({"pages": [], "path": ")" + kept.string() + R"("})"), "nothing to export (no pages selected)");
  EXPECT_EQ(read_bytes(kept), "old");
  EXPECT_EQ(run(*s, R"({"view": "fit", "path": ")" + kept.string() + R"("})"),
            "invalid parameters for `file.exportPdf`: unknown view `fit` (fitPage, fitWidth, actual)");
  EXPECT_EQ(read_bytes(kept), "old");
}

TEST(ExportPdf, ViewerSettingsTimingsAndTransitionsReadBack) {
  Document doc = test::pages_document(3);
  // Pages 1 and 3 get a transition and page 2 does not, so the count of two below shows that the
  // entry goes only where one is set.
  for (std::size_t i : {0u, 2u}) {
    Spread spread = *doc.spreads[i];
    spread.pages.front().transition = PageTransition{TransitionKind::fade, 1.5, false};
    doc.spreads[i] = share(std::move(spread));
  }
  auto s = session_of(std::move(doc));
  // Asks for full screen and the bookmarks panel together, so the file must carry the first and no
  // trace of the second.
  const std::vector<std::uint8_t> pdf =
      pdf_of(*s, R"({"fullScreen": true, "bookmarksPanel": true, "pageLayout": "twoUpCover", "view": "actual",
                    "advanceSeconds": 2.5})");
  const std::string text = text_of(pdf);
  // The object number of the first page differs from file to file, so it is read from the bytes
  // and built into the expected text of the opening action.
  const auto first = pdf::transitions::first_page_ref(pdf);
  ASSERT_TRUE(first);
  // Expects the three entries side by side in this order, as one insertion, with the action aimed
  // at the first page.
  EXPECT_NE(text.find("/PageMode/FullScreen/PageLayout/TwoPageRight/OpenAction[" + std::to_string(*first) +
                      " 0 R/XYZ null null 1]"),
            std::string::npos);
  EXPECT_EQ(count_of(text, "/UseOutlines"), 0u);
  EXPECT_NE(text.find("/Dur 2.50"), std::string::npos);
  EXPECT_EQ(count_of(text, "/Trans<<"), 2u);
  const std::filesystem::path file = written(pdf, "viewer.pdf");
  EXPECT_EQ(qpdf_problems(file), "");
  // Reads the same settings through qpdf's parser. The text search above would also find entries
  // that no object in force uses; qpdf lists the objects as a reader resolves them.
  const std::string json = shell("qpdf --json '" + file.string() + "'");
  EXPECT_NE(json.find(R"("/PageMode": "/FullScreen")"), std::string::npos);
  EXPECT_NE(json.find(R"("/PageLayout": "/TwoPageRight")"), std::string::npos);
  EXPECT_NE(json.find(R"("/OpenAction": [)"), std::string::npos);
  EXPECT_NE(json.find("\"" + std::to_string(*first) + " 0 R\",\n"), std::string::npos);
  // The time applies to the three pages, with a transition or without, and qpdf hands the number
  // back with both decimals as written.
  EXPECT_EQ(count_of(json, R"("/Dur": 2.50)"), 3u);
  EXPECT_NE(json.find(R"("/Trans": {)"), std::string::npos);

  // Nothing asked, nothing appended: one revision of the file.
  for (const std::string_view plain : {R"({"advanceSeconds": 0, "pages": "2"})", R"({"advanceSeconds": -1, "pages": "2"})",
                                       R"({"pages": "2", "pageLayout": null, "view": 1})"}) {
    // A file ends each of its revisions with an end marker, so an update appended to the export
    // would show as a second one. The selection of page 2 also leaves out both pages that have a
    // transition.
    const std::string t = text_of(pdf_of(*s, plain));
    EXPECT_EQ(count_of(t, "%%EOF"), 1u) << plain;
    EXPECT_EQ(count_of(t, "/Dur"), 0u) << plain;
  }

  // Hostile numbers and texts give valid files.
  const std::string title(64 * 1024, '\x01');
  // Built as an object and not from JSON text, which would need the control characters escaped.
  json::Object params;
  params.insert_or_assign("advanceSeconds", json::Value(1e300));
  params.insert_or_assign("title", json::Value(title + "\x07\x1b)(\\"));
  params.insert_or_assign("author", json::Value(std::string(64 * 1024, '\n')));
  const json::Value r = s->execute("file.exportPdf", json::Value(std::move(params))).value();
  const std::vector<std::uint8_t> hostile = base64::decode_lenient(*r.find("base64")->as_string());
  const std::filesystem::path hostile_file = written(hostile, "hostile.pdf");
  EXPECT_EQ(qpdf_problems(hostile_file), "");
  // The huge time arrives as the cap, on each of the three pages.
  EXPECT_EQ(count_of(shell("qpdf --json '" + hostile_file.string() + "'"), R"("/Dur": 1000000.00)"), 3u);
}

TEST(ExportPdf, BlendSpaceFollowsTheSettingUnlessAStandardDecides) {
  // Spread 1 is the second page; the other two stay opaque, so exactly one page group is expected.
  Document doc = with_transparency(test::pages_document(3), 1);
  // The first two rows show the document's setting carried into the file. The last two give the
  // setting that the standard contradicts: with "x4" an RGB document still gets CMYK, and with
  // "a2b" a CMYK document gets RGB.
  const struct {
    BlendSpace space;
    std::string_view params;
    std::string_view group;
  } cases[] = {
      {BlendSpace::cmyk, "{}", "/CS/DeviceCMYK"},
      {BlendSpace::rgb, "{}", "/CS/DeviceRGB"},
      {BlendSpace::rgb, R"({"standard": "x4"})", "/CS/DeviceCMYK"},
      {BlendSpace::cmyk, R"({"standard": "a2b"})", "/CS/DeviceRGB"},
  };
  for (const auto& c : cases) {
    // A copy for each row, so the setting of one row does not carry over to the next.
    Document d = doc;
    d.settings.blend_space = c.space;
    auto s = session_of(std::move(d));
    const std::vector<std::uint8_t> pdf = pdf_of(*s, c.params);
    const std::string text = text_of(pdf);
    // Only the second page, the one with transparency, gets a group (the item's own group follows
    // its bounding box, the page's the page's contents).
    const std::string group = " 0 R/Group<</Type/Group/S/Transparency" + std::string(c.group) + ">>";
    EXPECT_EQ(count_of(text, group), 1u) << c.params;
    const std::filesystem::path file = written(pdf, "blend.pdf");
    EXPECT_EQ(qpdf_problems(file), "") << c.params;
    const std::string json = shell("qpdf --json '" + file.string() + "'");
    // Cutting the first three characters turns "/CS/DeviceCMYK" into "/DeviceCMYK", since qpdf
    // prints the key and its value apart.
    EXPECT_NE(json.find("\"/CS\": \"" + std::string(c.group.substr(3)) + "\""), std::string::npos) << c.params;
  }

  // No transparency: no group, no update, no flattening note, even with `flatten`.
  auto plain = five_pages();
  // Asking for flattening is not enough for a note: with nothing transparent there are no regions,
  // and the list of warnings stays empty.
  const json::Value r = plain->execute("file.exportPdf", js(R"({"flatten": "low"})")).value();
  EXPECT_EQ(*r.find("warnings"), json::Value(json::Array{}));
  const std::string text = text_of(base64::decode_lenient(*r.find("base64")->as_string()));
  EXPECT_EQ(count_of(text, "%%EOF"), 1u);
  EXPECT_EQ(count_of(text, "/Group"), 0u);
}

// Records the order of the steps and what each was handed.
class FakePreparation final : public cmd::exports::Preparation {
 public:
  // One entry for each call, the step's name followed by the title of the document it was handed.
  // The title is what shows whether a step got the original or an earlier step's result.
  std::vector<std::string> calls;

  cmd::exports::Prepared flatten(const Document& doc, double ppi) override {
    calls.push_back("flatten " + std::to_string(static_cast<int>(ppi)) + " " + doc.title);
    // The new title marks this copy, so the entries of the later steps show that they received it.
    Document copy = doc;
    copy.title = "flattened";
    return {std::move(copy), 4, std::nullopt};
  }
  cmd::exports::Prepared rasterize_layered(const Document& doc) override {
    calls.push_back("layered " + doc.title);
    // Returns no document, which stands for "nothing replaced": the next step must go on with the
    // one from before. The count still has to reach the warnings.
    return {std::nullopt, 3, std::nullopt};
  }
  cmd::exports::Prepared rasterize_effects(const Document& doc) override {
    calls.push_back("effects " + doc.title);
    // Takes the transparent item away: the blend step then sees none.
    Document copy = doc;
    // Copies the spread before emptying it, as the document handed in may share it with the
    // session's own.
    Spread spread = *copy.spreads[0];
    spread.items.clear();
    copy.spreads[0] = share(std::move(spread));
    return {std::move(copy), 2, std::nullopt};
  }
};

TEST(ExportPdf, PreparationStepsRunInOrderOnACopy) {
  auto s = session_of(with_transparency(test::pages_document(2), 0));
  const DocPtr before = s->active_doc()->document;
  FakePreparation fake;
  // The same export with the preparation passed in, so the order and the handing over can be seen
  // without real rasterising.
  const json::Value r = cmd::exports::export_pdf_with(*s, js(R"({"flatten": 200})"), fake).value();
  // "effects flattened" is the telling entry: the middle step returned no document, so the last
  // one must still see the flattened copy and not the session's original.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"flatten 200 Untitled", "layered flattened", "effects flattened"}));
  // The counts 2, 3 and 4 come from the fake steps, and the notes stand in the reverse of the
  // order in which the steps ran.
  EXPECT_EQ(*r.find("warnings"),
            js(R"j(["2 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images",
                   "3 placed PDF(s) with hidden layers exported as images",
                   "transparency flattened: 4 region(s) rasterised"])j"));
  const std::string text = text_of(base64::decode_lenient(*r.find("base64")->as_string()));
  // The document started with a transparent item, and the last step took it away. No group in the
  // file therefore means the blend space is decided from the prepared document.
  EXPECT_EQ(count_of(text, "/Group"), 0u);
  // The file's title also comes from the prepared copy, while the session's document is the same
  // object as before.
  EXPECT_NE(text.find("/Title(flattened)"), std::string::npos);
  EXPECT_EQ(s->active_doc()->document, before);

  FakePreparation unflattened;
  // The result is not looked at; value() is there to fail the test if the export fails. False
  // skips the flattening step, and the other two still run, now on the original title.
  cmd::exports::export_pdf_with(*s, js(R"({"flatten": false})"), unflattened).value();
  EXPECT_EQ(unflattened.calls, (std::vector<std::string>{"layered Untitled", "effects Untitled"}));
}

TEST(ExportPdf, TheProgramsPreparationRastersWhatTheWriterCannotDraw) {
  Document doc = with_transparency(test::pages_document(3), 0);
  Spread spread = *doc.spreads[2];
  Item shadowed = *spread.items.front();
  // The third page gets a drop shadow and the first is half transparent, one object for each kind
  // of treatment.
  shadowed.effects.drop_shadow.on = true;
  spread.items.front() = share(std::move(shadowed));
  doc.spreads[2] = share(std::move(spread));
  auto s = session_of(std::move(doc));
  // Flattened, the shadowed item is already an image when the soft-effect step looks.
  EXPECT_EQ(*s->execute("file.exportPdf", js(R"({"flatten": "low"})")).value().find("warnings"),
            js(R"j(["transparency flattened: 2 region(s) rasterised"])j"));
  // Without flattening just the shadow becomes an image, hence a count of 1: plain opacity can be
  // written to the PDF as it is. Flattened, both pages count, which gives the 2 above.
  EXPECT_EQ(*s->execute("file.exportPdf", js("{}")).value().find("warnings"),
            js(R"j(["1 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images"])j"));
}

TEST(RasterizeWhere, ListsShownItemsWithSoftEffects) {
  Document doc = test::pages_document(2);
  // Applies a change to the first item of a spread by copying the spread and the item, changing
  // the copy and storing both under new pointers.
  const auto set = [&](std::size_t spread, const std::function<void(Item&)>& change) {
    Spread s = *doc.spreads[spread];
    Item item = *s.items.front();
    change(item);
    s.items.front() = share(std::move(item));
    doc.spreads[spread] = share(std::move(s));
  };
  // Opacity and a gradient feather are not soft effects in this sense, while a knockout is listed
  // although it is no effect. A hidden item is left out even with a bevel on.
  const struct {
    std::string_view name;
    std::function<void(Item&)> change;
    bool listed;
  } cases[] = {
      {"plain", [](Item&) {}, false},
      {"opacity", [](Item& i) { i.opacity = 0.2f; }, false},
      {"gradient feather", [](Item& i) { i.effects.gradient_feather.on = true; }, false},
      {"knockout", [](Item& i) { i.knockout = true; }, true},
      {"feather", [](Item& i) { i.effects.feather = 2; }, true},
      {"satin", [](Item& i) { i.effects.satin.on = true; }, true},
      {"directional feather", [](Item& i) { i.effects.directional_feather.on = true; }, true},
      {"hidden bevel", [](Item& i) { i.effects.bevel.on = true; i.hidden = true; }, false},
  };
  // The first of the two calls puts a bare item with the same id, layer, shape and path in place
  // of the old one, so no effect from an earlier row is left when the row's own change is made.
  for (const auto& c : cases) {
    set(1, [](Item& i) { i = Item(i.id, i.layer, i.shape, i.path); });
    set(1, c.change);
    const auto listed = cmd::exports::rasterize_where(doc, cmd::exports::has_soft_effects);
    EXPECT_EQ(listed.size(), c.listed ? 1u : 0u) << c.name;
    // Repeats the size check because the expectation above does not stop the test, and reading the
    // first entry of an empty list is undefined.
    if (c.listed && listed.size() == 1) {
      // An entry pairs the spread's index, counted from 0, with the item's id. Just spread 1 is
      // changed, so its rectangle, 101, is what must be named.
      EXPECT_EQ(listed[0], (std::pair<std::size_t, ItemId>{1, ItemId{101}}));
    }
  }
}

// Debian's GPL-3 in a thread of two frames of two columns on two pages, its section headings kept
// with the paragraph after them.
struct KeptHeadings {
  Document doc;
  std::vector<std::string> headings;
};
// Builds the same document with and without the keeps, so the two layouts differ by that one
// setting. When the licence text is not installed it returns without headings, the sign for the
// test to skip.
KeptHeadings kept_headings(bool keep) {
  KeptHeadings out;
  const std::optional<std::string> raw = test::read_file("/usr/share/common-licenses/GPL-3");
  if (!raw) return out;
  // The text's paragraphs: its lines joined, a blank line ending a paragraph.
  std::string text, para;
  std::vector<std::string> paras;
  std::istringstream in(*raw);
  for (std::string line; std::getline(in, line);) {
    const std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) {
      // The clear() after the move matters: a moved-from string has no defined contents, and the
      // next paragraph is appended to it.
      if (!para.empty()) paras.push_back(std::move(para));
      para.clear();
      continue;
    }
    // Cuts blanks from both ends: in "  ab " the first character kept is at 2 and the last at 3,
    // so 3 - 2 + 1 = 2 characters are taken. A single space joins the lines of a paragraph.
    para += (para.empty() ? "" : " ") + line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
  }
  // The text may end without a blank line, and then the last paragraph is still waiting here.
  if (!para.empty()) paras.push_back(std::move(para));
  // One line break between paragraphs and none inside them, so the story's paragraph p is
  // paras[p]. The loop that sets the keeps relies on this.
  for (const std::string& p : paras) text += (text.empty() ? "" : "\n") + p;

  out.doc = test::pages_document(2, false);
  TextFrameOptions two;
  two.columns = 2;
  two.gutter = 18;
  // Puts one frame on each page, with ids 300 and 301, both showing story 400. The story names the
  // same two ids below, in the order in which the text runs through them.
  for (std::size_t i = 0; i < 2; ++i) {
    Spread s = *out.doc.spreads[i];
    Item frame(ItemId{300 + i}, LayerId{1}, Shape::rectangle, shapes::rectangle({54, 54, 558, 738}));
    frame.content = TextFrame{StoryId{400}, two};
    s.items.push_back(share(std::move(frame)));
    out.doc.spreads[i] = share(std::move(s));
  }
  ParaFormat format;
  format.chars.edit().size = 7.6;
  format.chars.edit().font_family = std::string("DejaVu Serif");
  format.chars.edit().font_style = std::string("Book");
  Story story = Story::with_text(StoryId{400}, text, format);
  story.frames = {ItemId{300}, ItemId{301}};
  // A section heading: "N. Title." with no other full stop.
  const auto is_heading = [](std::string_view p) {
    // The cast to unsigned char is required, because the character tests are undefined for the
    // negative values that bytes above 127 can have.
    std::size_t digits = 0;
    while (digits < p.size() && std::isdigit(static_cast<unsigned char>(p[digits]))) ++digits;
    // Traced for "1. Source Code.": one digit, then ". ", then a capital at index 2, and the next
    // full stop after the one at index 1 is at 14, the last of 15 characters. A numbered clause
    // with a second sentence has an earlier full stop and is refused. The length is tested before
    // index digits + 2 is read.
    return digits > 0 && p.substr(digits).starts_with(". ") && p.size() > digits + 2 &&
           std::isupper(static_cast<unsigned char>(p[digits + 2])) && p.ends_with('.') &&
           p.find('.', digits + 1) == p.size() - 1;
  };
  for (std::size_t p = 0; p < paras.size(); ++p) {
    if (!is_heading(paras[p])) continue;
    // Recorded whether or not the keep is set, so both versions are checked against the same
    // headings.
    out.headings.push_back(paras[p]);
    if (keep) story.paras[p].para.edit().keep_with_next = 1;
  }
  out.doc.stories.insert_or_assign(StoryId{400}, share(std::move(story)));
  // Lies above the ids given by hand, 300, 301 and 400, so an id handed out later does not meet
  // one of them.
  out.doc.next_id = 1000;
  out.doc.swatches = swatch::default_swatches();
  return out;
}

// The headings that end a column of the composition while text follows them.
std::vector<std::string> headings_ending_a_column(const Document& doc, const std::vector<std::string>& headings) {
  const compose::ComposedStory c = compose::compose_story(doc, StoryId{400});
  const std::string& text = doc.story(StoryId{400})->text;
  // The lines of both frames in one sequence, so the step from the first page to the second is
  // judged like the step between two columns.
  std::vector<const compose::Line*> lines;
  for (const compose::FrameText& f : c.frames)
    for (const compose::Line& l : f.lines) lines.push_back(&l);
  std::vector<std::string> out;
  // Stops before the last line: no text follows it, so a heading there would be no fault of the
  // layout. With fewer than two lines the loop does not run.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const compose::Line& l = *lines[i];
    const compose::Line& next = *lines[i + 1];
    const std::string shown = text.substr(l.start, l.end - l.start);
    // A change of column number ends a column. A baseline higher up than the last one does too,
    // which catches a move to another frame where the column number stays the same.
    const bool ends_column = next.column != l.column || next.baseline < l.baseline;
    // The line must be the first and the last of its paragraph, so a heading counts when it fits
    // on one line. Comparing just the start allows for further characters at the end of the line's
    // range.
    for (const std::string& h : headings)
      if (ends_column && l.first_in_para && l.last_in_para && shown.starts_with(h)) out.push_back(h);
  }
  return out;
}

TEST(ExportPdf, KeptHeadingsNeverEndAColumnAndPopplerAndMuPdfShowIt) {
  KeptHeadings loose = kept_headings(false);
  if (loose.headings.empty()) GTEST_SKIP() << "no GPL-3 text in /usr/share/common-licenses";
  // The text is set in Debian's DejaVu Serif, as the document's own font: the rest of this test
  // binary sets its text in faces without data, and so it goes on.
  const std::filesystem::path font_dir = temp_dir() / "kept_fonts";
  std::filesystem::create_directories(font_dir);
  std::error_code ec;
  // A failed copy is reported through `ec` and not thrown. The folder then has no face to load,
  // and the check on the number of faces skips the test.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", font_dir / "DejaVuSerif.ttf",
                             std::filesystem::copy_options::overwrite_existing, ec);
  const fonts::DocumentFonts loaded = fonts::FontDb::global().load_document_fonts(font_dir.string());
  if (loaded.faces == 0) GTEST_SKIP() << "no DejaVu Serif in /usr/share/fonts/truetype/dejavu";
  const fonts::FontScope scope(loaded.scope);
  loose.doc.font_scope = loaded.scope;
  // Without the keeps some headings stand at a column's foot, away from their text.
  EXPECT_FALSE(headings_ending_a_column(loose.doc, loose.headings).empty());
  KeptHeadings kept = kept_headings(true);
  // kept_headings builds a new document, so the font scope has to be set on this one as well;
  // otherwise the two layouts could be set in different faces.
  kept.doc.font_scope = loaded.scope;
  // Compared with an empty list rather than tested for being empty, so a failure prints the
  // headings concerned.
  EXPECT_EQ(headings_ending_a_column(kept.doc, kept.headings), std::vector<std::string>{});

  // The session gets a copy, as this document is rendered again further down for the comparison
  // with MuPDF.
  auto session = session_of(kept.doc);
  const std::vector<std::uint8_t> pdf = pdf_of(*session, "{}");
  ASSERT_FALSE(pdf.empty());
  const std::filesystem::path file = written(pdf, "kept_headings.pdf");
  EXPECT_EQ(qpdf_problems(file), "");

  // pdftotext's lines, by page and column (the left or right half of the page), top to bottom: no
  // heading is the last line of its column.
  const std::filesystem::path html = temp_dir() / "kept_headings.html";
  // pdftotext prints nothing when it succeeds, so any output is a failure and appears in the
  // message.
  ASSERT_EQ(shell("pdftotext -bbox-layout '" + file.string() + "' '" + html.string() + "'"), "");
  const std::string xhtml = read_bytes(html);
  struct Shown {
    int page;
    int column;
    double y;
    std::string text;
  };
  std::vector<Shown> shown;
  // Each <line xMin=".." yMin=".." ...> holds <word ...>text</word> elements.
  const auto number_after = [&](std::string_view body, std::string_view key) {
    const std::size_t k = body.find(key);
    return k == std::string_view::npos ? 0.0 : std::strtod(std::string(body.substr(k + key.size(), 16)).c_str(), nullptr);
  };
  // One below the first page, as the loop counts up before it uses the number; pages are numbered
  // from 0 here.
  int page = -1;
  for (std::size_t p = xhtml.find("<page"); p != std::string::npos; p = xhtml.find("<page", p + 1)) {
    ++page;
    // With no closing tag the search gives the largest possible value, and the minimum brings that
    // back to the end of the text. The inner loop needs a real limit to stay within its page.
    const std::size_t page_end = std::min(xhtml.find("</page>", p), xhtml.size());
    for (std::size_t l = xhtml.find("<line ", p); l < page_end; l = xhtml.find("<line ", l + 1)) {
      const std::size_t line_end = std::min(xhtml.find("</line>", l), page_end);
      const std::string_view line = std::string_view(xhtml).substr(l, line_end - l);
      std::string words;
      // Takes the text between the end of the opening tag and the closing tag, and joins the words
      // with single spaces so the result can be compared with a heading as a whole.
      for (std::size_t w = line.find("<word"); w != std::string_view::npos; w = line.find("<word", w + 1)) {
        const std::size_t open = line.find('>', w);
        const std::size_t close = line.find("</word>", open);
        if (open == std::string_view::npos || close == std::string_view::npos) break;
        words += (words.empty() ? "" : " ") + std::string(line.substr(open + 1, close - open - 1));
      }
      // 306 is the middle of the frame, (54 + 558) / 2, and so lies in the gap between its two
      // columns. The first xMin in the element is the line's own, ahead of those of its words.
      shown.push_back({page, number_after(line, "xMin=\"") < 306 ? 0 : 1, number_after(line, "yMin=\""), words});
    }
  }
  // Counted from 0, so 1 means two pages.
  ASSERT_EQ(page, 1);
  // pdftotext groups lines into blocks in its own order. Sorting by page, column and height puts
  // each line directly before the one that is printed under it.
  std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
    return std::tie(a.page, a.column, a.y) < std::tie(b.page, b.column, b.y);
  });
  std::size_t headings_seen = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (const std::string& h : kept.headings) {
      // The whole line has to match, so a reference to a heading inside running text is not
      // mistaken for it.
      if (shown[i].text != h) continue;
      ++headings_seen;
      const bool last = i + 1 == shown.size() || shown[i + 1].page != shown[i].page ||
                        shown[i + 1].column != shown[i].column;
      EXPECT_FALSE(last) << "\"" << h << "\" ends column " << shown[i].column << " of page " << shown[i].page + 1;
    }
  }
  // The loop above would also pass if no heading were recognised at all. This lower bound shows
  // that the lines read from the file really were matched.
  EXPECT_GE(headings_seen, 5u);

  // MuPDF draws each page as the page renderer does. Glyph edges at 72 dpi are smoothed differently
  // by every renderer (MuPDF and poppler differ in a quarter of the pixels by 2 %), so both images are
  // blurred by 2 pixels and compared at 8 %: a line of text out of place still counts in thousands
  // of pixels, as the layout without the keeps shows.
  // (MuPDF built without colour management says so, and draws all the same.)
  const std::string drawn =
      shell("mutool draw -q -r 72 -o '" + (temp_dir() / "kept_page%d.png").string() + "' '" + file.string() + "'");
  // mutool puts the page number, counted from 1, in place of %d, which gives kept_page1.png and
  // kept_page2.png. Just the word "error" is looked for, so warnings do not stop the test.
  ASSERT_EQ(drawn.find("error"), std::string::npos) << drawn;
  // Each picture is blurred once (`name`.blur.png beside it), all of them in one convert run, each
  // written as a run for it alone writes it: a run costs about as much to start as a blur.
  const auto differing = [](const std::string& a, const std::string& b) {
    // The metric AE is the number of pixels that differ by more than the given tolerance. compare
    // prints it to standard error, which shell() collects too.
    const std::string out = shell("compare -metric AE -fuzz 8% '" + a + ".blur.png' '" + b + ".blur.png' null:");
    return std::strtol(out.c_str(), nullptr, 10);
  };
  Renderer renderer;
  renderer.threads = 0;
  compose::cache::Cache cache;
  // Numbers its files from 1, as mutool does, so the pictures of a page can be paired by name. The
  // path is returned even if nothing was rendered.
  const auto rendered = [&](const Document& doc, std::uint64_t p, const std::string& name) {
    const std::optional<Rendered> ours = renderer.render_page(doc, cache, p, false, 1, RenderOptions{.print_only = true});
    const std::filesystem::path path = temp_dir() / (name + std::to_string(p + 1) + ".png");
    if (ours) write_bytes(path, ours->to_png());
    return path.string();
  };
  struct Page {
    std::string theirs, kept, loose;
  };
  std::vector<Page> pages;
  std::vector<std::string> pictures;
  for (std::uint64_t p = 0; p < 2; ++p) {
    // The reference is used before the next emplace_back, which may move the elements of the
    // vector.
    const Page& drawn_page = pages.emplace_back(Page{(temp_dir() / ("kept_page" + std::to_string(p + 1) + ".png")).string(),
                                               rendered(kept.doc, p, "kept_render"), rendered(loose.doc, p, "loose_render")});
    pictures.insert(pictures.end(), {drawn_page.theirs, drawn_page.kept, drawn_page.loose});
  }
  // For two pictures this builds: convert 'a' -blur 0x2 -write 'a.blur.png' +delete 'b' -blur 0x2
  // 'b.blur.png'. The +delete drops a finished picture, without which the next blur would apply to
  // it again. The last one is written as the command's normal output, so it has neither -write nor
  // +delete.
  std::string blurs = "convert";
  for (std::size_t i = 0; i < pictures.size(); ++i)
    blurs += " '" + pictures[i] + "' -blur 0x2 " + (i + 1 < pictures.size() ? "-write " : "") + "'" + pictures[i] +
             ".blur.png'" + (i + 1 < pictures.size() ? " +delete" : "");
  shell(blurs);
  long moved = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_LT(differing(pages[p].theirs, pages[p].kept), 500) << "page " << p + 1;
    // The same comparison with the layout that lacks the keeps, summed over both pages. It has to
    // come out large; otherwise the small count for the kept layout would prove nothing.
    moved += differing(pages[p].theirs, pages[p].loose);
  }
  EXPECT_GT(moved, 2000);
}

}  // namespace export_pdf_test
}  // namespace qv

namespace qv {
namespace export_pdf_test {

// A vertical Japanese page: kanji and kana upright, a Latin word and digits lying sideways, a
// tate-chu-yoko number, ruby, emphasis marks and an inline two-row note, exported and drawn by MuPDF
// as the page renderer draws it.
TEST(ExportPdf, VerticalJapaneseWithRubyKentenAndNotesDrawsAsThePageRenderer) {
  const std::filesystem::path font_dir = temp_dir() / "vertical_fonts";
  std::filesystem::create_directories(font_dir);
  std::error_code ec;
  std::filesystem::copy_file("/usr/share/fonts/truetype/bizud-mincho/BIZUDMincho-Regular.ttf",
                             font_dir / "BIZUDMincho-Regular.ttf", std::filesystem::copy_options::overwrite_existing, ec);
  const fonts::DocumentFonts loaded = fonts::FontDb::global().load_document_fonts(font_dir.string());
  // A failed assertion and not a skip: without this font the test does not count as passed.
  ASSERT_GT(loaded.faces, 0u) << "BIZ UDMincho (fonts-morisawa-bizud-mincho) is needed";
  const fonts::FontScope scope(loaded.scope);

  Document doc = test::pages_document(1, false);
  Spread s = *doc.spreads[0];
  Item frame(ItemId{300}, LayerId{1}, Shape::rectangle, shapes::rectangle({54, 54, 558, 400}));
  frame.content = TextFrame{StoryId{400}, TextFrameOptions{}};
  s.items.push_back(share(std::move(frame)));
  doc.spreads[0] = share(std::move(s));
  // A stretch of text with the one attribute it is to show. The pieces are used twice, to build
  // the text and then to build its character runs, so the two cannot drift apart.
  struct Part {
    std::string text;
    std::function<void(attrs::CharAttrs&)> set;
  };
  const std::vector<Part> parts = {
      {"縦書きの「文章」は、", [](attrs::CharAttrs&) {}},
      {"漢字", [](attrs::CharAttrs& a) { a.edit().ruby = std::string("かんじ"); }},
      {"と", [](attrs::CharAttrs&) {}},
      {"強調", [](attrs::CharAttrs& a) { a.edit().kenten = true; }},
      {"を含み、Latin の語と", [](attrs::CharAttrs&) {}},
      {"12", [](attrs::CharAttrs& a) { a.edit().tate_chu_yoko = true; }},
      {"月、", [](attrs::CharAttrs&) {}},
      {"割注は二行に分けて小さく組まれる", [](attrs::CharAttrs& a) { a.edit().warichu = true; }},
      {"ものである。ー", [](attrs::CharAttrs&) {}},
  };
  std::string text;
  for (const Part& p : parts) text += p.text;
  // Two paragraphs with the same contents, so there is enough text to fill several vertical lines.
  text += "\n" + text;
  ParaFormat format;
  format.chars.edit().size = 16;
  format.chars.edit().font_family = std::string("BIZ UDMincho");
  format.chars.edit().font_style = std::string("Regular");
  Story story = Story::with_text(StoryId{400}, text, format);
  // Replaces the single formatting made by with_text with one run for each part. The lengths of
  // the runs must add up to the length of the text, or the attributes would land on the wrong
  // characters.
  story.chars.clear();
  for (int copy = 0; copy < 2; ++copy) {
    for (const Part& p : parts) {
      CharFormat f;
      p.set(f.over);
      // Run lengths are counted in bytes of UTF-8, not in characters: the two kanji that carry the
      // ruby take 6.
      story.chars.push_back(CharRun(f, p.text.size()));
    }
    // One byte for the line break between the two copies, with plain formatting. No break follows
    // the second copy, so it gets no such run.
    if (copy == 0) story.chars.push_back(CharRun(CharFormat{}, 1));
  }
  story.frames = {ItemId{300}};
  story.vertical = true;
  doc.stories.insert_or_assign(StoryId{400}, share(std::move(story)));
  doc.next_id = 1000;
  doc.swatches = swatch::default_swatches();
  doc.font_scope = loaded.scope;

  // A copy goes to the session; the test renders this document itself below and also derives the
  // horizontal version from it.
  auto session = session_of(doc);
  const std::vector<std::uint8_t> pdf = pdf_of(*session, "{}");
  ASSERT_FALSE(pdf.empty());
  const std::filesystem::path file = written(pdf, "vertical.pdf");
  EXPECT_EQ(qpdf_problems(file), "");
  const std::string theirs = (temp_dir() / "vertical_mutool.png").string();
  const std::string drawn = shell("mutool draw -q -r 72 -o '" + theirs + "' '" + file.string() + "'");
  ASSERT_EQ(drawn.find("error"), std::string::npos) << drawn;

  Renderer renderer;
  renderer.threads = 0;
  compose::cache::Cache cache;
  const std::optional<Rendered> ours = renderer.render_page(doc, cache, 0, false, 1, RenderOptions{.print_only = true});
  ASSERT_TRUE(ours.has_value());
  const std::filesystem::path mine = temp_dir() / "vertical_render.png";
  write_bytes(mine, ours->to_png());
  // With this variable set to an existing folder, both pictures are copied there to be looked at,
  // since the temporary folder goes at exit. A failed copy is put in `ec` and does not fail the
  // test.
  if (const char* keep = std::getenv("QV_KEEP_VERTICAL_PNG")) {
    std::filesystem::copy_file(mine, std::filesystem::path(keep) / "vertical_render.png",
                               std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::copy_file(theirs, std::filesystem::path(keep) / "vertical_mutool.png",
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  // Glyph edges are smoothed differently by every renderer, most in the dense strokes of Mincho kanji
  // (unblurred, nearly every edge pixel differs by more than 2 %): as for the kept headings, both
  // images are blurred by 2 pixels and compared at 8 %. The same page set horizontally, or a glyph
  // turned the wrong way, counts in many thousands.
  const auto differing = [](const std::string& a, const std::string& b) {
    // Blurs both pictures and then compares them. The three commands are chained, and compare
    // comes last so that its count, printed to standard error, is the output that is collected.
    const std::string out = shell("convert '" + a + "' -blur 0x2 '" + a + ".blur.png' && convert '" + b +
                                  "' -blur 0x2 '" + b + ".blur.png' && compare -metric AE -fuzz 8% '" + a +
                                  ".blur.png' '" + b + ".blur.png' null:");
    return std::strtol(out.c_str(), nullptr, 10);
  };
  EXPECT_LT(differing(theirs, mine.string()), 1500);
  // Changes just the direction of the text. Rendered through the same cache, it must differ
  // clearly from MuPDF's vertical page; this shows that the limit of 1500 tells the two directions
  // apart.
  Document flat = doc;
  Story lying = *flat.story(StoryId{400});
  lying.vertical = false;
  flat.stories.insert_or_assign(StoryId{400}, share(std::move(lying)));
  const std::optional<Rendered> horizontal = renderer.render_page(flat, cache, 0, false, 1, RenderOptions{.print_only = true});
  ASSERT_TRUE(horizontal.has_value());
  const std::filesystem::path other = temp_dir() / "horizontal_render.png";
  write_bytes(other, horizontal->to_png());
  EXPECT_GT(differing(theirs, other.string()), 5000);
}


// A face that cannot be embedded (here: this binary's faces have no data, as a system font whose
// file has gone since it was catalogued) draws its text as outlines, and what it has no glyph for
// as its missing glyph's outline, or nothing: the characters are named, not lost unsaid.
TEST(ExportPdf, CharactersAFaceThatCannotBeEmbeddedLacksAreNamed) {
  // Works through the commands, a new document and then a text frame, and does not load a font of
  // its own as the two tests before it do.
  auto s = std::make_unique<Session>();
  ASSERT_TRUE(s->execute("file.new", js("{}")));
  ASSERT_TRUE(s->execute("frame.create",
                         js(R"({"rect": [50, 50, 300, 200], "content": "text", "text": "\u05E9\u05DC\u05D5\u05DD"})")));
  const json::Value r = s->execute("file.exportPdf", js("{}")).value();
  // The fallback "?" turns a list that cannot be written as text into a plain mismatch below.
  const std::string warnings = json::to_compact(*r.find("warnings")).value_or("?");
  // The four letters are listed by code point, U+05D5, U+05DC, U+05DD, U+05E9, and not in the
  // order in which the text has them, which starts with U+05E9. The expected text spells them as
  // UTF-8 bytes.
  EXPECT_NE(warnings.find("could not be embedded and has no glyph for 4 characters (\xD7\x95 \xD7\x9C \xD7\x9D \xD7\xA9): "
                          "drawn as the outline of its missing glyph, not as text"),
            std::string::npos)
      << warnings;
}

}  // namespace export_pdf_test
}  // namespace qv
