#include "format/upgrade.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv::format {

namespace {

// The id of a text frame item carrying the old vertical flag, or none.
std::optional<std::uint64_t> old_vertical_frame(const json::Object& o) {
  const json::Value* id = o.find("id");
  const json::Value* content = id ? o.find("content") : nullptr;
  if (!content) return std::nullopt;
  const auto value = id->as_u64();
  // as_u64 also takes a whole float; only an integer counts.
  if (!value || id->if_float()) return std::nullopt;
  const json::Object* c = content->if_object();
  if (!c) return std::nullopt;
  const json::Value* type = c->find("type");
  const json::Value* options = c->find("options");
  if (!type || type->as_string() != "text" || !options) return std::nullopt;
  const json::Object* opts = options->if_object();
  const json::Value* vertical = opts ? opts->find("vertical") : nullptr;
  if (!vertical || vertical->as_bool() != true) return std::nullopt;
  return value;
}

}  // namespace

void vertical_frames(const json::Value& value, std::unordered_set<std::uint64_t>& ids, std::size_t depth) {
  std::vector<std::pair<const json::Value*, std::size_t>> work{{&value, depth}};
  while (!work.empty()) {
    const auto [v, d] = work.back();
    work.pop_back();
    if (d > kVerticalSearchDepth) continue;
    if (const json::Array* a = v->if_array()) {
      for (const json::Value& e : *a) work.emplace_back(&e, d + 1);
    } else if (const json::Object* o = v->if_object()) {
      if (auto id = old_vertical_frame(*o)) ids.insert(*id);
      for (const json::Member& m : *o) work.emplace_back(&m.value, d + 1);
    }
  }
}

bool may_flag_vertical(std::string_view text) {
  const std::size_t n = text.size();
  const char* const s = text.data();
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Whether the byte at `at` begins what the answer turns on: a \u escape, or the key "vertical"
  // followed by `: true`.
  const auto hit = [&](std::size_t at) {
    if (s[at] == '\\') return at + 1 < n && s[at + 1] == 'u';
    if (s[at] != 'v' || at == 0 || s[at - 1] != '"' || !text.substr(at).starts_with("vertical\"")) return false;
    std::size_t i = at + 9;
    while (i < n && is_space(s[i])) ++i;
    if (i >= n || s[i] != ':') return false;
    ++i;
    while (i < n && is_space(s[i])) ++i;
    return text.substr(i).starts_with("true");
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // One pass, sixteen positions at a time: a backslash, or a 'v' with a quote before it and one
  // eight bytes on (where the key's closing quote stands). The three-byte filter leaves few places to
  // look at closer; two memchr passes, one per letter, stopped at every 'v' of the text.
  if (n >= 25) {
    const __m128i quote = _mm_set1_epi8('"'), vee = _mm_set1_epi8('v'), backslash = _mm_set1_epi8('\\');
    for (i = 1; i + 24 <= n; i += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
      const __m128i key = _mm_and_si128(_mm_cmpeq_epi8(here, vee),
                                        _mm_and_si128(_mm_cmpeq_epi8(before, quote), _mm_cmpeq_epi8(after, quote)));
      auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(key, _mm_cmpeq_epi8(here, backslash))));
      for (; marks != 0; marks &= marks - 1) {
        if (hit(i + static_cast<std::size_t>(std::countr_zero(marks)))) return true;
      }
    }
    // The first byte, which no block above began at.
    if (hit(0)) return true;
  }
#endif
  for (; i < n; ++i) {
    if (hit(i)) return true;
  }
  return false;
}

void upgrade_json(json::Value& root) {
  std::unordered_set<std::uint64_t> vertical;
  vertical_frames(root, vertical, 0);
  if (vertical.empty()) return;
  json::Object* o = root.if_object();
  json::Value* stories_value = o ? o->find("stories") : nullptr;
  json::Object* stories = stories_value ? stories_value->if_object() : nullptr;
  if (!stories) return;
  // Members are only changed in place below (a story gains a member of its own), never added to the
  // stories object, so the walk over it stays valid.
  for (const json::Member& m : *stories) {
    json::Value* story_value = stories->find(m.key);
    json::Object* story = story_value ? story_value->if_object() : nullptr;
    if (!story || story->find("vertical")) continue;
    const json::Value* frames = story->find("frames");
    const json::Array* list = frames ? frames->if_array() : nullptr;
    if (!list || list->empty()) continue;
    const json::Value& first = list->front();
    const auto id = first.as_u64();
    if (!id || first.if_float() || !vertical.contains(*id)) continue;
    story->insert_or_assign("vertical", json::Value(true));
  }
}

void pin_para_default(Document& doc, ParaFlag flag, bool value) {
  const auto sets = [flag](const attrs::ParaAttrs& a) { return ((*a).*flag).has_value(); };
  if (doc.styles) {
    std::set<std::string, std::less<>> roots;
    for (const styles::ParagraphStyle& style : doc.styles->paragraph) {
      const auto chain = doc.styles->para_chain(style.name);
      if (chain.empty()) continue;
      bool set = false;
      for (const styles::ParagraphStyle* s : chain) set = set || sets(s->para);
      if (!set) roots.insert(chain[0].name);
    }
    if (!roots.empty()) {
      for (styles::ParagraphStyle& style : doc.styles_mut().paragraph) {
        if (roots.contains(style.name)) style.para.edit().*flag = value;
      }
    }
  }
  const styles::Styles* set = doc.styles.get();
  const auto pin = [&](ParaFormat& p) {
    if ((set && set->para(p.style)) || sets(p.para)) return;
    p.para.edit().*flag = value;
  };
  for (auto& [id, shared] : doc.stories) {
    if (!shared) continue;
    Story& story = make_mut(shared);
    story.for_each_text_mut(pin);
    for (Shared<Footnote>& note : story.endnotes.edit()) {
      if (note) make_mut(note).text.for_each_text_mut(pin);
    }
  }
}

void upgrade(Document& doc) {
  pin_para_default(doc, &attrs::ParaAttrFields::keep_all_lines, true);
  pin_para_default(doc, &attrs::ParaAttrFields::drop_cap_align_left, false);
}

}  // namespace qv::format
