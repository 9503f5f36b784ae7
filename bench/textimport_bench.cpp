// Text import and export: a 300-page Word document that LibreOffice Writer makes from the book's text
// (styles, bold and italic spans, footnotes, tables) imported, with its peak memory against the size
// of its document part (aims: 300 ms, peak within 6 times the part); and the book's story written as
// plain text, RTF and tagged text (aim: 100 MB/s of story text each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "book_text.hpp"
#include "peak_memory.hpp"
#include "base/zip.hpp"
#include "doc/document.hpp"
#include "textimport/export.hpp"
#include "textimport/import.hpp"
#include "textimport/tagged.hpp"

namespace {

namespace fs = std::filesystem;

std::string xml_escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The book as a flat Writer document: a chapter heading every 40 paragraphs, a bold and an italic
// span in every paragraph, a footnote every 25 and a 3 × 4 table every 120.
std::string book_fodt(const std::string& text) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.3\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:styles>"
      "<style:style style:name=\"Standard\" style:family=\"paragraph\"/>"
      "<style:style style:name=\"Body\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
      "<style:paragraph-properties fo:margin-bottom=\"4pt\" fo:text-align=\"justify\"/></style:style>"
      "<style:style style:name=\"Chapter\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
      "<style:text-properties fo:font-size=\"18pt\" fo:font-weight=\"bold\"/></style:style>"
      "<style:style style:name=\"Em\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\"/>"
      "</style:style></office:styles><office:automatic-styles><style:style style:name=\"T1\" "
      "style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
      "</office:automatic-styles><office:body><office:text>";
  std::istringstream in(text);
  int i = 0;
  for (std::string para; std::getline(in, para); ++i) {
    if (i % 40 == 0) s += "<text:p text:style-name=\"Chapter\">Chapter " + std::to_string(i / 40 + 1) + "</text:p>";
    std::string body = xml_escaped(para);
    if (const auto a = body.find(' '); a != std::string::npos) {
      if (const auto b = body.find(' ', a + 1); b != std::string::npos) {
        body = body.substr(0, a + 1) + "<text:span text:style-name=\"T1\">" + body.substr(a + 1, b - a - 1) +
               "</text:span><text:span text:style-name=\"Em\">" + body.substr(b, 6) + "</text:span>" + body.substr(b + 6 < body.size() ? b + 6 : body.size());
      }
    }
    if (i % 25 == 0) {
      body += "<text:note text:note-class=\"footnote\"><text:note-citation>" + std::to_string(i / 25 + 1) +
              "</text:note-citation><text:note-body><text:p>Note on paragraph " + std::to_string(i) +
              ".</text:p></text:note-body></text:note>";
    }
    s += "<text:p text:style-name=\"Body\">" + body + "</text:p>";
    if (i % 120 == 119) {
      s += "<table:table><table:table-column table:number-columns-repeated=\"4\"/>";
      for (int r = 0; r < 3; ++r) {
        s += "<table:table-row>";
        for (int c = 0; c < 4; ++c) s += "<table:table-cell><text:p>r" + std::to_string(r) + "c" + std::to_string(c) + "</text:p></table:table-cell>";
        s += "</table:table-row>";
      }
      s += "</table:table>";
    }
  }
  return s + "</office:text></office:body></office:document>";
}

// The Word file, made once per run; empty when LibreOffice Writer is not there.
const std::vector<std::uint8_t>& book_docx() {
  static const std::vector<std::uint8_t> bytes = [] {
    const auto text = qv::bench::book_text();
    if (!text) return std::vector<std::uint8_t>{};
    const fs::path dir = fs::temp_directory_path() / ("qv_bench_docx_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "book.fodt", std::ios::binary) << book_fodt(*text);
    const std::string cmd = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                            "' soffice --headless --convert-to docx --outdir out book.fodt >/dev/null 2>&1";
    std::vector<std::uint8_t> out;
    if (std::system(cmd.c_str()) == 0) {
      std::ifstream in(dir / "out/book.docx", std::ios::binary);
      out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir);
    return out;
  }();
  return bytes;
}

void BM_ImportLibreOfficeDocx(benchmark::State& state) {
  const auto& bytes = book_docx();
  if (bytes.empty()) {
    state.SkipWithError("no LibreOffice Writer or no book text");
    return;
  }
  auto archive = qv::zip::Archive::open(bytes);
  const auto part = archive ? archive->read("word/document.xml") : qv::zip::Result<std::vector<std::uint8_t>>{};
  const double part_size = part ? double(part->size()) : 0;
  std::size_t paras = 0;
  for (auto _ : state) {
    auto r = qv::textimport::import("book.docx", std::span<const std::uint8_t>(bytes));
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      return;
    }
    paras = r->story.paras.size();
    benchmark::DoNotOptimize(r);
  }
  const auto peak = qv::bench::peak_added([&] {
    auto r = qv::textimport::import("book.docx", std::span<const std::uint8_t>(bytes));
    benchmark::DoNotOptimize(r);
  });
  state.counters["docx_MB"] = double(bytes.size()) / 1e6;
  state.counters["part_MB"] = part_size / 1e6;
  state.counters["paragraphs"] = double(paras);
  state.counters["peak_MB"] = peak ? double(*peak) / 1e6 : -1;
  state.counters["peak_per_part"] = peak && part_size > 0 ? double(*peak) / part_size : -1;
}
BENCHMARK(BM_ImportLibreOfficeDocx)->Unit(benchmark::kMillisecond)->Iterations(5);

// Word files of the worst kind for each walk, n elements each: one paragraph of n runs in three
// alternating formats; n paragraphs each with an indent of its own (n distinct attribute sets);
// n page breaks in one run; n references to n footnotes; n cells in rows of ten; (kind 5) one
// paragraph of n runs each with a size of its own.
std::vector<std::uint8_t> worst_docx(int kind, int n) {
  const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  std::string body, notes;
  switch (kind) {
    case 0:
      body = "<w:p>";
      for (int i = 0; i < n; ++i) {
        body += i % 3 == 0 ? "<w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r>"
                : i % 3 == 1 ? "<w:r><w:rPr><w:i/></w:rPr><w:t>i</w:t></w:r>"
                             : "<w:r><w:t>p</w:t></w:r>";
      }
      body += "</w:p>";
      break;
    case 1:
      for (int i = 0; i < n; ++i) body += "<w:p><w:pPr><w:ind w:left=\"" + std::to_string(i) + "\"/></w:pPr></w:p>";
      break;
    case 2:
      body = "<w:p><w:r>";
      for (int i = 0; i < n; ++i) body += "<w:t>x</w:t><w:br w:type=\"page\"/>";
      body += "</w:r></w:p>";
      break;
    case 3:
      body = "<w:p><w:r>";
      for (int i = 1; i <= n; ++i) {
        body += "<w:footnoteReference w:id=\"" + std::to_string(i) + "\"/>";
        notes += "<w:footnote w:id=\"" + std::to_string(i) + "\"><w:p><w:r><w:t>n</w:t></w:r></w:p></w:footnote>";
      }
      body += "</w:r></w:p>";
      break;
    case 5:
      body = "<w:p>";
      for (int i = 0; i < n; ++i) body += "<w:r><w:rPr><w:sz w:val=\"" + std::to_string(i + 1) + "\"/></w:rPr><w:t>x</w:t></w:r>";
      body += "</w:p>";
      break;
    default:
      body = "<w:tbl>";
      for (int i = 0; i < n / 10; ++i) {
        body += "<w:tr>";
        for (int c = 0; c < 10; ++c) body += "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
        body += "</w:tr>";
      }
      body += "</w:tbl>";
  }
  qv::zip::Writer w;
  (void)w.add("word/document.xml", "<w:document " + ns + "><w:body>" + body + "</w:body></w:document>",
              qv::zip::Method::deflated);
  if (!notes.empty()) (void)w.add("word/footnotes.xml", "<w:footnotes " + ns + ">" + notes + "</w:footnotes>", qv::zip::Method::deflated);
  auto out = std::move(w).finish();
  return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

void BM_ImportWorstKind(benchmark::State& state) {
  const auto bytes = worst_docx(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto r = qv::textimport::import("worst.docx", std::span<const std::uint8_t>(bytes));
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["per_element_ns"] =
      benchmark::Counter(double(state.range(1)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// A crafted file of a million runs, each with a size of its own (a 4 MB file, 60 MB of XML): every
// distinct format would hold a set of a kilobyte and more. Past 100,000 distinct ones the import is
// refused; the peak it reaches first is printed (aim: within 300 MB).
void BM_ImportDistinctRunFormats(benchmark::State& state) {
  const auto bytes = worst_docx(5, static_cast<int>(state.range(0)));
  bool refused = false;
  std::optional<std::size_t> peak;
  for (auto _ : state) {
    peak = qv::bench::peak_added([&] {
      auto r = qv::textimport::import("formats.docx", std::span<const std::uint8_t>(bytes));
      benchmark::DoNotOptimize(r);
    });
    auto r = qv::textimport::import("formats.docx", std::span<const std::uint8_t>(bytes));
    refused = !r;
  }
  state.counters["peak_MB"] = peak ? double(*peak) / 1e6 : -1;
  state.counters["refused"] = refused ? 1 : 0;
  std::printf("%lld runs of distinct sizes (%zu bytes): peak +%.0f MB, %s\n", static_cast<long long>(state.range(0)),
              bytes.size(), peak ? double(*peak) / 1e6 : -1.0, refused ? "refused" : "imported");
}
BENCHMARK(BM_ImportDistinctRunFormats)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// n tables, each naming the first of a chain of n table styles, each style based on the next and
// giving one edge of its own: every table's borders come from the whole chain.
void BM_ImportTablesOfAStyleChain(benchmark::State& state) {
  const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  const int n = static_cast<int>(state.range(0));
  std::string styles, body;
  for (int i = 0; i < n; ++i) {
    styles += "<w:style w:type=\"table\" w:styleId=\"S" + std::to_string(i) + "\"><w:name w:val=\"S" +
              std::to_string(i) + "\"/><w:basedOn w:val=\"S" + std::to_string(i + 1) + "\"/><w:tblPr><w:tblBorders>" +
              (i + 1 == n ? "<w:top w:val=\"single\" w:sz=\"8\"/>" : "") + "</w:tblBorders></w:tblPr></w:style>";
    body += "<w:tbl><w:tblPr><w:tblStyle w:val=\"S0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1440\"/></w:tblGrid>"
            "<w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>";
  }
  qv::zip::Writer w;
  (void)w.add("word/document.xml", "<w:document " + ns + "><w:body>" + body + "</w:body></w:document>",
              qv::zip::Method::deflated);
  (void)w.add("word/styles.xml", "<w:styles " + ns + ">" + styles + "</w:styles>", qv::zip::Method::deflated);
  const auto made = std::move(w).finish();
  const std::vector<std::uint8_t> bytes = made ? *made : std::vector<std::uint8_t>{};
  for (auto _ : state) {
    auto r = qv::textimport::import("chain.docx", std::span<const std::uint8_t>(bytes));
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["per_table_ns"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportTablesOfAStyleChain)->Arg(1'000)->Arg(10'000)->Arg(30'000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ImportWorstKind)
    ->ArgNames({"kind", "n"})
    ->ArgsProduct({{0, 2, 3, 4}, {1'000, 10'000, 100'000, 1'000'000}})
    ->Args({1, 1'000})->Args({1, 10'000})->Args({1, 100'000})
    ->Unit(benchmark::kMillisecond);

// RTF export of n runs in n fonts of their own: the font table is looked up by name.
void BM_RtfExportDistinctFonts(benchmark::State& state) {
  qv::Story s(qv::StoryId{1});
  for (int i = 0; i < state.range(0); ++i) {
    qv::CharFormat f;
    f.over.edit().font_family = "Font " + std::to_string(i);
    s.insert_with_raw(s.text.size(), "x", f);
  }
  const qv::Document doc;
  for (auto _ : state) benchmark::DoNotOptimize(qv::textimport::exports::rtf(doc, s));
  state.counters["per_run_ns"] =
      benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RtfExportDistinctFonts)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

const qv::Story& book_story() {
  static const qv::Story story = [] {
    const auto text = qv::bench::book_text();
    qv::Story s = qv::Story::with_text(qv::StoryId{1}, text.value_or(""), qv::bench::book_format());
    // Some runs of their own, as a styled book has: a bold word in every paragraph.
    for (const qv::TextRange& r : s.para_ranges()) {
      if (r.end - r.start > 12) s.format_chars(r.start + 4, r.start + 9, [](qv::CharFormat& f) { f.over.edit().font_style = "Bold"; });
    }
    return s;
  }();
  return story;
}

template <typename Write>
void export_bench(benchmark::State& state, Write&& write) {
  const qv::Story& story = book_story();
  if (story.text.empty()) {
    state.SkipWithError("no book text");
    return;
  }
  const qv::Document doc;
  std::size_t out = 0;
  for (auto _ : state) {
    const std::string s = write(doc, story);
    out = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * story.text.size()));
  state.counters["out_MB"] = double(out) / 1e6;
  // The output's digest, equal before and after every speed change of a writer.
  state.counters["digest"] = double(std::hash<std::string>{}(write(doc, story)) % 1'000'000u);
  state.counters["runs"] = double(story.chars.size());
}

void BM_PlainTextExport(benchmark::State& state) {
  export_bench(state, [](const qv::Document& d, const qv::Story& s) { return qv::textimport::exports::plain_text(d, s); });
}
void BM_RtfExport(benchmark::State& state) {
  export_bench(state, [](const qv::Document& d, const qv::Story& s) { return qv::textimport::exports::rtf(d, s); });
}
void BM_TaggedTextExport(benchmark::State& state) {
  export_bench(state, [](const qv::Document& d, const qv::Story& s) { return qv::textimport::tagged::tagged_text(d, s); });
}
BENCHMARK(BM_PlainTextExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaggedTextExport)->Unit(benchmark::kMillisecond);

}  // namespace


