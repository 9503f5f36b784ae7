// Quitting over unsaved documents: each is asked about in tab order (save, don't save, cancel); only
// when all are answered are the documents closed and the window let go.
#include "engine/session.hpp"
#include "ui/app.hpp"

namespace qv::ui {

namespace {

json::Value index_args(std::size_t index) {
  json::Object args;
  args.insert_or_assign("index", static_cast<std::uint64_t>(index));
  return args;
}

}  // namespace

std::optional<DesignApp::DocumentRef> DesignApp::next_unapproved_document() const {
  if (!quit_flow.quit) return std::nullopt;
  const auto& docs = session().docs;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const DocState& d = docs[i];
    if (!d.dirty()) continue;
    auto it = quit_flow.quit->approved.find(d.uid);
    if (it != quit_flow.quit->approved.end() && it->second == d.revision) continue;
    return DocumentRef{i, d.uid};
  }
  return std::nullopt;
}

void DesignApp::cancel_quit() {
  if (!quit_flow.quit) return;
  const auto return_to = quit_flow.quit->return_to;
  quit_flow.quit.reset();
  if (return_to) {
    if (auto index = index_of_uid(*return_to)) (void)run("file.activate", index_args(*index));
  }
}

std::expected<json::Value, std::string> DesignApp::confirm_quit_document(std::uint64_t uid, bool discard) {
  if (!quit_flow.quit || !quit_flow.quit->asking || quit_flow.quit->asking_uid != uid) {
    return std::unexpected(std::string("Quit confirmation is no longer active"));
  }
  auto index = index_of_uid(uid);
  if (!index) {
    quit_flow.quit->asking = false;
    return json::Value();
  }
  if (discard) {
    quit_flow.quit->approved[uid] = session().docs[*index].revision;
    quit_flow.quit->asking = false;
    return json::Value();
  }
  if (auto r = run("file.activate", index_args(*index)); !r) {
    cancel_quit();
    return std::unexpected(r.error());
  }
  const JobsInHand in_hand(exports);  // whether the save left the document saved is read next
  if (auto r = run("app.save", json::Object()); !r) {
    cancel_quit();
    return std::unexpected(r.error());
  }
  // The in-app picker asks where to save: the question waits for its answer.
  if (saving_through_picker(uid)) return json::Value();
  index = index_of_uid(uid);
  if (!index || session().docs[*index].dirty()) {
    cancel_quit();
    return json::Value();
  }
  if (quit_flow.quit) {
    quit_flow.quit->approved[uid] = session().docs[*index].revision;
    quit_flow.quit->asking = false;
  }
  return json::Value();
}

std::expected<void, std::string> DesignApp::finish_confirmed_quit() {
  if (!quit_flow.quit || quit_flow.quit->asking || ui_state.dialog || next_unapproved_document()) return {};
  while (!session().docs.empty()) {
    const std::size_t before = session().docs.size();
    if (auto r = run("file.close", index_args(0)); !r) return std::unexpected(r.error());
    // A close that reports success but leaves the document would loop for ever.
    if (session().docs.size() >= before) return std::unexpected(std::string("a document did not close"));
  }
  quit_flow.quit.reset();
  return {};
}

}  // namespace qv::ui
