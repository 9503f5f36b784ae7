// The file command table and what every file command shares: Base64, reading a file argument, the
// recovery folder, "place.styles" and the "Document Fonts" folder.
#include "engine/file/commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "doc/attrs/styles.hpp"
#include "engine/neighbours.hpp"
#include "engine/registry.hpp"
#include "file_fixture.hpp"
#include "textimport/import.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::js;

// The copy takes the view's own length, so no terminator is added and a char such as '\xfb'
// becomes the byte 251.
std::vector<std::uint8_t> file_bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Rows and records are matched by index. A command added to the module needs its row at the same
// place here, a new count, and new positions for the records looked up by number after the loop.
TEST(FileCommandTable, TwentyOneRecordsInOrder) {
  const std::vector<CommandSpec> specs = cmd::file::specs();
  // An assertion rather than an expectation, because the loop below runs to specs.size() and would
  // read past the end of rows if there were more records than rows.
  ASSERT_EQ(specs.size(), 21u);
  const struct {
    std::string_view name, label;
    std::optional<std::string_view> shortcut;
    std::vector<std::string_view> menu;
    bool recorded, undoable, built;
  } rows[] = {
      {"file.new", "Document…", "Cmd+N", {"File", "New"}, true, false, true},
      {"file.newSample", "Sample Document", std::nullopt, {"Help"}, true, false, true},
      {"file.presets", "Document Presets", std::nullopt, {}, false, false, true},
      {"file.open", "Open…", "Cmd+O", {"File"}, true, false, true},
      {"file.openBytes", "Open Bytes", std::nullopt, {}, true, false, true},
      {"file.save", "Save", "Cmd+S", {"File"}, true, false, true},
      {"file.saveAs", "Save As…", "Cmd+Shift+S", {"File"}, true, false, true},
      {"file.saveACopy", "Save a Copy…", std::nullopt, {"File"}, true, false, true},
      {"file.revert", "Revert", std::nullopt, {"File"}, true, false, true},
      {"file.recovery.list", "Recovery Data", std::nullopt, {}, false, false, true},
      {"file.recovery.save", "Save Recovery Data", std::nullopt, {}, true, false, true},
      {"file.recovery.open", "Recover Documents", std::nullopt, {}, true, false, true},
      {"file.serialize", "Serialize", std::nullopt, {}, false, false, true},
      {"file.close", "Close", "Cmd+W", {"File"}, true, false, true},
      {"file.activate", "Activate Document", std::nullopt, {}, true, false, true},
      {"snippet.export", "Export Selection as Snippet", std::nullopt, {"File", "Export"}, false, false, true},
      {"place.styles", "Import Options: Styles", std::nullopt, {}, false, false, true},
      {"snippet.place", "Place Snippet", std::nullopt, {}, true, true, true},
      {"place.load", "Load Place Cursor", std::nullopt, {}, true, true, true},
      {"place.drop", "Place Loaded Graphic", std::nullopt, {}, true, true, true},
      {"file.place", "Place…", "Cmd+D", {"File"}, true, true, true},
  };
  // The session has no document, so a command may well be disabled here for a reason of its own.
  // Only the exact text "not available yet" marks a command as not built.
  Session s;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const auto& r = rows[i];
    const CommandSpec& spec = specs[i];
    EXPECT_EQ(spec.name, r.name) << i;
    EXPECT_EQ(spec.label, r.label) << r.name;
    EXPECT_EQ(spec.shortcut, r.shortcut) << r.name;
    EXPECT_EQ(spec.menu, r.menu) << r.name;
    EXPECT_EQ(spec.recorded, r.recorded) << r.name;
    EXPECT_EQ(spec.undoable, r.undoable) << r.name;
    // Two booleans are compared: a row with built set to true demands that the reason is anything
    // but "not available yet", including no reason at all.
    EXPECT_EQ(spec.info(s).disabled_reason == "not available yet", !r.built) << r.name;
  }
  // Index 12 is file.serialize, counted from 0 in the table above. Both parameter texts are
  // compared in full, so a change of wording in the records has to be made here too.
  EXPECT_EQ(specs[12].params, "{} → {base64, bytes} the .quorvel file");
  EXPECT_EQ(specs[0].params,
            "{preset?: \"Letter\"|\"A4\"|…, width?, height?, pages?, facingPages?, columns?, gutter?, margins?: "
            "number|{top,bottom,inside,outside}, bleed?, title?}");
  // In the registry: the file module first, the two IDML records straight after it.
  EXPECT_EQ(command_specs()[0].name, "file.new");
  // The file module fills the indexes 0 to 20, so the first record after it has index 21.
  EXPECT_EQ(command_specs()[21].name, "file.exportIdml");
  EXPECT_EQ(command_specs()[22].name, "file.openIdml");
}

TEST(FileBase64, DecodesEveryFormAndEncodesTheStandardOne) {
  // The last two bytes are chosen for the alphabet's end: "s", 0xfb and 0xff split into the
  // six-bit values 28, 63, 47 and 63, written "c/v/" in the standard alphabet and "c_v_" in the
  // URL-safe one. Plain ASCII text alone would not tell the two apart here.
  const std::vector<std::uint8_t> want = file_bytes_of("any carnal pleas\xfb\xff");
  // The same text in four forms: standard, URL-safe, broken by both kinds of line end, and broken
  // by blanks. White space is skipped even where it falls off a four-character boundary.
  for (const std::string_view form : {"YW55IGNhcm5hbCBwbGVhc/v/", "YW55IGNhcm5hbCBwbGVhc_v_",
                                      "YW55IGNh\ncm5hbCBw\r\nbGVhc/v/", "YW55 IGNh cm5h bCBw bGVh c/v/"}) {
    EXPECT_EQ(cmd::file::base64_decode(form), want) << form;
  }
  // The padding is optional: both forms give the two bytes "ab".
  EXPECT_EQ(cmd::file::base64_decode("YWI="), cmd::file::base64_decode("YWI"));
  // Text that ends early gives the whole bytes it holds and no error. One character carries six
  // bits, so "Y" gives nothing. "-_" is 62 and 63, twelve bits, of which the first eight are 0xfb
  // and the other four are dropped.
  const struct {
    std::string_view text;
    std::string_view bytes;
  } decodes[] = {{"=", ""}, {"", ""}, {"Y", ""}, {"YQ", "a"}, {"-_", "\xfb"}};
  for (const auto& c : decodes) EXPECT_EQ(cmd::file::base64_decode(c.text), file_bytes_of(c.bytes)) << c.text;
  // The encoder pads to a multiple of four characters: a remainder of two bytes gets one "=", a
  // remainder of one byte gets two, and empty input stays empty.
  const struct {
    std::string_view bytes, text;
  } encodes[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}};
  for (const auto& c : encodes) EXPECT_EQ(cmd::file::base64_encode(file_bytes_of(c.bytes)), c.text) << c.bytes;
}

// coreutils base64 and python3's URL-safe encoder write texts the decoder reads back, and coreutils
// decodes what the encoder writes, at lengths around every padding case.
TEST(FileBase64, AgreesWithCoreutilsAndPython) {
  const fs::path dir = filetest::scratch() / "b64";
  fs::create_directories(dir);
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failure at
  // some length comes back with the same bytes on the next run.
  std::mt19937 rng(7);
  // 57 bytes make exactly 76 characters, one full line of the wrapped form, and 58 bytes are the
  // first to need a second line. The small lengths go through the remainders 0, 1 and 2 on
  // division by three.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u}) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    filetest::put(dir / "in.bin", bytes);
    // -w 76 wraps lines, as mail does.
    const std::string wrapped = filetest::shell("base64 -w 76 '" + (dir / "in.bin").string() + "'");
    EXPECT_EQ(cmd::file::base64_decode(wrapped), bytes) << n;
    // sys.stdout.write adds no newline, so the decoder gets the padded URL-safe text and nothing
    // else.
    const std::string urlsafe = filetest::shell(
        "python3 -c 'import base64,sys; sys.stdout.write(base64.urlsafe_b64encode(open(sys.argv[1],\"rb\").read())"
        ".decode())' '" + (dir / "in.bin").string() + "'");
    EXPECT_EQ(cmd::file::base64_decode(urlsafe), bytes) << n;
    filetest::put(dir / "ours.b64", cmd::file::base64_encode(bytes));
    // With -w 0 coreutils writes one unbroken line with no newline at its end, which is why the
    // texts can be compared whole.
    EXPECT_EQ(filetest::shell("base64 -w 0 '" + (dir / "in.bin").string() + "'"), cmd::file::base64_encode(bytes)) << n;
    // The decoded bytes go through a file. The redirection empties back.bin first, so a decode
    // that fails cannot pass on what the length before it left there.
    filetest::shell("base64 -d '" + (dir / "ours.b64").string() + "' > '" + (dir / "back.bin").string() + "'");
    EXPECT_EQ(filetest::slurp(dir / "back.bin"), bytes) << n;
  }
}

using FileSourceTest = filetest::FileTest;

// A `base64` string wins over `path`, and the source then has no path and takes its name from
// `name`, or "image" without one. A `base64` of another type counts as absent; the path is read
// then, and the file's own name wins over `name`.
TEST_F(FileSourceTest, ReadsBase64BeforeThePath) {
  const fs::path file = dir_ / "photo.png";
  filetest::put(file, std::string("PNG bytes"));
  const std::string path = quoted(file);
  const struct {
    std::string params;
    std::string bytes, name;
    bool has_path;
  } cases[] = {
      {R"({"base64": "YWJj", "path": )" + path + "}", "abc", "image", false},
      {R"({"base64": "YWJj", "name": "x.docx", "path": )" + path + "}", "abc", "x.docx", false},
      {R"({"base64": 17, "path": )" + path + "}", "PNG bytes", "photo.png", true},
      {R"({"path": )" + path + R"(, "name": "other.txt"})", "PNG bytes", "photo.png", true},
  };
  for (const auto& c : cases) {
    auto r = cmd::file::read_source(js(c.params));
    // The message calls r.error(), which is allowed only on a failed result. That holds because
    // the streamed part is evaluated only when the assertion fails.
    ASSERT_TRUE(r) << c.params << ": " << r.error().message();
    EXPECT_EQ(r->bytes, file_bytes_of(c.bytes)) << c.params;
    EXPECT_EQ(r->name, c.name) << c.params;
    EXPECT_EQ(r->path.has_value(), c.has_path) << c.params;
  }
  // A path that is no string and parameters that are no object both end in the message for a
  // missing source.
  EXPECT_EQ(cmd::file::read_source(js(R"({"path": 5})")).error().message(),
            "invalid parameters for `place`: missing `path` or `base64`");
  EXPECT_EQ(cmd::file::read_source(js("[]")).error().message(), "invalid parameters for `place`: missing `path` or `base64`");
}

// A trailing slash is ignored, so "a/b/" gives "b". A path that has no usable last component, such
// as "/" or one ending in a dot entry, is kept whole. The byte 0xe9 is not valid UTF-8 by itself
// and becomes U+FFFD, the three bytes ef bf bd.
TEST_F(FileSourceTest, NamesAFileByItsLastComponent) {
  const struct {
    std::string_view path, name;
  } cases[] = {{"/a/b/report.docx", "report.docx"}, {"report", "report"}, {"a/b/", "b"},
               {"/", "/"},                          {"a/..", "a/.."},    {"a/.", "a/."},
               {"..", ".."},                        {"caf\xe9.txt", "caf\xef\xbf\xbd.txt"}};
  for (const auto& c : cases) EXPECT_EQ(cmd::file::source_name(c.path), c.name) << c.path;
}

// A path reads only a regular file: a FIFO would block, a folder or a device is no file's contents,
// and a file past 4 GiB is not read into memory.
TEST_F(FileSourceTest, ReadsOnlyRegularFilesOfAtMostFourGiB) {
  // Nothing holds the other end of the pipe, so a reader that opened it before checking its kind
  // would hang this test instead of failing it.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // resize_file works only on a file that exists, so an empty one is made first.
  const fs::path huge = dir_ / "huge.bin";
  { std::ofstream(huge) << ""; }
  // One byte past the limit: 4 << 30 is 4294967296, which does not fit a 32-bit int, hence the
  // 64-bit operand.
  fs::resize_file(huge, (std::uint64_t{4} << 30) + 1);  // sparse: nothing is written
  const fs::path link = dir_ / "link.txt";
  filetest::put(dir_ / "target.txt", std::string("through the link"));
  // The check must look at what the link leads to and not at the link, or documents reached
  // through links could not be read.
  fs::create_symlink(dir_ / "target.txt", link);
  const struct {
    fs::path path;
    // An empty text means that the read has to succeed.
    std::string error;
  } cases[] = {
      {fifo, fifo.string() + ": not a regular file"},
      {dir_, dir_.string() + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {huge, huge.string() + ": file too large"},
      {dir_ / "missing.txt", (dir_ / "missing.txt").string() + ": No such file or directory"},
      {link, ""},
  };
  for (const auto& c : cases) {
    const auto r = cmd::file::read_file(c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(*r, file_bytes_of("through the link"));
    } else {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().kind, EngineError::Kind::Doc);
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

// A `dir` string comes first, then the session's folder, and without either the command fails. A
// `dir` of another type counts as absent, so {"dir": 3} is an error at first and gives the
// session's folder once that is set.
TEST_F(FileSourceTest, RecoveryFolderIsDirThenTheSessions) {
  EXPECT_EQ(cmd::file::recovery_dir(session_, js(R"({"dir": 3})")).error().message(),
            "invalid parameters for `file.recovery`: no recovery folder (give `dir`)");
  EXPECT_EQ(run("file.recovery.list", "{}"), "invalid parameters for `file.recovery`: no recovery folder (give `dir`)");
  session_.recovery_dir = dir_ / "run";
  EXPECT_EQ(*cmd::file::recovery_dir(session_, js(R"({"dir": 3})")), dir_ / "run");
  // The function only picks the folder and does not look at the disk, so a `dir` that does not
  // exist is returned as given.
  EXPECT_EQ(*cmd::file::recovery_dir(session_, js(R"({"dir": "/else/where"})")), fs::path("/else/where"));
  // A folder that does not exist lists nothing.
  EXPECT_EQ(run("file.recovery.list", R"({"dir": 3})"), "[]");
}

// The command is reached in two ways. Through run the registry refuses it while no document is
// open; a direct call to the handler passes that check by, which is the only way to see the order
// of the handler's own errors.
TEST_F(FileSourceTest, PlaceStylesListsImportedStylesAndConflicts) {
  EXPECT_EQ(run("place.styles", R"({"base64": "aGVsbG8=", "name": "a.txt"})"),
            "command `place.styles` is not available right now: no document open");
  // Without a document the handler reads the file first: its errors come before NoDocument.
  EXPECT_EQ(cmd::file::place_styles(session_, js(R"({"base64": "", "name": "a.docx"})")).error().message(),
            "invalid parameters for `place.styles`: can't read the file: invalid Zip archive: no central directory found");
  EXPECT_EQ(cmd::file::place_styles(session_, js(R"({"base64": "aGVsbG8=", "name": "a.txt"})")).error().message(),
            "no active document");
  session_.add_document(DocState(Document::new_(NewDocument{}), std::nullopt));
  // The Base64 text is "hello". Plain text brings no styles, so the three lists are there but
  // empty.
  EXPECT_EQ(run("place.styles", R"({"base64": "aGVsbG8=", "name": "a.txt"})"),
            R"({"character":[],"conflicts":[],"paragraph":[]})");
  EXPECT_EQ(run("place.styles", R"({"path": "/nonexistent/a.txt"})"), "/nonexistent/a.txt: No such file or directory");

  // A Word file that brings a paragraph and a character style whose names the document has.
  styles::Styles own;
  styles::ParagraphStyle heading;
  heading.name = "Heading";
  own.paragraph.push_back(heading);
  styles::CharacterStyle strong;
  strong.name = "Strong";
  own.character.push_back(strong);
  textimport::Imported imported;
  // Sets the name alone, since the report below is made up of names.
  const auto named = [](const char* name) {
    textimport::ImportedStyle s;
    s.name = name;
    return s;
  };
  for (const char* name : {"Body", "Heading"}) imported.para_styles.push_back(named(name));
  for (const char* name : {"Strong", "heading"}) imported.char_styles.push_back(named(name));
  // A conflict needs the same name among the document's styles of the same kind. The imported
  // character style "heading" does not clash with the paragraph style "Heading", while "Heading"
  // and "Strong" each meet their like.
  EXPECT_EQ(json::to_compact(cmd::file::style_report(imported, own)).value(),
            R"({"character":["Strong","heading"],"conflicts":["Heading","Strong"],"paragraph":["Body","Heading"]})");
}

// ---- Document fonts ----

using DocumentFontsTest = filetest::FileTest;

// fc-scan prints one index and a newline for each face, so the number of newlines is the number of
// faces. The doubled backslash leaves \n for fc-scan itself to interpret.
std::size_t file_fc_scan_faces(const fs::path& file) {
  const std::string out = filetest::shell("fc-scan --format '%{index}\\n' '" + file.string() + "'");
  return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
}

// Fonts of three Debian packages, a TrueType collection among them, load as many faces as fontconfig
// finds in the files; a cut font file is skipped with one warning; the folder is found under any
// letter case.
TEST_F(DocumentFontsTest, LoadsTheFacesFcScanFinds) {
  const std::vector<fs::path> files = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
                                       "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
  // Written in lower case on purpose, to differ from the usual "Document Fonts".
  const fs::path fonts = dir_ / "document fonts";
  fs::create_directories(fonts);
  std::size_t want = 0;
  for (const fs::path& f : files) {
    ASSERT_TRUE(fs::exists(f)) << f << " (scripts/setup installs it)";
    fs::copy_file(f, fonts / f.filename());
    want += file_fc_scan_faces(f);
  }
  // Guards the comparison that follows: if fc-scan printed nothing, want would be 0 and a loader
  // that finds no faces would pass.
  EXPECT_GT(want, 3u);  // the collection holds several
  const auto dejavu = filetest::slurp(files[0]);
  // The first third keeps the start of a real font, so the file begins as a font does but its data
  // ends early.
  filetest::put(fonts / "Cut.ttf", std::span(dejavu.data(), dejavu.size() / 3));

  EXPECT_EQ(cmd::file::document_fonts_folder(dir_), fonts);
  Document doc = Document::new_(NewDocument{});
  // The path is the document's own file, and only its parent folder matters: brochure.quorvel is
  // never written here.
  const cmd::file::DocumentFontsLoad load = cmd::file::load_document_fonts(doc, dir_ / "brochure.quorvel");
  EXPECT_EQ(load.faces, want);
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_TRUE(load.warnings[0].starts_with("Document Fonts: Cut.ttf: ")) << load.warnings[0];
  ASSERT_TRUE(load.scope);
  // The document records only the number of the scope, so it has to match the scope handed back to
  // the caller.
  EXPECT_EQ(doc.font_scope, load.scope->id());
}

TEST_F(DocumentFontsTest, EmptyMissingAndParentlessLoadNothing) {
  Document doc = Document::new_(NewDocument{});
  // 77 is a mark to tell two outcomes apart: a path without a parent leaves it as it is, while a
  // path with a parent but no faces sets it to 0.
  doc.font_scope = 77;
  // No parent folder: nothing changes.
  for (const fs::path& p : {fs::path("/"), fs::path()}) {
    const auto load = cmd::file::load_document_fonts(doc, p);
    EXPECT_EQ(load.faces, 0u);
    EXPECT_FALSE(load.scope);
    EXPECT_EQ(doc.font_scope, 77u) << p;
  }
  // An empty folder and a missing one: no faces, no warnings, no scope.
  fs::create_directories(dir_ / "a" / "Document Fonts");
  // The folder "a" has an empty fonts folder, and "b" does not exist at all. Neither file exists,
  // and that is no error.
  for (const fs::path& p : {dir_ / "a" / "x.quorvel", dir_ / "b" / "x.quorvel"}) {
    const auto load = cmd::file::load_document_fonts(doc, p);
    EXPECT_EQ(load.faces, 0u) << p;
    EXPECT_TRUE(load.warnings.empty()) << p;
    EXPECT_FALSE(load.scope) << p;
    EXPECT_EQ(doc.font_scope, 0u) << p;
  }
  // A file named like the folder is not it.
  filetest::put(dir_ / "DOCUMENT FONTS", std::string("x"));
  // With no matching folder the answer is the usual name under the given folder, so a caller gets
  // a path that need not exist.
  EXPECT_EQ(cmd::file::document_fonts_folder(dir_), dir_ / "Document Fonts");
}

}  // namespace
}  // namespace qv
