// Building the index paragraphs from resolved page references: the topic tree, its order, the page
// texts of each entry and the section heads.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/longdoc/commands.hpp"

namespace qv::cmd::index {
namespace {

// A topic at one level: the key it sorts by (its sort text, else its own, folded to lower case) and
// the text it shows. Two references name one topic when both agree.
struct Key {
  std::string sort;
  std::string text;

  friend auto operator<=>(const Key&, const Key&) = default;
};

struct Node {
  std::vector<std::pair<std::size_t, std::size_t>> pages;
  std::vector<std::string> see;
  std::vector<std::string> see_also;
  std::map<Key, std::unique_ptr<Node>> children;
};

std::string folded(std::string_view text) { return detail::to_lower(text); }

// The section a level-1 topic is listed under: the upper case of its first character when that is a
// letter, else "Symbols".
std::string section_of(std::string_view shown) {
  std::size_t pos = 0;
  if (shown.empty()) return "Symbols";
  const char32_t c = utf8::next_code_point(shown, pos);
  return detail::is_alphabetic(c) ? detail::to_upper(c) : std::string("Symbols");
}

void add_unique(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// The page texts of one entry: its ranges sorted, duplicates dropped, single pages inside a range of
// several pages dropped, each range as one name or first, the range sign, last.
std::string pages_text(std::vector<std::pair<std::size_t, std::size_t>> pages, const IndexSpec& spec,
                       const std::function<std::string(std::size_t)>& page_name) {
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& p : pages)
    if (p.first != p.second) spans.push_back(p);
  std::string out;
  for (const auto& p : pages) {
    if (p.first == p.second && std::any_of(spans.begin(), spans.end(), [&](const auto& s) {
          return s.first <= p.first && p.first <= s.second;
        }))
      continue;
    if (!out.empty()) out += spec.between_pages;
    out += page_name(p.first);
    if (p.first != p.second) out += spec.page_range + page_name(p.second);
  }
  return out;
}

// The text of one entry: the topic, then its pages after followingTopic, then each kind of
// cross-reference after beforeCrossRef ("Fruit. See Apple").
std::string entry_text(const std::string& topic, const Node& node, const IndexSpec& spec,
                       const std::function<std::string(std::size_t)>& page_name) {
  std::string out = topic;
  const std::string pages = pages_text(node.pages, spec, page_name);
  if (!pages.empty()) out += spec.following_topic + pages;
  const auto refer = [&](const std::vector<std::string>& targets, std::string_view word) {
    if (targets.empty()) return;
    out += spec.before_cross_ref + std::string(word);
    for (std::size_t i = 0; i < targets.size(); ++i) out += (i ? spec.between_entries : "") + targets[i];
  };
  refer(node.see, "See ");
  refer(node.see_also, "See also ");
  return out;
}

void emit(const Node& node, std::size_t level, const IndexSpec& spec,
          const std::function<std::string(std::size_t)>& page_name, std::vector<Line>& out, std::string* run_in);

// One topic and the topics below it. With run-in entries the topics below a level-1 topic go into
// its paragraph, each after betweenEntries.
void emit_topic(const Key& key, const Node& node, std::size_t level, const IndexSpec& spec,
                const std::function<std::string(std::size_t)>& page_name, std::vector<Line>& out, std::string* run_in) {
  const std::string text = entry_text(key.text, node, spec, page_name);
  if (run_in) {
    *run_in += spec.between_entries + text;
    emit(node, level + 1, spec, page_name, out, run_in);
  } else if (level == 1 && spec.run_in) {
    std::string line = text;
    emit(node, level + 1, spec, page_name, out, &line);
    out.push_back(Line{"Index Level 1", std::move(line)});
  } else {
    out.push_back(Line{"Index Level " + std::to_string(level), text});
    emit(node, level + 1, spec, page_name, out, nullptr);
  }
}

void emit(const Node& node, std::size_t level, const IndexSpec& spec,
          const std::function<std::string(std::size_t)>& page_name, std::vector<Line>& out, std::string* run_in) {
  for (const auto& [key, child] : node.children) emit_topic(key, *child, level, spec, page_name, out, run_in);
}

}  // namespace

std::vector<Line> build(const IndexSpec& spec, const std::vector<Resolved>& refs,
                        const std::function<std::string(std::size_t)>& page_name) {
  Node root;
  for (const Resolved& r : refs) {
    Node* node = &root;
    std::size_t level = 0;
    for (const std::string& topic : r.topics) {
      if (level == 4) break;
      const std::string_view shown = utf8::trim_white_space(topic);
      if (shown.empty()) continue;
      const std::string_view sort = level < r.sort.size() ? utf8::trim_white_space(r.sort[level]) : std::string_view{};
      Key key{folded(sort.empty() ? shown : sort), std::string(shown)};
      std::unique_ptr<Node>& child = node->children[std::move(key)];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
      ++level;
    }
    if (level == 0) continue;
    switch (r.range.kind()) {
      case IndexRange::Kind::see: add_unique(node->see, std::get<IndexRange::See>(r.range.value).topic); break;
      case IndexRange::Kind::seeAlso: add_unique(node->see_also, std::get<IndexRange::SeeAlso>(r.range.value).topic); break;
      case IndexRange::Kind::suppressPageRange: break;
      default:
        if (r.pages) node->pages.push_back(*r.pages);
    }
  }

  std::vector<Line> out;
  if (!spec.title.empty()) out.push_back(Line{"Index Title", spec.title});
  std::string section;
  bool first = true;
  for (const auto& [key, child] : root.children) {
    if (spec.section_headings) {
      std::string here = section_of(key.text);
      if (first || here != section) out.push_back(Line{"Index Section Head", here});
      section = std::move(here);
      first = false;
    }
    emit_topic(key, *child, 1, spec, page_name, out, nullptr);
  }
  return out;
}

}  // namespace qv::cmd::index
