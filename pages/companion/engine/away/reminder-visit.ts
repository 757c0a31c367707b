// A reminder that falls due while the character is out of sight brings it in from an
// edge: it peeks, walks in a little way, performs, and walks back out.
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
  smoothstep,
  type EdgeSide,
  type EntranceEffect,
} from "./edge-geometry";
import { runChain, tickSeconds, type StageChain } from "./stage-chain";

export type VisitStage = "hidden" | "peek" | "enter" | "present" | "exit" | "hide";

/** Seconds of the moving stages. */
export const VISIT_STAGE_SECONDS = Object.freeze({ peek: 1.6, enter: 1.1, exit: 0.9, hide: 0.35 });

const CHAIN: StageChain<VisitStage> = {
  seconds: VISIT_STAGE_SECONDS,
  next: { peek: "enter", enter: "present", exit: "hide", hide: "hidden" },
};

export class ReminderVisit {
  private current: VisitStage = "hidden";
  private elapsed = 0;
  private currentSide: EdgeSide = "left";

  get stage(): VisitStage {
    return this.current;
  }

  get side(): EdgeSide {
    return this.currentSide;
  }

  /** Seconds spent in the current stage. */
  get stageSeconds(): number {
    return this.elapsed;
  }

  start(side: EdgeSide): void {
    this.currentSide = side;
    this.goTo("peek");
  }

  /** Walks back out. Already hidden or on the way out: nothing changes. */
  leave(): void {
    if (this.current === "hidden" || this.current === "exit" || this.current === "hide") return;
    this.goTo("exit");
  }

  reset(): void {
    this.goTo("hidden");
  }

  update(delta: number): { stageChanged: boolean } {
    const next = runChain(CHAIN, this.current, this.elapsed + tickSeconds(delta));
    this.current = next.stage;
    this.elapsed = next.elapsed;
    return { stageChanged: next.changed };
  }

  /** The picture's sideways shift in character widths. */
  get offset(): number {
    return this.entrance.offset;
  }

  /** The shift with the tilt of a peeking head. */
  get entrance(): EntranceEffect {
    const d = outward(this.currentSide);
    const e = this.elapsed;
    switch (this.current) {
      case "peek":
        return entranceEffect(d * hiddenWhilePeeking(e), peekTilt(this.currentSide));
      case "enter":
        return entranceEffect(d * hiddenWhileEntering(e));
      case "hide":
        return entranceEffect(d * hiddenWhileHiding(e));
      default:
        return entranceEffect(0);
    }
  }

  position(workArea: Rect, size: Size): Point {
    const g = edgeGeometry(workArea, size);
    const edge = g.edgeX(this.currentSide);
    const inset = g.insetX(this.currentSide);
    let x = edge;
    if (this.current === "present") {
      x = inset;
    } else if (this.current === "enter") {
      x = lerp(edge, inset, smoothstep(this.elapsed / VISIT_STAGE_SECONDS.enter));
    } else if (this.current === "exit") {
      x = lerp(inset, edge, Math.min(1, this.elapsed / VISIT_STAGE_SECONDS.exit));
    }
    return { x, y: g.floorY };
  }

  private goTo(stage: VisitStage): void {
    this.current = stage;
    this.elapsed = 0;
  }
}
