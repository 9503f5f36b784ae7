// The DTD reader, the check of XML against a DTD and the XML import with any bytes. The input is a
// DTD text and an XML text separated by the first NUL byte (all DTD when there is none). A DTD reads
// or gives a message; one that reads declares an element and checks any XML to a list of problems
// each carrying a message. The XML is then imported into a document with one frame tagged "a": the
// command answers or refuses as invalid parameters, and a refusal leaves the document as it was.
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine/xml/dtd.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(xml_structure) {
  using namespace qv;
  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t nul = all.find('\0');
  const std::string_view dtd_text = all.substr(0, nul);
  const std::string_view xml = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);

  const auto dtd = dtd::parse(dtd_text);
  if (!dtd) {
    if (dtd.error().empty()) std::abort();
  } else {
    if (dtd->elements.empty()) std::abort();
    for (const dtd::Problem& p : dtd::validate(*dtd, xml)) {
      if (p.message.empty()) std::abort();
    }
  }

  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Item frame = compose::test::frame_item(10, 1, {0, 0, 100, 100});
  frame.xml_tag = "a";
  compose::test::add_story(doc, compose::test::story_of(1, "old", {10}));
  doc.spreads.push_back(share(compose::test::spread_of(1, {std::move(frame)})));
  Session s;
  s.add_document(DocState(doc, std::nullopt));
  json::Object params;
  params.insert_or_assign("text", json::Value(std::string(xml)));
  const auto r = s.execute("file.importXml", json::Value(std::move(params)));
  if (!r) {
    if (r.error().kind != EngineError::Kind::BadParams) std::abort();
    const Story* story = s.active_doc()->document->story(StoryId{1});
    if (!story || std::string_view(story->text) != "old" || story->rev != doc.story(StoryId{1})->rev) std::abort();
  }
}
