// Books: the book file, reading chapters, the batch that rewrites them, and the ten book commands run
// through Session::execute over the program's registry, with chapter files in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "geom/shapes.hpp"
#include "engine/book/commands.hpp"
#include "engine/file/bytes.hpp"
#include "file_fixture.hpp"
#include "pdf_read_fixture.hpp"
#include "layered_pdf_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using cmd::book::Book;
using cmd::book::ChapterBatch;

// A chapter of `pages` single pages, each with a text frame showing `text` (its page number).
Document chapter(std::size_t pages, std::string title = "Chapter", const std::string& text = "Page \xEE\x80\x80") {
  Document doc = test::pages_document(pages, false);
  doc.title = std::move(title);
  doc.swatches = swatch::default_swatches();  // the text's black among them
  for (std::size_t i = 0; i < pages; ++i) {
    // Items take ids from 1000 and stories from 2000, so page i of the chapter pairs item 1000+i
    // with story 2000+i: the third page has item 1002 and story 2002. Tests that add objects of
    // their own must keep clear of both runs.
    const std::uint64_t item = 1000 + i;
    const std::uint64_t story_id = 2000 + i;
    Item frame(ItemId{item}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 400, 200}));
    frame.content = TextFrame{StoryId{story_id}, TextFrameOptions{}};
    // The document holds its spreads shared, so the spread is copied, given its frame and put back
    // as a new shared object instead of being changed in place.
    Spread spread = *doc.spreads[i];
    spread.items.push_back(share(std::move(frame)));
    doc.spreads[i] = share(std::move(spread));
    // Set in Debian's DejaVu Serif, which a test puts in the chapters' "Document Fonts" folder: this
    // test binary carries no fonts of its own.
    ParaFormat format;
    format.chars.edit().font_family = std::string("DejaVu Serif");
    // "Book" is the name DejaVu Serif gives its regular style; it has nothing to do with the book
    // commands.
    format.chars.edit().font_style = std::string("Book");
    Story story = Story::with_text(StoryId{story_id}, text, format);  // U+E000: the current page number
    // Frame and story name each other by id: the frame's content holds the story id, and the story
    // lists the frame here. Both sides have to be set for the text to belong to the frame.
    story.frames.edit().push_back(ItemId{item});
    doc.stories.insert_or_assign(StoryId{story_id}, share(std::move(story)));
  }
  // The ids above were handed out by hand, so the document's own counter is moved past them. The
  // export test also uses 2900, which still lies below this.
  doc.next_id = 3000;
  return doc;
}

// The names of the files in `folder` that a book command leaves only while it runs.
std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The test is on the start of the name, so a chapter such as "a.quorvel" is not counted
    // although it contains the same letters. The prefix is kept short so that it catches any
    // leftover whose name begins this way.
    if (name.starts_with(".quorvel")) out.push_back(name);
  }
  return out;
}

// Fixture for the tests that need files and a session. Chapters are written to the scratch folder
// as native bytes, the commands run against session_, and results are checked by reading the files
// back. Each test has one book file, b.qvbook, so a second make_book in the same test replaces the
// first book.
class BookTest : public filetest::FileTest {
 protected:
  // Writes a native chapter file and gives its path.
  std::string write_chapter(const std::string& name, const Document& doc) {
    const fs::path p = dir_ / name;
    filetest::put(p, *cmd::file::to_bytes(doc));
    return p.string();
  }
  // Decodes the file's bytes directly and not through cmd::book::load, so checks on a rewritten
  // chapter do not lean on the loader that other tests examine. An unreadable file is recorded as
  // a failure with its path, and an empty document lets the test go on.
  Document read(const std::string& path) {
    auto doc = cmd::file::from_bytes(filetest::slurp(path));
    EXPECT_TRUE(doc) << path;
    return doc ? std::move(*doc) : Document();
  }
  std::string book_path() const { return (dir_ / "b.qvbook").string(); }
  // A book of these chapters, made and saved through the commands.
  void make_book(const std::vector<std::string>& chapters) {
    // A command without a result answers "null", and a refused one answers with its error text, so
    // comparing with "null" shows the error when it fails. An ASSERT here leaves this helper, not
    // the test that called it.
    ASSERT_EQ(run("book.new", "{\"path\": " + quoted(book_path()) + "}"), "null");
    for (const std::string& c : chapters) ASSERT_EQ(run("book.add", "{\"path\": " + quoted(c) + "}"), "null") << c;
  }
  // A book of these chapters written and opened as it stands, whether the chapters can be read or not.
  void set_book(const std::vector<std::string>& chapters) {
    // Goes round book.add, which refuses a chapter whose file is missing. The order is path,
    // chapters, style source; the source is the first chapter.
    const Book book{book_path(), chapters, 0};
    ASSERT_TRUE(cmd::book::save(book));
    // The session gets the same book that was just saved, so memory and file agree just as they do
    // after a command.
    session_.book = book;
  }
  std::string book_file() const { return test::read_file(book_path()).value_or("<missing>"); }
};

// ---- The book file ----

TEST(BookFile, WrittenForm) {
  // The written form is compared byte for byte: two spaces of indent, an empty list kept on one
  // line and no newline at the end.
  EXPECT_EQ(cmd::book::file_text(Book{"x", {}, 0}), "{\n  \"documents\": [],\n  \"styleSource\": 0\n}");
  EXPECT_EQ(cmd::book::file_text(Book{"x", {"a.quorvel", "dir/\"b\".quorvel"}, 1}),
            "{\n  \"documents\": [\n    \"a.quorvel\",\n    \"dir/\\\"b\\\".quorvel\"\n  ],\n  \"styleSource\": 1\n}");
  // The round trip uses values a stricter reader might reject: a chapter listed twice and a style
  // source of 7 in a book of three. The path is empty because parse_file is given text alone, and
  // the comparison covers the whole Book.
  const Book book{"", {"one", "two", "one"}, 7};
  const auto back = cmd::book::parse_file(cmd::book::file_text(book));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, book);
}

// The reader takes an object or an array of at most two values, chapters first and style source
// second. What is left out becomes an empty list or 0, and unknown keys are passed over. Repeated
// keys, text after the value and entries of the wrong type are errors.
TEST(BookFile, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::string> documents;
    std::uint64_t style_source;
  };
  // The style source must be a whole number that fits 64 unsigned bits: 18446744073709551615 is
  // the largest and passes, one more is refused, as are -1 and 1.5. It is not compared with the
  // number of chapters, so 7 with two chapters is accepted.
  const Case cases[] = {
      {"{}", true, {}, 0},
      {R"({"documents": ["a", "b"], "styleSource": 7, "other": [1]})", true, {"a", "b"}, 7},
      {R"([["a"], 1])", true, {"a"}, 1},
      {R"([["a"]])", true, {"a"}, 0},
      {"[]", true, {}, 0},
      {R"({"styleSource": 18446744073709551615})", true, {}, 18446744073709551615u},
      {R"({"documents": [], "documents": []})", false, {}, 0},
      {R"({"documents": []} x)", false, {}, 0},
      {R"({"styleSource": -1})", false, {}, 0},
      {R"({"styleSource": 1.5})", false, {}, 0},
      {R"({"styleSource": 18446744073709551616})", false, {}, 0},
      {R"({"documents": [1]})", false, {}, 0},
      {R"({"documents": "a"})", false, {}, 0},
      {R"([["a"], 1, 2])", false, {}, 0},
      {R"("book")", false, {}, 0},
      {"", false, {}, 0},
  };
  for (const Case& c : cases) {
    const auto book = cmd::book::parse_file(c.text);
    // This has to be an ASSERT, since the lines below use the parsed book or its error according
    // to what was expected.
    ASSERT_EQ(book.has_value(), c.ok) << c.text;
    if (!book) {
      EXPECT_FALSE(book.error().empty()) << c.text;
      continue;
    }
    EXPECT_EQ(book->documents, c.documents) << c.text;
    EXPECT_EQ(book->style_source, c.style_source) << c.text;
  }
}

// ---- Reading chapters ----

TEST_F(BookTest, LoadsNativeAndIdmlChaptersAndNamesThePathOnFailure) {
  const std::string native = write_chapter("one.quorvel", chapter(2, "One"));
  auto doc = cmd::book::load(session_, native);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->title, "One");
  EXPECT_EQ(qv::page_count(*doc), 2u);
  EXPECT_TRUE(session_.docs.empty()) << "a chapter is never opened in the session";

  install_idml();
  const fs::path idml = dir_ / "two.IDML";
  filetest::put(idml, filetest::idml_bytes());
  // The extension is matched without regard to case: ".IDML" reaches the importer just as ".idml"
  // does.
  doc = cmd::book::load(session_, idml.string());
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->title, "From IDML");
  // ".idml" followed by a further extension is a native document's name.
  const std::string native_named = write_chapter("three.idml.quorvel", chapter(1, "Three"));
  doc = cmd::book::load(session_, native_named);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->title, "Three");

  const std::string missing = (dir_ / "missing.quorvel").string();
  // An error from the system comes back as the chapter's path, a colon and the system's words,
  // which tells the user which of many chapters failed.
  EXPECT_EQ(cmd::book::load(session_, missing).error().message(), missing + ": No such file or directory");
  const fs::path damaged = dir_ / "damaged.quorvel";
  // The text begins with the two letters that open a ZIP file but is no archive. Just the path in
  // front of the message is checked below, leaving the decoder free to word the rest.
  filetest::put(damaged, std::string("PK not really"));
  const std::string text = cmd::book::load(session_, damaged.string()).error().message();
  EXPECT_TRUE(text.starts_with(damaged.string() + ": ")) << text;
  // A native document saved under a ".idml" name reads as it opens: as the native document it is.
  const std::string saved_as_idml = write_chapter("saved.idml", chapter(2, "Saved"));
  doc = cmd::book::load(session_, saved_as_idml);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->title, "Saved");
  EXPECT_EQ(qv::page_count(*doc), 2u);
  // Bytes that are neither a native document nor a package, under an ".idml" name, get the
  // importer's message. Together with the case above this shows that the contents are looked at as
  // well as the name.
  filetest::put(dir_ / "bad.idml", std::string("not a package"));
  EXPECT_EQ(cmd::book::load(session_, (dir_ / "bad.idml").string()).error().message(),
            (dir_ / "bad.idml").string() + ": not an IDML package: no mimetype");
}

// ---- The chapter rewrite batch ----

TEST_F(BookTest, BatchReplacesEveryChapterKeepingLinksAndPermissions) {
  const std::string a = write_chapter("a.quorvel", chapter(1, "A"));
  // The second chapter is reached through a link, while the mode is set on the file behind it. A
  // batch that renamed its copy onto the link itself would leave a plain file there and
  // real.quorvel with its old title.
  const fs::path real = dir_ / "real.quorvel";
  filetest::put(real, *cmd::file::to_bytes(chapter(1, "B")));
  ::chmod(real.c_str(), 0640);
  const fs::path link = dir_ / "b.quorvel";
  // The link's target is a bare file name, which is resolved from the folder the link is in.
  fs::create_symlink(real.filename(), link);

  // A batch is told how many chapters it will serve and which command it works for; the name
  // appears in its error messages. After that come one stage call per chapter and a single commit.
  auto batch = ChapterBatch::create(2, "book.paginate");
  ASSERT_TRUE(batch);
  ASSERT_TRUE(batch->stage(a, chapter(1, "A2")));
  ASSERT_TRUE(batch->stage(link.string(), chapter(1, "B2")));
  EXPECT_EQ(read(a).title, "A") << "nothing is replaced before the commit";
  // commit is called on an rvalue: the batch is used up by it, whether it succeeds or fails.
  ASSERT_TRUE(std::move(*batch).commit());

  EXPECT_EQ(read(a).title, "A2");
  EXPECT_EQ(read(link.string()).title, "B2");
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask leaves the nine rwx bits, so the comparison is with the 0640 set above; a copy made
  // with default permissions would show here.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(BookTest, BatchFailingInTheMiddleChangesNoChapterAndLeavesNothingBehind) {
  std::vector<std::string> chapters;
  for (const char* name : {"1.quorvel", "2.quorvel", "3.quorvel", "4.quorvel"}) {
    chapters.push_back(write_chapter(name, chapter(1, name)));
  }
  // Whole files are kept, not titles, so that a rewrite which happened to keep the title would
  // still be noticed.
  std::vector<std::vector<std::uint8_t>> before;
  for (const std::string& c : chapters) before.push_back(filetest::slurp(c));
  {
    // The batch lives in a block of its own so that its destructor runs before the checks below.
    // Dropping a batch without a commit is what removes its staged copies.
    auto batch = ChapterBatch::create(4, "book.paginate");
    ASSERT_TRUE(batch);
    ASSERT_TRUE(batch->stage(chapters[0], chapter(1, "new")));
    ASSERT_TRUE(batch->stage(chapters[1], chapter(1, "new")));
    // The third chapter's file is gone by the time it is staged.
    fs::remove(chapters[2]);
    // Staging needs the chapter's present file, so a chapter that has vanished is reported now,
    // while every original is still in place, and not in the middle of the commit.
    const auto failed = batch->stage(chapters[2], chapter(1, "new"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), chapters[2] + ": cannot stage changes: No such file or directory");
    EXPECT_EQ(temporaries(dir_).size(), 2u) << "the two staged copies wait beside their chapters";
  }  // dropped uncommitted
  EXPECT_TRUE(temporaries(dir_).empty());
  // The third chapter is left out of these comparisons because the test itself deleted it.
  EXPECT_EQ(filetest::slurp(chapters[0]), before[0]);
  EXPECT_EQ(filetest::slurp(chapters[1]), before[1]);
  EXPECT_EQ(filetest::slurp(chapters[3]), before[3]);
}

TEST_F(BookTest, BatchCommitNamesTheChaptersReplacedBeforeARenameFails) {
  std::vector<std::string> chapters;
  for (const char* name : {"1.quorvel", "2.quorvel", "3.quorvel"}) chapters.push_back(write_chapter(name, chapter(1, name)));
  const auto third = filetest::slurp(chapters[2]);
  auto batch = ChapterBatch::create(3, "book.syncStyles");
  ASSERT_TRUE(batch);
  // All three chapters are staged before the second one is disturbed, so the failure falls in the
  // commit and not in the staging.
  for (const std::string& c : chapters) ASSERT_TRUE(batch->stage(c, chapter(1, "new")));
  // A folder where the second chapter was: the rename onto it fails.
  fs::remove(chapters[1]);
  fs::create_directory(chapters[1]);
  // The commit replaces chapters in the order they were staged and stops at the first failure.
  // Here the first is already new, the second cannot be replaced and the third is not reached.
  const auto failed = std::move(*batch).commit();
  ASSERT_FALSE(failed);
  const std::string text = failed.error().message();
  EXPECT_TRUE(text.starts_with("book.syncStyles: failed to save chapter " + chapters[1] + ": ")) << text;
  // Replacements already made are not taken back, so the message lists them as a JSON array and
  // the user can tell which files are new. Here that is just the first chapter.
  EXPECT_TRUE(text.ends_with("; completed chapter paths: [\"" + chapters[0] + "\"]")) << text;
  EXPECT_EQ(read(chapters[0]).title, "new");
  EXPECT_EQ(filetest::slurp(chapters[2]), third);
  // The copies staged for the second and third chapters must go as well, although they were never
  // renamed into place.
  EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(BookTest, BatchServesAtMost4096Chapters) {
  // The limit is inclusive, and it is checked when the batch is created, before any chapter is
  // staged.
  EXPECT_TRUE(ChapterBatch::create(4096, "book.paginate"));
  EXPECT_EQ(ChapterBatch::create(4097, "book.paginate").error().message(),
            "invalid parameters for `book.paginate`: a book update supports at most 4096 chapters");
}

TEST_F(BookTest, WritableChapterRefusals) {
  const std::string ok = write_chapter("ok.quorvel", chapter(1));
  // The file holds native bytes, yet its name ends in ".IDML". Loading would read it as native,
  // but writing goes by the name and is refused.
  const std::string idml = write_chapter("native.IDML", chapter(1));
  fs::create_directory(dir_ / "folder.quorvel");
  const fs::path link = dir_ / "link.quorvel";
  const std::string open = write_chapter("open.quorvel", chapter(1));
  // The session has the chapter open under its real path while the book names it through a link.
  // The open check must recognise the same file under both, or the rewrite would change a document
  // the user is editing.
  fs::create_symlink(open, link);
  session_.add_document(DocState(chapter(1), fs::path(open)));
  const std::string missing = (dir_ / "missing.quorvel").string();
  struct Case {
    std::string path;
    std::string message;
  };
  const std::string p = "invalid parameters for `book.paginate`: ";
  // An empty message stands for a chapter that may be written. A missing file gets the plain
  // system error without the "invalid parameters" prefix, since the parameters were not at fault.
  const Case cases[] = {
      {ok, ""},
      {idml, p + "cannot change imported IDML chapter " + idml +
                 "; convert it to a native Vantrel Design document first"},
      {link.string(), p + "chapter " + link.string() + " is open; close it before updating the book"},
      {(dir_ / "folder.quorvel").string(), p + "chapter " + (dir_ / "folder.quorvel").string() + " is not a regular file"},
      {missing, missing + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const auto r = cmd::book::writable_chapter(session_.docs, c.path, "book.paginate");
    EXPECT_EQ(r ? std::string() : r.error().message(), c.message) << c.path;
  }
  EXPECT_TRUE(temporaries(dir_).empty());
}

// ---- The commands ----

TEST_F(BookTest, CommandsNeedAnOpenBook) {
  // The commands other than book.new and book.open need a book. They are run without parameters on
  // purpose: the answer must be that no book is open, even from book.add and book.remove, which
  // would otherwise complain of a missing `path` or `index`.
  for (const char* name : {"book.close", "book.add", "book.remove", "book.styleSource", "book.list", "book.paginate",
                           "book.syncStyles", "book.exportPdf"}) {
    EXPECT_EQ(run(name, "{}"), std::string("command `") + name + "` is not available right now: no book open");
  }
  EXPECT_EQ(run("book.new", "{}"), "invalid parameters for `book.new`: `path` required");
  // A path of the wrong type is treated like one left out and gets the same message.
  EXPECT_EQ(run("book.open", R"({"path": 3})"), "invalid parameters for `book.open`: `path` required");
  const std::string missing = (dir_ / "none.qvbook").string();
  EXPECT_EQ(run("book.open", "{\"path\": " + quoted(missing) + "}"), missing + ": No such file or directory");
  filetest::put(dir_ / "bad.qvbook", std::string(R"({"documents": 1})"));
  EXPECT_EQ(run("book.open", "{\"path\": " + quoted(dir_ / "bad.qvbook") + "}"),
            "invalid parameters for `book.open`: not a book: `documents` must be an array of strings");
  // An open that fails, whether in reading or in parsing, must not leave a book behind in the
  // session.
  EXPECT_FALSE(session_.book);
}

TEST_F(BookTest, NewOpenAddRemoveAndStyleSource) {
  const std::string a = write_chapter("a.quorvel", chapter(1)), b = write_chapter("b.quorvel", chapter(1)),
                    c = write_chapter("c.quorvel", chapter(1));
  // An existing file becomes an empty book.
  filetest::put(book_path(), std::string("old"));
  make_book({});
  EXPECT_EQ(book_file(), "{\n  \"documents\": [],\n  \"styleSource\": 0\n}");
  EXPECT_EQ(run("book.open", "{\"path\": " + quoted(book_path()) + "}"), R"({"documents":0})");

  // The list grows as [b], then [a, b], then [a, b, c]: a place past the end means the end. The -1
  // and 1.5 that follow are no usable places and also append, which gives a, b, c, c, c.
  EXPECT_EQ(run("book.add", "{\"path\": " + quoted(b) + "}"), "null");
  EXPECT_EQ(run("book.add", "{\"path\": " + quoted(a) + ", \"at\": 0}"), "null");
  EXPECT_EQ(run("book.add", "{\"path\": " + quoted(c) + ", \"at\": 99}"), "null");
  EXPECT_EQ(run("book.add", "{\"path\": " + quoted(c) + ", \"at\": -1}"), "null");
  EXPECT_EQ(run("book.add", "{\"path\": " + quoted(c) + ", \"at\": 1.5}"), "null");
  EXPECT_EQ(session_.book->documents, (std::vector<std::string>{a, b, c, c, c}));
  const std::string missing = (dir_ / "missing.quorvel").string();
  EXPECT_EQ(run("book.add", "{\"path\": " + quoted(missing) + "}"), missing + ": No such file or directory");
  // The chapter is checked before the list is changed, so a refused addition leaves the five
  // entries as they were.
  EXPECT_EQ(session_.book->documents.size(), 5u);

  // What is open is what the file holds.
  const Book held = *session_.book;
  // Closing and opening again replaces the session's copy with what the file holds, so the
  // comparison covers path, chapters and style source as saved.
  EXPECT_EQ(run("book.close", "{}"), "null");
  EXPECT_FALSE(session_.book);
  EXPECT_EQ(run("book.open", "{\"path\": " + quoted(book_path()) + "}"), R"({"documents":5})");
  EXPECT_EQ(*session_.book, held);

  EXPECT_EQ(run("book.remove", "{}"), "invalid parameters for `book.remove`: `index` required");
  // With five chapters the last index is 4, so 5 is the first one refused.
  EXPECT_EQ(run("book.remove", R"({"index": 5})"), "invalid parameters for `book.remove`: no document 5");
  // The two surplus entries for c are taken off from the end, which leaves a, b, c. Removing an
  // entry changes the book and not the chapter's file.
  EXPECT_EQ(run("book.remove", R"({"index": 4})"), "null");
  EXPECT_EQ(run("book.remove", R"({"index": 3})"), "null");
  EXPECT_TRUE(fs::exists(c)) << "the chapter file stays";

  // The style source follows its chapter through additions and removals around it; when it is
  // removed itself, the first chapter takes its place.
  const std::string d = write_chapter("d.quorvel", chapter(1));
  struct Case {
    std::uint64_t source;  // of a, b, c
    const char* change;
    std::string params;
    std::vector<std::string> documents;
    std::uint64_t after;
  };
  // The rule in these rows: adding at or before the source moves it up by one, so source 1 becomes
  // 2 when a chapter goes in at 1 but stays 1 when it goes in at 2. Removing before it moves it
  // down by one, removing behind it changes nothing, and removing the source itself gives 0.
  const Case cases[] = {
      {2, "book.remove", R"({"index": 2})", {a, b}, 0},       // the style source itself, the last one
      {1, "book.remove", R"({"index": 1})", {a, c}, 0},       // the style source itself
      {2, "book.remove", R"({"index": 0})", {b, c}, 1},       // in front of it: still c
      {1, "book.remove", R"({"index": 0})", {b, c}, 0},       // still b
      {1, "book.remove", R"({"index": 2})", {a, b}, 1},       // behind it
      {0, "book.add", "{\"path\": " + quoted(d) + ", \"at\": 0}", {d, a, b, c}, 1},
      {1, "book.add", "{\"path\": " + quoted(d) + ", \"at\": 1}", {a, d, b, c}, 2},
      {1, "book.add", "{\"path\": " + quoted(d) + ", \"at\": 2}", {a, b, d, c}, 1},
      {2, "book.add", "{\"path\": " + quoted(d) + "}", {a, b, c, d}, 2},
  };
  for (const Case& k : cases) {
    // The inner brackets join a literal to a std::string first. Without them the line would add
    // two character pointers, which does not compile.
    const std::string label = k.change + (" " + k.params) + " with source " + std::to_string(k.source);
    // Every row starts from a freshly saved a, b, c and sets its own source through the command,
    // so no row depends on the one before.
    ASSERT_TRUE(cmd::book::save(Book{book_path(), {a, b, c}, 0}));
    ASSERT_EQ(run("book.open", "{\"path\": " + quoted(book_path()) + "}"), R"({"documents":3})");
    ASSERT_EQ(run("book.styleSource", "{\"index\": " + std::to_string(k.source) + "}"), "null") << label;
    ASSERT_EQ(run(k.change, k.params), "null") << label;
    EXPECT_EQ(session_.book->documents, k.documents) << label;
    EXPECT_EQ(session_.book->style_source, k.after) << label;
    // The file is checked besides the session: a command that changed one and not the other would
    // pass the two lines above.
    EXPECT_EQ(cmd::book::parse_file(book_file())->style_source, k.after) << label;
  }
  // An index a saved book left out of range moves with nothing and falls back on removal.
  ASSERT_TRUE(cmd::book::save(Book{book_path(), {a, b, c}, 7}));
  ASSERT_EQ(run("book.open", "{\"path\": " + quoted(book_path()) + "}"), R"({"documents":3})");
  ASSERT_EQ(run("book.add", "{\"path\": " + quoted(d) + ", \"at\": 0}"), "null");
  // An addition at 0 would move a source within the list, but 7 names none of the three chapters
  // and stays 7. The removal that follows finds it still outside the list and resets it to 0.
  EXPECT_EQ(session_.book->style_source, 7u);
  ASSERT_EQ(run("book.remove", R"({"index": 0})"), "null");
  EXPECT_EQ(session_.book->style_source, 0u);
  // The source is moved to 1 first, so that the 0 seen after the call without an index is the work
  // of that call.
  EXPECT_EQ(run("book.styleSource", R"({"index": 1})"), "null");
  EXPECT_EQ(run("book.styleSource", "{}"), "null");
  EXPECT_EQ(session_.book->style_source, 0u) << "no index selects the first chapter";
  make_book({});
  // Without an index the command means chapter 0, which an empty book does not have.
  EXPECT_EQ(run("book.styleSource", "{}"), "invalid parameters for `book.styleSource`: no document 0");
}

TEST_F(BookTest, AFailedSaveKeepsTheOpenBook) {
  const std::string a = write_chapter("a.quorvel", chapter(1));
  make_book({a});
  const Book held = *session_.book;
  // The book's file has become a folder: no save can replace it.
  fs::remove(book_path());
  fs::create_directory(book_path());
  // These checks ask just for some error, since what matters is that the session's book is
  // unchanged afterwards. The new list must therefore be saved before it replaces the one in the
  // session.
  EXPECT_NE(run("book.add", "{\"path\": " + quoted(a) + "}"), "null");
  EXPECT_NE(run("book.remove", R"({"index": 0})"), "null");
  EXPECT_EQ(*session_.book, held);
  // The folder in this path was not created, so the new book cannot be written. The book already
  // open has to survive that too.
  const std::string other = (dir_ / "folder" / "x.qvbook").string();
  EXPECT_NE(run("book.new", "{\"path\": " + quoted(other) + "}"), "null");
  EXPECT_EQ(*session_.book, held);
}

TEST_F(BookTest, ListAndPaginate) {
  const std::string a = write_chapter("a.quorvel", chapter(4));
  Document sections = chapter(7);
  // Sections from page 3 only: a new one goes in front of them.
  Section later;
  later.start = 3;
  later.style = attrs::NumberStyle::upperRoman;
  sections.sections = {later};
  const std::string b = write_chapter("b.quorvel", sections);
  const std::string c = write_chapter("c.quorvel", chapter(2));
  const std::string gone = (dir_ / "gone.quorvel").string();
  make_book({a, b, c});
  // Put straight into the session's list because book.add would refuse a chapter that is not
  // there.
  session_.book->documents.insert(session_.book->documents.begin() + 1, gone);  // missing on disk
  // Each first page is the one before plus that chapter's pages: 1, then 1+4=5, still 5 after the
  // missing chapter with its 0 pages, then 5+7=12. Listing does not fail on a missing chapter,
  // while renumbering below does.
  EXPECT_EQ(run("book.list", "{}"),
            "{\"documents\":[{\"firstPage\":1,\"pages\":4,\"path\":" + quoted(a) + "},{\"firstPage\":5,\"pages\":0,\"path\":" +
                quoted(gone) + "},{\"firstPage\":5,\"pages\":7,\"path\":" + quoted(b) +
                "},{\"firstPage\":12,\"pages\":2,\"path\":" + quoted(c) + "}],\"path\":" + quoted(book_path()) +
                ",\"styleSource\":0}");
  // The missing chapter ends the renumbering before anything is written.
  const auto before = filetest::slurp(a);
  EXPECT_EQ(run("book.paginate", "{}"), gone + ": No such file or directory");
  // The first chapter could have been numbered before the second turned out to be missing. It must
  // still hold its old bytes, so no file may be replaced until every chapter has been read.
  EXPECT_EQ(filetest::slurp(a), before);

  session_.book->documents.erase(session_.book->documents.begin() + 1);
  EXPECT_EQ(run("book.paginate", "{}"), R"({"pages":13})");
  EXPECT_EQ(read(a).sections.front().start_number, 1u);
  const Document rb = read(b);
  ASSERT_EQ(rb.sections.size(), 2u);
  EXPECT_EQ(rb.sections[0].start, 0u);
  // The four pages of the first chapter come before this one, so it starts at 5. The new section
  // in front is plain arabic and takes nothing from the upper-case roman section that follows,
  // which must come through unchanged.
  EXPECT_EQ(rb.sections[0].start_number, 5u);
  EXPECT_EQ(rb.sections[0].style, attrs::NumberStyle::arabic);
  EXPECT_EQ(rb.sections[1], later);
  EXPECT_EQ(rb.page_name(0), "5");
  // The last chapter starts at 4+7+1=12, so its second page, index 1, is named 13.
  EXPECT_EQ(read(c).page_name(1), "13");
  EXPECT_TRUE(temporaries(dir_).empty());

  make_book({});
  // An empty book is no error for renumbering, unlike synchronising styles and exporting, which
  // both refuse it.
  EXPECT_EQ(run("book.paginate", "{}"), R"({"pages":0})");
}

TEST_F(BookTest, PaginateSetsTheSectionThatNamesTheFirstPage) {
  // Two sections at page 0: page names follow the later one, so that one takes the start number.
  Document doc = chapter(2);
  Section first, second;
  second.prefix = "A-";
  second.include_prefix = true;
  doc.sections = {first, second};
  // Three pages in front make the second chapter start at 4. The prefix belongs to the second
  // section alone, so "A-4" appears only if that section received the number; setting it on the
  // first would leave the page name without the 4.
  const std::string a = write_chapter("a.quorvel", chapter(3));
  const std::string b = write_chapter("b.quorvel", doc);
  make_book({a, b});
  EXPECT_EQ(run("book.paginate", "{}"), R"({"pages":5})");
  EXPECT_EQ(read(b).page_name(0), "A-4");
}

TEST_F(BookTest, RewritesLeaveChaptersThatDoNotChangeUntouched) {
  const std::string a = write_chapter("a.quorvel", chapter(3)), b = write_chapter("b.quorvel", chapter(2)),
                    c = write_chapter("c.quorvel", chapter(1));
  const std::vector<std::string> chapters = {a, b, c};
  // Stamps every chapter with an old modification time, so that any rewrite shows.
  const auto stamp = [&] {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // A day back is far enough that the time of a real rewrite cannot equal the stamp. The value
    // is returned so that the checks can compare against exactly what was set.
    for (const std::string& p : chapters) fs::last_write_time(p, old);
    return old;
  };
  make_book(chapters);

  // The first numbering changes every chapter; a second one none.
  EXPECT_EQ(run("book.paginate", "{}"), R"({"pages":6})");
  auto old = stamp();
  std::vector<std::vector<std::uint8_t>> numbered;
  for (const std::string& p : chapters) numbered.push_back(filetest::slurp(p));
  EXPECT_EQ(run("book.paginate", "{}"), R"({"pages":6})");
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    // Equal bytes alone would not show that a chapter was left alone, since a rewrite could
    // produce the same bytes. The modification time settles that.
    EXPECT_EQ(fs::last_write_time(chapters[i]), old) << chapters[i];
    EXPECT_EQ(filetest::slurp(chapters[i]), numbered[i]) << chapters[i];
  }
  // A chapter put in front renumbers the ones after it only where their start moves.
  const std::string d = write_chapter("d.quorvel", chapter(2));
  // The order is now a, d, b, c with 3, 2, 2 and 1 pages, so the starts are 1, 4, 6 and 8 and the
  // total is 8. Chapter b moves from 4 to 6 and must be written again; a keeps its 1 and must not
  // be.
  ASSERT_EQ(run("book.add", "{\"path\": " + quoted(d) + ", \"at\": 1}"), "null");
  old = stamp();
  EXPECT_EQ(run("book.paginate", "{}"), R"({"pages":8})");
  EXPECT_EQ(fs::last_write_time(a), old) << "the first chapter still starts at 1";
  EXPECT_NE(fs::last_write_time(b), old);
  EXPECT_EQ(read(b).sections.front().start_number, 6u);
  EXPECT_EQ(read(d).sections.front().start_number, 4u);
  // This brings the book back to a, b, c, the chapters that stamp covers.
  ASSERT_EQ(run("book.remove", R"({"index": 1})"), "null");

  // Synchronising styles: chapters that already hold the source's styles and swatches stay.
  EXPECT_EQ(run("book.syncStyles", "{}"), R"({"synced":2})");
  old = stamp();
  // The count is of the chapters other than the source, here 3-1=2, whether or not they had to be
  // written. The times below show that this second run wrote none.
  EXPECT_EQ(run("book.syncStyles", "{}"), R"({"synced":2})") << "every other chapter is in step";
  for (const std::string& p : chapters) EXPECT_EQ(fs::last_write_time(p), old) << p;
  EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(BookTest, AChapterListedTwiceKeepsTheNumberingOfItsLastPlace) {
  const std::string a = write_chapter("a.quorvel", chapter(3)), b = write_chapter("b.quorvel", chapter(2));
  const fs::path link = dir_ / "again.quorvel";
  // The link and the path with a "." in it are different strings for one file, so the chapters
  // have to be matched by file and not by the text of their paths.
  fs::create_symlink(fs::path(a).filename(), link);
  // The same file at the end of the book, by its own path and by a link to it.
  for (const std::string& again : {a, link.string(), (dir_ / "." / "a.quorvel").string()}) {
    set_book({a, b, again});
    // The pages count at both places, 3+2+3=8, so the file would start at 1 in its first place and
    // at 6 in its last. Running three times shows that the result settles at 6 and does not swing
    // between the two.
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(run("book.paginate", "{}"), R"({"pages":8})") << again;
      EXPECT_EQ(read(a).sections.front().start_number, 6u) << again << ", update " << round;
      EXPECT_EQ(read(b).sections.front().start_number, 4u) << again << ", update " << round;
    }
  }
  EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(BookTest, RewritesRefuseOpenImportedAndDamagedChaptersChangingNothing) {
  const std::string a = write_chapter("a.quorvel", chapter(1)), b = write_chapter("b.quorvel", chapter(1));
  const fs::path damaged = dir_ / "c.quorvel";
  filetest::put(damaged, std::string("{\"not\": \"a document\""));
  const std::string idml = write_chapter("d.idml", chapter(1));
  const auto a_bytes = filetest::slurp(a), b_bytes = filetest::slurp(b);

  // The damaged chapter stands last, so two good chapters have been read by the time the error
  // appears. Their bytes must be unchanged all the same.
  set_book({a, b, damaged.string()});
  for (const char* command : {"book.paginate", "book.syncStyles"}) {
    const std::string text = run(command, "{}");
    EXPECT_TRUE(text.starts_with(damaged.string() + ": ")) << command << ": " << text;
    EXPECT_EQ(filetest::slurp(a), a_bytes) << command;
    EXPECT_EQ(filetest::slurp(b), b_bytes) << command;
    EXPECT_TRUE(temporaries(dir_).empty()) << command;
  }
  // The imported chapter stands between two native ones, and the native one before it must not
  // have been renumbered when the refusal comes.
  set_book({a, idml, b});
  EXPECT_EQ(run("book.paginate", "{}"), "invalid parameters for `book.paginate`: cannot change imported IDML chapter " +
                                            idml + "; convert it to a native Vantrel Design document first");
  EXPECT_EQ(filetest::slurp(a), a_bytes);

  make_book({a, b});
  // The style source is a, so b is a chapter that either command would write. Its being open stops
  // both, and the document in the session stays there.
  session_.add_document(DocState(chapter(1), fs::path(b)));
  EXPECT_EQ(run("book.syncStyles", "{}"),
            "invalid parameters for `book.syncStyles`: chapter " + b + " is open; close it before updating the book");
  EXPECT_EQ(run("book.paginate", "{}"),
            "invalid parameters for `book.paginate`: chapter " + b + " is open; close it before updating the book");
  EXPECT_EQ(filetest::slurp(a), a_bytes);
  EXPECT_EQ(session_.docs.size(), 1u);
}

TEST_F(BookTest, SyncStylesByName) {
  Document source = chapter(1, "Source");
  {
    styles::Styles& st = source.styles_mut();
    styles::ParagraphStyle body;
    body.name = "Body";
    body.based_on = "[Basic Paragraph]";
    // This spacing is the mark to look for later: the other chapter's own Body lacks it, so a 12
    // there can only have come from the source.
    body.para.edit().space_before = 12;
    st.paragraph.push_back(body);
    styles::CharacterStyle strong;
    strong.name = "Strong";
    st.character.push_back(strong);
  }
  Swatch red{"Red", SwatchValue{SwatchValue::Color{qv::Color::rgb(1, 0, 0)}}};
  Swatch locked_source{"Fixed", SwatchValue{SwatchValue::Color{qv::Color::rgb(0, 1, 0)}}};
  source.swatches.push_back(red);
  source.swatches.push_back(locked_source);

  Document other = chapter(1, "Other");
  {
    styles::Styles& st = other.styles_mut();
    styles::ParagraphStyle body, lower, child;
    body.name = "Body";
    // "Body" and "body" are two different styles, because names are compared with regard to case.
    // The lower-case one must survive the synchronisation.
    lower.name = "body";
    child.name = "Child";
    // Child is a style the source does not have. It is kept, and its link to Body is by name, so
    // it follows whichever Body the chapter ends up with.
    child.based_on = "Body";
    st.paragraph.insert(st.paragraph.begin(), body);
    st.paragraph.push_back(lower);
    st.paragraph.push_back(child);
  }
  Swatch own_red{"Red", SwatchValue{SwatchValue::Color{qv::Color::rgb(0.5, 0, 0)}}};
  Swatch fixed{"Fixed", SwatchValue{SwatchValue::Color{qv::Color::rgb(0, 0, 1)}}, true};
  // The chapter's own Red is put in front so that its place can be checked afterwards: an
  // overwrite keeps it first, while removing it and appending the source's would not.
  other.swatches.insert(other.swatches.begin(), own_red);
  other.swatches.push_back(fixed);

  const std::string s = write_chapter("s.quorvel", source), o = write_chapter("o.quorvel", other);
  const auto source_bytes = filetest::slurp(s);
  // The source is put second and chosen by index, so the test cannot pass by taking the first
  // chapter.
  make_book({o, s});
  ASSERT_EQ(run("book.styleSource", R"({"index": 1})"), "null");
  EXPECT_EQ(run("book.syncStyles", "{}"), R"({"synced":1})");
  EXPECT_EQ(filetest::slurp(s), source_bytes) << "the style source is only read";

  const Document synced = read(o);
  const styles::Styles& st = synced.styles_or_default();
  std::vector<std::string> names;
  for (const auto& p : st.paragraph) names.push_back(p.name);
  std::vector<std::string> expected = {"body", "Child"};
  for (const auto& p : source.styles_or_default().paragraph) expected.push_back(p.name);
  EXPECT_EQ(names, expected) << "own styles the source lacks first, then the source's in its order";
  // The source's Body was the last style added to it, hence back(). The whole style is compared,
  // including what it is based on.
  EXPECT_EQ(*st.para("Body"), source.styles_or_default().paragraph.back());
  EXPECT_EQ(st.resolve_para_style("Child").para.space_before, 12.0) << "resolved through the source's Body";
  ASSERT_TRUE(st.char_style("Strong"));
  // Red overwritten in place, Fixed kept (locked) and not added beside it.
  ASSERT_EQ(synced.swatches.front(), red);
  EXPECT_EQ(std::count_if(synced.swatches.begin(), synced.swatches.end(), [](const Swatch& w) { return w.name == "Fixed"; }), 1);
  EXPECT_EQ(*synced.swatch("Fixed"), fixed);

  make_book({s});
  // A book holding the source alone has no other chapter to bring in step, which is a success with
  // a count of 0.
  EXPECT_EQ(run("book.syncStyles", "{}"), R"({"synced":0})");
  make_book({});
  EXPECT_EQ(run("book.syncStyles", "{}"), "invalid parameters for `book.syncStyles`: the book is empty");
  Book out_of_range{book_path(), {s, o}, 7};
  ASSERT_TRUE(cmd::book::save(out_of_range));
  EXPECT_EQ(run("book.open", "{\"path\": " + quoted(book_path()) + "}"), R"({"documents":2})");
  // With the source at 7 and two chapters there is nothing to copy styles from, and the answer is
  // the one an empty book gets.
  EXPECT_EQ(run("book.syncStyles", "{}"), "invalid parameters for `book.syncStyles`: the book is empty");
}

TEST_F(BookTest, SyncStylesTakesAnImportedStyleSource) {
  install_idml();
  const fs::path idml = dir_ / "source.idml";
  filetest::put(idml, filetest::idml_bytes());
  const std::string o = write_chapter("o.quorvel", chapter(1));
  // An imported package may serve as the style source because a source is only read; the refusal
  // of IDML chapters concerns those that would be written.
  make_book({idml.string(), o});
  EXPECT_EQ(run("book.syncStyles", "{}"), R"({"synced":1})");
}

TEST_F(BookTest, ExportPdfJoinsTheChaptersWithContinuousNumbers) {
  const fs::path fonts = dir_ / "Document Fonts";
  fs::create_directories(fonts);
  std::error_code ec;
  // The error code overload is used so that a system without this font skips the test instead of
  // ending it with an exception.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", fonts / "DejaVuSerif.ttf", ec);
  if (ec) GTEST_SKIP() << "no DejaVu Serif in /usr/share/fonts/truetype/dejavu";
  const std::string a = write_chapter("a.quorvel", chapter(3)), b = write_chapter("b.quorvel", chapter(5));
  make_book({a, b});
  // The frames show the current page number, and this call writes the start numbers into the
  // chapter files: 1 for the first and 4 for the second. The export is then expected to show 1 to
  // 8.
  ASSERT_EQ(run("book.paginate", "{}"), R"({"pages":8})");
  const fs::path out = dir_ / "book.pdf";
  const json::Value r = value("book.exportPdf", "{\"path\": " + quoted(out) + "}");
  EXPECT_EQ(r.find("pages")->as_u64(), 8u);
  EXPECT_EQ(r.find("path")->as_string(), out.string());
  EXPECT_EQ(r.find("bytes")->as_u64(), fs::file_size(out));

  const std::string check = filetest::shell("qpdf --check '" + out.string() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  const std::string info = filetest::shell("pdfinfo '" + out.string() + "'");
  // The spaces are part of the match, since pdfinfo pads its labels to a fixed column.
  EXPECT_NE(info.find("Pages:           8\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         Vantrel Design"), std::string::npos) << info;
  const std::vector<std::string> texts = pdftest::page_texts(out, 8, false);
  for (int page = 1; page <= 8; ++page) {
    const std::string n = std::to_string(page);
    const std::string& text = texts[static_cast<std::size_t>(page - 1)];
    // A find is enough here because the page numbers are single digits; from ten pages on, "Page
    // 1" would also match "Page 10".
    EXPECT_NE(text.find("Page " + n), std::string::npos) << "page " << n << ": " << text;
  }
  EXPECT_TRUE(temporaries(dir_).empty());

  // Without a path: Base64 and no file.
  const json::Value inline_pdf = value("book.exportPdf", R"({"path": 5})");
  ASSERT_TRUE(inline_pdf.find("base64"));
  EXPECT_FALSE(inline_pdf.find("path"));
  EXPECT_EQ(base64::decode_lenient(*inline_pdf.find("base64")->as_string()).size(), inline_pdf.find("bytes")->as_u64());

  // A frame with a drop shadow is drawn as an image, where the file keeps no text: the character its
  // font lacks is named with its chapter. What the chapters drew as images is counted over the book,
  // in the words of the document's own export: here two shadowed frames and one placed PDF with a
  // layer hidden, in two chapters.
  const auto shadow_last = [](Document& doc) {
    // Copies the last item of the first spread, changes the copy and puts it back, so the frame
    // stays untouched for anything else that shares it.
    Item frame = *make_mut(doc.spreads[0]).items.back();
    frame.effects.drop_shadow.on = true;
    frame.effects.drop_shadow.distance = 10;
    make_mut(doc.spreads[0]).items.back() = share(std::move(frame));
  };
  Document shadowed = chapter(1, "Shadowed", "Page \xE4\xB8\xAD");  // 中, which DejaVu Serif lacks
  shadow_last(shadowed);
  const std::string c = write_chapter("c.quorvel", shadowed);
  Document layered = chapter(1, "Layered");
  // The shadow has to be set before the placed PDF is added: it goes to the last item, which would
  // then be the placed PDF and not the text frame.
  shadow_last(layered);
  layeredtest::add_layered_pdf(layered);
  make_mut(layered.spreads[0]).items.push_back(share(layeredtest::placed_with_notes_hidden(2900, LayerId{1}, {72, 300, 372, 450})));
  const std::string d = write_chapter("d.quorvel", layered);
  make_book({a, c, d});
  const json::Value imaged = value("book.exportPdf", "{\"path\": " + quoted(out) + "}");
  ASSERT_TRUE(imaged.find("warnings"));
  // The missing character is reported with its chapter's path. The two shadowed frames, one in
  // each chapter, are added into a single line for the whole book, as are the placed PDFs.
  EXPECT_EQ(json::to_compact(*imaged.find("warnings")).value_or("?"),
            "[\"" + c + ": 1 character drawn into an image has no glyph in its font and shows as a box there: U+4E2D \xE4\xB8\xAD\","
            "\"2 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images\","
            "\"1 placed PDF(s) with hidden layers exported as images\"]");
  // The pages are 3+1+1=5.
  EXPECT_EQ(imaged.find("pages")->as_u64(), 5u);

  const std::string gone = (dir_ / "gone.quorvel").string();
  make_book({a});
  session_.book->documents.push_back(gone);
  const fs::path none = dir_ / "none.pdf";
  EXPECT_EQ(run("book.exportPdf", "{\"path\": " + quoted(none) + "}"), gone + ": No such file or directory");
  // A chapter that cannot be read ends the export before the output file is made, even though the
  // first chapter was fine.
  EXPECT_FALSE(fs::exists(none));
  make_book({});
  EXPECT_EQ(run("book.exportPdf", "{}"), "nothing to export (no pages selected)");
}

// The interface exports a book away from its thread: the detached run reads the book as it was and
// its chapters' files, with no document open; asked to stop, it ends before the next chapter and
// makes nothing.
TEST_F(BookTest, ADetachedExportRunsWithoutADocumentAndStopsWhenAsked) {
  const std::string a = write_chapter("a.quorvel", chapter(2)), b = write_chapter("b.quorvel", chapter(3));
  make_book({a, b});
  while (session_.active_doc()) session_.close_document(0);
  EngineResult<DetachedCommand> whole = session_.detach("book.exportPdf", json::Value(json::Object{}));
  ASSERT_TRUE(whole) << whole.error().message();
  // The last chapter is taken out of the session's book after the detach and before the run. The 5
  // pages checked below are 2+3, so the run must hold its own copy of the list.
  session_.book->documents.pop_back();  // the run reads the book as it was when asked
  EngineResult<json::Value> got;
  std::thread worker([&] { got = whole->run(); });
  // The result is written by the worker thread and read here, which is sound because the join
  // comes between the two.
  worker.join();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->find("pages")->as_u64(), 5u);
  EXPECT_TRUE(got->find("base64"));

  EngineResult<DetachedCommand> stopped = session_.detach("book.exportPdf", json::Value(json::Object{}));
  ASSERT_TRUE(stopped);
  // The first call gives the function that asks for the stop, and the second calls it. The request
  // is made before the run starts, so the run ends at its first check.
  stopped->stopper()();
  EXPECT_EQ(stopped->run().error().message(), "invalid parameters for `book.exportPdf`: stopped");
}

TEST_F(BookTest, CommandsAreRecordedAndNeverUndoable) {
  const std::string a = write_chapter("a.quorvel", chapter(1));
  make_book({a});
  for (const CommandSpec& spec : cmd::book::specs()) {
    EXPECT_FALSE(spec.undoable) << spec.name;
    // book.list is the one command of these that changes nothing and is left out of the log.
    EXPECT_EQ(spec.recorded, spec.name != "book.list") << spec.name;
  }
  // Position 1 is right behind the opening brace, which shows that the command succeeded and did
  // not return an error text. The log below must still end with the book.add from make_book.
  ASSERT_EQ(run("book.list", "{}").find("\"documents\""), 1u);
  ASSERT_TRUE(session_.command_log.last());
  EXPECT_EQ(session_.command_log.last()->name, "book.add");
}

}  // namespace
}  // namespace qv
