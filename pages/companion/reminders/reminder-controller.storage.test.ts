import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { AlarmRepository } from "../../shared/db/alarm-repository";
import { ReminderRepository } from "../../shared/db/reminder-repository";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import { alarm, eyes, MIN, reminderRig, START, water } from "./reminder-test-kit";

let db: TestDatabase;
beforeEach(() => {
  db = openTestDatabase();
});
afterEach(() => db.close());

async function storedRig(reminders = [water(START + MIN), eyes(START + 90 * MIN)], alarms = [alarm(START + 2 * MIN)]) {
  const reminderRepo = await ReminderRepository.open(db.source, recordingLogger());
  const alarmRepo = await AlarmRepository.open(db.source);
  await reminderRepo.saveAll(reminders);
  await alarmRepo.saveAll(alarms);
  const rig = reminderRig();
  rig.controller.restore({
    reminders: reminderRepo,
    alarms: alarmRepo,
    reminderList: await reminderRepo.loadOrSeed(START),
    alarmList: await alarmRepo.loadAll(),
  });
  return rig;
}

const row = (table: string, id: string) =>
  db.raw.prepare(`SELECT * FROM ${table} WHERE id = ?`).get(id) as Record<string, unknown>;

describe("ReminderController with the real database", () => {
  it("moves the stored next_trigger on after a delivery, leaving other rows alone", async () => {
    const rig = await storedRig();
    rig.time.advance(MIN);
    await rig.flush();
    expect(row("reminders", "water")).toMatchObject({ last_triggered: START + MIN, next_trigger: START + 46 * MIN });
    expect(row("reminders", "eyes")).toMatchObject({ last_triggered: null, next_trigger: START + 90 * MIN });
  });

  it("switches a rung one-shot alarm off in storage", async () => {
    const rig = await storedRig();
    rig.time.advance(2 * MIN);
    await rig.flush();
    expect(row("alarms", "alarm-standup")).toMatchObject({ enabled: 0, last_triggered: START + 2 * MIN });
  });

  it("writes the restored schedule of a reminder that fell due while the program was closed", async () => {
    await storedRig([water(START - 3 * 60 * MIN)], []);
    await Promise.resolve();
    expect(row("reminders", "water")).toMatchObject({ next_trigger: START + 45 * MIN });
  });
});
