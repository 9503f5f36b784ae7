/*
 * Checks the services the shell gives the interface: whole-file reading and writing, file dialogs
 * run through zenity or kdialog, and the opening of links. Programs are played by small shell
 * scripts in a temporary bin folder that the fake PATH points to. Each script records the
 * arguments it got, prints or exits as the test asks, and the test compares the record with what
 * should have been passed. The fake environment is shared by the tests, so those that set it clear
 * it at the end. platform_services looks for programs when called, hence the new calls after a
 * script has been added.
 */
#include "quorvel/services.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/session.hpp"
#include "shell_test_support.hpp"
#include "ui/app.hpp"

namespace qv::app {
namespace services_test {

namespace fs = std::filesystem;

using shell_test::fake_env;
using shell_test::fake_getenv;
using shell_test::slurp;

// The arguments a fake program recorded, one per NUL-terminated entry.
std::vector<std::string> recorded_args(const fs::path& path) {
  std::vector<std::string> args;
  const std::string text = slurp(path);
  std::size_t start = 0;
  // Arguments may hold spaces or newlines, so NUL is the one separator that cannot occur inside
  // them. Text after the last NUL is left out, so a record still being written yields complete
  // arguments only.
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(text.substr(start, end - start));
  }
  return args;
}

struct ServicesTestDir {
  // The process id keeps runs at the same time apart. Tests of one run share the name, so the
  // constructor clears it first.
  fs::path root = fs::temp_directory_path() / ("qv-services-" + std::to_string(::getpid()));
  ServicesTestDir() {
    fs::remove_all(root);
    fs::create_directories(root / "bin");
  }
  ~ServicesTestDir() { fs::remove_all(root); }

  // A program on the test's PATH that records its arguments in `log` and then runs `rest`.
  void fake(const std::string& name, const fs::path& log, const std::string& rest) const {
    const fs::path path = root / "bin" / name;
    // "$@" in quotes keeps each argument whole, and the single > empties the log first, so it
    // holds the latest call rather than a history. The recording comes before `rest`, so arguments
    // are there even when the script then exits with an error.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << log.string()
                        << "'\n"
                        << rest << "\n";
    // Without the execute bit the script would not count as a program on the PATH.
    fs::permissions(path, fs::perms(0755));
  }
};

TEST(Services, OpenDialogFiltersByKindWord) {
  auto labels = [](std::string_view kind) {
    std::vector<std::string> out;
    for (const FileFilter& f : file_filters(kind)) out.emplace_back(f.label);
    return out;
  };
  using L = std::vector<std::string>;
  // These are also what an unknown kind falls back to.
  const L documents = {"Vantrel Design or IDML", "Vantrel Design", "IDML package"};
  EXPECT_EQ(labels("place"),
            (L{"Graphics and text", "Graphics", "Text (Word, RTF, plain, Excel)", "Video and sound"}));
  EXPECT_EQ(labels("Place"), documents) << "kind words compare case-sensitively";
  EXPECT_EQ(labels("open"), documents);
  EXPECT_EQ(labels(""), documents);
  EXPECT_EQ(labels("icc"), L{"ICC profile"});
  EXPECT_EQ(labels("xml"), L{"XML"});
  EXPECT_EQ(labels("dtd"), L{"Document type definition"});
  EXPECT_EQ(labels("library"), L{"Object Library"});
  EXPECT_EQ(labels("script"), L{"Script"});
  EXPECT_EQ(labels("book"), L{"Book"});
  EXPECT_EQ(labels("swatches"), L{"Swatch Exchange (ASE)"});
  EXPECT_EQ(labels("dataMerge"), L{"Data source (CSV, TSV, text, Excel)"});
  // The first filter is the combined one, so its list spans both the graphics and the text
  // extensions.
  EXPECT_EQ(file_filters("place")[0].extensions.size(), 28u);
  EXPECT_EQ(file_filters("place")[0].extensions.back(), "ogg");

  // File patterns tell upper from lower case, so each letter is written as a pair: icc becomes
  // [iI][cC][cC] and matches PHOTO.ICC too.
  EXPECT_EQ(zenity_open_arguments("icc"),
            (std::vector<std::string>{"--file-selection",
                                      "--file-filter=ICC profile | *.[iI][cC][cC] *.[iI][cC][mM]"}));
  EXPECT_EQ(zenity_open_arguments("Place")[1],
            "--file-filter=Vantrel Design or IDML | *.[qQ][uU][oO][rR][vV][eE][lL] *.[iI][dD][mM][lL]");
  // Option and name form a single argument, so the blank in the name needs no quoting.
  EXPECT_EQ(zenity_save_arguments("a b.quorvel"),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                      "--filename=a b.quorvel"}));
}

TEST(Services, TheChosenPathKeepsItsBytes) {
  struct Case {
    int exit_code;
    std::string output;
    std::optional<std::string> path;
  };
  // Exactly one newline, the one the dialog program adds, is taken off: "/tmp/two\n\n" keeps its
  // second, since a file name may end in one. A path counts only with exit code 0; codes 1, 5 and
  // -1 give nothing whatever was printed.
  const Case cases[] = {
      {0, "/home/u/My file.quorvel\n", "/home/u/My file.quorvel"},
      {0, "/tmp/r\xE9sum\xE9.txt\n", "/tmp/r\xE9sum\xE9.txt"},  // Latin-1 bytes name this file, not U+FFFD
      {0, "/tmp/two\n\n", "/tmp/two\n"},
      {0, "/tmp/no-newline", "/tmp/no-newline"},
      {0, "", std::nullopt},
      {0, "\n", std::nullopt},
      {1, "", std::nullopt},
      {-1, "/tmp/x\n", std::nullopt},
      {5, "/tmp/x\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = chosen_path(Finished{c.exit_code, c.output});
    // Compares the native bytes, so a name that is not UTF-8 is held to the same standard as the
    // rest.
    EXPECT_EQ(got ? std::optional<std::string>(got->native()) : std::nullopt, c.path) << c.output;
  }
}

TEST(Services, ReadsWholeFilesAndReplacesThemAtomically) {
  ServicesTestDir dir;
  const Services services = platform_services(&fake_getenv);
  ASSERT_TRUE(services.read && services.write);
  EXPECT_FALSE(services.clipboard_text) << "the clipboard comes with the window";
  EXPECT_FALSE(services.request_pick || services.download || services.picked_files);

  const std::string text = "bytes\0and more", bytes(text.data(), 14);
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(services.write(dir.root / "a.txt", span));
  const auto back = services.read(dir.root / "a.txt");
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), bytes);

  // Writing does not create missing folders; it fails with the system's own message.
  const auto missing_folder = services.write(dir.root / "missing" / "a.txt", span);
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(dir.root / "missing"));
  // A temporary file left behind by either the good or the failed write would be a third entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.root), fs::directory_iterator()), 2)
      << "bin and a.txt only";

  EXPECT_EQ(services.read(dir.root / "none").error(), "No such file or directory");
  EXPECT_EQ(services.read(dir.root).error(), "Is a directory");
}

TEST(Services, DialogsRunZenityWithOneArgumentPerValue) {
  ServicesTestDir dir;
  fake_env = {{"PATH", "relative/bin:" + (dir.root / "bin").string()}};
  // The bin folder is on the PATH but still empty, so the function is left unset and the caller
  // can test for it.
  EXPECT_FALSE(platform_services(&fake_getenv).pick_file) << "no zenity: the interface's own route";

  const fs::path log = dir.root / "zenity.args";
  // The shell's printf turns \351 into the byte E9 (3 * 64 + 5 * 8 + 1 = 233), which is not valid
  // UTF-8 here. Quotes and $(c) in the printed path must come back untouched as well.
  dir.fake("zenity", log, "printf '/tmp/a \"b\" $(c)/r\\351sum\\351.quorvel\\n'");
  const Services services = platform_services(&fake_getenv);
  ASSERT_TRUE(services.pick_file && services.save_file);

  const auto picked = services.pick_file("place", "");
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->native(), "/tmp/a \"b\" $(c)/r\xE9sum\xE9.quorvel");
  std::vector<std::string> expected = zenity_open_arguments("place");
  EXPECT_EQ(recorded_args(log), expected);
  // 14 characters of option, 17 of label and 3 of " | " make 34.
  EXPECT_EQ(recorded_args(log)[1].substr(0, 34), "--file-filter=Graphics and text | ");

  // A shell reading this name would run the touch and leave the file "pwned"; its absence below
  // shows the name went straight to the program as one argument.
  const std::string name = "my \"doc\" $(touch " + (dir.root / "pwned").string() + ") `id`.quorvel";
  ASSERT_TRUE(services.save_file(name));
  expected = {"--file-selection", "--save", "--confirm-overwrite", "--filename=" + name};
  EXPECT_EQ(recorded_args(log), expected);
  EXPECT_FALSE(fs::exists(dir.root / "pwned"));

  // A cancelled dialog chose nothing.
  dir.fake("zenity", log, "exit 1");
  EXPECT_FALSE(services.pick_file("open", ""));
  fake_env.clear();
}

// Where kdialog is the desktop's chooser (and zenity is not there), it asks; zenity is preferred.
TEST(Services, KdialogAsksWhereThereIsNoZenity) {
  ServicesTestDir dir;
  fake_env = {{"PATH", (dir.root / "bin").string()}};
  const fs::path log = dir.root / "kdialog.args";
  dir.fake("kdialog", log, "printf '/tmp/chosen.pdf\\n'");
  const Services services = platform_services(&fake_getenv);
  ASSERT_TRUE(services.pick_file && services.save_file);
  const auto picked = services.pick_file("icc", "");
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->native(), "/tmp/chosen.pdf");
  // The argument after the option is the folder to start in. The filter puts the patterns before
  // the label, the reverse of zenity's order.
  EXPECT_EQ(recorded_args(log),
            (std::vector<std::string>{"--getopenfilename", ".", "*.[iI][cC][cC] *.[iI][cC][mM]|ICC profile"}));
  // Several filters share one argument, separated by newlines, where zenity gets one argument per
  // filter.
  EXPECT_EQ(kdialog_open_arguments("open")[2],
            "*.[qQ][uU][oO][rR][vV][eE][lL] *.[iI][dD][mM][lL]|Vantrel Design or IDML\n"
            "*.[qQ][uU][oO][rR][vV][eE][lL]|Vantrel Design\n*.[iI][dD][mM][lL]|IDML package");
  ASSERT_TRUE(services.save_file("a b.pdf"));
  EXPECT_EQ(recorded_args(log), (std::vector<std::string>{"--getsavefilename", "a b.pdf"}));

  const fs::path zenity_log = dir.root / "zenity.args";
  dir.fake("zenity", zenity_log, "printf '/tmp/z\\n'");
  // Both programs are on the PATH now, and the answer /tmp/z can only come from the zenity script.
  EXPECT_EQ(platform_services(&fake_getenv).pick_file("open", "")->native(), "/tmp/z") << "zenity first";
  fake_env.clear();
}

// The File menu's Place… and Open… in another interface language: the dialog the interface starts
// names its filters in that language; product and format names stay as written.
TEST(Services, TheOpenDialogNamesItsFiltersInTheInterfaceLanguage) {
  ServicesTestDir dir;
  fake_env = {{"PATH", (dir.root / "bin").string()}};
  const fs::path log = dir.root / "zenity.args";
  // The arguments are recorded before the exit, so a cancelled dialog is enough to read the
  // labels, and no file needs to be opened or placed.
  dir.fake("zenity", log, "exit 1");  // cancelled
  struct Case {
    const char* language;
    const char* command;
    std::vector<std::string> filters;  // the labels zenity is given, in order
  };
  const Case cases[] = {
      {"de",
       "app.placeDialog",
       {"Grafiken und Text", "Grafiken", "Text (Word, RTF, Nur-Text, Excel)", "Video und Ton"}},
      {"de", "app.openDialog", {"Vantrel Design oder IDML", "Vantrel Design", "IDML-Paket"}},
      {"", "app.openDialog", {"Vantrel Design or IDML", "Vantrel Design", "IDML package"}},
  };
  for (const Case& c : cases) {
    // Each case has its own interface and session, so neither language nor document carries over.
    ui::DesignApp app(std::make_unique<Session>(), platform_services(&fake_getenv));
    app.ui_state.language = c.language;
    // A document to place into: without one Place… asks nothing.
    ASSERT_TRUE(app.session().execute("file.new", json::Value(json::Object())));
    const auto ran = app.run(c.command, json::Value(json::Object()));
    ASSERT_TRUE(ran) << c.command;
    // Cancelling counts as success with a null result, not as an error.
    EXPECT_TRUE(ran->is_null()) << c.command;
    const std::vector<std::string> args = recorded_args(log);
    std::vector<std::string> labels;
    // Starts at 1 because the first argument is --file-selection.
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string_view arg = args[i];
      ASSERT_TRUE(arg.starts_with("--file-filter=")) << arg;
      // Takes what lies between the 14 characters of "--file-filter=" and the first " |":
      // "--file-filter=Grafiken | ..." gives "Grafiken".
      labels.emplace_back(arg.substr(14, arg.find(" |") - 14));
    }
    EXPECT_EQ(labels, c.filters) << c.language << " " << c.command;
  }
  // kdialog's lines carry the same names.
  EXPECT_EQ(kdialog_open_arguments("icc", "uk")[2], "*.[iI][cC][cC] *.[iI][cC][mM]|Профіль ICC");
  fake_env.clear();
}

TEST(Services, OnlyWebAndMailLinksReachTheOpener) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/help", true},
      {"http://example.com/a b?q=$(id)&x='y'", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:help@example.com", true},
      {"file:///etc/passwd", false},
      {"-x", false},
      {"--help", false},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"https://example.com/\nsecond", false},
      {"", false},
      {"/usr/bin/xterm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_open_url(c.url), c.opens) << c.url;

  ServicesTestDir dir;
  const fs::path log = dir.root / "xdg-open.args";
  dir.fake("xdg-open", log, "");
  fake_env = {{"PATH", (dir.root / "bin").string()}};
  // The opener is present here, so the refusal comes from the link itself, and the message quotes
  // it.
  for (const char* refused : {"-x", "file:///etc/passwd"}) {
    const auto r = open_url(refused, &fake_getenv);
    ASSERT_FALSE(r) << refused;
    EXPECT_EQ(r.error(),
              "only http, https and mailto links are opened, not \"" + std::string(refused) + "\"");
  }
  // As with the save name, a shell would run the touch; the opener must receive the whole text,
  // blank included, as one argument.
  const std::string url = "http://example.com/a b?q=$(touch " + (dir.root / "pwned").string() + ")";
  ASSERT_TRUE(open_url(url, &fake_getenv));
  // The opener is not waited for: give it a moment to write what it was given.
  for (int i = 0; i < 500 && recorded_args(log).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait ends at the first recorded argument, or after 500 rounds of 10 ms, about five
  // seconds; if nothing has come by then, this comparison fails.
  EXPECT_EQ(recorded_args(log), std::vector<std::string>{url});
  EXPECT_FALSE(fs::exists(dir.root / "pwned"));

  // This folder does not exist, so a link that would be allowed fails for want of a program to
  // open it.
  fake_env = {{"PATH", (dir.root / "nothing").string()}};
  EXPECT_EQ(open_url("https://example.com", &fake_getenv).error(), "no xdg-open to open links with");
  fake_env.clear();
}

}  // namespace services_test
}  // namespace qv::app
