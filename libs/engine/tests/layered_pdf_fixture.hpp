#pragma once
// A placed PDF with a layer, for the tests of what export draws with layers hidden: one page of
// 600 × 300 points whose layer "Notes" paints its left half red, written out object by object with
// its cross-reference table.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "geom/shapes.hpp"

namespace qv::layeredtest {

inline std::string layered_pdf() {
  const std::string content = "/OC /L0 BDC 1 0 0 rg 0 0 300 300 re f EMC\n";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /Resources << /Properties << /L0 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /OCG /Name (Notes) >>",
  };
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The layered PDF as the document's asset 40.
inline void add_layered_pdf(Document& doc) {
  Asset pdf;
  pdf.id = AssetId{40};
  pdf.name = "notes.pdf";
  pdf.mime = "application/pdf";
  const std::string text = layered_pdf();
  pdf.bytes = share(std::vector<std::uint8_t>(text.begin(), text.end()));
  doc.assets.insert_or_assign(pdf.id, share(std::move(pdf)));
}

// A frame on `layer` placing asset 40 whole over `bounds`, its layer "Notes" hidden.
inline Item placed_layered(std::uint64_t id, LayerId layer, const Rect& bounds) {
  Item frame(ItemId{id}, layer, Shape::rectangle, shapes::rectangle(bounds));
  Graphic g;
  g.asset = AssetId{40};
  g.size = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
  frame.content = std::move(g);
  return frame;
}

inline Item placed_with_notes_hidden(std::uint64_t id, LayerId layer, const Rect& bounds) {
  Item frame = placed_layered(id, layer, bounds);
  frame.pdf_hidden_layers = {"Notes"};
  return frame;
}

}  // namespace qv::layeredtest
