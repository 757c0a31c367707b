// What is stored, read when the page starts: the settings (and from then on every change
// to them), whether the window starts shown, where the character stood, and the reminder
// and alarm lists, read again after every edit on the settings page.
import { SettingsRepository } from "../../shared/db/settings-repository";
import type { PageLogger } from "../../shared/logger";
import { SCHEDULE_CHANGED_EVENT } from "../../shared/reminders/schedule-changed";
import type { Settings, SettingsPatch } from "../../shared/settings/settings-model";
import { SettingsStore } from "../../shared/settings/settings-store";
import type { ReminderController } from "../reminders/reminder-controller";
import type { ControllerDeps } from "./controller-deps";
import type { DisplayControl } from "./display-control";
import { wakingListen } from "./page-events";
import { loadStoredSchedules, rereadSchedules, type StoredSchedules } from "./stored-schedules";
import type { WindowVisibility } from "./window-visibility";

export interface SavedStateHost {
  readonly deps: ControllerDeps;
  readonly reminders: Pick<ReminderController, "restore" | "reload" | "start">;
  readonly displayControl: Pick<DisplayControl, "restore">;
  readonly visibility: Pick<WindowVisibility, "adopt">;
  isDisposed(): boolean;
  applySettings(settings: Settings): void;
  /** Keeps a subscription until the page is disposed. */
  keep(unsubscribe: () => void): void;
}

export class SavedState {
  private store: SettingsStore | null = null;
  private lists: StoredSchedules | null = null;

  /** `log` is tagged "APP". */
  constructor(
    private readonly host: SavedStateHost,
    private readonly log: PageLogger,
  ) {}

  /** The stored schedules, read once saved state loads; reminder delivery takes them over. */
  get schedules(): StoredSchedules | null {
    return this.lists;
  }

  /**
   * Reads it all. A failure leaves the defaults in force and reminder delivery running on
   * its own; false only when the page was disposed meanwhile.
   */
  async load(): Promise<boolean> {
    const { host } = this;
    const { deps } = host;
    try {
      const store = await SettingsStore.open({
        database: deps.database,
        events: deps.bridge,
        logger: deps.logger("DB"),
      });
      if (host.isDisposed()) {
        void store.dispose();
        return false;
      }
      this.store = store;
      host.applySettings(store.current);
      host.keep(store.subscribe((settings) => host.applySettings(settings)));
      await host.visibility.adopt(store);
      const repository = await SettingsRepository.open(deps.database, deps.logger("DB"));
      await host.displayControl.restore(repository, store.current.display.rememberPosition);
      this.lists = await loadStoredSchedules(deps.database, deps.now(), deps.logger("REMINDER"));
      if (!host.isDisposed()) host.reminders.restore(this.lists);
      const stop = wakingListen(
        { bridge: deps.bridge, clock: deps.clock, log: this.log },
        SCHEDULE_CHANGED_EVENT,
        () => void this.reloadSchedules(),
        "Could not subscribe to schedule changes",
      );
      if (stop) host.keep(stop);
    } catch (error) {
      this.log.error("Could not load saved state; continuing with defaults", error);
      if (!this.lists && !host.isDisposed()) host.reminders.start();
    }
    return true;
  }

  /** Saves a change of the settings (the store tells every page, this one included). */
  update(patch: SettingsPatch): void {
    void this.store?.update(patch);
  }

  dispose(): void {
    void this.store?.dispose();
  }

  private async reloadSchedules(): Promise<void> {
    const schedules = this.lists;
    if (!schedules) return;
    try {
      this.host.reminders.reload(await rereadSchedules(schedules, this.host.deps.now()));
      this.host.deps.clock.wake();
      this.log.info("Reloaded reminders and alarms after an edit");
    } catch (error) {
      this.log.error("Could not reload the schedules after an edit", error);
    }
  }
}
