// Natural breaks: time away from the computer that counts as a reminder's break taken.
// Away is read from the display server's input idle time (keys included), the same source
// sleep-when-idle uses; a period starts when the idle time first reaches a minute (at the
// last input, now minus the idle time) and ends when the idle time drops back.
import type { PageLogger } from "../../shared/logger";
import { MINUTE_MS, type Reminder } from "../../shared/reminders/reminder";
import type { InputIdleSource } from "../engine/idle-detector";
import type { IntervalTimer } from "../engine/layout-watcher";

/** Idle this long and the user counts as away: the shortest break a reminder can ask for. */
export const AWAY_AFTER_SECONDS = 60;
/** How often the idle time is read while away (a return is seen this soon), and at least. */
export const AWAY_READ_MS = 5_000;

export type AwayChange =
  | { readonly kind: "left"; readonly since: number }
  | { readonly kind: "back"; readonly at: number; readonly awayMs: number };

/** Whether `awayMs` away counts as this reminder's break: 0 minutes means never. */
export function takesNaturalBreak(reminder: Reminder, awayMs: number): boolean {
  return (
    reminder.enabled &&
    reminder.naturalBreakMinutes > 0 &&
    awayMs >= reminder.naturalBreakMinutes * MINUTE_MS
  );
}

/** Turns idle-time readings into the starts and ends of away periods. */
export class AwayWatch {
  private since: number | null = null;

  /** When the current away period began, or null while the user is here. */
  get awaySince(): number | null {
    return this.since;
  }

  /**
   * A reading at `now`: seconds since the last input, or null once the source cannot tell
   * (an away period then ends, counting as no time away: nobody knows when they returned).
   */
  observe(idleSeconds: number | null, now: number): AwayChange | null {
    if (idleSeconds === null) {
      if (this.since === null) return null;
      this.since = null;
      return { kind: "back", at: now, awayMs: 0 };
    }
    if (!Number.isFinite(idleSeconds) || idleSeconds < 0) return null;
    const lastInput = now - Math.round(idleSeconds * 1000);
    if (this.since === null) {
      if (idleSeconds < AWAY_AFTER_SECONDS) return null;
      this.since = lastInput;
      return { kind: "left", since: lastInput };
    }
    if (idleSeconds >= AWAY_AFTER_SECONDS) return null;
    const since = this.since;
    this.since = null;
    return { kind: "back", at: lastInput, awayMs: Math.max(0, lastInput - since) };
  }

  /** How long to wait before the next reading: no sooner than the user could count as away. */
  nextReadMs(idleSeconds: number): number {
    if (this.since !== null || !(idleSeconds >= 0)) return AWAY_READ_MS;
    return Math.max(AWAY_READ_MS, Math.round((AWAY_AFTER_SECONDS - idleSeconds) * 1000));
  }
}

export interface AwayPollDeps {
  readonly read: InputIdleSource;
  /** Used one-shot. */
  readonly timer: IntervalTimer;
  readonly now: () => number;
  /** Tagged "REMINDER". */
  readonly log: PageLogger;
  readonly onChange: (change: AwayChange) => void;
}

/** Reads the input idle time on a timer and reports each away period's start and end. */
export class AwayPoll {
  private readonly watch = new AwayWatch();
  private timerId: number | null = null;
  private running = false;
  private failureLogged = false;

  constructor(private readonly deps: AwayPollDeps) {}

  start(): void {
    if (this.running) return;
    this.running = true;
    this.schedule(0);
  }

  stop(): void {
    this.running = false;
    this.clear();
  }

  /** Takes one reading now; the next is scheduled from its answer. */
  async readNow(): Promise<void> {
    this.clear();
    let seconds: number | null;
    try {
      seconds = await this.deps.read();
    } catch (error) {
      // A failed call says nothing about the user: the away period in force goes on.
      if (!this.failureLogged) {
        this.failureLogged = true;
        this.deps.log.warn("Could not read the input idle time; natural breaks wait", error);
      }
      this.schedule(AWAY_READ_MS);
      return;
    }
    if (!this.running) return;
    const change = this.watch.observe(seconds, this.deps.now());
    if (change) this.deps.onChange(change);
    if (seconds === null) {
      // As for sleep: without the input idle time, away cannot be told from typing.
      this.deps.log.info("No input idle time; natural breaks are not counted");
      this.running = false;
      return;
    }
    this.schedule(this.watch.nextReadMs(seconds));
  }

  private schedule(ms: number): void {
    this.clear();
    if (!this.running) return;
    const id = this.deps.timer.setInterval(() => {
      if (this.timerId !== id) return;
      this.clear();
      void this.readNow();
    }, ms);
    this.timerId = id;
  }

  private clear(): void {
    if (this.timerId === null) return;
    this.deps.timer.clearInterval(this.timerId);
    this.timerId = null;
  }
}
