// Turns the reminder and alarm schedules into performances: a check timer finds what
// fell due and queues it, frame ticks take one item at a time once the character is
// free and in place, and the performance runs to its end or until the user drags.
import type { Alarm } from "../../shared/alarms/alarm";
import {
  ALARM_EXPIRY_MS,
  alarmMomentAnnouncement,
  alarmName,
} from "../../shared/alarms/alarm-announcement";
import { AlarmScheduler } from "../../shared/alarms/alarm-scheduler";
import type { Announcement } from "../../shared/announcement";
import { recordOf, type BreakRecord, type RecordKind } from "../../shared/breaks/break-record";
import type { AlarmRepository } from "../../shared/db/alarm-repository";
import type { BreakRecordRepository } from "../../shared/db/break-record-repository";
import type { ReminderRepository } from "../../shared/db/reminder-repository";
import type { PageLogger } from "../../shared/logger";
import {
  announcementItem,
  PresentationQueue,
  type AnnouncementItem,
} from "../../shared/presentation-queue";
import { acrossPause, hasEnded, pausedFor, type ReminderPause } from "../../shared/reminders/pause";
import { MINUTE_MS, type Reminder } from "../../shared/reminders/reminder";
import { reminderAnnouncement } from "../../shared/reminders/reminder-announcement";
import { ReminderScheduler, sleepUntil } from "../../shared/reminders/reminder-scheduler";
import {
  deliveryTime,
  isWorkingTime,
  nextWorkingStart,
  type WorkingHours,
} from "../../shared/reminders/working-hours";
import type { IntervalTimer } from "../engine/layout-watcher";
import { actionsFor, NO_ACTIONS, type BubbleAction } from "./bubble-actions";
import { ClockWatch, type ClockReading } from "./clock-watch";
import { takesNaturalBreak } from "./natural-breaks";
import { ReminderPerformance, type PerformancePlayer } from "./reminder-performance";
import type { SoundPlayer } from "./sound-player";

/** What the companion controller does for a performance. */
export interface ReminderHost {
  /** The main animation player; the performance plays its animations here. */
  readonly player: PerformancePlayer;
  /** True while the character cannot start a performance (transition, handover, drag). */
  isBusy(): boolean;
  /** Brings the character into place for this announcement, or does nothing when it already is. */
  prepareForReminder(announcement: Announcement): void;
  /** True once the character is in place to perform. */
  isReadyForReminder(): boolean;
  /** The performance ended or was cancelled: send the character back. */
  finishReminder(): void;
}

export type ReminderStore = Pick<ReminderRepository, "saveSchedules">;
export type AlarmStore = Pick<AlarmRepository, "saveSchedules">;
export type RecordStore = Pick<BreakRecordRepository, "append">;

/** The stored lists and their repositories, as saved state loads them. */
export interface SavedSchedules {
  readonly reminders: ReminderStore;
  readonly alarms: AlarmStore;
  /** Where entries of the record of breaks go that come with no schedule change. */
  readonly records?: RecordStore;
  readonly reminderList: readonly Reminder[];
  readonly alarmList: readonly Alarm[];
}

export interface ScheduleEdits {
  readonly reminders?: readonly Reminder[];
  readonly alarms?: readonly Alarm[];
}

export interface ReminderControllerDeps {
  /** Wall-clock milliseconds since the Unix epoch. */
  readonly now: () => number;
  /** Milliseconds on a clock nobody sets (`performance.now`); tells a set wall clock from time passing. */
  readonly monotonic: () => number;
  /** The local offset from UTC at a moment, in `Date.getTimezoneOffset` minutes; the system's by default. */
  readonly zoneOffset?: (at: number) => number;
  /** Used one-shot for the check timer. */
  readonly timer: IntervalTimer;
  /** Tagged "REMINDER". */
  readonly log: PageLogger;
  /** A check found the wall clock had jumped ahead (as after a suspend); it has been checked already. */
  readonly onJumpAhead?: () => void;
}

export type BubbleListener = (text: string | null) => void;

/**
 * How a performance of a reminder or an alarm ended: it ran its course ("delivered"), the
 * user said it was done, snoozed or skipped it, or took hold of the character
 * ("dismissed"); or a reminder needed none, the user having been away long enough to count
 * as its break ("natural"); or it never began, having waited in the queue past its
 * expiry ("expired"). The record of breaks keeps these.
 */
export type PerformanceOutcome =
  "delivered" | "done" | "snoozed" | "skipped" | "dismissed" | "natural" | "expired";

export interface OutcomeRecord {
  /** The announcement's key: "reminder:<id>", "alarm:<id>" or "alarm:<id>:lead". */
  readonly key: string;
  readonly title: string;
  readonly outcome: PerformanceOutcome;
  /**
   * Wall-clock milliseconds when it ended; for "natural", when the user came back; for
   * "expired", its expiry.
   */
  readonly at: number;
}

/** A reminder or alarm still to come, at the moment it is expected. */
export interface Upcoming {
  readonly kind: "reminder" | "alarm";
  readonly id: string;
  readonly title: string;
  readonly at: number;
}

const REMINDER_KEY_PREFIX = "reminder:";
const ALARM_KEY_PREFIX = "alarm:";

/** Only reminders and alarms themselves come back after a snooze, not warnings or comments. */
function snoozable(key: string): boolean {
  return (
    key.startsWith(REMINDER_KEY_PREFIX) ||
    (key.startsWith(ALARM_KEY_PREFIX) && !key.endsWith(":lead"))
  );
}

export class ReminderController {
  private readonly events: PresentationQueue<AnnouncementItem>;
  private readonly scheduler: ReminderScheduler;
  private readonly alarms: AlarmScheduler;
  private readonly now: () => number;
  private readonly timer: IntervalTimer;
  private readonly log: PageLogger;
  private readonly clock: ClockWatch;

  private timerId: number | null = null;
  private readonly onJumpAhead: (() => void) | undefined;
  private stopped = false;
  private performance: ReminderPerformance | null = null;
  private pending: Announcement | null = null;
  private reminderStore: ReminderStore | null = null;
  private alarmStore: AlarmStore | null = null;
  /** The pause of reminder delivery in force, or null. */
  private pause: ReminderPause | null = null;
  /** Whether the reminders have been adopted: a pause ending before that waits for them. */
  private adopted = false;
  /** Interval reminders come only within these hours; null: at any time. */
  private hours: WorkingHours | null = null;
  /** A check found it outside working hours: the next check within them starts afresh. */
  private outsideHours = false;
  /** Alarms snoozed by the user, back at their moment (kept in memory only). */
  private snoozedAlarms: Array<{ at: number; announcement: Announcement }> = [];
  /** The announcement being performed, with the performance. */
  private performing: Announcement | null = null;
  private readonly pauseListeners = new Set<(pause: ReminderPause | null) => void>();
  private readonly outcomeListeners = new Set<(record: OutcomeRecord) => void>();
  /** Since when the user has been away (reminders wait meanwhile); null while here. */
  private awaySince: number | null = null;
  /** Since when delivery has been held back (quiet during a fullscreen window); null when not. */
  private heldSince: number | null = null;
  private bubbleText: string | null = null;
  private readonly bubbleListeners = new Set<BubbleListener>();
  /** Entries of the record of breaks not yet written; a schedule write takes them along. */
  private unrecorded: BreakRecord[] = [];
  private recordStore: RecordStore | null = null;
  private recordWriteQueued = false;

  constructor(
    private readonly host: ReminderHost,
    private readonly sound: Pick<SoundPlayer, "play">,
    deps: ReminderControllerDeps,
  ) {
    this.now = deps.now;
    this.timer = deps.timer;
    this.log = deps.log;
    this.onJumpAhead = deps.onJumpAhead;
    this.clock = new ClockWatch(deps.now, deps.monotonic, deps.zoneOffset);
    this.events = new PresentationQueue(deps.log, (item) =>
      this.report(item.announcement, "expired", item.expiresAt),
    );
    this.scheduler = new ReminderScheduler(deps.now, deps.log);
    this.alarms = new AlarmScheduler(deps.now, deps.log);
  }

  // --- schedules -------------------------------------------------------------------------

  /** Adopts both stored lists once saved state has loaded. */
  restore(saved: SavedSchedules): void {
    if (saved.records) this.adoptRecords(saved.records);
    this.adoptAlarms(saved.alarms, saved.alarmList);
    this.adopt(saved.reminders, saved.reminderList);
  }

  /** Adopts the stored reminders; overdue ones start a full interval from now, and that is written back. */
  adopt(store: ReminderStore, reminders: readonly Reminder[]): void {
    this.reminderStore = store;
    this.adopted = true;
    const now = this.now();
    const pause = this.pause;
    if (!pause) this.scheduler.restore(reminders);
    else if (!hasEnded(pause, now)) {
      // As they stood when the pause began, so each keeps the time it had left then.
      this.scheduler.restore(acrossPause(reminders, pause, now), pause.since);
    } else {
      // The pause ended while the program was closed: it ended at its time.
      this.scheduler.restore(acrossPause(reminders, pause, now));
      this.pause = null;
      this.log.info("Reminders resumed");
      this.notifyPause();
    }
    this.persistReminders("Could not persist restored reminder schedule");
    this.arm();
  }

  /** Adopts the stored alarms; a daily one missed while closed, or set in another time zone, moves on and is written. */
  adoptAlarms(store: AlarmStore, alarms: readonly Alarm[]): void {
    this.alarmStore = store;
    this.alarms.restore(alarms);
    this.persistAlarms();
    this.arm();
  }

  /** Entries that come with no schedule change go here; any kept meanwhile go now. */
  adoptRecords(store: RecordStore): void {
    this.recordStore = store;
    this.writeRecords();
  }

  /** Takes the lists the settings page just wrote ("schedule-changed"). */
  reload(edits: ScheduleEdits): void {
    if (edits.reminders) this.scheduler.replaceAll(edits.reminders);
    if (edits.alarms) {
      this.alarms.restore(edits.alarms);
      this.persistAlarms();
    }
    this.arm();
  }

  /** Starts checking; on its own (stored state failed to load) it runs with empty lists. */
  start(): void {
    this.stopped = false;
    this.adopted = true;
    this.arm();
  }

  /** Page teardown: no more checks, and whatever was under way ends without a trace. */
  stop(): void {
    this.stopped = true;
    this.disarm();
    this.pending = null;
    this.performance?.cancel();
    this.performance = null;
    this.performing = null;
    this.events.clear();
  }

  /**
   * Checks the schedules now rather than at the next timer (the machine has just woken):
   * each overdue reminder comes once, alarms by the usual lateness rule.
   */
  checkNow(): void {
    if (this.stopped) return;
    this.disarm();
    this.check(this.clock.read());
    this.arm();
  }

  /** Queues an announcement made elsewhere (AI comments). */
  enqueueAnnouncement(announcement: Announcement): void {
    this.events.push(announcementItem(announcement, () => this.begin(announcement)));
  }

  // --- pausing ---------------------------------------------------------------------------

  isPaused(): boolean {
    return this.pause !== null;
  }

  getPause(): ReminderPause | null {
    return this.pause;
  }

  /** Pauses (until resumed) or resumes reminders; alarms and AI comments go on either way. */
  setPaused(paused: boolean): void {
    if (paused === this.isPaused()) return;
    this.setPause(paused ? { since: this.now(), until: null } : null);
  }

  /**
   * Puts `pause` in force (null resumes). A new end for the pause in force changes only
   * when it ends; a pause that has already ended resumes at its end.
   */
  setPause(pause: ReminderPause | null): void {
    const before = this.pause;
    if (before?.since === pause?.since && before?.until === pause?.until) return;
    this.pause = pause;
    // Before the reminders are adopted there is nothing to move: adopt() reads the pause.
    if (!this.adopted) return;
    if (pause && !before) {
      this.events.clear((item) => item.key.startsWith(REMINDER_KEY_PREFIX));
      this.log.info("Reminders paused; alarms still ring");
    }
    if (pause && hasEnded(pause, this.now())) this.endPause(pause);
    else if (!pause && before) this.endPause(before);
    else this.notifyPause();
    this.arm();
  }

  /** The listener hears every change of the pause, its own end included. */
  subscribePause(listener: (pause: ReminderPause | null) => void): () => void {
    this.pauseListeners.add(listener);
    return () => {
      this.pauseListeners.delete(listener);
    };
  }

  /** Each reminder keeps the time it had left when the pause began. */
  private endPause(pause: ReminderPause): void {
    this.pause = null;
    this.scheduler.deferAll(pausedFor(pause, this.now()));
    this.persistReminders("Could not persist reminder schedule");
    this.log.info("Reminders resumed");
    this.notifyPause();
  }

  private notifyPause(): void {
    for (const listener of [...this.pauseListeners]) listener(this.pause);
  }

  // --- working hours ---------------------------------------------------------------------

  /** Interval reminders only within `hours` from now on; null delivers them at any time. */
  setWorkingHours(hours: WorkingHours | null): void {
    this.hours = hours;
    this.arm();
  }

  // --- the performance under way ---------------------------------------------------------

  /** The reminder, alarm or comment performing now or waiting for the character, or null. */
  currentAnnouncement(): Announcement | null {
    return this.pending ?? this.performing;
  }

  /**
   * Ends the reminder or alarm under way and brings it back in `minutes`; a reminder then
   * counts its interval from that delivery. Returns what was snoozed, or null when no
   * reminder or alarm performs.
   */
  snoozeCurrent(minutes: number): Announcement | null {
    const current = this.currentAnnouncement();
    if (!current || !snoozable(current.key)) return null;
    const at = this.now() + Math.round(minutes * MINUTE_MS);
    this.endPerformance(current, "snoozed", `snoozed for ${minutes} min`);
    if (current.key.startsWith(REMINDER_KEY_PREFIX)) {
      this.scheduler.moveTo(current.key.slice(REMINDER_KEY_PREFIX.length), at);
      this.persistReminders("Could not persist reminder schedule");
    } else {
      this.snoozedAlarms.push({ at, announcement: current });
    }
    this.arm();
    return current;
  }

  /**
   * Ends the reminder or alarm (or warning) under way as done or skipped; it waits for its
   * next time as usual. Returns what was ended, or null when none performs.
   */
  endCurrent(outcome: "done" | "skipped"): Announcement | null {
    const current = this.currentAnnouncement();
    if (
      !current ||
      !(current.key.startsWith(REMINDER_KEY_PREFIX) || current.key.startsWith(ALARM_KEY_PREFIX))
    ) {
      return null;
    }
    this.endPerformance(current, outcome, outcome === "done" ? "done" : "skipped");
    return current;
  }

  /** The listener hears how each reminder and alarm performance ended. */
  subscribeOutcome(listener: (record: OutcomeRecord) => void): () => void {
    this.outcomeListeners.add(listener);
    return () => {
      this.outcomeListeners.delete(listener);
    };
  }

  private endPerformance(current: Announcement, outcome: PerformanceOutcome, how: string): void {
    if (this.pending) this.log.info(`"${current.title}" ${how}`);
    this.pending = null;
    this.performance?.cancel(how);
    this.performance = null;
    this.performing = null;
    this.host.finishReminder();
    this.report(current, outcome);
  }

  private report(announcement: Announcement, outcome: PerformanceOutcome, at = this.now()): void {
    // AI comments have no outcome worth keeping.
    if (
      !announcement.key.startsWith(REMINDER_KEY_PREFIX) &&
      !announcement.key.startsWith(ALARM_KEY_PREFIX)
    ) {
      return;
    }
    this.notifyOutcome({ key: announcement.key, title: announcement.title, outcome, at });
  }

  private notifyOutcome(record: OutcomeRecord): void {
    this.keepRecord(record);
    for (const listener of [...this.outcomeListeners]) listener(record);
  }

  /**
   * Keeps the entry for the record of breaks. A schedule write later in this same turn
   * (a snoozed reminder's new time, a natural break's fresh interval) takes it into its
   * own transaction; one that has none by then is written on its own.
   */
  private keepRecord(record: OutcomeRecord): void {
    const entry = recordOf(record);
    if (!entry) return;
    this.unrecorded.push(entry);
    if (this.recordWriteQueued) return;
    this.recordWriteQueued = true;
    queueMicrotask(() => {
      this.recordWriteQueued = false;
      this.writeRecords();
    });
  }

  /** The kept entries of one kind, for the write of that kind's schedules. */
  private takeRecords(kind: RecordKind): BreakRecord[] {
    const taken = this.unrecorded.filter((r) => r.kind === kind);
    if (taken.length > 0) this.unrecorded = this.unrecorded.filter((r) => r.kind !== kind);
    return taken;
  }

  /** A failed write's entries go along with the next one, ahead of newer entries. */
  private keepUnwritten(records: readonly BreakRecord[]): void {
    if (records.length > 0) this.unrecorded = [...records, ...this.unrecorded];
  }

  private writeRecords(): void {
    const store = this.recordStore;
    if (!store || this.unrecorded.length === 0) return;
    const records = this.unrecorded;
    this.unrecorded = [];
    this.write(
      () => store.append(records),
      "Could not write the record of breaks",
      () => this.keepUnwritten(records),
    );
  }

  // --- natural breaks --------------------------------------------------------------------

  /**
   * The user has been away since `since`: reminders wait for their return rather than
   * perform to an empty room. One queued but not yet begun waits too, due again.
   */
  userLeft(since: number): void {
    if (this.awaySince !== null || this.stopped) return;
    this.awaySince = since;
    const now = this.now();
    for (const item of this.events.list()) {
      if (!item.key.startsWith(REMINDER_KEY_PREFIX)) continue;
      this.events.remove(item.key);
      this.scheduler.moveTo(item.key.slice(REMINDER_KEY_PREFIX.length), now);
    }
    this.log.info("The user is away; reminders wait");
    this.arm();
  }

  /**
   * The user came back at `at` after `awayMs` away. Each reminder whose natural break that
   * was counts as done and starts its interval from the return; the others that fell due
   * meanwhile come now. Paused or outside working hours, nothing counts.
   */
  userReturned(at: number, awayMs: number): void {
    if (this.awaySince === null) return;
    this.awaySince = null;
    if (this.stopped) return;
    const now = this.now();
    if (!this.pause && !(this.hours && !isWorkingTime(this.hours, now))) {
      const taken = this.scheduler.restartWhere((r) => takesNaturalBreak(r, awayMs), at);
      for (const r of taken) {
        this.log.info(`"${r.title}" taken as a natural break`);
        this.notifyOutcome({
          key: REMINDER_KEY_PREFIX + r.id,
          title: r.title,
          outcome: "natural",
          at,
        });
      }
    }
    this.checkNow();
  }

  // --- what comes next -------------------------------------------------------------------

  /**
   * The next `count` enabled reminders and alarms, soonest first, each at the moment it is
   * expected: after the pause and within working hours for reminders (none while paused
   * until resumed), at their own times for alarms.
   */
  upcoming(count: number): Upcoming[] {
    const now = this.now();
    const items: Upcoming[] = [];
    const pause = this.pause;
    if (!pause || pause.until !== null) {
      const from = pause?.until != null ? Math.max(now, pause.until) : now;
      const shift = pause ? pausedFor(pause, from) : 0;
      for (const r of this.scheduler.all()) {
        if (!r.enabled) continue;
        const due = Math.max(r.nextTrigger + shift, from);
        const interval = Math.round(r.intervalMinutes * MINUTE_MS);
        const at = this.hours ? deliveryTime(this.hours, due, from, interval) : due;
        if (Number.isFinite(at)) items.push({ kind: "reminder", id: r.id, title: r.title, at });
      }
    }
    for (const a of this.alarms.all()) {
      if (a.enabled)
        items.push({ kind: "alarm", id: a.id, title: alarmName(a), at: a.nextTrigger });
    }
    for (const { at, announcement } of this.snoozedAlarms) {
      const id = announcement.key.slice(ALARM_KEY_PREFIX.length);
      items.push({ kind: "alarm", id, title: announcement.title, at });
    }
    return items.sort((a, b) => a.at - b.at).slice(0, count);
  }

  // --- delivery --------------------------------------------------------------------------

  /**
   * While held, the host keeps delivery waiting (it reports itself busy); queued items do
   * not age meanwhile, so what waited comes when the hold ends instead of expiring.
   */
  setHeld(held: boolean): void {
    if (held) {
      this.heldSince ??= this.now();
      return;
    }
    if (this.heldSince === null) return;
    this.events.postpone(this.now() - this.heldSince);
    this.heldSince = null;
  }

  /** One frame tick: go on with the current performance, or start the next item. */
  update(deltaSeconds: number): void {
    if (this.pending) {
      if (!this.host.isReadyForReminder()) return;
      const announcement = this.pending;
      this.pending = null;
      this.perform(announcement);
      return;
    }
    if (this.performance) {
      this.performance.update(deltaSeconds);
      if (this.performance.isDone) {
        const performed = this.performing;
        this.performance = null;
        this.performing = null;
        this.host.finishReminder();
        if (performed) this.report(performed, "delivered");
      }
      return;
    }
    if (this.host.isBusy()) return;
    this.events.take(this.now())?.run();
  }

  /**
   * Seconds of tick time until update() has something to do: the performance's next
   * stage, or at once while an item or a prepared announcement waits to be taken.
   */
  secondsToNextChange(): number {
    if (this.pending) return 0;
    if (this.performance) return this.performance.secondsToNextStage();
    return this.events.peek(this.now()) ? 0 : Number.POSITIVE_INFINITY;
  }

  /** True while a performance runs or waits for the character to be in place. */
  isPerforming(): boolean {
    return this.pending !== null || this.performance !== null;
  }

  /** The user grabbed the character: end what is under way; it is not queued again. */
  cancelCurrent(): void {
    const current = this.currentAnnouncement();
    if (!current) return;
    this.pending = null;
    this.performance?.cancel();
    this.performance = null;
    this.performing = null;
    this.host.finishReminder();
    this.report(current, "dismissed");
  }

  // --- the bubble ------------------------------------------------------------------------

  getBubbleText(): string | null {
    return this.bubbleText;
  }

  /** The buttons under the bubble's text while a reminder or an alarm shows it. */
  getBubbleActions(): readonly BubbleAction[] {
    if (this.bubbleText === null || !this.performing) return NO_ACTIONS;
    return actionsFor(this.performing.key);
  }

  /** The listener gets the new text whenever it changes; returns the unsubscribe. */
  subscribeBubble(listener: BubbleListener): () => void {
    this.bubbleListeners.add(listener);
    return () => {
      this.bubbleListeners.delete(listener);
    };
  }

  // --- internals -------------------------------------------------------------------------

  private begin(announcement: Announcement): void {
    this.host.prepareForReminder(announcement);
    if (this.host.isReadyForReminder()) this.perform(announcement);
    else this.pending = announcement;
  }

  private perform(announcement: Announcement): void {
    void this.sound.play(announcement.sound);
    this.performing = announcement;
    this.performance = new ReminderPerformance(
      announcement,
      this.host.player,
      { show: (text) => this.setBubble(text), hide: () => this.setBubble(null) },
      this.log,
    );
  }

  private setBubble(text: string | null): void {
    if (text === this.bubbleText) return;
    this.bubbleText = text;
    for (const listener of [...this.bubbleListeners]) listener(text);
  }

  private arm(): void {
    this.disarm();
    if (this.stopped) return;
    const now = this.now();
    const snoozeWait = sleepUntil(
      this.snoozedAlarms.map((s) => s.at),
      now,
    );
    const wait = Math.min(this.alarms.sleepMs(), this.reminderWait(now), snoozeWait);
    // One-shot: the page's timer abstraction repeats, so the first call clears it.
    const id = this.timer.setInterval(() => {
      if (this.timerId !== id) return;
      this.disarm();
      const reading = this.clock.read();
      this.check(reading);
      this.arm();
      // The timer runs on the monotonic clock, which stops in suspend, and never sleeps
      // long: soon after waking a check finds the wall clock ahead.
      if (reading.jumpMs > 0) this.onJumpAhead?.();
    }, wait);
    this.timerId = id;
  }

  /** How long reminders let the timer sleep: until a pause ends, working hours begin, or one is due. */
  private reminderWait(now: number): number {
    const pause = this.pause;
    if (pause)
      return pause.until === null ? Number.POSITIVE_INFINITY : sleepUntil([pause.until], now);
    // Due ones wait for the return, which checks at once.
    if (this.awaySince !== null) return Number.POSITIVE_INFINITY;
    if (this.hours && !isWorkingTime(this.hours, now)) {
      const start = nextWorkingStart(this.hours, now);
      return start === null ? Number.POSITIVE_INFINITY : sleepUntil([start], now);
    }
    return this.scheduler.sleepMs();
  }

  private disarm(): void {
    if (this.timerId === null) return;
    this.timer.clearInterval(this.timerId);
    this.timerId = null;
  }

  private check(reading: ClockReading): void {
    const { now, jumpMs, offsetChanged } = reading;
    if (jumpMs < 0) this.followClockBack(now, jumpMs);
    else if (jumpMs > 0) {
      const minutes = Math.round(jumpMs / 60_000);
      this.log.info(`The clock moved ${minutes} min ahead; what fell due meanwhile comes once`);
    }
    if (offsetChanged && this.alarms.followTimeZone(now) > 0) {
      this.log.info("The local time zone changed; daily alarms follow the local time");
    }

    // Alarms first, paused or not. Lateness that a jump ahead explains is not lateness.
    const moments = this.alarms.takeDue(now, Math.max(0, jumpMs));
    this.persistAlarms();
    for (const moment of moments) this.enqueueAnnouncement(alarmMomentAnnouncement(moment, now));
    for (const { announcement } of this.takeSnoozedAlarms(now)) {
      this.enqueueAnnouncement({ ...announcement, expiresAt: now + ALARM_EXPIRY_MS });
    }

    if (this.pause && hasEnded(this.pause, now)) this.endPause(this.pause);
    if (!this.pause) this.checkReminders(now);
    this.persistReminders("Could not persist reminder schedule");
  }

  /**
   * Outside working hours nothing is taken; the first check back within them gives every
   * reminder a fresh interval, so what fell due meanwhile does not come in a burst.
   */
  private checkReminders(now: number): void {
    if (this.hours && !isWorkingTime(this.hours, now)) {
      if (!this.outsideHours) this.log.info("Outside working hours; reminders wait");
      this.outsideHours = true;
      return;
    }
    if (this.outsideHours) {
      this.outsideHours = false;
      this.scheduler.restartAll(now);
      this.log.info("Working hours began; each reminder starts a fresh interval");
      return;
    }
    if (this.awaySince !== null) return;
    const due = this.scheduler.takeDue(now);
    for (const reminder of due) this.enqueueAnnouncement(reminderAnnouncement(reminder, now));
  }

  private takeSnoozedAlarms(now: number): Array<{ at: number; announcement: Announcement }> {
    const due = this.snoozedAlarms.filter((s) => s.at <= now);
    if (due.length > 0) this.snoozedAlarms = this.snoozedAlarms.filter((s) => s.at > now);
    return due;
  }

  /** The wall clock was set back: schedules made at its wrong, later time start again from now. */
  private followClockBack(now: number, jumpMs: number): void {
    const minutes = Math.round(-jumpMs / 60_000);
    this.log.warn(`The clock was set back ${minutes} min; rescheduling from the restored time`);
    this.alarms.followClockBack(now);
    this.scheduler.followClockBack(now);
  }

  /**
   * Writes the schedule of each reminder that moved since the last write, in one batch with
   * the reminders' kept record entries.
   */
  private persistReminders(failure: string): void {
    const store = this.reminderStore;
    if (!store) return;
    const changed = this.scheduler.takeChanged();
    if (changed.length === 0) return;
    const records = this.takeRecords("reminder");
    this.write(
      () => store.saveSchedules(changed, records),
      failure,
      () => {
        this.scheduler.keepUnsaved(changed);
        this.keepUnwritten(records);
      },
    );
  }

  /** Writes only the schedule columns of alarms that moved: a deleted alarm is never written back. */
  private persistAlarms(): void {
    const store = this.alarmStore;
    if (!store) return;
    const changed = this.alarms.takeChanged();
    if (changed.length === 0) return;
    const records = this.takeRecords("alarm");
    this.write(
      () => store.saveSchedules(changed, records),
      "Could not persist alarm schedule",
      () => {
        this.alarms.keepUnsaved(changed);
        this.keepUnwritten(records);
      },
    );
  }

  /** Not retried: the in-memory schedule goes on, and the failed rows go along with the next write. */
  private write(save: () => Promise<void>, failure: string, onFailure: () => void): void {
    void (async () => {
      try {
        await save();
      } catch (error) {
        onFailure();
        this.log.warn(failure, error);
      }
    })();
  }
}
