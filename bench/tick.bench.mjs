// Cost of one companion-controller tick, in microseconds: the real controller built on
// the in-memory host its tests use, stepped at 60 Hz. Prints figures, judges none.
//   node bench/tick.bench.mjs [--ticks 20000] [--warmup 5000]
// The TypeScript modules are loaded through Vite's SSR transform, as Vitest loads them.
import { parseArgs } from "node:util";
import { performance } from "node:perf_hooks";
import { pageModules, summary } from "./page-modules.mjs";

const SETTINGS_EVENT = "companion://settings-changed";
const FRAME = 1 / 60;

const { values: opts } = parseArgs({
  options: {
    ticks: { type: "string", default: "20000" },
    warmup: { type: "string", default: "5000" },
  },
});
const TICKS = Number(opts.ticks);
const WARMUP = Number(opts.warmup);

const drain = () => new Promise((r) => setImmediate(r));

/**
 * Times `host.clock.tick(1/60)` alone (the synchronous tick; the window call it starts
 * settles afterwards). Between ticks, outside the timing: the wall clock advances one
 * frame, pending promises settle as they would before the next animation frame, and
 * every second the pointer moves and the poll timers fire, so the user never looks away
 * and the character does not fall asleep.
 */
async function measure(host, count, onTick) {
  const samples = new Float64Array(count);
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    host.clock.tick(FRAME);
    samples[i] = (performance.now() - start) * 1000;
    onTick?.();
    host.now += 1000 * FRAME;
    host.windowCalls.length = 0;
    if (i % 60 === 59) {
      host.cursor = { x: host.cursor.x === 5 ? 400 : 5, y: 5 };
      host.fireIntervals();
    }
    await drain();
  }
  return samples;
}

const vite = await pageModules();
try {
  const { fakeHost } = await vite.ssrLoadModule("/pages/companion/testing/fake-host.ts");
  const { createController } = await vite.ssrLoadModule(
    "/pages/companion/controller/create-controller.ts",
  );
  const { seededRandom } = await vite.ssrLoadModule("/pages/shared/testing/seeded-random.ts");

  const rows = [];

  // Floor: the clock with one listener that does nothing.
  {
    const host = fakeHost();
    host.clock.subscribe(() => undefined);
    await measure(host, WARMUP);
    rows.push({ scenario: "empty listener", ...summary(await measure(host, TICKS)), note: "" });
    host.db.close();
  }

  for (const scenario of ["still (roamMode never)", "wandering (intensity adaptive)"]) {
    const host = fakeHost();
    host.random = seededRandom(7);
    const controller = await createController(null, host.deps);
    await host.settle();
    const settings = controller.currentSettings;
    const behavior = scenario.startsWith("still")
      ? { ...settings.behavior, roamMode: "never" }
      : { ...settings.behavior, roamMode: "always", intensity: "adaptive" };
    host.deliver(SETTINGS_EVENT, { ...settings, behavior });
    await host.settle();
    await measure(host, WARMUP);
    let walking = 0;
    const xs = new Set();
    const samples = await measure(host, TICKS, () => {
      const { mode, position } = controller.movement.getSnapshot();
      if (mode === "walking") walking++;
      xs.add(Math.round(position.x));
    });
    const note = `walking ${((100 * walking) / TICKS).toFixed(0)}% of ticks, ${xs.size} distinct x`;
    rows.push({ scenario, ...summary(samples), note });
    controller.dispose();
    host.db.close();
  }

  console.log(
    `companion controller tick, ${TICKS} ticks at 1/60 s after ${WARMUP} warm-up (node ${process.version})`,
  );
  console.log(
    `${"scenario".padEnd(32)} ${"median µs".padStart(10)} ${"p95 µs".padStart(10)}  notes`,
  );
  for (const r of rows) {
    console.log(
      `${r.scenario.padEnd(32)} ${r.median.toFixed(2).padStart(10)} ${r.p95.toFixed(2).padStart(10)}  ${r.note}`,
    );
  }
} finally {
  await vite.close();
}
