// The reminder and alarm lists as the database holds them, and the repositories that
// keep them; read when saved state loads and again after every edit on the settings page.
import type { Alarm } from "../../shared/alarms/alarm";
import { AlarmRepository } from "../../shared/db/alarm-repository";
import { BreakRecordRepository } from "../../shared/db/break-record-repository";
import type { DatabaseSource } from "../../shared/db/connection";
import { ReminderRepository } from "../../shared/db/reminder-repository";
import type { PageLogger } from "../../shared/logger";
import type { Reminder } from "../../shared/reminders/reminder";

export interface StoredSchedules {
  readonly reminders: ReminderRepository;
  readonly alarms: AlarmRepository;
  readonly records: BreakRecordRepository;
  readonly reminderList: Reminder[];
  readonly alarmList: Alarm[];
}

/**
 * Opens the repositories and reads the lists, seeding the built-in reminders on first run,
 * and forgets record entries past the days kept. A record that cannot be pruned is logged
 * and kept: the schedules matter more.
 */
export async function loadStoredSchedules(
  database: DatabaseSource,
  now: number,
  reminderLog: PageLogger,
): Promise<StoredSchedules> {
  const reminders = await ReminderRepository.open(database, reminderLog);
  const alarms = await AlarmRepository.open(database);
  const records = await BreakRecordRepository.open(database, reminderLog);
  const [reminderList, alarmList] = await Promise.all([
    reminders.loadOrSeed(now),
    alarms.loadAll(),
    records.prune(now).catch((error: unknown) => {
      reminderLog.warn("Could not prune the record of breaks", error);
    }),
  ]);
  return { reminders, alarms, records, reminderList, alarmList };
}

/** Reads both lists again through the repositories already open. */
export async function rereadSchedules(
  schedules: StoredSchedules,
  now: number,
): Promise<{ reminders: Reminder[]; alarms: Alarm[] }> {
  const [reminders, alarms] = await Promise.all([
    schedules.reminders.loadOrSeed(now),
    schedules.alarms.loadAll(),
  ]);
  return { reminders, alarms };
}
