// Decides when the partner visits and what the two do meanwhile. Pure: wall-clock time
// and randomness are handed in, and each tick returns where the partner stands, what
// both play and what is said; the controller applies it.
import type { Point, Rect, Size } from "../../shared/geometry";
import type { DuoSettings } from "../../shared/settings/settings-model";
import type { Direction } from "../engine/movement";
import type { Speaker } from "../engine/window-layout";
import { allowedSkits, chooseSkit, RECENT_SKITS } from "./choose-skit";
import {
  choosePartnerSide,
  clampX,
  clampY,
  facingMain,
  partnerSpots,
  type PairGeometry,
  type PartnerSide,
} from "./partner-placement";
import { fallbackPose } from "./pose-fallback";
import type { Skit, SkitCategory } from "./skits";

export const ENTER_SECONDS = 1.1;
export const FADE_IN_SECONDS = 0.35;
export const EXIT_SECONDS = 1;
export const MIN_INTERACTING_SECONDS = 4;
export const NUDGE_PX = 10;
export const FLY_ARC_HEIGHT = 28;
export const FLY_ARC_WIDTH = 14;

export type VisitPhase = "entering" | "interacting" | "exiting";

export interface PartnerFigure {
  readonly position: Point;
  readonly direction: Direction;
  readonly pose: string;
  /** 0 .. 1 */
  readonly opacity: number;
}

export interface DuoVisitState {
  readonly phase: VisitPhase;
  readonly skitId: string;
  readonly skitCategory: SkitCategory;
  readonly partner: PartnerFigure;
  readonly mainPose: string;
  readonly mainDirection: Direction;
  readonly bubbleText: string | null;
  readonly speaker: Speaker;
}

export interface DuoConfig {
  readonly settings: DuoSettings;
  /** The main character's chosen avatar id. */
  readonly mainAvatarId: string;
  readonly mainAnimations: readonly string[];
  /** Empty without a partner. */
  readonly partnerAnimations: readonly string[];
  readonly mainName: string;
  readonly partnerName: string;
  /** The partner's character and player exist. */
  readonly partnerReady: boolean;
}

export interface DuoTickContext {
  readonly workArea: Rect;
  readonly mainPosition: Point;
  readonly mainSize: Size;
  readonly partnerSize: Size;
  /** Sleeping, dragged or held: no visit now. */
  readonly blocked: boolean;
}

export interface DuoSchedulerDeps {
  /** Wall-clock milliseconds: the interval between visits is wall-clock time. */
  readonly now: () => number;
  /** Uniform in [0, 1). */
  readonly random: () => number;
}

interface Visit {
  phase: VisitPhase;
  phaseSeconds: number;
  interactingSeconds: number;
  readonly budget: number;
  beatIndex: number;
  beatSeconds: number;
  readonly skit: Skit;
  readonly side: PartnerSide;
  state: DuoVisitState;
}

const easeOut = (f: number) => 1 - (1 - f) * (1 - f);
const unit = (v: number) => Math.min(1, Math.max(0, v));

/** How long the dialogue may run within a visit of `durationSeconds`, walking in and out aside. */
export const interactingBudget = (durationSeconds: number) =>
  Math.max(MIN_INTERACTING_SECONDS, durationSeconds - ENTER_SECONDS - EXIT_SECONDS);

export class DuoScheduler {
  private config: DuoConfig | null = null;
  private lastVisitEnd: number;
  private pending = false;
  private visit: Visit | null = null;
  private readonly recent: string[] = [];
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: DuoSchedulerDeps) {
    this.lastVisitEnd = deps.now();
  }

  configure(config: DuoConfig): void {
    const wasOn = this.config?.settings.enabled === true;
    this.config = config;
    // Switched on: the first visit comes one full interval later.
    if (config.settings.enabled && !wasOn) this.lastVisitEnd = this.deps.now();
    if (!this.isEligible()) this.endVisit();
  }

  /** Whether a visit could happen at all with this configuration. */
  isEligible(): boolean {
    const config = this.config;
    if (!config) return false;
    const { settings } = config;
    return (
      settings.enabled &&
      settings.partnerCharacterId !== null &&
      settings.partnerCharacterId !== config.mainAvatarId &&
      config.partnerReady &&
      allowedSkits(settings, {
        mainAnimations: config.mainAnimations,
        partnerAnimations: config.partnerAnimations,
      }).length > 0
    );
  }

  /** False when no visit can happen or one is running; otherwise the next tick starts one. */
  requestVisitNow(): boolean {
    if (!this.isEligible() || this.visit) return false;
    this.pending = true;
    return true;
  }

  get hasPendingInvitation(): boolean {
    return this.pending;
  }

  /** Whether the next tick, unblocked, starts a visit. */
  isDue(): boolean {
    return this.visit === null && this.secondsUntilDue() === 0;
  }

  /** Seconds until a visit is due (0 when one is due or running; infinite when none can come). */
  secondsUntilDue(): number {
    if (!this.isEligible()) return Number.POSITIVE_INFINITY;
    if (this.visit || this.pending) return 0;
    const interval = this.config!.settings.intervalMinutes * 60_000;
    return Math.max(0, (this.lastVisitEnd + interval - this.deps.now()) / 1000);
  }

  /** The reason only labels the call site. */
  cancelVisit(_reason: string): void {
    this.pending = false;
    this.endVisit();
  }

  get isActive(): boolean {
    return this.visit !== null;
  }

  getState(): DuoVisitState | null {
    return this.visit?.state ?? null;
  }

  /** Ids of the skits played lately, newest last. */
  get recentSkits(): readonly string[] {
    return this.recent;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  tick(delta: number, context: DuoTickContext): DuoVisitState | null {
    if (!this.isEligible()) {
      this.endVisit();
      return null;
    }
    // An invitation waits for the character to be free again.
    if (context.blocked) {
      this.endVisit();
      return null;
    }
    const visit = this.visit;
    if (!visit) {
      const interval = this.config!.settings.intervalMinutes * 60_000;
      if (this.pending || this.deps.now() - this.lastVisitEnd >= interval) {
        this.pending = false;
        this.startVisit(context);
        this.notify();
      }
      return this.getState();
    }
    this.advance(visit, Math.max(0, delta), context);
    this.notify();
    return this.getState();
  }

  // --- a visit ---------------------------------------------------------------------------

  private startVisit(pair: PairGeometry): void {
    const config = this.config!;
    const { settings } = config;
    const skit = chooseSkit({
      allowChat: settings.allowChat,
      allowTeasing: settings.allowTeasing,
      allowFlyTogether: settings.allowFlyTogether,
      mainAnimations: config.mainAnimations,
      partnerAnimations: config.partnerAnimations,
      mainName: config.mainName,
      partnerName: config.partnerName,
      recent: this.recent,
      random: this.deps.random,
    });
    this.recent.push(skit.id);
    if (this.recent.length > RECENT_SKITS) this.recent.shift();
    const side = choosePartnerSide(pair);
    const spots = partnerSpots(side, pair);
    this.visit = {
      phase: "entering",
      phaseSeconds: 0,
      interactingSeconds: 0,
      budget: interactingBudget(settings.durationSeconds),
      beatIndex: 0,
      beatSeconds: 0,
      skit,
      side,
      state: {
        phase: "entering",
        skitId: skit.id,
        skitCategory: skit.category,
        partner: {
          position: { x: spots.outerX, y: spots.y },
          direction: facingMain(side),
          pose: this.travelPose(skit),
          opacity: 0,
        },
        mainPose: fallbackPose("idle", config.mainAnimations),
        mainDirection: side,
        bubbleText: null,
        speaker: "partner",
      },
    };
  }

  private travelPose(skit: Skit): string {
    const pose = skit.category === "fly-together" ? "fly" : "walk";
    return fallbackPose(pose, this.config!.partnerAnimations);
  }

  private advance(visit: Visit, delta: number, pair: PairGeometry): void {
    switch (visit.phase) {
      case "entering":
        return this.advanceEntering(visit, delta, pair);
      case "interacting":
        return this.advanceInteracting(visit, delta, pair);
      case "exiting":
        return this.advanceExiting(visit, delta, pair);
    }
  }

  private advanceEntering(visit: Visit, delta: number, pair: PairGeometry): void {
    visit.phaseSeconds += delta;
    if (visit.phaseSeconds >= ENTER_SECONDS) {
      visit.phase = "interacting";
      visit.phaseSeconds = 0;
      visit.beatIndex = 0;
      visit.beatSeconds = 0;
      this.advanceInteracting(visit, 0, pair);
      return;
    }
    const { meetingX, outerX, y } = partnerSpots(visit.side, pair);
    const f = Math.min(1, visit.phaseSeconds / ENTER_SECONDS);
    visit.state = {
      ...visit.state,
      phase: "entering",
      partner: {
        position: { x: outerX + (meetingX - outerX) * easeOut(f), y },
        direction: facingMain(visit.side),
        pose: this.travelPose(visit.skit),
        opacity: Math.min(1, visit.phaseSeconds / FADE_IN_SECONDS),
      },
      mainPose: fallbackPose("idle", this.config!.mainAnimations),
      mainDirection: visit.side,
      bubbleText: null,
      speaker: "partner",
    };
  }

  private advanceInteracting(visit: Visit, delta: number, pair: PairGeometry): void {
    visit.phaseSeconds += delta;
    visit.beatSeconds += delta;
    visit.interactingSeconds += delta;
    const beats = visit.skit.beats;
    while (
      visit.beatIndex < beats.length &&
      visit.beatSeconds >= beats[visit.beatIndex].durationSeconds
    ) {
      visit.beatSeconds -= beats[visit.beatIndex].durationSeconds;
      visit.beatIndex += 1;
    }
    if (visit.beatIndex >= beats.length || visit.interactingSeconds >= visit.budget) {
      visit.phase = "exiting";
      visit.phaseSeconds = 0;
      this.advanceExiting(visit, 0, pair);
      return;
    }
    const beat = beats[visit.beatIndex];
    const { meetingX, y } = partnerSpots(visit.side, pair);
    const s = Math.min(1, visit.beatSeconds / Math.max(0.1, beat.durationSeconds));
    let position: Point = { x: meetingX, y };
    if (beat.motion === "nudge") {
      const towardMain = visit.side === "right" ? -1 : 1;
      position = { x: clampX(meetingX + towardMain * NUDGE_PX * Math.sin(s * Math.PI), pair), y };
    } else if (beat.motion === "fly-arc") {
      position = {
        x: clampX(meetingX + FLY_ARC_WIDTH * Math.sin(2 * s * Math.PI), pair),
        y: clampY(y - FLY_ARC_HEIGHT * Math.sin(s * Math.PI), pair),
      };
    }
    visit.state = {
      ...visit.state,
      phase: "interacting",
      partner: {
        position,
        direction: facingMain(visit.side),
        pose: beat.partnerPose,
        opacity: 1,
      },
      mainPose: beat.mainPose,
      mainDirection: visit.side,
      bubbleText: beat.line,
      // A line both say is drawn from the partner.
      speaker: beat.speaker === "main" ? "main" : "partner",
    };
  }

  private advanceExiting(visit: Visit, delta: number, pair: PairGeometry): void {
    visit.phaseSeconds += delta;
    if (visit.phaseSeconds >= EXIT_SECONDS) {
      this.endVisit();
      return;
    }
    const { meetingX, outerX, y } = partnerSpots(visit.side, pair);
    const h = Math.min(1, visit.phaseSeconds / EXIT_SECONDS);
    const c = unit((visit.phaseSeconds - 0.25) / 0.75);
    const waving = h < 0.25;
    const toMain = facingMain(visit.side);
    const away: Direction = toMain === "left" ? "right" : "left";
    const config = this.config!;
    visit.state = {
      ...visit.state,
      phase: "exiting",
      partner: {
        position: { x: meetingX + (outerX - meetingX) * c, y },
        direction: waving ? toMain : away,
        pose: waving ? fallbackPose("wave", config.partnerAnimations) : this.travelPose(visit.skit),
        opacity: h <= 0.35 ? 1 : Math.max(0, (1 - h) / 0.65),
      },
      mainPose: fallbackPose("wave", config.mainAnimations),
      mainDirection: visit.side,
      bubbleText: null,
      speaker: visit.state.speaker,
    };
  }

  /** Back to waiting: the interval starts again now. */
  private endVisit(): void {
    if (!this.visit) return;
    this.visit = null;
    this.lastVisitEnd = this.deps.now();
    this.notify();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
