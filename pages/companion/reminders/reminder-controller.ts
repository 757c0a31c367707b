// Turns the reminder and alarm schedules into performances: a check timer finds what
// fell due and queues it, frame ticks take one item at a time once the character is
// free and in place, and the performance runs to its end or until the user drags.
import type { Alarm } from "../../shared/alarms/alarm";
import { alarmMomentAnnouncement } from "../../shared/alarms/alarm-announcement";
import { AlarmScheduler } from "../../shared/alarms/alarm-scheduler";
import type { Announcement } from "../../shared/announcement";
import type { AlarmRepository } from "../../shared/db/alarm-repository";
import type { ReminderRepository } from "../../shared/db/reminder-repository";
import type { PageLogger } from "../../shared/logger";
import {
  announcementItem,
  PresentationQueue,
  type AnnouncementItem,
} from "../../shared/presentation-queue";
import type { Reminder } from "../../shared/reminders/reminder";
import { reminderAnnouncement } from "../../shared/reminders/reminder-announcement";
import { ReminderScheduler } from "../../shared/reminders/reminder-scheduler";
import type { IntervalTimer } from "../engine/layout-watcher";
import { ClockWatch, type ClockReading } from "./clock-watch";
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

/** The stored lists and their repositories, as saved state loads them. */
export interface SavedSchedules {
  readonly reminders: ReminderStore;
  readonly alarms: AlarmStore;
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

const REMINDER_KEY_PREFIX = "reminder:";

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
  private paused = false;
  /** Since when delivery has been held back (quiet during a fullscreen window); null when not. */
  private heldSince: number | null = null;
  private pausedAt: number | null = null;
  private bubbleText: string | null = null;
  private readonly bubbleListeners = new Set<BubbleListener>();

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
    this.events = new PresentationQueue(deps.log);
    this.scheduler = new ReminderScheduler(deps.now, deps.log);
    this.alarms = new AlarmScheduler(deps.now, deps.log);
  }

  // --- schedules -------------------------------------------------------------------------

  /** Adopts both stored lists once saved state has loaded. */
  restore(saved: SavedSchedules): void {
    this.adoptAlarms(saved.alarms, saved.alarmList);
    this.adopt(saved.reminders, saved.reminderList);
  }

  /** Adopts the stored reminders; overdue ones start a full interval from now, and that is written back. */
  adopt(store: ReminderStore, reminders: readonly Reminder[]): void {
    this.reminderStore = store;
    this.scheduler.restore(reminders);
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
    this.arm();
  }

  /** Page teardown: no more checks, and whatever was under way ends without a trace. */
  stop(): void {
    this.stopped = true;
    this.disarm();
    this.pending = null;
    this.performance?.cancel();
    this.performance = null;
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
    return this.paused;
  }

  /** Pauses or resumes reminders; alarms and AI comments go on either way. */
  setPaused(paused: boolean): void {
    if (paused === this.paused) return;
    this.paused = paused;
    if (paused) {
      this.pausedAt = this.now();
      this.events.clear((item) => item.key.startsWith(REMINDER_KEY_PREFIX));
      this.log.info("Reminders paused; alarms still ring");
      return;
    }
    if (this.pausedAt !== null) {
      // Each reminder keeps the time it had left when the pause began.
      this.scheduler.deferAll(this.now() - this.pausedAt);
      this.pausedAt = null;
      this.persistReminders("Could not persist reminder schedule");
    }
    this.log.info("Reminders resumed");
    this.arm();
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
        this.performance = null;
        this.host.finishReminder();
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
    if (!this.isPerforming()) return;
    this.pending = null;
    this.performance?.cancel();
    this.performance = null;
    this.host.finishReminder();
  }

  // --- the bubble ------------------------------------------------------------------------

  getBubbleText(): string | null {
    return this.bubbleText;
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
    const reminderWait = this.paused ? Number.POSITIVE_INFINITY : this.scheduler.sleepMs();
    const wait = Math.min(this.alarms.sleepMs(), reminderWait);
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

    if (!this.paused) {
      const due = this.scheduler.takeDue(now);
      for (const reminder of due) this.enqueueAnnouncement(reminderAnnouncement(reminder, now));
    }
    this.persistReminders("Could not persist reminder schedule");
  }

  /** The wall clock was set back: schedules made at its wrong, later time start again from now. */
  private followClockBack(now: number, jumpMs: number): void {
    const minutes = Math.round(-jumpMs / 60_000);
    this.log.warn(`The clock was set back ${minutes} min; rescheduling from the restored time`);
    this.alarms.followClockBack(now);
    this.scheduler.followClockBack(now);
  }

  /** Writes the schedule of each reminder that moved since the last write, in one batch. */
  private persistReminders(failure: string): void {
    const store = this.reminderStore;
    if (!store) return;
    const changed = this.scheduler.takeChanged();
    if (changed.length === 0) return;
    this.write(
      () => store.saveSchedules(changed),
      failure,
      () => this.scheduler.keepUnsaved(changed),
    );
  }

  /** Writes only the schedule columns of alarms that moved: a deleted alarm is never written back. */
  private persistAlarms(): void {
    const store = this.alarmStore;
    if (!store) return;
    const changed = this.alarms.takeChanged();
    if (changed.length === 0) return;
    this.write(
      () => store.saveSchedules(changed),
      "Could not persist alarm schedule",
      () => this.alarms.keepUnsaved(changed),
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
