// The argument readers of the style and colour commands (creating, editing, applying, deleting and
// grouping paragraph and character styles, their export tags, composite fonts, object styles;
// swatches, colours and gradients given as values), run through the
// session on the text command tests' document, with story 1 holding
// a table and a footnote and the styles Body, Em and a chain Head ← Sub: any parameters, at a caret, a
// range (its ends anywhere, inside characters and past the text too), in a cell or footnote that may
// not exist, or with frames selected, must give a result or an error. The document stays consistent,
// an error changes neither the document nor the selection, no paragraph style name is left twice, and
// no swatch holds a colour or gradient stop that is not a finite number. The colour notation reader
// runs on every input too.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"
#include "engine/tests/text_document.hpp"
#include "engine/text/commands.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

struct StyleParamsWorld {
  std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> out = cmd::text::specs();
    for (CommandSpec& s : cmd::style::specs()) out.push_back(std::move(s));
    return out;
  }();
  Session session{specs};
  DocPtr start;

  StyleParamsWorld() {
    session.cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
    session.prefs.smart_text_reflow = false;
    Document doc = test::text_document();
    Story& story = *doc.story_mut(StoryId{1});
    story.insert_table(11, Table::new_(7, 2, 2, 0, 0, 100));
    story.insert_note(5, "note", ParaFormat{});
    doc.swatches = swatch::default_swatches();
    doc.swatches.push_back(Swatch{"Crimson", {}, false, true, false});
    styles::Styles& set = doc.styles_mut();
    set.paragraph.emplace_back().name = "Body";
    set.paragraph.emplace_back().name = "Head";
    set.paragraph.emplace_back().name = "Sub";
    set.paragraph.back().based_on = "Head";
    set.paragraph.back().next_style = "Body";
    set.character.emplace_back().name = "Em";
    set.character.emplace_back().name = "Strong";
    set.character.back().based_on = "Em";
    session.add_document(DocState(doc, std::nullopt));
    start = session.active_doc()->document;
  }
};

bool finite(const Color& c) {
  if (const Color::Rgb* v = c.as_rgb()) return std::isfinite(v->r) && std::isfinite(v->g) && std::isfinite(v->b);
  if (const Color::Cmyk* v = c.as_cmyk()) {
    return std::isfinite(v->c) && std::isfinite(v->m) && std::isfinite(v->y) && std::isfinite(v->k);
  }
  return std::isfinite(c.as_gray()->k);
}

}  // namespace

QV_FUZZ_TARGET(style_params) {
  static StyleParamsWorld world;
  if (data.size() < 4) return;
  constexpr std::string_view commands[] = {"style.paragraph.create", "style.character.create", "style.paragraph.edit",
                                           "style.character.edit",   "style.paragraph.apply",  "style.character.apply",
                                           "style.paragraph.delete", "swatch.create",
                                           "swatch.addToSwatches",   "object.color",           "object.gradient",
                                           "style.group",            "style.exportTag",        "style.compositeFont.set",
                                           "style.object.create",    "style.object.apply"};
  const std::string_view name = commands[data[0] % std::size(commands)];
  const auto params = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 4, data.size() - 4));
  if (!params) return;
  if (const std::optional<Color> c = cmd::style::parse_color(*params); c && !finite(*c)) std::abort();

  Session& s = world.session;
  DocState& d = *s.active_doc();
  d.document = world.start;
  d.history = History{};
  s.typing_format.reset();
  const std::uint8_t how = data[1];
  d.selection = Selection{};
  std::optional<CellAddr> cell;
  switch (how & 3) {
    case 1: cell = CellAddr{7, data[2] & 3u, (data[2] >> 2) & 3u}; break;
    case 2: cell = CellAddr::footnote(data[2] & 3u); break;
    default: break;
  }
  if (how & 4) {
    d.selection.items = {ItemId{(how & 8) ? 40u : 10u}, ItemId{22}};
  } else {
    d.selection.text = TextSel{StoryId{1}, data[2] & 31u, data[3] & 31u, ItemId{10}, cell};
  }
  if (how & 16) d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, data[3] & 3u, (data[3] >> 6) & 3u}};
  const DocPtr before = d.document;
  const Selection selection = d.selection;

  const EngineResult<json::Value> r = s.execute(name, *params);
  if (!r && (d.document != before || !(d.selection == selection))) std::abort();  // a refusal changes nothing
  if (!d.document->check()) std::abort();
  // Creating and renaming keep paragraph style names unique.
  std::set<std::string_view> names;
  for (const styles::ParagraphStyle& p : d.document->styles_or_default().paragraph) {
    if (!names.insert(p.name).second) std::abort();
  }
  for (const Swatch& sw : d.document->swatches) {
    if (const auto* c = sw.value.get_if<SwatchValue::Color>(); c && !finite(c->color)) std::abort();
    if (const auto* g = sw.value.get_if<SwatchValue::Gradient>()) {
      for (const GradientStop& stop : g->gradient.stops) {
        if (!finite(stop.color) || !std::isfinite(stop.offset) || !std::isfinite(stop.opacity)) std::abort();
      }
    }
  }
  s.command_log = CommandLog();
}
