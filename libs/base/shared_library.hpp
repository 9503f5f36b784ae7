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
#include <expected>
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

namespace detail {
// Where plugin_path looks from now on, in place of the build's plugin folder: how a test runs the
// program as it would run with its plugins missing (a child process of its own, as a plugin once
// opened stays open). Process-wide and unguarded: call it before any thread asks for a plugin.
void set_plugin_dir(std::string dir);
}  // namespace detail

// The function `entry` of the tree's plugin `file`, opened from plugin_path(file), or why it cannot be
// had: a message naming the plugin, where it was looked for and what the dynamic linker said. A
// missing plugin is a part of the program missing (a program copied out of its build, a partial
// build), never a reason to answer another way, so callers pass the message on as their error. It is
// also written to the log, once per plugin: each caller keeps what this returns for the process.
template <class Function>
std::expected<Function*, std::string> open_plugin(const char* file, const char* entry);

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
  friend std::expected<void*, std::string> open_plugin_symbol(const char* file, const char* entry);
  void* symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

std::expected<void*, std::string> open_plugin_symbol(const char* file, const char* entry);

template <class Function>
std::expected<Function*, std::string> open_plugin(const char* file, const char* entry) {
  std::expected<void*, std::string> found = open_plugin_symbol(file, entry);
  if (!found) return std::unexpected(std::move(found.error()));
  return reinterpret_cast<Function*>(*found);
}

}  // namespace qv::shared_library
