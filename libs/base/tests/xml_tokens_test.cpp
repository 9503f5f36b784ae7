/*
 * Checks the XML tokenizer and the reference resolver by comparing small documents with a one-line
 * rendering of their tokens, by pushing depth and size with generated documents, and by hashing a
 * fixed body of inputs. The tokenizer is pulled with next() until it gives an error or the
 * end-of-input token; attributes, depth and offset are asked of the tokenizer itself while that
 * token is current. xml_tokens_of wraps this loop for the tests that compare text, and the others
 * drive it themselves. References stay raw in the tokens, so resolve_ref is tested apart.
 */
#include "base/xml_tokens.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/tests/xml_inputs.hpp"

namespace qv::xml {
namespace {

// Each token as kind:name:text, attributes as name=value after it.
std::string xml_tokens_of(std::string_view input, std::size_t max_depth = 512) {
  // Indexed by the numeric value of TokenKind, so the order must follow that enum. "end" here is
  // an end tag, while TokenKind::end is the end of input and prints as "eof".
  static constexpr const char* kKinds[] = {"start", "empty", "end", "text", "cdata", "comment", "pi", "decl", "doctype", "eof"};
  Tokenizer t(input, max_depth);
  std::string out;
  for (;;) {
    auto tok = t.next();
    // The tokens read before the error stay in the result, so a case also pins how far reading
    // got: "<a></b>" gives "start:a,!XML error at 3: ...".
    if (!tok) return out + "!" + tok.error().display();
    out += kKinds[static_cast<int>(tok->kind)];
    if (!tok->name.empty()) out += ":" + std::string(tok->name);
    if (!tok->text.empty()) out += "[" + std::string(tok->text) + "]";
    if (tok->kind == TokenKind::start_tag || tok->kind == TokenKind::empty_tag) {
      for (const auto& a : t.attributes()) out += " " + std::string(a.name) + "=" + std::string(a.value);
    }
    if (tok->kind == TokenKind::end) return out;
    out += ",";
  }
}

// Names, text and values are expected raw: "&amp;" stays five characters and a repeated attribute
// is listed twice. Error offsets point at the fault, as in "<a x='1'y='2'/>", where 8 is the y;
// for something left open they may point at its start, as with the unterminated comment at 3.
TEST(XmlTokens, ReadsEachPartAsItStands) {
  const std::pair<const char*, const char*> cases[] = {
      {"<?xml version=\"1.0\"?><a/>", "decl:xml[ version=\"1.0\"],empty:a,eof"},
      {"<a x='1' x=\"2\">t&amp;u</a>", "start:a x=1 x=2,text[t&amp;u],end:a,eof"},
      {"<a y='&undefined;'/>", "empty:a y=&undefined;,eof"},
      {"<a><![CDATA[<b>&]]></a>", "start:a,cdata[<b>&],end:a,eof"},
      {"<!-- c --><a/><?pi  data ?>", "comment[ c ],empty:a,pi:pi[  data ],eof"},
      {"<a\n\tb = \"1\"\n/>", "empty:a b=1,eof"},
      {"<ns:a ns:b='v'></ns:a >", "start:ns:a ns:b=v,end:ns:a,eof"},
      {"</a>", "end:a,eof"},  // nothing open: the caller words it
      {"<a>", "start:a,eof"},
      // The internal subset is passed over unread, however its entities nest.
      {"<!DOCTYPE a [<!ENTITY x \"]>\"><!-- ]> -->]><a/>",
       "doctype[<!DOCTYPE a [<!ENTITY x \"]>\"><!-- ]> -->]>],empty:a,eof"},
      // Refusals, with the offset of the fault.
      {"<a></b>", "start:a,!XML error at 3: end tag </b> does not match the start tag <a>"},
      {"<a x='1'y='2'/>", "!XML error at 8: expected white space before an attribute"},
      {"<a x/>", "!XML error at 4: attribute x has no \"=\""},
      {"<a x=1/>", "!XML error at 5: attribute x has no quoted value"},
      {"<a x='1/>", "!XML error at 3: attribute x has no closing quote"},
      {"<a x='<'/>", "!XML error at 6: \"<\" in the value of attribute x"},
      {"<1a/>", "!XML error at 1: malformed start tag: a name must follow \"<\""},
      {"<a><!-- x</a>", "start:a,!XML error at 3: unterminated comment"},
      {"<a><![CDATA[x</a>", "start:a,!XML error at 3: unterminated CDATA section"},
      {"<![CDATA[x]]>", "!XML error at 0: a CDATA section outside the document element"},
      {"<!DOCTYPE a [", "!XML error at 0: unterminated document type declaration"},
      {"<a/><!DOCTYPE a>", "empty:a,!XML error at 4: a document type declaration after the document element"},
      {"<a/><?xml version='1.0'?>", "empty:a,!XML error at 4: an XML declaration is allowed only at the start"},
      {"<a>]]></a>", "start:a,!XML error at 3: \"]]>\" in character data"},
      {"<!x>", "!XML error at 0: malformed markup after \"<!\""},
      {"<", "!XML error at 0: unexpected end of input in a tag"},
      {"<a", "!XML error at 2: unexpected end of input in a tag"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(xml_tokens_of(input), want) << input;
}

// The body is what stands between "&" and ";". Digits that parse but name no allowed character are
// bad_character, even when they overflow 64 bits; a body that does not parse, such as "#12a", is
// malformed.
TEST(XmlTokens, ResolvesReferencesByOneRule) {
  const std::pair<const char*, Ref> cases[] = {
      {"amp", {RefKind::predefined, '&'}},   {"lt", {RefKind::predefined, '<'}},
      {"apos", {RefKind::predefined, '\''}}, {"#65", {RefKind::character, 'A'}},
      {"#x41", {RefKind::character, 'A'}},   {"#+65", {RefKind::character, 'A'}},
      {"#x1F600", {RefKind::character, 0x1F600}},
      {"#0", {RefKind::bad_character, 0}},   {"#xD800", {RefKind::bad_character, 0}},
      {"#x110000", {RefKind::bad_character, 0}}, {"#99999999999999999999", {RefKind::bad_character, 0}},
      {"#1", {RefKind::bad_character, 0}},   {"#xFFFE", {RefKind::bad_character, 0}},
      {"nbsp", {RefKind::unknown_name, 0}},  {"", {RefKind::malformed, 0}},
      {"#", {RefKind::malformed, 0}},        {"#x", {RefKind::malformed, 0}},
      {"#12a", {RefKind::malformed, 0}},     {"#-1", {RefKind::malformed, 0}},
      {"a b", {RefKind::malformed, 0}},
  };
  for (const auto& [body, want] : cases) {
    const Ref got = resolve_ref(body);
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(want.kind)) << body;
    // Compared for refused references too, so these must leave the code point at 0.
    EXPECT_EQ(got.cp, want.cp) << body;
  }
}

TEST(XmlTokens, RefusesNestingPastTheCallersLimit) {
  std::string at_limit, past;
  // The 512 elements are never closed, which the tokenizer does not refuse; the only error
  // possible here is the one for depth.
  for (int i = 0; i < 512; ++i) at_limit += "<a>";
  past = at_limit + "<a>";
  for (const std::string* doc : {&at_limit, &past}) {
    Tokenizer t(*doc, 512);
    std::optional<Error> error;
    for (;;) {
      auto tok = t.next();
      if (!tok) {
        error = tok.error();
        break;
      }
      if (tok->kind == TokenKind::end) break;
    }
    // With three bytes to a tag, the 513th start tag begins at 512 * 3 = 1536, the offset expected
    // here.
    if (doc == &at_limit) EXPECT_FALSE(error);
    else EXPECT_EQ(error, (Error{512 * 3, "nesting too deep"}));
  }
  // An empty element counts as a level too.
  EXPECT_EQ(xml_tokens_of("<a><b/></a>", 1), "start:a,!XML error at 3: nesting too deep");
  // Ten megabytes of start tags stop at the limit, with only the limit's names held.
  std::string flood;
  // About 3.5 million tags, of which only the first 512 may become tokens.
  for (int i = 0; i < (10 << 20) / 3; ++i) flood += "<a>";
  const std::string flood_tokens = xml_tokens_of(flood);
  // No token before the error contains "!", so the last one marks where the error begins.
  EXPECT_EQ(flood_tokens.substr(flood_tokens.rfind('!')), "!XML error at 1536: nesting too deep");
}

// The values are numbered from 0, so the last of 100,000 is "99999"; all share the name x, and
// none may be dropped as a duplicate.
TEST(XmlTokens, KeepsHugeAttributeListsInOnePass) {
  std::string doc = "<a";
  for (int i = 0; i < 100'000; ++i) doc += " x=\"" + std::to_string(i) + "\"";
  doc += "/>";
  Tokenizer t(doc);
  auto tok = t.next();
  // Stops the test here on failure, since the attributes mean nothing without a token, and back()
  // below needs a list that is not empty.
  ASSERT_TRUE(tok);
  ASSERT_EQ(t.attributes().size(), 100'000u);
  EXPECT_EQ(t.attributes().back().value, "99999");
}

// The billion-laughs declaration costs one scan: nothing in the subset is ever expanded.
TEST(XmlTokens, PassesOverEntityBombsUnread) {
  std::string doc = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i < 10; ++i) {
    doc += "<!ENTITY lol" + std::to_string(i) + " \"";
    // Level 1 refers to the unnumbered lol and each later level to the one before it, so expanding
    // lol9 would give 10^9 copies of "lol".
    for (int j = 0; j < 10; ++j) doc += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    doc += "\">";
  }
  doc += "]><lolz>&lol9;</lolz>";
  // Cuts off the doctype token, whose text is the whole declaration, and compares from the first
  // start tag on.
  EXPECT_EQ(xml_tokens_of(doc).substr(xml_tokens_of(doc).find("start")), "start:lolz,text[&lol9;],end:lolz,eof");
}

// The tokens of every input of the digest body (offsets, depths and attributes too, and the error
// where one stops it) hash to what the tokenizer read before it was made faster; a change that
// reads any input otherwise changes the digest. Run with QV_XML_DIGEST_EACH=1 to print each input's.
TEST(XmlTokens, ReadsTheDigestBodyAsBefore) {
  const auto inputs = test::xml_digest_inputs();
  test::Fnv all;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Each input gets its own hash, which is then folded into the total, so the printed lines of
    // two runs show which input reads differently.
    test::Fnv one;
    Tokenizer t(inputs[i], 512);
    for (int n = 0;; ++n) {
      auto tok = t.next();
      if (!tok) {
        one.num(tok.error().offset);
        // The message is hashed as well as the offset, so rewording an error moves the digest.
        one.str(tok.error().message);
        break;
      }
      // Hashed as a number, so reordering TokenKind moves the digest even if reading is unchanged.
      one.num(static_cast<std::uint64_t>(tok->kind));
      one.num(tok->offset);
      one.str(tok->name);
      one.str(tok->text);
      one.num(t.depth());
      one.num(t.offset());
      if (tok->kind == TokenKind::start_tag || tok->kind == TokenKind::empty_tag) {
        one.num(t.attributes().size());
        for (const auto& a : t.attributes()) {
          one.str(a.name);
          one.str(a.value);
        }
      }
      // Checked after hashing, so the end-of-input token and its offset count too.
      if (tok->kind == TokenKind::end) break;
    }
    if (std::getenv("QV_XML_DIGEST_EACH")) std::printf("%zu %016llx\n", i, static_cast<unsigned long long>(one.h));
    all.num(one.h);
  }
  // The count is 34 seeds, 1500 drawn documents, 7 wide ones and 1500 mutated ones. If it fails,
  // the inputs themselves have changed, and the digest says nothing about the tokenizer.
  EXPECT_EQ(inputs.size(), 3041u);
  EXPECT_EQ(all.h, 0x42bc3ca4ef371533ull) << std::hex << all.h;
}

}  // namespace
}  // namespace qv::xml
