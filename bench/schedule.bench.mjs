// Cost of one reminder check on the companion page, in microseconds, with the default
// four reminders and with 10,000: the real controller and schedulers over real SQLite
// (better-sqlite3, in memory), one reminder due at each check and the rest waiting.
// Also the start (load and restore) and the statements written per check. Prints figures, judges none.
//   node bench/schedule.bench.mjs [--checks 2000]
// The TypeScript modules are loaded through Vite's SSR transform, as Vitest loads them.
import { parseArgs } from "node:util";
import { performance } from "node:perf_hooks";
import { pageModules, summary } from "./page-modules.mjs";

const { values: opts } = parseArgs({ options: { checks: { type: "string", default: "2000" } } });
const CHECKS = Number(opts.checks);
const MIN = 60_000;

const vite = await pageModules();
try {
  const kit = await vite.ssrLoadModule("/pages/companion/testing/reminder-test-kit.ts");
  const { openTestDatabase } = await vite.ssrLoadModule("/pages/shared/testing/sqlite-database.ts");
  const { ReminderRepository } = await vite.ssrLoadModule(
    "/pages/shared/db/reminder-repository.ts",
  );
  const { recordingLogger } = await vite.ssrLoadModule("/pages/shared/testing/recording-logger.ts");

  const rows = [];
  for (const count of [4, 10_000]) {
    const db = openTestDatabase();
    // One reminder every 6 s; every other one waits, staggered from a day on.
    const list = Array.from({ length: count }, (_, i) =>
      kit.eyes(kit.START + 24 * 60 * MIN + i * 1000, {
        id: `r${i}`,
        title: `Reminder ${i}`,
        intervalMinutes: 1440,
      }),
    );
    list[0] = { ...list[0], nextTrigger: kit.START + 6000, intervalMinutes: 0.1 };
    await (await ReminderRepository.open(db.source, recordingLogger())).saveAll(list);

    let statements = 0;
    let batches = 0;
    const counting = {
      select: (q, v) => db.executor.select(q, v),
      execute: (q, v) => ((statements += 1), (batches += 1), db.executor.execute(q, v)),
      batch: (s) => ((statements += s.length), (batches += 1), db.executor.batch(s)),
    };
    const started = performance.now();
    const rig = await kit.storedRig(async () => counting, [], []);
    const startMs = performance.now() - started;

    statements = 0;
    batches = 0;
    const samples = new Float64Array(CHECKS);
    for (let i = 0; i < CHECKS; i++) {
      const t = performance.now();
      rig.time.advance(6000); // fires the check timer once: one reminder due, written
      samples[i] = (performance.now() - t) * 1000;
    }
    rows.push({
      count,
      startMs,
      ...summary(samples),
      perCheck: statements / CHECKS,
      batches: batches / CHECKS,
    });
    rig.controller.stop();
    db.close();
  }

  console.log(`reminder check with one reminder due, ${CHECKS} checks (node ${process.version})`);
  console.log(
    `${"reminders".padStart(9)} ${"start ms".padStart(9)} ${"median µs".padStart(10)} ${"p95 µs".padStart(9)} ${"statements/check".padStart(17)} ${"batches/check".padStart(14)}`,
  );
  for (const r of rows) {
    console.log(
      `${String(r.count).padStart(9)} ${r.startMs.toFixed(1).padStart(9)} ${r.median.toFixed(1).padStart(10)} ${r.p95.toFixed(1).padStart(9)} ${r.perCheck.toFixed(2).padStart(17)} ${r.batches.toFixed(2).padStart(14)}`,
    );
  }
} finally {
  await vite.close();
}
