// The page's alarm list over real SQLite: moves and deletes land in the database, and a
// write that fails puts the list back as it was.
import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Alarm } from "../../shared/alarms/alarm";
import { newAlarm } from "../../shared/alarms/alarm-scheduler";
import { AlarmRepository } from "../../shared/db/alarm-repository";
import {
  executorFor,
  openTestDatabase,
  type TestDatabase,
} from "../../shared/testing/sqlite-database";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { ScheduleList } from "./schedule-list";

const T0 = Date.UTC(2025, 0, 6, 13, 0);
const alarm = (label: string, n: number): Alarm => ({ ...newAlarm(T0 + n, () => n / 10), label });

let db: TestDatabase;
let alarms: Alarm[];
const emitted: string[] = [];
const events = { emit: async (event: string) => void emitted.push(event) };
const storedOrder = (raw: Database.Database) =>
  (
    raw.prepare("SELECT label FROM alarms ORDER BY sort_order, id").all() as { label: string }[]
  ).map((r) => r.label);

beforeEach(async () => {
  db = openTestDatabase();
  emitted.length = 0;
  alarms = [alarm("A", 1), alarm("B", 2), alarm("C", 3)];
  await (
    await AlarmRepository.open(db.source)
  ).saveEdits({ added: alarms, order: alarms.map((a) => a.id) });
});
afterEach(() => db.close());

describe("the alarm list", () => {
  it("moves and deletes in the database, announcing each change", async () => {
    const list = new ScheduleList(
      alarms,
      await AlarmRepository.open(db.source),
      events,
      recordingLogger(),
    );
    await list.move(alarms[2].id, -1);
    expect(list.all.map((a) => a.label)).toEqual(["A", "C", "B"]);
    expect(storedOrder(db.raw)).toEqual(["A", "C", "B"]);
    // Moving past either end changes nothing.
    await list.move(alarms[0].id, -1);
    await list.remove(alarms[0].id);
    expect(storedOrder(db.raw)).toEqual(["C", "B"]);
    expect(emitted).toEqual(["schedule-changed", "schedule-changed"]);
  });

  it("puts an item back where it was when its delete or move cannot be written", async () => {
    // The same rows in a file, opened read-only.
    const dir = mkdtempSync(join(tmpdir(), "pimblet-list-"));
    await db.raw.backup(join(dir, "companion.db"));
    const raw = new Database(join(dir, "companion.db"), { readonly: true });
    try {
      const repo = await AlarmRepository.open(async () => executorFor(raw));
      const list = new ScheduleList(alarms, repo, events, recordingLogger());
      const removing = list.remove(alarms[1].id);
      expect(list.all.map((a) => a.label)).toEqual(["A", "C"]);
      await expect(removing).rejects.toThrow(/readonly/);
      expect(list.all.map((a) => a.label)).toEqual(["A", "B", "C"]);
      await expect(list.move(alarms[0].id, 1)).rejects.toThrow(/readonly/);
      expect(list.all.map((a) => a.label)).toEqual(["A", "B", "C"]);
      expect(emitted).toEqual([]);
    } finally {
      raw.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
