// The book: Debian's GPL-3 text repeated 20 times (about 113,000 words in 2,400 paragraphs), in
// Source Serif 4 at 11 pt on 13.6 pt leading, justified and hyphenated, threaded through A4 frames
// inside 20 mm margins, composed once from a cold start. bench/book_vs_pdflatex.sh runs it beside
// pdflatex setting the same text on the same pages.
//
// Usage: compose_book [text file] [repeats] [--digest] [--unkerned] [--ends=FILE]; prints the times
// and what was set, and with --digest a hash of every placed line and glyph (equal before and after a
// change that should only make composing faster). --unkerned sets the text without kerning and
// ligatures, the widths TeX sets the face with from a TFM made by ttf2tfm (bench/book_breaks_vs_tex.sh
// compares the two settings' line ends). --ends writes to FILE a line per paragraph with a mark per
// line but the last: "-" for a line ending in a hyphen (its own or one of the text), "." for another,
// so that the script can tell which paragraphs TeX breaks alike.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap.hpp"
#include "book_document.hpp"
#include "book_text.hpp"
#include "compose/compose.hpp"
#include "compose_digest.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"

namespace {

using namespace qv;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  heap::prefer_huge_pages();  // as the application does
  const std::string path = argc > 1 ? argv[1] : bench::kBookTextPath;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::optional<std::string> read = bench::book_text(path, repeats);
  if (!read) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  const std::string& text = *read;
  bool digest = false, unkerned = false;
  std::string ends_path;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    digest = digest || arg == "--digest";
    unkerned = unkerned || arg == "--unkerned";
    if (arg.starts_with("--ends=")) ends_path = arg.substr(7);
  }
  ParaFormat format = bench::book_format();
  if (unkerned) {
    format.chars.edit().kerning = attrs::Kerning{attrs::Kerning::Kind::none};
    format.chars.edit().ligatures = false;
  }
  const Document doc = bench::book_document(text, format);

  const auto start = std::chrono::steady_clock::now();
  fonts::FontDb::global();
  const double fonts_s = seconds_since(start);
  const auto t = std::chrono::steady_clock::now();
  const compose::ComposedStory c = compose::compose_story(doc, StoryId{1});
  const double compose_s = seconds_since(t);

  // Lines, hyphenated ones, pairs of consecutive lines of a paragraph that both end hyphenated (and
  // that both end in any hyphen, one of the text included, as a reader sees them), and lines set
  // looser or tighter than the word-spacing range (1.33 and 0.8 of a space), with how far outside
  // (the line's spacing class: 1 within 1.1 times the limit, 2 within 1.25 times, 3 beyond).
  std::size_t lines = 0, pages = 0, hyphenated = 0, dash_ends = 0, pairs = 0, dash_pairs = 0, loose = 0, tight = 0;
  std::size_t classes[4] = {};
  const compose::Line* previous = nullptr;
  const auto ends_in_dash = [&](const compose::Line& l) {
    return l.hyphenated || (l.end > l.start && text[l.end - 1] == '-');
  };
  for (const compose::FrameText& f : c.frames) {
    lines += f.lines.size();
    if (!f.lines.empty()) ++pages;
    for (const compose::Line& l : f.lines) {
      hyphenated += l.hyphenated ? 1 : 0;
      dash_ends += ends_in_dash(l) ? 1 : 0;
      if (previous && previous->paragraph == l.paragraph) {
        pairs += previous->hyphenated && l.hyphenated ? 1 : 0;
        dash_pairs += ends_in_dash(*previous) && ends_in_dash(l) ? 1 : 0;
      }
      loose += l.word_space > 1.33 + 1e-6 ? 1 : 0;
      tight += l.word_space < 0.8 - 1e-6 ? 1 : 0;
      ++classes[l.spacing_class & 3];
      previous = &l;
    }
  }
  if (!ends_path.empty()) {
    std::ofstream ends(ends_path);
    for (const compose::FrameText& f : c.frames)
      for (const compose::Line& l : f.lines) {
        if (l.last_in_para) ends << '\n';
        else ends << (ends_in_dash(l) ? '-' : '.');
      }
    if (!ends) {
      std::fprintf(stderr, "cannot write %s\n", ends_path.c_str());
      return 1;
    }
  }
  std::size_t words = 0, paras = 1;
  bool in_word = false;
  for (const char ch : text) {
    if (ch == '\n') ++paras;
    const bool letter = ch != ' ' && ch != '\n';
    if (letter && !in_word) ++words;
    in_word = letter;
  }
  std::printf("words %zu paragraphs %zu pages %zu lines %zu hyphenated %zu (with the text's own hyphens %zu) overset %s\n",
              words, paras, pages, lines, hyphenated, dash_ends, c.overset ? "yes" : "no");
  std::printf("hyphen pairs %zu (with the text's own hyphens %zu) loose %zu tight %zu (classes 1 %zu, 2 %zu, 3 %zu)\n",
              pairs, dash_pairs, loose, tight, classes[1], classes[2], classes[3]);
  std::printf("fonts %.3f s compose %.3f s\n", fonts_s, compose_s);
  const compose::CompositionWork work = compose::composition_work(c);
  std::printf("paragraphs set %zu, with breaks made ahead on the helper threads %zu, lines laid out there %zu\n",
              work.paragraphs_set, work.broken_ahead, work.laid_ahead);
  if (digest)
    std::printf("digest %016llx\n", static_cast<unsigned long long>(bench::composition_digest(c)));
  return c.overset ? 2 : 0;
}
