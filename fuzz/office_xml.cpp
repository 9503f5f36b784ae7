// Office XML through docx::parse: a tree or an Unreadable error with a message. Every element's
// subtree lies inside it (text() and source_size() stay within the input), names and texts are
// valid UTF-8 when the input is, val() agrees with child() and attr(), and names_inside() finds the
// element's own name and each child's.
//
// Seeds in corpus/office_xml: Word parts LibreOffice wrote (document, styles, footnotes), references
// of every kind, CDATA, prefixes, deep nesting, a mismatched tag.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "fuzz/fuzz_target.hpp"
#include "textimport/office_xml.hpp"

namespace {

void office_xml_walk(const qv::textimport::docx::El& el, std::size_t input, bool valid, std::size_t& budget) {
  using namespace qv::textimport::docx;
  if (budget == 0) return;
  --budget;
  if (el.source_size() > input) std::abort();
  if (valid && !qv::utf8::valid(el.name())) std::abort();
  const std::string text = el.text();
  if (valid && !qv::utf8::valid(text)) std::abort();
  for (const Attr& a : el.attrs()) {
    if (el.attr(a.name).has_value() == false) std::abort();
    if (valid && !qv::utf8::valid(a.value)) std::abort();
  }
  const std::string_view own[] = {el.name()};
  if (el.names_inside(own) != 1) std::abort();
  std::string joined;
  for (const Node n : el.children()) {
    if (n.is_el()) {
      const El c = n.el();
      if (!el.child(c.name())) std::abort();
      const std::string_view child_name[] = {c.name()};
      if (el.names_inside(child_name) != 1) std::abort();
      if (const auto v = el.val(c.name()); !v) std::abort();
      joined += c.text();
      office_xml_walk(c, input, valid, budget);
    } else {
      joined += n.text();
    }
  }
  if (joined != text) std::abort();
}

}  // namespace

QV_FUZZ_TARGET(office_xml) {
  using namespace qv::textimport;
  const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
  const bool valid = qv::utf8::valid(text);
  auto x = docx::parse(text);
  if (!x) {
    if (x.error().kind != ImportError::Kind::Unreadable || x.error().message.empty()) std::abort();
    return;
  }
  std::size_t budget = 2000;  // elements visited: text() of each costs its subtree
  office_xml_walk(x->root(), text.size(), valid, budget);
}
