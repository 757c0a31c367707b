// Large messages from a page never stall the main loop: while each goes in, a D-Bus call
// to the application every 25 ms (answered on the main loop) finds no gap over 250 ms.
// The one timed test of the suite, by design: a stall is a time.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";

import { ROOT, makeHome, startDriver, waitFor } from "./harness.mjs";

const GAP_LIMIT_MS = 250;
const now = () => Number(process.hrtime.bigint()) / 1e6; // CLOCK_MONOTONIC, as the probe's

/** bus-ping.py: the times, in ms, at which the application answered. */
function startPing(env) {
  const child = spawn(
    "/usr/bin/python3",
    [join(ROOT, "tests/e2e/bus-ping.py"), "com.pimblet.app", "/com/pimblet/app"],
    { env, stdio: ["ignore", "pipe", "inherit"] },
  );
  const answers = [];
  const errors = [];
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (line.startsWith("error")) errors.push(line);
    else answers.push(Number(line));
  });
  const exited = new Promise((r) => child.on("exit", r));
  return {
    answers,
    errors,
    async stop() {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

/** The longest stretch without an answer from `from` to the first answer after `to`. */
function longestGap(answers, from, to) {
  let last = from;
  let longest = 0;
  for (const t of answers) {
    if (t <= from) continue;
    longest = Math.max(longest, t - last);
    last = t;
    if (t > to) return longest;
  }
  return Infinity;
}

// Page-side helpers: strings are made in the page, so only the message crosses to the core.
const PAGE = `
  const post = (cmd, a) => window.webkit.messageHandlers.pimblet.postMessage({ cmd, args: a })
    .then((reply) => ({ value: JSON.parse(reply) }), (error) => ({ error: error.message }));
  // base64 of a PNG signature and a zero byte, then zero bytes: sniffs as PNG.
  const png = (bytes) => "data:image/png;base64,iVBORw0KGgoA" + "A".repeat(Math.ceil(bytes / 3) * 4);
  const MB = 1024 * 1024;
  const manifest = (extra) => JSON.stringify({ id: "probe", name: "Probe", extra });
`;

const INPUTS = [
  {
    name: "save_download of 15 MB (saved)",
    script: `return post("save_download", { fileName: "probe.png", dataBase64: png(15 * MB) });`,
    check: (reply) => assert.match(reply.value ?? reply.error, /probe\.png$/),
  },
  {
    name: "save_download of 50 MB (refused)",
    script: `return post("save_download", { fileName: "big.png", dataBase64: png(50 * MB) });`,
    check: (reply) => assert.equal(reply.error, "A download may be at most 16 MB."),
  },
  {
    name: "save_user_avatar with 7 pictures of 7.5 MB",
    script: `
      const slots = ["idle", "walk", "happy", "surprised", "wave", "drink", "sleep"];
      return post("save_user_avatar", {
        id: "probe",
        manifest: manifest(""),
        images: slots.map((slot) => ({ slot, extension: "png", data: png(7.5 * MB) })),
      });`,
  },
  {
    name: "save_user_avatar with a 20 MB character.json",
    script: `
      return post("save_user_avatar", {
        id: "probe-manifest",
        manifest: manifest("x".repeat(20 * MB)),
        images: [{ slot: "idle", extension: "png", data: png(1000) }],
      });`,
  },
  {
    name: "save_user_avatar with a 50 MB picture",
    script: `
      return post("save_user_avatar", {
        id: "probe-huge",
        manifest: manifest(""),
        images: [{ slot: "idle", extension: "png", data: png(50 * MB) }],
      });`,
  },
  {
    name: "a message of 84 MB (refused in the page)",
    script: `return post("log|log", { level: 4, message: "\u20ac".repeat(28_000_000) });`,
    check: (reply) =>
      assert.equal(reply.error, "a command message may be at most 80 MB; this one is 80.1 MB"),
  },
  {
    // The form a long message crosses in, posted straight in parts small enough for the
    // page's check: the core refuses it at the part that passes the cap.
    name: "84 MB in parts (refused by the core)",
    script: `
      const text = "x".repeat(200_000);
      const count = 420;
      for (let index = 0; index < count; index++) {
        const sent = await window.webkit.messageHandlers.pimblet
          .postMessage({ part: { id: 1, index, count }, text })
          .then((value) => ({ value }), (error) => ({ error: error.message }));
        if (sent.error) return { ...sent, index };
      }
      return { value: "accepted" };`,
    check: (reply) => {
      assert.equal(reply.error, "a command message may be at most 80 MB");
      assert.equal(reply.index, 419);
    },
  },
];

describe("the main loop under large messages", () => {
  let home;
  let driver;
  let ping;
  const gaps = [];

  before(async () => {
    home = makeHome();
    // save_download writes into the Downloads folder of this home.
    home.env.HOME = join(home.base, "home");
    mkdirSync(home.env.HOME, { recursive: true });
    // Large messages cross the web channel: the settings page sends them (the companion's
    // script runs on the main loop itself, where a page's strings would be made).
    driver = await startDriver(home, [], { settings: true });
    await driver.useSettingsPage();
    ping = startPing(home.env);
    await waitFor("the application's answers on the bus", () => ping.answers.length >= 10);
  });
  after(async () => {
    await ping?.stop();
    await driver?.quit();
    home.remove();
    if (gaps.length > 0) {
      console.log("longest gap without a main-loop answer, per input:");
      for (const [name, gap] of gaps) console.log(`  ${gap.toFixed(0).padStart(5)} ms  ${name}`);
    }
  });

  for (const input of INPUTS) {
    test(`answers every 25 ms while taking ${input.name}`, async () => {
      const from = now();
      const reply = await driver.evaluate(PAGE + input.script);
      const to = now();
      await waitFor("an answer after the reply", () => ping.answers.at(-1) > to);
      const gap = longestGap(ping.answers, from, to);
      gaps.push([input.name, gap]);
      assert.deepEqual(ping.errors, []);
      assert.ok(reply && ("value" in reply || "error" in reply), JSON.stringify(reply));
      input.check?.(reply);
      assert.ok(gap <= GAP_LIMIT_MS, `the main loop stood still for ${gap.toFixed(0)} ms`);
    });
  }
});
