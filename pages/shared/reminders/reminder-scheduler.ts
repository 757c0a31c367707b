// The companion page's in-memory reminder schedule: what is due, what waits, and how
// long the check timer may sleep. Reminders wait in order of their next time, so a check
// touches only the ones that are due, however many there are.
import { DueQueue } from "../due-queue";
import type { PageLogger } from "../logger";
import { TrackedList, type Slot } from "../tracked-list";
import { fireSchedule, MINUTE_MS, resetSchedule, type Reminder } from "./reminder";

/** The check timer never sleeps longer, so a wake from suspend is noticed within this. */
export const MAX_SLEEP_MS = 30_000;

/** Milliseconds from `now` to the earliest of `moments`, within [0, MAX_SLEEP_MS]. */
export function sleepUntil(moments: Iterable<number>, now: number): number {
  let earliest = Number.POSITIVE_INFINITY;
  // A corrupt (non-finite) time must not turn the timer into a busy loop or stop it.
  for (const moment of moments) if (Number.isFinite(moment)) earliest = Math.min(earliest, moment);
  return Math.min(MAX_SLEEP_MS, Math.max(0, earliest - now));
}

const byPosition = (a: Slot<Reminder>, b: Slot<Reminder>) => a.position - b.position;

export class ReminderScheduler {
  private readonly list = new TrackedList<Reminder>();
  private readonly queue = new DueQueue<Slot<Reminder>>();

  /** `clock` gives milliseconds since the Unix epoch; `log` is tagged "REMINDER". */
  constructor(
    private readonly clock: () => number,
    private readonly log: PageLogger,
  ) {}

  /**
   * Adopts a stored list at start: reminders still ahead keep their time, every other one
   * (its time passed while the program was closed) starts a full interval from `at`
   * (now, or the start of a pause still in force).
   */
  restore(reminders: readonly Reminder[], at: number = this.clock()): void {
    this.list.adopt(reminders);
    for (const slot of this.list.all) {
      if (!(slot.record.nextTrigger > at)) this.list.set(slot, resetSchedule(slot.record, at));
    }
    this.requeue();
    const enabled = this.list.all.filter((s) => s.record.enabled).map((s) => s.record.id);
    this.log.info(`Restored ${this.list.all.length} reminder(s)`, enabled);
  }

  /** Adopts an edited list as it is: a time already past falls due at the next check. */
  replaceAll(reminders: readonly Reminder[]): void {
    this.list.adopt(reminders);
    this.requeue();
  }

  /**
   * Moves on every reminder due at `now` and returns the enabled ones, in list order.
   * However late the check, each falls due once and counts its next time from `now`.
   * Records that a call leaves unchanged keep their identity.
   */
  takeDue(now: number = this.clock()): Reminder[] {
    const due: Reminder[] = [];
    for (const slot of this.queue.takeDue(now).sort(byPosition)) {
      const fired = fireSchedule(slot.record, now);
      this.list.set(slot, fired);
      this.enqueue(slot);
      if (fired.enabled) {
        this.log.info(`${fired.title} reminder triggered`);
        due.push(fired);
      }
    }
    return due;
  }

  /** How long the check timer may wait before the next enabled reminder is due. */
  sleepMs(): number {
    return sleepUntil([this.queue.earliest()], this.clock());
  }

  /** Pushes every reminder on by a pause's length, so each keeps the time it had left. */
  deferAll(ms: number): void {
    // A clock set back during the pause gives a negative length; nothing to give back then.
    if (!Number.isFinite(ms) || ms <= 0) return;
    for (const slot of this.list.all) {
      this.list.set(slot, { ...slot.record, nextTrigger: slot.record.nextTrigger + ms });
    }
    this.requeue();
  }

  /** Every reminder starts a full interval from `now`, as at the start of working hours. */
  restartAll(now: number): void {
    for (const slot of this.list.all) {
      const nextTrigger = now + Math.round(slot.record.intervalMinutes * MINUTE_MS);
      this.list.set(slot, { ...slot.record, nextTrigger });
    }
    this.requeue();
  }

  /**
   * Each reminder `taken` holds for starts a full interval from `at` (its break was taken
   * some other way); returns them as they are now, in list order.
   */
  restartWhere(taken: (reminder: Reminder) => boolean, at: number): Reminder[] {
    const restarted: Reminder[] = [];
    for (const slot of this.list.all) {
      if (!taken(slot.record)) continue;
      const nextTrigger = at + Math.round(slot.record.intervalMinutes * MINUTE_MS);
      this.list.set(slot, { ...slot.record, nextTrigger });
      restarted.push(slot.record);
    }
    if (restarted.length > 0) this.requeue();
    return restarted;
  }

  /**
   * The reminder `id` next falls due at `at` (a snooze); from then on its interval counts
   * from that delivery. False when there is no such reminder.
   */
  moveTo(id: string, at: number): boolean {
    const slot = this.list.all.find((s) => s.record.id === id);
    if (!slot) return false;
    this.list.set(slot, { ...slot.record, nextTrigger: at });
    this.requeue();
    return true;
  }

  /**
   * The wall clock was set back to `now`: a reminder scheduled from the clock's wrong,
   * later time would wait longer than its interval, so it falls due one interval from now.
   * Returns how many were moved.
   */
  followClockBack(now: number): number {
    let moved = 0;
    for (const slot of this.list.all) {
      const latest = now + Math.round(slot.record.intervalMinutes * MINUTE_MS);
      if (slot.record.nextTrigger > latest) {
        this.list.set(slot, { ...slot.record, nextTrigger: latest });
        moved += 1;
      }
    }
    if (moved > 0) this.requeue();
    return moved;
  }

  /** Reminders whose schedule moved since the last call, in list order; see TrackedList. */
  takeChanged(): Reminder[] {
    return this.list.takeChanged();
  }

  /** Their write failed; they go along with the next one. */
  keepUnsaved(reminders: readonly Reminder[]): void {
    this.list.keepUnsaved(reminders);
  }

  all(): readonly Reminder[] {
    return this.list.records();
  }

  private requeue(): void {
    this.queue.clear();
    for (const slot of this.list.all) this.enqueue(slot);
  }

  /** Disabled reminders move on silently at checks that run anyway; the timer never waits for them. */
  private enqueue(slot: Slot<Reminder>): void {
    this.queue.add(slot, slot.record.nextTrigger, slot.record.enabled);
  }
}
