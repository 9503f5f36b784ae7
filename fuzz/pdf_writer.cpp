// The PDF writer driven by the bytes: every call, with numbers (NaN, infinities and values beyond a
// float included), colorant names and document texts read from the input, in any order (pops without
// pushes, pushes left open, masks inside masks). The result must be a file whose every
// cross-reference entry points at its "N 0 obj" after a line feed, or an error.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "pdf/document.hpp"
#include "pdf/exporter.hpp"
#include "pdf/surface.hpp"

namespace {

using namespace qv;

// The helpers and the fuzz target read from the same input, so each value taken shifts what every
// later call sees. Reads happen even where the value then goes unused.
struct PdfWriterFuzz {
  fuzz::Input& in;
  // How many push_mask calls step is inside at the moment; it limits the recursion.
  int mask_depth = 0;

  float number() { return pdf::to_f32(in.coord()); }

  std::string text() {
    std::string s;
    // At most 11 characters: a length byte of 25 gives 1, and 12 gives an empty text. The text
    // also ends early when the input runs out.
    const std::size_t n = in.byte() % 12;
    for (std::size_t i = 0; i < n && !in.empty(); ++i) s.push_back(static_cast<char>(in.byte()));
    return s;
  }

  std::optional<pdf::Path> path() { return pdf::to_path(in.path(8)); }

  pdf::DeviceColor device() {
    switch (in.byte() % 3) {
      case 0: return pdf::Gray{in.byte()};
      case 1: return pdf::Rgb{in.byte(), in.byte(), in.byte()};
      default: return pdf::Cmyk{in.byte(), in.byte(), in.byte(), in.byte()};
    }
  }

  pdf::Color color() {
    switch (in.byte() % 5) {
      case 0: return pdf::Gray{in.byte()};
      case 1: return pdf::Rgb{in.byte(), in.byte(), in.byte()};
      case 2: return pdf::Cmyk{in.byte(), in.byte(), in.byte(), in.byte()};
      // The alternate comes from device(), so a spot colour never nests another spot or
      // registration colour.
      case 3: return pdf::Spot{text(), device(), in.byte()};
      default: return pdf::Registration{device(), in.byte()};
    }
  }

  std::vector<pdf::GradientStop> stops() {
    // Zero to four stops. Their numbers are neither sorted nor clamped here, and an empty list is
    // passed on to the gradient too.
    std::vector<pdf::GradientStop> s(in.byte() % 5);
    for (auto& stop : s) stop = {number(), device(), number()};
    return s;
  }

  pdf::Paint paint() {
    switch (in.byte() % 4) {
      case 0: return pdf::LinearGradient{{number(), number()}, {number(), number()}, stops()};
      case 1: return pdf::RadialGradient{{number(), number()}, number(), {number(), number()}, number(), stops()};
      default: return color();
    }
  }

  pdf::Stroke stroke() {
    pdf::Stroke s;
    s.paint = paint();
    s.width = number();
    s.miter_limit = number();
    s.cap = static_cast<pdf::LineCap>(in.byte() % 3);
    s.join = static_cast<pdf::LineJoin>(in.byte() % 3);
    if (in.flag()) {
      // A dash can be present with an empty array, which is a different case from no dash at all.
      s.dash = pdf::Dash{};
      const std::size_t n = in.byte() % 5;
      for (std::size_t i = 0; i < n; ++i) s.dash->array.push_back(number());
      s.dash->phase = number();
    }
    s.opacity = number();
    return s;
  }

  // One call on the surface; false when the page should end.
  bool step(pdf::Surface& s) {
    // Only remainder 13 reaches the default and ends the page, for example byte 13 or 27. Where
    // path() gives nothing, the case draws nothing and reads none of its other operands.
    switch (in.byte() % 14) {
      case 0: s.push_transform({number(), number(), number(), number(), number(), number()}); break;
      case 1:
        if (auto p = path()) s.push_clip(*p, in.flag() ? pdf::FillRule::EvenOdd : pdf::FillRule::NonZero);
        break;
      case 2: s.push_opacity(number()); break;
      case 3: s.push_blend_mode(pdf::BlendMode(static_cast<pdf::BlendMode::Value>(in.byte() % 17))); break;
      case 4: s.push_isolated(); break;
      case 5:
        // Steps taken inside push_mask see the raised depth, so a fifth nested mask is not opened:
        // its byte is used up and the step still returns true.
        if (mask_depth < 4) {
          ++mask_depth;
          s.push_mask([&](pdf::Surface& m) {
            const int n = in.byte() % 8;
            // The result of step is ignored here, so a remainder of 13 inside a mask does nothing
            // and the loop goes on.
            for (int i = 0; i < n && !in.empty(); ++i) step(m);
          });
          --mask_depth;
        }
        break;
      case 6:
      case 7: s.pop(); break;
      case 8:
        if (auto p = path()) s.fill_path(*p, pdf::Fill{paint(), number(), in.flag() ? pdf::FillRule::EvenOdd : pdf::FillRule::NonZero});
        break;
      case 9:
        if (auto p = path()) s.stroke_path(*p, stroke());
        break;
      case 10:
        if (auto p = path()) {
          const pdf::Fill f{paint(), number()};
          const pdf::Stroke st = stroke();
          // Either pointer may be null, so the path can come with a fill, a stroke, both or
          // neither.
          s.draw_path(*p, in.flag() ? &f : nullptr, in.flag() ? &st : nullptr);
        }
        break;
      case 11:
        if (auto p = path()) {
          const pdf::Fill f{paint(), number(), in.flag() ? pdf::FillRule::EvenOdd : pdf::FillRule::NonZero};
          const pdf::Stroke st = stroke();
          const pdf::Transform at{number(), number(), number(), number(), number(), number()};
          s.place_path(*p, in.flag() ? &f : nullptr, in.flag() ? &st : nullptr, at);
        }
        break;
      case 12:
        if (const auto id = s.push_marked(static_cast<pdf::Marked>(in.byte() % 4))) marks.push_back(*id);
        break;
      default: return false;
    }
    return true;
  }

  // A structure tree naming the sections drawn (some twice, some not at all) and some that never were.
  std::vector<pdf::StructElement> structure() {
    std::vector<pdf::StructElement> out;
    const int n = in.byte() % 8;
    for (int i = 0; i < n && !in.empty(); ++i) {
      pdf::StructElement e{text(), text(), text(), {}};
      const int kids = in.byte() % 8;
      for (int k = 0; k < kids && !in.empty(); ++k) {
        // The emptiness test guards the remainder by marks.size(). With no marks yet, a set first
        // flag falls through and a second flag chooses between a raw id and a child element.
        if (in.flag() && !marks.empty()) {
          e.children.emplace_back(marks[in.byte() % marks.size()]);
        } else if (in.flag()) {
          e.children.emplace_back(pdf::MarkId{in.byte()});
        } else {
          e.children.emplace_back(pdf::StructElement{text(), {}, {}, {}});
        }
      }
      out.push_back(std::move(e));
    }
    return out;
  }

  // Ids that push_marked returned, gathered over all pages, so structure() can refer to any of
  // them once drawing is over.
  std::vector<pdf::MarkId> marks;
};

// The file's shape, as the edits of written files rely on it; aborts when it does not hold.
void check_file(std::string_view f) {
  auto require = [](bool ok) {
    if (!ok) std::abort();
  };
  require(f.starts_with("%PDF-1.") && f.ends_with("\n%%EOF\n"));
  const std::size_t sx = f.rfind("startxref\n");
  require(sx != std::string_view::npos);
  const std::size_t xref = std::strtoull(std::string(f.substr(sx + 10, 20)).c_str(), nullptr, 10);
  // An offset of 0 fails the first comparison, since the file starts with "%PDF-1.", so f[xref -
  // 1] is never read before the start.
  require(f.substr(xref, 7) == "xref\n0 " && f[xref - 1] == '\n');
  // The search starts past the "xref" line's own line feed and so finds the end of the "0 count"
  // line. If there is none, npos + 1 wraps to 0 and the next check fails.
  std::size_t pos = f.find('\n', xref + 5) + 1;
  const std::size_t count = std::strtoull(std::string(f.substr(xref + 7, 12)).c_str(), nullptr, 10);
  // Every entry is exactly 20 bytes, which is why the loop can step by 20. Entry 0 heads the free
  // list, so objects start at 1.
  require(f.substr(pos, 20) == "0000000000 65535 f\r\n");
  pos += 20;
  for (std::size_t n = 1; n < count; ++n, pos += 20) {
    const std::size_t at = std::strtoull(std::string(f.substr(pos, 10)).c_str(), nullptr, 10);
    // The leading line feed keeps "1 0 obj" from matching inside "11 0 obj". It is also why
    // comparisons start at at - 1.
    const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
    require(at > 0 && f.substr(at - 1, head.size()) == head);
    // The catalog, page tree, pages, information and XMP (the last two numbers) have the last
    // header of their number in the file: no stream or document text repeats it.
    const std::string_view body = f.substr(at - 1 + head.size(), 20);
    // With a count of 10, this covers objects 1, 2, 8 and 9 and any page between. The slash after
    // "Page" keeps "/Pages" from matching.
    if (n <= 2 || n + 2 >= count || body.starts_with("<</Type/Page/")) require(f.rfind(head) == at - 1);
  }
  // The trailer must follow the last entry directly, so a count that disagrees with the number of
  // entries fails here.
  require(f.substr(pos, 8) == "trailer\n");
}

}  // namespace

QV_FUZZ_TARGET(pdf_writer) {
  fuzz::Input in(data);
  pdf::Settings settings;
  settings.compress = in.flag();
  settings.version = in.flag() ? pdf::Version::Pdf16 : pdf::Version::Pdf17;
  const std::uint8_t kind = in.byte();
  // The two settings are independent: 0x80 turns both on, 0x81 only tagging, 0x08 only PDF/A.
  settings.pdfa = kind % 8 == 0;
  settings.tagged = kind & 0x80;
  if (settings.pdfa && in.flag()) {
    // Just an ICC header: 128 zero bytes apart from the colour space at offset 16 and the "acsp"
    // signature at 36.
    settings.srgb_profile.assign(128, 0);
    std::copy_n("RGB ", 4, settings.srgb_profile.begin() + 16);
    std::copy_n("acsp", 4, settings.srgb_profile.begin() + 36);
  }
  pdf::Document doc(settings);
  PdfWriterFuzz fz{in};
  pdf::Metadata meta;
  meta.title = fz.text();
  meta.authors = {fz.text(), fz.text()};
  meta.producer = fz.text();
  if (in.flag()) {
    std::int64_t seconds = 0;
    // Five bytes give up to 2^40 - 1 seconds, roughly 34,800 years either side of 1970, so years
    // with more than four digits occur.
    for (int i = 0; i < 5; ++i) seconds = (seconds << 8) | in.byte();
    meta.date = pdf::DateTime::from_unix(in.flag() ? -seconds : seconds);
  }
  doc.set_metadata(meta);
  for (int pages = 0; pages < 4 && !in.empty(); ++pages) {
    pdf::PageSize size{fz.number(), fz.number()};
    if (in.flag()) size.trim = pdf::Rect{fz.number(), fz.number(), fz.number(), fz.number()};
    if (in.flag()) size.bleed = pdf::Rect{fz.number(), fz.number(), fz.number(), fz.number()};
    pdf::Page page = doc.start_page(size);
    // A page ends after 200 steps, at the end of the input or when step returns false, whatever is
    // still pushed.
    for (int i = 0; i < 200 && !in.empty() && fz.step(page.surface()); ++i) {
    }
  }
  // This has to come after the pages, because marks is filled while they are drawn.
  doc.set_structure(fz.structure());
  auto bytes = std::move(doc).finish();
  // An error from finish is an accepted outcome; only a file that was produced is checked.
  if (bytes) check_file(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}
