/*
 * Turns an exception pointer into one line of text and logs it when the process terminates. The
 * terminate hook builds its record from the fault's place and message, each read by rethrowing the
 * exception and catching it by type. It then passes control to the handler it replaced.
 */
#include "engine/guard.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/log.hpp"
#include "engine/fault.hpp"

namespace qv::guard {
namespace {

std::once_flag g_install;
std::atomic<std::terminate_handler> g_previous{nullptr};

void on_terminate() {
  // current_exception is the exception being handled when terminate was reached through an uncaught
  // throw, and null when something called std::terminate directly.
  log::error(kTarget, panic_record(std::current_exception()));
  if (const std::terminate_handler previous = g_previous.load()) previous();
  // Reached when there was no earlier handler or it returned; a terminate handler must not return.
  std::abort();
}

}  // namespace

void install_panic_hook() {
  std::call_once(g_install, [] { g_previous.store(std::set_terminate(on_terminate)); });
}

std::string panic_message(const std::exception_ptr& payload) {
  if (!payload) return "unknown panic";
  try {
    // Rethrowing is the way to learn the payload's type; every path is caught here.
    std::rethrow_exception(payload);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    // A thrown null pointer would be undefined behaviour as a std::string.
    return text ? std::string(text) : std::string("unknown panic");
  } catch (const std::string& text) {
    return text;
  } catch (...) {
    return "unknown panic";
  }
}

std::optional<std::source_location> panic_location(const std::exception_ptr& payload) {
  if (!payload) return std::nullopt;
  try {
    std::rethrow_exception(payload);
  } catch (const InternalFault& f) {
    return f.where();
  } catch (...) {
    return std::nullopt;
  }
}

std::string panic_record(const std::exception_ptr& payload) {
  std::string out = "panic";
  if (const auto where = panic_location(payload)) {
    out += " at ";
    out += where->file_name();
    out += ':';
    out += std::to_string(where->line());
  }
  out += ": ";
  out += panic_message(payload);
  return out;
}

}  // namespace qv::guard
