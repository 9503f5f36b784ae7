#include "idml/importer.hpp"

#include <algorithm>
#include <chrono>

#include "doc/limits.hpp"
#include "idml/import.hpp"

namespace qv::idml {

Importer::Importer(LinkResolver resolver) : resolve_link(std::move(resolver)) {
  settings.bleed = {};
  settings.slug = {};
  for (auto& s : swatch::default_swatches()) {
    if (s.locked) swatches.push_back(std::move(s));
  }
  // A package's own styles say what they are based on; the defaults' chains would otherwise stand.
  for (auto& p : styles.paragraph) p.based_on.reset();
  xref_formats = xref::default_formats();
  swatch_names = {{"Swatch/None", "[None]"},
                  {"Color/Paper", "[Paper]"},
                  {"Color/Black", "[Black]"},
                  {"Color/Registration", "[Registration]"}};
}

void Importer::warn(std::string_view text) {
  if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.emplace_back(text);
}

std::int64_t system_seconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

namespace {

std::string title_of(std::span<const std::pair<std::string, std::string>> attrs) {
  std::string_view name;
  for (const auto& [k, v] : attrs) {
    if (k == "Name") {
      name = v;
      break;
    }
  }
  while (name.ends_with(".indd")) name.remove_suffix(5);
  return name.empty() ? std::string("Untitled") : std::string(name);
}

}  // namespace

std::expected<Document, IdmlError> Importer::finish(std::span<const std::pair<std::string, std::string>> designmap_attrs) {
  // Every document spread holds a page: a spread without one (nothing of it could be shown or
  // printed, and page lookups rely on it) is left out when it holds no items either.
  std::erase_if(spreads, [](const Spread& s) { return s.pages.empty() && s.items.empty(); });
  if (spreads.empty()) return std::unexpected(IdmlError::invalid("document has no spreads"));
  for (Spread& s : spreads) {
    if (!s.pages.empty()) continue;
    // Its items keep a page of the document size at their origin, so that nothing is lost.
    Page p;
    p.id = new_id_of<PageId>();
    p.width = settings.page_width;
    p.height = settings.page_height;
    p.margins = margin_prefs ? margin_prefs->margins : Margins{36, 36, 36, 36};
    p.columns = margin_prefs ? margin_prefs->columns : Columns{1, 12, std::nullopt};
    s.pages.push_back(std::move(p));
  }
  std::size_t pages = 0;
  for (const Spread& s : spreads) pages += s.pages.size();
  if (pages > limits::MAX_PAGES) return std::unexpected(IdmlError::invalid(limits::kMaxPagesMessage));
  settings.lists = std::move(numbered_lists);
  // A paragraph that sets its own nested styles without a drop-cap style stops inheriting one.
  clear_inherited_drop_cap_styles();
  import::clear_story_drop_cap_styles(styles, stories);

  Document doc;
  doc.title = title_of(designmap_attrs);
  doc.settings = std::move(settings);
  doc.spreads.reserve(spreads.size());
  for (Spread& s : spreads) doc.spreads.push_back(share(std::move(s)));
  doc.parents.reserve(masters.size());
  for (Spread& s : masters) doc.parents.push_back(share(std::move(s)));
  doc.layers = std::move(layers);
  doc.stories.reserve(stories.size());
  for (auto& [id, story] : stories) doc.stories.insert_or_assign(id, share(std::move(story)));
  doc.styles = share(std::move(styles));
  doc.swatches = std::move(swatches);
  doc.color_groups = std::move(color_groups);
  doc.conditions = std::move(conditions);
  doc.stroke_styles = std::move(stroke_styles);
  doc.inks = std::move(inks);
  doc.sections = std::move(sections);
  for (auto& [id, asset] : assets) doc.assets.insert_or_assign(id, std::move(asset));
  doc.footnote_options = std::move(footnote_options);
  doc.xref_formats = std::move(xref_formats);
  doc.toc = std::move(toc);
  doc.text_variables = vars::defaults();
  doc.created = clock ? std::max<std::int64_t>(0, clock()) : 0;
  doc.modified = 0;
  doc.next_id = next_id;
  return doc;
}

}  // namespace qv::idml

namespace qv::idml::import {

std::expected<Imported, IdmlError> import_idml_report(std::span<const std::uint8_t> bytes, LinkResolver& resolve) {
  auto pkg = read_package(bytes);
  if (!pkg) return std::unexpected(std::move(pkg.error()));
  Importer importer(resolve);
  importer.run(pkg->elements);
  auto doc = importer.finish(pkg->designmap.attrs);
  if (!doc) {
    IdmlError e = std::move(doc.error());
    // The parts the package lacks are the likely reason a document came out invalid.
    if (e.kind == IdmlError::Kind::Invalid && !pkg->warnings.empty()) {
      std::string joined;
      for (const auto& w : pkg->warnings) joined += (joined.empty() ? "" : "; ") + w;
      e.message += " (" + joined + ")";
    }
    return std::unexpected(std::move(e));
  }
  if (auto checked = doc->check(); !checked) return std::unexpected(IdmlError::invalid(checked.error().message()));
  std::vector<std::string> warnings = std::move(pkg->warnings);
  for (std::string& w : importer.warnings) warnings.push_back(std::move(w));
  return Imported{std::move(*doc), std::move(warnings)};
}

}  // namespace qv::idml::import
