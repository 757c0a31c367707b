// Waking from suspend, with a private system bus standing in for the real one: the test
// owns logind's name and says PrepareForSleep(true), then (false). The page's wall clock
// is moved 3 h ahead first, as a suspend leaves it, so every enabled reminder is overdue:
// each must be delivered once. A stranger saying the same is not heard.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";

import { ROOT, findWindow, makeHome, sleep, startDriver, waitFor } from "./harness.mjs";

const HOUR = 3_600_000;
const LOGIND = "org.freedesktop.login1";

// A system-type bus where the test may take logind's name and anyone may send signals.
const BUS_CONFIG = (socket) => `<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="${LOGIND}"/>
    <allow send_destination="*"/>
    <allow send_type="signal"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
`;

/** A line-driven peer (tests/e2e/bus-peer.py); `say` resolves once it has sent. */
async function startPeer(address, args = []) {
  // The system interpreter, which has PyGObject (python3-gi).
  const child = spawn("/usr/bin/python3", [join(ROOT, "tests/e2e/bus-peer.py"), address, ...args], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const next = () => new Promise((resolveLine) => waiting.push(resolveLine));
  assert.equal(await next(), "ready");
  return {
    async say(command) {
      const sent = next();
      child.stdin.write(`${command}\n`);
      assert.equal(await sent, "sent");
    },
    stop: () => child.kill("SIGTERM"),
  };
}

async function enabledReminders(home) {
  const { default: Database } = await import("better-sqlite3");
  const db = new Database(join(home.configDir, "companion.db"), { readonly: true });
  try {
    return db
      .prepare(
        "SELECT id, message, next_trigger, last_triggered, interval_minutes FROM reminders WHERE enabled = 1 ORDER BY id",
      )
      .all();
  } finally {
    db.close();
  }
}

describe("resume from suspend", () => {
  let home;
  let bus;
  let logind;
  let stranger;
  let driver;
  const counts = () => driver.evaluate("return window.__resume;");

  before(async () => {
    home = makeHome();
    const socket = join(home.base, "system_bus_socket");
    const config = join(home.base, "system-bus.conf");
    writeFileSync(config, BUS_CONFIG(socket));
    bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    const address = await new Promise((resolveAddress) =>
      createInterface({ input: bus.stdout }).once("line", resolveAddress),
    );
    logind = await startPeer(address, ["--own", LOGIND]);
    stranger = await startPeer(address);
    home.env.DBUS_SYSTEM_BUS_ADDRESS = address;

    driver = await startDriver(home);
    await waitFor("the companion window", () => findWindow("Pimblet", home.env));
    // Saved state has loaded once the page listens for schedule edits.
    await waitFor("the schedules loaded", () =>
      driver.evaluate(`return window.__pimblet.listeners.has("schedule-changed");`),
    );
    // Counts resume notices as the page receives them, and each bubble as it opens.
    await driver.evaluate(`
      const seen = (window.__resume = { notices: 0, bubbles: [] });
      const listeners = window.__pimblet.listeners;
      if (!listeners.has("system:resumed")) listeners.set("system:resumed", new Set());
      listeners.get("system:resumed").add(() => seen.notices++);
      const proto = Object.getPrototypeOf(window.webkit.messageHandlers.pimblet);
      const post = proto.postMessage;
      let open = null;
      proto.postMessage = function (message) {
        if (message && message.cmd === "window|draw_characters") {
          const text = (message.args.bubble && message.args.bubble.text) || null;
          if (text && text !== open) seen.bubbles.push(text);
          open = text;
        }
        return post.call(this, message);
      };
      return true;`);
  });
  after(async () => {
    await driver?.quit();
    logind?.stop();
    stranger?.stop();
    bus?.kill("SIGTERM");
    home?.remove();
  });

  test("logind's wake-up makes the page deliver each overdue reminder once", async () => {
    const reminders = await enabledReminders(home);
    assert.ok(reminders.length >= 2, JSON.stringify(reminders));
    // The wall clock runs 3 h ahead of the monotonic one, as after a suspend.
    const woke = await driver.evaluate(
      `const real = Date.now.bind(Date);
       Date.now = () => real() + args[0];
       return Date.now();`,
      3 * HOUR,
    );
    await logind.say("broadcast true");
    await logind.say("broadcast false");

    await waitFor("one resume notice", async () => (await counts()).notices === 1);
    const delivered = await waitFor(
      "every overdue reminder delivered",
      async () => {
        const rows = await enabledReminders(home);
        return rows.every((r) => r.last_triggered !== null && r.last_triggered >= woke) && rows;
      },
      { timeout: 20000 },
    );
    for (const row of delivered) {
      // Once: the next time is one interval after the delivery, not a catch-up series.
      assert.equal(row.next_trigger, row.last_triggered + row.interval_minutes * 60_000, row.id);
    }
    const messages = reminders.map((r) => r.message);
    await waitFor(
      "every bubble shown",
      async () => {
        const { bubbles } = await counts();
        return messages.every((m) => bubbles.some((b) => b.includes(m)));
      },
      { timeout: 60000, interval: 500 },
    );
    await sleep(3000);
    const { notices, bubbles } = await counts();
    assert.equal(notices, 1, "going to sleep is no resume");
    for (const message of messages) {
      assert.equal(bubbles.filter((b) => b.includes(message)).length, 1, message);
    }
  });

  test("a stranger's PrepareForSleep is not heard, broadcast or sent straight to the app", async () => {
    const before = (await counts()).notices;
    await stranger.say("broadcast false");
    await stranger.say("unicast false");
    // logind's own notice after them arrives, so theirs had every chance to.
    await logind.say("broadcast false");
    await waitFor("logind's notice", async () => (await counts()).notices > before);
    await sleep(1000);
    assert.equal((await counts()).notices, before + 1);
  });
});
