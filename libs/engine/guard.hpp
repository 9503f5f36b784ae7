#pragma once
// The fatal-error guard's process-wide half: a terminate hook that logs every fault that escapes to
// std::terminate (an exception nobody caught, a throw out of a noexcept function, an exception on
// another thread) before the runtime's own report runs. The command guard inside Session::execute
// is the other half; both read a fault's text with panic_message.
//
// Process-wide state: the handler the hook replaced, written once under the install's once-flag
// before the hook is set and only read afterwards.
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace qv::guard {

// The log target of faults.
inline constexpr std::string_view kTarget = "quorvel_engine::guard";

// Installs the hook. Only the first call in the process has an effect; Session's constructor calls
// it. The hook logs, at error level under kTarget, "panic" + the fault's place (" at file:line",
// left out when the fault carries none) + ": " + panic_message, then calls the handler that was
// installed before it (the runtime's default report, then abort).
void install_panic_hook();

// The fault's text: what() of a std::exception, a thrown C string or std::string; "unknown panic"
// for any other payload and for no payload at all.
std::string panic_message(const std::exception_ptr& payload);

// Where the fault was raised, when it carries its place (an InternalFault).
std::optional<std::source_location> panic_location(const std::exception_ptr& payload);

// The hook's log message for a payload: "panic at file:line: text" or "panic: text".
std::string panic_record(const std::exception_ptr& payload);

}  // namespace qv::guard
