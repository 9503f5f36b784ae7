// The exports started from the interface: what the engine is sent, where the bytes go, what comes
// back; the Export PDF dialog's presets and OK. Fake platform services stand in for the picker and
// the writer; the files a real session writes are checked with the tools that read them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/read_stream.hpp"
#include "base/tests/std_regex.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "epub/tests/epubcheck.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/menus/export.hpp"
#include "ui/menus/routing.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace export_test {

namespace fs = std::filesystem;

json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}
using testing::compact;

// The picker and the writer, recording what they were asked. Files live in memory unless `disk`.
struct Platform {
  std::optional<std::string> choice = "/out/chosen";  // none: the user cancels
  bool picker = true, writer = true, disk = false;
  std::optional<std::string> refuse;  // the writer's error
  std::vector<std::string> asked;
  std::map<std::string, std::string> files;
  std::vector<std::pair<std::string, std::string>> downloads;

  Services services() {
    Services s;
    if (picker) {
      s.save_file = [this](std::string_view name) -> std::optional<fs::path> {
        asked.emplace_back(name);
        if (!choice) return std::nullopt;
        return fs::path(*choice);
      };
    }
    if (writer) {
      s.write = [this](const fs::path& p, std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
        if (refuse) return std::unexpected(*refuse);
        if (!disk) {
          files[p.string()] = std::string(b.begin(), b.end());
          return {};
        }
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        if (!out) return std::unexpected("cannot write " + p.string());
        return {};
      };
    }
    return s;
  }
};

// A recording session with one document of this title, its export commands answering `answer`.
struct Recorded {
  testing::CommandRecorder commands{{"file.exportPdf", "file.exportIdml", "file.exportEpub", "file.exportFixedEpub",
                                     "file.exportHtml", "file.exportText", "file.printBooklet", "file.serialize",
                                     "file.saveAs"}};
  Platform platform;
  std::optional<DesignApp> app;
  explicit Recorded(std::string title = "Brochure", bool document = true) {
    const json::Value pdf = js(R"({"base64": "JVBERi0=", "pages": 2, "warnings": ["w"]})");
    for (const char* c : {"file.exportPdf", "file.exportIdml", "file.exportEpub", "file.exportFixedEpub",
                          "file.printBooklet", "file.serialize"}) {
      commands.answer(c, pdf);
    }
    commands.answer("file.exportHtml", js(R"({"text": "<html/>"})"));
    commands.answer("file.exportText", js(R"({"text": "caf\u00e9"})"));
    if (document) {
      Document doc;
      doc.title = std::move(title);
      commands.session().add_document(DocState(std::move(doc), std::nullopt));
      commands.session().set_active(0);
    }
  }
  DesignApp& make() {
    app.emplace(commands.session(), platform.services());
    return *app;
  }
  // The params of the one engine call (null when there was none).
  json::Value sent() const {
    return commands.calls().empty() ? json::Value() : commands.calls().back().params;
  }
};

TEST(ExportActions, PdfSendsDefaultsAndNeverThePath) {
  const struct Case {
    const char* name;
    const char* params;
    const char* flattener;
    const char* want;
  } cases[] = {
      {"a path: no picker, defaults added", R"({"path": "/out/a.pdf"})", "", R"({"bleed":true,"tagged":true})"},
      {"bleed false stays", R"({"path": "/out/a.pdf", "bleed": false})", "", R"({"bleed":false,"tagged":true})"},
      {"the flattener preset", R"({"path": "/out/a.pdf"})", "high",
       R"({"bleed":true,"flatten":"high","tagged":true})"},
      {"a given flatten wins", R"({"path": "/out/a.pdf", "flatten": "low"})", "high",
       R"({"bleed":true,"flatten":"low","tagged":true})"},
      {"other keys pass", R"({"path": "/out/a.pdf", "pages": "1-2", "tagged": 0})", "",
       R"({"bleed":true,"pages":"1-2","tagged":0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r;
    DesignApp& app = r.make();
    app.ui_state.flattener = c.flattener;
    const auto out = app.run("app.exportPdf", js(c.params));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(compact(r.sent()), c.want);
    EXPECT_TRUE(r.platform.asked.empty());
    EXPECT_EQ(compact(*out), R"({"bytes":5,"pages":2,"path":"/out/a.pdf","warnings":["w"]})");
    EXPECT_EQ(r.platform.files.at("/out/a.pdf"), "%PDF-");
  }
}

TEST(ExportActions, EveryRowReachesItsCommandWithItsArguments) {
  const struct Case {
    const char* row;
    const char* params;
    const char* command;
    const char* want;
    const char* name;  // proposed to the picker
  } cases[] = {
      {"app.exportPdf", R"({"pages": "1"})", "file.exportPdf", R"({"bleed":true,"pages":"1","tagged":true})",
       "Brochure.pdf"},
      {"app.exportInteractivePdf", "null", "file.exportPdf",
       R"({"bleed":true,"bookmarksPanel":true,"media":true,"pageLayout":"single","tagged":true,"view":"fitPage"})",
       "Brochure.pdf"},
      {"app.exportInteractivePdf", R"({"view": "fitWidth"})", "file.exportPdf",
       R"({"bleed":true,"bookmarksPanel":true,"media":true,"pageLayout":"single","tagged":true,"view":"fitWidth"})",
       "Brochure.pdf"},
      {"app.exportIdml", R"({"x": 1})", "file.exportIdml", "{}", "Brochure.idml"},
      {"app.exportEpub", R"({"cover": false})", "file.exportEpub", R"({"cover":true})", "Brochure.epub"},
      {"app.exportEpub", "7", "file.exportEpub", R"({"cover":true})", "Brochure.epub"},
      {"app.exportFixedEpub", R"({"a": [1]})", "file.exportFixedEpub", R"({"a":[1]})", "Brochure.epub"},
      {"app.exportHtml", "{}", "file.exportHtml", "{}", "Brochure.html"},
      {"app.exportText", R"({"format": "txt"})", "file.exportText", R"({"format":"rtf"})", "Brochure.rtf"},
      {"app.printBooklet", "[]", "file.printBooklet", "{}", "Brochure.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.params);
    Recorded r;
    DesignApp& app = r.make();
    const auto out = app.run(c.row, js(c.params));
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(r.commands.calls().size(), 1u);
    EXPECT_EQ(r.commands.calls()[0].name, c.command);
    EXPECT_EQ(compact(r.sent()), c.want);
    EXPECT_EQ(r.platform.asked, std::vector<std::string>{c.name});
    EXPECT_EQ(*out->find("path"), json::Value("/out/chosen"));
    // What the books could not hold stays in the result.
    if (std::string_view(c.command).starts_with("file.export") && std::string_view(c.command).ends_with("Epub")) {
      ASSERT_NE(out->find("warnings"), nullptr);
      EXPECT_EQ(compact(*out->find("warnings")), R"(["w"])");
    }
  }
}

TEST(ExportActions, TextFormatFollowsTheDestinationsEnding) {
  const std::pair<const char*, const char*> cases[] = {
      {"/out/a.TXT", "txt"},       {"/out/a.txt", "txt"},   {".txt", "txt"},       {"/out/a.rtf", "rtf"},
      {"/out/a.tagged", "tagged"}, {"/out/a.TAG", "tagged"}, {"/out/a", "rtf"},     {"txt", "rtf"},
      {"/out/a.txt.rtf", "rtf"},   {"/out/a.doc", "rtf"},   {"/out/a.tagged.txt", "txt"}, {"/out/tag", "rtf"},
  };
  for (const auto& [path, format] : cases) {
    SCOPED_TRACE(path);
    Recorded r;
    r.platform.choice = path;
    DesignApp& app = r.make();
    ASSERT_TRUE(app.run("app.exportText", json::Object()));
    EXPECT_EQ(*r.sent().find("format"), json::Value(format));
    // A text answer is its UTF-8 bytes as they stand.
    EXPECT_EQ(r.platform.files.at(path), "caf\xc3\xa9");
  }
}

// A successful export leaves no earlier failure in the status line, where it would read as its own;
// one with warnings puts them there instead.
TEST(ExportActions, SuccessClearsAnEarlierFailureFromTheStatusLine) {
  const struct {
    const char* answer;
    const char* status;
  } cases[] = {
      {R"({"text": "x"})", ""},
      {R"({"text": "x", "warnings": ["1 table(s) written as tab-separated text"]})",
       "chosen: 1 table(s) written as tab-separated text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Recorded r;
    r.commands.answer("file.exportText", js(c.answer));
    DesignApp& app = r.make();
    app.ui_state.status = "command `file.exportText` is not available right now: edit text or select a text frame";
    ASSERT_TRUE(app.run("app.exportText", json::Object()));
    EXPECT_EQ(app.ui_state.status, c.status);
  }
}

TEST(ExportActions, AnswersAndFailuresOfEachStep) {
  const struct Case {
    const char* name;
    std::optional<std::string> answer;  // of "file.exportHtml"; none: it fails with "boom"
    const char* want;                   // the file, or the error
    bool ok;
  } cases[] = {
      {"base64 with line breaks", R"({"base64": "SGVs\nbG8=\r\n"})", "Hello", true},
      {"base64 with junk characters", R"({"base64": "S!G*V s\u00e9bG8=?"})", "Hello", true},
      {"text wins over base64", R"({"text": "t", "base64": "SGVsbG8="})", "t", true},
      {"text that is no string", R"({"text": 5, "base64": "SGVsbG8="})", "Hello", true},
      {"empty text writes an empty file", R"({"text": ""})", "", true},
      {"no bytes at all", R"({"bytes": 3})", "`file.exportHtml` gave no text or base64 to write", false},
      {"base64 that is no string", R"({"base64": null})", "`file.exportHtml` gave no text or base64 to write",
       false},
      {"a null answer", "null", "`file.exportHtml` gave no text or base64 to write", false},
      {"the engine fails", std::nullopt, "boom", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded r;
    r.platform.files["/out/chosen"] = "old";
    if (c.answer) {
      r.commands.answer("file.exportHtml", js(*c.answer));
    } else {
      r.commands.answer("file.exportHtml", std::unexpected(EngineError::doc("boom")));
    }
    DesignApp& app = r.make();
    const auto out = app.run("app.exportHtml", json::Object());
    ASSERT_EQ(out.has_value(), c.ok) << (out ? compact(*out) : out.error());
    if (c.ok) {
      EXPECT_EQ(r.platform.files.at("/out/chosen"), c.want);
      EXPECT_EQ(*out->find("bytes"), json::Value(static_cast<std::uint64_t>(std::string_view(c.want).size())));
    } else {
      EXPECT_EQ(out.error(), c.want);
      EXPECT_EQ(r.platform.files.at("/out/chosen"), "old") << "the old file is kept";
    }
  }
  // A PDF or IDML answer is never read as text.
  Recorded r;
  r.commands.answer("file.exportPdf", js(R"({"text": "x"})"));
  EXPECT_EQ(r.make().run("app.exportPdf", js(R"({"path": "/p"})")).error(),
            "`file.exportPdf` gave no base64 to write");
  EXPECT_TRUE(r.platform.files.empty());
}

TEST(ExportActions, NoDocumentPickerOrWriter) {
  const char* rows[] = {"app.exportPdf",  "app.exportInteractivePdf", "app.exportIdml", "app.exportEpub",
                        "app.exportFixedEpub", "app.exportHtml", "app.exportXml", "app.exportText",
                        "app.printBooklet", "app.exportPng"};
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    {
      Recorded r("x", false);
      EXPECT_EQ(r.make().run(row, js(R"({"path": "/p"})")).error(), "no document");
    }
    if (std::string_view(row) == "app.exportPng") continue;  // renders first: below, on a real page
    const bool registered = std::string_view(row) != "app.exportXml";
    {
      Recorded r;
      r.platform.choice.reset();
      const auto out = r.make().run(row, json::Object());
      if (std::string_view(row) == "app.exportPdf") continue;  // {} opens the dialog
      ASSERT_TRUE(out) << out.error();
      EXPECT_TRUE(out->is_null());
      EXPECT_TRUE(r.commands.calls().empty()) << "a cancelled picker runs nothing";
      EXPECT_TRUE(r.platform.files.empty());
    }
    {
      Recorded r;
      r.platform.picker = false;
      const auto out = r.make().run(row, js(R"({"x": 1})"));
      ASSERT_TRUE(out) << out.error();
      EXPECT_TRUE(out->is_null());
    }
    if (!registered) continue;  // the engine's refusal comes first
    {
      Recorded r;
      r.platform.writer = false;
      EXPECT_EQ(r.make().run(row, js(R"({"path": "/p"})")).error(), "no writer");
    }
    {
      Recorded r;
      r.platform.refuse = "Permission denied";
      EXPECT_EQ(r.make().run(row, js(R"({"path": "/p"})")).error(), "Permission denied");
    }
  }
  // "file.exportXml" is not an engine command yet: its message comes back.
  Recorded r;
  const auto xml = r.make().run("app.exportXml", js(R"({"path": "/p"})"));
  ASSERT_FALSE(xml);
  EXPECT_NE(xml.error().find("file.exportXml"), std::string::npos) << xml.error();
}

TEST(ExportActions, ProposedNamesAreFileNamesInThePickersFolder) {
  std::string huge(1 << 20, 'a');
  huge[10] = '\0';
  huge[20] = '\xff';
  huge[30] = '/';
  const std::pair<std::string, std::string> cases[] = {
      {"../a", "a.idml"},     {"/etc/x", "etcx.idml"}, {".hidden", "hidden.idml"},
      {"a\u0007b", "ab.idml"}, {"", "Untitled.idml"},   {"..", "Untitled.idml"},
  };
  for (const auto& [title, want] : cases) {
    SCOPED_TRACE(title);
    Recorded r(title);
    ASSERT_TRUE(r.make().run("app.exportIdml", json::Object()));
    EXPECT_EQ(r.platform.asked, std::vector<std::string>{want});
  }
  Recorded r(huge);
  ASSERT_TRUE(r.make().run("app.exportEpub", json::Object()));
  ASSERT_EQ(r.platform.asked.size(), 1u);
  const std::string& name = r.platform.asked[0];
  EXPECT_TRUE(utf8::valid(name));
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_EQ(name.find('\0'), std::string::npos);
  EXPECT_TRUE(name.ends_with(".epub"));
}

TEST(ExportActions, SaveDownloadsWhereThePlatformDownloads) {
  Recorded r("../Report");
  Services s = r.platform.services();
  s.download = [&](std::string_view name, std::span<const std::uint8_t> b) {
    r.platform.downloads.emplace_back(name, std::string(b.begin(), b.end()));
  };
  DesignApp app(r.commands.session(), std::move(s));
  r.commands.answer("file.saveAs", js(R"({"saved": true})"));
  const auto out = app.run("app.save", json::Object());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(compact(*out), R"({"saved":true})");
  ASSERT_EQ(r.platform.downloads.size(), 1u);
  EXPECT_EQ(r.platform.downloads[0], std::make_pair(std::string("Report.quorvel"), std::string("%PDF-")));
  ASSERT_EQ(r.commands.calls().size(), 2u);
  EXPECT_EQ(r.commands.calls()[0].name, "file.serialize");
  EXPECT_EQ(compact(r.commands.calls()[1].params), R"({"path":"Report.quorvel"})");

  // Nothing to hand over: no download and no save.
  r.commands.answer("file.serialize", js(R"({"bytes": 0})"));
  EXPECT_EQ(app.run("app.save", json::Object()).error(), "`file.serialize` gave no base64 to write");
  EXPECT_EQ(r.platform.downloads.size(), 1u);
  EXPECT_EQ(r.commands.calls().size(), 3u);
}

// ---- On a real session ----

// The folder this process's exports are written to, removed with all it holds when the process ends.
fs::path temp_dir() {
  struct Dir {
    fs::path path = fs::temp_directory_path() / ("qv_ui_export_" + std::to_string(::getpid()));
    Dir() { fs::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

struct Real {
  Session session;
  Platform platform;
  std::optional<DesignApp> app;
  testing::Harness h;
  std::optional<testing::DesignHost> host;
  explicit Real(const char* new_document = R"({"pages": 3})") {
    platform.disk = true;
    EXPECT_TRUE(session.execute("file.new", js(new_document)));
    app.emplace(session, platform.services());
    host.emplace(*app);
    h.frame(*host);
  }
};

TEST(ExportActions, EveryRowTakesEveryKindOfValueInEachParameter) {
  // Under the sanitizers: nothing faults, and whatever comes back is null, a result object or a text.
  const char* rows[] = {"app.exportPdf",      "app.exportInteractivePdf", "app.exportIdml", "app.exportEpub",
                        "app.exportFixedEpub", "app.exportHtml", "app.exportXml", "app.exportText",
                        "app.printBooklet",   "app.exportPng",  "app.save"};
  const char* values[] = {"null", "true", "0", "-1", "1.5", "1e308", "18446744073709551615", "\"\"", "\"/out/x.TXT\"",
                          "[]", "{}", "[\"/out/y\"]"};
  const char* keys[] = {"path", "page", "scale", "cover", "format", "bleed", "flatten", "view"};
  Real real(R"({"pages": 2, "width": 30, "height": 20})");
  real.platform.disk = false;
  DesignApp& on_page = *real.app;
  for (const char* row : rows) {
    for (const char* key : keys) {
      for (const char* value : values) {
        SCOPED_TRACE(std::string(row) + " " + key + "=" + value);
        const json::Value params = js("{\"" + std::string(key) + "\": " + value + "}");
        Recorded r;
        const auto out = std::string_view(row) == "app.exportPng" ? on_page.run(row, params) : r.make().run(row, params);
        if (out) {
          EXPECT_TRUE(out->is_null() || out->if_object()) << compact(*out);
        } else {
          EXPECT_FALSE(out.error().empty());
        }
      }
    }
  }
}

TEST(ExportPng, PageScaleAndTheirErrors) {
  Real r(R"({"pages": 3, "width": 200, "height": 100})");
  DesignApp& app = *r.app;
  r.h.settle(*r.host);
  canvas::go_to_page(app, 2);
  r.h.settle(*r.host);
  ASSERT_EQ(canvas::current_page(app), std::optional<std::size_t>(2));
  r.platform.choice = (temp_dir() / "in_view.png").string();
  auto out = app.run("app.exportPng", json::Object());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(r.platform.asked, std::vector<std::string>{"Untitled-1-p3.png"});
  EXPECT_EQ(compact(*out), "{\"height\":200,\"path\":\"" + *r.platform.choice + "\",\"width\":400}");

  const struct Case {
    const char* params;
    const char* want;  // "WxH", or the error
  } cases[] = {
      {R"({"page": 0, "scale": 0.5})", "100x50"},
      {R"({"page": 1, "scale": "x"})", "400x200"},
      {R"({"page": 0, "scale": 3})", "600x300"},
      {R"({"page": -1})", "`page` must be a nonnegative integer representable as a page index"},
      {R"({"page": 1.5})", "`page` must be a nonnegative integer representable as a page index"},
      {R"({"page": "1"})", "`page` must be a nonnegative integer representable as a page index"},
      {R"({"page": 3})", "no page 3 (the document has 3 pages, indices are 0-based)"},
      {R"({"page": 0, "scale": 1e6})", "no such page"},
      {R"({"page": 0, "scale": 0})", "`scale` must be a positive number"},
      {R"({"page": 0, "scale": -2})", "`scale` must be a positive number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const fs::path file = temp_dir() / ("page" + std::to_string(&c - cases) + ".png");
    json::Value params = js(c.params);
    params.if_object()->insert_or_assign("path", json::Value(file.string()));
    out = app.run("app.exportPng", params);
    if (std::string_view(c.want).find('x') == 1 || std::isdigit(static_cast<unsigned char>(c.want[0]))) {
      ASSERT_TRUE(out) << out.error();
      const std::string size = std::to_string(out->find("width")->as_u64().value_or(0)) + "x" +
                               std::to_string(out->find("height")->as_u64().value_or(0));
      EXPECT_EQ(size, c.want);
      EXPECT_NE(shell("pngcheck '" + file.string() + "'").find("OK"), std::string::npos);
      EXPECT_EQ(shell("identify -format '%wx%h' '" + file.string() + "'"), c.want);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error(), c.want);
      EXPECT_FALSE(fs::exists(file));
    }
  }
}

TEST(ExportOutside, WrittenFilesPassTheirCheckers) {
  Real r;
  Session& s = r.session;
  ASSERT_TRUE(s.execute("frame.create",
                        js(R"({"rect": [36, 36, 400, 300], "content": "text", "text": "Hello, world.", "caret": true})")));
  DesignApp& app = *r.app;
  const auto run = [&](const char* row, const std::string& name) {
    const fs::path file = temp_dir() / name;
    json::Object params;
    params.insert_or_assign("path", json::Value(file.string()));
    const auto out = app.run(row, json::Value(std::move(params)));
    EXPECT_TRUE(out) << row << ": " << (out ? "" : out.error());
    EXPECT_TRUE(fs::exists(file)) << row;
    return file.string();
  };
  const std::string pdf = run("app.exportPdf", "out.pdf");
  EXPECT_NE(shell("qpdf --check '" + pdf + "'").find("No syntax or stream encoding errors"), std::string::npos);
  EXPECT_NE(shell("pdfinfo '" + pdf + "' | tr -s ' '").find("Pages: 3\n"), std::string::npos);
  const std::string interactive = run("app.exportInteractivePdf", "interactive.pdf");
  EXPECT_NE(shell("qpdf --check '" + interactive + "'").find("No syntax or stream encoding errors"),
            std::string::npos);
  const std::string idml = run("app.exportIdml", "out.idml");
  EXPECT_NE(shell("unzip -t '" + idml + "'").find("No errors detected"), std::string::npos);
  EXPECT_EQ(shell("unzip -p '" + idml + "' designmap.xml | xmllint --noout - 2>&1"), "");
  const std::string html = run("app.exportHtml", "out.html");
  // An HTML5 page: libxml2's HTML parser knows HTML 4's elements only, so it names HTML5's and no more.
  EXPECT_EQ(shell("xmllint --html --noout '" + html + "' 2>&1 | grep error | "
                  "grep -v 'Tag \\(section\\|figure\\|figcaption\\|nav\\|article\\|header\\|footer\\|main\\|aside\\) invalid'"),
            "");
  const std::string txt = run("app.exportText", "out.TXT");
  EXPECT_NE(shell("file -b '" + txt + "'").find("text"), std::string::npos);
  EXPECT_NE(shell("cat '" + txt + "'").find("Hello, world."), std::string::npos);
  const std::string rtf = run("app.exportText", "out.rtf");
  EXPECT_NE(shell("file -b '" + rtf + "'").find("Rich Text Format"), std::string::npos);
  if (!fs::exists(::qv::epub::test::kEpubcheckJar)) GTEST_SKIP() << "epubcheck is not installed (scripts/setup)";
  // Both books checked by one Java machine: starting one and loading epubcheck's schemas is most of
  // a check.
  const char* rows[] = {"app.exportEpub", "app.exportFixedEpub"};
  std::vector<std::vector<std::uint8_t>> books;
  for (const char* row : rows) {
    std::ifstream in(run(row, std::string(row) + ".epub"), std::ios::binary);
    books.push_back(::qv::test::read_stream_bytes(in));
  }
  const std::vector<std::string> reports =
      ::qv::epub::test::epubcheck_each({{"checked-reflowable", &books[0]}, {"checked-fixed", &books[1]}}, temp_dir(), shell);
  for (std::size_t i = 0; i < books.size(); ++i) EXPECT_EQ(reports[i], "") << rows[i];
}

// ---- The Export PDF dialog ----

struct DialogRig {
  Recorded r;
  DesignApp& app;
  testing::Harness h;
  testing::DesignHost host;
  explicit DialogRig(std::string title = "Brochure", bool document = true)
      : r(std::move(title), document), app(r.make()), host(app) {
    h.frame(host);
  }
  Dialog& dialog() { return *app.ui_state.dialog; }
  std::string field(std::string_view key) { return compact(app.ui_state.dialog->field(key) ? *app.ui_state.dialog->field(key) : json::Value("<absent>")); }
};

TEST(PdfExportDialog, FirstUseOpensWithTheRememberedSettings) {
  DialogRig rig;
  for (const char* params : {"null", "{}", "5", "\"x\"", "[]"}) {
    SCOPED_TRACE(params);
    rig.app.ui_state.dialog.reset();
    ASSERT_TRUE(rig.app.run("app.exportPdf", js(params)));
    ASSERT_TRUE(rig.app.ui_state.dialog);
    EXPECT_EQ(compact(json::Value(rig.dialog().fields)),
              R"({"bleed":true,"compressImages":false,"flatten":"","marksBleed":false,"marksCrop":false,)"
              R"("marksOffset":"6","marksPageInfo":false,"marksWeight":"0.25","pages":"all","preset":"Desktop Printing",)"
              R"("spreads":false,"standard":"none","tagged":true,"title":"Brochure"})");
  }
  EXPECT_TRUE(rig.r.commands.calls().empty());
  // The interface's flattener fills an empty remembered flatten; a remembered one stays.
  rig.app.ui_state.flattener = "medium";
  ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
  EXPECT_EQ(rig.field("flatten"), "\"medium\"");
  rig.app.ui_state.pdf_export.flatten = "high";
  ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
  EXPECT_EQ(rig.field("flatten"), "\"high\"");
  // Without a document Export PDF… cannot act, and opens nothing; the dialog opened anyway has no title.
  DialogRig none("x", false);
  EXPECT_EQ(none.app.run("app.exportPdf", json::Object()), std::unexpected(std::string("no document open")));
  EXPECT_FALSE(none.app.ui_state.dialog.has_value());
  ui::dialogs::open_pdf_export(none.app);
  EXPECT_EQ(none.field("title"), "\"\"");
}

TEST(PdfExportDialog, PresetsAndEditsInTheBody) {
  DialogRig rig;
  ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
  rig.dialog().set("marksCrop", json::Value(true));
  rig.dialog().set("preset", json::Value("Desktop Printing"));
  rig.h.settle(rig.host);  // the window takes its size from what it held in the frame before
  ASSERT_TRUE(rig.h.click(rig.host, WidgetRole::Other, "Desktop Printing"));
  rig.h.frame(rig.host);
  ASSERT_TRUE(rig.h.click(rig.host, WidgetRole::MenuItem, "Screen and Email"));
  rig.h.frame(rig.host);
  EXPECT_EQ(rig.field("preset"), "\"Screen and Email\"") << "the preset's own changes keep its name";
  EXPECT_EQ(rig.field("compressImages"), "true");
  EXPECT_EQ(rig.field("flatten"), "\"low\"");
  EXPECT_EQ(rig.field("marksCrop"), "false");
  EXPECT_EQ(rig.field("bleed"), "true");

  ASSERT_TRUE(rig.h.click(rig.host, WidgetRole::Other, "Screen and Email"));
  rig.h.frame(rig.host);
  ASSERT_TRUE(rig.h.click(rig.host, WidgetRole::MenuItem, "PDF/X-4"));
  EXPECT_EQ(rig.field("standard"), "\"x4\"");
  EXPECT_EQ(rig.field("marksCrop"), "true");
  EXPECT_EQ(rig.field("marksBleed"), "true");
  EXPECT_EQ(rig.field("compressImages"), "false");
  EXPECT_EQ(rig.field("flatten"), "\"low\"") << "PDF/X-4 leaves flatten alone";
  ASSERT_TRUE(rig.h.click(rig.host, WidgetRole::Checkbox, "Spreads"));
  EXPECT_EQ(rig.field("preset"), "\"Custom\"");
  EXPECT_EQ(rig.field("spreads"), "true");
  EXPECT_EQ(rig.field("standard"), "\"x4\"");

  // Typing in the page range makes it Custom too.
  rig.dialog().set("preset", json::Value("PDF/A-2b"));
  ASSERT_TRUE(rig.h.click(rig.host, WidgetRole::TextField, "pages"));
  rig.h.type("2");
  rig.h.frame(rig.host);
  EXPECT_EQ(rig.field("preset"), "\"Custom\"");
}

TEST(PdfExportDialog, OkRemembersAsksAndExports) {
  const struct Case {
    const char* name;
    const char* fields;  // set over the opened dialog
    const char* title;
    const char* proposed;
    const char* sent;
  } cases[] = {
      {"first use", "{}", "Brochure", "Brochure.pdf",
       R"({"bleed":true,"compressImages":false,"marks":{"bleed":false,"crop":false,"offset":6.0,"pageInfo":false,"weight":0.25},)"
       R"("spreads":false,"standard":"none","tagged":true,"title":"Brochure"})"},
      {"all with spaces, weight in mm, a bad offset", R"({"pages": "  all  ", "marksWeight": "1mm", "marksOffset": "abc"})",
       "", "Export.pdf",
       R"({"bleed":true,"compressImages":false,"marks":{"bleed":false,"crop":false,"offset":6.0,"pageInfo":false,"weight":2.834645669291339},)"
       R"("spreads":false,"standard":"none","tagged":true})"},
      {"a range as typed, a flattener", R"({"pages": " 1-2 ", "flatten": "low", "standard": "x4"})", "../up", "up.pdf",
       R"({"bleed":true,"compressImages":false,"flatten":"low","marks":{"bleed":false,"crop":false,"offset":6.0,"pageInfo":false,"weight":0.25},)"
       R"("pages":" 1-2 ","spreads":false,"standard":"x4","tagged":true,"title":"../up"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogRig rig(c.title);
    ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
    const json::Value fields = js(c.fields);
    for (const json::Member& m : fields.if_object()->members()) rig.dialog().set(m.key, m.value);
    const auto out = dialogs::confirm(rig.app);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(rig.r.platform.asked, std::vector<std::string>{c.proposed});
    EXPECT_EQ(compact(rig.r.sent()), c.sent);
    EXPECT_EQ(*out->find("path"), json::Value("/out/chosen"));
    // The settings dialog closed; what the export left out (the answer's warning) is told in its place.
    ASSERT_TRUE(rig.app.ui_state.dialog);
    EXPECT_EQ(rig.app.ui_state.dialog->id, "alert");
    EXPECT_EQ(*rig.app.ui_state.dialog->field("title"), json::Value("Export Warnings"));
    EXPECT_EQ(*rig.app.ui_state.dialog->field("message"), json::Value("w"));
  }
}

// A document saved under a file name (by Save As, the path field or a chooser) still goes by its own
// title in the dialog, the proposed name and the PDF: no "Brochure.quorvel.pdf" titled
// "Brochure.quorvel", and the same name as every other export proposes.
TEST(PdfExportDialog, ASavedDocumentKeepsItsTitleNotItsFileName) {
  DialogRig rig;
  rig.r.commands.session().active_doc()->path = std::filesystem::path("/docs/Brochure.quorvel");
  ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
  EXPECT_EQ(rig.field("title"), "\"Brochure\"");
  ASSERT_TRUE(dialogs::confirm(rig.app));
  EXPECT_EQ(rig.r.platform.asked, std::vector<std::string>{"Brochure.pdf"});
  EXPECT_EQ(compact(*rig.r.sent().find("title")), "\"Brochure\"");
  rig.r.platform.asked.clear();
  ASSERT_TRUE(rig.app.run("app.exportIdml", json::Object()));
  EXPECT_EQ(rig.r.platform.asked, std::vector<std::string>{"Brochure.idml"});
}

TEST(PdfExportDialog, ACancelledChooserStillRemembersAndAFailureComesBack) {
  DialogRig rig;
  rig.r.platform.choice.reset();
  ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
  rig.dialog().set("preset", json::Value("Custom"));
  rig.dialog().set("spreads", json::Value(true));
  rig.dialog().set("marksWeight", json::Value("2pt"));
  rig.dialog().set("pages", json::Value("3"));
  const auto out = dialogs::confirm(rig.app);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->is_null());
  EXPECT_TRUE(rig.r.commands.calls().empty());
  EXPECT_FALSE(rig.app.ui_state.dialog);
  EXPECT_EQ(rig.app.ui_state.pdf_export.preset, "Custom");
  EXPECT_TRUE(rig.app.ui_state.pdf_export.spreads);
  EXPECT_EQ(rig.app.ui_state.pdf_export.marks_weight, "2pt");
  ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
  EXPECT_EQ(rig.field("spreads"), "true");
  EXPECT_EQ(rig.field("pages"), "\"all\"") << "the page range is not remembered";

  // The writer refuses: the dialog comes back with its message.
  rig.r.platform.choice = "/read-only/x.pdf";
  rig.r.platform.refuse = "Permission denied";
  rig.r.platform.files["/read-only/x.pdf"] = "old";
  const auto failed = dialogs::confirm(rig.app);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(rig.app.ui_state.dialog);
  EXPECT_EQ(rig.dialog().id, "pdfExport");
  EXPECT_EQ(rig.field("status"), "\"Permission denied\"");
  EXPECT_EQ(rig.field("spreads"), "true");
  EXPECT_EQ(rig.r.platform.files.at("/read-only/x.pdf"), "old");
  rig.h.settle(rig.host);
  EXPECT_TRUE(rig.h.find(WidgetRole::Label, "Permission denied"));
}

// A word in the page range's place ("tutte" typed for "all") is no range: OK brings the dialog back
// with why before a file is asked for, the word still in its field, and nothing is exported.
TEST(PdfExportDialog, TextThatIsNoRangeComesBackBeforeAFileIsAsked) {
  for (const char* typed : {"tutte", "1-x", "3-1", "0"}) {
    SCOPED_TRACE(typed);
    DialogRig rig;
    ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
    rig.dialog().set("pages", json::Value(typed));
    const auto out = dialogs::confirm(rig.app);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), std::string("bad page range `") + typed + "`");
    EXPECT_TRUE(rig.r.platform.asked.empty());
    EXPECT_TRUE(rig.r.commands.calls().empty());
    ASSERT_TRUE(rig.app.ui_state.dialog);
    EXPECT_EQ(rig.dialog().id, "pdfExport");
    EXPECT_EQ(rig.field("pages"), std::string("\"") + typed + "\"");
    rig.h.settle(rig.host);
    EXPECT_TRUE(rig.h.find(WidgetRole::Label, std::string("bad page range `") + typed + "`"));
  }
}

// The page range shows the word for every page in the interface's language, and OK takes that word
// back as every page in any case, as it takes the English "all" that presets and scripts send; the
// word of another language is no range there, in any case.
TEST(PdfExportDialog, TheWordForEveryPageIsTheInterfaceLanguages) {
  const struct Case {
    const char* language;
    const char* word;
    const char* cased;  // the word as a person may type it, in capitals
    const char* other;  // another language's word, refused here
  } cases[] = {
      {"fr", "toutes", "Toutes", "alle"},
      {"de", "alle", "ALLE", "Toutes"},
      {"es", "todas", "TODAS", "tutte"},
      {"ja", "\u3059\u3079\u3066", "\u3059\u3079\u3066", "\u5168\u90e8"},  // すべて; 全部 is the Chinese
      {"zh", "\u5168\u90e8", "\u5168\u90e8", "\u3059\u3079\u3066"},
      {"ar", "\u0627\u0644\u0643\u0644", "\u0627\u0644\u0643\u0644", "TODAS"},  // الكل
      {"it", "tutte", "Tutte", "todas"},
      {"pt-br", "todas", "Todas", "TUTTE"},
      {"uk", "\u0443\u0441\u0456", "\u0423\u0421\u0406", "alle"},  // усі, УСІ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    for (const std::string& typed : {std::string(c.word), " " + std::string(c.word) + " ", std::string(c.cased),
                                     std::string("all"), std::string("ALL"), std::string("All")}) {
      SCOPED_TRACE(typed);
      DialogRig rig;
      rig.app.ui_state.language = c.language;
      ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
      rig.h.frame(rig.host);
      const std::optional<WidgetRecord> field = rig.h.find(WidgetRole::TextField, "pages");
      ASSERT_TRUE(field);
      EXPECT_EQ(field->text, c.word);
      EXPECT_EQ(rig.field("pages"), "\"all\"") << "the field holds the English word until it is edited";
      rig.dialog().set("pages", json::Value(typed));
      const auto out = dialogs::confirm(rig.app);
      ASSERT_TRUE(out) << out.error();
      EXPECT_FALSE(rig.r.sent().find("pages")) << compact(rig.r.sent());
    }
    DialogRig rig;
    rig.app.ui_state.language = c.language;
    ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
    rig.dialog().set("pages", json::Value(c.other));
    const auto out = dialogs::confirm(rig.app);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), std::string("bad page range `") + c.other + "`");
    EXPECT_TRUE(rig.r.commands.calls().empty());
  }
}

// ---- In the background ----

// Polls the frame's step until every export has been applied (or a minute has gone).
void settle_exports(DesignApp& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (app.exports.running() && std::chrono::steady_clock::now() < until) {
    app.exports.poll(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes = ::qv::test::read_stream_bytes(in);
  return std::string(bytes.begin(), bytes.end());
}

// The PDF without its creation time and the identifiers made with it (the XMP's uuid, the file's ID).
std::string timeless(const std::string& pdf) {
  static const qv::test::Regex dates(R"(D:\d{14}|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d|uuid:[0-9a-f-]{36}|/ID\[<[0-9A-Fa-f]*><[0-9A-Fa-f]*>\])");
  return qv::test::regex_replace(pdf, dates, "#");
}

json::Value path_args(const fs::path& path) {
  json::Object o;
  o.insert_or_assign("path", json::Value(path.string()));
  return json::Value(std::move(o));
}

TEST(BackgroundExport, WritesWhatTheDocumentHeldWhenItStartedWhateverHappensMeanwhile) {
  for (const char* meanwhile : {"an edit", "the document closed"}) {
    SCOPED_TRACE(meanwhile);
    Real r;
    DesignApp& app = *r.app;
    ASSERT_TRUE(r.session.execute("frame.create", js(R"({"rect": [36, 36, 400, 300], "content": "text", "text": "Before"})")));
    const fs::path here = temp_dir() / "here.pdf", behind = temp_dir() / "behind.pdf";
    const auto in_front = app.run("app.exportPdf", path_args(here));
    ASSERT_TRUE(in_front) << in_front.error();
    // The job behind says what the same export in front said it left out (this binary's faces have
    // no data to draw the text with), and nothing else.
    std::string said;
    if (const json::Value* w = in_front->find("warnings"); w && w->if_array()) {
      for (const json::Value& e : *w->if_array()) said += (said.empty() ? "behind.pdf: " : "; ") + std::string(*e.as_string());
    }

    app.exports.background = true;
    const auto out = app.run("app.exportPdf", path_args(behind));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, js("{\"path\": \"" + behind.string() + "\", \"running\": true}"));
    EXPECT_TRUE(app.exports.running());
    if (std::string(meanwhile) == "an edit") {
      ASSERT_TRUE(r.session.execute("frame.create", js(R"({"rect": [36, 400, 400, 600], "content": "text", "text": "After"})")));
      ASSERT_TRUE(r.session.execute("layout.pages.insert", js(R"({"count": 2})")));
    } else {
      ASSERT_TRUE(app.run("file.close", js(R"({"index": 0})")));
      EXPECT_TRUE(r.session.docs.empty());
    }
    // The export is logged when it ends, after the commands run meanwhile.
    const std::uint64_t logged = r.session.command_log.pushed();
    EXPECT_NE(r.session.command_log.last()->name, "file.exportPdf");
    settle_exports(app);
    ASSERT_FALSE(app.exports.running());
    EXPECT_EQ(r.session.command_log.pushed(), logged + 1);
    EXPECT_EQ(r.session.command_log.last()->name, "file.exportPdf");
    EXPECT_EQ(app.ui_state.status, said);
    ASSERT_TRUE(fs::exists(behind));
    EXPECT_EQ(timeless(file_text(behind)), timeless(file_text(here)));
    EXPECT_NE(shell("pdfinfo '" + behind.string() + "' | tr -s ' '").find("Pages: 3\n"), std::string::npos);
    fs::remove(behind);
  }
}

TEST(BackgroundExport, EveryRowFinishesWithItsFileAndPngToo) {
  Real r;
  DesignApp& app = *r.app;
  ASSERT_TRUE(r.session.execute("frame.create",
                                js(R"({"rect": [36, 36, 400, 300], "content": "text", "text": "Hello, world.", "caret": true})")));
  const char* rows[][2] = {{"app.exportHtml", "b.html"}, {"app.exportText", "b.txt"}, {"app.exportEpub", "b.epub"},
                           {"app.exportFixedEpub", "b-fixed.epub"}, {"app.exportPng", "b.png"}};
  std::vector<std::string> in_hand;
  for (const auto& row : rows) {
    const auto out = app.run(row[0], path_args(temp_dir() / ("sync-" + std::string(row[1]))));
    ASSERT_TRUE(out) << row[0] << ": " << out.error();
    in_hand.push_back(file_text(temp_dir() / ("sync-" + std::string(row[1]))));
  }
  app.exports.background = true;
  for (const auto& row : rows) {
    const auto out = app.run(row[0], path_args(temp_dir() / row[1]));
    ASSERT_TRUE(out) << row[0] << ": " << out.error();
    EXPECT_EQ(*out->find("running"), json::Value(true)) << row[0];
  }
  settle_exports(app);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(file_text(temp_dir() / rows[i][1]), in_hand[i]) << rows[i][0];
  }
  EXPECT_EQ(app.ui_state.status, "");
}

TEST(BackgroundExport, FailuresShowAsTheStatusAndBringTheDialogBack) {
  {
    // The engine refuses on the worker: its message, and nothing logged.
    Real r;
    DesignApp& app = *r.app;
    app.exports.background = true;
    const std::uint64_t logged = r.session.command_log.pushed();
    json::Value args = path_args(temp_dir() / "never.pdf");
    args.if_object()->insert_or_assign("pages", json::Value("9"));
    ASSERT_TRUE(app.run("app.exportPdf", std::move(args)));
    settle_exports(app);
    EXPECT_EQ(app.ui_state.status.find("invalid parameters for `file.exportPdf`: "), 0u) << app.ui_state.status;
    EXPECT_EQ(r.session.command_log.pushed(), logged);
    EXPECT_FALSE(fs::exists(temp_dir() / "never.pdf"));
    // The person saw it start, so its end is told in an alert too.
    ASSERT_TRUE(app.ui_state.dialog);
    EXPECT_EQ(app.ui_state.dialog->id, "alert");
    EXPECT_EQ(app.ui_state.dialog->s("title"), "Can't Export the File");
    EXPECT_EQ(app.ui_state.dialog->s("file"), "never.pdf");
    EXPECT_EQ(app.ui_state.dialog->s("message"), app.ui_state.status);
    app.ui_state.dialog.reset();
    // A refusal before the start is the same message at once.
    app.run("file.close", js(R"({"index": 0})")).value();
    ASSERT_TRUE(r.session.execute("file.new", js("{}")));
    const auto text = app.run("app.exportText", path_args(temp_dir() / "never.txt"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), app.ui_state.status);
    EXPECT_FALSE(app.exports.running());
  }
  // The writer refuses: the Export PDF dialog comes back with the message, the old file stays.
  DialogRig rig;
  rig.app.exports.background = true;
  ASSERT_TRUE(rig.app.run("app.exportPdf", json::Object()));
  rig.r.platform.choice = "/read-only/x.pdf";
  rig.r.platform.refuse = "Permission denied";
  rig.r.platform.files["/read-only/x.pdf"] = "old";
  const auto started = dialogs::confirm(rig.app);
  ASSERT_TRUE(started) << started.error();
  EXPECT_FALSE(rig.app.ui_state.dialog);
  settle_exports(rig.app);
  ASSERT_TRUE(rig.app.ui_state.dialog);
  EXPECT_EQ(rig.dialog().id, "pdfExport");
  EXPECT_EQ(rig.field("status"), "\"Permission denied\"");
  EXPECT_EQ(rig.app.ui_state.status, "Permission denied");
  EXPECT_EQ(rig.r.platform.files.at("/read-only/x.pdf"), "old");
}

TEST(BackgroundSave, WritesTheDocumentAsAskedAndMarksSavedOnlyWhatTheFileHolds) {
  Real r;
  DesignApp& app = *r.app;
  const fs::path file = temp_dir() / "bg-save.quorvel";
  const fs::path copy = temp_dir() / "bg-save-copy.quorvel";
  ASSERT_TRUE(app.run("file.saveAs", path_args(file)));
  const auto edit = [&] {
    ASSERT_TRUE(r.session.execute("frame.create", js(R"({"rect": [36, 36, 136, 76], "content": "text", "text": "x"})")));
  };
  app.exports.background = true;
  const DocState& d = *r.session.active_doc();

  // Nothing changes while the file is written: the document is saved once the save is applied,
  // with the bytes a save here writes, and the command logged as one run here is.
  edit();
  ASSERT_TRUE(app.run("file.saveACopy", path_args(copy)));
  const std::uint64_t logged = r.session.command_log.pushed();
  const auto started = app.run("app.save", json::Object());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started->find("running"), json::Value(true));
  EXPECT_TRUE(d.dirty()) << "not saved before the file is written";
  settle_exports(app);
  EXPECT_FALSE(d.dirty());
  EXPECT_TRUE(file_text(file) == file_text(copy)) << "the bytes of a save made here";
  EXPECT_EQ(r.session.command_log.pushed(), logged + 1);

  // Edited while the file is written: the file holds the document as the save found it, and only
  // that snapshot counts as saved, so the edit made meanwhile stays unsaved.
  edit();
  ASSERT_TRUE(app.run("file.saveACopy", path_args(copy)));
  const std::shared_ptr<const Document> asked = d.document;
  ASSERT_TRUE(app.run("app.save", json::Object()));
  edit();
  settle_exports(app);
  EXPECT_EQ(d.saved, asked);
  EXPECT_TRUE(d.dirty());
  EXPECT_TRUE(file_text(file) == file_text(copy)) << "the snapshot the save was asked for";

  // A save run here while one runs on the worker goes after it: the file holds the later document
  // and the document counts as saved.
  edit();
  ASSERT_TRUE(app.run("app.save", json::Object()));
  edit();
  ASSERT_TRUE(app.run("file.saveACopy", path_args(copy)));
  ASSERT_TRUE(app.run("file.save", json::Object()));
  EXPECT_FALSE(app.exports.running());
  EXPECT_FALSE(d.dirty());
  EXPECT_TRUE(file_text(file) == file_text(copy)) << "the later save's bytes";

  // A save that fails is told, and the document stays unsaved under its old path.
  edit();
  r.platform.choice = (temp_dir() / "no-such-folder" / "x.quorvel").string();
  ASSERT_TRUE(app.run("app.saveDialog", json::Object()));
  settle_exports(app);
  EXPECT_NE(app.ui_state.status.find("no-such-folder"), std::string::npos) << app.ui_state.status;
  EXPECT_TRUE(d.path == file);
  EXPECT_TRUE(d.dirty());

  // Closed while its save runs: the save is applied first, so the close asks nothing and the file
  // holds the document as it was closed.
  ASSERT_TRUE(app.run("file.saveACopy", path_args(copy)));
  ASSERT_TRUE(app.run("app.save", json::Object()));
  ASSERT_TRUE(app.exports.running());
  menus::activate(app, "file.close", json::Value());
  EXPECT_FALSE(app.ui_state.dialog) << "no question about a document its running save saves";
  EXPECT_TRUE(r.session.docs.empty());
  EXPECT_TRUE(file_text(file) == file_text(copy));
}

TEST(BackgroundExport, ControlRequestsKeepTheAnswerInHand) {
  Real r;
  DesignApp& app = *r.app;
  app.exports.background = true;
  app.control_link.in_control_request = true;
  const auto out = app.run("app.exportPdf", path_args(temp_dir() / "control.pdf"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out->find("pages"), json::Value(std::uint64_t{3}));
  EXPECT_FALSE(app.exports.running());
  EXPECT_TRUE(fs::exists(temp_dir() / "control.pdf"));
}

// What an export left out (text in a script the fonts lack) is told as an import's warnings are: in
// an alert, each line in the interface language, and the file still written; a job that ends behind
// another dialog leaves that dialog open and tells it in the status line; a control client has the
// warnings in its answer and no alert.
TEST(ExportWarnings, AnExportThatLeavesSomethingOutSaysSo) {
  constexpr const char* kBoxes = "4 characters have no glyph in their fonts and are drawn as boxes";
  constexpr const char* kGerman = "4 Zeichen haben keine Glyphe in ihren Schriften";
  const struct Case {
    const char* name;
    const char* row;
    const char* file;
    bool background, dialog_open, control;
  } cases[] = {
      {"fixed EPUB from the menu", "app.exportFixedEpub", "warns.epub", false, false, false},
      {"a background job", "app.exportFixedEpub", "warns-bg.epub", true, false, false},
      {"a job ending behind another dialog", "app.exportFixedEpub", "warns-behind.epub", true, true, false},
      {"a control request", "app.exportFixedEpub", "warns-control.epub", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Real r;
    DesignApp& app = *r.app;
    // "שלום": Hebrew, which none of the fonts draws.
    ASSERT_TRUE(r.session.execute(
        "frame.create",
        js(R"({"rect": [36, 36, 400, 300], "content": "text", "text": "\u05E9\u05DC\u05D5\u05DD"})")));
    app.exports.background = c.background;
    app.control_link.in_control_request = c.control;
    const fs::path to = temp_dir() / c.file;
    const auto out = app.run(c.row, path_args(to));
    ASSERT_TRUE(out) << out.error();
    if (c.dialog_open) dialogs::set_dialog(app, Dialog::new_("goToPage", json::Object()));
    settle_exports(app);
    app.control_link.in_control_request = false;
    EXPECT_TRUE(fs::exists(to));
    fs::remove(to);
    if (c.control) {
      EXPECT_FALSE(app.ui_state.dialog);
      EXPECT_NE(compact(*out->find("warnings")).find(kBoxes), std::string::npos) << compact(*out);
      continue;
    }
    EXPECT_EQ(app.ui_state.status.find(std::string(c.file) + ": "), 0u) << app.ui_state.status;
    EXPECT_NE(app.ui_state.status.find(kBoxes), std::string::npos) << app.ui_state.status;
    ASSERT_TRUE(app.ui_state.dialog);
    if (c.dialog_open) {
      EXPECT_EQ(app.ui_state.dialog->id, "goToPage");
      continue;
    }
    EXPECT_EQ(app.ui_state.dialog->id, "alert");
    EXPECT_EQ(app.ui_state.dialog->s("title"), "Export Warnings");
    EXPECT_EQ(app.ui_state.dialog->s("file"), c.file);
    const std::string message = app.ui_state.dialog->s("message");
    EXPECT_NE(message.find(kBoxes), std::string::npos) << message;
    // Each line in the interface language, the characters named as they are.
    const std::string german = chrome::shown_lines("de", message);
    EXPECT_NE(german.find(kGerman), std::string::npos) << german;
    EXPECT_NE(german.find("\u05E9"), std::string::npos) << german;
    EXPECT_EQ(german.find("no glyph"), std::string::npos) << german;
    // And drawn so.
    app.ui_state.language = "de";
    r.h.frame(*r.host);
    EXPECT_TRUE(app.ui_state.dialog);
  }
}

}  // namespace export_test
}  // namespace qv::ui
