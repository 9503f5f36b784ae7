// XML from outside: the tokenizer's tokens lie inside the input in order and never nest past its
// limit; what the element tree reads, it writes as XML that reads again with the same elements and
// attributes.
//
// Seeds in corpus/xml_tokenize: hand-written IDML parts (a designmap, a story with mixed content,
// CDATA, references, an instruction), an entity bomb in a DOCTYPE, repeated attributes, undefined
// entities, bad character references.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/xml_tokens.hpp"
#include "fuzz/fuzz_target.hpp"
#include "idml/xml.hpp"

namespace {

void xml_tokenize_count(const qv::idml::xml::El& el, std::size_t& elements, std::size_t& attrs) {
  ++elements;
  attrs += el.attrs.size();
  for (const auto& n : el.children) {
    if (const auto* e = n.el()) xml_tokenize_count(*e, elements, attrs);
  }
}

}  // namespace

QV_FUZZ_TARGET(xml_tokenize) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  qv::xml::Tokenizer tokens(text, 16);
  std::size_t last = 0;
  for (;;) {
    auto t = tokens.next();
    if (!t || t->kind == qv::xml::TokenKind::end) break;
    if (t->offset < last || t->offset >= text.size() || tokens.depth() > 16) std::abort();
    for (std::string_view v : {t->name, t->text}) {
      if (!v.empty() && (v.data() < text.data() || v.data() + v.size() > text.data() + text.size())) std::abort();
    }
    last = t->offset;
  }
  auto el = qv::idml::xml::parse(text);
  if (!el) return;
  std::string written;
  el->write(written);
  auto again = qv::idml::xml::parse(written);
  if (!again) std::abort();
  std::size_t e1 = 0, a1 = 0, e2 = 0, a2 = 0;
  xml_tokenize_count(*el, e1, a1);
  xml_tokenize_count(*again, e2, a2);
  if (e1 != e2 || a1 != a2 || again->name != el->name) std::abort();
}
