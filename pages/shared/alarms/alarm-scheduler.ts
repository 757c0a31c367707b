// The companion page's in-memory alarm schedule, and the rules that move one alarm on:
// reschedule, warning moment, lateness, one-shot alarms switching themselves off.
import type { PageLogger } from "../logger";
import { MINUTE_MS } from "../reminders/reminder";
import { sleepUntil } from "../reminders/reminder-scheduler";
import type { Alarm } from "./alarm";
import { localMinuteOfDay, nextOccurrence, normalizeMinuteOfDay } from "./time-of-day";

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

/** After ringing or being skipped: a daily alarm waits for tomorrow, a one-shot one goes off. */
function moveOn(alarm: Alarm, now: number): Alarm {
  return alarm.repeatDaily
    ? { ...rescheduleAlarm(alarm, now), lastTriggered: now }
    : { ...alarm, lastTriggered: now, enabled: false };
}

export class AlarmScheduler {
  private alarms: Alarm[] = [];

  /** `clock` gives milliseconds since the Unix epoch; `log` is tagged "REMINDER". */
  constructor(
    private readonly clock: () => number,
    private readonly log: PageLogger,
  ) {}

  /**
   * Adopts a list, at start and after every edit. A daily alarm more than five minutes
   * overdue was missed while the program was closed and moves on without ringing; a
   * one-shot alarm is left for the next check to ring or skip.
   */
  restore(alarms: readonly Alarm[]): void {
    const now = this.clock();
    this.alarms = alarms.map((alarm) => {
      // A switched-off alarm was not missed; switching it on reschedules it anyway.
      const missed =
        alarm.enabled && alarm.repeatDaily && now - alarm.nextTrigger > LATENESS_TOLERANCE_MS;
      if (!missed) return alarm;
      this.log.info(`Alarm "${alarm.label}" was missed while the app was closed; moving it on`);
      return rescheduleAlarm(alarm, now);
    });
    const enabled = this.alarms.filter((a) => a.enabled).map((a) => a.id);
    this.log.info(`Restored ${this.alarms.length} alarm(s)`, enabled);
  }

  /**
   * Warnings and alarms due at `now`, in list order, a warning before its alarm. Every
   * alarm found due moves on, rung or skipped. Records that a call leaves unchanged keep
   * their identity, so a caller can tell whether there is anything to write.
   */
  takeDue(now: number = this.clock()): AlarmMoment[] {
    const moments: AlarmMoment[] = [];
    this.alarms = this.alarms.map((original) => {
      if (!original.enabled) return original;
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
      const lateness = now - alarm.nextTrigger;
      if (lateness <= LATENESS_TOLERANCE_MS) {
        this.log.info(`Alarm "${alarm.label}" is due`);
        moments.push({ alarm, kind: "alarm" });
      } else {
        const minutes = Math.round(lateness / MINUTE_MS);
        this.log.warn(`Alarm "${alarm.label}" was ${minutes} min late; skipping it`);
      }
      return moveOn(alarm, now);
    });
    return moments;
  }

  /** How long the check timer may wait before the next alarm or warning of an enabled alarm. */
  sleepMs(): number {
    const moments: number[] = [];
    for (const alarm of this.alarms) {
      if (!alarm.enabled) continue;
      moments.push(alarm.nextTrigger);
      const warning = warningMoment(alarm);
      if (warning !== undefined && !alarm.leadDone) moments.push(warning);
    }
    return sleepUntil(moments, this.clock());
  }

  all(): readonly Alarm[] {
    return [...this.alarms];
  }
}
