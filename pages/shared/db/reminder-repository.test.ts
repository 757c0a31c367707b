import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { builtInReminders, MINUTE_MS, type Reminder } from "../reminders/reminder";
import { recordingLogger, type RecordingLogger } from "../testing/recording-logger";
import { openTestDatabase, type TestDatabase } from "../testing/sqlite-database";
import { ReminderRepository } from "./reminder-repository";

const NOW = Date.UTC(2025, 0, 6, 9, 0);

const ROW_COLUMNS = {
  id: "custom-1",
  kind: "custom",
  title: "Tea",
  message: "Kettle on.",
  enabled: 1,
  interval_minutes: 30,
  animation: "wave",
  follow_up_animation: null,
  avatar_id: null,
  bubble_seconds: 8,
  sound: null,
  last_triggered: null,
  next_trigger: NOW,
  sort_order: 0,
};

const custom = (overrides: Partial<Reminder> = {}): Reminder => ({
  id: "custom-1",
  kind: "custom",
  title: "Tea",
  message: "Kettle on.",
  enabled: true,
  intervalMinutes: 30,
  animation: "wave",
  avatarId: null,
  bubbleSeconds: 8,
  lastTriggered: null,
  nextTrigger: NOW,
  naturalBreakMinutes: 0,
  ...overrides,
});

let db: TestDatabase;
let logger: RecordingLogger;
let repo: ReminderRepository;

function insertRow(columns: Record<string, unknown>) {
  const row = { ...ROW_COLUMNS, ...columns };
  const names = Object.keys(row);
  db.raw
    .prepare(
      `INSERT INTO reminders (${names.join(", ")}) VALUES (${names.map((n) => "@" + n).join(", ")})`,
    )
    .run(row);
}

/** Makes every write of row `id` fail, as a full disk or a kill part-way would stop it. */
function failWritesOf(id: string) {
  for (const event of ["INSERT", "UPDATE"]) {
    db.raw.exec(`CREATE TRIGGER fail_${event} BEFORE ${event} ON reminders WHEN NEW.id = '${id}'
      BEGIN SELECT RAISE(ABORT, 'cannot write ${id}'); END`);
  }
}
const allowWrites = () => db.raw.exec("DROP TRIGGER fail_INSERT; DROP TRIGGER fail_UPDATE");

const storedRows = () =>
  db.raw.prepare("SELECT * FROM reminders ORDER BY sort_order, id").all() as Record<
    string,
    unknown
  >[];

beforeEach(async () => {
  db = openTestDatabase();
  logger = recordingLogger();
  repo = await ReminderRepository.open(db.source, logger);
});
afterEach(() => db.close());

describe("ReminderRepository.loadOrSeed", () => {
  it("seeds the four built-ins at sort 0..3, each a full interval from now", async () => {
    const seeded = await repo.loadOrSeed(NOW);

    expect(seeded.map((r) => [r.id, r.enabled, r.nextTrigger - NOW, r.lastTriggered])).toEqual([
      ["water", true, 45 * MINUTE_MS, null],
      ["eyes", true, 20 * MINUTE_MS, null],
      ["stand", true, 60 * MINUTE_MS, null],
      ["stretch", false, 90 * MINUTE_MS, null],
    ]);
    expect(
      storedRows().map((r) => [
        r.id,
        r.sort_order,
        r.enabled,
        r.next_trigger,
        r.natural_break_minutes,
      ]),
    ).toEqual([
      ["water", 0, 1, NOW + 45 * MINUTE_MS, 0],
      ["eyes", 1, 1, NOW + 20 * MINUTE_MS, 1],
      ["stand", 2, 1, NOW + 60 * MINUTE_MS, 5],
      ["stretch", 3, 0, NOW + 90 * MINUTE_MS, 5],
    ]);
    expect(logger.lines).toEqual([
      { level: "info", message: "No saved reminders; seeding the built-in set" },
    ]);
    // What was returned is exactly what a later load reads back.
    await expect(repo.loadOrSeed(NOW + 1)).resolves.toEqual(seeded);
  });

  it("leaves one copy of each built-in when two pages seed at once", async () => {
    const other = await ReminderRepository.open(db.source, recordingLogger());
    await Promise.all([repo.loadOrSeed(NOW), other.loadOrSeed(NOW + 5)]);
    expect(storedRows().map((r) => r.id)).toEqual(["water", "eyes", "stand", "stretch"]);
  });

  it("leaves no built-in behind when seeding fails part-way, and seeds all four next time", async () => {
    failWritesOf("stand"); // the third of four
    await expect(repo.loadOrSeed(NOW)).rejects.toThrow("cannot write stand");
    expect(storedRows()).toEqual([]);

    allowWrites();
    await repo.loadOrSeed(NOW + 1);
    expect(storedRows().map((r) => r.id)).toEqual(["water", "eyes", "stand", "stretch"]);
  });

  it("returns stored rows ordered by sort_order, then id, without seeding", async () => {
    insertRow({ id: "b", sort_order: 1 });
    insertRow({ id: "c", sort_order: 0 });
    insertRow({ id: "a", sort_order: 1 });
    const loaded = await repo.loadOrSeed(NOW);
    expect(loaded.map((r) => r.id)).toEqual(["c", "a", "b"]);
    expect(logger.lines).toEqual([]);
  });
});

describe("reading reminder rows", () => {
  it.each<[string, Record<string, unknown>, Partial<Reminder>]>([
    ["an unknown kind as custom", { kind: "nap" }, { kind: "custom" }],
    ["a known kind as itself", { kind: "focus" }, { kind: "focus" }],
    ["bubble_seconds 500 as 120", { bubble_seconds: 500 }, { bubbleSeconds: 120 }],
    ["bubble_seconds 0 as 2", { bubble_seconds: 0 }, { bubbleSeconds: 2 }],
    ["an empty animation as happy", { animation: "" }, { animation: "happy" }],
    ["interval 0.01 as 0.1", { interval_minutes: 0.01 }, { intervalMinutes: 0.1 }],
    ["interval 5000 as 1440", { interval_minutes: 5000 }, { intervalMinutes: 1440 }],
    ["a text interval as 0.1", { interval_minutes: "soon" }, { intervalMinutes: 0.1 }],
    ["enabled 0 as false", { enabled: 0 }, { enabled: false }],
    ["enabled 7 as true", { enabled: 7 }, { enabled: true }],
    ["a text next_trigger as 0", { next_trigger: "later" }, { nextTrigger: 0 }],
    ["a stored last_triggered as itself", { last_triggered: NOW - 5 }, { lastTriggered: NOW - 5 }],
    ["an avatar as itself", { avatar_id: "user:cat" }, { avatarId: "user:cat" }],
    ["minutes away 500 as 240", { natural_break_minutes: 500 }, { naturalBreakMinutes: 240 }],
    ["minutes away -3 as 0", { natural_break_minutes: -3 }, { naturalBreakMinutes: 0 }],
    ["minutes away 2.6 as 3", { natural_break_minutes: 2.6 }, { naturalBreakMinutes: 3 }],
    ["a text minutes away as 0", { natural_break_minutes: "five" }, { naturalBreakMinutes: 0 }],
  ])("reads %s", async (_, columns, expected) => {
    insertRow(columns);
    const [reminder] = await repo.loadOrSeed(NOW);
    expect(reminder).toEqual(custom(expected));
  });

  it.each([
    ["empty", ""],
    ["NULL", null],
  ])("leaves out a follow-up animation and sound that are %s", async (_, value) => {
    insertRow({ follow_up_animation: value, sound: value });
    const [reminder] = await repo.loadOrSeed(NOW);
    expect(reminder).not.toHaveProperty("followUpAnimation");
    expect(reminder).not.toHaveProperty("sound");
  });
});

describe("writing reminders", () => {
  it("round-trips every field and keeps one row per id on repeated saves", async () => {
    const full = custom({
      followUpAnimation: "drink",
      avatarId: "user:cat",
      sound: "/sounds/bell.wav",
      lastTriggered: NOW - 1000,
      intervalMinutes: 2.5,
      naturalBreakMinutes: 7,
    });
    await repo.save(full, 4);
    await repo.save({ ...full, title: "Green tea", enabled: false }, 2);

    const rows = storedRows();
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ title: "Green tea", enabled: 0, sort_order: 2 });
    await expect(repo.loadOrSeed(NOW)).resolves.toEqual([
      { ...full, title: "Green tea", enabled: false },
    ]);
  });

  it("writes absent optional fields as NULL", async () => {
    await repo.save({ ...custom(), followUpAnimation: "drink", sound: "x.wav", avatarId: "a" });
    await repo.save(custom());
    expect(storedRows()[0]).toMatchObject({
      follow_up_animation: null,
      sound: null,
      avatar_id: null,
    });
  });

  it("saveAll stores list order as sort_order", async () => {
    const list = [custom({ id: "z" }), custom({ id: "a" }), custom({ id: "m" })];
    await repo.saveAll(list);
    expect(storedRows().map((r) => [r.id, r.sort_order])).toEqual([
      ["z", 0],
      ["a", 1],
      ["m", 2],
    ]);
  });

  it.each([
    [
      "saveAll",
      (list: Reminder[]) => repo.saveAll(list.map((r) => ({ ...r, title: "Renamed" })).reverse()),
    ],
    [
      "saveSchedules",
      (list: Reminder[]) => repo.saveSchedules(list.map((r) => ({ ...r, nextTrigger: 1 }))),
    ],
  ])("%s that fails on one row writes none of them", async (_, write) => {
    await repo.saveAll(builtInReminders(NOW));
    const before = storedRows();
    failWritesOf("stand");
    await expect(write(await repo.loadOrSeed(NOW))).rejects.toThrow("cannot write stand");
    expect(storedRows()).toEqual(before);
  });

  it("saveSchedules moves only the two schedule columns", async () => {
    await repo.saveAll(builtInReminders(NOW));
    const [water] = await repo.loadOrSeed(NOW);
    await repo.saveSchedules([
      { ...water, title: "Changed elsewhere", lastTriggered: NOW + 1, nextTrigger: NOW + 99 },
    ]);
    const [after] = await repo.loadOrSeed(NOW);
    expect(after).toEqual({ ...water, lastTriggered: NOW + 1, nextTrigger: NOW + 99 });
  });

  it("saveSchedules on a reminder another page deleted changes nothing and does not fail", async () => {
    await repo.saveAll(builtInReminders(NOW));
    const [water, ...rest] = await repo.loadOrSeed(NOW);
    await repo.remove("water");
    const before = storedRows();

    await expect(
      repo.saveSchedules([{ ...water, nextTrigger: NOW + 5 }, ...rest]),
    ).resolves.toBeUndefined();
    expect(storedRows()).toEqual(before);
    expect(storedRows().map((r) => r.id)).not.toContain("water");
  });

  it("remove deletes only that row", async () => {
    await repo.saveAll([custom({ id: "a" }), custom({ id: "b" })]);
    await repo.remove("a");
    expect(storedRows().map((r) => r.id)).toEqual(["b"]);
  });
});
