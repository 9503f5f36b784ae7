#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "compose/shaper.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"

namespace {

using qv::Story;
using qv::shape::Glyph;

// A paragraph of about 500 characters repeating `sentence`, set in `family`, in runs of about 60 bytes
// that change between regular, bold and italic when the family has them.
Story paragraph(std::string_view sentence, std::string_view family, bool styled) {
  std::string text;
  while (text.size() < 500) text += sentence;
  qv::ParaFormat format;
  format.chars.edit().font_family = std::string(family);
  Story story = Story::with_text(qv::StoryId{1}, text, format);
  story.chars.clear();
  const char* styles[] = {"Regular", "Bold", "Italic"};
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    std::size_t end = std::min(text.size(), at + 60);
    while (end < text.size() && qv::story::is_continuation(text[end])) ++end;
    qv::CharFormat f;
    f.over.edit().font_style = styles[styled ? i % 3 : 0];
    story.chars.push_back(qv::CharRun(f, end - at));
    at = end;
  }
  return story;
}

// shape_para over the whole paragraph: runs resolved, itemised, shaped and measured.
void BM_ShapePara(benchmark::State& state, std::string_view sentence, std::string_view family, bool styled) {
  const Story story = paragraph(sentence, family, styled);
  const qv::fonts::ScopedFonts fonts = qv::fonts::FontDb::global().scoped(0);
  const qv::styles::Styles styles;
  const qv::styles::ResolvedPara para = styles.resolve_para(story.paras[0].style, story.paras[0].para, story.paras[0].chars);
  std::vector<Glyph> glyphs;
  for (auto _ : state) {
    glyphs.clear();
    qv::shape::StyleTable table;
    qv::shape::shape_para(glyphs, fonts, styles, story, 0, 0, story.text.size(), para, {}, table, {});
    benchmark::DoNotOptimize(glyphs.data());
  }
  state.counters["glyphs"] = double(glyphs.size());
}
BENCHMARK_CAPTURE(BM_ShapePara, latin, std::string_view("The office affords fine views of the fjord; AVATAR waves. "),
                  std::string_view("Source Serif 4"), true);
BENCHMARK_CAPTURE(BM_ShapePara, arabic, std::string_view("بسم الله الرحمن الرحيم "), std::string_view("Noto Sans Arabic"),
                  false);
// Latin with Japanese and Arabic words: the characters the face lacks go to fallback faces.
BENCHMARK_CAPTURE(BM_ShapePara, fallback, std::string_view("Tokyo 東京 and Cairo القاهرة, twice over. "),
                  std::string_view("Source Serif 4"), true);

// The shaping engine alone on the same Latin text with one face: what shape_para adds is the rest.
void BM_ShapeOneFacePeer(benchmark::State& state) {
  const Story story = paragraph("The office affords fine views of the fjord; AVATAR waves. ", "Source Serif 4", false);
  const qv::fonts::FaceRef face = qv::fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
  for (auto _ : state) benchmark::DoNotOptimize(qv::fonts::shape_with_context(*face, story.text, {}, {}));
}
BENCHMARK(BM_ShapeOneFacePeer);

}  // namespace
