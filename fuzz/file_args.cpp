// The file commands' shared readers with any bytes: the lenient Base64 decoder and the encoder, the
// name of a file argument, the candidates of a packaged link, and the arguments of the commands that
// make, open from bytes, close, activate and serialize documents, run through the session. Decoding
// never fails and what the encoder writes decodes back; a link's candidates other than the link
// itself stay inside the package folder; a command gives a result or an error, an error leaves the
// open documents as they were, and every open document passes its own check.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/file/commands.hpp"
#include "engine/interchange/interchange.hpp"
#include "engine/session.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

void file_args_codec(std::string_view text) {
  const std::vector<std::uint8_t> decoded = cmd::file::base64_decode(text);
  if (decoded.size() > text.size() / 4 * 3 + 2) std::abort();
  const std::string encoded = cmd::file::base64_encode(decoded);
  if (encoded.size() != (decoded.size() + 2) / 3 * 4) std::abort();
  if (cmd::file::base64_decode(encoded) != decoded) std::abort();
  if (!utf8::valid(cmd::file::source_name(text))) std::abort();
}

void file_args_links(std::string_view link) {
  const auto candidates = cmd::interchange::packaged_link_candidates(link, std::filesystem::path("P"));
  if (link.size() > cmd::interchange::MAX_LINK_BYTES) {
    if (!candidates.empty()) std::abort();
    return;
  }
  if (candidates.empty() || candidates.front() != std::filesystem::path(link)) std::abort();
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    auto it = candidates[i].begin();
    if (it == candidates[i].end() || *it != "P") std::abort();
    for (++it; it != candidates[i].end(); ++it) {
      if (*it == ".." || *it == "." || it->native().find(':') != std::string::npos) std::abort();
    }
  }
}

struct FileArgsWorld {
  Session session;
  FileArgsWorld() { session.prefs.smart_text_reflow = false; }
  void reset() {
    session.docs.clear();
    session.active.reset();
    session.add_document(DocState(Document::new_(NewDocument{}), std::nullopt));
    session.command_log = CommandLog();
  }
};

void file_args_command(std::uint8_t pick, std::string_view text) {
  static FileArgsWorld world;
  auto params = json::parse(text);
  if (!params) return;
  // Nothing on disk is named: the paths and folders of the arguments are taken out.
  if (json::Object* o = params->if_object()) {
    o->erase("path");
    o->erase("dir");
    // A document of thousands of pages is correct but slow to make.
    if (const json::Value* p = o->find("pages"); p && p->as_u64().value_or(0) > 20) return;
  }
  constexpr std::string_view commands[] = {"file.new",      "file.presets",   "file.openBytes", "file.close",
                                           "file.activate", "file.serialize", "place.styles",   "file.saveACopy",
                                           "file.openIdml", "file.recovery.list"};
  const std::string_view name = commands[pick % std::size(commands)];
  world.reset();
  if (pick & 0x40) world.session.add_document(DocState(Document::new_(NewDocument{}), std::nullopt));
  std::vector<DocPtr> before;
  for (const DocState& d : world.session.docs) before.push_back(d.document);
  const auto active = world.session.active;
  const auto r = world.session.execute(name, *params);
  if (!r) {
    if (world.session.active != active || world.session.docs.size() != before.size()) std::abort();
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (world.session.docs[i].document != before[i]) std::abort();
    }
  }
  for (const DocState& d : world.session.docs) {
    if (!d.document->check()) std::abort();
  }
}

}  // namespace

QV_FUZZ_TARGET(file_args) {
  if (data.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  switch (data[0] % 3) {
    case 0:
      file_args_codec(text);
      break;
    case 1:
      file_args_links(text);
      break;
    default:
      file_args_command(static_cast<std::uint8_t>(data[0] / 3), text);
      break;
  }
}
