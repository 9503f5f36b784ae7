// Placing and drawing what users really give, where the work grew fastest: one word of 800 KB with no
// break opportunity (as a Base64 blob or a list of hashes looks), and the same bytes as U+FFFD,
// placed into a frame with "file.place" and the page drawn (aim: under 1 s and +200 MB); a Word
// paragraph of 100,000 runs each in its own colour and size, placed (aim: under 0.5 s); a page
// of 500 and one of 5,000 cell frames drawn from a composed page by a renderer whose glyph
// cache starts empty, as a newly shown page is (aim: 5,000 cells within 2 × the time of 500 per cell,
// so that drawing grows with the cells), and the same pages composed and drawn from nothing (the
// same aim); one line of 2,500 pieces of a run that carry a 1 MB ruby reading, annotated; and a
// 1 KB spreadsheet of two cells, A1 and XFD1048576, placed as its capped 1,000 × 100 table (aim:
// under +60 MB), and drawn.
//
// Usage: taskset -c 0,1 place_draw_bench      every case, each in a child process of its own
//        place_draw_bench CASE                 one case (CASE: a name of the table below)
// Each row gives the wall-clock time, the processor time of the process and the peak memory the
// case added to it (the document it starts from excluded).
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/zip.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/ruby.hpp"
#include "compose/run_style.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "peak_memory.hpp"
#include "render/renderer.hpp"
#include "geom/shapes.hpp"
#include "story_document.hpp"

namespace {

using namespace qv;
namespace fs = std::filesystem;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

json::Value js(const std::string& text) { return json::parse(text).value_or(json::Value()); }

// A JSON string of `s` (paths made by this program need no escapes).
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// What a case measured: the part timed, and what it made (glyphs drawn, runs placed...).
struct Timed {
  double wall = 0;
  double cpu = 0;
  std::string note;
};

// Runs `setup` untimed, then `work` timed; the peak memory counts from the end of `setup`.
struct Case {
  const char* name;
  const char* what;
  std::function<std::function<std::string()>()> setup;  // gives the work, which gives its note
};

fs::path scratch(std::string_view name) { return fs::temp_directory_path() / ("place_draw_bench_" + std::string(name)); }

// A session with a new letter document and one text frame 300 × 500 pt on its first page.
struct FrameSession {
  Session session;
  std::uint64_t frame = 0;
  FrameSession() {
    (void)session.execute("file.new", json::Value(json::Object()));
    const auto made = session.execute("frame.create", js(R"({"rect": [36, 36, 336, 536]})"));
    if (made && made->find("id")) frame = made->find("id")->as_u64().value_or(0);
  }
};

// Places the file at `path` into the session's frame and draws the first page at 1 pixel a point,
// through the session's composition cache as the canvas draws it.
std::string place_and_draw(FrameSession& s, const fs::path& path) {
  const auto placed =
      s.session.execute("file.place", js("{\"path\": " + quoted(path.string()) + ", \"frame\": " + std::to_string(s.frame) + "}"));
  if (!placed) return "place failed: " + placed.error().text;
  Renderer renderer;
  const Document& doc = *s.session.active_doc()->document;
  const auto page = s.session.cache ? renderer.render_page(doc, *s.session.cache, 0, false, 1.0, RenderOptions{})
                                    : renderer.render_page(doc, 0, false, 1.0, RenderOptions{});
  return std::string(page ? "drawn" : "not drawn") + ", " + std::to_string(renderer.glyphs_drawn) + " glyphs drawn";
}

std::function<std::string()> long_word(std::string unit) {
  const fs::path path = scratch("word.txt");
  std::string text;
  text.reserve(800'000 + unit.size());
  while (text.size() < 800'000) text += unit;
  std::ofstream(path, std::ios::binary) << text;
  auto s = std::make_shared<FrameSession>();
  return [s, path] { return place_and_draw(*s, path); };
}

// One Word paragraph of `n` runs of one letter, each in a colour and size of its own.
std::function<std::string()> distinct_runs(int n) {
  std::string body = "<w:p>";
  char buf[160];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "<w:r><w:rPr><w:color w:val=\"%06X\"/><w:sz w:val=\"%d\"/></w:rPr><w:t>x</w:t></w:r>",
                  (i * 2654435761u) & 0xFFFFFF, 16 + i % 40);
    body += buf;
  }
  body += "</w:p>";
  zip::Writer w;
  (void)w.add("word/document.xml",
              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
                  "</w:body></w:document>",
              zip::Method::deflated);
  const auto bytes = std::move(w).finish();
  const fs::path path = scratch("runs.docx");
  std::ofstream out(path, std::ios::binary);
  if (bytes) out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  out.close();
  auto s = std::make_shared<FrameSession>();
  return [s, path, n] {
    const auto placed = s->session.execute(
        "file.place", js("{\"path\": " + quoted(path.string()) + ", \"frame\": " + std::to_string(s->frame) + "}"));
    if (!placed) return "place failed: " + placed.error().text;
    const Document& doc = *s->session.active_doc()->document;
    std::size_t runs = 0;
    for (const auto& [id, story] : doc.stories) runs = std::max(runs, story->chars.size());
    return std::to_string(runs) + " runs of " + std::to_string(n) + " placed";
  };
}

// A 2,600 × 2,600 pt page of `n` small text frames (a table's cells, each a composed story of its
// own in the glyph cache), each holding a word of its own.
Document cells_page(std::size_t n) {
  Document doc = bench::document(1, 1, 0, 1);
  if (doc.layers.empty()) doc.layers.emplace_back().id = LayerId{1};
  Spread& spread = make_mut(doc.spreads.front());
  spread.pages.front().width = spread.pages.front().height = 2600;
  const std::size_t cols = n <= 500 ? 10 : 50;
  std::uint64_t id = 10'000;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 20 + 45.0 * double(i % cols), y = 20 + 25.0 * double(i / cols);
    Item item(ItemId{++id}, LayerId{1}, Shape::rectangle, shapes::rectangle({x, y, x + 44, y + 24}));
    const StoryId story{++id};
    Story s = Story::with_text(story, "c" + std::to_string(i), ParaFormat{});
    s.frames.edit().push_back(item.id);
    doc.stories.insert_or_assign(story, share(std::move(s)));
    item.content = TextFrame{story, {}};
    spread.items.push_back(share(std::move(item)));
  }
  doc.next_id = id + 1;
  return doc;
}

std::function<std::string()> table_cells(std::size_t n, bool composed = true) {
  auto doc = std::make_shared<Document>(cells_page(n));
  auto cache = std::make_shared<compose::cache::Cache>();
  if (composed) {
    Renderer composing;  // composes the page into the cache, untimed
    (void)composing.render_page(*doc, *cache, 0, false, 1.0, RenderOptions{});
  }
  return [doc, cache, n] {
    Renderer renderer;
    const auto page = renderer.render_page(*doc, *cache, 0, false, 1.0, RenderOptions{});
    return std::to_string(n) + " cells, " + std::to_string(renderer.glyphs.size()) + " in the glyph cache, " +
           std::to_string(renderer.glyphs_drawn) + " glyphs drawn" + (page ? "" : ", not drawn");
  };
}

// One line of 2,500 glyphs in two run styles one after the other, both carrying one 1 MB reading (a
// run cut into pieces by a GREP style, as a file can give it), annotated as composition annotates a
// line; the shaper's input of commit 1c8e6ada took 27 s here under the fuzz build.
std::function<std::string()> ruby_pieces() {
  auto fonts = std::make_shared<fonts::ScopedFonts>(fonts::FontDb::global().scoped(0));
  const fonts::FaceRef face = fonts->face("Source Serif 4", "Regular");
  auto styles = std::make_shared<std::vector<shape::RunStyle>>(2);
  for (std::size_t i = 0; i < 2; ++i) {
    (*styles)[i].ruby = std::string(std::size_t(1) << 20, 'r');
    (*styles)[i].size = 10;
    (*styles)[i].spaced = i == 1;  // the two pieces differ in their letter spacing
  }
  auto line = std::make_shared<std::vector<compose::PlacedGlyph>>();
  for (std::size_t i = 0; i < 2500; ++i) {
    compose::PlacedGlyph g;
    g.face = face;
    g.gid = face->glyph_for(i % 2 ? U'b' : U'a');
    g.sx = g.sy = 10.0 / face->units_per_em();
    g.x = 5.0 * double(i);
    g.advance = 5;
    g.offset = i;
    g.len = 1;
    g.style = static_cast<std::uint32_t>(i % 2);
    line->push_back(g);
  }
  return [fonts, styles, line] {
    std::vector<compose::PlacedGlyph> glyphs = *line;
    ruby::annotate(*fonts, glyphs, *styles, false, false);
    return std::to_string(glyphs.size() - line->size()) + " reading glyphs added";
  };
}

// A spreadsheet of two cells, A1 and XFD1048576 (the last cell a sheet has): placed, it is a table
// of 1,000 columns × 100 rows (the import's caps) whose cells are all empty but two.
std::function<std::string()> sparse_sheet(bool draw) {
  zip::Writer w;
  (void)w.add("xl/worksheets/sheet1.xml",
              "<worksheet><sheetData><row><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>"
              "<row><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>last</t></is></c></row></sheetData></worksheet>",
              zip::Method::deflated);
  const auto bytes = std::move(w).finish();
  const fs::path path = scratch("sparse.xlsx");
  std::ofstream out(path, std::ios::binary);
  if (bytes) out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  out.close();
  auto s = std::make_shared<FrameSession>();
  return [s, path, draw] {
    if (draw) return place_and_draw(*s, path);
    const auto placed = s->session.execute(
        "file.place", js("{\"path\": " + quoted(path.string()) + ", \"frame\": " + std::to_string(s->frame) + "}"));
    if (!placed) return "place failed: " + placed.error().text;
    std::size_t cells = 0;
    for (const auto& [id, story] : s->session.active_doc()->document->stories)
      for (const auto& [key, table] : story->tables) cells += table->cells.size();
    return std::to_string(cells) + " cells placed";
  };
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"word_ab", "one 800 KB word \"abab...\" placed and drawn", [] { return long_word("ab"); }},
      {"word_fffd", "the same bytes as U+FFFD placed and drawn", [] { return long_word("\xEF\xBF\xBD"); }},
      {"runs_100k", "a Word paragraph of 100,000 distinct runs placed", [] { return distinct_runs(100'000); }},
      {"runs_12k", "the same of 12,500 runs", [] { return distinct_runs(12'500); }},
      {"cells_500", "a page of 500 cells drawn, glyph cache cold", [] { return table_cells(500); }},
      {"cells_5000", "a page of 5,000 cells drawn, glyph cache cold", [] { return table_cells(5000); }},
      {"cells_first_500", "a page of 500 cells composed and drawn", [] { return table_cells(500, false); }},
      {"cells_first_5000", "a page of 5,000 cells composed and drawn", [] { return table_cells(5000, false); }},
      {"sparse_xlsx", "a 1 KB spreadsheet of cells A1 and XFD1048576 placed", [] { return sparse_sheet(false); }},
      {"sparse_xlsx_drawn", "the same placed and its page drawn", [] { return sparse_sheet(true); }},
      {"ruby_pieces", "one line of 2,500 pieces sharing a 1 MB reading annotated", [] { return ruby_pieces(); }},
  };
  return table;
}

// Runs one case in this process and prints its row.
int run_one(const Case& c) {
  fonts::FontDb::global();
  std::function<std::string()> work = c.setup();
  malloc_trim(0);
  bench::reset_peak();
  const std::size_t before = bench::status_bytes("VmRSS");
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_seconds();
  const std::string note = work();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = cpu_seconds() - cpu0;
  const std::size_t hwm = bench::status_bytes("VmHWM");
  std::printf("%-12s %9.3f s %9.3f s %9.1f MB   %s (%s)\n", c.name, wall, cpu,
              double(hwm > before ? hwm - before : 0) / 1e6, c.what, note.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    for (const Case& c : cases())
      if (std::string_view(argv[1]) == c.name) return run_one(c);
    std::fprintf(stderr, "no case %s\n", argv[1]);
    return 2;
  }
  std::printf("%-12s %11s %11s %12s\n", "case", "wall", "cpu", "peak added");
  for (const Case& c : cases()) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(run_one(c));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%-12s failed (status %d)\n", c.name, status);
  }
  return 0;
}
