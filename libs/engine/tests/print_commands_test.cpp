// "file.printers" and "file.print" through Session::execute, with the stand-in lp and lpstat of the
// spooler client's tests first on PATH: the dry run against the real one, the copies, printer and page
// arguments, what lp received (checked by qpdf) and every refusal.
#include "base/tests/read_stream.hpp"
#include "engine/print/commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "geom/shapes.hpp"
#include "layered_pdf_fixture.hpp"
#include "pdf_read_fixture.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace print_commands_test {

namespace fs = std::filesystem;
using test::js;

class PrintCommands : public ::testing::Test {
 protected:
  // The process id keeps test processes that run side by side from sharing a folder.
  fs::path log = fs::temp_directory_path() / ("qv-print-commands-" + std::to_string(::getpid()));
  // Read while the fixture is constructed, before SetUp replaces PATH, so TearDown can put the old
  // value back. A missing PATH is taken as empty, since a string cannot be built from a null
  // pointer.
  std::string path_before = std::getenv("PATH") ? std::getenv("PATH") : "";
  Session session;

  void SetUp() override {
    // Tests check that files are absent here, so anything left by an earlier process with the same
    // id has to go first.
    fs::remove_all(log);
    fs::create_directories(log);
    fake_spooler();
    ::setenv("FAKE_SPOOLER_LOG", log.c_str(), 1);
    ::unsetenv("FAKE_LP");
    ::unsetenv("FAKE_LPSTAT");
    Document doc = test::pages_document(10);
    // The length is given because a plain literal would end at the NUL: 6 letters, the NUL, a
    // space and 9 letters make 17. The tests expect the job title "Spring Catalogue", with the NUL
    // dropped.
    doc.title = std::string("Spring\0 Catalogue", 17);
    session.add_document(DocState(std::move(doc), std::nullopt));
  }
  void TearDown() override {
    ::setenv("PATH", path_before.c_str(), 1);
    fs::remove_all(log);
  }
  static void fake_spooler() {
    ::setenv("PATH", (std::string(QV_SOURCE_DIR) + "/libs/print/tests/spooler:/usr/bin:/bin").c_str(), 1);
  }
  // Success and failure both come back as one string, the compact JSON or the error message, so a
  // test can compare either with a single expectation.
  std::string run(std::string_view name, std::string_view params) {
    const EngineResult<json::Value> r = session.execute(name, js(params));
    if (!r) return r.error().message();
    return json::to_compact(*r).value();
  }
  // Opened in binary mode because the recordings hold NUL bytes between arguments and raw PDF
  // data.
  std::string recorded(const char* name) const {
    std::ifstream in(log / name, std::ios::binary);
    return ::qv::test::read_stream(in);
  }
};

TEST_F(PrintCommands, RegistryRowsAndAvailability) {
  const CommandSpec* printers = find_command("file.printers");
  const CommandSpec* print = find_command("file.print");
  ASSERT_TRUE(printers && print);
  // Both pointers lead into the same registry, so this checks that the rows are neighbours and in
  // this order.
  EXPECT_EQ(print, printers + 1) << "file.printers, then file.print";
  EXPECT_EQ(printers->label, "Printers");
  EXPECT_FALSE(printers->shortcut);
  EXPECT_TRUE(printers->menu.empty());
  EXPECT_FALSE(printers->recorded || printers->undoable);
  EXPECT_EQ(print->shortcut, "Cmd+P");
  EXPECT_TRUE(print->recorded);
  EXPECT_FALSE(print->undoable);

  // Without a document, execute refuses on availability before the handler runs. Calling the
  // handler directly skips that check and reaches its own refusal, hence the different message.
  // Listing the printers needs no document.
  Session empty;
  EXPECT_EQ(empty.execute("file.print", js(R"({"dryRun": true})")).error().message(),
            "command `file.print` is not available right now: no document open");
  EXPECT_EQ(cmd::print::print(empty, js("{}")).error().message(), "no active document");
  EXPECT_TRUE(empty.execute("file.printers", js("{}")));
}

TEST_F(PrintCommands, DryRunArguments) {
  struct Case {
    const char* params;
    const char* copies;  // the result's copies, and the -n argument
    // Null means the case names no printer: no "-d" argument, and a null in the result. An empty
    // string is a printer that was given, so "-d" appears with an empty name.
    const char* printer;
    int pages;
  };
  // A count that is not a positive whole number becomes 1, and that includes 1e2, which is written
  // as a floating-point number. Whole numbers above 999 become 999, even one too large for 64
  // bits. In the page list [1, 1, 4] the repeated page counts twice, giving 3 pages, and a bare 5
  // means that one page.
  const Case cases[] = {
      {R"({})", "1", nullptr, 10},
      {R"({"copies": 0})", "1", nullptr, 10},
      {R"({"copies": 2.5})", "1", nullptr, 10},
      {R"({"copies": -3})", "1", nullptr, 10},
      {R"({"copies": "4"})", "1", nullptr, 10},
      {R"({"copies": 1e2})", "1", nullptr, 10},
      {R"({"copies": 7})", "7", nullptr, 10},
      {R"({"copies": 1200})", "999", nullptr, 10},
      {R"({"copies": 1000000000000000000000000000000})", "999", nullptr, 10},
      {R"({"printer": "Office_Laser", "pages": "2-3"})", "1", "Office_Laser", 2},
      {R"({"printer": "", "pages": [1, 1, 4]})", "1", "", 3},
      {R"({"pages": 5, "copies": 3})", "3", nullptr, 1},
  };
  for (const Case& c : cases) {
    json::Value params = js(c.params);
    // Added here so that no case can forget it and start a real print. The dry run also accepts
    // the empty printer name, which a real run refuses in the Refusals test.
    params.if_object()->insert_or_assign("dryRun", json::Value(true));
    const EngineResult<json::Value> r = session.execute("file.print", params);
    ASSERT_TRUE(r) << c.params << ": " << r.error().message();
    std::string command = "[\"lp\",";
    if (c.printer) command += "\"-d\",\"" + std::string(c.printer) + "\",";
    command += "\"-n\",\"" + std::string(c.copies) +
               "\",\"-t\",\"Spring Catalogue\",\"-o\",\"collate=true\",\"-o\",\"print-scaling=auto-fit\"]";
    EXPECT_EQ(json::to_compact(*r->find("command")).value(), command) << c.params;
    EXPECT_EQ(json::to_compact(*r->find("copies")).value(), c.copies) << c.params;
    EXPECT_EQ(*r->find("printer"), c.printer ? json::Value(c.printer) : json::Value()) << c.params;
    EXPECT_EQ(r->find("pages")->as_u64(), static_cast<std::uint64_t>(c.pages)) << c.params;
    EXPECT_GT(r->find("bytes")->as_u64().value_or(0), 1000u) << c.params;
  }
  // Checked once after all the cases: SetUp emptied the folder, so a single start of lp in any of
  // them would have left this file.
  EXPECT_FALSE(fs::exists(log / "lp.args")) << "a dry run starts no lp";
}

TEST_F(PrintCommands, RealRunSubmitsWhatTheDryRunShows) {
  const std::string params = R"({"printer": "Office_Laser", "pages": "2-3", "copies": 2})";
  // The PDF carries its creation time to the second: compare runs made within one second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Rounded down to whole seconds, the precision of the PDF's creation time, so equal readings
    // mean equal stamps.
    const auto second = [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
    const auto before = second();
    // Three PDFs are made from the same arguments: by prepare, by the dry run and by the real run.
    // All three must fall within the second read just before.
    const auto prepared = cmd::print::prepare(session, js(params));
    ASSERT_TRUE(prepared);
    const std::string dry = run("file.print", R"({"printer": "Office_Laser", "pages": "2-3", "copies": 2, "dryRun": true})");
    const std::string real = run("file.print", params);
    // If the clock moved on, the PDFs may differ in their time alone, so the attempt is dropped
    // before anything is compared.
    if (second() != before) continue;
    EXPECT_EQ(real, dry);
    EXPECT_EQ(dry, json::to_compact(prepared->result).value());
    const std::string received = recorded("lp.stdin");
    EXPECT_EQ(received, std::string(prepared->pdf.begin(), prepared->pdf.end())) << "lp read the dry run's PDF";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before qpdf opens it.
    std::ofstream(log / "received.pdf", std::ios::binary) << received;
    const std::string check = "qpdf --check '" + (log / "received.pdf").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
    std::string args = recorded("lp.args");
    // Each recorded argument ends in a NUL, the last one too, which is why the expected text
    // closes with a bar.
    std::replace(args.begin(), args.end(), '\0', '|');
    EXPECT_EQ(args, "-d|Office_Laser|-n|2|-t|Spring Catalogue|-o|collate=true|-o|print-scaling=auto-fit|");
    return;
  }
  // Reached when all five attempts crossed into a new second. Failing here keeps the test from
  // passing without having compared anything.
  FAIL() << "no two runs within one second";
}

// The interface prints away from its thread: the detached run submits the document as it was when the
// print was asked, whatever happens to the open one meanwhile, and is logged when it is finished.
TEST_F(PrintCommands, DetachedRunPrintsTheDocumentItStartedWith) {
  EngineResult<DetachedCommand> detached = session.detach("file.print", js(R"({"pages": "2-3"})"));
  ASSERT_TRUE(detached) << detached.error().message();
  // The replacement has one page, so pages 2-3 exist only in the document the print started with.
  // A run that looked at the open document could not give two pages.
  ASSERT_TRUE(session.edit([](Document& d, Selection& sel) -> std::expected<void, DocError> {
    d = test::pages_document(1);
    sel = {};
    return {};
  }));
  // Read after the edit and before the run, so that the later checks measure the print alone.
  const std::uint64_t logged = session.command_log.pushed();
  EngineResult<json::Value> got;
  std::thread worker([&] { got = detached->run(); });
  // Joined before the result is read, so the two threads never touch it at the same time.
  worker.join();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got->find("pages"), json::Value(std::uint64_t{2}));
  std::ofstream(log / "received.pdf", std::ios::binary) << recorded("lp.stdin");
  const std::string pages = "qpdf --show-npages '" + (log / "received.pdf").string() + "' > '" + (log / "n").string() + "'";
  ASSERT_EQ(std::system(pages.c_str()), 0);
  EXPECT_EQ(recorded("n"), "2\n");
  EXPECT_EQ(session.command_log.pushed(), logged) << "the log waits for finish";
  // Finishing is a separate step on the session's own thread: the run leaves the log alone, and
  // this call adds the single entry.
  session.finish(*detached, true);
  EXPECT_EQ(session.command_log.pushed(), logged + 1);
  EXPECT_EQ(session.active_doc()->document->spreads.size(), 1u) << "the edit stays";

  // A refusal the handler gives comes back from the run, as execute gives it.
  ::setenv("FAKE_LP", "refuse", 1);
  EngineResult<DetachedCommand> refused = session.detach("file.print", js("{}"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->run().error().message(), "invalid parameters for `file.print`: lp: The printer or class does not exist.");
}

// The pages print as the document's PDF draws them: a frame with a drop shadow and a placed PDF with
// a layer hidden are images in what lp receives (the writer alone draws a hard shadow and the
// layer), and the result's warnings name them. Asked to stop, a detached print sends nothing.
TEST_F(PrintCommands, PrintsWhatTheWriterCannotDrawAsImagesAndStopsWhenAsked) {
  ASSERT_TRUE(session.edit([](Document& d, Selection&) -> std::expected<void, DocError> {
    // The shadowed frame goes on the first spread and the placed PDF on the second, so each of the
    // two printed pages has its own reason to contain an image.
    Item shadowed(ItemId{900}, LayerId{1}, Shape::rectangle, shapes::rectangle({100, 100, 300, 300}));
    shadowed.effects.drop_shadow.on = true;
    shadowed.effects.drop_shadow.distance = 10;
    make_mut(d.spreads[0]).items.push_back(share(std::move(shadowed)));
    layeredtest::add_layered_pdf(d);
    make_mut(d.spreads[1]).items.push_back(share(layeredtest::placed_with_notes_hidden(901, LayerId{1}, {36, 36, 336, 186})));
    // The items were given ids 900 and 901 by hand, so the counter is raised to at least 1000 to
    // keep later items from receiving the same ids.
    d.next_id = std::max<std::uint64_t>(d.next_id, 1000);
    return {};
  }));
  const EngineResult<json::Value> printed = session.execute("file.print", js(R"({"pages": "1-2"})"));
  ASSERT_TRUE(printed) << printed.error().message();
  EXPECT_EQ(*printed->find("pages"), json::Value(std::uint64_t{2}));
  // What was drawn as images is named as the PDF export names it.
  const json::Value exported = session.execute("file.exportPdf", js(R"({"pages": "1-2"})")).value();
  // Compared with the export of the same pages, so a change in wording passes as long as both
  // commands change together. The next check makes sure the list is not merely empty on both
  // sides.
  EXPECT_EQ(*printed->find("warnings"), *exported.find("warnings"));
  EXPECT_NE(json::to_compact(*printed->find("warnings")).value().find("1 object(s) with soft effects"), std::string::npos)
      << json::to_compact(*printed->find("warnings")).value();
  std::ofstream(log / "received.pdf", std::ios::binary) << recorded("lp.stdin");
  const pdftest::ImagePages images = pdftest::image_pages(log / "received.pdf");
  ASSERT_TRUE(images.listed) << images.list;
  // One entry per image, by page number: exactly one image on each page.
  EXPECT_EQ(images.pages, (std::vector<std::string>{"1", "2"})) << images.list;

  // The print above left this file behind. Without removing it, the last check would find it and
  // blame the stopped print.
  fs::remove(log / "lp.stdin");
  EngineResult<DetachedCommand> stopped = session.detach("file.print", js("{}"));
  ASSERT_TRUE(stopped);
  // The first call fetches the stop function and the second invokes it. The request is made before
  // the run starts, so the outcome does not depend on timing.
  stopped->stopper()();
  EXPECT_EQ(stopped->run().error().message(), "stopped");
  EXPECT_FALSE(fs::exists(log / "lp.stdin")) << "a stopped print was sent";
}

TEST_F(PrintCommands, Refusals) {
  // Kept to compare with the session's document after all the refusals.
  const DocPtr before = session.active_doc()->document;
  const std::string kNoQueue =
      "invalid parameters for `file.print`: `printer` is not one of the printer queues (\"file.printers\" lists them)";
  struct Case {
    const char* params;
    const char* fake_lp;
    std::string error;
  };
  // The document has ten pages, so the range 4-12 first fails at page 11. The same page given as a
  // bare number is refused earlier, as a bad parameter, with another message. The two refusing
  // modes differ in whether lp's own words are passed on or a general message takes their place.
  const Case cases[] = {
      {R"({"pages": []})", "ok", "nothing to export (no pages selected)"},
      {R"({"pages": 11})", "ok", "invalid parameters for `file.print`: bad page 11"},
      {R"({"pages": "4-12"})", "ok", "page 11 does not exist"},
      {R"({"printer": "Office\u0000Other"})", "ok",
       "invalid parameters for `file.print`: the printer name holds a NUL byte"},
      {R"({})", "refuse", "invalid parameters for `file.print`: lp: The printer or class does not exist."},
      {R"({})", "refuse-silently", "invalid parameters for `file.print`: the print job was refused"},
      // Only a queue the spooler lists reaches lp, whatever the name would have read as there.
      {R"({"printer": "-o evil"})", "ok", kNoQueue},
      {R"({"printer": "--help"})", "ok", kNoQueue},
      {R"({"printer": "-"})", "ok", kNoQueue},
      {R"({"printer": ""})", "ok", kNoQueue},
      {R"({"printer": "Office_Laser\n"})", "ok", kNoQueue},
      {R"({"printer": "Office\u202eLaser"})", "ok", kNoQueue},
      {R"({"printer": "office_laser"})", "ok", kNoQueue},
  };
  for (const Case& c : cases) {
    ::setenv("FAKE_LP", c.fake_lp, 1);
    // Removed before each case, since the file left by an earlier one would make it look as if lp
    // had run.
    fs::remove(log / "lp.args");
    EXPECT_EQ(run("file.print", c.params), c.error) << c.params;
    // Limited to the unknown queues, because the cases where lp itself refuses do have to start
    // it.
    if (c.error == kNoQueue) {
      EXPECT_FALSE(fs::exists(log / "lp.args")) << c.params << ": lp ran";
    }
  }
  ::setenv("PATH", (log / "none").c_str(), 1);
  // PATH now names a folder that was never created, so no lp can be found, and the system's reason
  // becomes part of the message.
  EXPECT_EQ(run("file.print", "{}"),
            "invalid parameters for `file.print`: the print spooler is not available: No such file or directory");
  EXPECT_EQ(session.active_doc()->document, before) << "printing changes no document";
}

TEST_F(PrintCommands, PrintersListsNamesAndTheDefault) {
  // The three escaped bytes are U+FFFD, the Unicode replacement character, in UTF-8. The last
  // escape ends before the "I", which is not a hexadecimal digit.
  EXPECT_EQ(run("file.printers", "{}"),
            "{\"default\":\"Office_Laser\",\"printers\":[\"Office_Laser\",\"Photo_\xEF\xBF\xBDInkjet\",\"Remote_Queue\"]}");
  EXPECT_EQ(run("file.printers", "[1, 2]"), run("file.printers", "{}")) << "arguments are ignored";
  ::setenv("PATH", (log / "none").c_str(), 1);
  // Unlike printing, listing does not fail without a spooler: the caller gets an empty list and a
  // null default.
  EXPECT_EQ(run("file.printers", "{}"), R"({"default":null,"printers":[]})");
}

}  // namespace print_commands_test
}  // namespace qv
