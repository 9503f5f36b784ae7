#pragma once
// Documents for the export tests: pages of given sizes in spreads, one layer, RGB, CMYK and spot
// swatches, items made in one line; and the export run with uncompressed content, so a test can
// find the operators it expects in the file's text, every file it writes checked by qpdf.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"
#include "pdf/export.hpp"
#include "pdf/tests/pdf_test_util.hpp"

namespace qv::pdf::export_test {

inline const LayerId kLayer{1};

// One spread per entry of `spreads`, each with that many pages of width × height side by side; a
// two-page spread has a left and a right page.
inline qv::Document doc_with(std::vector<std::size_t> spreads, double width = 100, double height = 80) {
  qv::Document doc;
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "R", .value = SwatchValue::Color{qv::Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "G", .value = SwatchValue::Color{qv::Color::rgb(0, 1, 0)}});
  doc.swatches.push_back(Swatch{.name = "B", .value = SwatchValue::Color{qv::Color::rgb(0, 0, 1)}});
  doc.swatches.push_back(Swatch{.name = "C", .value = SwatchValue::Color{qv::Color::cmyk(1, 0, 0, 0)}});
  doc.swatches.push_back(
      Swatch{.name = "Spot", .value = SwatchValue::Color{qv::Color::cmyk(0, 0.5f, 1, 0), ColorType::Spot}});
  std::uint64_t id = 1000;
  for (const std::size_t n : spreads) {
    Spread s;
    s.id = SpreadId{id++};
    for (std::size_t i = 0; i < n; ++i) {
      qv::Page p;
      p.id = PageId{id++};
      p.width = width;
      p.height = height;
      p.x = static_cast<double>(i) * width;
      p.side = n == 1 ? PageSide::single : (i == 0 ? PageSide::left : PageSide::right);
      s.pages.push_back(std::move(p));
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

inline Item rect_item(std::uint64_t id, const qv::Rect& r, std::string fill = "[None]") {
  Item item(ItemId{id}, kLayer, Shape::rectangle, shapes::rectangle(r));
  item.fill = qv::Fill::with_swatch(std::move(fill));
  return item;
}

inline Item group_item(std::uint64_t id, std::vector<Item> members, Shape shape = Shape::group) {
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  Item g(ItemId{id}, kLayer, shape, PathData{});
  g.content = Content::Group(std::move(shared));
  return g;
}

inline void add_items(qv::Document& doc, std::vector<Item> items, std::size_t spread = 0) {
  Spread s = *doc.spreads[spread];
  for (Item& it : items) s.items.push_back(share(std::move(it)));
  doc.spreads[spread] = share(std::move(s));
}

// A single-page parent spread of width × height holding a text frame at `frame` with `text`, shown
// on every page of the document.
inline void add_parent_text(qv::Document& doc, double width, double height, const qv::Rect& frame,
                            std::string_view text) {
  Spread parent;
  parent.id = SpreadId{77};
  parent.parent = ParentInfo{"A", "Parent", std::nullopt};
  qv::Page page;
  page.id = PageId{78};
  page.width = width;
  page.height = height;
  page.side = PageSide::single;
  parent.pages.push_back(page);
  doc.parents.push_back(share(std::move(parent)));
  EXPECT_TRUE(doc.add_text_frame(SpreadRef::parent(doc.parents.size() - 1), frame, kLayer, text, ParaFormat{}));
  for (Shared<Spread>& spread : doc.spreads) {
    Spread s = *spread;
    for (qv::Page& p : s.pages) p.parent = SpreadId{77};
    spread = share(std::move(s));
  }
}

// Options every test starts from: a fixed time and plain content streams.
inline PdfOptions plain_options() {
  PdfOptions o;
  o.time = 1772719620;  // 2026-03-05 14:07 UTC
  o.compress_streams = false;
  return o;
}

struct Exported {
  ExportReport report;
  std::string text;  // the file as text
};

// qpdf's verdict on a written file: empty when it finds nothing wrong, else what it says.
inline std::string qpdf_problems(const std::vector<std::uint8_t>& bytes) {
  static int written = 0;
  const std::filesystem::path file = test::temp_dir() / ("export_" + std::to_string(++written) + ".pdf");
  test::write_file(file, bytes);
  const std::string out = test::run("qpdf --check " + file.string());
  std::filesystem::remove(file);
  if (out.find("No syntax or stream encoding errors found") != std::string::npos && out.find("WARNING") == std::string::npos) {
    return {};
  }
  return out;
}

// The bytes as a file `name`.pdf in the test's folder, for the tools that read files.
inline std::filesystem::path written_pdf(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const auto path = test::temp_dir() / (name + ".pdf");
  test::write_file(path, bytes);
  return path;
}

// A compressed file as text with every stream and object stream unpacked (qpdf's QDF form, which spaces
// dictionaries its own way: "/CS /DeviceRGB"), so a
// test can search its dictionaries and content.
inline std::string expanded_text(const std::vector<std::uint8_t>& bytes) {
  static int count = 0;
  const auto in = written_pdf(bytes, "expand_in_" + std::to_string(++count));
  const auto out = test::temp_dir() / ("expand_out_" + std::to_string(count) + ".pdf");
  test::run("qpdf --qdf --object-streams=disable " + in.string() + " " + out.string());
  return test::run("cat " + out.string());
}

// The value of a field of pdfinfo's report ("Page size", "Title", "Page    2 size"), spaces trimmed.
inline std::string info_field(const std::string& info, const std::string& key) {
  const std::size_t at = info.find(key + ":");
  if (at == std::string::npos) return "<absent>";
  std::size_t start = at + key.size() + 1;
  while (start < info.size() && info[start] == ' ') ++start;
  return info.substr(start, info.find('\n', start) - start);
}

inline Exported run_export(const qv::Document& doc, const PdfOptions& options) {
  compose::cache::Cache cache;
  auto report = export_pdf_with_report(doc, cache, options);
  if (!report) return {ExportReport{}, "error: " + report.error().message()};
  EXPECT_EQ(qpdf_problems(report->bytes), "");
  std::string text = readback::as_text(report->bytes);
  return {std::move(*report), std::move(text)};
}

inline std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace qv::pdf::export_test
