// The frame size dialog a frame tool's click opens: Enter makes the frame at its position and size;
// a size that is not above 0 keeps the dialog open with the error and makes nothing.
#include <gtest/gtest.h>

#include "engine/session.hpp"
#include "tools/params.hpp"
#include "ui/app.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui {
namespace frame_size_test {

TEST(FrameSizeDialog, EnterMakesTheFrame) {
  Session session;
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  DesignApp app(session, {});
  testing::Harness h;
  testing::DesignHost host{app};
  h.frame(host);
  const auto items = [&] { return session.active_doc()->document->spreads[0]->items.size(); };
  const std::size_t before = items();

  json::Object fields;
  fields.insert_or_assign("spread", tools::spread_json(SpreadRef::doc(0)));
  fields.insert_or_assign("shape", "ellipse");
  fields.insert_or_assign("content", "graphic");
  fields.insert_or_assign("x", 30.0);
  fields.insert_or_assign("y", 40.0);
  fields.insert_or_assign("width", "0");
  app.ui_state.dialog = Dialog::new_("frameSize", json::Value(fields));
  h.frame(host);
  h.key(Key::Enter);
  h.frame(host);
  ASSERT_TRUE(app.ui_state.dialog);
  EXPECT_NE(app.ui_state.dialog->field("status"), nullptr);
  EXPECT_EQ(items(), before);

  app.ui_state.dialog->set("width", "100");  // a field typed as text reads as a number
  app.ui_state.dialog->fields.erase("height");
  h.key(Key::Enter);
  h.frame(host);
  EXPECT_FALSE(app.ui_state.dialog);
  ASSERT_EQ(items(), before + 1);
  const Item& made = *session.active_doc()->document->spreads[0]->items.back();
  EXPECT_EQ(made.shape, Shape::oval);
  EXPECT_EQ(made.bounds(), (qv::Rect{30, 40, 130, 112}));
}

}  // namespace frame_size_test
}  // namespace qv::ui
