/*
 * Supplies, as one raw string, the JavaScript the script host evaluates before the companion's
 * script: a function expression that takes a `native` object of host functions and values,
 * installs timers, queueMicrotask, performance, console, pimbletHost and fetch on globalThis, and
 * returns deliver and settle for the host to call. Callbacks the host starts on its own all run
 * through one guard, which passes any throw or rejection to native.uncaught as text. Promise and
 * JSON.stringify are captured when the function runs, so a script that later replaces those
 * globals does not change the prelude.
 */
#include "core/script/script_prelude.h"

namespace pimblet::script {

// Delays are clamped by delayOf: "12.7" gives 12, -5, NaN or undefined give 0, and anything above
// 2147483647 gives that maximum; clearTimeout and clearInterval are one function and ignore ids
// that are not positive integers. invoke first walks its arguments iteratively, refusing with
// native.tooDeep once an object or array sits deeper than native.maxDepth (the arguments
// themselves count as depth 1), then sends {cmd, args} as JSON text, with undefined args sent as
// {}. settle waits on the value and reports its JSON, "null" when JSON.stringify gives undefined,
// or the message of the error.
const char* script_prelude() {
  // Everything the host hands over arrives through `native` as values: no text of the
  // core's is ever spliced into script.
  return R"JS((function (native) {
  "use strict";
  const PromiseType = Promise;
  const resolved = (value) => PromiseType.resolve(value);
  const rejected = (reason) => PromiseType.reject(reason);
  const stringify = JSON.stringify;

  const plain = (value) => {
    try {
      return String(value);
    } catch {
      return Object.prototype.toString.call(value);
    }
  };
  // As console shows a value: strings as they are, an Error as its message and stack, other
  // values as JSON where JSON can hold them.
  const describe = (value) => {
    if (typeof value === "string") return value;
    if (value instanceof Error) {
      const stack = typeof value.stack === "string" && value.stack !== "" ? "\n" + value.stack : "";
      return plain(value) + stack;
    }
    if (value !== null && typeof value === "object") {
      try {
        const json = stringify(value);
        if (json !== undefined) return json;
      } catch {
        // cyclic, a BigInt inside, a throwing toJSON: shown as String(value)
      }
    }
    return plain(value);
  };
  const messageOf = (error) => (error instanceof Error ? plain(error.message) : describe(error));

  const report = (error) => native.uncaught(describe(error));
  const isThenable = (value) =>
    value !== null && (typeof value === "object" || typeof value === "function") &&
    typeof value.then === "function";
  // Runs a function the host calls on its own (timer, event, microtask). Nobody else sees
  // its exception or the rejection of a promise it returns: both are logged.
  const guard = (fn, args) => {
    try {
      const result = Reflect.apply(fn, globalThis, args);
      if (isThenable(result)) result.then(undefined, report);
    } catch (error) {
      report(error);
    }
  };
  const needFunction = (fn, what) => {
    if (typeof fn !== "function") throw new TypeError(what + " needs a function");
  };

  // A missing, NaN or negative delay is 0.
  const delayOf = (ms) => {
    const n = Number(ms);
    return n > 0 ? Math.min(Math.floor(n), 2147483647) : 0;
  };
  const timer = (name, repeat) => (fn, ms, ...args) => {
    needFunction(fn, name);
    return native.addTimer(() => guard(fn, args), delayOf(ms), repeat);
  };
  const clearTimer = (id) => {
    const n = Number(id);
    if (Number.isInteger(n) && n > 0) native.clearTimer(n);
  };
  globalThis.setTimeout = timer("setTimeout", false);
  globalThis.setInterval = timer("setInterval", true);
  globalThis.clearTimeout = clearTimer;
  globalThis.clearInterval = clearTimer;
  globalThis.queueMicrotask = (fn) => {
    needFunction(fn, "queueMicrotask");
    resolved().then(() => guard(fn, []));
  };
  globalThis.performance = { now: () => native.now() };

  const write = (level) => (...args) => native.log(level, args.map(describe).join(" "));
  globalThis.console = {
    log: write(native.levels.info),
    info: write(native.levels.info),
    warn: write(native.levels.warn),
    error: write(native.levels.error),
    debug: write(native.levels.debug),
    trace: write(native.levels.trace),
  };

  // Arguments nested too deep are refused before JSON.stringify walks them. Iterative: the
  // values this guards against are too deep to recurse on.
  const nestsTooDeep = (args) => {
    const stack = [[args, 1]];
    while (stack.length > 0) {
      const [item, depth] = stack.pop();
      if (item === null || typeof item !== "object") continue;
      if (depth > native.maxDepth) return true;
      for (const child of Array.isArray(item) ? item : Object.values(item)) {
        stack.push([child, depth + 1]);
      }
    }
    return false;
  };
  const invoke = (cmd, args) => {
    let text;
    try {
      if (nestsTooDeep(args)) return rejected(native.tooDeep);
      text = stringify({ cmd, args: args === undefined ? {} : args });
    } catch (error) {
      return rejected(messageOf(error));
    }
    return native.invoke(text);
  };
  let eventHandler = null;
  const onEvent = (fn) => {
    if (fn !== null) needFunction(fn, "onEvent");
    eventHandler = fn;
  };
  globalThis.pimbletHost = Object.freeze({ label: native.label, invoke, onEvent });

  const response = (url, status, body) =>
    Object.freeze({
      ok: status >= 200 && status < 300,
      status,
      url,
      text: () => resolved().then(() => native.utf8(body)),
      json: () => resolved().then(() => JSON.parse(native.utf8(body))),
      arrayBuffer: () => resolved(body),
    });
  globalThis.fetch = (input) => {
    let url;
    try {
      url = plain(input);
    } catch (error) {
      return rejected(error);
    }
    return native.fetch(url).then((answer) => {
      if (typeof answer.refused === "string") throw new TypeError(answer.refused);
      return response(url, answer.status, answer.body);
    });
  };

  return {
    deliver(name, payload) {
      if (eventHandler !== null) guard(eventHandler, [name, payload]);
    },
    settle(value, done) {
      resolved(value).then(
        (result) => {
          let json;
          try {
            json = stringify(result);
          } catch (error) {
            done(false, messageOf(error));
            return;
          }
          done(true, json === undefined ? "null" : json);
        },
        (error) => done(false, messageOf(error)));
    },
  };
}))JS";
}

}  // namespace pimblet::script
