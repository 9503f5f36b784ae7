// The Book panel in the headless harness over commands that record their calls: the values a row
// reads from "book.list", the names and page ranges it shows, the empty states, what each control
// sends (the dialogs included, cancelled and failing), and the listing asked for only when the
// panel comes into view, the book changes, a chapter file may have been written or the panel ran a
// command.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/book/record.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/book.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace book_panel_test {

namespace ia = panels::interactive;

// Handed to the rig as the commands it answers. A control under test that sends a new command
// needs its name added here.
const std::vector<std::string> kCommands{"book.list",        "book.new",       "book.open",
                                         "book.add",         "book.remove",    "book.styleSource",
                                         "book.paginate",    "book.syncStyles", "book.exportPdf",
                                         "file.open"};

// For literals known to be valid JSON only; no parse error is looked at.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

// Two chapters whose numbers chain: 12 pages from 1 end at 12, so the second starts at 13 and its
// 8 pages end at 20. One file name has a dot inside it and an extension, the other is a dotfile
// without one, so both kinds of name reach the rows.
const char* const kTwo = R"({"path": "/b/Book.qvbook", "styleSource": 0, "documents": [
    {"path": "/books/ch1.intro.quorvel", "pages": 12, "firstPage": 1},
    {"path": "/books/.hidden", "pages": 8, "firstPage": 13}]})";

struct Panel : testing::PanelRig {
  // Read by the body on each frame; while false the panel function isn't called at all, which is
  // how a test hides the panel.
  bool shown = true;

  // With a listing, both the answer to "book.list" and the session's book record are set; with
  // nullopt the listing fails and the record is left alone. The record names the same two chapters
  // whatever listing is passed, so a test with its own listing shows that the rows come from the
  // answer and not from the record.
  explicit Panel(std::optional<std::string_view> listed = kTwo) : PanelRig(kCommands) {
    body = [this](Context& c) {
      if (shown) ia::book(app, c);
    };
    // Keeps the panel's own listing out of sent(), so a test can compare sent() with exactly the
    // command its click ran.
    queries = {"book.list"};
    if (listed) {
      rec.answer("book.list", parse(*listed));
      // These paths must stay those of kTwo: the listing test saves documents onto them and
      // expects them to count as chapters.
      rec.session().book = cmd::book::Book{"/b/Book.qvbook", {"/books/ch1.intro.quorvel", "/books/.hidden"}, 0};
    } else {
      rec.answer("book.list", std::unexpected(EngineError::bad_params("book", "no book open")));
    }
    // From here a dialog is noted in `asked` and answered with `chosen`; an unset `chosen` stands
    // for a cancelled dialog.
    stand_in_dialogs();
  }
  std::size_t listings() const { return runs_of("book.list"); }
};

TEST(BookPanel, RowValuesNamesAndRanges) {
  const struct {
    const char* entry;
    const char* path;
    std::uint64_t first, pages;
    const char* range;
  } rows[] = {
      {R"({"path": "a.quorvel", "pages": 12, "firstPage": 1})", "a.quorvel", 1, 12, "1\u201312"},
      {R"({"path": "a", "pages": 0, "firstPage": 7})", "a", 7, 0, "7\u20137"},
      {R"({"path": 3, "pages": -1, "firstPage": 1.5})", "", 1, 0, "1\u20131"},
      {R"({"pages": 1, "firstPage": 18446744073709551615})", "", 18446744073709551615u, 1,
       "18446744073709551615\u201318446744073709551615"},
      {R"({"pages": 3, "firstPage": 18446744073709551615})", "", 18446744073709551615u, 3,
       "18446744073709551615\u201318446744073709551615"},
      {"7", "", 1, 0, "1\u20131"},
  };
  // A range runs from the first page to first + pages - 1, and a chapter without pages still shows
  // its first page twice: 7 and 0 give 7–7. The sum stops at the largest 64-bit value instead of
  // wrapping, as the row with 3 pages there checks. A value of the wrong type or sign falls back
  // alone (empty path, 0 pages, first page 1), and so does an entry that is no object.
  for (const auto& c : rows) {
    const ia::BookRow row = ia::book_row(parse(c.entry));
    EXPECT_EQ(row.path, c.path) << c.entry;
    EXPECT_EQ(row.first_page, c.first) << c.entry;
    EXPECT_EQ(row.pages, c.pages) << c.entry;
    EXPECT_EQ(ia::page_range(row), c.range) << c.entry;
  }
  const struct {
    const char* path;
    const char* name;
  } names[] = {
      {"/books/ch1.intro.quorvel", "ch1.intro"}, {".hidden", ".hidden"}, {"/a/..", ".."}, {"/books/", ""},
      {"plain", "plain"},  {"dir.d/file", "file"}, {"x.", "x"}, {"", ""},
  };
  // The name is what follows the last slash, less its last extension. A leading dot starts no
  // extension, ".." stays whole, a dot in a directory name is ignored, and a path ending in a
  // slash has an empty name.
  for (const auto& c : names) EXPECT_EQ(ia::chapter_name(c.path), c.name) << c.path;
}

TEST(BookPanel, WithoutABookOnlyTheTopRowAndTheEmptyState) {
  Panel p(std::nullopt);
  p.frame();
  EXPECT_TRUE(p.has_label("No book open."));
  // The whole list is compared, so this also proves that the buttons working on an open book are
  // absent.
  EXPECT_EQ(p.buttons(), (std::vector<std::string>{"New Book\u2026", "Open\u2026"}));
  EXPECT_TRUE(p.app.ui_state.status.empty()) << "a failed listing reaches no status message";
}

TEST(BookPanel, AnEmptyBookShowsOnlyTheButtons) {
  // The session's record still holds two chapters here; the empty "documents" alone decides that
  // no row, and so no Remove, is drawn.
  Panel p(R"({"path": "b", "styleSource": 0, "documents": []})");
  p.frame();
  EXPECT_FALSE(p.has_label("No book open."));
  EXPECT_EQ(p.buttons(), (std::vector<std::string>{"New Book\u2026", "Open\u2026", "Add Document\u2026",
                                                   "Update Numbering", "Synchronize", "Export PDF\u2026"}));
}

TEST(BookPanel, ChapterRowsShowTheSourceNamesAndRanges) {
  Panel p;
  p.frame();
  const std::vector<WidgetRecord> filled = p.widgets_of(WidgetRole::Button, "\u25C6");
  const std::vector<WidgetRecord> hollow = p.widgets_of(WidgetRole::Button, "\u25C7");
  ASSERT_EQ(filled.size(), 1u);
  ASSERT_EQ(hollow.size(), 1u);
  EXPECT_TRUE(filled[0].state.selected);
  EXPECT_FALSE(hollow[0].state.selected);
  EXPECT_LT(filled[0].rect.min.y, hollow[0].rect.min.y) << "the first row is the style source";
  EXPECT_TRUE(p.h.find(WidgetRole::Button, "ch1.intro"));
  EXPECT_TRUE(p.h.find(WidgetRole::Button, ".hidden"));
  EXPECT_TRUE(p.has_label("1\u201312"));
  // 13 + 8 - 1 = 20.
  EXPECT_TRUE(p.has_label("13\u201320"));
  EXPECT_EQ(p.widgets_of(WidgetRole::Button, "Remove").size(), 2u);
  // The range follows the name, and Remove ends the row at the panel's right edge.
  const auto name = p.h.find(WidgetRole::Button, "ch1.intro");
  const auto range = p.h.find(WidgetRole::Label, "1\u201312");
  const WidgetRecord remove = p.widgets_of(WidgetRole::Button, "Remove")[0];
  EXPECT_LT(name->rect.max.x, range->rect.min.x);
  EXPECT_LT(range->rect.max.x, remove.rect.min.x);
  EXPECT_GT(remove.rect.max.x, 290.0f);

  // Tooltips are found among the labels. The rectangles were read from the earlier frame, so
  // hovering must not move the rows.
  p.hover_at(hollow[0].rect.center());
  EXPECT_TRUE(p.has_label("Style source"));
  p.hover_at(name->rect.center());
  EXPECT_TRUE(p.has_label("Open"));
}

TEST(BookPanel, EachControlSendsItsCommand) {
  const struct {
    const char* label;
    // Needed where rows share a label: Remove is drawn once per row, and taking the second shows
    // that the index sent is that row's own and not a fixed 0.
    std::size_t nth;  // of the widgets of that label
    const char* sent;
  } cases[] = {
      {"\u25C7", 0, R"(book.styleSource {"index":1})"},
      {"\u25C6", 0, R"(book.styleSource {"index":0})"},
      {"ch1.intro", 0, R"(file.open {"path":"/books/ch1.intro.quorvel"})"},
      {".hidden", 0, R"(file.open {"path":"/books/.hidden"})"},
      {"Remove", 1, R"(book.remove {"index":1})"},
      {"Update Numbering", 0, R"(book.paginate {})"},
      {"Synchronize", 0, R"(book.syncStyles {})"},
  };
  for (const auto& c : cases) {
    // A fresh panel per case, so sent() holds the one command of this click.
    Panel p;
    p.frame();
    const std::vector<WidgetRecord> found = p.widgets_of(WidgetRole::Button, c.label);
    // Must stop the test here, since the index below would otherwise run past the end.
    ASSERT_GT(found.size(), c.nth) << c.label;
    p.click_at(found[c.nth].rect.center());
    EXPECT_EQ(p.sent(), std::vector<std::string>{c.sent}) << c.label;
    EXPECT_TRUE(p.asked.empty()) << c.label;
  }
}

TEST(BookPanel, DialogButtonsRunTheirCommandWithThePathChosen) {
  const struct {
    const char* label;
    // The kind of dialog, then what it was opened with: the suggested file name for a save, the
    // kind of file for an open.
    const char* asked;
    const char* sent;
    const char* status = "before";  // after the command ran
  } cases[] = {
      {"New Book\u2026", "save Book.qvbook", R"(book.new {"path":"/tmp/picked"})"},
      {"Open\u2026", "open book", R"(book.open {"path":"/tmp/picked"})"},
      {"Add Document\u2026", "open open", R"(book.add {"path":"/tmp/picked"})"},
      // Exported as the other exports are: the engine answers the bytes and the interface writes
      // them to the file chosen (here the rig's answer holds none, which is told).
      {"Export PDF\u2026", "save Book.pdf", "book.exportPdf {}", "Book: `book.exportPdf` gave no base64 to write"},
  };
  for (const auto& c : cases) {
    for (const bool cancelled : {false, true}) {
      Panel p;
      // A marker that no command sets, so a cancelled dialog can be seen to leave the status line
      // untouched.
      p.app.ui_state.status = "before";
      if (!cancelled) p.chosen = std::filesystem::path("/tmp/picked");
      p.frame();
      ASSERT_TRUE(p.click(WidgetRole::Button, c.label));
      EXPECT_EQ(p.asked, std::vector<std::string>{c.asked}) << c.label;
      EXPECT_EQ(p.sent(), cancelled ? std::vector<std::string>{} : std::vector<std::string>{c.sent}) << c.label;
      EXPECT_EQ(p.app.ui_state.status, cancelled ? "before" : c.status) << c.label << (cancelled ? " cancelled" : "");
    }
  }
  // Without a dialog on the platform nothing runs.
  Panel p;
  p.app.services.save_file = nullptr;
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Export PDF\u2026"));
  EXPECT_TRUE(p.sent().empty());
}

// What the book's export left out (a chapter's text drawn into an image, the objects drawn as images)
// is told as a document export's warnings are, the file still written.
TEST(BookPanel, TheExportsWarningsAreTold) {
  Panel p;
  p.chosen = std::filesystem::path("/tmp/picked/Book.pdf");
  std::vector<std::string> written;
  // Replaces the writer, so nothing reaches the disk; the empty expected reports success, and the
  // path and size are kept for the check below.
  p.app.services.write = [&](const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    written.push_back(path.string() + " " + std::to_string(bytes.size()));
    return std::expected<void, std::string>();
  };
  // Eight base64 characters with one padding sign hold 6 - 1 = 5 bytes, the size the writer must
  // be given.
  p.rec.answer("book.exportPdf", parse(R"({"base64": "JVBERi0=", "bytes": 5, "pages": 2, "warnings": [
      "1 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images"]})"));
  p.frame();
  ASSERT_TRUE(p.click(WidgetRole::Button, "Export PDF\u2026"));
  EXPECT_EQ(written, std::vector<std::string>{"/tmp/picked/Book.pdf 5"});
  // Asserted, as the lines after it dereference the dialog.
  ASSERT_TRUE(p.app.ui_state.dialog);
  EXPECT_EQ(p.app.ui_state.dialog->id, "alert");
  EXPECT_EQ(p.app.ui_state.dialog->s("title"), "Export Warnings");
  EXPECT_EQ(p.app.ui_state.dialog->s("file"), "Book.pdf");
  EXPECT_EQ(p.app.ui_state.dialog->s("message"),
            "1 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images");
}

TEST(BookPanel, FailuresOfTheDialogCommandsArePrefixed) {
  const struct {
    const char* label;
    const char* command;
    bool prefixed;
  } cases[] = {
      {"New Book\u2026", "book.new", true},     {"Open\u2026", "book.open", true},
      {"Add Document\u2026", "book.add", true}, {"Export PDF\u2026", "book.exportPdf", true},
      {"Update Numbering", "book.paginate", false}, {"Synchronize", "book.syncStyles", false},
  };
  // Commands that went through a dialog report with "Book: " in front; the two that run straight
  // from their button show the engine's text as it is.
  for (const auto& c : cases) {
    Panel p;
    p.chosen = std::filesystem::path("/tmp/picked");
    p.rec.answer(c.command, std::unexpected(EngineError::doc("/tmp/picked: Permission denied")));
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, c.label));
    EXPECT_EQ(p.app.ui_state.status,
              std::string(c.prefixed ? "Book: " : "") + "/tmp/picked: Permission denied")
        << c.label;
  }
}

// "book.list" reads every chapter file: it is asked when the panel comes into view, when the book
// record changes, when a document was saved and after the panel's own commands, never per frame.
TEST(BookPanel, TheBookIsListedOnlyWhenItMayHaveChanged) {
  Panel p;
  for (int i = 0; i < 10; ++i) p.frame();
  EXPECT_EQ(p.listings(), 1u) << "ten frames, one listing";

  p.rec.session().book->style_source = 1;  // changed by a command from elsewhere
  p.frame();
  // The second frame shows that one change causes one listing, not one per frame from then on.
  p.frame();
  EXPECT_EQ(p.listings(), 2u);

  p.shown = false;
  p.frame();
  p.frame();
  EXPECT_EQ(p.listings(), 2u) << "a hidden panel asks nothing";
  p.shown = true;
  p.frame();
  p.frame();
  EXPECT_EQ(p.listings(), 3u) << "coming into view lists the book again";

  // Documents opened, edited and saved: only what may have written a chapter file lists again.
  Session& session = p.rec.session();
  // Three listings so far; the counts below are totals added to this baseline, not steps from one
  // check to the next.
  const std::size_t before = p.listings();
  // Draws two frames, so a listing that repeated would also be caught.
  const auto listed_after = [&](const char* what, std::size_t more) {
    p.frame();
    p.frame();
    EXPECT_EQ(p.listings(), before + more) << what;
  };
  session.add_document(DocState(Document{}, std::nullopt));
  listed_after("a new document", 0);
  DocState& doc = *session.active_doc();
  // An edit is a new document pointer, even with equal contents; `saved` still points at the old
  // version, so no file was written.
  doc.document = std::make_shared<const Document>();
  listed_after("an edit", 0);
  doc.saved = doc.document;
  doc.path = "/elsewhere/letter.quorvel";
  listed_after("a document saved elsewhere", 0);
  // Only the path changes: `saved` and `document` are the same pointers as before, so a check of
  // the saved version alone would miss this write.
  doc.path = "/books/.hidden";
  listed_after("Save As onto a chapter, nothing edited: the saved version stays", 1);
  doc.document = std::make_shared<const Document>();
  listed_after("an edit of the chapter", 1);
  doc.saved = doc.document;
  listed_after("the chapter saved", 2);
  // Saving a copy changes neither the document's path nor its saved version; the command log is
  // the only trace of it.
  session.command_log.push("file.saveACopy", parse(R"({"path": "/elsewhere/copy.quorvel"})"));
  listed_after("a copy saved elsewhere", 2);
  // The "." in the path must not hide the chapter: both spellings name the same file.
  session.command_log.push("file.saveACopy", parse(R"({"path": "/books/./ch1.intro.quorvel"})"));
  listed_after("a copy saved onto a chapter", 3);
  // One document is added and one closed between two frames, so the number open is the same again;
  // comparing counts would miss that the chapter went away.
  session.add_document(DocState(Document{}, std::filesystem::path("/elsewhere/other.quorvel")));
  session.close_document(0);
  listed_after("the chapter closed, another opened", 4);
  // Pushed straight to the log, not run by the panel, as a renumbering from elsewhere would
  // appear.
  session.command_log.push("book.paginate", parse("{}"));
  listed_after("the book renumbered by a script", 5);

  p.click(WidgetRole::Button, "Update Numbering");
  const std::size_t after_click = p.listings();
  // 3 + 6 = 9 listings in all; the frame after it must add none.
  EXPECT_EQ(after_click, before + 6) << "the chapters it rewrote are listed anew, once";
  p.frame();
  EXPECT_EQ(p.listings(), after_click);
}

}  // namespace book_panel_test
}  // namespace qv::ui
