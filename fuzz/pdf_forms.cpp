// Any bytes as a written PDF gaining form fields and media: the first 96 bytes make the records (kind,
// page, rectangle, flags, names and values cut from them), the rest is the file. An update keeps the
// file it was given as its start and ends with a trailer chained to the file's own cross-reference
// section; an empty record list gives the file back unchanged.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "pdf/forms.hpp"
#include "pdf/transitions.hpp"

QV_FUZZ_TARGET(pdf_forms) {
  using namespace qv::pdf;
  const std::size_t head = std::min<std::size_t>(data.size(), 96);
  qv::fuzz::Input in(data.first(head));
  const std::vector<std::uint8_t> file(data.begin() + static_cast<std::ptrdiff_t>(head), data.end());
  auto text = [&](std::size_t at) {
    const std::size_t n = in.byte() % 12;
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(data[(at + i * 7) % data.size()]));
    return s;
  };
  std::vector<forms::Field> fields;
  std::vector<forms::Media> media;
  const int count = in.byte() % 6;
  for (int i = 0; i < count && !in.empty(); ++i) {
    const std::uint8_t tag = in.byte();
    qv::Rect r{in.coord(), in.coord(), 0, 0};
    r.x1 = r.x0 + std::abs(in.length()) + 0.5;
    r.y1 = r.y0 + std::abs(in.length()) + 0.5;
    const std::size_t sheet = in.byte() % 4;
    if ((tag & 1) != 0) {
      qv::MediaOptions o{.play_on_page_load = (tag & 2) != 0, .loop = (tag & 4) != 0, .controls = (tag & 8) != 0};
      auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head));
      media.push_back({sheet, r, text(i), text(i + 3), std::move(bytes), o});
    } else {
      qv::FormField f;
      f.kind = qv::FieldKind((tag >> 1) % 5);
      f.name = text(i);
      f.value = text(i + 5);
      f.options = {text(i + 1), text(i + 2)};
      f.multiline = (tag & 0x10) != 0;
      f.required = (tag & 0x20) != 0;
      f.font_size = in.length();
      fields.push_back({sheet, r, std::move(f)});
    }
  }
  const auto out = forms::add_fields(file, fields, media);
  if (!out) return;
  if (out->size() < file.size() || !std::equal(file.begin(), file.end(), out->begin())) std::abort();
  if (fields.empty() && media.empty()) {
    if (out->size() != file.size()) std::abort();
    return;
  }
  const std::string_view t(reinterpret_cast<const char*>(out->data()), out->size());
  if (!t.ends_with("%%EOF\n")) std::abort();
  const std::string_view trailer = t.substr(t.rfind("trailer"));
  const auto prev = transitions::int_after(trailer.substr(trailer.rfind("/Prev")), "/Prev");
  const std::string_view original(reinterpret_cast<const char*>(file.data()), file.size());
  if (!prev || *prev >= file.size() || original.substr(*prev, 4) != "xref") std::abort();
}
