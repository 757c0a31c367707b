// The controller's share of living on several displays: travel across shared borders,
// the display modes, follow-me, roaming, layout changes and the remembered position.
import type { Display, DisplayManager } from "../../shared/displays/display-manager";
import { distanceSquaredToRect, rectContains, type Point, type Rect } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import type { SettingsRepository } from "../../shared/db/settings-repository";
import type { Settings } from "../../shared/settings/settings-model";
import type { AnimationPlayer } from "../engine/animation-player";
import type { Boundaries } from "../engine/boundaries";
import { handleDisplayChange } from "../engine/display-change";
import {
  carryOutMove,
  enforceDisplayMode,
  pinnedDisplayTarget,
  planMoveToDisplay,
  type DisplayMove,
} from "../engine/display-modes";
import { DisplayRoaming } from "../engine/display-roaming";
import { DisplayTopology, type LinkDirection } from "../engine/display-topology";
import { EdgeTravel, type TravelCallbacks } from "../engine/edge-travel";
import { FollowMeWatcher } from "../engine/follow-me";
import type { IntervalTimer } from "../engine/layout-watcher";
import type { Movement } from "../engine/movement";
import { oneShotTimer, PositionStore, restoreSavedPosition } from "../engine/position-store";

export interface DisplayControlDeps {
  readonly displays: DisplayManager;
  readonly boundaries: Boundaries;
  readonly movement: Movement;
  readonly player: AnimationPlayer;
  readonly random: () => number;
  readonly timer: IntervalTimer;
  /** Stops autonomous behaviour before the character is moved elsewhere. */
  readonly interruptBehaviour: () => void;
  readonly moveLog: PageLogger;
  readonly displayLog: PageLogger;
  readonly dbLog: PageLogger;
}

export class DisplayControl {
  private topology: DisplayTopology;
  private travel: EdgeTravel;
  private readonly followMe: FollowMeWatcher;
  private readonly roaming: DisplayRoaming;
  private positions: PositionStore | null = null;
  private mode: Settings["display"]["mode"] = "primary";
  private pinnedId: string | null = null;
  private allowTransitions = true;
  private roamMode: Settings["behavior"]["roamMode"] = "always";
  private readonly callbacks: TravelCallbacks = {
    onEnterDisplay: (display) => this.enterDisplay(display),
    onComplete: () => undefined,
  };

  constructor(
    private readonly deps: DisplayControlDeps,
    private current: Display,
  ) {
    this.topology = new DisplayTopology(deps.displays.all);
    this.travel = this.makeTravel();
    this.followMe = new FollowMeWatcher((p) => deps.displays.displayContaining(p), deps.displayLog);
    this.roaming = new DisplayRoaming(deps.random);
  }

  get currentDisplay(): Display {
    return this.current;
  }
  get isTravelling(): boolean {
    return this.travel.isActive;
  }

  private makeTravel(): EdgeTravel {
    const { movement, player, boundaries, moveLog } = this.deps;
    return new EdgeTravel({
      topology: this.topology,
      movement,
      player,
      size: () => boundaries.companionSize,
      log: moveLog,
    });
  }

  private enterDisplay(display: Display): void {
    this.current = display;
    this.deps.boundaries.setBounds(display.workArea);
    this.deps.displayLog.info(`Companion is now on "${display.name}"`);
  }

  private carryOut(move: DisplayMove): void {
    carryOutMove(
      move,
      {
        enterDisplay: (d) => this.enterDisplay(d),
        placeAtSafePosition: () =>
          this.deps.movement.setPosition(this.deps.boundaries.safePosition(), "idle"),
        interruptBehaviour: this.deps.interruptBehaviour,
        beginTravel: (direction: LinkDirection, target: Display) =>
          this.travel.begin(this.current.id, direction, this.callbacks, { toId: target.id }),
      },
      this.deps.displayLog,
    );
  }

  /**
   * Where a character out of sight comes in for a reminder: the display under `cursor`
   * when one is given and known, else the display its mode pins it to; null: where it is.
   */
  reminderDisplay(cursor: Point | null): Display | null {
    const displays = this.deps.displays;
    if (cursor) {
      const under = displays.displayContaining(cursor);
      if (under) return under;
    }
    return pinnedDisplayTarget(this.mode, this.pinnedId, displays.all);
  }

  /** Puts the character's bounds on `target` at once (it is out of sight: nobody sees a walk). */
  placeOn(target: Display): void {
    if (target.id !== this.current.id) this.enterDisplay(target);
  }

  /** Moves the character onto `target`: walking over when allowed, otherwise placed. */
  moveToDisplay(target: Display): void {
    this.carryOut(
      planMoveToDisplay(target, this.current, this.topology, {
        allowTransitions: this.allowTransitions,
        roamMode: this.roamMode,
      }),
    );
  }

  private enforceMode(): void {
    this.carryOut(
      enforceDisplayMode({
        mode: this.mode,
        pinnedId: this.pinnedId,
        current: this.current,
        topology: this.topology,
        allowTransitions: this.allowTransitions,
        roamMode: this.roamMode,
      }),
    );
  }

  applySettings(settings: Settings, roamChanged: boolean): void {
    this.roamMode = settings.behavior.roamMode;
    if (roamChanged) this.travel.cancel();
    this.allowTransitions = settings.display.allowMonitorTransitions;
    if (settings.display.mode !== this.mode) {
      this.followMe.reset();
      this.roaming.reset();
    }
    this.mode = settings.display.mode;
    this.pinnedId = settings.display.specificDisplayId;
    this.enforceMode();
  }

  /** Opens the position store and puts the character back where it was last left. */
  async restore(repository: SettingsRepository, rememberPosition: boolean): Promise<void> {
    this.positions = new PositionStore(repository, oneShotTimer(this.deps.timer), this.deps.dbLog);
    const decision = await restoreSavedPosition({
      rememberPosition,
      repository,
      displays: this.deps.displays.all,
      size: this.deps.boundaries.companionSize,
      log: this.deps.displayLog,
    });
    if (decision.kind !== "restore") return;
    this.enterDisplay(decision.display);
    this.deps.movement.setPosition(decision.position, "idle");
    this.deps.displayLog.info(`Restored position on "${decision.display.name}"`);
    // A saved spot may lie on a display the mode no longer allows.
    this.enforceMode();
  }

  /** The edge-travel step of the tick. */
  updateTravel(delta: number): void {
    this.travel.update(delta);
  }

  /** Follow-me and roaming, in free mode. */
  updateFree(
    delta: number,
    cursor: Point | null,
    options: { roam: boolean; dragging: boolean },
  ): void {
    if (this.mode === "follow-me" && !options.dragging) {
      const target = this.followMe.update(delta, cursor, this.current);
      if (target) this.moveToDisplay(target);
    }
    if (!options.roam) return;
    const link = this.roaming.update(delta, {
      enabled: this.mode === "roam" && this.allowTransitions && this.deps.displays.all.length >= 2,
      movementMode: this.deps.movement.getSnapshot().mode,
      links: this.topology.linksFrom(this.current.id),
    });
    if (link) {
      this.deps.interruptBehaviour();
      this.travel.begin(this.current.id, link.direction, this.callbacks);
    }
  }

  /** Seconds until follow-me or roaming, as `updateFree` runs them, next has a decision to make. */
  secondsToNextCheck(options: { roam: boolean; dragging: boolean }): number {
    let due = Number.POSITIVE_INFINITY;
    if (this.mode === "follow-me" && !options.dragging) due = this.followMe.secondsToFollow();
    const roaming =
      options.roam &&
      this.mode === "roam" &&
      this.allowTransitions &&
      this.deps.displays.all.length >= 2;
    if (roaming) due = Math.min(due, this.roaming.secondsToNextCheck());
    return due;
  }

  /** Remembers where an idle character stands (written a while after it settles). */
  recordPosition(position: Point): void {
    void this.positions?.record(this.current.id, position);
  }

  /** A dropped character belongs to the display its box now mostly lies on. */
  adoptDisplayAt(position: Point): void {
    const size = this.deps.boundaries.companionSize;
    const centre = { x: position.x + size.width / 2, y: position.y + size.height / 2 };
    const display = this.deps.displays.displayContaining(centre);
    if (display && display.id !== this.current.id) this.enterDisplay(display);
  }

  /**
   * Someone else moved the window so that the character, drawn at `drawn`, is on no work
   * area: it comes back onto the nearest one, on its floor. True when it was moved.
   */
  bringBackOnScreen(drawn: Rect): boolean {
    const { displays, boundaries, movement } = this.deps;
    const centre = { x: drawn.x + drawn.width / 2, y: drawn.y + drawn.height / 2 };
    if (displays.all.some((d) => rectContains(d.workArea, centre))) return false;
    const distance = (d: Display) => distanceSquaredToRect(d.workArea, centre);
    const target = displays.all.reduce(
      (best, d) => (distance(d) < distance(best) ? d : best),
      this.current,
    );
    this.travel.cancel();
    this.deps.interruptBehaviour();
    this.enterDisplay(target);
    movement.setPosition({ x: drawn.x, y: boundaries.groundY }, "idle");
    this.deps.displayLog.warn(`The window was moved off-screen; back on "${target.name}"`, centre);
    // The nearest display may be one the display mode does not allow.
    this.enforceMode();
    return true;
  }

  cancelTravel(): void {
    this.travel.cancel();
  }

  /** The display list changed: rebuild the links and stay on a display that exists. */
  handleLayoutChange(): void {
    const { displays, movement, boundaries } = this.deps;
    const decision = handleDisplayChange({
      displays: displays.all,
      current: this.current,
      position: movement.getSnapshot().position,
      size: boundaries.companionSize,
      log: this.deps.displayLog,
    });
    this.travel.cancel();
    this.topology = new DisplayTopology(displays.all);
    this.travel = this.makeTravel();
    if (decision.kind === "none") return;
    this.enterDisplay(decision.display);
    this.enforceMode();
    movement.revalidate();
    if (!boundaries.isWithin(movement.getSnapshot().position)) {
      movement.setPosition(boundaries.safePosition(), "idle");
    }
  }

  async dispose(): Promise<void> {
    this.travel.cancel();
    await this.positions?.dispose();
  }
}
