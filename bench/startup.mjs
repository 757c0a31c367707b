// Median time from exec to the companion window mapped, and to its first frame drawn
// (the first capture of the window that is not all black: without a compositing manager
// the transparent overlay reads back black, so any lit pixel is the character), over
// several runs. Run under a display and session bus:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/startup.mjs [runs]
//     [--trace] [--env NAME=VALUE]...
// --trace sets PIMBLET_STARTUP_TRACE and prints, per run and as medians, when each start-up
// mark of the core and the page was taken, in ms after exec; --env passes a variable.
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";

import { findWindow, makeHome, sleep, startApp, windowGeometry } from "../tests/e2e/harness.mjs";

const run = promisify(execFile);
const args = process.argv.slice(2);
const trace = args.includes("--trace");
const extraEnv = {};
args.forEach((arg, i) => {
  if (args[i - 1] !== "--env") return;
  const eq = arg.indexOf("=");
  if (eq > 0) extraEnv[arg.slice(0, eq)] = arg.slice(eq + 1);
});
const runs = Number(args.find((arg, i) => /^\d+$/.test(arg) && args[i - 1] !== "--env") ?? 7);
const LIMIT_MS = 20000;

/** The brightest pixel of the window, 0 when it is all black (or cannot be read). */
async function brightest(id) {
  try {
    const { stdout } = await run("import", [
      "-window",
      id,
      "-colorspace",
      "gray",
      "-format",
      "%[max]",
      "info:",
    ]);
    return Number(stdout.trim()) || 0;
  } catch {
    return 0;
  }
}

const elapsed = (started) => Number(process.hrtime.bigint() - started) / 1e6;
const mappedTimes = [];
const frameTimes = [];
const markTimes = new Map();

/** The start-up marks in the log, in ms after `execEpoch`. */
function readMarks(home, execEpoch) {
  let text;
  try {
    text = readFileSync(join(home.appData, "logs", "Pimblet.log"), "utf8");
  } catch {
    return [];
  }
  return [...text.matchAll(/startup mark (\S+) at ([\d.]+)/g)]
    .map((m) => [m[1], Number(m[2]) - execEpoch])
    .sort((a, b) => a[1] - b[1]);
}

for (let i = 0; i < runs; i++) {
  const home = makeHome();
  Object.assign(home.env, extraEnv, trace ? { PIMBLET_STARTUP_TRACE: "1" } : {});
  const execEpoch = performance.timeOrigin + performance.now();
  const started = process.hrtime.bigint();
  const app = startApp(home);
  let mapped = null;
  let drawn = null;
  let id = null;
  while (drawn === null && elapsed(started) < LIMIT_MS) {
    if (mapped === null) {
      id = await findWindow("Pimblet");
      if (id && (await windowGeometry(id)).mapped) mapped = elapsed(started);
      else await sleep(5);
    } else if ((await brightest(id)) > 0) {
      drawn = elapsed(started);
    }
  }
  if (trace) await sleep(500); // the page's marks arrive after its first frame
  const exitedEarly = app.child.exitCode ?? app.child.signalCode;
  await app.stop();
  const marks = trace ? readMarks(home, execEpoch) : [];
  home.remove();
  if (marks.length) {
    console.log(`  marks: ${marks.map(([name, at]) => `${name} ${at.toFixed(0)}`).join(", ")}`);
    for (const [name, at] of marks) markTimes.set(name, [...(markTimes.get(name) ?? []), at]);
  }
  if (mapped === null || drawn === null) {
    const exit = exitedEarly;
    console.log(
      `run ${i + 1}: ${mapped === null ? "never mapped" : "no frame drawn"}` +
        `${exit === null ? "" : ` (exited: ${exit})`}\n${app.stderr().split("\n").slice(-5).join("\n")}`,
    );
    continue;
  }
  mappedTimes.push(mapped);
  frameTimes.push(drawn);
  console.log(`run ${i + 1}: mapped ${mapped.toFixed(0)} ms, first frame ${drawn.toFixed(0)} ms`);
  await sleep(300);
}

function summary(what, times) {
  if (!times.length) return;
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `${what}: median ${median.toFixed(0)} ms over ${times.length} runs (min ${times[0].toFixed(0)}, max ${times[times.length - 1].toFixed(0)})`,
  );
}
summary("exec to mapped companion window", mappedTimes);
summary("exec to first frame drawn", frameTimes);
const byMedian = [...markTimes].map(([name, times]) => {
  times.sort((a, b) => a - b);
  return [name, times[Math.floor(times.length / 2)]];
});
for (const [name, median] of byMedian.sort((a, b) => a[1] - b[1])) {
  console.log(`  mark ${name}: median ${median.toFixed(0)} ms after exec`);
}
