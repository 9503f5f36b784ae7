// Listing and organising styles: "style.list", "style.group" (style groups are name prefixes ending
// in "/"), "style.exportTag", and the composite fonts ("style.compositeFont.list",
// "style.compositeFont.set").
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/cjk_sets.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"
#include "engine/style/unique_name.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kGroup = "style.group";
constexpr std::string_view kExportTag = "style.exportTag";
constexpr std::string_view kSetFont = "style.compositeFont.set";

// The most entries one composite font may hold: far more than the character classes of any script
// need, and few enough that a definition stays cheap to resolve for every character.
constexpr std::size_t kMaxFontEntries = 1024;

template <typename List>
json::Value names_of(const List& list) {
  json::Array out;
  for (const auto& style : list) out.push_back(json::Value(style.name));
  return json::Value(std::move(out));
}

// The part of a style name after its last "/": the style's own name within its group.
std::string_view leaf_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view trim_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

bool blank(std::string_view s) { return utf8::trim_white_space(s).empty(); }

// Moves the styles of one list into `group`; the pairs of old and new names, in the order renamed.
template <typename List>
EngineResult<std::vector<std::pair<std::string, std::string>>> group_in(Document& doc, const List& (*list)(const Document&),
                                                                        StyleKind kind,
                                                                        const std::vector<std::string>& names,
                                                                        std::string_view group) {
  std::vector<std::pair<std::string, std::string>> renamed;
  for (const std::string& name : names) {
    if (!name.empty() && name.front() == '[') return std::unexpected(bad(kGroup, "`" + name + "` is built in"));
    const List& styles = list(doc);
    bool found = false;
    for (const auto& s : styles) found = found || s.name == name;
    if (!found) return std::unexpected(bad(kGroup, "no style `" + name + "`"));
    const std::string_view leaf = leaf_of(name);
    std::string wanted = group.empty() ? std::string(leaf) : std::string(group) + "/" + std::string(leaf);
    if (wanted == name) continue;
    std::string given = unique_name(styles, wanted);
    rename_style(doc, kind, name, given);
    renamed.emplace_back(name, std::move(given));
  }
  return renamed;
}

const std::vector<styles::ParagraphStyle>& para_list(const Document& doc) { return doc.styles_or_default().paragraph; }
const std::vector<styles::CharacterStyle>& char_list(const Document& doc) { return doc.styles_or_default().character; }

json::Value tag_json(const styles::ExportTag& tag) {
  json::Object out;
  out.insert_or_assign("class", json::Value(tag.class_));
  out.insert_or_assign("tag", json::Value(tag.tag));
  return json::Value(std::move(out));
}

bool valid_factor(double v) { return v > 0 && v <= 100; }

// Whether a composite font can be set with: a name, a base entry, a font for every entry, and sizes,
// scales and shifts a typesetter can use.
bool valid_font(const attrs::CompositeFont& font) {
  if (blank(font.name)) return false;
  if (font.entries.empty() || font.entries.size() > kMaxFontEntries) return false;
  bool base = false;
  for (const attrs::CompositeFontEntry& e : font.entries) {
    base = base || e.characters.empty();
    if (blank(e.family)) return false;
    if (!valid_factor(e.relative_size) || !valid_factor(e.horizontal_scale) || !valid_factor(e.vertical_scale)) {
      return false;
    }
    if (!std::isfinite(e.baseline_shift) || e.baseline_shift < -100 || e.baseline_shift > 100) return false;
  }
  return base;
}

}  // namespace

EngineResult<json::Value> list_styles(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const styles::Styles& set = d->document->styles_or_default();
  json::Object out;
  out.insert_or_assign("paragraph", names_of(set.paragraph));
  out.insert_or_assign("character", names_of(set.character));
  out.insert_or_assign("object", names_of(set.object));
  out.insert_or_assign("cell", names_of(set.cell));
  out.insert_or_assign("table", names_of(set.table));
  return json::Value(std::move(out));
}

EngineResult<json::Value> group_styles(Session& session, const json::Value& params) {
  std::string kind = "paragraph";
  if (const std::optional<std::string> given = str_param(params, "kind")) kind = *given;
  if (kind != "paragraph" && kind != "character") return std::unexpected(bad(kGroup, "unknown kind `" + kind + "`"));
  std::vector<std::string> names;
  if (const json::Value* list = params.find("names"); list && list->if_array()) {
    for (const json::Value& v : *list->if_array()) {
      if (const std::optional<std::string_view> s = v.as_string()) names.emplace_back(*s);
    }
  }
  const std::string group(trim_slashes(str_param(params, "group").value_or("")));
  // Names that begin with "[" are the built-in styles': a style grouped under such a name could never
  // be grouped, renamed or deleted again.
  if (!group.empty() && group.front() == '[') return std::unexpected(bad(kGroup, "`group` can't begin with `[`"));

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    auto renamed = kind == "paragraph" ? group_in(doc, &para_list, StyleKind::paragraph, names, group)
                                       : group_in(doc, &char_list, StyleKind::character, names, group);
    if (!renamed) return std::unexpected(std::move(renamed.error()));
    json::Object pairs;
    for (auto& [from, to] : *renamed) pairs.insert_or_assign(from, json::Value(std::move(to)));
    json::Object out;
    out.insert_or_assign("renamed", json::Value(std::move(pairs)));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> export_tag(Session& session, const json::Value& params) {
  const std::optional<std::string> style = str_param(params, "style");
  if (!style) return std::unexpected(bad(kExportTag, "`style` required"));
  const bool character = bool_param(params, "character") == true;
  const std::optional<std::string> tag = str_param(params, "tag");
  const std::optional<std::string> class_ = str_param(params, "class");
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const styles::Styles& set = d->document->styles_or_default();
  const bool exists = character ? set.char_style(*style) != nullptr : set.para(*style) != nullptr;
  if (!exists) return std::unexpected(bad(kExportTag, "no style `" + *style + "`"));

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    auto& tags = doc.styles_mut().export_tags;
    const std::string key = (character ? "c:" : "p:") + *style;
    styles::ExportTag entry;
    if (const auto at = tags.find(key); at != tags.end()) entry = at->second;
    if (tag) entry.tag = *tag;
    if (class_) entry.class_ = *class_;
    json::Value out = tag_json(entry);
    // An entry that says nothing is the same as none: keeping it would only grow the file.
    if (entry.tag.empty() && entry.class_.empty()) {
      tags.erase(key);
    } else {
      tags.insert_or_assign(key, std::move(entry));
    }
    return out;
  });
}

EngineResult<json::Value> list_composite_fonts(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  json::Array out;
  for (const attrs::CompositeFont& font : d->document->styles_or_default().composite_fonts) {
    out.push_back(json::to_value(font));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> set_composite_font(Session& session, const json::Value& params) {
  json::Result<attrs::CompositeFont> font = json::read<attrs::CompositeFont>(params);
  if (!font) return std::unexpected(bad(kSetFont, font.error().text()));
  if (!valid_font(*font)) return std::unexpected(bad(kSetFont, "invalid name, base entry, font, scale or baseline shift"));
  if (!session.active_doc()) return std::unexpected(EngineError::no_document());

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    json::Object out;
    out.insert_or_assign("name", json::Value(font->name));
    std::vector<attrs::CompositeFont>& fonts = doc.styles_mut().composite_fonts;
    for (attrs::CompositeFont& existing : fonts) {
      if (existing.name == font->name) {
        existing = std::move(*font);
        return json::Value(std::move(out));
      }
    }
    fonts.push_back(std::move(*font));
    return json::Value(std::move(out));
  });
}

}  // namespace qv::cmd::style
