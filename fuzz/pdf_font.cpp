// Font files from documents as the PDF writer embeds them: every face loaded from the bytes goes
// through the writer's own reading and trial subset, and a face it takes is drawn with glyphs from
// its character map and glyph ids past its end, then subset and written when the file is finished.
// A refusal, or a writer error at finish, is an answer; a crash or a sanitizer report is not.
#include <algorithm>
#include <vector>

#include "fonts/face.hpp"
#include "fuzz/fuzz_target.hpp"
#include "pdf/document.hpp"
#include "pdf/surface.hpp"

#ifdef QV_FUZZ_LIBFUZZER
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <unistd.h>

// The writer instances a variable face in a child process and refuses the face when the child fails
// (hb-subset's instancer crashes on damaged faces). Forked from the fuzzer, that child would report
// its crash as the fuzzer's own and leave a crash file, although the target carried on and refused
// the face as it should. So a child dies quietly and leaves no finding: its parent's answer is what
// this target checks.
[[maybe_unused]] static const bool pdf_font_children_quiet = [] {
  ::pthread_atfork(nullptr, nullptr, [] {
    __sanitizer_set_death_callback(nullptr);
    for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
      ::dup2(null, 2);
      ::close(null);
    }
  });
  return true;
}();
#endif

QV_FUZZ_TARGET(pdf_font) {
  using namespace qv;
  const auto faces = fonts::load_faces_from_bytes(data);
  // The raw bytes too, as the writer is handed programs without the font loader's checks.
  pdf::Document raw;
  pdf::FontProgram direct;
  direct.bytes = data;
  (void)raw.add_font(direct);
  if (!faces) return;
  pdf::Document doc;
  std::vector<pdf::EmbeddedFont> taken;
  for (std::size_t i = 0; i < std::min<std::size_t>(faces->size(), 4); ++i) {
    const fonts::FaceRef& face = (*faces)[i];
    pdf::FontProgram program;
    program.bytes = face->bytes();
    program.owner = face;
    program.index = face->index();
    for (const auto& c : face->coords()) program.coords.push_back({c.tag, c.value});
    if (auto font = doc.add_font(program)) taken.push_back(*font);
  }
  {
    pdf::Page page = doc.start_page({100, 100});
    const std::string text = "Ab\xC3\xA9 fi";
    for (std::size_t i = 0; i < taken.size(); ++i) {
      const fonts::FaceRef& face = (*faces)[i];
      std::vector<pdf::Glyph> glyphs;
      const char32_t chars[] = {U'A', U'b', U'\u00E9', U' ', U'f'};
      for (std::size_t k = 0; k < 5; ++k) glyphs.push_back({face->glyph_for(chars[k]), 0.5f, k, k + 1});
      glyphs.push_back({face->glyph_count() + 7, 0.5f, 6, 8});
      glyphs.push_back({0, -1.0f, 6, 8});
      page.surface().draw_glyphs(taken[i], 12, glyphs, text, pdf::Color{pdf::Gray{0}}, nullptr);
    }
  }
  (void)std::move(doc).finish();
}
