// Placing files, the place cursor, layout pages and snippets through their routines on the text
// command tests' document, with any parameters as JSON: a picture, a three-page PDF with boxes, a
// loaded graphic dropped, a snippet and a layout document. Each call gives a result or an error; the
// document stays consistent, and an error changes neither the document, the selection nor the loaded
// graphic.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "engine/file/place.hpp"
#include "engine/session.hpp"
#include "engine/tests/text_document.hpp"
#include "format/container.hpp"
#include "fuzz/fuzz_target.hpp"
#include "render/rendered.hpp"

namespace {

using namespace qv;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Three pages, the second turned and with a trim box, without a cross-reference table.
std::string three_pages() {
  return "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
         "4 0 obj << /Type /Page /Parent 2 0 R /Rotate 90 /TrimBox [10 10 500 700] >> endobj\n"
         "5 0 obj << /Type /Page /Parent 2 0 R /CropBox [0 0 0 0] /UserUnit 3 >> endobj\n"
         "trailer << /Root 1 0 R >>\n";
}

struct PlaceWorld {
  Session session;
  DocPtr start;
  std::vector<cmd::file::PlacedFile> files;
  std::vector<std::uint8_t> snippet;
  std::vector<std::uint8_t> layout;

  PlaceWorld() {
    session.prefs.smart_text_reflow = false;
    session.add_document(DocState(test::text_document(), std::nullopt));
    start = session.active_doc()->document;
    Rendered pic;
    pic.width = 30;
    pic.height = 20;
    pic.pixels.assign(30 * 20 * 4, 128);
    const auto share_bytes = [](std::vector<std::uint8_t> b) {
      return std::make_shared<const std::vector<std::uint8_t>>(std::move(b));
    };
    files.push_back({share_bytes(pic.to_png()), "pic.png", "/pics/pic.png"});
    files.push_back({share_bytes(bytes_of(three_pages())), "doc.pdf", std::nullopt});
    files.push_back({share_bytes(bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="0.001"/>)")),
                     "thin.svg", std::nullopt});
    Document clip = test::text_document();
    auto saved = format::save(clip);
    if (!saved) std::abort();
    snippet = *saved;
    layout = *saved;
  }
};

}  // namespace

// Input: a byte choosing the road and the selection, then the parameters as JSON text.
QV_FUZZ_TARGET(place_params) {
  static PlaceWorld world;
  if (data.empty()) return;
  const std::uint8_t how = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const auto params = json::parse(text);
  if (!params) return;

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  d.selection = Selection{};
  if (how & 0x80) d.selection.items = {ItemId{10}, ItemId{how & 0x40 ? 40u : 41u}};
  s.place_cursor.reset();
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  EngineResult<json::Value> r;
  switch (how & 7) {
    case 0:
    case 1:
    case 2: r = cmd::file::place_file(s, *params, world.files[how & 7]); break;
    case 3: r = cmd::file::snippet_place_bytes(s, *params, world.snippet); break;
    case 4: r = cmd::file::place_layout_page(s, *params, world.layout, "a.quorvel"); break;
    default: {
      if (!cmd::file::place_load_file(s, world.files[how % 3])) return;
      const DocPtr loaded = d.document;
      const Selection loaded_selection = d.selection;
      const std::optional<LoadedGraphic> cursor = s.place_cursor;
      r = cmd::file::place_drop(s, *params);
      if (!r && (d.document != loaded || !(d.selection == loaded_selection) || !s.place_cursor ||
                 s.place_cursor->asset != cursor->asset)) {
        std::abort();
      }
      if (!d.document->check()) std::abort();
      return;
    }
  }
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();
  if (!d.document->check()) std::abort();
}
