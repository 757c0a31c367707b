// What the pointer does to the character. The window lets clicks through until the
// cursor the core reports is over the character's hitbox; from then on the view forwards presses
// and releases here. Everything the character does in answer is the controller's: this
// module only reports clicks, double clicks, poke bursts, hovering, petting, drags,
// right presses and a nearby cursor.
import { distanceSquaredToRect, type Point, type Rect } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { Settings } from "../../shared/settings/settings-model";
import {
  CursorTracker,
  type CursorMode,
  type PhysicalToLogical,
  type TimeoutTimer,
} from "./cursor-tracker";
import { ClickSequence, PettingDetector } from "./pointer-gestures";
import type { ClickThroughSwitch } from "./window-positioner";

export interface PointerConfig {
  /** Off: the pointer is ignored entirely and the window stays click-through. */
  readonly enabled: boolean;
  readonly reactToClick: boolean;
  readonly reactToDoubleClick: boolean;
  readonly draggable: boolean;
  /** Reports a nearby cursor so the character can look at it. */
  readonly trackCursor: boolean;
  /** Logical pixels from the hitbox within which the cursor counts as near. */
  readonly proximityRadius: number;
  readonly doubleClickMs: number;
}

export const DEFAULT_POINTER_CONFIG: PointerConfig = Object.freeze({
  enabled: true,
  reactToClick: true,
  reactToDoubleClick: true,
  draggable: true,
  trackCursor: true,
  proximityRadius: 220,
  doubleClickMs: 300,
});

/** Mouse reactions switch clicks and double clicks together; the rest keep their defaults. */
export function pointerConfigFromSettings(
  behavior: Pick<Settings["behavior"], "mouseReactions" | "cursorTracking">,
): PointerConfig {
  const reactions = behavior.mouseReactions;
  return Object.freeze({
    ...DEFAULT_POINTER_CONFIG,
    enabled: reactions,
    reactToClick: reactions,
    reactToDoubleClick: reactions,
    trackCursor: behavior.cursorTracking,
  });
}

export const HOVER_LINGER_MS = 1500;

/** No hitbox: before settings are ready, while hidden at an edge or stepping out. */
export const EMPTY_HITBOX: Rect = Object.freeze({ x: 0, y: 0, width: 0, height: 0 });

/** The manifest's hitbox, as fractions of the character's box. */
export interface HitboxFractions {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

/** The hitbox on screen, from the character's drawn rectangle; never mirrored. */
export function hitboxOnScreen(character: Rect, hitbox: HitboxFractions): Rect {
  return {
    x: character.x + hitbox.x * character.width,
    y: character.y + hitbox.y * character.height,
    width: hitbox.width * character.width,
    height: hitbox.height * character.height,
  };
}

const isEmpty = (r: Rect) => !(r.width > 0 && r.height > 0);

/** Edges included. An empty hitbox holds nothing, not even its corner at (0, 0). */
export function isOverHitbox(hitbox: Rect, p: Point): boolean {
  if (isEmpty(hitbox)) return false;
  return (
    p.x >= hitbox.x &&
    p.x <= hitbox.x + hitbox.width &&
    p.y >= hitbox.y &&
    p.y <= hitbox.y + hitbox.height
  );
}

export function isNearHitbox(hitbox: Rect, p: Point, radius: number): boolean {
  if (isEmpty(hitbox)) return false;
  return distanceSquaredToRect(hitbox, p) <= radius * radius;
}

/** Reported to the controller; points are logical desktop pixels. */
export interface PointerEvents {
  onClick(): void;
  onDoubleClick(): void;
  onRightClick(point: Point): void;
  /** The character's position when the press began. */
  onDragStart(characterPosition: Point): void;
  /** Where the character should be: the cursor minus the press offset, not clamped. */
  onDrag(position: Point): void;
  onDragEnd(): void;
  /** `point` is the cursor while near, null when it moved away. */
  onProximityChange(near: boolean, point: Point | null): void;
  /** Every reported position, whatever the configuration. */
  onCursorMoved(point: Point): void;
  onHoverLinger(): void;
  onPet(): void;
  onPokeBurst(): void;
}

export interface PointerInteractionDeps {
  /** The hitbox on screen now, or `EMPTY_HITBOX`. */
  readonly hitbox: () => Rect;
  /**
   * Where the bubble's buttons are on screen while it shows some, or `EMPTY_HITBOX`: the
   * window must take the pointer there too (the core's input shape keeps it to the
   * buttons themselves), whatever the character's own pointer settings.
   */
  readonly buttons?: () => Rect;
  readonly toLogical: PhysicalToLogical;
  /** Asks the core to watch the cursor (`monitor|watch_cursor`); 0 stops. */
  readonly watchCursor: (intervalMs: number) => Promise<unknown>;
  /** Subscribes to the core's cursor reports (physical pixels); returns the unsubscribe. */
  readonly listenCursor: (handler: (payload: unknown) => void) => () => void;
  readonly clickThrough: Pick<ClickThroughSwitch, "current" | "set">;
  readonly timer: TimeoutTimer;
  /** Wall-clock milliseconds. */
  readonly now: () => number;
  /** Tagged "STATE". */
  readonly log: PageLogger;
  /** Tagged "APP"; for the cursor reads. */
  readonly appLog: PageLogger;
  readonly events: PointerEvents;
}

const LEFT_BUTTON = 0;
const RIGHT_BUTTON = 2;

const copy = (p: Point): Point => ({ x: p.x, y: p.y });

/** What the hitbox forwards to the pointer interaction. */
export interface HitboxPointerTarget {
  /** `button` as the DOM numbers it: 0 left, 1 middle, 2 right. */
  handlePointerDown(button: number, screenPoint: Point, characterPosition: Point): void;
  handlePointerUp(moved: boolean): void;
}

export class PointerInteraction implements HitboxPointerTarget {
  private config: PointerConfig = DEFAULT_POINTER_CONFIG;
  private readonly tracker: CursorTracker;
  private readonly clicks: ClickSequence;
  private readonly petting = new PettingDetector();
  private readonly events: PointerEvents;
  private over = false;
  private near = false;
  /** Watched closely: near the character or near the bubble's buttons. */
  private close = false;
  private dragging = false;
  private dragOffset: Point = { x: 0, y: 0 };
  /** A press was taken, so its release may count as a click. */
  private pressed = false;
  private lastCursor: Point | null = null;
  /** Started on entering the hitbox only, so the linger fires at most once per hover. */
  private hoverTimerId: number | undefined;

  constructor(private readonly deps: PointerInteractionDeps) {
    this.events = deps.events;
    this.tracker = new CursorTracker((point) => this.updateCursor(point), {
      watch: deps.watchCursor,
      listen: deps.listenCursor,
      toLogical: deps.toLogical,
      timer: deps.timer,
      log: deps.appLog,
    });
    this.clicks = new ClickSequence(deps.timer, () => this.singleClick());
  }

  get isDragging(): boolean {
    return this.dragging;
  }

  /** The last reported cursor position in logical pixels, or null before the first report. */
  get cursorPosition(): Point | null {
    return this.lastCursor && copy(this.lastCursor);
  }

  get trackerMode(): CursorMode {
    return this.tracker.currentMode;
  }

  get currentConfig(): PointerConfig {
    return this.config;
  }

  start(): void {
    this.applyClickThrough(true);
    this.tracker.start();
  }

  /** Ends everything silently: no drag end or proximity report reaches a controller being disposed. */
  stop(): void {
    this.tracker.stop();
    this.close = false;
    this.tracker.setMode("far");
    this.dragging = false;
    this.pressed = false;
    this.near = false;
    this.leaveHitbox();
    this.clicks.reset();
    this.applyClickThrough(true);
  }

  setConfig(config: PointerConfig): void {
    const wasNear = this.near;
    this.config = Object.freeze({ ...config });
    if (config.enabled) return;
    // A drag cut off here would never see its release, since the window is about to let
    // the pointer through; end it now so the character is not left held in the air.
    if (this.dragging) this.endDrag();
    this.pressed = false;
    this.clicks.reset();
    // Forgotten, so that enabling again while the cursor rests on the character
    // registers the entry and captures the pointer.
    this.leaveHitbox();
    this.near = false;
    if (wasNear && config.trackCursor) this.events.onProximityChange(false, null);
    this.applyClickThrough(true);
    this.close = false;
    this.tracker.setMode("far");
  }

  /** One reported cursor position in logical pixels; the tracker calls this. */
  updateCursor(point: Point): void {
    this.lastCursor = copy(point);
    this.events.onCursorMoved(copy(point));
    if (this.dragging) {
      this.events.onDrag({ x: point.x - this.dragOffset.x, y: point.y - this.dragOffset.y });
      return;
    }
    this.evaluate(point);
  }

  /**
   * The character moved under a cursor that stays put: the core reports no move, so the
   * last known position is judged again against the new hitbox. Not a cursor move, so
   * the idle detector hears nothing.
   */
  recheckHitbox(): void {
    if (this.lastCursor && !this.dragging) this.evaluate(copy(this.lastCursor));
  }

  private evaluate(point: Point): void {
    const buttons = this.deps.buttons?.() ?? EMPTY_HITBOX;
    const overButtons = isOverHitbox(buttons, point);
    const nearButtons = isNearHitbox(buttons, point, this.config.proximityRadius);
    if (!this.config.enabled) {
      this.applyClickThrough(!overButtons);
      this.watchClosely(nearButtons);
      return;
    }

    const hitbox = this.deps.hitbox();
    const over = isOverHitbox(hitbox, point);
    const near = isNearHitbox(hitbox, point, this.config.proximityRadius);

    this.applyClickThrough(!(over || overButtons));
    this.watchClosely(near || nearButtons);
    if (over !== this.over) {
      if (over) {
        this.over = true;
        this.startHoverLinger();
      } else {
        this.leaveHitbox();
      }
    }

    if (over && this.petting.observe(point.x, this.deps.now())) {
      this.deps.log.debug("PETTING");
      this.events.onPet();
    }

    if (near !== this.near) {
      this.near = near;
      if (this.config.trackCursor) this.events.onProximityChange(near, near ? copy(point) : null);
    } else if (near && this.config.trackCursor) {
      this.events.onProximityChange(true, copy(point));
    }
  }

  /** `button` as the DOM numbers it: 0 left, 1 middle, 2 right. */
  handlePointerDown(button: number, screenPoint: Point, characterPosition: Point): void {
    if (!this.config.enabled) return;
    this.pressed = true;
    if (button === RIGHT_BUTTON) {
      this.deps.log.info("RIGHT_CLICK");
      this.events.onRightClick(copy(screenPoint));
      return;
    }
    if (button !== LEFT_BUTTON || !this.config.draggable || this.dragging) return;
    this.cancelHoverLinger();
    this.petting.reset();
    this.dragOffset = {
      x: screenPoint.x - characterPosition.x,
      y: screenPoint.y - characterPosition.y,
    };
    this.dragging = true;
    this.tracker.setMode("drag");
    this.deps.log.info("DRAG_START");
    this.events.onDragStart(copy(characterPosition));
  }

  /** `moved`: the pointer went further than the press threshold, or the press was cancelled. */
  handlePointerUp(moved: boolean): void {
    if (!this.config.enabled) return;
    if (this.dragging) this.endDrag();
    const pressed = this.pressed;
    this.pressed = false;
    if (pressed && !moved) this.registerClick();
  }

  private endDrag(): void {
    this.dragging = false;
    this.tracker.setMode(this.near ? "near" : "far");
    this.deps.log.info("DRAG_END");
    this.events.onDragEnd();
  }

  private registerClick(): void {
    const outcome = this.clicks.register(this.deps.now(), this.config.doubleClickMs);
    if (outcome === "poke-burst") {
      this.deps.log.info("POKE_BURST");
      this.events.onPokeBurst();
    } else if (outcome === "double-click" && this.config.reactToDoubleClick) {
      this.deps.log.info("DOUBLE_CLICK");
      this.events.onDoubleClick();
    }
  }

  // The click is always held back for the double-click window, even with click reactions
  // off, so that double clicks are still told apart from two single ones.
  private singleClick(): void {
    if (!this.config.enabled || !this.config.reactToClick) return;
    this.deps.log.info("USER_CLICK");
    this.events.onClick();
  }

  private startHoverLinger(): void {
    this.cancelHoverLinger();
    this.hoverTimerId = this.deps.timer.setTimeout(() => {
      // Leaving the hitbox and starting a drag cancel this timer, so both still hold here.
      this.hoverTimerId = undefined;
      this.deps.log.info("HOVER_LINGER");
      this.events.onHoverLinger();
    }, HOVER_LINGER_MS);
  }

  private cancelHoverLinger(): void {
    if (this.hoverTimerId === undefined) return;
    this.deps.timer.clearTimeout(this.hoverTimerId);
    this.hoverTimerId = undefined;
  }

  private leaveHitbox(): void {
    this.over = false;
    this.cancelHoverLinger();
    this.petting.reset();
  }

  private watchClosely(close: boolean): void {
    if (close === this.close) return;
    this.close = close;
    this.tracker.setMode(close ? "near" : "far");
  }

  /** Calls the switch only on a change; it also asks the shell only on a change. */
  private applyClickThrough(ignore: boolean): void {
    if (this.deps.clickThrough.current === ignore) return;
    this.deps.log.debug(
      ignore
        ? "cursor left the character; clicks pass through"
        : "cursor over the character; clicks captured",
    );
    this.deps.clickThrough.set(ignore);
  }
}
