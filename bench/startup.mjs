// Median time from exec to the companion window mapped, and to its first frame drawn
// (the first capture of the window that is not all black: without a compositing manager
// the transparent overlay reads back black, so any lit pixel is the character), over
// several runs. Run under a display and session bus:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/startup.mjs [runs]
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { findWindow, makeHome, sleep, startApp, windowGeometry } from "../tests/e2e/harness.mjs";

const run = promisify(execFile);
const runs = Number(process.argv[2] ?? 7);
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
for (let i = 0; i < runs; i++) {
  const home = makeHome();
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
  await app.stop();
  home.remove();
  if (mapped === null || drawn === null) {
    console.log(`run ${i + 1}: ${mapped === null ? "never mapped" : "no frame drawn"}`);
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
