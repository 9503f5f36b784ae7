#pragma once
// Reading the CLIPBOARD selection from another program with a deadline.
//
// The owner of a selection answers a request for its text when it gets to it: a program that hangs
// never does. GLFW's own read waits for that answer without end, and with it the frame loop and the
// control channel. This read asks on a small window of its own on the same connection, waits on the
// connection's file descriptor with poll, and gives up once the deadline has passed: the answer (and
// every step of an incremental transfer of a large text) must come within it.
#include <chrono>
#include <memory>
#include <string>

struct _XDisplay;

namespace qv::ui::detail {

// What a read of the selection came to.
enum class SelectionOutcome {
  Text,    // the owner answered with text (perhaps empty)
  Empty,   // no owner, or one that has no text to give
  GaveUp,  // the owner did not answer within the deadline
};

struct SelectionText {
  SelectionOutcome outcome = SelectionOutcome::Empty;
  std::string text;  // UTF-8, with Text
};

// Asks for UTF8_STRING first and for STRING (Latin-1) when the owner refuses it; the text comes as
// selection_text makes it, well-formed UTF-8 whatever the owner sent.
// Main thread only (the thread that pumps the connection's events): the events of its window that are
// left in the queue belong to no window GLFW knows, and GLFW passes over them.
class SelectionReader {
 public:
  explicit SelectionReader(_XDisplay* display);
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  SelectionText read(std::chrono::milliseconds deadline);
  // The window that owns the selection now, none (0) when no one does: a round trip.
  unsigned long owner() const;

 private:
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long clipboard_ = 0, utf8_ = 0, incr_ = 0, property_ = 0;
};

// A reader on GLFW's own connection; null when GLFW runs on no X server. After glfwInit.
std::unique_ptr<SelectionReader> glfw_selection_reader();

}  // namespace qv::ui::detail
