#pragma once
// A fixed body of XML inputs for checking that the tokenizer and the readers built on it read every
// input as they did before a change made them faster: seeds of the fuzz corpora, by name (the
// members of the IDML packages too), documents drawn at random from a seeded generator (names, attributes,
// references good and bad, CDATA, comments, instructions, document types, bad UTF-8, nesting to the
// limit and past it) and those documents and the seeds mutated at random (cut, bytes dropped,
// repeated, flipped, markup inserted). The generator draws only raw 64-bit outputs of mt19937_64,
// so every platform and library makes the same inputs, and a digest of what is read from them can be
// written into a test.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "base/zip.hpp"
#include "test/source_dir.hpp"

namespace qv::test {

// FNV-1a over lengths and bytes, so that no two sequences of fields hash alike by running together.
struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void byte(std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  void num(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void str(std::string_view s) {
    num(s.size());
    for (char c : s) byte(static_cast<std::uint8_t>(c));
  }
};

namespace detail {

class XmlGen {
 public:
  explicit XmlGen(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t below(std::uint64_t n) { return rng_() % n; }
  bool chance(std::uint64_t in) { return below(in) == 0; }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&pool)[N]) {
    return pool[below(N)];
  }

  std::string document() {
    std::string s;
    if (chance(3)) s += chance(20) ? std::string_view(" <?xml version='1.0'?>") : pick(kProlog);
    if (chance(8)) s += pick(kDoctype);
    if (chance(6)) s += "<!-- before -->";
    if (chance(10)) s += pick(kText);
    element(s, 0, chance(40) ? 511 + static_cast<int>(below(2)) : 6);  // 512 levels, or one more
    if (chance(6)) s += chance(2) ? std::string_view("<b/>") : pick(kText);
    if (chance(30)) s += pick(kBadText);
    if (chance(8)) s += "<?after data?>";
    return s;
  }

  // One element with `n` children of every kind, among them text that reads as nothing ("&e;" alone
  // between tags) and text joined across comments and CDATA, so that readers which gather children
  // in stages see each stage.
  std::string wide(int n) {
    std::string s = "<w>";
    for (int i = 0; i < n; ++i) {
      switch (below(7)) {
        case 0: s += "<c/>"; break;
        case 1: s += "<d a='1'>t</d>"; break;
        case 2: s += pick(kText); break;
        case 3: s += "<c/>&undefined;"; break;
        case 4: s += pick(kCData); break;
        case 5: s += "<!---->"; break;
        default: s += pick(kPis); break;
      }
    }
    return s + "</w>";
  }

  std::string mutate(std::string s) {
    for (std::uint64_t n = 1 + below(4); n > 0; --n) {
      const std::size_t at = s.empty() ? 0 : static_cast<std::size_t>(below(s.size() + 1));
      switch (below(6)) {
        case 0: s.resize(at); break;
        case 1: s.erase(at, static_cast<std::size_t>(below(16))); break;
        case 2: s.insert(at, pick(kInsert)); break;
        case 3:
          if (at < s.size()) s[at] = static_cast<char>(below(256));
          break;
        case 4: s.insert(at, s.substr(at, static_cast<std::size_t>(below(64)))); break;
        default: s.insert(at, pick(kText)); break;
      }
    }
    return s;
  }

 private:
  void element(std::string& s, int depth, int max_depth) {
    const std::string_view name = pick(kNames);
    s += '<';
    s += name;
    for (std::uint64_t n = below(5); n > 0; --n) {
      s += chance(1000) ? std::string_view() : pick(kSpace);
      s += pick(kAttrNames);
      if (chance(12)) s += ' ';
      s += '=';
      const char quote = chance(3) ? '\'' : '"';
      s += quote;
      for (std::uint64_t k = below(4); k > 0; --k) s += chance(500) ? pick(kBadValues) : pick(kValues);
      s += quote;
    }
    if (depth >= max_depth || (depth < 100 && chance(4))) {
      s += chance(4) ? " />" : "/>";
      return;
    }
    s += '>';
    for (std::uint64_t n = depth >= 100 ? 1 : below(6); n > 0; --n) {
      switch (depth >= 100 ? 0 : below(8)) {
        case 0:
        case 1:
        case 2: element(s, depth + 1, max_depth); break;
        case 3:
        case 4: s += chance(100) ? pick(kBadText) : pick(kText); break;
        case 5: s += chance(100) ? std::string_view("<![CDATA[unterminated") : pick(kCData); break;
        case 6: s += chance(2) ? std::string_view("<!-- a - comment -->") : chance(100) ? pick(kBadPis) : pick(kPis); break;
        default: s += chance(5) ? std::string_view() : pick(kSpace); break;
      }
    }
    s += "</";
    s += chance(300) ? std::string_view("mismatch") : name;
    if (chance(10)) s += ' ';
    s += '>';
  }

  std::mt19937_64 rng_;

  static constexpr std::string_view kProlog[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", "<?xml version='1.0'?>", "<?xml?>",
      "<?xml version=\"1.0\"?><?aid style=\"50\" type=\"document\"?>\n"};
  static constexpr std::string_view kDoctype[] = {
      "<!DOCTYPE a>", "<!DOCTYPE a SYSTEM \"x.dtd\">", "<!DOCTYPE a [<!ENTITY e \"&f;&f;\"><!-- ] > -->]>",
      "<!DOCTYPE a [<!ENTITY q '>'>]>", "<!DOCTYPE a [ unterminated"};
  static constexpr std::string_view kNames[] = {
      "a", "b", "Story", "idPkg:Story", "ParagraphStyleRange", "CharacterStyleRange", "Properties", "Content",
      "Br", "x:y:z", "caf\xC3\xA9", "_n-1.2", "LeadingAndAVeryLongElementNameThatIsLong", "\xC0\x80name"};
  static constexpr std::string_view kAttrNames[] = {
      "Self", "x", "AppliedParagraphStyle", "type", "xmlns:idPkg", "PointSize", "caf\xC3\xA9", "x", "a-b.c"};
  // What reads in an attribute value or in content, and what is refused there (drawn rarely, so most
  // documents read whole).
  static constexpr std::string_view kValues[] = {
      "u12", "ParagraphStyle/Body%3aText", "&amp;", "&lt;&gt;&quot;&apos;", "&#65;", "&#x42;", "&#+67;",
      "&undefined;", "&#0;", "&#xD800;", "&#x110000;", "&", "& b;", "&amp", "caf\xC3\xA9", ">", "\t\n\r", " ",
      "10.5", "$ID/[No character style]", "&#99999999999;", "&#x;", "&#;", "&;", "\xC0\x80", "\xE2\x82"};
  static constexpr std::string_view kBadValues[] = {"<", "a<b"};
  static constexpr std::string_view kText[] = {
      "plain words ", "\n\t\t", "&amp;", "&lt;tags&gt;", "&#65;&#x42;&#+67;", "&nbsp;", "caf\xC3\xA9 ",
      "\xF0\x9F\x98\x80", "]]", ">", "\"'", "&#x1F600;", "12.6", " \r\n", "a&undefined;b", "\xEF\xBF\xBE"};
  static constexpr std::string_view kBadText[] = {"&#0;", "&#xD800;", "&#x110000;", "& b;", "&amp", "\xC0\x80",
                                                  "\xED\xA0\x80", "]]>", "&#65", "&#x;"};
  static constexpr std::string_view kCData[] = {
      "<![CDATA[<y>]]>", "<![CDATA[\xC0\x80]]>", "<![CDATA[]]>", "<![CDATA[a]]b]]>", "<![CDATA[&amp;]]>"};
  static constexpr std::string_view kPis[] = {"<?pi   some data  ?>", "<?aid x?>", "<?pi?>",
                                              "<?pi-x\tdata?>", "<?pix?>"};
  static constexpr std::string_view kBadPis[] = {"<?xml in the middle?>", "<?  ?>", "<?pi unterminated", "<?pix"};
  static constexpr std::string_view kSpace[] = {" ", "\n", "\t", "\r\n  "};
  static constexpr std::string_view kInsert[] = {"<", ">", "&", ";", "</", "/>", "<!", "<!--", "-->", "]]>",
                                                 "<![CDATA[", "'", "\"", "=", "<?", "?>", "\xC0", "\x80", "&#",
                                                 "<a>", "</a>", "<a/>", std::string_view("\0", 1)};
};

// The named seed files of a fuzz corpus, in that order. Named rather than listed from the folder, so
// that a seed added to a corpus later does not move the digests; a file that is gone is an empty
// input, and the digest then tells.
inline std::vector<std::string> corpus_files(std::string_view folder, std::initializer_list<std::string_view> names) {
  std::vector<std::string> out;
  const auto dir = std::filesystem::path(QV_SOURCE_DIR) / "fuzz/corpus" / folder;
  for (const std::string_view name : names) {
    std::ifstream in(dir / name, std::ios::binary);
    out.push_back(::qv::test::read_stream(in));
  }
  return out;
}

}  // namespace detail

// The inputs, always the same and in the same order.
inline std::vector<std::string> xml_digest_inputs() {
  std::vector<std::string> seeds =
      detail::corpus_files("xml_tokenize", {"broken.xml", "designmap.xml", "entity_bomb.xml", "lenient.xml", "story.xml"});
  for (auto& f : detail::corpus_files("office_xml", {"deep.xml", "empty.xml", "lo_document.xml", "lo_footnotes.xml",
                                                     "lo_styles.xml", "mismatched.xml", "references.xml"}))
    seeds.push_back(std::move(f));
  for (const auto& package : detail::corpus_files("idml_package", {"no_mimetype.idml", "numbers.idml", "package.idml",
                                                                   "spreads_facing.idml", "spreads_sizes.idml"})) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
    auto archive = zip::Archive::open(bytes);
    if (!archive) continue;
    for (std::size_t i = 0; i < archive->names().size(); ++i) {
      if (auto member = archive->read(i)) seeds.emplace_back(member->begin(), member->end());
    }
  }
  detail::XmlGen gen(20261228);
  std::vector<std::string> out = seeds;
  for (int i = 0; i < 1500; ++i) out.push_back(gen.document());
  for (const int n : {255, 256, 257, 300, 513, 2000, 5000}) out.push_back(gen.wide(n));
  for (int i = 0; i < 1500; ++i) {
    const bool from_seed = gen.chance(3);
    out.push_back(gen.mutate(from_seed ? seeds[gen.below(seeds.size())] : gen.document()));
  }
  return out;
}

}  // namespace qv::test
