// The DTD reader and the check of XML against it: content models as read back in their normal form,
// the refusals with their messages, required attributes, parameter entities and their bounds, and
// the problems of XML texts in document order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/xml/dtd.hpp"

namespace qv {
namespace dtd_test {

// The models of a parse in one line: "name=form" joined by "; ", or the error.
std::string models(std::string_view text) {
  // A refusal comes back as text with an "error: " prefix, so one table of strings can hold
  // accepted and refused DTDs alike.
  const auto d = dtd::parse(text);
  if (!d) return "error: " + d.error();
  std::string out;
  // Walks the declarations, not distinct names: two declarations of `a` give two entries, as in
  // "a=(b); a=(c)".
  for (const auto& [name, model] : d->elements) {
    if (!out.empty()) out += "; ";
    out += name + "=";
    // The model is a variant holding one alternative, so just one of these four tests adds text.
    if (std::holds_alternative<dtd::Model::Empty>(model.value)) out += "EMPTY";
    if (std::holds_alternative<dtd::Model::Any>(model.value)) out += "ANY";
    // #PCDATA itself is not among the names, so `(#PCDATA)` prints as "mixed[]" and
    // `(#PCDATA|b|c)*` as "mixed[b,c]".
    if (const auto* m = std::get_if<dtd::Model::Mixed>(&model.value)) {
      out += "mixed[";
      for (std::size_t i = 0; i < m->names.size(); ++i) out += (i ? "," : "") + m->names[i];
      out += "]";
    }
    if (const auto* c = std::get_if<dtd::Model::Children>(&model.value)) out += dtd::show(c->particle);
  }
  return out;
}

// In the messages `end` stands for running out of declaration text. A `>` inside quotes doesn't
// close a declaration, and an element declared inside a comment doesn't count. The last row pins
// the number of expansion passes: each pass turns `%e;` into `(%e;)`, so eight passes leave eight
// pairs of parentheses around a reference that then stays as a plain name.
TEST(Dtd, ReadsContentModels) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"<!ELEMENT a (b)>", "a=(b)"},
      {"<!ELEMENT a (b)*>", "a=(b)*"},
      {"<!ELEMENT a (title,(para|list)*,author?)>", "a=(title, (para | list)*, author?)"},
      {"<!ELEMENT a b>", "a=b"},
      {"<!ELEMENT a EMPTY><!ELEMENT b ANY>", "a=EMPTY; b=ANY"},
      {"<!ELEMENT a (#PCDATA|b|c)*>", "a=mixed[b,c]"},
      {"<!ELEMENT a (#PCDATA)>", "a=mixed[]"},
      {"<!ELEMENT a (b)><!ELEMENT a (c)>", "a=(b); a=(c)"},
      {"<!ENTITY % bc \"b | c\"><!ELEMENT a (%bc;)*>", "a=(b | c)*"},
      {"<!-- <!ELEMENT x (y)> --><!ELEMENT a (b)>", "a=(b)"},
      {"<!ATTLIST a title CDATA \"x > y\"><!ELEMENT a (b)>", "a=(b)"},
      {"<!ELEMENT a (b, c | d)>", "error: <!ELEMENT a>: mixed `,` and `|` in one group"},
      {"<!ELEMENT a (b c)>", "error: <!ELEMENT a>: unexpected `c` in a content model"},
      {"<!ELEMENT a (b, c))>", "error: <!ELEMENT a>: unexpected `)` after the content model"},
      {"<!ELEMENT a (b,>", "error: <!ELEMENT a>: unexpected `end` in a content model"},
      {"<!ELEMENT a ()>", "error: <!ELEMENT a>: unexpected `)` in a content model"},
      {"<!ELEMENT a (b)**>", "error: <!ELEMENT a>: unexpected `*` after the content model"},
      {"<!ELEMENT>", "error: <!ELEMENT >: unexpected `end` in a content model"},
      {"<!ATTLIST a id ID #REQUIRED><!ENTITY x \"y\">", "error: no element declarations"},
      {"", "error: no element declarations"},
      {"<!ENTITY % e \"(%e;)\"><!ELEMENT a %e;>", "a=((((((((%e;))))))))"},
  };
  for (const auto& c : cases) EXPECT_EQ(models(c.text), c.want) << c.text;
}

TEST(Dtd, KeepsRequiredAttributes) {
  const auto d = dtd::parse(
      "<!ELEMENT a EMPTY><!ATTLIST a id ID #REQUIRED kind (x | y) \"x\" ver CDATA #FIXED \"1 0\" lang CDATA "
      "#REQUIRED>");
  ASSERT_TRUE(d) << d.error();
  // Only #REQUIRED names are kept, in the order declared. The reader has to step over the group
  // `(x | y)` and the quoted "1 0" as whole values, or it would lose its place before reaching
  // `lang`.
  EXPECT_EQ(d->required.at("a"), (std::vector<std::string>{"id", "lang"}));
}

TEST(Dtd, RefusesWhatWouldGrowPastItsBounds) {
  // Each entity holds ten of the one before: 16 × 10^8 bytes if all eight passes ran in full.
  std::string bomb = "<!ENTITY % e0 \"xxxxxxxxxxxxxxxx\">";
  // The input stays under a kilobyte: e1 to e9 hold just ten references each, and all the growth
  // comes from expanding them.
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY % e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "%e" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "<!ELEMENT a (%e9;)>";
  ASSERT_FALSE(dtd::parse(bomb));
  EXPECT_EQ(dtd::parse(bomb).error(), "parameter entities expand past 16 MiB");
  // The parentheses balance, so depth is the only ground for refusing this model.
  const std::string deep = "<!ELEMENT a " + std::string(100000, '(') + "b" + std::string(100000, ')') + ">";
  ASSERT_FALSE(dtd::parse(deep));
  EXPECT_EQ(dtd::parse(deep).error(), "<!ELEMENT a>: groups nested deeper than 128");
}

// Path indexes count from 1 among siblings of the same name: in `<a><b/><c>` the `c` is the second
// child but is `a/c[1]`. Blank text between children is ignored, while an empty CDATA section or
// `&amp;` counts as text. An XML error yields a single problem with an empty path, its offset
// counted from 0.
TEST(Dtd, ValidatesInDocumentOrder) {
  // `b` declares its required `id` twice on purpose, so each `b` without one is reported twice.
  // `f` nests repetitions that can match nothing, which the matcher must get through without
  // looping forever.
  const std::string d =
      "<!ELEMENT a (b, c+)><!ELEMENT b EMPTY><!ELEMENT c (#PCDATA | b)*><!ELEMENT e (b | c)*>"
      "<!ELEMENT f ((b?)*)+><!ATTLIST b id CDATA #REQUIRED><!ATTLIST b id CDATA #REQUIRED>";
  const auto parsed = dtd::parse(d);
  ASSERT_TRUE(parsed) << parsed.error();
  const struct {
    const char* xml;
    std::vector<dtd::Problem> want;
  } cases[] = {
      {"<a><b id='1'/><c>x</c><c/></a>", {}},
      {"<a><c/></a>", {{"a", "`a` contains c; the DTD asks for (b, c+)"}}},
      {"<a/>", {{"a", "`a` contains nothing; the DTD asks for (b, c+)"}}},
      {"<e/>", {}},
      {"<f><b id=''/><b id=''/></f>", {}},
      {"<a>hi<b id='1'/> <c/></a>", {{"a", "`a` can't contain text"}}},
      {"<a><b id='1'/><c/><![CDATA[]]></a>", {{"a", "`a` can't contain text"}}},
      {"<a><b id='1'/>&amp;<c/></a>", {{"a", "`a` can't contain text"}}},
      {"<a><b id='1'> </b><c><d/></c></a>", {{"a/c[1]", "`d` isn't allowed in `c`"}, {"a/c[1]/d[1]", "`d` isn't declared in the DTD"}}},
      {"<a><b id='1'><c/></b><c/></a>", {{"a/b[1]", "`b` should be empty"}}},
      {"<a><b/><c><b id='2'/><b/></c></a>",
       {{"a/b[1]", "`b` is missing the required attribute `id`"},
        {"a/b[1]", "`b` is missing the required attribute `id`"},
        {"a/c[1]/b[2]", "`b` is missing the required attribute `id`"},
        {"a/c[1]/b[2]", "`b` is missing the required attribute `id`"}}},
      {"<z><c/></z>", {{"z", "`z` isn't declared in the DTD"}}},
      {"<e/><broken", {}},
      {"", {{"", "not well-formed XML: no root element"}}},
      {"<a><b id='1'/><c></a>", {{"", "not well-formed XML: XML error at 17: end tag </a> does not match the start tag <c>"}}},
      {"<a>&#0;</a>", {{"", "not well-formed XML: bad reference `&#0;`"}}},
  };
  for (const auto& c : cases) {
    const std::vector<dtd::Problem> got = dtd::validate(*parsed, c.xml);
    // The check for empty matters when problems were expected and none came: front() on an empty
    // vector is undefined.
    EXPECT_EQ(got, c.want) << c.xml << (got.empty() ? "" : ": " + got.front().path + " " + got.front().message);
  }
}

TEST(Dtd, GivesUpOnContentTooCostlyToMatch) {
  // Repetitions nested eight deep over ten thousand children: the check ends with a problem of its own.
  std::string model = "b";
  // The first rounds give `(b?)*`, then `((b?)*)*`, so the same children can be split among the
  // levels in very many ways.
  for (int i = 0; i < 8; ++i) model = "(" + model + (i == 0 ? "?" : "") + ")*";
  const auto parsed = dtd::parse("<!ELEMENT a " + model + "><!ELEMENT b EMPTY><!ELEMENT c EMPTY>");
  ASSERT_TRUE(parsed) << parsed.error();
  std::string xml = "<a>";
  for (int i = 0; i < 10000; ++i) xml += "<b/>";
  // The model has no place for `c`, so no split can succeed and end the search early. `c` is
  // declared, which keeps an undeclared-element problem from adding to the one expected.
  xml += "<c/></a>";
  const std::vector<dtd::Problem> got = dtd::validate(*parsed, xml);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, "`a` has content too complex to check against the DTD");
}

}  // namespace dtd_test
}  // namespace qv
