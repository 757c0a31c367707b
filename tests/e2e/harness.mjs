// Drives the real executable under the X server and session bus of the test run
// (xvfb-run -a dbus-run-session). Every app gets its own temporary XDG folders.
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

export const ROOT = resolve(import.meta.dirname, "../..");
export const BINARY = process.env.PIMBLET_BINARY ?? join(ROOT, "build", "pimblet");

const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, probe, { timeout = 15000, interval = 200 } = {}) {
  const deadline = Date.now() + timeout;
  const unanswered = Symbol("unanswered");
  let last;
  while (Date.now() < deadline) {
    // A check that never answers (a lost bus reply) ends the wait at its deadline too.
    let timer;
    const late = new Promise(
      (r) => (timer = setTimeout(() => r(unanswered), deadline - Date.now())),
    );
    try {
      const answer = await Promise.race([probe(), late]);
      if (answer === unanswered) {
        last = new Error("the last check did not answer");
        break;
      }
      last = answer;
      if (last) return last;
    } catch (error) {
      last = error;
    } finally {
      clearTimeout(timer);
    }
    await sleep(interval);
  }
  throw new Error(
    `timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`,
  );
}

export function makeHome() {
  const base = mkdtempSync(join(tmpdir(), "pimblet-e2e-"));
  return {
    base,
    env: {
      ...process.env,
      XDG_DATA_HOME: join(base, "data"),
      XDG_CONFIG_HOME: join(base, "config"),
    },
    appData: join(base, "data", "com.pimblet.app"),
    configDir: join(base, "config", "com.pimblet.app"),
    remove: () => rmSync(base, { recursive: true, force: true }),
  };
}

/**
 * The X server's input idle time starts afresh, as when a user starts the program: the
 * whole suite shares one X server, and a companion that finds the user away holds its
 * reminders back until they return.
 */
export function userAtComputer(env = process.env) {
  spawn("xset", ["s", "reset"], { env, stdio: "ignore" }).on("error", () => undefined);
}

/**
 * For a probe that waits minutes for a reminder: the user stays at the computer meanwhile
 * (the X server's idle time is reset at most every 10 s), since pages driven through
 * WebDriver or the automation bus make no X input.
 */
export function userStaysAtComputer(env = process.env) {
  let last = 0;
  return () => {
    if (Date.now() - last < 10_000) return;
    last = Date.now();
    userAtComputer(env);
  };
}

export function startApp(home, args = []) {
  userAtComputer(home.env);
  const child = spawn(BINARY, args, { env: home.env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
  return {
    child,
    exited,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

/**
 * Runs the app once so it creates and seeds its database, stops it, then hands the
 * database to `change` for the next start.
 */
/** A reminder's schedule columns, read from the companion database while the app runs. */
export async function reminderSchedule(home, id) {
  const { default: Database } = await import("better-sqlite3");
  const db = new Database(join(home.configDir, "companion.db"), { readonly: true });
  try {
    return db
      .prepare("SELECT next_trigger, last_triggered, interval_minutes FROM reminders WHERE id = ?")
      .get(id);
  } finally {
    db.close();
  }
}

export async function changeDatabase(home, change) {
  const { default: Database } = await import("better-sqlite3");
  const file = join(home.configDir, "companion.db");
  const app = startApp(home);
  await waitFor(
    "the seeded database",
    () => {
      try {
        const db = new Database(file, { readonly: true, fileMustExist: true });
        try {
          return db.prepare("SELECT COUNT(*) AS n FROM reminders").get().n === 4;
        } finally {
          db.close();
        }
      } catch {
        return false;
      }
    },
    // A first start creates the database and loads a web engine: slow on a loaded machine.
    { timeout: 60000 },
  );
  await app.stop();
  const db = new Database(file);
  try {
    change(db);
  } finally {
    db.close();
  }
}

/** Stores `settings` for the app's next start. */
export function storeSettings(home, settings) {
  return changeDatabase(home, (db) =>
    db
      .prepare(
        "INSERT INTO settings (key, value) VALUES ('settings', ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
      )
      .run(JSON.stringify(settings)),
  );
}

/**
 * A version endpoint on 127.0.0.1 answering {"version": version}; hand `flag` to the app
 * so its update check asks here instead of the maker's site.
 */
export async function startVersionServer(version = "1.3.7") {
  const requests = [];
  const server = createHttpServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ version }));
  });
  await new Promise((resolveListen) => server.listen(0, "127.0.0.1", resolveListen));
  const url = `http://127.0.0.1:${server.address().port}/pimblet?version`;
  return {
    url,
    flag: `--update-endpoint=${url}`,
    requests,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolveClose) => server.close(resolveClose));
    },
  };
}

/** An X11 system tray (the tray icon's fallback host) for the life of a test. */
export async function startSystemTray() {
  const tray = spawn(
    "trayer",
    ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100"],
    {
      stdio: "ignore",
    },
  );
  await sleep(500);
  return { stop: () => tray.kill("SIGTERM") };
}

/** The log file's lines. */
export function logLines(home) {
  let text;
  try {
    text = readFileSync(join(home.appData, "logs", "Pimblet.log"), "utf8");
  } catch {
    return [];
  }
  return text.split("\n").filter(Boolean);
}

// --- X11 ------------------------------------------------------------------------------

export async function findWindow(title, env = process.env) {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], {
      env,
    });
    const ids = stdout.trim().split(/\s+/).filter(Boolean);
    return ids[0] ?? null;
  } catch {
    return null; // xdotool exits 1 when nothing matches
  }
}

export async function windowGeometry(id, env = process.env) {
  const { stdout } = await run("xwininfo", ["-id", id], { env });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  return {
    x: num("Absolute upper-left X"),
    y: num("Absolute upper-left Y"),
    width: num("Width"),
    height: num("Height"),
    mapped: /Map State:\s+IsViewable/.test(stdout),
  };
}

/** Runs xdotool with the given arguments. */
export async function xdotool(args, env = process.env) {
  const { stdout } = await run("xdotool", args, { env });
  return stdout.trim();
}

/** A property of the root window as xprop prints it. */
export async function rootProperty(name) {
  const { stdout } = await run("xprop", ["-root", name]);
  return stdout;
}

/** Starts `command` on the test display; returns the child and a stop that awaits its exit. */
export function startProgram(command, args) {
  const child = spawn(command, args, { stdio: "ignore" });
  const exited = new Promise((r) => child.on("exit", r));
  return {
    child,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

/** Starts openbox, an EWMH window manager, and waits until it announces itself. */
export async function startOpenbox() {
  const openbox = startProgram("openbox", ["--sm-disable"]);
  // Ready once its check window exists and names itself, as EWMH clients verify it.
  await waitFor("openbox", async () => {
    const check = /window id # (0x[0-9a-f]+)/.exec(await rootProperty("_NET_SUPPORTING_WM_CHECK"));
    if (!check) return false;
    const own = await windowProperty(check[1], "_NET_SUPPORTING_WM_CHECK").catch(() => "");
    return own.includes(check[1]);
  });
  return openbox;
}

/**
 * Activates the window through the window manager. Openbox drops map requests that
 * arrive while it is still starting, so the window is mapped again until it shows.
 */
export async function activateWindow(id) {
  await waitFor("the window to be active", async () => {
    await xdotool(["windowmap", id]);
    await xdotool(["windowactivate", id]).catch(() => undefined);
    return (await rootProperty("_NET_ACTIVE_WINDOW")).includes(`0x${Number(id).toString(16)}`);
  });
}

/**
 * Whether a pointer at (x, y) falls through to the root window. The X server picks the
 * window under the pointer by input shape, so a click-through area reports the root.
 */
export async function pointerReachesRoot(x, y, env = process.env) {
  await xdotool(["mousemove", String(x), String(y)], env);
  const out = await xdotool(["getmouselocation", "--shell"], env);
  const under = Number(/WINDOW=(\d+)/.exec(out)?.[1]);
  const { stdout } = await run("xwininfo", ["-root"], { env });
  const root = Number(/Window id: (0x[0-9a-f]+)/.exec(stdout)?.[1]);
  return under === root;
}

export async function windowProperty(id, name) {
  const { stdout } = await run("xprop", ["-id", id, name]);
  return stdout.trim();
}

export async function screenshot(file, geometry) {
  const args = ["-window", "root"];
  if (geometry)
    args.push("-crop", `${geometry.width}x${geometry.height}+${geometry.x}+${geometry.y}`);
  await run("import", [...args, file]);
  return file;
}

// --- WebDriver ------------------------------------------------------------------------

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

async function startWebDriver(home, extraArgs = []) {
  const port = await freePort();
  userAtComputer(home.env);
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: home.env, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const request = async (method, path, body) => {
    const res = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.value && json.value.error)
      throw new Error(`${json.value.error}: ${json.value.message}`);
    return json.value;
  };
  await waitFor("WebKitWebDriver", () => fetch(base + "/status").then((r) => r.ok));
  const session = await request("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: BINARY, args: ["--automation", ...extraArgs] },
      },
    },
  });
  const sid = session.sessionId;
  const api = {
    request: (method, path, body) => request(method, `/session/${sid}${path}`, body),
    /** Runs `body` (which may await, and sees its arguments as `args`) in the page. */
    async evaluate(body, ...args) {
      const script = `const done = arguments[arguments.length - 1];
        (async (args) => { ${body} })(Array.from(arguments).slice(0, -1))
          .then((value) => done({ value }), (error) => done({ error: String(error && error.message !== undefined ? error.message : error) }));`;
      const out = await api.request("POST", "/execute/async", { script, args });
      if (out && "error" in out) throw new Error(out.error);
      return out?.value;
    },
    /** Calls a core command from the page; resolves {value} or {error: string}. */
    async invoke(cmd, args = {}) {
      return api.evaluate(
        `try {
           const reply = await window.webkit.messageHandlers.pimblet.postMessage({ cmd: args[0], args: args[1] });
           return { value: JSON.parse(reply) };
         } catch (e) {
           return { error: e.message };
         }`,
        cmd,
        args,
      );
    },
    async quit() {
      try {
        await request("DELETE", `/session/${sid}`);
      } catch {
        // the session may already be gone with its windows
      }
      driver.kill("SIGTERM");
      // The next test's app must not find this one still running and hand over to it.
      const gone = async () => {
        try {
          await run("pgrep", ["-f", `^${BINARY} --automation`]);
          return false;
        } catch {
          return true; // pgrep exits 1 when nothing matches
        }
      };
      try {
        await waitFor("the driven app to end", gone, { timeout: 5000 });
      } catch {
        await run("pkill", ["-KILL", "-f", `^${BINARY} --automation`]).catch(() => undefined);
        await waitFor("the driven app to end", gone, { timeout: 5000 });
      }
    },
  };
  return api;
}

const COMPANION_SHIM = `
  if (!globalThis.webkit) {
    const real = globalThis.pimbletHost;
    const proto = {
      postMessage(message) {
        return real.invoke(message.cmd, message.args ?? {}).then(
          (value) => JSON.stringify(value === undefined ? null : value),
          (error) => { throw new Error(typeof error === "string" ? error : String(error)); });
      },
    };
    const handler = Object.create(proto);
    globalThis.webkit = { messageHandlers: { pimblet: handler } };
    globalThis.pimbletHost = Object.freeze({
      label: real.label,
      onEvent: (fn) => real.onEvent(fn),
      invoke: (cmd, args) =>
        globalThis.webkit.messageHandlers.pimblet.postMessage({ cmd, args: args ?? {} }).then(
          (text) => JSON.parse(text),
          (error) => { throw error.message; }),
    });
  }
  return true;`;

/**
 * Starts the app with `--automation` and drives it. The companion runs as a script in
 * the core: `evaluate` and `invoke` reach it over the session bus (the core's automation
 * object), and `events` records every event it receives. With `{ settings: true }` the
 * app is started by WebKitWebDriver instead, whose first browsing context is the settings
 * window: `useSettings()` sends `evaluate`, `invoke` and `request` to that page until
 * `useCompanion()`.
 */
export async function startDriver(home, extraArgs = [], { settings = false } = {}) {
  let web = null;
  let app = null;
  if (settings) {
    web = await startWebDriver(home, extraArgs);
  } else {
    app = startApp(home, ["--automation", ...extraArgs]);
  }
  const bus = startAutomationBus(home.env);
  const companion = {
    async evaluate(body, ...args) {
      // The bodies were written for a page: `window` is the script's global object there.
      const script = `(async () => { const window = globalThis; const args = ${JSON.stringify(args)};
        ${body}
      })()`;
      const text = await bus.call("Evaluate", [script]);
      return text === "" || text === undefined ? undefined : JSON.parse(text);
    },
    async invoke(cmd, args = {}) {
      try {
        return { value: JSON.parse(await bus.call("Command", [cmd, JSON.stringify(args)])) };
      } catch (error) {
        return { error: error.message };
      }
    },
  };
  try {
    await waitFor(
      "the companion's automation object",
      // The host object is there before the script runs; its listeners once it has started.
      () =>
        companion.evaluate(
          "return typeof pimbletHost === 'object' && globalThis.__pimblet?.listeners?.size > 0;",
        ),
      { timeout: 30000, interval: 250 },
    );
  } catch (error) {
    bus.stop();
    await app?.stop();
    await web?.quit();
    throw error;
  }
  // The tests were written against the companion as a web page; this gives its script the
  // page's command channel shape, through which the script's own calls go too, so a test
  // can watch them by wrapping the handler's prototype as it did in the page.
  await companion.evaluate(COMPANION_SHIM);
  let target = "companion";
  const api = {
    app,
    events: bus.events,
    request: (method, path, body) => {
      if (!web)
        throw new Error("this driver has no settings page: start it with { settings: true }");
      return web.request(method, path, body);
    },
    useSettings: () => (target = "settings"),
    /** Sends later calls to the newest settings window's page, once it has loaded. */
    async useSettingsPage() {
      const handles = await waitFor("the settings page", async () => {
        const h = await api.request("GET", "/window/handles");
        return h.length >= 1 && h;
      });
      target = "settings";
      await api.request("POST", "/window", { handle: handles[handles.length - 1] });
      await waitFor("the settings page loaded", async () =>
        (await api.request("GET", "/url")).endsWith("settings.html"),
      );
    },
    useCompanion: () => (target = "companion"),
    evaluate: (body, ...args) =>
      target === "settings" ? web.evaluate(body, ...args) : companion.evaluate(body, ...args),
    invoke: (cmd, args = {}) =>
      target === "settings" ? web.invoke(cmd, args) : companion.invoke(cmd, args),
    /** Resolves with the first event named `name` (after `since`, an index into events). */
    waitForEvent: (name, { since = 0, match = () => true, timeout = 15000 } = {}) =>
      waitFor(
        `the event ${name}`,
        () => bus.events.slice(since).find((e) => e.name === name && match(e.payload)),
        { timeout },
      ),
    async quit() {
      bus.stop();
      if (web) await web.quit();
      if (app) await app.stop();
    },
  };
  return api;
}

function startAutomationBus(env) {
  const child = spawn(
    "/usr/bin/python3",
    [join(import.meta.dirname, "automation-bus.py"), "com.pimblet.app"],
    {
      env,
      stdio: ["pipe", "pipe", "inherit"],
    },
  );
  const pending = new Map();
  const events = [];
  let next = 1;
  let buffer = "";
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    for (let end = buffer.indexOf("\n"); end >= 0; end = buffer.indexOf("\n")) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      const message = JSON.parse(line);
      if ("event" in message) {
        events.push({ name: message.event, payload: JSON.parse(message.payload) });
        continue;
      }
      const waiter = pending.get(message.id);
      pending.delete(message.id);
      if ("error" in message) waiter?.reject(new Error(message.error));
      else waiter?.resolve(message.value);
    }
  });
  let ended = null;
  child.on("exit", (code, signal) => {
    ended = new Error(`the automation bus client ended (${signal ?? code})`);
    for (const waiter of pending.values()) waiter.reject(ended);
    pending.clear();
  });
  return {
    events,
    call(method, args) {
      if (ended) return Promise.reject(ended);
      const id = next++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        child.stdin.write(JSON.stringify({ id, method, args }) + "\n");
      });
    },
    stop() {
      child.stdin.end();
      child.kill("SIGTERM");
    },
  };
}

// --- a second X server with two monitors side by side ----------------------------------

const DUMMY_CONFIG = `Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "960x1080" 86.00 960 1024 1120 1280 1080 1083 1093 1120 -hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1920 1080
  EndSubSection
EndSection
`;

/**
 * Xvfb cannot split its screen into RandR monitors that GTK sees, so this starts Xorg
 * with the dummy driver and two 960x1080 outputs: DUMMY0 (primary) at 0,0 and DUMMY1
 * at 960,0. Returns the display name for the app's environment.
 */
export async function startDualHeadDisplay(home) {
  const { writeFileSync } = await import("node:fs");
  const config = join(home.base, "xorg.conf");
  writeFileSync(config, DUMMY_CONFIG);
  let number = 140 + Math.floor(Math.random() * 50);
  const server = spawn(
    "Xorg",
    [
      `:${number}`,
      "-noreset",
      "-nolisten",
      "tcp",
      "-config",
      config,
      "-logfile",
      join(home.base, "xorg.log"),
    ],
    {
      stdio: "ignore",
    },
  );
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  const xrandr = (...args) => run("xrandr", args, { env });
  await waitFor("the dummy X server", () => xrandr("--query").then(() => true), { timeout: 15000 });
  await xrandr(
    "--fb",
    "1920x1080",
    "--output",
    "DUMMY0",
    "--mode",
    "960x1080",
    "--pos",
    "0x0",
    "--primary",
  );
  await xrandr("--addmode", "DUMMY1", "960x1080");
  await xrandr("--output", "DUMMY1", "--mode", "960x1080", "--pos", "960x0");
  await waitFor("two monitors", async () =>
    /Monitors: 2/.test((await xrandr("--listmonitors")).stdout),
  );
  return {
    display,
    env,
    stop: () => server.kill("SIGTERM"),
  };
}

// --- what the core is asked to draw ----------------------------------------------------

/**
 * Records, in the driven page, every list it sends to `window|draw_characters`:
 * `window.__drawn` is {seq, at (performance.now()), characters, bubble}. Returns a reader.
 */
export async function watchDrawing(driver) {
  await driver.evaluate(`
    // The handler object is made afresh on each access: wrap its prototype's method.
    const proto = Object.getPrototypeOf(window.webkit.messageHandlers.pimblet);
    if (!window.__drawn) {
      window.__drawn = { seq: 0, at: 0, characters: null };
      const post = proto.postMessage;
      proto.postMessage = function (message) {
        if (message && message.cmd === "window|draw_characters") {
          window.__drawn = {
            seq: window.__drawn.seq + 1,
            at: performance.now(),
            characters: JSON.parse(JSON.stringify(message.args.characters)),
            bubble: message.args.bubble ? JSON.parse(JSON.stringify(message.args.bubble)) : null,
            hitbox: message.args.hitbox ? JSON.parse(JSON.stringify(message.args.hitbox)) : null,
          };
        }
        return post.call(this, message);
      };
    }
    return true;`);
  return () => driver.evaluate(`return { ...window.__drawn, now: performance.now() };`);
}

/**
 * Records every speech-bubble text the companion asks the core to draw, in order, and the
 * one open now: `{ all(), open() }`.
 */
export async function watchBubbles(driver) {
  await driver.evaluate(`
    const proto = Object.getPrototypeOf(window.webkit.messageHandlers.pimblet);
    if (!window.__bubbleTexts) {
      window.__bubbleTexts = [];
      window.__bubbleOpen = null;
      const post = proto.postMessage;
      proto.postMessage = function (message) {
        if (message && message.cmd === "window|draw_characters") {
          const text = (message.args.bubble && message.args.bubble.text) || null;
          if (text && text !== window.__bubbleOpen) window.__bubbleTexts.push(text);
          window.__bubbleOpen = text;
        }
        return post.call(this, message);
      };
    }
    return true;`);
  return {
    all: () => driver.evaluate("return window.__bubbleTexts;"),
    open: () => driver.evaluate("return window.__bubbleOpen;"),
  };
}

/** The animation name of a built-in frame URL ("…/characters/ombrin/<clip>/001.png"). */
export const clipOf = (frame) => /characters\/ombrin\/([a-z-]+)\//.exec(frame ?? "")?.[1] ?? null;

/** The X window itself, as the X server has it (transparent pixels read back black). */
export async function captureWindow(id, file) {
  await run("import", ["-window", id, file]);
  return file;
}
