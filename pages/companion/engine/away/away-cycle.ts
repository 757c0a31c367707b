// The step-out rhythm: the character stays for a while, walks out through the nearer
// side of the screen, stays away, then peeks back in and walks in again. A manual step-out
// and holds (reasons to stay away, such as an application the user wants it hidden from)
// drive the same stages.
import type { Point, Rect, Size } from "../../../shared/geometry";
import {
  edgeGeometry,
  entranceEffect,
  hiddenWhileEntering,
  hiddenWhileHiding,
  hiddenWhilePeeking,
  lerp,
  outward,
  peekTilt,
  sideOfMiddle,
  smoothstep,
  type EdgeSide,
  type EntranceEffect,
} from "./edge-geometry";
import { reached, runChain, tickSeconds, type StageChain } from "./stage-chain";

export type AwayStage = "visible" | "exit" | "hide" | "away" | "peek" | "enter";

export interface AwayConfig {
  /** Whether the automatic rhythm runs; manual step-outs and holds work either way. */
  readonly enabled: boolean;
  readonly visitSeconds: number;
  readonly awaySeconds: number;
}

export const DEFAULT_AWAY_CONFIG: AwayConfig = Object.freeze({
  enabled: false,
  visitSeconds: 180,
  awaySeconds: 600,
});

/** Seconds of the moving stages. */
export const AWAY_STAGE_SECONDS = Object.freeze({ exit: 0.9, hide: 0.35, peek: 1.4, enter: 1 });

const CHAIN: StageChain<AwayStage> = {
  seconds: AWAY_STAGE_SECONDS,
  next: { exit: "hide", hide: "away", peek: "enter", enter: "visible" },
};

export interface AwayContext {
  /** The character's x now, used to pick the side when it leaves on its own. */
  readonly currentX: number;
  /** The work area it stands in. */
  readonly bounds: Rect;
  /** False while something else owns the character; only the away timer runs then. */
  readonly canLeave: boolean;
}

export class AwayCycle {
  private stage: AwayStage = "visible";
  private elapsed = 0;
  private side: EdgeSide = "left";
  private manualAwaySeconds: number | null = null;
  private readonly holds = new Set<string>();
  private config: AwayConfig;

  constructor(config: Partial<AwayConfig> = {}) {
    this.config = { ...DEFAULT_AWAY_CONFIG, ...config };
  }

  get currentStage(): AwayStage {
    return this.stage;
  }

  get currentSide(): EdgeSide {
    return this.side;
  }

  /** Seconds spent in the current stage. */
  get stageSeconds(): number {
    return this.elapsed;
  }

  get isAway(): boolean {
    return this.stage === "away";
  }

  /** Walking out or in: exit, hide, peek or enter. */
  get isTransitioning(): boolean {
    return this.stage !== "visible" && this.stage !== "away";
  }

  /** Seconds until the away time is up; infinite while held or when not away. */
  get secondsUntilReturn(): number {
    if (this.stage !== "away" || this.holds.size > 0) return Number.POSITIVE_INFINITY;
    return Math.max(0, this.awayTime() - this.elapsed);
  }

  get heldReasons(): readonly string[] {
    return [...this.holds];
  }

  get currentConfig(): AwayConfig {
    return this.config;
  }

  /** Changes only the fields given. Turning the rhythm off brings the character back. */
  setConfig(config: Partial<AwayConfig>): void {
    this.config = { ...this.config, ...config };
    if (
      !this.config.enabled &&
      this.manualAwaySeconds === null &&
      this.holds.size === 0 &&
      this.stage !== "visible"
    ) {
      this.returnNow();
    }
  }

  /** Leaves now and stays away for `seconds` (at least 1), whether the rhythm is on or not. */
  stepOutNow(x: number, workArea: Rect, seconds = this.config.awaySeconds): void {
    const wanted = Number.isFinite(seconds) ? seconds : this.config.awaySeconds;
    this.manualAwaySeconds = Math.max(1, wanted);
    this.beginExit(x, workArea);
  }

  /** Keeps the character away until every reason is released; leaves now if it is out in view. */
  holdAway(reason: string, x: number, workArea: Rect): void {
    if (reason === "" || this.holds.has(reason)) return;
    this.holds.add(reason);
    if (this.stage === "visible" || this.stage === "peek" || this.stage === "enter") {
      this.beginExit(x, workArea);
    }
  }

  /** With the last reason gone the character comes back, unless a manual step-out still runs. */
  releaseAway(reason: string): void {
    // A reason that was never held changes nothing: it must not cut a step-out short.
    if (!this.holds.delete(reason)) return;
    if (this.holds.size > 0 || this.stage === "visible") return;
    if (this.manualStepOutRunning()) return;
    this.returnNow();
  }

  /** Comes back at once: peeks in from wherever it is out of sight. */
  returnNow(): void {
    this.manualAwaySeconds = null;
    switch (this.stage) {
      case "visible":
        this.elapsed = 0;
        break;
      case "exit":
      case "hide":
      case "away":
        this.goTo("peek");
        break;
      case "peek":
      case "enter":
        break;
    }
  }

  reset(): void {
    this.stage = "visible";
    this.elapsed = 0;
    this.manualAwaySeconds = null;
    this.holds.clear();
  }

  update(delta: number, context: AwayContext): { stageChanged: boolean } {
    const before = this.stage;
    this.elapsed += tickSeconds(delta);
    if (this.stage === "visible") {
      if (
        this.holds.size === 0 &&
        this.config.enabled &&
        context.canLeave &&
        reached(this.elapsed, this.config.visitSeconds)
      ) {
        this.beginExit(context.currentX, context.bounds);
      }
    } else if (this.stage === "away") {
      if (this.holds.size === 0 && reached(this.elapsed, this.awayTime())) {
        this.manualAwaySeconds = null;
        this.goTo("peek");
      }
    } else {
      const next = runChain(CHAIN, this.stage, this.elapsed);
      this.stage = next.stage;
      this.elapsed = next.elapsed;
    }
    return { stageChanged: this.stage !== before };
  }

  /** How the picture is shifted and tilted; null when it is drawn plainly or not at all. */
  get entrance(): EntranceEffect | null {
    const d = outward(this.side);
    const e = this.elapsed;
    switch (this.stage) {
      case "exit":
        return entranceEffect(0);
      case "hide":
        return entranceEffect(d * hiddenWhileHiding(e));
      case "peek":
        return entranceEffect(d * hiddenWhilePeeking(e), peekTilt(this.side));
      case "enter":
        return entranceEffect(d * hiddenWhileEntering(e));
      default:
        return null;
    }
  }

  /** Where the box stands: at the edge, walking from or to the inset spot while moving. */
  position(workArea: Rect, size: Size): Point {
    const g = edgeGeometry(workArea, size);
    const edge = g.edgeX(this.side);
    const inset = g.insetX(this.side);
    let x = edge;
    if (this.stage === "exit") {
      x = lerp(inset, edge, Math.min(1, this.elapsed / AWAY_STAGE_SECONDS.exit));
    } else if (this.stage === "enter") {
      x = lerp(edge, inset, smoothstep(this.elapsed / AWAY_STAGE_SECONDS.enter));
    }
    return { x, y: g.floorY };
  }

  private awayTime(): number {
    return this.manualAwaySeconds ?? this.config.awaySeconds;
  }

  /** Still on its way out, or away for less than the time asked for. */
  private manualStepOutRunning(): boolean {
    if (this.manualAwaySeconds === null) return false;
    if (this.stage === "exit" || this.stage === "hide") return true;
    return this.stage === "away" && this.elapsed < this.manualAwaySeconds;
  }

  private beginExit(x: number, workArea: Rect): void {
    this.side = sideOfMiddle(x, workArea);
    this.goTo("exit");
  }

  private goTo(stage: AwayStage): void {
    this.stage = stage;
    this.elapsed = 0;
  }
}
