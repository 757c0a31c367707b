// Remembers where the character last stood so it comes back there at the next start.
// Writes are debounced: an idle character is recorded every tick, and only the spot
// it stood on is worth a database write, a few seconds after it leaves it.
import type { Display } from "../../shared/displays/display-manager";
import type { Point, Size } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { SavedPosition } from "../../shared/settings/settings-model";
import { Boundaries } from "./boundaries";
import type { IntervalTimer } from "./layout-watcher";

/** Milliseconds after the last change before the pending position is written. */
export const POSITION_SAVE_DELAY_MS = 4000;

/** One-shot timers; tests step a fake by hand. */
export interface OneShotTimer {
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(id: number): void;
}

/** A one-shot timer over a repeating one: the interval is cleared when it first fires. */
export function oneShotTimer(timer: IntervalTimer): OneShotTimer {
  return {
    setTimeout(callback, ms) {
      const id = timer.setInterval(() => {
        timer.clearInterval(id);
        callback();
      }, ms);
      return id;
    },
    clearTimeout: (id) => timer.clearInterval(id),
  };
}

const same = (a: SavedPosition | null, b: SavedPosition | null): boolean =>
  a !== null && b !== null && a.displayId === b.displayId && a.x === b.x && a.y === b.y;

export class PositionStore {
  private written: SavedPosition | null = null;
  private pending: SavedPosition | null = null;
  private timerId: number | null = null;
  private writes: Promise<void> = Promise.resolve();
  private disposed = false;

  /** `log` is tagged "DB". */
  constructor(
    private readonly repository: { savePosition(position: SavedPosition): Promise<void> },
    private readonly timer: OneShotTimer,
    private readonly log: PageLogger,
  ) {}

  /** Notes where the character stands; written once it has stayed unchanged for the delay. */
  record(displayId: string, position: Point): void {
    if (this.disposed || !Number.isFinite(position.x) || !Number.isFinite(position.y)) return;
    const next: SavedPosition = { displayId, x: Math.round(position.x), y: Math.round(position.y) };
    if (same(next, this.written)) {
      // Back on the spot already stored: an older pending spot must not overwrite it.
      this.pending = null;
      this.cancelTimer();
      return;
    }
    this.pending = next;
    this.cancelTimer();
    this.timerId = this.timer.setTimeout(() => {
      this.timerId = null;
      void this.flush();
    }, POSITION_SAVE_DELAY_MS);
  }

  /** Writes the pending position now, if there is one; never rejects. */
  flush(): Promise<void> {
    this.cancelTimer();
    const value = this.pending;
    this.pending = null;
    if (value === null || same(value, this.written)) return this.writes;
    const before = this.written;
    this.written = value;
    // Chained, so a slow write can never land after a newer one.
    this.writes = this.writes.then(() =>
      this.repository.savePosition(value).catch((error: unknown) => {
        this.log.error("Failed to save the companion position", error);
        // Let the next record of this spot try again.
        if (this.written === value) this.written = before;
      }),
    );
    return this.writes;
  }

  /** Writes what is pending and ignores every later record. */
  dispose(): Promise<void> {
    const done = this.flush();
    this.disposed = true;
    return done;
  }

  private cancelTimer(): void {
    if (this.timerId === null) return;
    this.timer.clearTimeout(this.timerId);
    this.timerId = null;
  }
}

export type RestoreDecision =
  | { readonly kind: "stay" }
  | { readonly kind: "restore"; readonly display: Display; readonly position: Point };

export interface RestoreInput {
  /** `display.rememberPosition`. */
  readonly rememberPosition: boolean;
  readonly repository: { loadPosition(): Promise<SavedPosition | null> };
  readonly displays: readonly Display[];
  /** The companion's box, to keep the restored spot inside the work area. */
  readonly size: Size;
  /** Tagged "DISPLAY". */
  readonly log: PageLogger;
}

/**
 * Where the saved position puts the character at start: on its display, kept inside
 * the work area (a spot above the floor makes it fall). The caller enters the display,
 * places the character there in mode "idle" and logs "Restored position on ...".
 */
export async function restoreSavedPosition(input: RestoreInput): Promise<RestoreDecision> {
  if (!input.rememberPosition) return { kind: "stay" };
  const saved = await input.repository.loadPosition();
  if (saved === null) return { kind: "stay" };
  const display = input.displays.find((d) => d.id === saved.displayId);
  if (!display) {
    input.log.info(`Saved display "${saved.displayId}" is gone; staying put`);
    return { kind: "stay" };
  }
  const position = new Boundaries(display.workArea, input.size).clampPosition({
    x: saved.x,
    y: saved.y,
  });
  return { kind: "restore", display, position };
}
