// What both companion entries hand the controller: the script the core runs, and for now
// the web page. Each gives its timers, frame decoder, sound, fetch and loggers; the rest
// is the same.
import { bridge } from "../shared/bridge";
import type { FetchLike } from "../shared/characters/load-character";
import type { DatabaseSource } from "../shared/db/connection";
import type { LogScope, PageLogger } from "../shared/logger";
import type { CompanionController } from "./controller/companion-controller";
import type { ControllerDeps } from "./controller/controller-deps";
import type { ImageDecoder } from "./engine/frame-cache";
import { FrameClock, hostWakeScheduler, type HostTimers } from "./engine/frame-clock";
import { hostIntervalTimer, type IntervalTimer } from "./engine/layout-watcher";
import type { SoundLoader } from "./reminders/sound-player";
import { startCompanion } from "./start-companion";
import type { StartupMarks } from "./startup-marks";

export interface CompanionPlatform {
  /** A page's `window`, or the script host's global object. */
  readonly timers: HostTimers & IntervalTimer;
  readonly decode: ImageDecoder<unknown>;
  readonly sound: SoundLoader;
  readonly fetch: FetchLike;
  readonly database: DatabaseSource;
  readonly logger: (scope: LogScope) => PageLogger;
  readonly marks: StartupMarks;
}

export function companionDeps(platform: CompanionPlatform): ControllerDeps {
  const { timers, logger, marks } = platform;
  return {
    bridge,
    now: () => Date.now(),
    monotonic: () => timers.performance.now(),
    random: Math.random,
    delay: (ms) => new Promise((resolve) => timers.setTimeout(() => resolve(), ms)),
    mark: (name) => marks.mark(name),
    timer: hostIntervalTimer(timers),
    clock: new FrameClock(hostWakeScheduler(timers), logger("ANIM")),
    decode: platform.decode,
    sound: platform.sound,
    fetch: platform.fetch,
    database: platform.database,
    logger,
  };
}

/** Starts the controller, then sends the start-up marks to the core's log. */
export async function runCompanion(
  deps: ControllerDeps,
  marks: StartupMarks,
): Promise<CompanionController | null> {
  const controller = await startCompanion(deps);
  void bridge.log("debug", `[APP] ${marks.text()}`).catch(() => undefined);
  return controller;
}
