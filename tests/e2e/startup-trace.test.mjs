// Start-up marks: with PIMBLET_STARTUP_TRACE the log gets each mark of the core and the
// companion page once, on one clock and in start-up order; without it, none.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  findWindow,
  logLines,
  makeHome,
  sleep,
  startApp,
  waitFor,
  windowGeometry,
} from "./harness.mjs";

const ORDER = [
  "core-main",
  "app-startup",
  "script-loading",
  "page-module",
  "page-settings-read",
  "page-character-loaded",
  "page-controller-started",
  "first-draw-list",
  "first-frame-painted",
];

const marksIn = (lines) =>
  lines.flatMap((line) =>
    [...line.matchAll(/startup mark (\S+) at ([\d.]+)/g)].map((m) => [m[1], Number(m[2])]),
  );

describe("start-up marks", () => {
  test("traced: every mark once, in start-up order, within the run", async () => {
    const home = makeHome();
    home.env.PIMBLET_STARTUP_TRACE = "1";
    const started = Date.now();
    const app = startApp(home);
    try {
      const marks = await waitFor("the page's marks and the first frame", () => {
        const found = marksIn(logLines(home));
        const names = found.map(([name]) => name);
        return names.includes("page-controller-started") && names.includes("first-frame-painted")
          ? found
          : null;
      });
      const names = marks.map(([name]) => name);
      assert.equal(new Set(names).size, names.length, `a mark repeated: ${names}`);
      const at = new Map(marks);
      for (let i = 1; i < ORDER.length; i++) {
        assert.ok(
          at.get(ORDER[i - 1]) <= at.get(ORDER[i]),
          `${ORDER[i - 1]} (${at.get(ORDER[i - 1])}) after ${ORDER[i]} (${at.get(ORDER[i])})`,
        );
      }
      for (const [name, when] of marks) {
        assert.ok(when >= started - 1000 && when <= Date.now() + 1000, `${name} at ${when}`);
      }
    } finally {
      await app.stop();
      home.remove();
    }
  });

  test("untraced: no marks and no debug lines", async () => {
    const home = makeHome();
    delete home.env.PIMBLET_STARTUP_TRACE;
    const app = startApp(home);
    try {
      await waitFor("the companion window mapped", async () => {
        const id = await findWindow("Pimblet");
        return id && (await windowGeometry(id)).mapped;
      });
      // Long enough for the page to have started and sent its marks when traced.
      await sleep(3000);
      const lines = logLines(home);
      assert.deepEqual(marksIn(lines), []);
      assert.deepEqual(
        lines.filter((line) => line.includes("[DEBUG]")),
        [],
      );
    } finally {
      await app.stop();
      home.remove();
    }
  });
});
