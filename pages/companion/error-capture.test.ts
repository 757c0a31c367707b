import { describe, expect, it } from "vitest";
import { recordingLogger } from "../shared/testing/recording-logger";
import { installErrorCapture } from "./error-capture";

// Node has EventTarget but not the browser's ErrorEvent; these carry the same fields.
function uncaught(fields: { message: string; filename: string; lineno: number; colno: number }) {
  return Object.assign(new Event("error"), fields);
}
function unhandled(reason: unknown) {
  return Object.assign(new Event("unhandledrejection"), { reason });
}

describe("installErrorCapture", () => {
  it("logs an uncaught error with its message and where it arose", () => {
    const target = new EventTarget();
    const logger = recordingLogger();
    installErrorCapture(target, logger);
    target.dispatchEvent(
      uncaught({
        message: "TypeError: x is null",
        filename: "pimblet://localhost/assets/index.js",
        lineno: 12,
        colno: 7,
      }),
    );
    expect(logger.lines).toEqual([
      {
        level: "error",
        message: "Uncaught error: TypeError: x is null",
        detail: "pimblet://localhost/assets/index.js:12:7",
      },
    ]);
  });

  it.each([new Error("fetch failed"), "no_windows", { code: 3 }])(
    "logs an unhandled rejection with its reason as detail: %s",
    (reason) => {
      const target = new EventTarget();
      const logger = recordingLogger();
      installErrorCapture(target, logger);
      target.dispatchEvent(unhandled(reason));
      expect(logger.lines).toEqual([
        { level: "error", message: "Unhandled promise rejection", detail: reason },
      ]);
    },
  );

  it("stops logging once uninstalled", () => {
    const target = new EventTarget();
    const logger = recordingLogger();
    const uninstall = installErrorCapture(target, logger);
    uninstall();
    target.dispatchEvent(uncaught({ message: "late", filename: "a.js", lineno: 1, colno: 1 }));
    target.dispatchEvent(unhandled("late"));
    expect(logger.lines).toEqual([]);
  });
});
