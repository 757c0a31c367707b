// Loading, once when the page opens: the settings store, the reminders (seeded on a
// first run), the alarms and the displays, in that order.
import { AlarmRepository } from "../../shared/db/alarm-repository";
import { ReminderRepository } from "../../shared/db/reminder-repository";
import type { Alarm } from "../../shared/alarms/alarm";
import { DisplayManager, type Display } from "../../shared/displays/display-manager";
import type { Reminder } from "../../shared/reminders/reminder";
import { SettingsStore } from "../../shared/settings/settings-store";
import type { SettingsPageDeps } from "./page-deps";

export interface LoadedPage {
  readonly store: SettingsStore;
  readonly reminderRepository: ReminderRepository;
  readonly alarmRepository: AlarmRepository;
  readonly reminders: readonly Reminder[];
  readonly alarms: readonly Alarm[];
  readonly displays: readonly Display[];
}

/** Rejects on the first failure; a store opened before it is disposed again. */
export async function loadPage(deps: SettingsPageDeps): Promise<LoadedPage> {
  const store = await SettingsStore.open({
    database: deps.database,
    events: deps.bridge,
    logger: deps.logger("DB"),
  });
  try {
    const reminderRepository = await ReminderRepository.open(
      deps.database,
      deps.logger("REMINDER"),
    );
    const reminders = await reminderRepository.loadOrSeed(deps.now());
    const alarmRepository = await AlarmRepository.open(deps.database);
    const alarms = await alarmRepository.loadAll();
    const displayManager = new DisplayManager(deps.bridge, deps.logger("DISPLAY"));
    await displayManager.refresh();
    return {
      store,
      reminderRepository,
      alarmRepository,
      reminders,
      alarms,
      displays: displayManager.all,
    };
  } catch (error) {
    await store.dispose();
    throw error;
  }
}
