#pragma once
// A session over the program's registry with one document, for the tests of command families: run a
// command and get its compact result (the document checked after every success), or its refusal with
// the document, selection and history shown unchanged.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"

namespace qv::test {

class CommandTest : public ::testing::Test {
 protected:
  explicit CommandTest(Document document) { session_.add_document(DocState(std::move(document), std::nullopt)); }

  DocState& state() { return *session_.active_doc(); }
  const Document& doc() { return *state().document; }

  // The compact result, or the error's message. A command that succeeds leaves a sound document.
  std::string run(std::string_view name, std::string_view params = "{}") {
    auto r = session_.execute(name, js(params));
    if (!r) return r.error().message();
    const auto checked = doc().check();
    EXPECT_TRUE(checked) << name << " " << params << ": " << (checked ? "" : checked.error().message());
    return json::to_compact(*r).value();
  }

  // A refusal: its message, with the document, selection and history as they were.
  std::string refused(std::string_view name, std::string_view params = "{}") {
    const DocPtr before = state().document;
    const Selection selection = state().selection;
    const std::size_t steps = state().history.undo.size();
    auto r = session_.execute(name, js(params));
    EXPECT_FALSE(r) << name << " " << params;
    EXPECT_EQ(state().document, before) << name << " " << params;
    EXPECT_EQ(state().selection, selection) << name << " " << params;
    EXPECT_EQ(state().history.undo.size(), steps) << name << " " << params;
    return r ? std::string("succeeded") : r.error().message();
  }

  Session session_;
};

}  // namespace qv::test
