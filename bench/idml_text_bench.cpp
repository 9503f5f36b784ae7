// IDML import of text: a package of 2,000 text frames on 1,000 spreads and 500 stories of 100,000
// words in all, from bytes to a checked document (the aim: 100 ms), beside unzip and xmllint --noout
// on its parts in the same run; and the story walk at 10^3 to 10^6 of its worst elements (breaks,
// alternating character ranges, footnotes), whose time and peak memory grow in step with the count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/zip.hpp"
#include "doc/story/story.hpp"
#include "idml/import.hpp"
#include "idml_beside.hpp"

namespace {

// An XML declaration has to be the very first bytes of a part, so each part of the text package
// starts from this string. The designmap in story_flood goes without it.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// 200 words in paragraphs of 20, in style ranges as IDML writers lay them out.
std::string story_part(int id) {
  // Self must read "u" plus the story number, since text_frame writes the same form into
  // ParentStory to tie a frame to its story.
  std::string s = kHead + "<idPkg:Story xmlns:idPkg=\"p\"><Story Self=\"u" + std::to_string(id) + "\">";
  for (int p = 0; p < 10; ++p) {
    s += "<ParagraphStyleRange AppliedParagraphStyle=\"ParagraphStyle/Body\">"
         "<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\"><Content>";
    // Only the first word goes without a leading space, so a paragraph reads "Word word ... word."
    // with 20 words; ten of them in each of 500 stories give the 100,000.
    for (int w = 0; w < 20; ++w) s += w ? " word" : "Word";
    s += ".</Content><Br/></CharacterStyleRange></ParagraphStyleRange>";
  }
  return s + "</Story></idPkg:Story>";
}

std::string text_frame(int self, int story, int prev, int next, double top) {
  // A negative index stands for no neighbour and becomes "n"; id(7) gives "f7".
  const auto id = [](int f) { return f < 0 ? std::string("n") : "f" + std::to_string(f); };
  std::string points;
  // Corners run top left, bottom left, bottom right, top right. The first pair spells out its type
  // because the bare braces after it can't be deduced from.
  for (const auto& [x, y] : {std::pair{36.0, top}, {36.0, top + 300}, {576.0, top + 300}, {576.0, top}}) {
    points += "<PathPointType Anchor=\"" + std::to_string(x) + " " + std::to_string(y) + "\"/>";
  }
  // The transform is the same as the page's in text_package, so the points above can be read as
  // page coordinates: top = 36 lies 36 below the page's upper edge.
  return "<TextFrame Self=\"" + id(self) + "\" ParentStory=\"u" + std::to_string(story) + "\" PreviousTextFrame=\"" +
         id(prev) + "\" NextTextFrame=\"" + id(next) +
         "\" ItemTransform=\"1 0 0 1 -306 -396\"><Properties><PathGeometry><GeometryPathType PathOpen=\"false\">"
         "<PathPointArray>" + points + "</PathPointArray></GeometryPathType></PathGeometry></Properties>"
         "<TextFramePreference TextColumnCount=\"1\"/></TextFrame>";
}

// 500 stories threaded through four frames each, two frames to a spread.
std::vector<std::uint8_t> text_package() {
  qv::zip::Writer w;
  (void)w.add("mimetype", "application/vnd.adobe.indesign-idml-package", qv::zip::Method::stored);
  // The designmap gathers a src line for each part as that part is written, so it is added to the
  // package last.
  std::string designmap = kHead + "<Document xmlns:idPkg=\"p\" Name=\"Text.indd\">"
                                  "<DocumentPreference PageWidth=\"612\" PageHeight=\"792\" FacingPages=\"false\"/>";
  for (int i = 0; i < 500; ++i) {
    const std::string name = "Stories/Story_u" + std::to_string(i) + ".xml";
    (void)w.add(name, story_part(i), qv::zip::Method::deflated);
    designmap += "<idPkg:Story src=\"" + name + "\"/>";
  }
  for (int s = 0; s < 1000; ++s) {
    const std::string name = "Spreads/Spread_s" + std::to_string(s) + ".xml";
    std::string part = kHead + "<idPkg:Spread xmlns:idPkg=\"p\"><Spread Self=\"s" + std::to_string(s) +
                       "\"><Page Self=\"p" + std::to_string(s) +
                       "\" GeometricBounds=\"0 0 792 612\" ItemTransform=\"1 0 0 1 -306 -396\"/>";
    for (int k = 0; k < 2; ++k) {
      // Frames are numbered across the whole package. For s = 3, k = 1: f = 7, story 1, first 4,
      // last 7, so the previous frame is f6 and the next is "n". The 1,000 spreads of two frames
      // must equal 500 stories of four, or frames would name stories that were not written.
      const int f = 2 * s + k, story = f / 4, first = story * 4, last = first + 3;
      // Tops of 36 and 416 with a height of 300 keep the two frames apart and within the 792 of
      // the page.
      part += text_frame(f, story, f == first ? -1 : f - 1, f == last ? -1 : f + 1, 36 + 380 * k);
    }
    (void)w.add(name, part + "</Spread></idPkg:Spread>", qv::zip::Method::deflated);
    designmap += "<idPkg:Spread src=\"" + name + "\"/>";
  }
  (void)w.add("designmap.xml", designmap + "</Document>", qv::zip::Method::deflated);
  return *std::move(w).finish();
}

void BM_ImportTextBesideXmllint(benchmark::State& state) {
  // The patterns must match the part names built in text_package; mimetype is left out because it
  // is not XML.
  qv::bench::import_beside_xmllint(state, text_package(), "qv_bench_idml_text", "designmap.xml Stories/*.xml Spreads/*.xml",
                                   [](const qv::Document& doc) -> std::string {
                                     // The count is tested first, so begin() is not dereferenced
                                     // on an empty collection. Only the first story's frames are
                                     // counted, and an empty string means the document passed.
                                     if (doc.stories.size() != 500 || doc.stories.begin()->second->frames.size() != 4)
                                       return "unexpected document";
                                     return "";
                                   });
}
// With UseManualTime the reported time is the one handed to SetIterationTime, not the loop's own
// clock.
BENCHMARK(BM_ImportTextBesideXmllint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// One story of `n` copies of a worst-case piece in a designmap with one spread.
void story_flood(benchmark::State& state, const std::string& piece) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string designmap = "<Document><Story Self=\"u1\">";
  for (std::size_t i = 0; i < n; ++i) designmap += piece;
  // The single frame names u1, so the flooded story is placed on a spread.
  designmap += "</Story><Spread><Page/><TextFrame ParentStory=\"u1\"/></Spread></Document>";
  qv::zip::Writer w;
  (void)w.add("designmap.xml", designmap, qv::zip::Method::deflated);
  const auto bytes = *std::move(w).finish();
  const auto peak = qv::bench::import_each_iteration(state, bytes);
  // Items are copies of the piece, so a steady items rate across sizes means time linear in n.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  // The divisor is the designmap before compression, as repeated pieces deflate to very little; -1
  // marks a run with no peak measured.
  state.counters["peak_per_designmap_byte"] = peak ? double(*peak) / double(designmap.size()) : -1;
}

void BM_StoryOfBreaks(benchmark::State& state) { story_flood(state, "<Br/>"); }
// Neighbouring ranges always differ, one with style A and one with no style named, so no two in a
// row are alike; n copies make 2n ranges.
void BM_StoryOfAlternatingRanges(benchmark::State& state) {
  story_flood(state, "<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/A\"><Content>a</Content>"
                     "</CharacterStyleRange><CharacterStyleRange><Content>b</Content></CharacterStyleRange>");
}
void BM_StoryOfFootnotes(benchmark::State& state) { story_flood(state, "<Footnote><Content>\tn</Content></Footnote>"); }
// The multiplier of 10 gives four sizes: 1,000, 10,000, 100,000 and 1,000,000.
BENCHMARK(BM_StoryOfBreaks)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryOfAlternatingRanges)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryOfFootnotes)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
