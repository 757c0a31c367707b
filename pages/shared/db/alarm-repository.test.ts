import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Alarm } from "../alarms/alarm";
import { openTestDatabase, type TestDatabase } from "../testing/sqlite-database";
import { AlarmRepository } from "./alarm-repository";

const NOW = Date.UTC(2025, 0, 6, 9, 0);

const ROW_COLUMNS = {
  id: "alarm-1",
  label: "Standup",
  message: "",
  enabled: 1,
  at_minutes: 570,
  repeat_daily: 1,
  lead_minutes: 5,
  avatar_id: null,
  next_trigger: NOW,
  lead_done: 0,
  last_triggered: null,
  animation: null,
  sort_order: 0,
};

const alarm = (overrides: Partial<Alarm> = {}): Alarm => ({
  id: "alarm-1",
  label: "Standup",
  message: "",
  enabled: true,
  atMinutes: 570,
  repeatDaily: true,
  leadMinutes: 5,
  avatarId: null,
  nextTrigger: NOW,
  leadDone: false,
  lastTriggered: null,
  animation: null,
  ...overrides,
});

let db: TestDatabase;
let repo: AlarmRepository;

function insertRow(columns: Record<string, unknown>) {
  const row = { ...ROW_COLUMNS, ...columns };
  const names = Object.keys(row);
  db.raw
    .prepare(
      `INSERT INTO alarms (${names.join(", ")}) VALUES (${names.map((n) => "@" + n).join(", ")})`,
    )
    .run(row);
}

/** Makes every write of row `id` fail, as a full disk or a kill part-way would stop it. */
function failWritesOf(id: string) {
  for (const event of ["INSERT", "UPDATE"]) {
    db.raw.exec(`CREATE TRIGGER fail_${event} BEFORE ${event} ON alarms WHEN NEW.id = '${id}'
      BEGIN SELECT RAISE(ABORT, 'cannot write ${id}'); END`);
  }
}

const storedRows = () =>
  db.raw.prepare("SELECT * FROM alarms ORDER BY sort_order, at_minutes, id").all() as Record<
    string,
    unknown
  >[];

beforeEach(async () => {
  db = openTestDatabase();
  repo = await AlarmRepository.open(db.source);
});
afterEach(() => db.close());

describe("AlarmRepository.loadAll", () => {
  it("gives an empty list for an empty table and never seeds it", async () => {
    await expect(repo.loadAll()).resolves.toEqual([]);
    expect(storedRows()).toEqual([]);
  });

  it("orders by sort_order, then time of day, then id", async () => {
    insertRow({ id: "late", sort_order: 0, at_minutes: 900 });
    insertRow({ id: "b-early", sort_order: 0, at_minutes: 60 });
    insertRow({ id: "a-early", sort_order: 0, at_minutes: 60 });
    insertRow({ id: "first", sort_order: -1, at_minutes: 1000 });
    const ids = (await repo.loadAll()).map((a) => a.id);
    expect(ids).toEqual(["first", "a-early", "b-early", "late"]);
  });

  it.each<[string, Record<string, unknown>, Partial<Alarm>]>([
    ["at_minutes 1500 as 60", { at_minutes: 1500 }, { atMinutes: 60 }],
    ["at_minutes -1 as 1439", { at_minutes: -1 }, { atMinutes: 1439 }],
    ["at_minutes 89.5 as 90", { at_minutes: 89.5 }, { atMinutes: 90 }],
    ["a text at_minutes as 0", { at_minutes: "nine" }, { atMinutes: 0 }],
    ["lead_minutes 1000 as 720", { lead_minutes: 1000 }, { leadMinutes: 720 }],
    ["lead_minutes -3 as 0", { lead_minutes: -3 }, { leadMinutes: 0 }],
    ["lead_minutes 2.5 as 3", { lead_minutes: 2.5 }, { leadMinutes: 3 }],
    ["a text lead_minutes as 0", { lead_minutes: "soon" }, { leadMinutes: 0 }],
    ["an empty label as Alarm", { label: "" }, { label: "Alarm" }],
    ["a blank label as stored", { label: "  " }, { label: "  " }],
    [
      "the flags 0 as false",
      { enabled: 0, repeat_daily: 0 },
      { enabled: false, repeatDaily: false },
    ],
    ["lead_done 2 as true", { lead_done: 2 }, { leadDone: true }],
    ["a text next_trigger as 0", { next_trigger: "x" }, { nextTrigger: 0 }],
    [
      "stored optional columns as themselves",
      { avatar_id: "ombrin", animation: "dance", last_triggered: NOW - 1, message: "Go" },
      { avatarId: "ombrin", animation: "dance", lastTriggered: NOW - 1, message: "Go" },
    ],
  ])("reads %s", async (_, columns, expected) => {
    insertRow(columns);
    await expect(repo.loadAll()).resolves.toEqual([alarm(expected)]);
  });
});

describe("writing alarms", () => {
  it("round-trips every field and keeps one row per id on repeated saves", async () => {
    const full = alarm({
      avatarId: "user:cat",
      animation: "dance",
      lastTriggered: NOW - 9,
      leadDone: true,
    });
    await repo.save(full, 3);
    await repo.save({ ...full, label: "Retro", repeatDaily: false }, 1);

    const rows = storedRows();
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ label: "Retro", repeat_daily: 0, lead_done: 1, sort_order: 1 });
    await expect(repo.loadAll()).resolves.toEqual([
      { ...full, label: "Retro", repeatDaily: false },
    ]);
  });

  it("normalises the time of day and writes absent fields as NULL", async () => {
    await repo.save(
      alarm({ atMinutes: 1440 + 61, avatarId: "a", animation: "b", lastTriggered: 1 }),
    );
    await repo.save(alarm({ atMinutes: 1440 + 61 }));
    expect(storedRows()[0]).toMatchObject({
      at_minutes: 61,
      avatar_id: null,
      animation: null,
      last_triggered: null,
    });
  });

  it("saveAll stores list order as sort_order; remove deletes one row", async () => {
    await repo.saveAll([alarm({ id: "c", atMinutes: 5 }), alarm({ id: "a", atMinutes: 900 })]);
    expect(storedRows().map((r) => [r.id, r.sort_order])).toEqual([
      ["c", 0],
      ["a", 1],
    ]);
    await repo.remove("c");
    expect((await repo.loadAll()).map((a) => a.id)).toEqual(["a"]);
  });
});

describe("alarm list writes", () => {
  const three = () => [
    alarm({ id: "a" }),
    alarm({ id: "b", atMinutes: 600 }),
    alarm({ id: "c", atMinutes: 700 }),
  ];

  it.each([
    ["saveAll", (list: Alarm[]) => repo.saveAll(list.map((a) => ({ ...a, label: "Renamed" })))],
    [
      "saveSchedules",
      (list: Alarm[]) => repo.saveSchedules(list.map((a) => ({ ...a, enabled: false }))),
    ],
  ])("%s that fails on one row writes none of them", async (_, write) => {
    await repo.saveAll(three());
    const before = storedRows();
    failWritesOf("b");
    await expect(write(three())).rejects.toThrow("cannot write b");
    expect(storedRows()).toEqual(before);
  });

  it("saveSchedules writes only the schedule columns and never brings back a deleted alarm", async () => {
    await repo.saveAll(three());
    await repo.remove("b");
    const [a, b] = three();
    await repo.saveSchedules([
      // Everything else changed too, as a stale copy on another page would have it.
      {
        ...a,
        label: "Stale",
        atMinutes: 1,
        nextTrigger: NOW + 7,
        leadDone: true,
        lastTriggered: NOW,
        enabled: false,
      },
      { ...b, nextTrigger: NOW + 8 },
    ]);
    expect(storedRows().map((r) => r.id)).toEqual(["a", "c"]);
    expect(storedRows()[0]).toMatchObject({
      label: "Standup",
      at_minutes: 570,
      next_trigger: NOW + 7,
      lead_done: 1,
      last_triggered: NOW,
      enabled: 0,
    });
  });
});
