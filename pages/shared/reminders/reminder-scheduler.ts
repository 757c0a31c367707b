// The companion page's in-memory reminder schedule: what is due, what waits, and how
// long the check timer may sleep.
import type { PageLogger } from "../logger";
import { fireSchedule, resetSchedule, type Reminder } from "./reminder";

/** The check timer never sleeps longer, so a wake from suspend is noticed within this. */
export const MAX_SLEEP_MS = 30_000;

/** Milliseconds from `now` to the earliest of `moments`, within [0, MAX_SLEEP_MS]. */
export function sleepUntil(moments: Iterable<number>, now: number): number {
  let earliest = Number.POSITIVE_INFINITY;
  // A corrupt (non-finite) time must not turn the timer into a busy loop or stop it.
  for (const moment of moments) if (Number.isFinite(moment)) earliest = Math.min(earliest, moment);
  return Math.min(MAX_SLEEP_MS, Math.max(0, earliest - now));
}

export class ReminderScheduler {
  private reminders: Reminder[] = [];

  /** `clock` gives milliseconds since the Unix epoch; `log` is tagged "REMINDER". */
  constructor(
    private readonly clock: () => number,
    private readonly log: PageLogger,
  ) {}

  /**
   * Adopts a stored list at start: reminders still ahead keep their time, every other one
   * (its time passed while the program was closed) starts a full interval from now.
   */
  restore(reminders: readonly Reminder[]): void {
    const now = this.clock();
    this.reminders = reminders.map((r) => (r.nextTrigger > now ? r : resetSchedule(r, now)));
    const enabled = this.reminders.filter((r) => r.enabled).map((r) => r.id);
    this.log.info(`Restored ${this.reminders.length} reminder(s)`, enabled);
  }

  /** Adopts an edited list as it is: a time already past falls due at the next check. */
  replaceAll(reminders: readonly Reminder[]): void {
    this.reminders = [...reminders];
  }

  /**
   * Moves on every reminder due at `now` and returns the enabled ones, in list order.
   * However late the check, each falls due once and counts its next time from `now`.
   * Records that a call leaves unchanged keep their identity.
   */
  takeDue(now: number = this.clock()): Reminder[] {
    const due: Reminder[] = [];
    this.reminders = this.reminders.map((r) => {
      if (r.nextTrigger > now) return r;
      const fired = fireSchedule(r, now);
      if (fired.enabled) {
        this.log.info(`${fired.title} reminder triggered`);
        due.push(fired);
      }
      return fired;
    });
    return due;
  }

  /** How long the check timer may wait before the next enabled reminder is due. */
  sleepMs(): number {
    const enabled = this.reminders.filter((r) => r.enabled).map((r) => r.nextTrigger);
    return sleepUntil(enabled, this.clock());
  }

  /** Pushes every reminder on by a pause's length, so each keeps the time it had left. */
  deferAll(ms: number): void {
    // A clock set back during the pause gives a negative length; nothing to give back then.
    if (!Number.isFinite(ms) || ms <= 0) return;
    this.reminders = this.reminders.map((r) => ({ ...r, nextTrigger: r.nextTrigger + ms }));
  }

  all(): readonly Reminder[] {
    return [...this.reminders];
  }
}
