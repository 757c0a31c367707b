// The only writer of the companion window's frame and of its click-through switch.
// Shell window calls are asynchronous and can be slower than the tick rate, so at most
// one resize-and-move is in flight; newer frames replace the pending one instead of
// queueing behind it.
import type { WindowHandle } from "../../shared/bridge";
import type { Point, Size } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { WindowFrame } from "./window-layout";

/** Logical desktop pixels to physical ones, by the display that holds the point. */
export type LogicalToPhysical = (point: Point) => Point;

export type FrameWindow = Pick<WindowHandle, "setSize" | "setPosition">;
export type ClickThroughWindow = Pick<WindowHandle, "setIgnoreCursorEvents">;

const sameSize = (a: Size, b: Size) => a.width === b.width && a.height === b.height;
const sameFrame = (a: WindowFrame, b: WindowFrame) =>
  a.origin.x === b.origin.x && a.origin.y === b.origin.y && sameSize(a.size, b.size);

function roundFrame(frame: WindowFrame): WindowFrame {
  return {
    origin: { x: Math.round(frame.origin.x), y: Math.round(frame.origin.y) },
    size: { width: Math.round(frame.size.width), height: Math.round(frame.size.height) },
  };
}

const isFiniteFrame = (f: WindowFrame) =>
  [f.origin.x, f.origin.y, f.size.width, f.size.height].every(Number.isFinite);

export class WindowPositioner {
  private applied: WindowFrame | undefined;
  /** Tracked apart from the frame: a move that fails after a resize need not resize again. */
  private appliedSize: Size | undefined;
  private pending: WindowFrame | undefined;
  private inFlight = false;
  private failures = 0;
  /** Bumped by `forget`, so a send already under way does not vouch for the window. */
  private generation = 0;

  constructor(
    private readonly toPhysical: LogicalToPhysical,
    private readonly window: FrameWindow,
    private readonly log: PageLogger,
  ) {}

  /** Records the frame the window has at start-up, so an identical first request is free. */
  prime(frame: WindowFrame): void {
    if (!isFiniteFrame(frame)) return;
    this.applied = roundFrame(frame);
    this.appliedSize = this.applied.size;
  }

  apply(frame: WindowFrame): void {
    // A frame that is not a number would never compare equal and would resend every tick.
    if (!isFiniteFrame(frame)) return;
    const rounded = roundFrame(frame);
    if (this.inFlight) {
      // Compared with the applied frame only when sent: a frame that returns to the
      // applied one must still override a different frame in flight.
      this.pending = rounded;
      return;
    }
    if (this.applied && sameFrame(rounded, this.applied)) return;
    void this.send(rounded);
  }

  /**
   * The window is not where it was last put (someone else moved it): the next frame is
   * sent even when it equals the last one.
   */
  forget(): void {
    this.applied = undefined;
    this.generation += 1;
  }

  /** Failures in a row since the last frame that was applied. */
  get failureCount(): number {
    return this.failures;
  }

  private async send(frame: WindowFrame): Promise<void> {
    this.inFlight = true;
    const generation = this.generation;
    try {
      if (!this.appliedSize || !sameSize(frame.size, this.appliedSize)) {
        await this.window.setSize(frame.size.width, frame.size.height);
        this.appliedSize = frame.size;
      }
      const physical = this.toPhysical(frame.origin);
      await this.window.setPosition(Math.round(physical.x), Math.round(physical.y));
      if (generation === this.generation) this.applied = frame;
      this.failures = 0;
    } catch (error) {
      if (this.failures === 0) this.log.error("Failed to apply the companion window frame", error);
      this.failures += 1;
    } finally {
      this.inFlight = false;
      const next = this.pending;
      this.pending = undefined;
      // A failed frame stays unapplied, so a pending copy of it is retried here.
      if (next) this.apply(next);
    }
  }
}

/**
 * Turns click-through on and off, calling the shell only when the state changes.
 * A failed call leaves the window's state unknown, so the next request goes through.
 */
export class ClickThroughSwitch {
  private state: boolean | undefined;
  private requests = 0;
  private failing = false;

  constructor(
    private readonly window: ClickThroughWindow,
    private readonly log: PageLogger,
  ) {}

  /** The state last requested, or undefined before the first request or after a failure. */
  get current(): boolean | undefined {
    return this.state;
  }

  /** Bound, so it can be handed on as a plain setter. */
  readonly set = (ignore: boolean): void => {
    if (this.state === ignore) return;
    this.state = ignore;
    const request = ++this.requests;
    const failed = (error: unknown) => {
      if (!this.failing) this.log.error("Failed to toggle click-through", error);
      this.failing = true;
      // A newer request supersedes this one and decides the state.
      if (request === this.requests) this.state = undefined;
    };
    try {
      this.window.setIgnoreCursorEvents(ignore).then(() => {
        this.failing = false;
      }, failed);
    } catch (error) {
      failed(error);
    }
  };
}
