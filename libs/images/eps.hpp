#pragma once
// Encapsulated PostScript as far as sniffing and sizing need it: recognising the file (the DOS binary
// header or a PostScript header line naming EPSF) and reading its bounding box from the DSC comments.
// EPS has no MIME type of its own; `mime` calls it "application/octet-stream".
#include <cstdint>
#include <optional>
#include <span>

namespace qv::images::eps {

// In PostScript points, y pointing up; x0 < x1 and y0 < y1, all finite.
struct BoundingBox {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// True for the DOS EPS magic C5 D0 D3 C6, or for a file of at least 10 bytes that begins with
// "%!PS-Adobe" and names "EPSF" within its first 64 bytes.
bool is_eps(std::span<const std::uint8_t> bytes);

// The first "%%HiResBoundingBox:" line (key at the very start of a line) whose remainder holds exactly
// four numbers forming a valid box, else the first such "%%BoundingBox:" line, searched in the first
// 64 KiB of the PostScript text (the section a DOS EPS header points at, or the whole file). Other
// words on the line are skipped; a line that defers the box to the trailer does not stop the search.
std::optional<BoundingBox> bounding_box(std::span<const std::uint8_t> bytes);

}  // namespace qv::images::eps
