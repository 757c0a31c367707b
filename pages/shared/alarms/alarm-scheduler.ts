// The companion page's in-memory alarm schedule, and the rules that move one alarm on:
// reschedule, warning moment, lateness, one-shot alarms switching themselves off.
import { DueQueue } from "../due-queue";
import type { PageLogger } from "../logger";
import { MINUTE_MS } from "../reminders/reminder";
import { sleepUntil } from "../reminders/reminder-scheduler";
import { TrackedList, type Slot } from "../tracked-list";
import type { Alarm } from "./alarm";
import {
  formatMinuteOfDay,
  localMinuteOfDay,
  nextOccurrence,
  normalizeMinuteOfDay,
} from "./time-of-day";

/** An alarm found later than this is skipped rather than rung. */
export const LATENESS_TOLERANCE_MS = 300_000;
/** A warning that would arrive this close to the alarm itself is not worth giving. */
export const MIN_WARNING_GAP_MS = 20_000;

/** A copy set for the next occurrence of its time after `now`, warning not yet given. */
export function rescheduleAlarm(alarm: Alarm, now: number): Alarm {
  return { ...alarm, nextTrigger: nextOccurrence(alarm.atMinutes, now), leadDone: false };
}

/** When the warning visit is due, or undefined when the alarm has none. */
export function warningMoment(alarm: Alarm): number | undefined {
  return alarm.leadMinutes > 0 ? alarm.nextTrigger - alarm.leadMinutes * MINUTE_MS : undefined;
}

export function isWorthWarning(alarm: Alarm, now: number): boolean {
  return alarm.nextTrigger - now > MIN_WARNING_GAP_MS;
}

/**
 * What the "New alarm" button makes: a one-shot alarm about an hour ahead, its minutes
 * raised to a multiple of five (14:07 gives 15:10). `random` is uniform in [0, 1).
 */
export function newAlarm(now: number, random: () => number): Alarm {
  const inAnHour = localMinuteOfDay(now + 60 * MINUTE_MS);
  const atMinutes = normalizeMinuteOfDay(Math.ceil(inAnHour / 5) * 5);
  const suffix = Math.floor(random() * 1_000_000).toString(36);
  return {
    id: `alarm-${now.toString(36)}-${suffix}`,
    label: "Alarm",
    message: "",
    enabled: true,
    atMinutes,
    repeatDaily: false,
    leadMinutes: 5,
    avatarId: null,
    nextTrigger: nextOccurrence(atMinutes, now),
    leadDone: false,
    lastTriggered: null,
    animation: null,
  };
}

/** One thing an alarm asks for at a check: its warning visit or the alarm itself. */
export interface AlarmMoment {
  /** The alarm as it stood when the moment came, before it was moved on. */
  alarm: Alarm;
  kind: "lead" | "alarm";
}

/**
 * True when `at` is a moment at which the local clock, in the zone in force now, shows
 * `minuteOfDay`: a daily alarm scheduled in another time zone is not.
 */
export function isOccurrenceOf(minuteOfDay: number, at: number): boolean {
  return nextOccurrence(minuteOfDay, at - 1) === at;
}

/** The moment an enabled alarm next needs a check: its warning while due, else itself. */
function nextMoment(alarm: Alarm): number {
  const warning = warningMoment(alarm);
  return warning !== undefined && !alarm.leadDone
    ? Math.min(warning, alarm.nextTrigger)
    : alarm.nextTrigger;
}

const byPosition = (a: Slot<Alarm>, b: Slot<Alarm>) => a.position - b.position;

/** After ringing or being skipped: a daily alarm waits for tomorrow, a one-shot one goes off. */
function moveOn(alarm: Alarm, now: number): Alarm {
  return alarm.repeatDaily
    ? { ...rescheduleAlarm(alarm, now), lastTriggered: now }
    : { ...alarm, lastTriggered: now, enabled: false };
}

export class AlarmScheduler {
  private readonly list = new TrackedList<Alarm>();
  /** Enabled alarms by the moment they next need a check. */
  private readonly queue = new DueQueue<Slot<Alarm>>();

  /** `clock` gives milliseconds since the Unix epoch; `log` is tagged "REMINDER". */
  constructor(
    private readonly clock: () => number,
    private readonly log: PageLogger,
  ) {}

  /**
   * Adopts a list, at start and after every edit. A daily alarm more than five minutes
   * overdue was missed while the program was closed and moves on without ringing; a
   * one-shot alarm is left for the next check to ring or skip. A daily alarm scheduled
   * in another time zone follows the local time of this one.
   */
  restore(alarms: readonly Alarm[]): void {
    const now = this.clock();
    this.list.adopt(alarms);
    for (const slot of this.list.all) {
      const alarm = slot.record;
      // A switched-off alarm was not missed; switching it on reschedules it anyway.
      if (!alarm.enabled || !alarm.repeatDaily) continue;
      if (now - alarm.nextTrigger > LATENESS_TOLERANCE_MS) {
        this.log.info(`Alarm "${alarm.label}" was missed while the app was closed; moving it on`);
        this.list.set(slot, rescheduleAlarm(alarm, now));
      } else if (!isOccurrenceOf(alarm.atMinutes, alarm.nextTrigger)) {
        this.followLocalTime(slot, now);
      }
    }
    this.requeue();
    const enabled = this.list.all.filter((s) => s.record.enabled).map((s) => s.record.id);
    this.log.info(`Restored ${this.list.all.length} alarm(s)`, enabled);
  }

  /**
   * Warnings and alarms due at `now`, in list order, a warning before its alarm. Every
   * alarm found due moves on, rung or skipped. `forgiveMs` is how far the wall clock just
   * jumped ahead: lateness that the jump itself explains does not make an alarm skipped.
   * Records that a call leaves unchanged keep their identity.
   */
  takeDue(now: number = this.clock(), forgiveMs = 0): AlarmMoment[] {
    const moments: AlarmMoment[] = [];
    for (const slot of this.queue.takeDue(now).sort(byPosition)) {
      const moved = this.moveDue(slot.record, now, forgiveMs, moments);
      if (moved !== slot.record) this.list.set(slot, moved);
      this.enqueue(slot);
    }
    return moments;
  }

  /** How long the check timer may wait before the next alarm or warning of an enabled alarm. */
  sleepMs(): number {
    return sleepUntil([this.queue.earliest()], this.clock());
  }

  /**
   * The wall clock was set back to `now`: whatever moved on at the clock's wrong, later
   * time is scheduled again from the restored one. A daily alarm waits for its next
   * occurrence from now (today's, if still ahead); a one-shot alarm switched off at a
   * time that has not come yet is switched back on if its own time is still ahead.
   * Returns how many alarms changed.
   */
  followClockBack(now: number): number {
    let changed = 0;
    for (const slot of this.list.all) {
      const alarm = slot.record;
      if (
        alarm.enabled &&
        alarm.repeatDaily &&
        nextOccurrence(alarm.atMinutes, now) < alarm.nextTrigger
      ) {
        this.list.set(slot, rescheduleAlarm(alarm, now));
        this.log.info(
          `Alarm "${alarm.label}" rings again at ${formatMinuteOfDay(alarm.atMinutes)}; the clock was set back`,
        );
      } else if (
        !alarm.enabled &&
        !alarm.repeatDaily &&
        alarm.lastTriggered !== null &&
        alarm.lastTriggered > now &&
        alarm.nextTrigger > now
      ) {
        this.list.set(slot, { ...alarm, enabled: true, leadDone: false });
        this.log.info(
          `Alarm "${alarm.label}" is switched back on; the clock was set back before its time`,
        );
      } else {
        continue;
      }
      changed += 1;
    }
    if (changed > 0) this.requeue();
    return changed;
  }

  /**
   * The local offset from UTC changed (a move to another time zone, or a daylight-saving
   * change): a daily alarm not set for its minute of the day in the zone in force now is
   * scheduled again from it. Returns how many moved.
   */
  followTimeZone(now: number = this.clock()): number {
    let moved = 0;
    for (const slot of this.list.all) {
      const alarm = slot.record;
      if (
        alarm.enabled &&
        alarm.repeatDaily &&
        !isOccurrenceOf(alarm.atMinutes, alarm.nextTrigger)
      ) {
        this.followLocalTime(slot, now);
        moved += 1;
      }
    }
    if (moved > 0) this.requeue();
    return moved;
  }

  /** Alarms whose schedule moved since the last call, in list order; see TrackedList. */
  takeChanged(): Alarm[] {
    return this.list.takeChanged();
  }

  /** Their write failed; they go along with the next one. */
  keepUnsaved(alarms: readonly Alarm[]): void {
    this.list.keepUnsaved(alarms);
  }

  all(): readonly Alarm[] {
    return this.list.records();
  }

  private followLocalTime(slot: Slot<Alarm>, now: number): void {
    const alarm = slot.record;
    this.list.set(slot, rescheduleAlarm(alarm, now));
    this.log.info(
      `Alarm "${alarm.label}" follows the local time: next at ${formatMinuteOfDay(alarm.atMinutes)}`,
    );
  }

  /** One due alarm at `now`: its warning and ringing, then the record moved on. */
  private moveDue(original: Alarm, now: number, forgiveMs: number, moments: AlarmMoment[]): Alarm {
    let alarm = original;
    const warning = warningMoment(alarm);
    if (warning !== undefined && !alarm.leadDone && now >= warning) {
      // Dealt with either way: a warning too close to the alarm is dropped, not retried.
      alarm = { ...alarm, leadDone: true };
      if (isWorthWarning(alarm, now)) {
        this.log.info(`Alarm "${alarm.label}" is ${alarm.leadMinutes} minute(s) away`);
        moments.push({ alarm, kind: "lead" });
      }
    }
    if (now < alarm.nextTrigger) return alarm;
    const lateness = Math.max(0, now - alarm.nextTrigger - Math.max(0, forgiveMs));
    if (lateness <= LATENESS_TOLERANCE_MS) {
      this.log.info(`Alarm "${alarm.label}" is due`);
      moments.push({ alarm, kind: "alarm" });
    } else {
      const minutes = Math.round(lateness / MINUTE_MS);
      this.log.warn(`Alarm "${alarm.label}" was ${minutes} min late; skipping it`);
    }
    return moveOn(alarm, now);
  }

  private requeue(): void {
    this.queue.clear();
    for (const slot of this.list.all) this.enqueue(slot);
  }

  /** Only enabled alarms wait; a disabled one is left alone until an edit or a clock change. */
  private enqueue(slot: Slot<Alarm>): void {
    if (slot.record.enabled) this.queue.add(slot, nextMoment(slot.record), true);
  }
}
