#pragma once
// The script host's own JavaScript: one function expression, evaluated before the
// companion's script and called with the host's native functions. It installs the
// globals the companion may use and returns what the host calls into: `deliver(name,
// payload)` for events and `settle(value, done)` for automation's Evaluate.
namespace pimblet::script {

const char* script_prelude();

}  // namespace pimblet::script
