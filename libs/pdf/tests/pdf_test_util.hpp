#pragma once
// Reading written files back in the writer's tests: the bytes as text, the cross-reference table,
// one object's text, and the file opened with libqpdf.
// qpdf 11 asks its users to say how far they have left its old smart pointer behind.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pdf::readback {

// Copied whole (not a byte at a time, as from the vector's iterators): a test reads files of many
// megabytes this way.
inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The in-use offsets of the file's (only) cross-reference table, by object number; 0 for entry 0.
inline std::vector<std::uint64_t> xref_offsets(std::string_view file) {
  std::vector<std::uint64_t> out;
  const std::size_t sx = file.rfind("startxref\n");
  if (sx == std::string_view::npos) return out;
  std::uint64_t at = 0;
  std::from_chars(file.data() + sx + 10, file.data() + file.size(), at);
  if (file.substr(at, 5) != "xref\n") return out;
  std::size_t pos = at + 5;
  std::uint64_t first = 0, count = 0;
  auto r = std::from_chars(file.data() + pos, file.data() + file.size(), first);
  r = std::from_chars(r.ptr + 1, file.data() + file.size(), count);
  pos = static_cast<std::size_t>(r.ptr - file.data()) + 1;
  for (std::uint64_t i = 0; i < count && pos + 20 <= file.size(); ++i, pos += 20) {
    std::uint64_t off = 0;
    std::from_chars(file.data() + pos, file.data() + pos + 10, off);
    out.push_back(file[pos + 17] == 'n' ? off : 0);
  }
  return out;
}

// The text between "N 0 obj" LF and LF "endobj" of object n, found through the table.
inline std::string object_text(std::string_view file, std::uint32_t n) {
  const auto offsets = xref_offsets(file);
  if (n >= offsets.size() || offsets[n] == 0) return {};
  const std::string head = std::to_string(n) + " 0 obj\n";
  const std::size_t start = offsets[n];
  if (file.substr(start, head.size()) != head) return {};
  const std::size_t end = file.find("\nendobj", start);
  if (end == std::string_view::npos) return {};
  return std::string(file.substr(start + head.size(), end - start - head.size()));
}

inline std::unique_ptr<QPDF> open_qpdf(const std::vector<std::uint8_t>& bytes) {
  auto q = std::make_unique<QPDF>();
  q->setSuppressWarnings(true);
  q->processMemoryFile("written.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return q;
}

}  // namespace qv::pdf::readback
