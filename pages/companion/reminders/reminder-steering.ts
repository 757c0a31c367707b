// Steering reminder delivery from outside the character: the tray's pause submenu, the
// settings that shape delivery (pause, working hours, snooze length), and actions from
// the command line, which the core hands over as `companion://control` and waits for one
// line of answer.
import type { Bridge } from "../../shared/bridge";
import { describeMoment, isoLocal } from "../../shared/local-time";
import type { PageLogger } from "../../shared/logger";
import {
  choosePause,
  isPauseLength,
  pauseFromSettings,
  pauseToSettings,
  pauseWording,
  type PauseLength,
  type ReminderPause,
} from "../../shared/reminders/pause";
import type { Settings, SettingsPatch } from "../../shared/settings/settings-model";
import type { BubbleActionId } from "./bubble-actions";
import type { ReminderController } from "./reminder-controller";

/** Sent by the core for `pimblet --pause`, `--resume`, `--snooze`, `--done` and `--status`. */
export const CONTROL_EVENT = "companion://control";

/** Tray payloads of the pause submenu, and the length each asks for. */
export const TRAY_PAUSES: Readonly<Record<string, PauseLength>> = {
  "pause-30m": "30m",
  "pause-1h": "1h",
  "pause-tomorrow": "tomorrow",
  "pause-forever": "forever",
};
export const TRAY_RESUME = "resume-reminders";

/** How many reminders and alarms `--status` names. */
export const STATUS_COUNT = 3;

export interface ControlRequest {
  readonly requestId: number;
  readonly action: string;
  readonly value?: string | null;
  readonly json?: boolean;
}

export interface SteeringDeps {
  readonly reminders: Pick<
    ReminderController,
    | "getPause"
    | "setPause"
    | "subscribePause"
    | "setWorkingHours"
    | "snoozeCurrent"
    | "endCurrent"
    | "upcoming"
  >;
  readonly bridge: Pick<Bridge, "invoke">;
  readonly now: () => number;
  /** Tagged "REMINDER". */
  readonly log: PageLogger;
  /** Keeps a change in the settings; does nothing while there is no settings store. */
  readonly save: (patch: SettingsPatch) => void;
}

export class ReminderSteering {
  private snoozeMinutes = 10;
  /** The pause as the settings hold it, so a change is written only when it differs. */
  private stored: ReminderPause | null = null;
  /** What the tray was last told, so it is told only of changes. */
  private shownInTray = "";
  private ready = false;
  private readonly readyWaiters: Array<() => void> = [];
  private readonly unsubscribe: () => void;

  constructor(private readonly deps: SteeringDeps) {
    this.unsubscribe = deps.reminders.subscribePause((pause) => this.pauseChanged(pause));
  }

  dispose(): void {
    this.unsubscribe();
  }

  /** The settings decide the pause, the working hours and the snooze length. */
  applySettings(settings: Settings): void {
    const r = settings.reminders;
    this.snoozeMinutes = r.snoozeMinutes;
    this.deps.reminders.setWorkingHours(
      r.workingHoursOnly ? { days: r.workDays, start: r.workStart, end: r.workEnd } : null,
    );
    this.stored = pauseFromSettings(r);
    this.deps.reminders.setPause(this.stored);
    this.showInTray();
  }

  /** Saved state has loaded: requests that arrived before are answered now. */
  markReady(): void {
    this.ready = true;
    for (const resolve of this.readyWaiters.splice(0)) resolve();
  }

  /** Pauses reminders for `length`; a pause in force gets the new end. */
  pause(length: PauseLength): ReminderPause {
    const pause = choosePause(this.deps.reminders.getPause(), length, this.deps.now());
    this.deps.reminders.setPause(pause);
    return pause;
  }

  /** Resumes reminders; false when they were not paused. */
  resume(): boolean {
    if (this.deps.reminders.getPause() === null) return false;
    this.deps.reminders.setPause(null);
    return true;
  }

  /** Handles a tray payload of the pause submenu; false for any other payload. */
  trayAction(payload: string): boolean {
    const length = TRAY_PAUSES[payload];
    if (length) this.pause(length);
    else if (payload === TRAY_RESUME) this.resume();
    else return false;
    return true;
  }

  /**
   * A button on the bubble was pressed: "done" and "skip" end what performs as a break
   * taken or skipped, "snooze" brings it back after the snooze length.
   */
  bubbleAction(action: BubbleActionId): void {
    const ended =
      action === "snooze"
        ? this.deps.reminders.snoozeCurrent(this.snoozeMinutes)
        : this.deps.reminders.endCurrent(action === "done" ? "done" : "skipped");
    if (!ended) this.deps.log.info(`"${action}" pressed with nothing showing`);
  }

  /** Answers one command-line request with one line, then hands it to the core. */
  async handleRequest(request: ControlRequest): Promise<void> {
    if (!this.ready) await new Promise<void>((resolve) => this.readyWaiters.push(resolve));
    const line = this.answer(request);
    try {
      await this.deps.bridge.invoke("control_reply", { requestId: request.requestId, line });
    } catch (error) {
      this.deps.log.warn("Could not answer the command line", error);
    }
  }

  /** The line that answers `request`, after acting on it. */
  answer(request: ControlRequest): string {
    const now = this.deps.now();
    switch (request.action) {
      case "pause": {
        if (!isPauseLength(request.value)) {
          return `Unknown pause length "${String(request.value)}": use 30m, 1h, tomorrow or forever.`;
        }
        return `Reminders paused until ${untilText(this.pause(request.value), now)}.`;
      }
      case "resume":
        return this.resume() ? "Reminders resumed." : "Reminders were not paused.";
      case "snooze": {
        const snoozed = this.deps.reminders.snoozeCurrent(this.snoozeMinutes);
        return snoozed
          ? `Snoozed "${snoozed.title}" for ${this.snoozeMinutes} minutes.`
          : "Nothing to snooze: no reminder or alarm is showing.";
      }
      case "done": {
        const done = this.deps.reminders.endCurrent("done");
        return done
          ? `Marked "${done.title}" done.`
          : "Nothing to mark done: no reminder or alarm is showing.";
      }
      case "status":
        return request.json === true ? this.statusJson() : this.statusText(now);
      default:
        return `Unknown request "${request.action}".`;
    }
  }

  private statusText(now: number): string {
    const pause = this.deps.reminders.getPause();
    const state = pause ? `Reminders paused until ${untilText(pause, now)}` : "Reminders on";
    const next = this.deps.reminders.upcoming(STATUS_COUNT);
    const list = next.map(
      (n) => `${n.title}${n.kind === "alarm" ? " (alarm)" : ""} at ${describeMoment(n.at, now)}`,
    );
    return `${state}. Next: ${list.length > 0 ? list.join(", ") : "nothing scheduled"}.`;
  }

  private statusJson(): string {
    const pause = this.deps.reminders.getPause();
    return JSON.stringify({
      paused: pause !== null,
      pausedUntil: pause?.until != null ? isoLocal(pause.until) : null,
      next: this.deps.reminders.upcoming(STATUS_COUNT).map((n) => ({
        kind: n.kind,
        id: n.id,
        title: n.title,
        at: isoLocal(n.at),
      })),
    });
  }

  /** The pause changed (from here, or it ended by itself): keep it and show it. */
  private pauseChanged(pause: ReminderPause | null): void {
    const same = this.stored?.since === pause?.since && this.stored?.until === pause?.until;
    if (!same) {
      this.stored = pause;
      this.deps.save({ reminders: pauseToSettings(pause) });
    }
    this.showInTray();
  }

  private showInTray(): void {
    const pause = this.deps.reminders.getPause();
    const until = pause ? pauseWording(pause, this.deps.now()) : "";
    const shown = pause ? `paused:${until}` : "running";
    // The tray starts out running.
    if (shown === (this.shownInTray || "running")) return;
    this.shownInTray = shown;
    this.deps.bridge
      .invoke("set_tray_pause", { paused: pause !== null, until })
      .catch((error: unknown) => this.deps.log.warn("Could not show the pause in the tray", error));
  }
}

function untilText(pause: ReminderPause, now: number): string {
  return pauseWording(pause, now) || "you resume them";
}
