#pragma once
// Hand-made PDFs for the placed-PDF tests: numbered objects behind a correct cross-reference table.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test/source_dir.hpp"

namespace qv::test {

inline std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The PDFs of other programs the pixel and layer tests read (data/layers/make.sh made them).
inline std::filesystem::path layers_dir() { return std::filesystem::path(QV_SOURCE_DIR) / "libs/render/tests/data/layers"; }

// A PDF whose objects 1..n are `objects` in order, with /Root 1 0 R and `trailer_extra` in its
// trailer.
inline std::string pdf_of(const std::vector<std::string>& objects, const std::string& trailer_extra = "") {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t o : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer_extra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A PDF of the given page dictionaries (without /Type and /Parent, which are added) under one page
// tree node holding `node_extra`; each page may name a content stream as "@content" followed by its
// text, which becomes a stream object of its own.
inline std::string make_pdf(const std::vector<std::string>& pages, const std::string& node_extra = "") {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                    node_extra + " >>");
  std::vector<std::string> streams;
  for (const std::string& p : pages) {
    const std::size_t at = p.find("@content");
    if (at == std::string::npos) {
      objects.push_back("<< /Type /Page /Parent 2 0 R " + p + " >>");
      continue;
    }
    const std::string content = p.substr(at + 8);
    const std::size_t number = 3 + pages.size() + streams.size();
    streams.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    objects.push_back("<< /Type /Page /Parent 2 0 R " + p.substr(0, at) + " /Contents " + std::to_string(number) +
                      " 0 R >>");
  }
  objects.insert(objects.end(), streams.begin(), streams.end());
  return pdf_of(objects);
}

}  // namespace qv::test
