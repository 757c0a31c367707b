// Hands the desk over to another avatar for one performance: the character walks off the
// nearer edge, the avatar is exchanged out of sight, the visitor peeks and walks in,
// performs, walks off, the chosen avatar comes back and walks to where it stood.
// The owner exchanges avatars and plays animations; this only says where and what.
import { clamp } from "../../../shared/clamp";
import type { Point, Rect, Size } from "../../../shared/geometry";
import type { PageLogger } from "../../../shared/logger";
import {
  edgeGeometry,
  entranceEffect,
  nearerSide,
  outward,
  peekTilt,
  type EdgeGeometry,
  type EdgeSide,
  type EntranceEffect,
} from "./edge-geometry";
import { reached, tickSeconds } from "./stage-chain";

export type HandoverStage =
  | "idle"
  | "clearing"
  | "swapping"
  | "peeking"
  | "arriving"
  | "present"
  | "departing"
  | "restoring"
  | "returning";

export interface HandoverStageInfo {
  /** Scales both the travel speed and the animation speed. */
  readonly speedFactor: number;
  /** What the character plays in the stage; null where nothing (or the performance) animates. */
  readonly animation: "walk" | "idle" | null;
}

export const HANDOVER_STAGES: Readonly<Record<HandoverStage, HandoverStageInfo>> = Object.freeze({
  idle: { speedFactor: 1, animation: null },
  clearing: { speedFactor: 2.4, animation: "walk" },
  swapping: { speedFactor: 1, animation: null },
  peeking: { speedFactor: 1, animation: "idle" },
  arriving: { speedFactor: 0.7, animation: "walk" },
  present: { speedFactor: 1, animation: null },
  departing: { speedFactor: 1.6, animation: "walk" },
  restoring: { speedFactor: 1, animation: null },
  returning: { speedFactor: 1, animation: "walk" },
});

export const DEFAULT_HANDOVER_SPEED = 120;
/** An avatar that is not ready by then is waited for no longer. */
export const AVATAR_WAIT_SECONDS = 6;
const PEEK_SECONDS = 1.1;
/** The visitor's peek shows this fraction of its width. */
const PEEK_SHOWN = 0.5;

export class Handover {
  private current: HandoverStage = "idle";
  private elapsed = 0;
  private currentSide: EdgeSide = "left";
  private speed = DEFAULT_HANDOVER_SPEED;
  private anchor = 0;
  private virtualX = 0;
  private x = 0;
  private y = 0;
  private width = 1;

  /** Stage changes go out at debug level; tag it "REMINDER". */
  constructor(private readonly log: PageLogger) {}

  get stage(): HandoverStage {
    return this.current;
  }

  get side(): EdgeSide {
    return this.currentSide;
  }

  /** Where the character stood when the handover began. */
  get anchorX(): number {
    return this.anchor;
  }

  get isActive(): boolean {
    return this.current !== "idle";
  }

  /** The visitor is in place and may perform. */
  get isPresenting(): boolean {
    return this.current === "present";
  }

  get animation(): HandoverStageInfo["animation"] {
    return HANDOVER_STAGES[this.current].animation;
  }

  get speedFactor(): number {
    return HANDOVER_STAGES[this.current].speedFactor;
  }

  /** The drawn position: always on the floor of the work area. */
  get position(): Point {
    return { x: this.x, y: this.y };
  }

  /** How far the picture is pushed past the edge, in character widths. */
  get offset(): number {
    return (this.virtualX - this.x) / this.width + 0; // never a negative zero
  }

  get facing(): "outward" | "inward" {
    return this.current === "clearing" || this.current === "departing" ? "outward" : "inward";
  }

  /** The shift, tilted while the visitor peeks. */
  get entrance(): EntranceEffect {
    return entranceEffect(this.offset, this.current === "peeking" ? peekTilt(this.currentSide) : 0);
  }

  /** Walking speed in px/s; refused unless a positive number, so travel always ends. */
  setSpeed(pxPerSecond: number): void {
    if (!Number.isFinite(pxPerSecond) || pxPerSecond <= 0) {
      this.log.warn("Ignored unusable handover speed", pxPerSecond);
      return;
    }
    this.speed = pxPerSecond;
  }

  /** Begins at the character's x, leaving through the nearer edge. */
  start(anchorX: number, workArea: Rect, size: Size): void {
    this.anchor = anchorX;
    this.virtualX = anchorX;
    this.x = anchorX;
    this.currentSide = nearerSide(anchorX, edgeGeometry(workArea, size));
    this.goTo("clearing");
    this.update(0, workArea, size);
  }

  /** The visit is over: the visitor walks off, or the chosen avatar is restored at once. */
  leave(): void {
    // Once the chosen avatar is on its way back there is nothing left to leave.
    switch (this.current) {
      case "idle":
      case "departing":
      case "restoring":
      case "returning":
        return;
      case "swapping":
        this.goTo("restoring");
        return;
      default:
        this.goTo("departing");
    }
  }

  /** The avatar asked for has been exchanged (or its exchange has failed). */
  avatarReady(): void {
    if (this.current === "swapping") this.goTo("peeking");
    else if (this.current === "restoring") this.goTo("returning");
  }

  reset(): void {
    this.goTo("idle");
    this.virtualX = this.x;
  }

  update(delta: number, workArea: Rect, size: Size): { stageChanged: boolean } {
    const before = this.current;
    if (before === "idle") return { stageChanged: false };
    const dt = tickSeconds(delta);
    this.elapsed += dt;
    this.width = Math.max(1, size.width);
    const g = edgeGeometry(workArea, size);
    const offscreenX = g.edgeX(this.currentSide) + outward(this.currentSide) * this.width;
    switch (this.current) {
      case "clearing":
        if (this.travel(offscreenX, dt)) this.goTo("swapping");
        break;
      case "swapping":
        this.virtualX = offscreenX;
        if (reached(this.elapsed, AVATAR_WAIT_SECONDS)) {
          this.log.warn("Visiting avatar is taking too long; going on without it");
          this.goTo("peeking");
        }
        break;
      case "peeking": {
        const shown = PEEK_SHOWN * this.width * Math.min(1, this.elapsed / PEEK_SECONDS);
        this.virtualX = offscreenX - outward(this.currentSide) * shown;
        if (reached(this.elapsed, PEEK_SECONDS)) this.goTo("arriving");
        break;
      }
      case "arriving":
        if (this.travel(homeX(g, this.currentSide), dt)) this.goTo("present");
        break;
      case "present":
        this.virtualX = homeX(g, this.currentSide);
        break;
      case "departing":
        if (this.travel(offscreenX, dt)) this.goTo("restoring");
        break;
      case "restoring":
        this.virtualX = offscreenX;
        if (reached(this.elapsed, AVATAR_WAIT_SECONDS)) {
          this.log.warn("Roaming avatar is taking too long; bringing it back anyway");
          this.goTo("returning");
        }
        break;
      case "returning":
        if (this.travel(clamp(this.anchor, g.x0, g.x1), dt)) this.goTo("idle");
        break;
    }
    this.x = clamp(this.virtualX, g.x0, g.x1);
    this.y = g.floorY;
    return { stageChanged: this.current !== before };
  }

  /** Moves toward `goal` at the stage's speed; true once it stands on it. */
  private travel(goal: number, dt: number): boolean {
    const step = this.speed * this.speedFactor * dt;
    const distance = goal - this.virtualX;
    this.virtualX = Math.abs(distance) <= step ? goal : this.virtualX + Math.sign(distance) * step;
    return this.virtualX === goal;
  }

  private goTo(stage: HandoverStage): void {
    if (stage !== this.current) this.log.debug(`handover ${this.current} -> ${stage}`);
    this.current = stage;
    this.elapsed = 0;
  }
}

/** Where the visitor stands to perform: just inside the edge, on a whole pixel. */
const homeX = (g: EdgeGeometry, side: EdgeSide): number => Math.round(g.insetX(side));
