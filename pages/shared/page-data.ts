// What both pages read from the database when they start: the settings store, and the
// reminders (seeded on first run) and alarms.
import { bridge } from "./bridge";
import { AlarmRepository } from "./db/alarm-repository";
import { ReminderRepository } from "./db/reminder-repository";
import { sharedDatabase } from "./db/shared-database";
import { pageLogger } from "./page-loggers";
import { SettingsStore } from "./settings/settings-store";

export interface PageData {
  settings: SettingsStore;
  reminders: ReminderRepository;
  alarms: AlarmRepository;
}

export async function openPageData(now: () => number): Promise<PageData> {
  const settings = await SettingsStore.open({
    database: sharedDatabase,
    events: bridge,
    logger: pageLogger("DB"),
  });
  const reminders = await ReminderRepository.open(sharedDatabase, pageLogger("REMINDER"));
  await reminders.loadOrSeed(now());
  const alarms = await AlarmRepository.open(sharedDatabase);
  await alarms.loadAll();
  return { settings, reminders, alarms };
}
