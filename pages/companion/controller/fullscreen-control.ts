// Steps the companion aside while a fullscreen window covers its display: the core says
// when (`display:fullscreen`), the controller's away hold takes the character out of
// sight and back. With "Quiet during fullscreen" on, reminders and alarms wait too.
import type { Bridge } from "../../shared/bridge";
import type { PageLogger } from "../../shared/logger";
import type { Settings } from "../../shared/settings/settings-model";

/** Sent by the core on change, and once when the page starts watching. */
export const FULLSCREEN_EVENT = "display:fullscreen";
/** The away hold's reason while a fullscreen window is in front. */
export const FULLSCREEN_REASON = "fullscreen";

/** What the step-aside needs from the controller. */
export interface FullscreenHost {
  holdAway(reason: string): void;
  releaseAway(reason: string): void;
  /** The settings in force, once saved state was read; null before. */
  settings(): Settings | null;
}

export interface FullscreenDeps {
  readonly bridge: Pick<Bridge, "invoke" | "listen">;
  /** Tagged "DISPLAY". */
  readonly log: PageLogger;
}

/** `{fullscreen: boolean}`, or null for anything else. */
export function readFullscreenPayload(payload: unknown): boolean | null {
  if (typeof payload !== "object" || payload === null) return null;
  const value = (payload as { fullscreen?: unknown }).fullscreen;
  return typeof value === "boolean" ? value : null;
}

export class FullscreenControl {
  private fullscreen = false;
  private unlisten: (() => void) | null = null;

  constructor(
    private readonly host: FullscreenHost,
    private readonly deps: FullscreenDeps,
  ) {}

  /** Listens first, then asks: the core answers the request with the state as it is. */
  start(): void {
    if (this.unlisten) return;
    const { bridge, log } = this.deps;
    try {
      this.unlisten = bridge.listen(FULLSCREEN_EVENT, (payload) => this.onReport(payload));
    } catch (error) {
      log.warn("Could not subscribe to fullscreen reports", error);
      return;
    }
    this.watch(true);
  }

  /** Stops watching; a hold in force is let go. */
  stop(): void {
    if (!this.unlisten) return;
    this.unlisten();
    this.unlisten = null;
    this.watch(false);
    this.adopt(false);
  }

  get isFullscreen(): boolean {
    return this.fullscreen;
  }

  /** Reminders and alarms wait: a fullscreen window is in front and the user asked for quiet. */
  holdsReminders(): boolean {
    return this.fullscreen && this.host.settings()?.behavior.quietDuringFullscreen === true;
  }

  private watch(enabled: boolean): void {
    this.deps.bridge
      .invoke("monitor|watch_fullscreen", { enabled })
      .catch((error: unknown) =>
        this.deps.log.warn(`Could not ${enabled ? "start" : "stop"} the fullscreen watch`, error),
      );
  }

  private onReport(payload: unknown): void {
    const fullscreen = readFullscreenPayload(payload);
    if (fullscreen === null) {
      this.deps.log.warn("Ignored a malformed fullscreen report", payload);
      return;
    }
    this.adopt(fullscreen);
  }

  private adopt(fullscreen: boolean): void {
    if (fullscreen === this.fullscreen) return;
    this.fullscreen = fullscreen;
    if (fullscreen) {
      this.deps.log.info("A fullscreen window covers the companion's display; stepping aside");
      this.host.holdAway(FULLSCREEN_REASON);
    } else {
      this.deps.log.info("The fullscreen window is gone; coming back");
      this.host.releaseAway(FULLSCREEN_REASON);
    }
  }
}
