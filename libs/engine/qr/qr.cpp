// "object.qrCode": new codes in a rectangle, codes put into empty frames, and codes re-encoded.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/qr/commands.hpp"
#include "engine/session.hpp"
#include "geom/qr.hpp"

namespace qv::cmd::qr {
namespace {

constexpr std::string_view kName = "object.qrCode";

EngineError bad(std::string message) { return EngineError::bad_params(std::string(kName), std::move(message)); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The string under `key`, trimmed at both ends; empty when missing or not a string.
std::string field(const json::Value& params, std::string_view key) {
  const std::string s = str_param(params, key).value_or(std::string());
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == ';' || c == ':' || c == ',') out += '\\';
    out += c;
  }
  return out;
}

std::expected<std::string, std::string> payload(const json::Value& params) {
  const std::string type = str_param(params, "type").value_or("url");
  if (type == "url" || type == "text") {
    std::string content = field(params, "content");
    if (content.empty()) return std::unexpected("nothing to encode");
    return content;
  }
  if (type == "sms") return "SMSTO:" + field(params, "number") + ":" + field(params, "message");
  if (type == "email") {
    return "MATMSG:TO:" + escape(field(params, "to")) + ";SUB:" + escape(field(params, "subject")) +
           ";BODY:" + escape(field(params, "body")) + ";;";
  }
  if (type == "vcard") {
    std::string out = "MECARD:N:" + escape(field(params, "name")) + ";";
    for (const auto& [key, tag] : {std::pair{"org", "ORG"}, {"phone", "TEL"}, {"email", "EMAIL"}, {"url", "URL"}}) {
      const std::string value = field(params, key);
      if (!value.empty()) out += std::string(tag) + ":" + escape(value) + ";";
    }
    return out + ";";
  }
  return std::unexpected("unknown type `" + type + "` (url, text, sms, email, vcard)");
}

std::expected<Item, std::string> qr_item(ItemId id, LayerId layer, std::string_view text, const Rect& rect,
                                         std::string_view color) {
  std::optional<PathData> path = qv::qr::qr_path(text, rect);
  if (!path) return std::unexpected("too much content for a QR code");
  if (!cmd::object::all_finite(*path)) return std::unexpected("the rectangle is out of range");
  Item item(id, layer, Shape::path, std::move(*path));
  item.fill = Fill::with_swatch(std::string(color));
  item.alt_text = std::string(kPrefix) + std::string(text);
  return item;
}

EngineResult<json::Value> qr_code(Session& session, const json::Value& params) {
  const std::expected<std::string, std::string> content = payload(params);
  if (!content) return std::unexpected(bad(content.error()));
  const std::string color = str_param(params, "color").value_or("[Black]");
  std::optional<Rect> rect;
  if (const json::Value* r = params.find("rect"); r && r->if_array() && r->if_array()->size() >= 4) {
    rect = rect_param(params, "rect");
  }
  const EngineResult<SpreadRef> spread = cmd::spread_param(params, kName);
  if (!spread) return std::unexpected(spread.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const LayerId layer = object::new_item_layer(*d);
  const std::vector<ItemId> selected = d->selection.items;
  return session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    if (std::none_of(doc.swatches.begin(), doc.swatches.end(), [&](const Swatch& s) { return s.name == color; })) {
      return std::unexpected(bad("no swatch `" + color + "`"));
    }
    ItemId chosen;
    if (rect) {
      const ItemId id{ids::take(doc.next_id)};
      std::expected<Item, std::string> item = qr_item(id, layer, *content, *rect, color);
      if (!item) return std::unexpected(bad(item.error()));
      auto in = doc.insert_item(*spread, std::move(*item));
      if (!in) return std::unexpected(EngineError::from(in.error()));
      chosen = id;
    } else {
      if (selected.empty()) return std::unexpected(bad("give `rect` or select a frame"));
      const Item* target = doc.item(selected.front());
      if (!target) return std::unexpected(bad("no such object"));
      // Writing the item may copy its spread: `target` is read only before that.
      chosen = target->id;
      const Rect box = target->path.bounds().value_or(Rect{0, 0, 0, 0});
      if (target->alt_text.starts_with(kPrefix)) {
        // The new code takes the old one's square, quiet zone included, about the same centre.
        std::string_view old = target->alt_text;
        while (old.starts_with(kPrefix)) old.remove_prefix(kPrefix.size());
        const double w = box.x1 - box.x0;
        const double h = box.y1 - box.y0;
        const double s = std::isnan(h) ? w : std::max(w, h);
        const int modules = qv::qr::module_count(old).value_or(21);
        const double m = s / modules;
        const double cx = (box.x0 + box.x1) / 2;
        const double cy = (box.y0 + box.y1) / 2;
        const double half = (s + 4 * m) / 2;
        std::expected<Item, std::string> item =
            qr_item(target->id, target->layer, *content, {cx - half, cy - half, cx + half, cy + half}, color);
        if (!item) return std::unexpected(bad(item.error()));
        Item* code = doc.item_mut(chosen);
        code->path = std::move(item->path);
        code->fill = item->fill;
        code->alt_text = std::move(item->alt_text);
      } else if (target->shape != Shape::group &&
                 (target->content.kind() == Content::Kind::unassigned || target->content.kind() == Content::Kind::group)) {
        const ItemId id{ids::take(doc.next_id)};
        std::expected<Item, std::string> item = qr_item(id, target->layer, *content, box, color);
        if (!item) return std::unexpected(bad(item.error()));
        std::vector<Shared<Item>> members;
        members.push_back(share(std::move(*item)));
        doc.item_mut(chosen)->content = Content(Content::Group(std::move(members)));
      } else {
        return std::unexpected(bad("select an empty frame, a QR code, or give `rect`"));
      }
    }
    sel = Selection{};
    sel.items = {chosen};
    json::Object o;
    o.insert_or_assign("id", json::Value(chosen.value));
    o.insert_or_assign("content", json::Value(*content));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::qr
