// CPU seconds per minute and proportional set size of a whole process tree (the program
// and every WebKit process under it), all in one run: the companion idling (with the four
// built-in reminders, and with 10,000 reminders), stepped out (from the tray, for two
// hours), wandering and hidden (launched minimized);
// the settings window opened and closed again (tree PSS before, while open, and each second
// for 10 s after closing); two web-view floors (bench/floor_view.c: an empty
// requestAnimationFrame loop, and one that also moves its window 1 px every frame); two
// native floors (bench/floor_native.c: 8 PNG frames swapped at 6 fps with cairo in a
// transparent 128x128 window, and the same moving 1 px every 16 ms); and oneko when it is
// installed. Ends with the ratios the companion is judged by. Prints figures, judges none.
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/cpu-memory.mjs \
//     [--seconds 60] [--warmup 10] [--only idle] [--env JSC_useJIT=0]
// Needs build/pimblet (or PIMBLET_BINARY) and a C compiler with the GTK 3 and
// WebKitGTK 4.1 development files for the floor programs. `--env` (repeatable) passes a
// variable to the companion only, e.g. to measure JavaScriptCore options.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";

import {
  BINARY,
  ROOT,
  changeDatabase,
  findWindow,
  makeHome,
  sleep,
  startApp,
  storeSettings,
  waitFor,
  windowGeometry,
} from "../tests/e2e/harness.mjs";
import { clickTrayEntry } from "../tests/e2e/settings-driver.mjs";

const { values: opts } = parseArgs({
  options: {
    seconds: { type: "string", default: "60" },
    warmup: { type: "string", default: "10" },
    // Measure only the scenarios whose name contains this text.
    only: { type: "string", default: "" },
    env: { type: "string", multiple: true, default: [] },
  },
});
const EXTRA_ENV = Object.fromEntries(
  opts.env.map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]),
);
const SECONDS = Number(opts.seconds);
const WARMUP = Number(opts.warmup);
const CLK_TCK = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

// --- /proc ------------------------------------------------------------------------------

/** pid, parent, name and CPU ticks of one process, or null once it is gone. */
function readStat(pid) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/stat`, "utf8");
  } catch {
    return null;
  }
  // The name is in parentheses and may hold spaces; the fields after it are plain.
  const close = text.lastIndexOf(")");
  const name = text.slice(text.indexOf("(") + 1, close);
  const f = text.slice(close + 2).split(" ");
  // f[0] is field 3 (state): ppid is field 4, utime 14, stime 15, starttime 22.
  return { pid, ppid: Number(f[1]), name, ticks: Number(f[11]) + Number(f[12]), start: f[19] };
}

/** The root and all its descendants, found by a scan of every process's parent. */
function processTree(root) {
  const all = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readStat(Number(entry));
    if (stat) all.push(stat);
  }
  const tree = [];
  const wanted = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of all) {
      if (!wanted.has(p.pid) && wanted.has(p.ppid)) {
        wanted.add(p.pid);
        grew = true;
      }
    }
  }
  for (const p of all) if (wanted.has(p.pid)) tree.push(p);
  return tree;
}

/** Proportional set size in kB, or null when it cannot be read. */
function pssKb(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

/** The X server of this display, for its CPU (window moves are partly its work). */
function xServerPid() {
  const display = (process.env.DISPLAY ?? "").replace(/\.\d+$/, "");
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (/Xvfb$|Xorg$/.test(argv[0]) && argv.includes(display)) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

/**
 * Samples the tree every second for `seconds`. A process counts from its value at the
 * start of the window, or from zero when it appears during the window; its last value
 * seen counts at the end (a process that ends between samples loses at most a second).
 */
async function measureTree(root, seconds, onSecond) {
  const key = (p) => `${p.pid}:${p.start}`;
  const seen = new Map();
  const first = new Map();
  const record = (initial) => {
    for (const p of processTree(root)) {
      if (initial) first.set(key(p), p.ticks);
      else if (!first.has(key(p))) first.set(key(p), 0);
      seen.set(key(p), p);
    }
  };
  const xPid = xServerPid();
  const xStart = xPid ? readStat(xPid)?.ticks : null;
  record(true);
  const started = Date.now();
  while (Date.now() - started < seconds * 1000) {
    await sleep(Math.min(1000, started + seconds * 1000 - Date.now()));
    record(false);
    await onSecond?.();
  }
  const elapsed = (Date.now() - started) / 1000;
  const xEnd = xPid ? readStat(xPid)?.ticks : null;
  const perMinute = (ticks) => (ticks / CLK_TCK / elapsed) * 60;

  // PSS at the end of the window, per live process.
  const parts = [];
  for (const p of seen.values()) {
    const pss = readStat(p.pid)?.start === p.start ? pssKb(p.pid) : null;
    parts.push({
      name: p.name,
      cpu: perMinute(p.ticks - first.get(key(p))),
      pssMb: pss === null ? null : pss / 1024,
    });
  }
  return {
    cpu: parts.reduce((s, p) => s + p.cpu, 0),
    pss: parts.reduce((s, p) => s + (p.pssMb ?? 0), 0),
    xCpu: xStart != null && xEnd != null ? perMinute(xEnd - xStart) : null,
    parts,
  };
}

// --- scenarios --------------------------------------------------------------------------

async function mappedWindow(title) {
  const id = await waitFor(`the "${title}" window`, () => findWindow(title), { timeout: 20000 });
  await waitFor(`the "${title}" window mapped`, async () => (await windowGeometry(id)).mapped, {
    timeout: 20000,
  });
  return id;
}

/** Waits for every process of the tree to end; SIGKILLs by pid what outlives 5 s. */
async function treeGone(pids) {
  const alive = () => pids.filter((pid) => readStat(pid) !== null);
  try {
    await waitFor("the process tree to end", () => alive().length === 0, { timeout: 5000 });
  } catch {
    for (const pid of alive()) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // ended meanwhile
      }
    }
  }
}

/**
 * Starts `launch()`, waits for its window (null: no window to wait for), runs `prepare`
 * when given, warms up, measures, stops.
 */
async function scenario(name, launch, title, prepare) {
  const run = await launch();
  try {
    const id = title === null ? null : await mappedWindow(title);
    if (prepare) await prepare(run, id);
    // Without a window to wait for, start-up gets 5 s of its own.
    await sleep(WARMUP * 1000 + (id === null ? 5000 : 0));
    const xs = new Set();
    const result = await measureTree(run.pid, SECONDS, async () => {
      if (id === null) return;
      try {
        xs.add((await windowGeometry(id)).x);
      } catch {
        // a window query that fails costs one sample of the position only
      }
    });
    return { name, ...result, positions: xs.size };
  } finally {
    const pids = processTree(run.pid).map((p) => p.pid);
    await run.stop();
    await treeGone(pids);
    await sleep(2000);
  }
}

/**
 * `reminders`, when given, replaces the built-in set with that many enabled reminders,
 * staggered 6 s apart from two minutes after the window ends: the companion holds them
 * all and checks them, but none is acted out while it is measured.
 */
function companion(settings, reminders = 0) {
  return async () => {
    const home = makeHome();
    if (reminders > 0) {
      await changeDatabase(home, (db) => {
        db.prepare(
          "INSERT INTO settings (key, value) VALUES ('settings', ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
        ).run(JSON.stringify(settings));
        db.prepare("DELETE FROM reminders").run();
        const insert =
          db.prepare(`INSERT INTO reminders (id, kind, title, message, enabled, interval_minutes,
          animation, bubble_seconds, next_trigger, sort_order) VALUES (?, 'custom', ?, 'Time for a break.', 1, ?, 'wave', 8, ?, ?)`);
        const first = Date.now() + (WARMUP + SECONDS + 120) * 1000;
        db.transaction(() => {
          for (let i = 0; i < reminders; i++)
            insert.run(`bench-${i}`, `Reminder ${i}`, 30 + (i % 600), first + i * 6000, i);
        })();
      });
    } else {
      await storeSettings(home, settings);
    }
    home.env = { ...home.env, ...EXTRA_ENV };
    const app = startApp(home);
    return {
      pid: app.child.pid,
      env: home.env,
      stop: async () => {
        await app.stop();
        home.remove();
      },
    };
  };
}

/**
 * The tray's "Step out / Come back", once the page has had the warm-up to load its
 * settings (before that it ignores the relay); ready once the window is unmapped.
 */
async function stepOut(run, id) {
  await sleep(WARMUP * 1000);
  await clickTrayEntry(run.env, "Step out / Come back");
  await waitFor("the companion out of sight", async () => !(await windowGeometry(id)).mapped, {
    timeout: 20000,
  });
}

function floor(program, ...args) {
  return async () => {
    const child = spawn(program, args, { stdio: ["ignore", "ignore", "inherit"] });
    const exited = new Promise((r) => child.on("exit", r));
    return {
      pid: child.pid,
      stop: async () => {
        if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
        await exited;
      },
    };
  };
}

// --- main -------------------------------------------------------------------------------

const floorProgram = join(ROOT, "build", "bench", "floor_view");
mkdirSync(join(ROOT, "build", "bench"), { recursive: true });
const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], {
  encoding: "utf8",
})
  .trim()
  .split(/\s+/);
execFileSync(
  "cc",
  ["-O2", "-Wall", join(ROOT, "bench", "floor_view.c"), "-o", floorProgram, ...flags],
  {
    stdio: "inherit",
  },
);

const nativeProgram = join(ROOT, "build", "bench", "floor_native");
const gtkFlags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"], {
  encoding: "utf8",
})
  .trim()
  .split(/\s+/);
execFileSync(
  "cc",
  ["-O2", "-Wall", join(ROOT, "bench", "floor_native.c"), "-o", nativeProgram, ...gtkFlags],
  { stdio: "inherit" },
);
const closeProgram = join(ROOT, "build", "bench", "close_window");
execFileSync(
  "cc",
  ["-O2", "-Wall", join(ROOT, "bench", "close_window.c"), "-o", closeProgram, "-lX11"],
  {
    stdio: "inherit",
  },
);
const FRAMES = join(ROOT, "assets", "characters", "ombrin", "idle");
const oneko = (() => {
  try {
    return execFileSync("sh", ["-c", "command -v oneko || ls /usr/games/oneko"], {
      encoding: "utf8",
    }).trim();
  } catch {
    return null;
  }
})();

console.log(`binary ${BINARY}; ${WARMUP} s warm-up, ${SECONDS} s window; CLK_TCK ${CLK_TCK}`);
if (opts.env.length) console.log(`companion environment: ${opts.env.join(" ")}`);
console.log(
  `load average at start: ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")}`,
);

const IDLE = "companion idle (roamMode never)";
const AWAY = "companion stepped out (roamMode never)";
const WANDERING = "companion wandering (intensity adaptive)";
const HIDDEN = "companion hidden (launched minimized)";
const RAF_FLOOR = "floor: empty rAF loop";
const MOVE_FLOOR = "floor: rAF + 1 px window move";
const NATIVE = "native floor: 8 frames at 6 fps";
const NATIVE_MOVE = "native floor: frames + 1 px move";
const scenarios = [
  [IDLE, companion({ behavior: { roamMode: "never" } }), "Pimblet"],
  [AWAY, companion({ behavior: { roamMode: "never", awayMinutes: 120 } }), "Pimblet", stepOut],
  [
    "companion idle, 10,000 reminders",
    companion({ behavior: { roamMode: "never" } }, 10_000),
    "Pimblet",
  ],
  [WANDERING, companion({ behavior: { intensity: "adaptive" } }), "Pimblet"],
  [HIDDEN, companion({ general: { launchMinimized: true } }), null],
  [RAF_FLOOR, floor(floorProgram, "raf"), "floor-view"],
  [MOVE_FLOOR, floor(floorProgram, "move"), "floor-view"],
  [NATIVE, floor(nativeProgram, "still", FRAMES), "floor-native"],
  [NATIVE_MOVE, floor(nativeProgram, "move", FRAMES), "floor-native"],
];
if (oneko) scenarios.push(["oneko", floor(oneko), null]);
else console.log("oneko is not installed; skipped (apt-get install oneko)");

const results = [];
for (const [name, launch, title, prepare] of scenarios.filter(([n]) => n.includes(opts.only))) {
  process.stdout.write(`measuring ${name}…\n`);
  try {
    results.push(await scenario(name, launch, title, prepare));
  } catch (error) {
    console.log(`  ${name}: not measured (${error.message})`);
  }
}

/** Tree PSS in MB and the number of processes, now. */
function treePss(root) {
  const tree = processTree(root);
  return {
    mb: tree.reduce((sum, p) => sum + (pssKb(p.pid) ?? 0), 0) / 1024,
    processes: tree.length,
  };
}

/**
 * The settings window opened (a second launch forwards to the first) and closed again:
 * the tree's PSS with only the companion, with settings open, then each second after
 * the window is closed.
 */
async function settingsRoundTrip() {
  const home = makeHome();
  home.env = { ...home.env, ...EXTRA_ENV };
  const app = startApp(home);
  try {
    await mappedWindow("Pimblet");
    await sleep(WARMUP * 1000);
    const before = treePss(app.child.pid);
    const second = startApp(home);
    await second.exited;
    const id = await mappedWindow("Pimblet Settings");
    await sleep(5000);
    const open = treePss(app.child.pid);
    execFileSync(closeProgram, [id]);
    await waitFor(
      "the settings window to close",
      async () => !(await findWindow("Pimblet Settings")),
    );
    const after = [];
    for (let s = 1; s <= 10; s++) {
      await sleep(1000);
      after.push(treePss(app.child.pid));
    }
    return { before, open, after };
  } finally {
    const pids = processTree(app.child.pid).map((p) => p.pid);
    await app.stop();
    await treeGone(pids);
    home.remove();
  }
}

let roundTrip = null;
if ("settings window opened and closed".includes(opts.only)) {
  process.stdout.write("measuring settings window opened and closed…\n");
  try {
    roundTrip = await settingsRoundTrip();
  } catch (error) {
    console.log(`  settings window: not measured (${error.message})`);
  }
}

console.log(
  `load average at end: ${loadavg()
    .map((l) => l.toFixed(2))
    .join(" ")}`,
);
console.log("");
const w = 42;
console.log(
  `${"scenario".padEnd(w)} ${"CPU s/min".padStart(9)} ${"PSS MB".padStart(7)} ${"X server s/min".padStart(14)} ${"window x seen".padStart(13)}`,
);
for (const r of results) {
  const x = r.xCpu === null ? "?" : r.xCpu.toFixed(2);
  console.log(
    `${r.name.padEnd(w)} ${r.cpu.toFixed(2).padStart(9)} ${r.pss.toFixed(0).padStart(7)} ${x.padStart(14)} ${String(r.positions).padStart(13)}`,
  );
}
console.log("");
console.log("per process (CPU s/min, PSS MB at the end of the window):");
for (const r of results) {
  const parts = r.parts
    .filter((p) => p.cpu >= 0.005 || (p.pssMb ?? 0) >= 1)
    .map((p) => `${p.name} ${p.cpu.toFixed(2)}/${p.pssMb === null ? "?" : p.pssMb.toFixed(0)}`);
  console.log(`  ${r.name}: ${parts.join(", ")}`);
}
if (roundTrip) {
  const { before, open, after } = roundTrip;
  const fmt = (t) => `${t.mb.toFixed(0)} MB/${t.processes}`;
  console.log("");
  console.log(
    `settings window (tree PSS/processes): companion only ${fmt(before)}, settings open ${fmt(open)}, after closing: ${after.map(fmt).join(", ")}`,
  );
  const back = after.findIndex((t) => t.mb <= before.mb * 1.05);
  console.log(
    back < 0
      ? "  not back within 5 % of the companion-only PSS 10 s after closing"
      : `  back within 5 % of the companion-only PSS ${back + 1} s after closing`,
  );
}

const byName = new Map(results.map((r) => [r.name, r]));
const ratio = (a, b, what) => {
  const x = byName.get(a);
  const y = byName.get(b);
  if (x && y) console.log(`  ${what}: ${(x.cpu / y.cpu).toFixed(2)}`);
};
console.log("");
console.log("ratios of CPU s/min in this run:");
ratio(IDLE, RAF_FLOOR, "idle / empty-rAF web-view floor");
ratio(IDLE, NATIVE, "idle / native floor");
ratio(AWAY, IDLE, "stepped out / idle");
ratio(WANDERING, MOVE_FLOOR, "wandering / move-every-frame web-view floor");
ratio(HIDDEN, RAF_FLOOR, "hidden / empty-rAF web-view floor");
if (byName.get(IDLE))
  console.log(`tree PSS with only the companion: ${byName.get(IDLE).pss.toFixed(0)} MB`);
