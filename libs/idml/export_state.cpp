// The exporter state: swatch ids, frame neighbours, the id counter, and the small element builders
// every part writer uses.
#include <charconv>
#include <limits>
#include <unordered_set>

#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {

// A 64-bit value needs at most 16 hex digits, so the 17-byte buffer cannot run out and the result
// is used without an error check. to_chars writes no terminating null, so the string is cut at
// r.ptr; 255 gives "uff".
std::string uid(std::uint64_t id) {
  char buf[17];
  const auto r = std::to_chars(buf, buf + sizeof buf, id, 16);
  return "u" + std::string(buf, r.ptr);
}

std::string escape_self(std::string_view name) { return names::escape_id(name); }

// Puts the properties in one holder placed before any children the element already has. With no
// properties the element comes back as it was, so no empty holder is written.
xml::El with_props(xml::El el, std::vector<xml::El> props) {
  if (props.empty()) return el;
  xml::El holder("Properties");
  holder.children.reserve(props.size());
  for (xml::El& p : props) holder.children.push_back(xml::Node{std::move(p)});
  el.children.insert(el.children.begin(), xml::Node{std::move(holder)});
  return el;
}

xml::El pkg_root(std::string_view kind) {
  xml::El root("idPkg:" + std::string(kind));
  root.set("xmlns:idPkg", kPackageNs);
  root.set("DOMVersion", kDomVersion);
  return root;
}

std::string part_text(const xml::El& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  root.write(out, 0);
  return out;
}

xml::El typed_prop(std::string_view name, std::string_view type, std::string_view text) {
  return xml::El(std::string(name)).attr("type", type).text(text);
}

Ex::Ex(const Document& document, const bool& embed) : doc(document), embed_images(embed) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Comparing against kMax - 256 before adding keeps the sum from wrapping. A document next_id of
  // 1000 starts the counter at 1256, and since take_id increments first, the first id handed out
  // is 1257.
  next_id = document.next_id > kMax - 256 ? kMax : document.next_id + 256;
}

std::uint64_t Ex::take_id() {
  // Saturates with the start: a document whose ids reach the top repeats the last one rather than
  // wrapping to ids its own objects hold.
  if (next_id < std::numeric_limits<std::uint64_t>::max()) ++next_id;
  return next_id;
}

void Ex::assign_swatch_ids() {
  // Seeding the set with the built-in ids keeps document swatches off them: a base of
  // "Color/Black" is already taken and becomes "Color/Black 2".
  std::unordered_set<std::string> used{"Swatch/None", "Color/Paper", "Color/Black", "Color/Registration"};
  swatch_ids = {{"[None]", "Swatch/None"},
                {"[Paper]", "Color/Paper"},
                {"[Black]", "Color/Black"},
                {"[Registration]", "Color/Registration"}};
  for (const Swatch& s : doc.swatches) {
    // The first swatch of a name wins. The bracketed built-ins are mapped above, so a document
    // swatch of such a name is skipped too.
    if (swatch_ids.contains(s.name)) continue;
    std::string_view prefix = "Color";
    switch (s.value.kind()) {
      case SwatchValue::Kind::None: prefix = "Swatch"; break;
      case SwatchValue::Kind::Tint: prefix = "Tint"; break;
      case SwatchValue::Kind::Gradient: prefix = "Gradient"; break;
      default: break;
    }
    const std::string base = std::string(prefix) + "/" + escape_self(s.name);
    std::string candidate = base;
    for (std::uint64_t n = 2; used.contains(candidate); ++n) candidate = base + " " + std::to_string(n);
    used.insert(candidate);
    swatch_ids.emplace(s.name, std::move(candidate));
  }
}

void Ex::assign_threads() {
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    const std::vector<ItemId>& f = story->frames;
    for (std::size_t i = 0; i < f.size(); ++i) {
      std::optional<ItemId> prev, next;
      if (i > 0) prev = f[i - 1];
      if (i + 1 < f.size()) next = f[i + 1];
      // For frames A, B, C this stores A with no previous and B next, B between A and C, and C
      // with no next. A frame listed more than once keeps the entry written last.
      threads.insert_or_assign(f[i].value, std::make_pair(prev, next));
    }
  }
}

// Needs assign_swatch_ids to have run: until then the map has nothing to find, and an unknown name
// quietly becomes "Swatch/None".
std::string Ex::sw(std::string_view name) const {
  const auto it = swatch_ids.find(std::string(name));
  return it == swatch_ids.end() ? std::string("Swatch/None") : it->second;
}

}  // namespace qv::idml::out
