// Median time from exec to the companion window being mapped, over several runs.
// Run under a display and session bus:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- node bench/startup.mjs [runs]
import { findWindow, makeHome, sleep, startApp, windowGeometry } from "../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 7);
const times = [];
for (let i = 0; i < runs; i++) {
  const home = makeHome();
  const started = process.hrtime.bigint();
  const app = startApp(home);
  let mapped = null;
  while (mapped === null && Number(process.hrtime.bigint() - started) / 1e6 < 20000) {
    const id = await findWindow("Pimblet");
    if (id && (await windowGeometry(id)).mapped)
      mapped = Number(process.hrtime.bigint() - started) / 1e6;
    else await sleep(5);
  }
  await app.stop();
  home.remove();
  if (mapped === null) {
    console.log(`run ${i + 1}: the companion window never mapped`);
    continue;
  }
  times.push(mapped);
  console.log(`run ${i + 1}: ${mapped.toFixed(0)} ms`);
  await sleep(300);
}
times.sort((a, b) => a - b);
if (times.length) {
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `startup to mapped companion window: median ${median.toFixed(0)} ms over ${times.length} runs (min ${times[0].toFixed(0)}, max ${times[times.length - 1].toFixed(0)})`,
  );
}
