/*
 * Tests the XML reader and writer against literal tables, against python's ElementTree and xmllint
 * run as outside programs, and against a stored hash of what a large body of inputs reads as. A
 * tree is compared by turning it into a string or a hash: xml_round uses the writer itself,
 * xml_canonical leaves out what ElementTree does not report, and xml_digest keeps every kind of
 * node apart. Random documents come from fixed seeds, so runs repeat. The comparisons write files
 * to test::temp_dir() and need python3 and xmllint on the machine.
 */
#include "idml/xml.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "base/tests/xml_inputs.hpp"
#include "base/utf8.hpp"

namespace qv::idml::xml {
namespace {

// What a document reads as, written back; or its error after "!".
std::string xml_round(std::string_view input) {
  auto el = parse(input);
  if (!el) return "!" + el.error();
  std::string out;
  el->write(out);
  return out;
}

TEST(IdmlXml, ReadsDocumentsAsWritten) {
  // Text is read more strictly than attributes. In text &nbsp; vanishes and &#0; is an error; in
  // an attribute an undefined entity and &#0; stay as literal characters, so the writer turns
  // their "&" into &amp;. The bytes C0 80 are an error in plain text but two U+FFFD in CDATA. Line
  // breaks and tabs are added inside an element only where it has child elements.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<a/>", "<a/>\n"},
      {"<a></a>", "<a/>\n"},
      {"<a> </a>", "<a> </a>\n"},
      {"<a>x<![CDATA[<y>]]>z</a>", "<a>x&lt;y&gt;z</a>\n"},
      {"<a>&lt;&#65;&#x42;&#+67;&nbsp;</a>", "<a>&lt;ABC</a>\n"},
      {"<a b='&quot;' c='&undefined;' d='&#0;' e='x&#x9;y'/>",
       "<a b=\"&quot;\" c=\"&amp;undefined;\" d=\"&amp;#0;\" e=\"x&#x9;y\"/>\n"},
      {"<a x='1' x='2'/>", "<a x=\"1\" x=\"2\"/>\n"},
      {"<?xml version='1.0'?><!-- c --><!DOCTYPE a><a/><b/>", "<a/>\n"},
      {"<a><?pi   some data  ?></a>", "<a><?pi some data?></a>\n"},
      {"<a>t<b/>u<c>v</c></a>", "<a>\nt\t<b/>\nu\t<c>v</c>\n</a>\n"},
      {"<a><![CDATA[\xC0\x80]]></a>", "<a>\xEF\xBF\xBD\xEF\xBF\xBD</a>\n"},
      {"<a>\xC0\x80</a>", "!cannot decode input using UTF-8: invalid sequence at byte 3"},
      {"<a>&#0;</a>", "!XML error at 3: invalid character reference &#0;"},
      {"<a>&#xD800;</a>", "!XML error at 3: invalid character reference &#xD800;"},
      {"<a>&#x110000;</a>", "!XML error at 3: invalid character reference &#x110000;"},
      {"<a>&amp</a>", "!XML error at 3: unterminated reference"},
      {"<a>& b;</a>", "!XML error at 3: malformed reference & b;"},
      {"</a>", "!unbalanced end tag"},
      {"<a><b>", "!unexpected end of document"},
      {"<?xml version='1.0'?><!-- only -->", "!empty document"},
      {"", "!empty document"},
      {"<a></b>", "!XML error at 3: end tag </b> does not match the start tag <a>"},
      {"<a x=1/>", "!XML error at 5: attribute x has no quoted value"},
  };
  // The number in an XML error is a byte offset: in <a x=1/> the unquoted 1 stands at offset 5.
  for (const auto& [input, want] : cases) EXPECT_EQ(xml_round(input), want) << input;
}

TEST(IdmlXml, RefusesNestingPast512Levels) {
  std::string ok, deep;
  for (int i = 0; i < 512; ++i) ok += "<a>";
  for (int i = 0; i < 512; ++i) ok += "</a>";
  // Each <a> is 3 bytes, so the 513th starts at 512 * 3 = 1536, the offset in the message. No end
  // tags are needed, as the parse stops there.
  for (int i = 0; i < 513; ++i) deep += "<a>";
  EXPECT_TRUE(parse(ok));
  EXPECT_EQ(parse(deep).error(), "XML error at 1536: nesting too deep");
  // A billion laughs read as nothing, at once.
  std::string bomb = "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
  // Each entity holds ten references to the one before, so &j; would expand to 10^10 letters. The
  // reader does not expand it: it drops out of the text like an undefined entity and leaves <l>
  // empty.
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"";
    for (int j = 0; j < 10; ++j) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><l>&j;</l>";
  EXPECT_EQ(xml_round(bomb), "<l/>\n");
}

TEST(IdmlXml, LooksUpPropertiesAsIdmlGivesThem) {
  auto el = parse(
      "<x:Story a='1' b='' t=' true ' T='True' n=' 2.5 ' u='3pt' big='1e999' tiny='-1e-999' inf='inf' plus='+4' "
      "h='0x10' e='1e'>"
      "<Properties><a>child</a><c>5<d>0</d></c><Leading type='unit'>12</Leading></Properties>"
      "<Properties><z>later</z></Properties>"
      "<p:Para/><Para/>text</x:Story>");
  ASSERT_TRUE(el) << el.error();
  EXPECT_EQ(el->local(), "Story");
  EXPECT_EQ(el->elements().size(), 4u);
  // Matched by local name, so p:Para counts as well as Para.
  EXPECT_EQ(el->find_all("Para").size(), 2u);
  EXPECT_EQ(el->prop("a"), "1");  // the attribute wins over the Properties child
  EXPECT_EQ(el->prop("b"), "");
  // The text of the whole subtree is joined: 5 from c and 0 from the nested d.
  EXPECT_EQ(el->prop("c"), "50");
  EXPECT_EQ(el->prop("z"), std::nullopt);  // only the first Properties is searched
  EXPECT_EQ(el->num("Leading"), 12);
  // White space around the word is trimmed, but case counts: "True" is no boolean at all.
  EXPECT_EQ(el->boolean("t"), true);
  EXPECT_EQ(el->boolean("T"), std::nullopt);
  EXPECT_EQ(el->num("n"), 2.5);
  EXPECT_EQ(el->num("plus"), 4);
  // A number must fill the whole value and be finite, so a unit, a hexadecimal form, an exponent
  // without digits and an overflow are refused. Underflow is not: it gives 0.
  const char* none[] = {"u", "big", "inf", "h", "e", "b", "missing"};
  for (const char* name : none) EXPECT_EQ(el->num(name), std::nullopt) << name;
  EXPECT_EQ(el->num("tiny"), 0);
  EXPECT_EQ(el->get("x:Story"), std::nullopt);
  EXPECT_EQ(el->text_content(), "child5012latertext");  // every descendant's text
}

TEST(IdmlXml, BuildsAndWritesTrees) {
  // Setting x again replaces the value in its first place. The uint8_t must come out as the digit
  // 7, not as the character with that code.
  El el = El("a").attr("x", 1).attr("y", true).attr("x", std::string("2")).attr("z", std::uint8_t{7}).attr("w", std::int16_t{-3});
  EXPECT_EQ(el.attrs, (std::vector<std::pair<std::string, std::string>>{{"x", "2"}, {"y", "true"}, {"z", "7"}, {"w", "-3"}}));
  std::string out;
  // An empty text node still counts as a child; without one the element would be written as <e/>.
  El("e").text("").write(out);
  EXPECT_EQ(out, "<e></e>\n");
  out.clear();
  El q("q");
  // In an attribute, tab, line feed and carriage return are written as references, because XML
  // readers turn the raw characters into spaces there. In text they stay as they are. U+0001 and
  // U+FFFE, which XML 1.0 does not allow, are left out.
  q.set("v", std::string_view("t\tl\nc\r\x01\"<&>"));
  q.children.push_back(Node{Text{"t\tl\nc\r\x01\"<&>\xEF\xBF\xBE"}});
  q.write(out);
  EXPECT_EQ(out, "<q v=\"t&#x9;l&#xa;c&#xd;&quot;&lt;&amp;&gt;\">t\tl\nc\r\"&lt;&amp;&gt;</q>\n");
  out.clear();
  El c("c");
  // A CDATA section cannot contain "]]>", so the writer closes it after "]]" and opens another for
  // the ">".
  c.children.push_back(Node{CData{"a]]>b"}});
  c.write(out);
  EXPECT_EQ(out, "<c><![CDATA[a]]]]><![CDATA[>b]]></c>\n");
  EXPECT_EQ(document_with_pi(El("r"), "<?aid x?>"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?aid x?>\n<r/>\n");
}

// ---- Against other readers ------------------------------------------------------------------------

// A tree as python's ElementTree gives it: names, attributes, text joined where instructions stood.
// With `trimmed`, text is compared without white space at its ends, and CDATA counts as text.
void xml_canonical(const El& el, std::string& out, bool trimmed = false) {
  // For example, <a>x<b/>y</a> becomes (a|'x'(b|)'y').
  out += "(" + el.name;
  for (const auto& [k, v] : el.attrs) out += " " + k + "=" + v;
  out += "|";
  std::string text;
  // Runs only before a child element and at the end, so text on both sides of an instruction joins
  // into one run, while text on both sides of an element stays apart.
  const auto flush = [&] {
    if (trimmed) text = std::string(utf8::trim_white_space(text));
    if (!text.empty()) out += "'" + text + "'";
    text.clear();
  };
  for (const auto& n : el.children) {
    if (const auto* t = std::get_if<Text>(&n.v)) text += t->text;
    else if (const auto* d = std::get_if<CData>(&n.v); d && trimmed) text += d->text;
    else if (const auto* e = n.el()) {
      flush();
      xml_canonical(*e, out, trimmed);
    }
  }
  flush();
  out += ")";
}

// The format must match xml_canonical character for character. Each result ends in a NUL byte,
// because the text itself may contain line feeds, and a document that python refuses gives "!".
constexpr const char* kCanonicalPy = R"(import sys, xml.etree.ElementTree as ET
def canon(e):
    s = '(' + e.tag + ''.join(' %s=%s' % kv for kv in e.attrib.items()) + '|'
    if e.text: s += "'" + e.text + "'"
    for c in e:
        s += canon(c)
        if c.tail: s += "'" + c.tail + "'"
    return s + ')'
for path in sys.argv[1:]:
    try: out = canon(ET.parse(path).getroot())
    except ET.ParseError: out = '!'
    sys.stdout.buffer.write(out.encode() + b'\0')
)";

// The documents are well-formed: attributes k0 and k1 cannot repeat in an element, and no name has
// a prefix that would need a namespace declaration. Depth falls by one per level, so depth 4 nests
// at most five elements. The moduli 7, 8 and 10 are the lengths of the arrays and must change with
// them.
std::string xml_random_doc(std::mt19937& rng, int depth) {
  static const char* kNames[] = {"a", "b", "Story", "Para_1", "x-y", "z.w", "\xC3\xA9l"};
  static const char* kValues[] = {"", "1", "&amp;", "&lt;b&gt;", "&#x41;&#66;", "&quot;'", "\xE2\x82\xAC", "a b"};
  static const char* kTexts[] = {" ", "text", "&amp;&lt;&gt;", "&#x263A;", "<![CDATA[c<d>&]]>", "<!-- n -->",
                                 "<?p d?>", "\xF0\x9F\x98\x80", "]", "'\""};
  const char* name = kNames[rng() % 7];
  std::string s = std::string("<") + name;
  const int attrs = static_cast<int>(rng() % 3);
  for (int i = 0; i < attrs; ++i) s += std::string(" k") + std::to_string(i) + "=\"" + kValues[rng() % 8] + "\"";
  if (depth == 0 || rng() % 4 == 0) return s + "/>";
  s += ">";
  const int n = static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) s += rng() % 2 ? xml_random_doc(rng, depth - 1) : kTexts[rng() % 10];
  return s + "</" + name + ">";
}

TEST(IdmlXml, ReadsAsPythonsElementTreeDoes) {
  std::mt19937 rng(59);
  std::vector<std::string> docs;
  for (int i = 0; i < 200; ++i) docs.push_back(xml_random_doc(rng, 4));
  docs.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r>\n<r>\n\t<s a=\"&#x263A;\"/>\n</r>\n");
  const auto script = test::temp_dir() / "canonical.py";
  test::write_file(script, std::string(kCanonicalPy));
  // One python process reads the files in argument order, so result i belongs to docs[i].
  std::string command = "python3 " + script.string();
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const auto path = test::temp_dir() / ("oracle" + std::to_string(i) + ".xml");
    test::write_file(path, docs[i]);
    command += " " + path.string();
  }
  const std::string output = test::run(command);
  std::vector<std::string> want;
  std::stringstream ss(output);
  for (std::string item; std::getline(ss, item, '\0');) want.push_back(item);
  // A script that stops early gives too few results, and stopping here keeps want[i] in range.
  ASSERT_EQ(want.size(), docs.size()) << output;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    auto el = parse(docs[i]);
    std::string got = "!";
    if (el) {
      got.clear();
      xml_canonical(*el, got);
    }
    EXPECT_EQ(got, want[i]) << docs[i];
  }
}

// xmllint and the reader agree on what is well-formed, but for the leniencies the reader keeps on
// purpose: an undefined entity, a "+" in a character reference, an unresolvable reference in an
// attribute, a repeated attribute, anything after the document element.
TEST(IdmlXml, AgreesWithXmllintOnWellFormedness) {
  // One expected answer serves both programs. Among the refused: "]]>" in text, attributes without
  // white space between them, a raw "<" in a value, and an XML declaration after the document
  // element, although the reader ignores a second element there.
  const std::pair<std::string_view, bool> cases[] = {
      {"<a/>", true},
      {"<a x='1'>t</a>", true},
      {"<a><![CDATA[]]>]]></a>", false},
      {"<a></b>", false},
      {"<a x='1'y='2'/>", false},
      {"<a x='<'/>", false},
      {"<a>&#0;</a>", false},
      {"<a>&#x110000;</a>", false},
      {"<a>&#xD800;</a>", false},
      {"<a>&amp</a>", false},
      {"<a>\xC0\x80</a>", false},
      {"<a><b></a>", false},
      {"<a>", false},
      {"", false},
      {"<!-- x -->", false},
      {"<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</a>", true},
      {"<?xml version='1.0'?><a/>", true},
      {"<a/><?xml version='1.0'?>", false},
      {"<1/>", false},
      {"<a><!-- c --><?p?></a>", true},
  };
  for (const auto& [doc, well_formed] : cases) {
    const auto path = test::temp_dir() / "lint.xml";
    test::write_file(path, std::string(doc));
    // OK is printed only if xmllint exits with success, which brings the exit status into the
    // output.
    const bool lint_ok = test::run("(xmllint --noout " + path.string() + " && echo OK)").ends_with("OK\n");
    EXPECT_EQ(lint_ok, well_formed) << "xmllint: " << doc;
    EXPECT_EQ(parse(doc).has_value(), well_formed) << doc;
  }
}

TEST(IdmlXml, WritesWhatXmllintReadsAndReadsItBack) {
  std::mt19937 rng(60);
  for (int i = 0; i < 20; ++i) {
    auto el = parse(xml_random_doc(rng, 5));
    ASSERT_TRUE(el);
    El wrapped("r");
    wrapped.children.push_back(Node{std::move(*el)});
    // Reading gives CDATA as text, so a CDATA node has to be added by hand. Its content is the
    // very sequence that the writer must split.
    wrapped.children.push_back(Node{CData{"]]>"}});
    wrapped.children.push_back(Node{Pi{"pi", "data"}});
    wrapped.set("ctl", std::string_view("\t\n\r\"'&<>"));
    const std::string text = document_with_pi(wrapped, "<?aid style=\"50\"?>");
    const auto path = test::temp_dir() / "written.xml";
    test::write_file(path, text);
    EXPECT_EQ(test::run("xmllint --noout " + path.string()), "") << text;
    // Reading it back gives the same tree but for the indentation the writer adds around elements
    // and the CDATA node, which reads as text.
    auto again = parse(text);
    ASSERT_TRUE(again) << again.error();
    std::string want, got;
    xml_canonical(wrapped, want, true);
    xml_canonical(*again, got, true);
    EXPECT_EQ(got, want);
  }
}

// The letter for the kind of node and the counts of attributes and children keep different trees
// apart: "ab" as one text node is not "a" and "b" as two. The stored total depends on each call
// and its order.
void xml_digest(const El& el, test::Fnv& h) {
  h.byte('E');
  h.str(el.name);
  h.num(el.attrs.size());
  for (const auto& [k, v] : el.attrs) {
    h.str(k);
    h.str(v);
  }
  h.num(el.children.size());
  for (const auto& c : el.children) {
    if (const auto* e = c.el()) {
      xml_digest(*e, h);
    } else if (const auto* t = std::get_if<Text>(&c.v)) {
      h.byte('T');
      h.str(t->text);
    } else if (const auto* d = std::get_if<CData>(&c.v)) {
      h.byte('C');
      h.str(d->text);
    } else if (const auto* pi = std::get_if<Pi>(&c.v)) {
      h.byte('P');
      h.str(pi->target);
      h.str(pi->data);
    }
  }
}

// The trees of every input of the digest body (every node, attribute and text, and the message where
// one is refused) hash to what the reader gave before it was made faster. Run with
// QV_XML_DIGEST_EACH=1 to print each input's.
TEST(IdmlXml, ReadsTheDigestBodyAsBefore) {
  const auto inputs = test::xml_digest_inputs();
  test::Fnv all;
  std::size_t read = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Each input has a hash of its own, folded into the total, so the printed lists of two runs
    // show which input changed.
    test::Fnv one;
    auto el = parse(inputs[i]);
    if (el) {
      ++read;
      xml_digest(*el, one);
    } else {
      one.byte('!');
      // The message counts too: rewording an error in the reader changes the total.
      one.str(el.error());
    }
    if (std::getenv("QV_XML_DIGEST_EACH")) std::printf("%zu %016llx\n", i, static_cast<unsigned long long>(one.h));
    all.num(one.h);
  }
  // The two counts help to tell causes apart: the first changes with the body of inputs, the
  // second when the reader accepts more or fewer of them. Here 1520 of the 3041 are refused.
  EXPECT_EQ(inputs.size(), 3041u);
  EXPECT_EQ(read, 1521u);
  EXPECT_EQ(all.h, 0xeee43141ad64157full) << std::hex << all.h;
}

}  // namespace
}  // namespace qv::idml::xml
