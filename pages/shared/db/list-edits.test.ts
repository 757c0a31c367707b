// The settings page's writes against real SQLite, with the companion page writing its
// schedules in between, as it does while it runs.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Alarm } from "../alarms/alarm";
import { builtInReminders, newReminder, type Reminder } from "../reminders/reminder";
import { openTestDatabase, type TestDatabase } from "../testing/sqlite-database";
import { recordingLogger } from "../testing/recording-logger";
import { AlarmRepository } from "./alarm-repository";
import { ReminderRepository } from "./reminder-repository";

const T0 = Date.UTC(2025, 0, 6, 9, 0);
const MIN = 60_000;

const alarm = (id: string, overrides: Partial<Alarm> = {}): Alarm => ({
  id,
  label: id,
  message: "",
  enabled: true,
  atMinutes: 570,
  repeatDaily: false,
  leadMinutes: 5,
  avatarId: null,
  nextTrigger: T0 + 30 * MIN,
  leadDone: false,
  lastTriggered: null,
  animation: null,
  ...overrides,
});

let db: TestDatabase;
let reminders: ReminderRepository;
let alarms: AlarmRepository;

beforeEach(async () => {
  db = openTestDatabase();
  reminders = await ReminderRepository.open(db.source, recordingLogger());
  alarms = await AlarmRepository.open(db.source);
});
afterEach(() => db.close());

const rowOf = (table: string, id: string) =>
  db.raw.prepare(`SELECT * FROM ${table} WHERE id = ?`).get(id) as
    Record<string, unknown> | undefined;
const idsInOrder = (table: string) =>
  (db.raw.prepare(`SELECT id FROM ${table} ORDER BY sort_order, id`).all() as { id: string }[]).map(
    (r) => r.id,
  );

describe("saving an edited reminder", () => {
  it("keeps the schedule the companion moved on after the page loaded", async () => {
    const loaded = await reminders.loadOrSeed(T0);
    const water = loaded[0];
    // The companion delivers "water" at 09:45 and stores its next time.
    const fired: Reminder = { ...water, lastTriggered: T0 + 45 * MIN, nextTrigger: T0 + 90 * MIN };
    await reminders.saveSchedules([fired]);

    // The page, still holding the 09:00 copy, switches it off and picks another pose.
    await reminders.saveEdits({
      changed: [{ before: water, after: { ...water, enabled: false, animation: "happy" } }],
      order: loaded.map((r) => r.id),
    });

    const [stored] = await reminders.loadOrSeed(T0);
    expect(stored).toMatchObject({
      id: "water",
      enabled: false,
      animation: "happy",
      lastTriggered: T0 + 45 * MIN,
      nextTrigger: T0 + 90 * MIN,
    });
  });

  it("writes the schedule when the editor moved it (a new interval)", async () => {
    const loaded = await reminders.loadOrSeed(T0);
    const water = loaded[0];
    await reminders.saveSchedules([
      { ...water, lastTriggered: T0 + 45 * MIN, nextTrigger: T0 + 90 * MIN },
    ]);
    const edited = { ...water, intervalMinutes: 30, nextTrigger: T0 + 50 * MIN + 30 * MIN };
    await reminders.saveEdits({
      changed: [{ before: water, after: edited }],
      order: loaded.map((r) => r.id),
    });
    expect(rowOf("reminders", "water")).toMatchObject({
      interval_minutes: 30,
      next_trigger: T0 + 80 * MIN,
      // The companion's delivery time was not edited, so it stays.
      last_triggered: T0 + 45 * MIN,
    });
  });

  it("adds, deletes and reorders in one transaction, and a failure leaves every row as it was", async () => {
    const loaded = await reminders.loadOrSeed(T0);
    const custom = newReminder(T0, () => 0.5);
    await reminders.saveEdits({ added: [custom], order: [...loaded.map((r) => r.id), custom.id] });
    expect(idsInOrder("reminders")).toEqual(["water", "eyes", "stand", "stretch", custom.id]);

    await reminders.saveEdits({ order: [custom.id, "water", "eyes", "stand", "stretch"] });
    expect(idsInOrder("reminders")).toEqual([custom.id, "water", "eyes", "stand", "stretch"]);

    // Adding a reminder whose id exists fails as a whole: the delete before it is undone too.
    const before = db.raw.prepare("SELECT * FROM reminders ORDER BY id").all();
    await expect(
      reminders.saveEdits({
        removed: ["eyes"],
        added: [builtInReminders(T0)[0]],
        order: [custom.id, "water", "stand", "stretch"],
      }),
    ).rejects.toThrow(/UNIQUE/);
    expect(db.raw.prepare("SELECT * FROM reminders ORDER BY id").all()).toEqual(before);
  });

  it("writes a reminder whole when its row has gone meanwhile", async () => {
    const loaded = await reminders.loadOrSeed(T0);
    db.raw.prepare("DELETE FROM reminders WHERE id = 'stand'").run();
    const stand = loaded[2];
    await reminders.saveEdits({
      changed: [{ before: stand, after: { ...stand, title: "Up" } }],
      order: loaded.map((r) => r.id),
    });
    expect(rowOf("reminders", "stand")).toMatchObject({
      title: "Up",
      interval_minutes: 60,
      sort_order: 2,
    });
  });
});

describe("a deleted alarm", () => {
  it("stays deleted when the companion then stores the schedules it still holds", async () => {
    const standup = alarm("standup");
    const lunch = alarm("lunch", { atMinutes: 720 });
    await alarms.saveEdits({ added: [standup, lunch], order: ["standup", "lunch"] });

    // The companion loaded both; the page deletes one; then the companion rings "lunch"
    // and stores the list it holds before it hears of the edit.
    await alarms.saveEdits({ removed: ["standup"], order: ["lunch"] });
    await alarms.saveSchedules([
      { ...standup, leadDone: true },
      { ...lunch, enabled: false, lastTriggered: T0 + 3 * 60 * MIN },
    ]);

    const stored = await alarms.loadAll();
    expect(stored.map((a) => a.id)).toEqual(["lunch"]);
    expect(stored[0]).toMatchObject({ enabled: false, lastTriggered: T0 + 3 * 60 * MIN });
  });

  it("an edit of the label leaves a one-shot alarm the companion switched off switched off", async () => {
    const once = alarm("once");
    await alarms.saveEdits({ added: [once], order: ["once"] });
    await alarms.saveSchedules([{ ...once, enabled: false, lastTriggered: T0 + 30 * MIN }]);
    await alarms.saveEdits({
      changed: [{ before: once, after: { ...once, label: "Tea" } }],
      order: ["once"],
    });
    expect(rowOf("alarms", "once")).toMatchObject({
      label: "Tea",
      enabled: 0,
      last_triggered: T0 + 30 * MIN,
    });
  });
});
