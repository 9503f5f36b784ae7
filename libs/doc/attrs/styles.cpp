/*
 * Builds the style lists a new document starts with, finds styles by name, and resolves formats by
 * laying attribute sets over default or given values. Paragraph and character lookups go through
 * the name index kept beside each list, and chains are walked through one such lookup. Chains come
 * root first, so a style overrides what it is based on, and the caller's own overrides go last.
 * Resolved values are returned as copies, while found styles and chains point into the lists and
 * last only while those stay unchanged.
 */
#include "doc/attrs/styles.hpp"

#include <span>
#include <utility>

#include "doc/detail/style_chain.hpp"

namespace qv::styles {

using detail::chain_of;

std::vector<ParagraphStyle> Styles::default_paragraph_styles() {
  std::vector<ParagraphStyle> out(2);
  out[0].name = no_paragraph_style;
  out[1].name = basic_paragraph;
  out[1].next_style = std::string(basic_paragraph);
  return out;
}

std::vector<CharacterStyle> Styles::default_character_styles() {
  std::vector<CharacterStyle> out(1);
  out[0].name = no_character_style;
  return out;
}

std::vector<ObjectStyle> Styles::default_object_styles() {
  std::vector<ObjectStyle> out(3);
  out[0].name = no_object_style;
  out[1].name = basic_graphics_frame;
  // A stroke is set here while the fill stays unset, so the fill is left to the item; the text
  // frame style below instead sets both to an explicit none.
  out[1].stroke = Stroke();
  out[2].name = basic_text_frame;
  out[2].fill = Fill::none();
  out[2].stroke = Stroke::none();
  out[2].paragraph_style = std::string(basic_paragraph);
  return out;
}

std::vector<CellStyle> Styles::default_cell_styles() {
  std::vector<CellStyle> out(1);
  out[0].name = no_cell_style;
  return out;
}

std::vector<TableStyle> Styles::default_table_styles() {
  std::vector<TableStyle> out(1);
  out[0].name = basic_table;
  return out;
}

const ParagraphStyle* Styles::para(std::string_view name) const {
  return paragraph_names.find(paragraph, name);
}

const CharacterStyle* Styles::char_style(std::string_view name) const {
  return character_names.find(character, name);
}

// The cast is sound because this member is non-const, so the list elements are too.
ParagraphStyle* Styles::para_mut(std::string_view name) { return const_cast<ParagraphStyle*>(para(name)); }

CharacterStyle* Styles::char_style_mut(std::string_view name) {
  return const_cast<CharacterStyle*>(char_style(name));
}

StyleChain<ParagraphStyle> Styles::para_chain(std::string_view name) const {
  auto names = paragraph_names.lookup(paragraph);
  return chain_of<ParagraphStyle>(name, [&names](std::string_view n) { return names.find(n); });
}

StyleChain<CharacterStyle> Styles::char_chain(std::string_view name) const {
  auto names = character_names.lookup(character);
  return chain_of<CharacterStyle>(name, [&names](std::string_view n) { return names.find(n); });
}

ResolvedPara Styles::resolve_para(std::string_view style, const attrs::ParaAttrs& para,
                                  const attrs::CharAttrs& chars) const {
  ResolvedPara out;
  // If the root sets an indent of 10 and the named style 12, 12 remains unless `para` sets its
  // own. An unknown name gives an empty chain, leaving defaults plus overrides.
  for (const ParagraphStyle* s : para_chain(style)) {
    out.para.apply(s->para);
    out.chars.apply(s->chars);
  }
  out.para.apply(para);
  out.chars.apply(chars);
  return out;
}

attrs::CharProps Styles::resolve_char(const attrs::CharProps& para_chars, std::string_view style,
                                      const attrs::CharAttrs& over) const {
  attrs::CharProps out = para_chars;
  for (const CharacterStyle* s : char_chain(style)) out.apply(s->chars);
  out.apply(over);
  return out;
}

ResolvedPara Styles::resolve_para_style(std::string_view name) const { return resolve_para(name, {}, {}); }

attrs::CharAttrs Styles::char_style_attrs(std::string_view name) const {
  attrs::CharAttrs out;
  // Merging keeps the result sparse: what no style in the chain sets stays unset.
  for (const CharacterStyle* s : char_chain(name)) out.merge(s->chars);
  return out;
}

const ExportTag* Styles::export_tag(std::string_view name, bool character) const {
  std::string key(character ? "c:" : "p:");
  key += name;
  const auto it = export_tags.find(key);
  return it == export_tags.end() ? nullptr : &it->second;
}

Styles::Styles() = default;
Styles::Styles(const Styles&) = default;
// The name indexes have no move of their own, so they are copied, which leaves the target's empty
// until its next lookup.
Styles::Styles(Styles&&) noexcept = default;
Styles& Styles::operator=(const Styles&) = default;
Styles& Styles::operator=(Styles&&) noexcept = default;
Styles::~Styles() = default;
bool operator==(const Styles&, const Styles&) = default;

}  // namespace qv::styles
