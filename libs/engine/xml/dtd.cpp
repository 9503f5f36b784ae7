// Reading DTD text into element models, and checking XML against them.
#include "engine/xml/dtd.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.hpp"
#include "base/xml_tokens.hpp"

namespace qv::dtd {
namespace {

// Taking a prefix with substr clamps to the length of s, so a text shorter than p simply compares
// unequal and needs no length test first.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// `s` without the Unicode white space at its front.
std::string_view skip_space(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!utf8::is_white_space(utf8::next_code_point(s, next))) break;
    // The position moves only once the code point has proved to be white space, so the view
    // returned starts exactly at the first other character, even after spaces of several bytes.
    pos = next;
  }
  return s.substr(pos);
}

// The run of `s` up to its first white-space character, and the rest from there.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
  // Text that begins with white space yields an empty word, which is why the callers skip leading
  // space first. For "book (title)" the result is "book" and " (title)".
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    if (utf8::is_white_space(utf8::next_code_point(s, next))) break;
    pos = next;
  }
  return {s.substr(0, pos), s.substr(pos)};
}

// Both views point into the text that was scanned, so an entity is usable only while that text
// stays alive and unchanged.
struct Entity {
  std::string_view name;
  std::string_view value;
};

// Entities come out in the order of their declarations, duplicates included; expand relies on that
// order to let the first one win. General entities, which have no "%" after the keyword, are
// passed over.
std::vector<Entity> parameter_entities(std::string_view text) {
  std::vector<Entity> out;
  for (std::string_view body : declarations(text)) {
    if (body.size() < 6 || !starts_with(body, "ENTITY")) continue;
    std::string_view rest = skip_space(body.substr(6));
    if (!starts_with(rest, "%")) continue;
    const auto [name, after] = split_word(skip_space(rest.substr(1)));
    const std::string_view value = utf8::trim_white_space(after);
    if (value.empty()) continue;
    // The character that opens the value is also the one searched for as its end, so either kind
    // of quote works and the other kind may stand inside. A body ending in % inline "b | i" gives
    // the name inline and the value b | i.
    const std::size_t close = value.find(value[0], 1);
    if (close == std::string_view::npos) continue;
    out.push_back({name, value.substr(1, close - 1)});
  }
  return out;
}

// The text with its parameter-entity references replaced, in at most eight passes. Each pass is one
// scan that replaces every "%name;" naming a listed entity by the first definition's value; what a
// value brings in is replaced on the next pass, so a chain of references resolves one step a pass.
std::expected<std::string, std::string> expand(std::string_view text) {
  // The names and values are views into the caller's text, not into the working copy, so they stay
  // valid while that copy is replaced on each pass.
  const std::vector<Entity> entities = parameter_entities(text);
  std::string current(text);
  if (entities.empty()) return current;
  std::unordered_map<std::string_view, std::string_view> first;
  std::size_t longest = 0;
  for (const Entity& e : entities) {
    first.try_emplace(e.name, e.value);
    // The longest known name bounds how far apart "%" and ";" may be for the lookup below. A stray
    // percent sign whose next semicolon is far away is then dismissed without hashing the long
    // stretch between them.
    longest = std::max(longest, e.name.size());
  }
  // With a defined as "%b;" and b as "x | y", a use of "%a;" becomes "%b;" on the first pass and
  // "x | y" on the second, and the third finds nothing to do and ends the loop. An entity that
  // names itself would change on every pass; the fixed count stops it, with the reference still in
  // the text.
  for (int pass = 0; pass < 8; ++pass) {
    std::string next;
    bool changed = false;
    std::size_t pos = 0;
    while (pos < current.size()) {
      const std::size_t pct = current.find('%', pos);
      if (pct == std::string::npos) {
        next.append(current, pos, std::string::npos);
        break;
      }
      next.append(current, pos, pct - pos);
      const std::size_t semi = current.find(';', pct + 1);
      std::optional<std::string_view> value;
      if (semi != std::string::npos && semi - pct - 1 <= longest) {
        const auto it = first.find(std::string_view(current).substr(pct + 1, semi - pct - 1));
        if (it != first.end()) value = it->second;
      }
      if (value) {
        next.append(*value);
        pos = semi + 1;
        changed = true;
      } else {
        // Only the percent sign is copied before the scan resumes right behind it, so a real
        // reference that starts before the same semicolon is still found. This also carries the
        // bare "%" of an entity declaration through unchanged.
        next.push_back('%');
        pos = pct + 1;
      }
      // Testing within the pass, after each reference, matters because entities that name others
      // several times grow by multiplication: ten references to a value holding ten more make a
      // hundred by the next pass.
      if (next.size() > kMaxExpanded) {
        return std::unexpected("parameter entities expand past " + std::to_string(kMaxExpanded >> 20) + " MiB");
      }
    }
    if (!changed) break;
    current = std::move(next);
  }
  return current;
}

bool is_model_punct(char32_t c) {
  return c == '(' || c == ')' || c == ',' || c == '|' || c == '?' || c == '*' || c == '+';
}

std::string unexpected_token(std::string_view token) {
  return "unexpected `" + std::string(token) + "` in a content model";
}

// Recursive descent over the tokens: a name or a parenthesised group, then at most one repetition
// sign. On success pos stands just behind what was read, and the caller decides whether the token
// there may follow. After a failure pos has no useful meaning.
std::expected<Cp, std::string> read_particle(const std::vector<std::string>& tokens, std::size_t& pos,
                                             std::size_t depth) {
  if (pos >= tokens.size()) return std::unexpected(unexpected_token("end"));
  Cp out;
  const std::string& t = tokens[pos];
  if (t == "(") {
    // Only parentheses add depth. The limit bounds the recursion here and also in the functions
    // that later walk the finished particle, such as show and Matcher::ends.
    if (depth >= kMaxGroupDepth) {
      return std::unexpected("groups nested deeper than " + std::to_string(kMaxGroupDepth));
    }
    ++pos;
    std::vector<Cp> items;
    auto first = read_particle(tokens, pos, depth + 1);
    if (!first) return first;
    items.push_back(std::move(*first));
    char sep = 0;
    for (;;) {
      if (pos >= tokens.size()) return std::unexpected(unexpected_token("end"));
      const std::string& u = tokens[pos];
      if (u == ")") {
        ++pos;
        break;
      }
      if (u == "," || u == "|") {
        // The first separator fixes the kind of the group, so "(a, b | c)" is refused while "(a,
        // (b | c))" is accepted, the inner group having a separator of its own.
        if (sep != 0 && sep != u[0]) return std::unexpected(std::string("mixed `,` and `|` in one group"));
        sep = u[0];
        ++pos;
        auto item = read_particle(tokens, pos, depth + 1);
        if (!item) return item;
        items.push_back(std::move(*item));
        continue;
      }
      return std::unexpected(unexpected_token(u));
    }
    // A group with a single item has seen no separator and becomes a sequence of one, which
    // matches the same content as a choice of one would.
    if (sep == '|') {
      out.value = Cp::Choice{std::move(items)};
    } else {
      out.value = Cp::Seq{std::move(items)};
    }
  } else if (t.size() == 1 && is_model_punct(static_cast<unsigned char>(t[0]))) {
    // A name or an opening parenthesis was due here, so "()" and "(a,)" both end in this error and
    // no group is ever built without items.
    return std::unexpected(unexpected_token(t));
  } else {
    out.value = Cp::Name{t};
    ++pos;
  }
  // The particle read so far is moved under a repetition node: "(a, b)*" becomes a repetition
  // holding the sequence of a and b. A second sign, as in "a*+", is left for the caller, which
  // reports it as unexpected.
  if (pos < tokens.size() && (tokens[pos] == "?" || tokens[pos] == "*" || tokens[pos] == "+")) {
    Cp rep;
    rep.value = Cp::Rep{std::make_shared<const Cp>(std::move(out)), tokens[pos][0]};
    ++pos;
    return rep;
  }
  return out;
}

// Expects text already trimmed, since ANY and EMPTY are compared whole. Empty text falls through
// to the particle reader and fails there with the "end" message.
std::expected<Model, std::string> read_model(std::string_view text) {
  if (text == "ANY") return Model{Model::Any{}};
  if (text == "EMPTY") return Model{Model::Empty{}};
  if (text.find("#PCDATA") != std::string_view::npos) {
    std::string spaced;
    for (std::size_t pos = 0; pos < text.size();) {
      if (text.substr(pos, 7) == "#PCDATA") {
        // The added spaces make the keyword a token of its own even where it touches other
        // characters. "(#PCDATA | b | i)*" then leaves just b and i once the punctuation is
        // dropped below, and a bare "(#PCDATA)" leaves no names, so no child element is allowed.
        spaced += " #PCDATA ";
        pos += 7;
      } else {
        spaced.push_back(text[pos++]);
      }
    }
    Model::Mixed mixed;
    for (std::string& t : tokens(spaced)) {
      if (t == "(" || t == ")" || t == "|" || t == "*" || t == "#PCDATA") continue;
      mixed.names.push_back(std::move(t));
    }
    return Model{std::move(mixed)};
  }
  const std::vector<std::string> toks = tokens(text);
  std::size_t pos = 0;
  auto cp = read_particle(toks, pos, 0);
  if (!cp) return std::unexpected(std::move(cp.error()));
  // A particle can end before the tokens do, as in "(a) b", and without this test the remainder
  // would be dropped silently.
  if (pos != toks.size()) return std::unexpected("unexpected `" + toks[pos] + "` after the content model");
  return Model{Model::Children{std::move(*cp)}};
}

// The tokens of an attribute list: white space separates them only outside quotes and parentheses.
std::vector<std::string_view> attlist_tokens(std::string_view text) {
  // The token views keep their quotes and parentheses. The list: book kind (a | b) "a" splits into
  // four tokens, with "(a | b)" in one piece, so the reader of the list can count tokens by
  // position.
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  int depth = 0;
  char quote = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    if (quote != 0) {
      if (c == static_cast<unsigned char>(quote)) quote = 0;
      continue;
    }
    if (utf8::is_white_space(c) && depth == 0) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
      continue;
    }
    if (start == std::string_view::npos) start = at;
    if (c == '"' || c == '\'') quote = static_cast<char>(c);
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

void read_attlist(std::string_view text, Dtd& dtd) {
  const std::vector<std::string_view> toks = attlist_tokens(text);
  if (toks.empty()) return;
  // The first token is the element's name, so n counts the rest. Each attribute takes three of
  // them, name, type and default, and the loop condition asks for all three before reading.
  const std::size_t n = toks.size() - 1;
  std::size_t i = 0;
  while (i + 2 < n) {
    const std::string_view def = toks[1 + i + 2];
    if (def == "#FIXED") {
      // A fixed attribute is followed by its value, a fourth token. Stepping by three would take
      // that value for the next attribute's name and shift everything after it.
      i += 4;
      continue;
    }
    if (def == "#REQUIRED") {
      // With the tokens book, id, ID, #REQUIRED, lang, CDATA, "en", n is 6: i = 0 records id for
      // book, i = 3 passes over lang, and i = 6 ends the loop. Several lists for one element add
      // to the same entry.
      const auto it = dtd.required.try_emplace(std::string(toks[0])).first;
      it->second.emplace_back(toks[1 + i]);
    }
    i += 3;
  }
}

// ---- Checking ----

// Matching content against a model works on sorted lists of positions; each list holds at most
// n + 1 entries. Nested repetitions multiply the work by the number of children at each level, so
// the work of one element is counted and the check of an element whose model and children would
// take more than kMatchBudget steps is given up with a problem of its own rather than left to run.
constexpr std::uint64_t kMatchBudget = std::uint64_t{5'000'000};

// Matches one element's child names against a content model by following all possible matches at
// once instead of backtracking. It holds the names by reference, so the list must outlive it, and
// an instance serves one check because steps and over are never reset.
struct Matcher {
  const std::vector<std::string_view>& names;
  std::uint64_t steps = 0;
  bool over = false;

  using Positions = std::vector<std::size_t>;

  static void normalise(Positions& p) {
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
  }

  bool spend(std::size_t n) {
    // The extra one charges for the call itself, so work that yields empty lists still counts. The
    // total only grows, so over stays set once it is reached.
    steps += n + 1;
    if (steps > kMatchBudget) over = true;
    return !over;
  }

  // Returns, sorted and without duplicates, each position where a match of cp begun at i can end;
  // an empty list means no match. For the children a, b, b and the model (a, b*), the start 0
  // gives 1, 2 and 3, and the 3 shows that all children can be used up. Once over is set a list
  // may be incomplete, so the caller must look at that flag before trusting the result.
  Positions ends(const Cp& cp, std::size_t i) {
    if (!spend(0)) return {};
    const std::size_t n = names.size();
    if (const auto* name = std::get_if<Cp::Name>(&cp.value)) {
      if (i < n && names[i] == name->name) return {i + 1};
      return {};
    }
    if (const auto* seq = std::get_if<Cp::Seq>(&cp.value)) {
      Positions cur{i};
      for (const Cp& item : seq->items) {
        Positions next;
        for (const std::size_t p : cur) {
          Positions got = ends(item, p);
          next.insert(next.end(), got.begin(), got.end());
        }
        // The same set as without: de-duplicating on the way keeps each list at n + 1 positions.
        normalise(next);
        cur = std::move(next);
        // An empty list means no way through the items so far, so the later ones can't rescue the
        // sequence.
        if (!spend(cur.size()) || cur.empty()) break;
      }
      normalise(cur);
      return cur;
    }
    if (const auto* choice = std::get_if<Cp::Choice>(&cp.value)) {
      Positions out;
      for (const Cp& alt : choice->items) {
        Positions got = ends(alt, i);
        out.insert(out.end(), got.begin(), got.end());
        if (!spend(got.size())) break;
      }
      normalise(out);
      return out;
    }
    const auto& rep = std::get<Cp::Rep>(cp.value);
    if (rep.suffix == '?') {
      Positions out = ends(*rep.inner, i);
      // The optional form may match nothing, so the start itself is added as an end.
      out.push_back(i);
      normalise(out);
      return out;
    }
    Positions result;
    if (rep.suffix == '*') result.push_back(i);
    // Positions run from 0 to n. Marking each one when it is first reached lets the loop extend it
    // only once, so the repetition ends even when its inner particle can match nothing.
    std::vector<bool> seen(n + 2, false);
    if (rep.suffix == '*') seen[i] = true;
    Positions frontier = ends(*rep.inner, i);
    while (!frontier.empty() && !over) {
      Positions fresh;
      for (const std::size_t p : frontier) {
        if (p < seen.size() && !seen[p]) {
          seen[p] = true;
          fresh.push_back(p);
          result.push_back(p);
        }
      }
      frontier.clear();
      for (const std::size_t p : fresh) {
        // An end at the start itself comes from an inner match that used no child, as with (a?)+.
        // It belongs in the result, but extending from it would only repeat the first call.
        if (p <= i) continue;
        for (const std::size_t q : ends(*rep.inner, p)) {
          if (q < seen.size() && !seen[q]) frontier.push_back(q);
        }
        if (!spend(frontier.size())) break;
      }
    }
    normalise(result);
    return result;
  }
};

std::string tick(std::string_view s) { return "`" + std::string(s) + "`"; }

// What the check needs of an element and no more: attribute names without values, and whether
// there is text rather than the text itself.
struct Node {
  std::string name;
  std::vector<std::string> attrs;
  std::vector<Node> children;
  bool has_text = false;
};

// The first declaration of each name, and the names a mixed model allows as a set: looked up once
// per element and per child, so a check is linear in the elements whatever the size of the DTD.
struct Declared {
  // The model pointer and the name views refer into the Dtd the table was built from, so that Dtd
  // must outlive the table and keep its elements unchanged.
  struct Entry {
    const Model* model = nullptr;
    std::unordered_set<std::string_view> allowed;  // of a mixed model
  };
  std::unordered_map<std::string_view, Entry> by_name;

  explicit Declared(const Dtd& dtd) {
    for (const auto& [name, model] : dtd.elements) {
      const auto [it, fresh] = by_name.try_emplace(name);
      if (!fresh) continue;
      it->second.model = &model;
      if (const auto* mixed = std::get_if<Model::Mixed>(&model.value)) {
        it->second.allowed.insert(mixed->names.begin(), mixed->names.end());
      }
    }
  }
  const Entry* find(std::string_view name) const {
    const auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : &it->second;
  }
};

// Recursion is bounded by the reader's depth limit (kMaxXmlDepth).
void check(const Dtd& dtd, const Declared& declared, const Node& node, const std::string& path,
           std::vector<Problem>& problems) {
  const std::string name = tick(node.name);
  const Declared::Entry* entry = declared.find(node.name);
  const Model* model = entry ? entry->model : nullptr;
  // An undeclared element is reported but does not end the check: its attributes and children are
  // still examined below. A model of ANY matches none of these branches, so its content is
  // unrestricted while its children are still checked against their own declarations.
  if (!model) {
    problems.push_back({path, name + " isn't declared in the DTD"});
  } else if (std::holds_alternative<Model::Empty>(model->value)) {
    if (node.has_text || !node.children.empty()) problems.push_back({path, name + " should be empty"});
  } else if (std::holds_alternative<Model::Mixed>(model->value)) {
    for (const Node& child : node.children) {
      if (!entry->allowed.contains(child.name)) {
        problems.push_back({path, tick(child.name) + " isn't allowed in " + name});
      }
    }
  } else if (const auto* children = std::get_if<Model::Children>(&model->value)) {
    if (node.has_text) problems.push_back({path, name + " can't contain text"});
    std::vector<std::string_view> names;
    names.reserve(node.children.size());
    for (const Node& child : node.children) names.push_back(child.name);
    Matcher m{names};
    const std::vector<std::size_t> ends = m.ends(children->particle, 0);
    // This comes before the search because an abandoned match returns partial lists, which would
    // otherwise be reported as wrong content.
    if (m.over) {
      problems.push_back({path, name + " has content too complex to check against the DTD"});
    } else if (!std::binary_search(ends.begin(), ends.end(), names.size())) {
      std::string got;
      for (const std::string_view n : names) {
        if (!got.empty()) got += ", ";
        got += n;
      }
      if (got.empty()) got = "nothing";
      problems.push_back({path, name + " contains " + got + "; the DTD asks for " + show(children->particle)});
    }
  }
  if (const auto it = dtd.required.find(node.name); it != dtd.required.end()) {
    for (const std::string& attr : it->second) {
      if (std::find(node.attrs.begin(), node.attrs.end(), attr) == node.attrs.end()) {
        problems.push_back({path, name + " is missing the required attribute " + tick(attr)});
      }
    }
  }
  std::map<std::string_view, std::size_t> counts;
  for (const Node& child : node.children) {
    // Children are numbered from 1 separately for each name, so the children p, note, p of doc get
    // the paths doc/p[1], doc/note[1] and doc/p[2]. The root's own path is its bare name.
    const std::size_t k = ++counts[child.name];
    check(dtd, declared, child, path + "/" + child.name + "[" + std::to_string(k) + "]", problems);
  }
}

// Called while the reader still stands on the tag, because the attributes are asked from the
// reader and not from the token. The names are copied, so the finished tree owns its strings.
Node make_node(std::string_view name, const xml::Tokenizer& reader) {
  Node node;
  node.name = utf8::lossy(name);
  for (const xml::Attribute& a : reader.attributes()) node.attrs.push_back(utf8::lossy(a.name));
  return node;
}

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

// A reference in text that the reader takes as malformed: its message, else none.
std::optional<std::string> bad_reference(std::string_view text) {
  for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
    const std::size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos) return "`&` without `;`";
    const xml::Ref ref = xml::resolve_ref(text.substr(amp + 1, semi - amp - 1));
    if (ref.kind == xml::RefKind::malformed || ref.kind == xml::RefKind::bad_character) {
      return "bad reference `&" + utf8::lossy(text.substr(amp + 1, semi - amp - 1)) + ";`";
    }
  }
  return std::nullopt;
}

// Builds the tree with a stack of open elements: a start tag pushes a node, and an end tag pops it
// and moves it into its parent, complete with its children. An element closed with nothing left on
// the stack is the root and is returned at once.
std::expected<Node, std::string> read_tree(std::string_view text) {
  xml::Tokenizer reader(text, kMaxXmlDepth);
  std::vector<Node> open;
  for (;;) {
    auto token = reader.next();
    if (!token) return std::unexpected(token.error().display());
    switch (token->kind) {
      case xml::TokenKind::start_tag:
        open.push_back(make_node(token->name, reader));
        break;
      case xml::TokenKind::empty_tag: {
        Node node = make_node(token->name, reader);
        if (open.empty()) return node;
        open.back().children.push_back(std::move(node));
        break;
      }
      case xml::TokenKind::end_tag: {
        if (open.empty()) return std::unexpected(std::string("unbalanced end tag"));
        Node node = std::move(open.back());
        open.pop_back();
        if (open.empty()) return node;
        open.back().children.push_back(std::move(node));
        break;
      }
      case xml::TokenKind::text:
        if (auto bad = bad_reference(token->text)) return std::unexpected(std::move(*bad));
        // Indentation between elements does not count as text, or every formatted file would break
        // models that allow only elements. A reference does count, even one that stands for a
        // space, because the text is tested before references are resolved.
        if (!open.empty() && (!blank(token->text) || token->text.find('&') != std::string_view::npos)) {
          open.back().has_text = true;
        }
        break;
      case xml::TokenKind::cdata:
        // A CDATA section counts as text whatever it holds, even white space alone.
        if (!open.empty()) open.back().has_text = true;
        break;
      case xml::TokenKind::end:
        return std::unexpected(std::string("no root element"));
      default:
        break;
    }
  }
}

}  // namespace

// Names come in the order they are stored, and a name declared twice appears twice.
std::vector<std::string> Dtd::element_names() const {
  std::vector<std::string> out;
  out.reserve(elements.size());
  for (const auto& e : elements) out.push_back(e.first);
  return out;
}

// Each view is the inside of a declaration, without the "<!" and the closing ">", so its keyword
// comes first. The views point into text, which must outlive them.
std::vector<std::string_view> declarations(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find("<!", pos);
    if (open == std::string_view::npos) break;
    // Comments are skipped before quotes are looked at, so an apostrophe in one can't open a
    // quoted string and swallow the declarations behind it. An unclosed comment ends the scan,
    // keeping what was found before.
    if (text.substr(open, 4) == "<!--") {
      const std::size_t close = text.find("-->", open);
      if (close == std::string_view::npos) break;
      pos = close + 3;
      continue;
    }
    std::size_t at = open + 2;
    char quote = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        // Inside quotes a ">" is part of the value and must not end the declaration.
        quote = c;
      } else if (c == '>') {
        break;
      }
      ++at;
    }
    out.push_back(text.substr(open + 2, at - open - 2));
    if (at >= text.size()) break;
    pos = at + 1;
  }
  return out;
}

std::vector<std::string> tokens(std::string_view model) {
  std::vector<std::string> out;
  std::string current;
  std::size_t pos = 0;
  while (pos < model.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(model, pos);
    if (utf8::is_white_space(c) || is_model_punct(c)) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is cleared before the next word is
      // gathered. "(a, b)*" gives the tokens "(", "a", ",", "b", ")" and "*".
      current.clear();
      if (is_model_punct(c)) out.emplace_back(1, static_cast<char>(c));
      continue;
    }
    current.append(model.substr(at, pos - at));
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Tokens after the particle are not an error here; a caller that wants the whole list used must
// compare pos with its size, as read_model does.
std::expected<Cp, std::string> particle(const std::vector<std::string>& tokens, std::size_t& pos) {
  return read_particle(tokens, pos, 0);
}

// Writes a particle back in DTD notation with uniform spacing, so "(a,b*)" reads "(a, b*)" in a
// problem message.
std::string show(const Cp& cp) {
  // Depth is bounded by kMaxGroupDepth, which the reader enforced when it built the particle.
  if (const auto* name = std::get_if<Cp::Name>(&cp.value)) return name->name;
  const auto group = [](const std::vector<Cp>& items, std::string_view sep) {
    std::string out = "(";
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k > 0) out += sep;
      out += show(items[k]);
    }
    return out + ")";
  };
  if (const auto* seq = std::get_if<Cp::Seq>(&cp.value)) return group(seq->items, ", ");
  if (const auto* choice = std::get_if<Cp::Choice>(&cp.value)) return group(choice->items, " | ");
  const auto& rep = std::get<Cp::Rep>(cp.value);
  return show(*rep.inner) + rep.suffix;
}

std::expected<Dtd, std::string> parse(std::string_view raw) {
  if (raw.size() > kMaxText) {
    return std::unexpected("DTD text larger than " + std::to_string(kMaxText >> 20) + " MiB");
  }
  auto expanded = expand(raw);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  // Declarations are read from the expanded text because a reference may supply part of a content
  // model or whole declarations. The views die with that local string, so what goes into the Dtd
  // is copied.
  const std::string_view text = *expanded;
  Dtd dtd;
  for (const std::string_view body : declarations(text)) {
    if (body.size() >= 7 && starts_with(body, "ELEMENT")) {
      const auto [name, rest] = split_word(skip_space(body.substr(7)));
      auto model = read_model(utf8::trim_white_space(rest));
      if (!model) return std::unexpected("<!ELEMENT " + std::string(name) + ">: " + model.error());
      dtd.elements.emplace_back(std::string(name), std::move(*model));
    } else if (body.size() > 7 && starts_with(body, "ATTLIST")) {
      read_attlist(body.substr(7), dtd);
    }
  }
  // Text without a single element declaration, empty text included, is refused rather than giving
  // a DTD against which every element would be undeclared.
  if (dtd.elements.empty()) return std::unexpected(std::string("no element declarations"));
  return dtd;
}

std::vector<Problem> validate(const Dtd& dtd, std::string_view xml) {
  auto root = read_tree(xml);
  // XML that can't be read gives one problem with an empty path, since there is no tree to point
  // into. An empty result means no problem was found.
  if (!root) return {{"", "not well-formed XML: " + root.error()}};
  std::vector<Problem> problems;
  check(dtd, Declared(dtd), *root, root->name, problems);
  return problems;
}

}  // namespace qv::dtd
