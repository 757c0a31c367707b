// The tray's menu as it reaches the page: showing and hiding the companion, stepping out,
// and the actions that belong to reminder delivery and the activity watcher.
import type { PageLogger } from "../../shared/logger";
import type { Settings } from "../../shared/settings/settings-model";
import type { ReminderController } from "../reminders/reminder-controller";
import { TRAY_PAUSES, TRAY_RESUME, type ReminderSteering } from "../reminders/reminder-steering";
import type { ActivityControl } from "./activity-control";
import type { AwayStages } from "./away-stages";
import type { WindowVisibility } from "./window-visibility";

export const TRAY_EVENT = "companion://tray";
const STEERING_TRAY_ACTIONS = [...Object.keys(TRAY_PAUSES), TRAY_RESUME];
export const TRAY_ACTIONS = [
  "toggle-reminders",
  "toggle-ai",
  "step-out",
  "shown",
  "hidden",
  ...STEERING_TRAY_ACTIONS,
] as const;

export interface TrayHost {
  readonly window: WindowVisibility;
  readonly activity: Pick<ActivityControl, "onShownFromTray" | "togglePaused">;
  readonly away: Pick<AwayStages, "cycle" | "setActivityReasons" | "returnNow">;
  readonly reminders: Pick<ReminderController, "isPaused">;
  readonly steering: Pick<ReminderSteering, "trayAction">;
  roamMode(): Settings["behavior"]["roamMode"];
  setRemindersPaused(paused: boolean): void;
  toggleStepOut(): void;
  /** Keeps the user's "Show companion" in the settings. */
  storeCompanionVisible(visible: boolean): void;
  /** Tagged "APP". */
  readonly log: PageLogger;
}

export class TrayActions {
  /** Handlers for the payloads that belong to other parts of the page. */
  private readonly handlers = new Map<string, () => void>();

  constructor(private readonly host: TrayHost) {
    this.handlers.set("toggle-reminders", () =>
      host.setRemindersPaused(!host.reminders.isPaused()),
    );
    for (const payload of STEERING_TRAY_ACTIONS) {
      this.handlers.set(payload, () => host.steering.trayAction(payload));
    }
    this.handlers.set("toggle-ai", () => host.activity.togglePaused());
  }

  handle(payload: unknown): void {
    const { host } = this;
    switch (payload) {
      case "hidden":
        host.window.shownByTray(false);
        host.storeCompanionVisible(false);
        return;
      case "shown":
        host.window.shownByTray(true);
        this.showFromTray();
        host.storeCompanionVisible(true);
        return;
      case "step-out":
        host.toggleStepOut();
        return;
      default: {
        // Reminder delivery and the activity watcher answer the rest.
        const handler = typeof payload === "string" ? this.handlers.get(payload) : undefined;
        if (handler) handler();
        else host.log.warn("Unknown tray action received", payload);
      }
    }
  }

  /**
   * The tray's "Show" while the character is away: it comes back at once (hide rules in
   * force give way until the next application). The core has mapped the window; between
   * reminders in "reminders-only" it is unmapped again.
   */
  private showFromTray(): void {
    const { host } = this;
    const dismissed = host.activity.onShownFromTray();
    if (dismissed) host.away.setActivityReasons([]);
    if (host.roamMode() === "reminders-only") {
      if (host.window.isOutOfSight) host.window.mapWindow(false);
      return;
    }
    const stage = host.away.cycle.currentStage;
    if (dismissed || stage === "away" || stage === "exit" || stage === "hide") {
      host.away.returnNow();
    }
  }
}
