// Interface text that may be right to left: outside bytes (a document's story names, titles, file
// names) cut into sections with any formats and wrapping, laid out through the right-to-left layer on a
// headless context. Nothing may crash, a row limit holds, every glyph points into the text, and the
// breaker's width bound changes no row of the breaker that measures every line.
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"
#include "kit/detail/rtl_layout.hpp"
#include "kit/rtl.hpp"

namespace {

qv::ui::Context& rtl_layout_context() {
  static qv::ui::Context ctx;
  return ctx;
}

float rtl_layout_number(qv::fuzz::Input& in) {
  const std::uint8_t tag = in.byte();
  if (tag >= 0xF0) return static_cast<float>(in.raw_double());
  return static_cast<float>(in.u16() % 400) * (tag & 1 ? -0.25f : 0.5f);
}

}  // namespace

QV_FUZZ_TARGET(rtl_layout) {
  namespace ui = qv::ui;
  qv::fuzz::Input in(data);
  ui::LayoutJob job;
  const std::size_t sections = in.byte() % 6;
  struct Cut {
    std::size_t begin, end;
    ui::TextFormat format;
    float leading;
  };
  std::vector<Cut> cuts;
  for (std::size_t i = 0; i < sections; ++i) {
    ui::TextFormat f;
    const std::uint8_t family = in.byte();
    f.font_id.family = family % 4 == 0   ? ui::FontFamily::named("semibold")
                       : family % 4 == 1 ? ui::FontFamily::monospace()
                       : family % 4 == 2 ? ui::FontFamily::named("arabic")
                                         : ui::FontFamily::proportional();
    f.font_id.size = rtl_layout_number(in);
    f.extra_letter_spacing = in.flag() ? rtl_layout_number(in) : 0.0f;
    const std::size_t b = in.u16(), e = in.u16();
    cuts.push_back({b, e, f, in.flag() ? rtl_layout_number(in) : 0.0f});
  }
  job.wrap.max_width = in.flag() ? rtl_layout_number(in) : std::numeric_limits<float>::infinity();
  const std::uint8_t rows = in.byte();
  job.wrap.max_rows = rows >= 0xF0 ? std::numeric_limits<std::size_t>::max() : rows % 4;
  job.wrap.break_anywhere = in.flag();
  if (in.flag()) job.wrap.overflow_character = in.flag() ? U'\u2026' : char32_t(in.u16());
  job.break_on_newline = in.flag();
  const std::size_t rest = in.remaining();
  for (std::size_t i = 0; i < rest; ++i) job.text.push_back(static_cast<char>(in.byte()));
  const std::size_t n = job.text.size() + 2;
  for (const Cut& c : cuts) job.sections.push_back({c.leading, c.begin % n, c.end % n, c.format});
  if (sections == 0 && !job.text.empty()) job.sections.push_back({0.0f, 0, job.text.size(), ui::TextFormat{}});

  ui::Context& ctx = rtl_layout_context();
  (void)ui::rtl::may_have_rtl(job.text);
  (void)ui::rtl::isolate(job.text);
  const ui::GalleyPtr g = ui::rtl::layout(ctx, job);
  if (g->job.text != job.text) std::abort();  // the caller's text (a NaN never equals itself)
  if (g->rows.size() > job.wrap.max_rows) std::abort();
  for (const ui::Row& r : g->rows) {
    for (const ui::Glyph& gl : r.glyphs) {
      if (gl.byte_offset > job.text.size()) std::abort();
    }
  }
  if (job.text.size() <= 300) {
    const ui::GalleyPtr every = ui::detail::lay_out_rtl(ctx, job, true);
    if (every->rows.size() != g->rows.size()) std::abort();
    for (std::size_t r = 0; r < g->rows.size(); ++r) {
      const auto& a = g->rows[r].glyphs;
      const auto& b = every->rows[r].glyphs;
      if (a.size() != b.size()) std::abort();
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].chr != b[i].chr || a[i].byte_offset != b[i].byte_offset) std::abort();
      }
    }
  }
  const ui::rtl::BidiAnalysis analysis(job.text);
  const std::size_t a = job.text.empty() ? 0 : cuts.empty() ? 0 : cuts[0].begin % n;
  (void)ui::rtl::visual_line(job, analysis, a, a + job.text.size() / 2);
  (void)ui::rtl::truncated(ctx, job.text, ui::FontId{}, ui::Color32::white(), job.wrap.max_width);
}
