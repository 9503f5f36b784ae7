// Any bytes placed as a text file into a frame, and its page drawn: the paste of the imported story
// into the frame's story, its composition and the drawing of every glyph, bar and greeked line,
// through the same session commands and renderer the program uses. The first input byte picks the
// file's kind (plain text, Markdown-less text, Word, RTF), the frame (an upright one or the one turned
// a quarter), the drawing scale and whether small type is greeked; the rest is the file. Some inputs
// are repeated to a few hundred kilobytes (one long word, a long run of one character), the sizes
// that made drawing cost what the line holds rather than what shows. The document stays consistent,
// and an error changes nothing. Faces are DejaVu's from the Debian package, loaded once.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "engine/place_text/place_text.hpp"
#include "engine/session.hpp"
#include "engine/text_fit.hpp"
#include "engine/tests/text_document.hpp"
#include "engine/text/commands.hpp"
#include "fonts/fontdb.hpp"
#include "fuzz/fuzz_target.hpp"
#include "render/renderer.hpp"

namespace {

using namespace qv;

const fonts::FontDb& place_draw_fonts() {
  static fonts::FontDb db(fonts::FontDb::Options{.compiled_in = false});
  static const bool loaded = [] {
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
      std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + name, std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (const auto faces = fonts::load_faces_from_bytes(bytes)) db.add_faces(*faces);
    }
    return true;
  }();
  (void)loaded;
  return db;
}

struct PlaceDrawWorld {
  std::vector<CommandSpec> specs = cmd::text::specs();
  Session session{specs};
  DocPtr start;

  PlaceDrawWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(place_draw_fonts());
    session.set_text_fit(std::make_shared<ComposedTextFit>(session.cache));
    Document doc = test::text_document();
    for (styles::ParagraphStyle& p : make_mut(doc.styles).paragraph) p.chars.edit().font_family = "DejaVu Sans";
    session.add_document(DocState(std::move(doc), std::nullopt));
    start = session.active_doc()->document;
  }
};

}  // namespace

QV_FUZZ_TARGET(place_text_draw) {
  static PlaceDrawWorld world;
  if (data.empty()) return;
  const std::uint8_t how = data[0];
  std::vector<std::uint8_t> file(data.begin() + 1, data.end());
  if ((how & 0x30) == 0x30 && !file.empty()) {
    // Repeated to about 300 KB: a word, a run of one character, a short text over and over.
    const std::vector<std::uint8_t> unit = file;
    while (file.size() < 300'000) file.insert(file.end(), unit.begin(), unit.end());
  }
  constexpr std::string_view names[] = {"a.txt", "b.text", "c.docx", "d.rtf"};

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  const DocPtr before = d.document;
  const std::string params = (how & 4) ? R"({"frame": 30})" : R"({"frame": 10})";
  const EngineResult<json::Value> r = place_text::place_text(s, *json::parse(params), names[how & 3], file);
  if (!r && d.document != before) std::abort();
  if (!d.document->check()) std::abort();

  Renderer renderer;
  RenderOptions options;
  if (how & 8) options.greek_below = 6;
  const double scale = (how & 0x40) ? 4.0 : 0.5;
  (void)renderer.render_page(*d.document, *s.cache, 0, false, scale, options);
}
