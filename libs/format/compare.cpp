#include "format/compare.hpp"

#include <string>

#include "base/json_write.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"
#include "format/assets.hpp"
#include "format/document.hpp"
#include "format/item.hpp"
#include "format/pages.hpp"
#include "format/story.hpp"
#include "format/styles.hpp"

namespace qv::format {
namespace {

// The compact JSON text of a record; none when the writer refuses it (a NaN, text that is not
// UTF-8), which compares as different from everything.
template <class T>
std::optional<std::string> written(const T& value) {
  json::Writer w(std::string(), json::Layout::compact);
  json::Codec<T>::write(w, value);
  auto text = std::move(w).finish();
  if (!text) return std::nullopt;
  return std::move(*text);
}

template <class T>
bool same_written(const T& a, const T& b) {
  const std::optional<std::string> x = written(a);
  return x && x == written(b);
}

bool same_items(const std::vector<Shared<Item>>& a, const std::vector<Shared<Item>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !same_written(*a[i], *b[i])) return false;
  }
  return true;
}

bool same_spread(const Spread& a, const Spread& b) {
  if (!same_items(a.items, b.items)) return false;
  // The rest of the record without the items already compared.
  Spread x = a, y = b;
  x.items.clear();
  y.items.clear();
  return same_written(x, y);
}

bool same_spreads(const std::vector<Shared<Spread>>& a, const std::vector<Shared<Spread>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !same_spread(*a[i], *b[i])) return false;
  }
  return true;
}

bool same_stories(const IdMap<StoryId, Shared<Story>>& a, const IdMap<StoryId, Shared<Story>>& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->first != y->first) return false;
    if (x->second == y->second) continue;
    if (!x->second || !y->second || x->second->text != y->second->text) return false;
    if (!same_written(*x->second, *y->second)) return false;
  }
  return true;
}

bool same_assets(const AssetMap& a, const AssetMap& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->first != y->first) return false;
    if (x->second == y->second) continue;
    if (!x->second || !y->second) return false;
    if (!Asset::same_bytes(x->second->bytes, y->second->bytes) || x->second->unread != y->second->unread) return false;
    if (!same_written(*x->second, *y->second)) return false;
  }
  return true;
}

}  // namespace

bool same_content(const Document& a, const Document& b) {
  if (&a == &b) return true;
  if (a.font_scope != b.font_scope) return false;
  if (!same_spreads(a.spreads, b.spreads) || !same_spreads(a.parents, b.parents)) return false;
  if (!same_stories(a.stories, b.stories) || !same_assets(a.assets, b.assets)) return false;
  if (a.styles != b.styles && (!a.styles || !b.styles || !same_written(*a.styles, *b.styles))) return false;
  // The root record with the parts compared above left out of both.
  Document x = a, y = b;
  for (Document* d : {&x, &y}) {
    d->spreads.clear();
    d->parents.clear();
    d->stories = {};
    d->assets = {};
    d->styles = a.styles;
  }
  return same_written(x, y);
}

}  // namespace qv::format
