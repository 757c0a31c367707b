// Test support for reminder delivery: a wall clock with timers stepped by hand, a host
// whose walk-ins take time, sounds that only record, and a rig ticking them together.
import type { Alarm } from "../../shared/alarms/alarm";
import type { Announcement } from "../../shared/announcement";
import { AlarmRepository } from "../../shared/db/alarm-repository";
import { BreakRecordRepository } from "../../shared/db/break-record-repository";
import type { DatabaseSource } from "../../shared/db/connection";
import { ReminderRepository } from "../../shared/db/reminder-repository";
import { builtInReminders, type Reminder } from "../../shared/reminders/reminder";
import { recordingLogger, type RecordingLogger } from "../../shared/testing/recording-logger";
import { AnimationPlayer, type Clip, type PlayOptions } from "../engine/animation-player";
import type { IntervalTimer } from "../engine/layout-watcher";
import { ReminderController, type ReminderHost } from "../reminders/reminder-controller";
import { SoundPlayer, type PlayableSound } from "../reminders/sound-player";

/** Monday 6 January 2025, 09:00 in Berlin. */
export const START = Date.UTC(2025, 0, 6, 8, 0);
export const MIN = 60_000;

/**
 * Wall-clock time, a monotonic clock and interval timers that move only when the test
 * says so. Timers run on the monotonic clock, as the page's do: setting the wall clock
 * does not make them fire sooner or later.
 */
export class FakeTime implements IntervalTimer {
  now: number;
  /** Milliseconds on the clock nobody sets; moves only with `advance`. */
  monotonic = 1_000_000;
  /** Every delay a timer was set with, in order. */
  readonly waits: number[] = [];
  private readonly timers = new Map<number, { due: number; ms: number; callback: () => void }>();
  private nextId = 1;

  constructor(start: number) {
    this.now = start;
  }

  setInterval(callback: () => void, ms: number): number {
    this.waits.push(ms);
    this.timers.set(this.nextId, { due: this.now + ms, ms, callback });
    return this.nextId++;
  }

  clearInterval(id: number): void {
    this.timers.delete(id);
  }

  get activeTimers(): number {
    return this.timers.size;
  }

  /** Moves on by `ms`, firing every timer that falls due on the way at its own moment. */
  advance(ms: number): void {
    const target = this.now + ms;
    const wallStart = this.now;
    const steadyStart = this.monotonic;
    for (;;) {
      let next: [number, { due: number; ms: number; callback: () => void }] | undefined;
      for (const entry of this.timers)
        if (entry[1].due <= target && (!next || entry[1].due < next[1].due)) next = entry;
      if (!next) break;
      const [, timer] = next;
      this.now = Math.max(this.now, timer.due);
      this.monotonic = steadyStart + (this.now - wallStart);
      timer.due += Math.max(timer.ms, 1);
      timer.callback();
    }
    this.now = target;
    this.monotonic = steadyStart + ms;
  }

  /** The wall clock is set `ms` ahead (or back, when negative); no time passes. */
  setClock(ms: number): void {
    this.now += ms;
    for (const timer of this.timers.values()) timer.due += ms;
  }

  /**
   * The machine sleeps: the wall clock moves on while the monotonic clock and the timers
   * stand still (Linux's monotonic clock stops in suspend), so to the page this is the
   * wall clock set ahead.
   */
  suspend(ms: number): void {
    this.setClock(ms);
  }

  /** The page was stalled: both clocks move on but no timer fires. */
  stall(ms: number): void {
    this.now += ms;
    this.monotonic += ms;
  }
}

/** Sounds that record their plays; a URL in `broken` fails to load. */
export function fakeSounds(time: FakeTime) {
  const loads: string[] = [];
  const plays: Array<{ url: string; volume: number; at: number }> = [];
  const broken = new Set<string>();
  const load = async (url: string): Promise<PlayableSound> => {
    loads.push(url);
    if (broken.has(url)) throw new Error(`404 for ${url}`);
    return {
      play: (volume) => void plays.push({ url, volume, at: time.now }),
      stop: () => undefined,
    };
  };
  return { load, loads, plays, broken };
}

/**
 * A host that is busy while `busy` is set or while the character walks back after a
 * performance, and that needs `walkInSeconds` to bring it in for a "from-edge" one.
 */
export class FakeHost implements ReminderHost {
  busy = false;
  walkInSeconds = 1;
  walkOutSeconds = 0.5;
  readonly prepared: string[] = [];
  finished = 0;
  private arriving = 0;
  private leaving = 0;

  constructor(readonly player: ReminderHost["player"]) {}

  isBusy(): boolean {
    return this.busy || this.leaving > 0 || this.arriving > 0;
  }
  prepareForReminder(announcement: Announcement): void {
    this.prepared.push(announcement.key);
    if (announcement.entrance === "from-edge") this.arriving = this.walkInSeconds;
  }
  isReadyForReminder(): boolean {
    return this.arriving <= 0;
  }
  finishReminder(): void {
    this.finished += 1;
    this.leaving = this.walkOutSeconds;
  }
  /** Advances the host's own walking, as the companion controller's tick would. */
  update(seconds: number): void {
    this.arriving = Math.max(0, this.arriving - seconds);
    this.leaving = Math.max(0, this.leaving - seconds);
  }
}

const clip = (name: string): Clip => ({
  name,
  fps: 10,
  loop: true,
  frames: [`${name}-0`, `${name}-1`],
});
const CLIPS = new Map(
  ["idle", "wave", "drink", "surprised", "happy"].map((name) => [name, clip(name)]),
);

/** Seconds since START, to the millisecond, for readable timelines. */
const seconds = (time: FakeTime) => Math.round(time.now - START) / 1000;

/** `start` is the wall-clock time the page starts at. */
export function reminderRig(start = START) {
  const time = new FakeTime(start);
  const log: RecordingLogger = recordingLogger();
  const soundLog = recordingLogger();
  const sounds = fakeSounds(time);
  const sound = new SoundPlayer(sounds.load, soundLog);
  const player = new AnimationPlayer(CLIPS, recordingLogger());
  /** "<seconds> <what>" lines: animations played, bubble changes, the host's finish calls. */
  const timeline: string[] = [];
  const host = new FakeHost({
    play: (name: string, options?: PlayOptions) => {
      timeline.push(`${seconds(time)} play ${name}`);
      return player.play(name, options);
    },
  });
  const finish = host.finishReminder.bind(host);
  host.finishReminder = () => {
    timeline.push(`${seconds(time)} finish`);
    finish();
  };
  /** How often a check told the controller the wall clock had jumped ahead. */
  const jumpsAhead = { count: 0 };
  const controller = new ReminderController(host, sound, {
    now: () => time.now,
    monotonic: () => time.monotonic,
    timer: time,
    log,
    onJumpAhead: () => void jumpsAhead.count++,
  });
  controller.subscribeBubble((text) => timeline.push(`${seconds(time)} bubble ${text ?? "-"}`));

  const tick = (dt = 1 / 60) => {
    time.advance(dt * 1000);
    host.update(dt);
    controller.update(dt);
    player.update(dt);
  };
  return {
    time,
    jumpsAhead,
    log,
    soundLog,
    sounds,
    sound,
    player,
    host,
    controller,
    timeline,
    tick,
    /** Ticks at 60 Hz for the given time. */
    run(duration: number) {
      for (let i = 0, n = Math.round(duration * 60); i < n; i++) tick();
    },
    /** Lets the sound player's promises settle. */
    flush: () => new Promise<void>((resolve) => setImmediate(resolve)),
    /** The titles performed so far, in order. */
    shown: () => log.messages("info").filter((m) => m.startsWith("Showing ")),
  };
}

const builtIn = (id: string) => builtInReminders(START).find((r) => r.id === id)!;

/** The built-in water reminder (8 s bubble, "wave" then "drink"), due at `dueAt`. */
export const water = (dueAt: number, changes: Partial<Reminder> = {}): Reminder => ({
  ...builtIn("water"),
  nextTrigger: dueAt,
  ...changes,
});

/** The built-in eye break ("surprised", no follow-up), due at `dueAt`. */
export const eyes = (dueAt: number, changes: Partial<Reminder> = {}): Reminder => ({
  ...builtIn("eyes"),
  nextTrigger: dueAt,
  ...changes,
});

/** A one-shot alarm without a warning, due at `dueAt`. */
export const alarm = (dueAt: number, changes: Partial<Alarm> = {}): Alarm => ({
  id: "alarm-standup",
  label: "Standup",
  message: "",
  enabled: true,
  atMinutes: 9 * 60 + 30,
  repeatDaily: false,
  leadMinutes: 0,
  avatarId: null,
  nextTrigger: dueAt,
  leadDone: false,
  lastTriggered: null,
  animation: null,
  ...changes,
});

/** Repositories that remember what was written, or fail when told to. */
export function memoryStores() {
  const written = { reminders: [] as Reminder[][], alarms: [] as Alarm[][] };
  const failing = { reminders: false, alarms: false };
  return {
    written,
    failing,
    reminders: {
      saveSchedules: async (list: readonly Reminder[]) => {
        if (failing.reminders) throw new Error("disk full");
        written.reminders.push([...list]);
      },
    },
    alarms: {
      saveSchedules: async (list: readonly Alarm[]) => {
        if (failing.alarms) throw new Error("disk full");
        written.alarms.push([...list]);
      },
    },
  };
}

/**
 * A rig whose controller starts from what `database` holds after `reminders` and `alarms`
 * were written to it, as the companion page starts.
 */
export async function storedRig(
  database: DatabaseSource,
  reminders: readonly Reminder[],
  alarms: readonly Alarm[],
  start = START,
) {
  const reminderRepo = await ReminderRepository.open(database, recordingLogger());
  const alarmRepo = await AlarmRepository.open(database);
  await reminderRepo.saveAll(reminders);
  await alarmRepo.saveAll(alarms);
  const rig = reminderRig(start);
  rig.controller.restore({
    reminders: reminderRepo,
    alarms: alarmRepo,
    records: await BreakRecordRepository.open(database, recordingLogger()),
    reminderList: await reminderRepo.loadOrSeed(start),
    alarmList: await alarmRepo.loadAll(),
  });
  return rig;
}

/** Records "HH:MM:SS key" (local wall-clock time) for every announcement the controller queues. */
export function recordQueued(rig: ReturnType<typeof reminderRig>): string[] {
  const queued: string[] = [];
  const enqueue = rig.controller.enqueueAnnouncement.bind(rig.controller);
  rig.controller.enqueueAnnouncement = (announcement) => {
    queued.push(`${localTime(rig.time.now)} ${announcement.key}`);
    enqueue(announcement);
  };
  return queued;
}

export function localTime(at: number): string {
  const d = new Date(at);
  return [d.getHours(), d.getMinutes(), d.getSeconds()]
    .map((n) => String(n).padStart(2, "0"))
    .join(":");
}
