#pragma once
// A system library opened when it is first needed rather than when the program starts. Every library
// linked into a binary is loaded, relocated and initialised at each start, with everything it needs in
// turn: librsvg and poppler-glib bring two dozen libraries with them and cost a process that never
// draws an SVG drawing or a PDF page some ten milliseconds of CPU. The few functions a module calls
// are looked up once by name, with the type of the header's declaration, so a call through them is
// checked as a direct one would be.
//
// The tree's own plugins are opened the same way: each is the one door to a C++ library (lib2geom,
// libqpdf) whose classes cannot be looked up by name, built as a small shared object that the programs never
// link, and found by its path in the build's plugin folder (plugin_path).
//
// Opened libraries are process-wide and never closed (a drawing may still run on another thread while
// the process ends); a module keeps its library in a function-local static, whose initialisation the
// language makes thread-safe, so no lock is needed.
#include <string>

// A record of a library's functions is written from a list macro of X(member, function) entries, one
// per function: QV_LIBRARY_MEMBER declares the member as a pointer of the function's declared type,
// QV_LIBRARY_BIND binds it in `library` into the record `f`, as `f.ok = true LIST(QV_LIBRARY_BIND);`.
#define QV_LIBRARY_MEMBER(member, function) decltype(&::function) member = nullptr;
#define QV_LIBRARY_BIND(member, function) &&library.bind(f.member, #function)

namespace qv::shared_library {

// The path of the tree's plugin `file` (such as "libqv_geom2_door.so"), in the folder the build puts
// every plugin in.
std::string plugin_path(const char* file);

class Library {
 public:
  // Opens the library by its file name as the dynamic linker finds it (the soname, such as
  // "librsvg-2.so.2") or by its path (one with a '/'), resolving all of its symbols now.
  explicit Library(const char* soname);
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // What the dynamic linker said when the library or a function could not be found; empty otherwise.
  const std::string& error() const { return error_; }

  // Points `to` at the function `name` of the library or of the libraries it needs. False, with
  // `to` null and error() saying which, when there is no such function or the library is not loaded.
  template <class Function>
  bool bind(Function*& to, const char* name) {
    to = reinterpret_cast<Function*>(symbol(name));
    return to != nullptr;
  }

 private:
  void* symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace qv::shared_library
