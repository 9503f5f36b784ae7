// "preflight.run" and the checks behind it: stories (overset text, fonts, glyphs, typography kept
// but not carried out), then the items of the document spreads, then the swatches.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/bidi.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/composed.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/preflight/commands.hpp"
#include "engine/session.hpp"
#include "engine/xml/plain.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/names.hpp"
#include "images/kinds.hpp"

namespace qv::cmd::preflight {
namespace {

constexpr double kDefaultMinPpi = 150.0;
constexpr int kMaxGlyphDepth = 16;
constexpr std::size_t kShownGlyphs = 20;

Issue issue(std::string_view severity, std::string_view kind, std::string message,
            std::optional<std::uint64_t> item = std::nullopt, std::optional<std::uint64_t> page = std::nullopt) {
  return Issue{std::string(severity), std::string(kind), std::move(message), item, page};
}

bool holds_strong_rtl(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (bidi::is_strong_rtl(utf8::next_code_point(text, at))) return true;
  }
  return false;
}

std::string_view diacritic_name(attrs::DiacriticPosition p) {
  switch (p) {
    case attrs::DiacriticPosition::openTypeFromBaseline: return "OpenTypeFromBaseline";
    case attrs::DiacriticPosition::loose: return "Loose";
    case attrs::DiacriticPosition::medium: return "Medium";
    case attrs::DiacriticPosition::tight: return "Tight";
    default: return {};
  }
}

bool known_positional_form(std::string_view form) {
  for (std::string_view known : {"None", "Final", "Medial", "Initial", "Isolated", "Calculate"}) {
    if (form == known) return true;
  }
  return false;
}

// Whether one font name of the text is missing: a composite font stands for its entries' families.
bool font_missing(std::string_view name, const styles::Styles& styles, const fonts::ScopedFonts& fonts) {
  std::string_view bare = name;
  while (bare.starts_with("CompositeFont/")) bare.remove_prefix(std::string_view("CompositeFont/").size());
  const auto present = [&](std::string_view family) {
    if (fonts.has_exact_family(family)) return true;
    const std::optional<std::string> plain = fonts::without_format_suffix(family);
    return plain && fonts.has_exact_family(*plain);
  };
  const auto& composites = styles.composite_fonts;
  const auto it = std::ranges::find_if(composites, [&](const attrs::CompositeFont& f) { return f.name == bare; });
  if (it == composites.end()) return !present(name);
  return std::ranges::any_of(it->entries, [&](const auto& entry) { return !present(entry.family); });
}

// The story checks of one story: fonts and typography of its paragraphs.
void paragraphs(const Story& story, const styles::Styles& styles, const fonts::ScopedFonts& fonts,
                std::vector<std::string>& missing_fonts, std::set<std::string>& typography) {
  const std::string_view text = story.text;
  const std::vector<TextRange> paras = story.para_ranges();
  std::vector<RunSpan> runs;
  for (const RunSpan& r : story.runs()) runs.push_back(r);
  std::size_t first_run = 0;
  const auto note_font = [&](const std::string& name) {
    if (std::ranges::find(missing_fonts, name) != missing_fonts.end()) return;
    if (font_missing(name, styles, fonts)) missing_fonts.push_back(name);
  };
  for (std::size_t p = 0; p < paras.size(); ++p) {
    const TextRange& para = paras[p];
    const ParaFormat& format = story.para_format(p);
    const styles::ResolvedPara resolved = styles.resolve_para(format.style, format.para, format.chars);
    const std::string_view own = text.substr(std::min<std::size_t>(para.start, text.size()),
                                             std::min<std::size_t>(para.end, text.size()) -
                                                 std::min<std::size_t>(para.start, text.size()));
    const attrs::ParaProps& pp = resolved.para;
    const bool arabic_policy = !pp.arabic_justification.empty() && pp.arabic_justification != "DefaultJustification";
    const bool kashida = pp.paragraph_kashida_width && pp.arabic_justification != "DefaultJustification";
    // The text is read for right-to-left letters only for a setting that depends on them: the walk
    // over the text cost most of a long story's check.
    if ((arabic_policy || kashida) && holds_strong_rtl(own)) {
      if (arabic_policy) {
        typography.insert("Arabic justification policy `" + pp.arabic_justification +
                          "` is preserved; vendor-specific Naskh/Arabic algorithms are not implemented");
      }
      if (kashida) {
        typography.insert("Paragraph Kashida width preset is preserved; automatic elongation uses the engine's "
                          "bounded allocation");
      }
    }
    if (!pp.mojikumi.empty() && pp.mojikumi != "None" && pp.mojikumi != "Nothing") {
      typography.insert("Mojikumi `" + pp.mojikumi + "` is preserved, but its spacing table is not applied");
    }
    std::vector<std::string> names{resolved.chars.font_family};
    while (first_run < runs.size() && runs[first_run].end <= para.start && runs[first_run].end < para.end) ++first_run;
    for (std::size_t r = first_run; r < runs.size() && runs[r].start < std::max(para.end, para.start + 1); ++r) {
      const bool overlaps = runs[r].start < para.end ? runs[r].end > para.start
                                                     : (para.start == para.end && runs[r].start <= para.start &&
                                                        runs[r].end >= para.start);
      if (!overlaps) continue;
      const attrs::CharProps props = styles.resolve_char(resolved.chars, runs[r].format->style, runs[r].format->over);
      names.push_back(props.font_family);
      const std::string_view d = diacritic_name(props.diacritic_position);
      const bool unknown_form = !props.positional_form.empty() && !known_positional_form(props.positional_form);
      if (d.empty() && !unknown_form) continue;
      const std::size_t a = std::max(runs[r].start, para.start), b = std::min(runs[r].end, para.end);
      if (a >= b || b > text.size() || !holds_strong_rtl(text.substr(a, b - a))) continue;
      if (!d.empty()) {
        typography.insert("Diacritic preset `" + std::string(d) +
                          "` is preserved; font OpenType anchors and explicit offsets are used");
      }
      if (unknown_form) {
        typography.insert("Unknown positional form `" + props.positional_form + "` is preserved but not applied");
      }
    }
    for (const std::string& name : names) note_font(name);
  }
}

// The page of an item of document spread `spread`, whose first page is document page `first_page`,
// when its enclosing groups map by `outer`.
std::uint64_t page_of(const Document& doc, std::size_t spread, std::uint64_t first_page, const Item& item,
                      const Affine& outer) {
  const Rect b = item.bounds();
  double lo = INFINITY, hi = -INFINITY;
  for (const Point p : {Point{b.x0, b.y0}, Point{b.x1, b.y0}, Point{b.x0, b.y1}, Point{b.x1, b.y1}}) {
    const double x = outer.apply(p).x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return first_page + doc.spreads[spread]->page_at_x((lo + hi) / 2).value_or(0);
}

// A number with no decimal places, rounded to the nearest (halves to even).
std::string whole(double v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.0f", v);
  return n > 0 && static_cast<std::size_t>(n) < sizeof buf ? std::string(buf, static_cast<std::size_t>(n)) : std::string("0");
}

double effective_ppi(const Affine& full, const Graphic& g, std::pair<std::uint32_t, std::uint32_t> pixels) {
  const Vec2 u = full.apply_vector({g.xf.a, g.xf.b}), v = full.apply_vector({g.xf.c, g.xf.d});
  const double w = std::hypot(u.x, u.y) * g.size.width, h = std::hypot(v.x, v.y) * g.size.height;
  const double horizontal = pixels.first / std::max(w / 72.0, 0.000001);
  const double vertical = pixels.second / std::max(h / 72.0, 0.000001);
  return std::min(horizontal, vertical);
}

void item_issues(const Document& doc, std::size_t spread, std::uint64_t first_page, const Item& item,
                 const Affine& outer, double min_ppi, std::vector<Issue>& out) {
  const std::uint64_t page = page_of(doc, spread, first_page, item, outer);
  const std::uint64_t id = item.id.value;
  if (const TextFrame* text = item.content.text()) {
    const auto story = doc.stories.get(text->story);
    if (story && *story && (*story)->text.empty()) out.push_back(issue("warning", "emptyText", "Empty text frame", id, page));
    return;
  }
  const Graphic* g = item.content.graphic();
  if (!g) return;
  const auto found = doc.assets.get(g->asset);
  if (!found || !*found) {
    out.push_back(issue("error", "missingLink", "Missing graphic", id, page));
    return;
  }
  const Asset& asset = **found;
  if (!asset.has_bytes()) {
    out.push_back(issue("error", "missingLink", "Missing link: " + asset.link.value_or(asset.name), id, page));
    return;
  }
  const std::span<const std::uint8_t> bytes(*asset.bytes);
  const bool pdf = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "%PDF");
  if (pdf || images::is_svg(bytes) || !asset.pixels || doc.settings.intent != Intent::print) return;
  const double ppi = effective_ppi(outer * item.xf, *g, *asset.pixels);
  if (ppi < min_ppi) {
    out.push_back(issue("warning", "lowResolution",
                        asset.name + ": effective " + whole(ppi) + " ppi (< " + whole(min_ppi) + ")", id, page));
  }
}

// Every item of document spread `spread` (whose first page is document page `first_page`), each group
// followed by its members, with the transforms of its enclosing groups; on a work list of its own, so
// nesting costs no stack.
void spread_issues(const Document& doc, std::size_t spread, std::uint64_t first_page, double min_ppi,
                   std::vector<Issue>& out) {
  struct Level {
    const std::vector<Shared<Item>>* items;
    std::size_t next;
    Affine outer;
  };
  std::vector<Level> stack{{&doc.spreads[spread]->items, 0, Affine{}}};
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.items->size()) {
      stack.pop_back();
      continue;
    }
    const Item* item = (*top.items)[top.next++].get();
    if (!item) continue;
    const Affine outer = top.outer;
    item_issues(doc, spread, first_page, *item, outer, min_ppi, out);
    if (const Content::Group* g = item->content.group(); g && !g->items.empty()) {
      stack.push_back({&g->items, 0, outer * item->xf});
    }
  }
}

compose::ComposedRef composition(compose::cache::Cache* cache, const Document& doc, StoryId id) {
  if (cache) return cache->get(doc, id);
  return std::make_shared<const compose::ComposedStory>(compose::compose_story(doc, id));
}

std::string glyph_message(const MissingGlyphs& entry) {
  std::string shown;
  for (std::size_t i = 0; i < entry.chars.size() && i < kShownGlyphs; ++i) {
    if (i > 0) shown += ' ';
    utf8::append(shown, entry.chars[i]);
  }
  std::string more;
  if (entry.chars.size() > kShownGlyphs) more = " and " + std::to_string(entry.chars.size() - kShownGlyphs) + " more";
  return "Missing glyphs in " + entry.face->family() + " " + entry.face->style() + ": " + shown + more;
}

bool skipped_char(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (xml::is_private_marker(c)) return true;
  return c == ' ' || utf8::is_white_space(c);
}

// Adds the character a glyph drawn with glyph id 0 stands for to the entry of its face in `found`.
void add_missing(std::vector<MissingGlyphs>& found, const std::shared_ptr<const fonts::FontFace>& face,
                 std::uint32_t face_id, char32_t c) {
  auto entry = std::ranges::find_if(found, [&](const MissingGlyphs& m) { return m.face->id() == face_id; });
  if (entry == found.end()) {
    found.push_back({face, {c}, {c}});
  } else if (entry->seen.insert(c).second) {
    entry->chars.push_back(c);
  }
}

// What the glyph walk found in one frame of a story's composition: each distinct face, run style and
// character drawn with glyph id 0, in order of first appearance. Gathered in frame order, they give
// what one walk over the whole story gives. A top-level glyph's style indexes its composition's run
// styles, and the stand-ins for missing fonts are left out as the frames are gathered; the
// characters of the frame's cells and notes come sifted against their own compositions (kSifted).
struct FrameMisses {
  struct Miss {
    std::shared_ptr<const fonts::FontFace> face;
    std::uint32_t face_id = 0;
    std::uint32_t style = 0;
    char32_t c = 0;
  };
  std::vector<Miss> misses;
};
constexpr std::uint32_t kSifted = UINT32_MAX;

// The one walk over a frame's glyphs; the cells and notes it holds are walked a level deeper, at
// most kMaxGlyphDepth levels down.
FrameMisses frame_misses(const compose::FrameText& frame, std::string_view text, int depth) {
  FrameMisses out;
  std::set<std::tuple<std::uint32_t, std::uint32_t, char32_t>> seen;
  const auto add = [&](const std::shared_ptr<const fonts::FontFace>& face, std::uint32_t face_id, std::uint32_t style,
                       char32_t c) {
    if (seen.emplace(face_id, style, c).second) out.misses.push_back({face, face_id, style, c});
  };
  for (const compose::Line& line : frame.lines) {
    for (const compose::PlacedGlyph& g : line.glyphs) {
      if (!g.visible || g.gid != 0 || g.len == 0 || !g.face) continue;
      std::size_t at = line.byte_of(g);
      if (at >= text.size() || story::is_continuation(text[at])) continue;
      const char32_t c = utf8::next_code_point(text, at);
      if (skipped_char(c)) continue;
      add(g.face.shared(), g.face->id(), g.style, c);
    }
  }
  std::vector<MissingGlyphs> inner;
  for (const auto& table : frame.tables) {
    for (const auto& cell : table.cells) {
      if (cell.text && cell.source) missing_glyphs(*cell.text, *cell.source, depth + 1, inner);
    }
  }
  for (const compose::PlacedNote& note : frame.notes) {
    if (note.composed && note.source) missing_glyphs(*note.composed, *note.source, depth + 1, inner);
  }
  for (const MissingGlyphs& entry : inner) {
    for (const char32_t c : entry.chars) add(entry.face, entry.face->id(), kSifted, c);
  }
  return out;
}

void gather(const FrameMisses& frame, const std::vector<compose::RunStyle>& styles, std::vector<MissingGlyphs>& found) {
  for (const FrameMisses::Miss& m : frame.misses) {
    if (m.style != kSifted && m.style < styles.size() && styles[m.style].font_missing) continue;
    add_missing(found, m.face, m.face_id, m.c);
  }
}

// The frames' findings of the last check, by the address of each frame as its composition's block
// holds it (FrameList::unmoved). A recomposition after an edit shares the frames the edit left alone
// with the earlier composition, text moved or not, so a frame at a known address is one already
// walked: after a keystroke only the frames it set again are walked, not every glyph of the book.
// `held` keeps the compositions of the last check, so that no other frame can take the address of
// one in the map while it stands there.
//
// Kept in the composition cache the compositions come from (Cache::reader_memo), and locked by
// `mutex` (nothing else is taken under it); a check that finds it taken (the background check and
// "preflight.run" at once) walks without it.
struct GlyphMemo {
  std::mutex mutex;
  std::unordered_map<const compose::FrameText*, std::shared_ptr<const FrameMisses>> frames;
  std::vector<compose::ComposedRef> held;
};

}  // namespace

json::Value to_json(const Issue& i) {
  json::Object o;
  o.insert_or_assign("severity", json::Value(i.severity));
  o.insert_or_assign("kind", json::Value(i.kind));
  o.insert_or_assign("message", json::Value(i.message));
  if (i.item) o.insert_or_assign("item", json::Value(*i.item));
  if (i.page) o.insert_or_assign("page", json::Value(*i.page));
  return json::Value(std::move(o));
}

void missing_glyphs(const compose::ComposedStory& composed, std::string_view text, int depth,
                    std::vector<MissingGlyphs>& found) {
  if (depth > kMaxGlyphDepth) return;
  for (const compose::FrameText& frame : composed.frames) gather(frame_misses(frame, text, depth), composed.run_styles, found);
}

std::vector<Issue> check(Session& session, double min_ppi) {
  const DocState* d = session.active_doc();
  if (!d || !d->document) return {};
  return check(*d->document, session.cache.get(), session.fonts(), min_ppi);
}

std::vector<Issue> check(const Document& doc, compose::cache::Cache* cache, const fonts::FontDb& font_db,
                         double min_ppi) {
  std::vector<Issue> out;
  const styles::Styles& styles = doc.styles_or_default();
  const fonts::ScopedFonts fonts = font_db.scoped(doc.font_scope);
  std::vector<std::string> missing_fonts;
  std::set<std::string> typography;
  std::vector<MissingGlyphs> glyphs;
  // Compositions made apart (no cache) share nothing with the last check's.
  GlyphMemo* memo = cache ? &cache->reader_memo<GlyphMemo>() : nullptr;
  std::unique_lock<std::mutex> memo_lock;
  if (memo) {
    memo_lock = std::unique_lock(memo->mutex, std::try_to_lock);
    if (!memo_lock.owns_lock()) memo = nullptr;
  }
  decltype(GlyphMemo::frames) walked;
  std::vector<compose::ComposedRef> held;

  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    if (const compose::ComposedRef composed = composition(cache, doc, id)) {
      if (memo) {
        for (std::size_t i = 0; i < composed->frames.size(); ++i) {
          const compose::FrameText* key = &composed->frames.unmoved(i);
          const auto known = memo->frames.find(key);
          std::shared_ptr<const FrameMisses> found =
              known != memo->frames.end() ? known->second
                                          : std::make_shared<const FrameMisses>(frame_misses(composed->frames[i], story->text, 0));
          gather(*found, composed->run_styles, glyphs);
          walked.emplace(key, std::move(found));
        }
        held.push_back(composed);
      } else {
        missing_glyphs(*composed, story->text, 0, glyphs);
      }
      if (composed->overset) {
        const std::size_t from = std::min<std::size_t>(*composed->overset, story->text.size());
        const std::string_view rest = std::string_view(story->text).substr(from);
        const auto chars = std::ranges::count_if(rest, [](char c) { return !story::is_continuation(c); });
        std::optional<std::uint64_t> item, page;
        if (!story->frames.empty()) {
          item = story->frames.back().value;
          if (const std::optional<std::size_t> p = doc.page_of_item(story->frames.back())) page = *p;
        }
        out.push_back(issue("error", "overset", "Overset text: " + std::to_string(chars) + " characters", item, page));
      }
    }
    paragraphs(*story, styles, fonts, missing_fonts, typography);
  }
  for (const std::string& name : missing_fonts) {
    out.push_back(issue("error", "missingFont", "Missing font: " + name));
  }
  for (const std::string& text : typography) out.push_back(issue("warning", "unsupportedTypography", text));
  if (memo) {
    memo->frames = std::move(walked);
    memo->held = std::move(held);
    memo_lock.unlock();
  }
  for (const MissingGlyphs& entry : glyphs) out.push_back(issue("error", "missingGlyphs", glyph_message(entry)));
  std::uint64_t first_page = 0;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    if (!doc.spreads[s]) continue;
    spread_issues(doc, s, first_page, min_ppi, out);
    first_page += doc.spreads[s]->pages.size();
  }
  if (doc.settings.intent == Intent::print) {
    for (const Swatch& swatch : doc.swatches) {
      const auto* color = swatch.value.get_if<SwatchValue::Color>();
      if (color && color->color_type == ColorType::Process && color->color.as_rgb()) {
        out.push_back(issue("warning", "rgbColor", "RGB swatch in a print document: " + swatch.name));
      }
    }
  }
  return out;
}

EngineResult<json::Value> run(Session& session, const json::Value& params) {
  if (!session.active_doc()) return std::unexpected(EngineError::no_document());
  double min_ppi = kDefaultMinPpi;
  if (const json::Value* given = params.if_object() ? params.find("minPpi") : nullptr) {
    if (const std::optional<double> n = given->as_f64()) min_ppi = *n;
  }
  const std::vector<Issue> issues = check(session, min_ppi);
  json::Array list;
  std::uint64_t errors = 0;
  for (const Issue& i : issues) {
    if (i.severity == "error") ++errors;
    list.push_back(to_json(i));
  }
  json::Object o;
  o.insert_or_assign("errors", json::Value(errors));
  o.insert_or_assign("warnings", json::Value(static_cast<std::uint64_t>(issues.size()) - errors));
  o.insert_or_assign("issues", json::Value(std::move(list)));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::preflight
