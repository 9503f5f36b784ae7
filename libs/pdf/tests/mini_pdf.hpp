#pragma once
// Small PDF files written by hand for the tests of edits and checks of written files: numbered
// object bodies, a classic cross-reference table and a trailer, in the writer's layout.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::pdf::mini {

// A stream object's body: the dictionary entries, /Length, the data.
inline std::string stream(std::string_view entries, std::string_view data) {
  return "<<" + std::string(entries) + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + std::string(data) +
         "\nendstream";
}

struct Pdf {
  std::string header = "%PDF-1.6";
  std::vector<std::string> bodies;  // object i + 1

  std::uint32_t add(std::string body) {
    bodies.push_back(std::move(body));
    return static_cast<std::uint32_t>(bodies.size());
  }
  // Numbers an object to be filled in later with set().
  std::uint32_t reserve() { return add("null"); }
  void set(std::uint32_t num, std::string body) { bodies[num - 1] = std::move(body); }

  // The file, its trailer holding /Size, then `trailer` ("/Root 1 0 R...").
  std::string text(std::string_view trailer) const {
    std::string out = header + "\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const std::size_t o : offsets) {
      const std::string n = std::to_string(o);
      out += std::string(10 - n.size(), '0') + n + " 00000 n\r\n";
    }
    out += "trailer\n<</Size " + std::to_string(bodies.size() + 1) + std::string(trailer) + ">>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }
  std::vector<std::uint8_t> bytes(std::string_view trailer) const {
    const std::string t = text(trailer);
    return {t.begin(), t.end()};
  }
};

// A file whose pages are given as (content, page dictionary entries such as "/Resources<<...>>"),
// each with a trim box, under a PDF/X output intent whose profile has `components` components.
// Objects the pages name are added to `pdf` first; the pages come after them.
inline std::vector<std::uint8_t> with_pages(Pdf pdf, const std::vector<std::pair<std::string, std::string>>& pages,
                                            int components = 4) {
  const std::uint32_t catalog = pdf.reserve();
  const std::uint32_t tree = pdf.reserve();
  const std::uint32_t profile = pdf.add(stream("/N " + std::to_string(components), "icc"));
  const std::uint32_t intent =
      pdf.add("<</Type/OutputIntent/S/GTS_PDFX/DestOutputProfile " + std::to_string(profile) + " 0 R>>");
  std::string kids;
  for (const auto& [content, entries] : pages) {
    const std::uint32_t c = pdf.add(stream("", content));
    const std::uint32_t p = pdf.add("<</Type/Page/Parent " + std::to_string(tree) +
                                    " 0 R/MediaBox[0 0 10 10]/TrimBox[0 0 10 10]" + entries + "/Contents " +
                                    std::to_string(c) + " 0 R>>");
    kids += std::to_string(p) + " 0 R ";
  }
  pdf.set(catalog, "<</Type/Catalog/Pages " + std::to_string(tree) + " 0 R/OutputIntents[" + std::to_string(intent) +
                       " 0 R]>>");
  pdf.set(tree, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pages.size()) + ">>");
  return pdf.bytes("/Root " + std::to_string(catalog) + " 0 R");
}

}  // namespace qv::pdf::mini
