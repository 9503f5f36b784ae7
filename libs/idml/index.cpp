// The index: the tree of Topic elements under the Index element, recorded by Self so that page
// references in story text can name their topic path, and the topics' cross-references as "see" and
// "see also" entries. Both walks keep their own stack, so a tree nested as deep as the XML reader
// allows costs no call depth.
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "idml/importer.hpp"

namespace qv::idml {
namespace {

std::string attr_of(const xml::El& el, std::string_view name) { return std::string(el.get(name).value_or("")); }

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ": ";
    out += n;
  }
  return out;
}

constexpr std::string_view kIndexBudgetWarning =
    "index topics were left out where their names would have taken more than 64 MiB in all";

}  // namespace

std::size_t IndexTopic::bytes() const {
  std::size_t n = 0;
  for (const std::string& s : names) n += s.size() + 1;
  for (const std::string& s : sort) n += s.size() + 1;
  return n;
}

bool Importer::take_index_bytes(std::size_t n) {
  if (n > index_bytes_left_) {
    index_bytes_left_ = 0;
    warn(kIndexBudgetWarning);
    return false;
  }
  index_bytes_left_ -= n;
  return true;
}

IndexTopic IndexTopic::child(const IndexTopic& parent, const xml::El& topic) {
  IndexTopic t;
  t.names = parent.names;
  t.names.push_back(attr_of(topic, "Name"));
  t.sort = parent.sort;
  if (const auto key = topic.get("SortOrder"); key && !key->empty()) {
    if (t.sort.size() < parent.names.size()) t.sort.resize(parent.names.size());
    t.sort.emplace_back(*key);
  }
  return t;
}

void Importer::index_topics_of(const xml::El& index, const IndexTopic& path) {
  // Depth first in document order: the children of a topic are recorded before its next sibling, so
  // of two topics with one Self the later in the document wins. Each entry is a topic element and
  // the path of its parent.
  std::vector<std::pair<const xml::El*, IndexTopic>> stack;
  // The topics recorded: the second walk goes over these only, so it costs what the first did.
  std::unordered_set<const xml::El*> recorded;
  const auto push_children = [&](const xml::El& el, const IndexTopic& parent) {
    const std::vector<const xml::El*> topics = el.find_all("Topic");
    for (auto t = topics.rbegin(); t != topics.rend(); ++t) stack.emplace_back(*t, parent);
  };
  push_children(index, path);
  while (!stack.empty()) {
    auto [el, parent] = std::move(stack.back());
    stack.pop_back();
    IndexTopic topic = IndexTopic::child(parent, *el);
    if (!take_index_bytes(topic.bytes())) continue;
    recorded.insert(el);
    if (const auto self = el->get("Self")) index_topics.insert_or_assign(std::string(*self), topic);
    push_children(*el, topic);
  }
  if (!path.names.empty()) return;

  // Cross-references once the whole tree is known, whatever the order of the topics they name. The
  // stack is taken from its end: top-level topics' references first, then the deeper ones under the
  // last top-level topic before those under earlier ones.
  std::vector<std::pair<const xml::El*, IndexTopic>> pending;
  pending.emplace_back(&index, IndexTopic{});
  while (!pending.empty()) {
    auto [el, topic] = std::move(pending.back());
    pending.pop_back();
    for (const xml::El* t : el->find_all("Topic")) {
      if (!recorded.contains(t)) continue;
      IndexTopic child = IndexTopic::child(topic, *t);
      for (const xml::El* x : t->find_all("CrossReference")) {
        const IndexTopic* referenced = nullptr;
        if (const auto ref = x->get("ReferencedTopic"); ref && !index_topics.empty()) {
          if (const auto it = index_topics.find(std::string(*ref)); it != index_topics.end()) referenced = &it->second;
        }
        if (!take_index_bytes(child.bytes() + (referenced ? referenced->bytes() : 0))) continue;
        std::string target = referenced ? joined(referenced->names) : std::string();
        const auto type = x->get("CrossReferenceType");
        IndexRange range = type == "SeeAlso" || type == "SeeAlsoHerein" ? IndexRange(IndexRange::SeeAlso{std::move(target)})
                                                                        : IndexRange(IndexRange::See{std::move(target)});
        index_refs.push_back(IndexRef{child.names, child.sort, std::move(range)});
      }
      pending.emplace_back(t, std::move(child));
    }
  }
}

IndexRef Importer::page_reference(const xml::El& el) {
  IndexRef ref;
  if (const auto topic = el.get("ReferencedTopic"); topic && !index_topics.empty()) {
    if (const auto it = index_topics.find(std::string(*topic)); it != index_topics.end() && take_index_bytes(it->second.bytes())) {
      ref.topics = it->second.names;
      ref.sort = it->second.sort;
    }
  }
  const auto type = el.get("PageReferenceType");
  if (type == "ToEndOfStory" || type == "ToEndOfSection" || type == "ToEndOfDocument") {
    ref.range = IndexRange::ToEndOfStory{};
  } else if (type == "ForNextNParagraphs") {
    const double limit = el.num("PageReferenceLimit").value_or(1);
    ref.range = IndexRange::NextParagraphs{static_cast<std::uint32_t>(std::isnan(limit) ? 1.0 : std::clamp(limit, 1.0, 4294967295.0))};
  } else if (type == "SuppressPageNumbers") {
    ref.range = IndexRange::SuppressPageRange{};
  } else {
    ref.range = IndexRange::CurrentPage{};
  }
  return ref;
}

}  // namespace qv::idml
