// The companion page's main object: holds the character's state, applies the settings
// and runs the engine once per frame-clock tick in a fixed order. Its shares are built
// around it by `controller-wiring.ts` and reach it through the hosts in `hosts/`.
import type { LoadedCharacter } from "../../shared/characters/load-character";
import type { Display } from "../../shared/displays/display-manager";
import type { Point, Rect } from "../../shared/geometry";
import type { PageLogger } from "../../shared/logger";
import { isPoseId } from "../../shared/poses";
import type { Settings, SettingsPatch } from "../../shared/settings/settings-model";
import type { EntranceEffect } from "../engine/away/edge-geometry";
import { Priority, type AnimationPlayer } from "../engine/animation-player";
import type { Direction, Movement } from "../engine/movement";
import { bubbleBox } from "../engine/overlay-geometry";
import { EMPTY_HITBOX, hitboxOnScreen } from "../engine/pointer-interaction";
import {
  characterRect,
  layoutSingle,
  sameLayout,
  windowOrigin,
  type CompanionLayout,
} from "../engine/window-layout";
import type { DuoVisitState } from "../duo/duo-scheduler";
import type { PartnerVisits } from "../duo/partner-visits";
import type { AwayPoll } from "../reminders/natural-breaks";
import type { ReminderController } from "../reminders/reminder-controller";
import type { ReminderSteering } from "../reminders/reminder-steering";
import type { SoundPlayer } from "../reminders/sound-player";
import type { ActivityControl } from "./activity-control";
import { holdChangeDue, syncAwayHolds, toggleStepOut } from "./away-requests";
import type { AwayStages } from "./away-stages";
import type { CharacterReactions } from "./character-reactions";
import type { ControllerParts } from "./controller-parts";
import { wakingTimer, type ControllerDeps } from "./controller-deps";
import { wireController } from "./controller-wiring";
import type { DisplayControl } from "./display-control";
import { frameLayout, sameFrameKey, type FrameKey } from "./frame-key";
import type { DesktopQuietControl } from "./desktop-quiet-control";
import type { FullscreenControl } from "./fullscreen-control";
import type { HandoverControl } from "./handover-control";
import type { ModeName } from "./modes/controller-mode";
import { OUT_OF_SIGHT_MODES, type ModeLadder } from "./modes/mode-ladder";
import type { PartnerVisitMode } from "./modes/partner-visit-mode";
import { MOVEMENT_STEP_SECONDS } from "./modes/step";
import { announceUpdate, listenToPage } from "./page-events";
import type { PointerControl } from "./pointer-control";
import type { SavedState } from "./saved-state";
import {
  adoptAvatar,
  applySettings,
  initialSettings,
  restoreChosenAvatar,
  speedsFor,
  type AppliedSettings,
} from "./settings-application";
import type { TrayActions } from "./tray-actions";
import type { ViewState } from "./view-state";
import { shownVisit, ViewPublisher } from "./view-publisher";
import type { WindowVisibility } from "./window-visibility";

export const SLEEP_IDLE_SECONDS = 600;
export { MOVEMENT_STEP_SECONDS } from "./modes/step";
export {
  DUO_INVITE_EVENT,
  STEP_OUT_EVENT,
  SYSTEM_RESUMED_EVENT,
  WINDOW_MOVED_EVENT,
} from "./page-events";
export { TRAY_ACTIONS } from "./tray-actions";
export type { ViewState } from "./view-state";
export type { ControllerParts } from "./controller-parts";
const POSITION_LOG_PERIOD = 1;

export class CompanionController {
  readonly player: AnimationPlayer;
  readonly movement: Movement;
  private readonly deps: ControllerDeps;
  private readonly log: PageLogger;
  private readonly moveLog: PageLogger;
  private readonly stateLog: PageLogger;

  /** What the controller keeps of the settings in force. */
  private readonly applied: AppliedSettings;
  private readonly saved: SavedState;
  private settingsReady = false;
  private disposed = false;
  private wasFalling = false;
  private positionLogClock = 0;

  private layout: CompanionLayout;
  private readonly unsubscribers: Array<() => void> = [];
  private lastFrame: FrameKey | null = null;
  /** Where the window was last put, so hit tests match what is drawn. */
  private origin: Point = { x: 0, y: 0 };

  // The shares, built by `wireController` (see `ControllerPieces`).
  readonly displayControl: DisplayControl;
  readonly pointer: PointerControl;
  readonly sound: SoundPlayer;
  readonly reminders: ReminderController;
  private readonly awayPoll: AwayPoll;
  readonly steering: ReminderSteering;
  readonly activity: ActivityControl;
  readonly away: AwayStages;
  readonly handover: HandoverControl;
  readonly fullscreen: FullscreenControl;
  readonly desktopQuiet: DesktopQuietControl;
  readonly duo: PartnerVisits;
  readonly partnerVisit: PartnerVisitMode;
  private readonly ladder: ModeLadder;
  private readonly views: ViewPublisher;
  readonly visibility: WindowVisibility;
  readonly tray: TrayActions;
  readonly reactions: CharacterReactions;

  constructor(private readonly parts: ControllerParts) {
    // Whatever a timer does happens between ticks, so each one wakes the clock.
    const clock = parts.deps.clock;
    this.deps = { ...parts.deps, timer: wakingTimer(parts.deps.timer, () => clock.wake()) };
    this.player = parts.player;
    this.movement = parts.movement;
    this.applied = initialSettings(parts.avatarId);
    this.log = this.deps.logger("APP");
    this.moveLog = this.deps.logger("MOVE");
    this.stateLog = this.deps.logger("STATE");
    parts.behaviour.setAvailableSlots(parts.player.getAvailableNames());
    const snapshot = parts.movement.getSnapshot();
    this.layout = layoutSingle(
      parts.boundaries.companionSize,
      snapshot.position,
      parts.boundaries.currentBounds,
      false,
    );
    const pieces = wireController(this, parts, this.deps);
    this.displayControl = pieces.displayControl;
    this.pointer = pieces.pointer;
    this.sound = pieces.sound;
    this.reminders = pieces.reminders;
    this.awayPoll = pieces.awayPoll;
    this.steering = pieces.steering;
    this.activity = pieces.activity;
    this.away = pieces.away;
    this.handover = pieces.handover;
    this.fullscreen = pieces.fullscreen;
    this.desktopQuiet = pieces.desktopQuiet;
    this.duo = pieces.duo;
    this.partnerVisit = pieces.partnerVisit;
    this.ladder = pieces.ladder;
    this.visibility = pieces.window;
    this.tray = pieces.tray;
    // Made last: the first view state reads the shares.
    this.views = new ViewPublisher(this, parts, pieces.painter);
    this.saved = pieces.saved;
    this.reactions = pieces.reactions;
    parts.avatars.onSwapped((loaded) =>
      adoptAvatar(this, parts, this.applied, loaded.character, loaded.clips),
    );
  }

  // --- what the view and the start-up code use ------------------------------------------

  get loadedCharacter(): LoadedCharacter {
    return this.parts.character;
  }
  get isSleeping(): boolean {
    return this.reactions.isSleeping;
  }
  get isSettingsReady(): boolean {
    return this.settingsReady;
  }
  get currentSettings(): Settings {
    return this.applied.settings;
  }
  getLayout(): CompanionLayout {
    return this.layout;
  }
  getSourceFacing = (clipName: string): Direction =>
    isPoseId(clipName) ? "right" : this.parts.character.manifest.facing;
  isDebug(): boolean {
    return this.applied.debug;
  }
  getViewState = (): ViewState => this.views.current;
  subscribeView = (listener: () => void): (() => void) => this.views.subscribe(listener);

  // --- what its shares read (see the hosts) ----------------------------------------------

  get roamMode(): Settings["behavior"]["roamMode"] {
    return this.applied.roamMode;
  }
  /** Wandering, poses on their own and display roaming are allowed. */
  get isAutonomous(): boolean {
    return this.applied.autonomous;
  }
  get isSleepEnabled(): boolean {
    return this.applied.sleepEnabled;
  }
  get isDisposed(): boolean {
    return this.disposed;
  }
  /** The avatar the user chose (a visitor may be loaded in its place). */
  get chosenAvatar(): string {
    return this.applied.chosenAvatarId;
  }

  // --- life cycle ------------------------------------------------------------------------

  start(): void {
    const { deps, parts } = this;
    this.unsubscribers.push(
      deps.clock.subscribe(
        (delta) => this.update(delta),
        () => this.nextDue(),
      ),
    );
    this.unsubscribers.push(parts.player.subscribe(() => this.paintCharacters()));
    parts.layoutWatcher.start();
    this.pointer.start();
    this.activity.start();
    this.fullscreen.start();
    this.awayPoll.start();
    void this.loadSavedState();
    void announceUpdate(deps.bridge, this.log);
    this.unsubscribers.push(...listenToPage(this, { ...deps, log: this.log }));
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    this.parts.layoutWatcher.stop();
    this.pointer.stop();
    this.activity.stop();
    this.fullscreen.stop();
    this.desktopQuiet.stop();
    this.awayPoll.stop();
    this.steering.dispose();
    this.saved.dispose();
    this.reminders.stop();
    this.sound.dispose();
    void this.displayControl.dispose();
    this.partnerVisit.cancel("dispose");
    this.duo.dispose();
    this.views.clear();
  }

  /** Keeps a subscription until the controller is disposed. */
  keep(unsubscribe: () => void): void {
    this.unsubscribers.push(unsubscribe);
  }

  private async loadSavedState(): Promise<void> {
    if (!(await this.saved.load())) return;
    this.settingsReady = true;
    this.steering.markReady();
    this.publishView();
    this.syncOutOfSight();
    this.deps.clock.wake();
  }

  /** Saves a change of the settings (the store tells every page, this one included). */
  updateSettings(patch: SettingsPatch): void {
    this.saved.update(patch);
  }

  setRemindersPaused(paused: boolean): void {
    this.reminders.setPaused(paused);
  }
  get areRemindersPaused(): boolean {
    return this.reminders.isPaused();
  }

  // --- the window and the pointer --------------------------------------------------------

  /** Maps or unmaps the window as the character comes into or goes out of sight. */
  syncOutOfSight(): void {
    this.visibility.syncOutOfSight();
  }

  characterPosition = (): Point => this.movement.getSnapshot().position;

  get interaction() {
    return this.pointer.interaction;
  }

  /** Walking in or out of sight, or visiting from an edge, the character cannot be caught. */
  takesPointer(): boolean {
    return this.settingsReady && !this.isHiddenAtEdge() && !this.away.cycle.isTransitioning;
  }

  /** The hitbox on screen where the character is drawn, or nothing to hit. */
  screenHitbox(): Rect {
    if (!this.takesPointer()) return EMPTY_HITBOX;
    const rect = characterRect(this.layout, this.origin, this.parts.boundaries.companionSize);
    return hitboxOnScreen(rect, this.parts.character.manifest.hitbox);
  }

  /** The bubble's area on screen while it has buttons, or nothing to hit. */
  screenButtons(): Rect {
    if (!this.isAvatarVisible || this.reminders.getBubbleActions().length === 0) {
      return EMPTY_HITBOX;
    }
    const box = this.layout.kind === "single" ? bubbleBox(this.layout) : null;
    if (!box) return EMPTY_HITBOX;
    return {
      x: this.origin.x + box.left,
      y: this.origin.y + box.top,
      width: box.width,
      height: box.height,
    };
  }

  isDragged(): boolean {
    return this.pointer.isDragging || this.movement.getSnapshot().mode === "held";
  }

  setFalling(falling: boolean): void {
    this.wasFalling = falling;
  }

  // --- away ------------------------------------------------------------------------------

  /** The character is hidden at an edge: between reminders, or stepped out. */
  isHiddenAtEdge(): boolean {
    return this.applied.roamMode === "reminders-only" || this.away.cycle.currentStage === "away";
  }

  /** Whether the character is drawn: not while hidden at an edge, unless a visit shows it. */
  get isAvatarVisible(): boolean {
    return this.settingsReady && (!this.isHiddenAtEdge() || this.away.isVisitShowing);
  }

  /** The shift and tilt of a character on its way in or out of sight, or none. */
  get entrance(): EntranceEffect | null {
    return this.views.entrance();
  }

  /** "Step out" from the tray or the settings page (see `toggleStepOut` in away-requests). */
  toggleStepOut(): void {
    const went = toggleStepOut(this);
    if (went === null) return;
    this.stateLog.info(went === "out" ? "Stepping out" : "Coming back");
    this.deps.clock.wake();
  }

  /**
   * Keeps the character away while `reason` holds (an activity rule, a fullscreen window):
   * it walks off as soon as nothing else owns it, and comes back once no reason is left
   * (unless a step-out is still running).
   */
  holdAway(reason: string): void {
    this.away.holdAway(reason);
    this.deps.clock.wake();
  }

  releaseAway(reason: string): void {
    this.away.releaseAway(reason);
    this.deps.clock.wake();
  }

  randomSide(): "left" | "right" {
    return this.deps.random() < 0.5 ? "left" : "right";
  }

  /** A stage moved the character or changed how it is drawn. */
  stageChanged(): void {
    this.publishView();
    this.pointer.recheckHitbox();
  }

  /** After a visit or a performance, the avatar the user chose comes back. */
  restoreChosenAvatar(): void {
    restoreChosenAvatar(this.applied, this.parts.avatars);
  }

  /** A handover ended or was aborted: a swap that waited for the performance is done now. */
  endHandover(): void {
    if (this.applied.swapAfterReminder) this.restoreChosenAvatar();
  }

  // --- displays --------------------------------------------------------------------------

  /** The display list changed. */
  handleDisplayChange(): void {
    this.displayControl.handleLayoutChange();
    this.deps.clock.wake();
  }

  get currentDisplay(): Display {
    return this.displayControl.currentDisplay;
  }

  /**
   * The core saw the window somewhere it was not put. The real position decides: a
   * character left on no work area is brought back at once (an off-screen page may get no
   * frame ticks), anything else waits for the next frame to put the window back.
   */
  async recheckWindowPosition(): Promise<void> {
    let real: Point;
    try {
      real = this.parts.displays.physicalToLogical(await this.deps.bridge.window.outerPosition());
    } catch (error) {
      this.log.warn("Could not read where the window was moved", error);
      return;
    }
    if (this.disposed || !this.settingsReady) return;
    this.parts.positioner.forget();
    this.lastFrame = null;
    const drawn = characterRect(this.layout, real, this.parts.boundaries.companionSize);
    if (this.displayControl.bringBackOnScreen(drawn)) this.applyFrame();
    this.deps.clock.wake();
  }

  // --- reactions and sleep (see `CharacterReactions`) -------------------------------------

  playReaction(animation: string): void {
    this.reactions.playReaction(animation);
  }
  startPose(id: string): boolean {
    return this.reactions.startPose(id);
  }
  wakeUp(): void {
    this.reactions.wakeUp();
  }

  // --- the tick --------------------------------------------------------------------------

  /** Anything moving is stepped at a steady rate; a character at rest sleeps between changes. */
  private isMoving(): boolean {
    const mode = this.movement.getSnapshot().mode;
    return (
      mode !== "idle" ||
      this.displayControl.isTravelling ||
      this.pointer.isDragging ||
      this.parts.behaviour.isActivePoseApproaching ||
      this.duo.isActive
    );
  }

  /**
   * Seconds until the next tick is needed: the next movement step while anything moves,
   * else the earliest of the next frame, the reminder performance's next stage and what
   * the current mode waits for next (free behaviour: its next decision, the moment the
   * user counts as away, the display checks). Outside events (cursor, core events,
   * timers, settings) wake the clock meanwhile.
   */
  nextDue(): number {
    if (!this.settingsReady || this.disposed) return Number.POSITIVE_INFINITY;
    if (holdChangeDue(this)) return 0;
    if (this.isMoving()) return MOVEMENT_STEP_SECONDS;
    // Held for a fullscreen window or the desktop's quiet, a waiting reminder needs no
    // ticks: the hold's end wakes the clock.
    const reminderDue =
      this.holdsReminders() && !this.reminders.isPerforming()
        ? Number.POSITIVE_INFINITY
        : this.reminders.secondsToNextChange();
    let due = Math.min(
      reminderDue,
      // The next partner visit comes on the wall clock, whichever mode waits now.
      this.partnerVisit.secondsUntilDue(),
    );
    // A character nobody sees needs no new frames.
    if (this.isAvatarVisible) due = Math.min(due, this.player.secondsToNextChange());
    return Math.min(due, this.ladder.current().nextDue?.() ?? Number.POSITIVE_INFINITY);
  }

  /** The mode that owns the character now. */
  get currentMode(): ModeName {
    return this.ladder.current().name;
  }

  update(delta: number): void {
    if (!this.settingsReady || this.disposed) return;
    syncAwayHolds(this);
    this.reminders.setHeld(this.holdsReminders());

    const outOfSight = this.ladder.current();
    if (OUT_OF_SIGHT_MODES.has(outOfSight.name)) {
      // These run the reminder delivery and the player themselves.
      this.partnerVisit.endForMode(outOfSight.name);
      outOfSight.update(delta);
      this.applyFrame();
      this.syncOutOfSight();
      return;
    }
    // The reminder delivery may start a performance from the queue, which changes the mode.
    this.reminders.update(delta);
    const mode = this.ladder.current();
    this.partnerVisit.endForMode(mode.name);
    mode.update(delta);

    this.movement.update(delta);
    this.player.update(delta);
    this.applyFrame();
    // The partner's frame, place and fading change without the main character moving.
    if (this.duo.isActive) this.paintCharacters();
    const snapshot = this.movement.getSnapshot();
    if (snapshot.mode === "idle") this.displayControl.recordPosition(snapshot.position);
    this.logPosition(delta);
    this.syncOutOfSight();
  }

  private applyFrame(): void {
    const { parts } = this;
    const snapshot = this.movement.getSnapshot();
    const workArea = parts.boundaries.currentBounds;
    const size = parts.boundaries.companionSize;
    const visit = shownVisit(this);
    const key: FrameKey = {
      snapshot,
      visit,
      // The reminder's bubble; a visit's lines go with the duo layout.
      bubble: this.reminders.getBubbleText() !== null,
      bubbleActions: this.reminders.getBubbleActions().length > 0,
      pose: parts.behaviour.activePoseId,
      approaching: parts.behaviour.isActivePoseApproaching,
      workArea,
      size,
    };
    if (!sameFrameKey(this.lastFrame, key)) {
      this.lastFrame = key;
      const layout = frameLayout(key, visit, (main) => this.duo.partnerSize(main));
      if (!sameLayout(layout, this.layout)) this.layout = layout;
      this.origin = windowOrigin(this.layout, snapshot.position, workArea);
      parts.positioner.apply({ origin: this.origin, size: this.layout.windowSize });
      this.publishView();
      this.pointer.recheckHitbox();
    }

    const falling = snapshot.mode === "falling";
    if (falling) this.wasFalling = true;
    else if (this.displayControl.isTravelling) {
      // Travel plays its own landing.
      this.wasFalling = false;
    } else if (this.wasFalling && snapshot.grounded && snapshot.mode !== "held") {
      this.wasFalling = false;
      this.player.play("land", {
        priority: Priority.REACTION,
        force: true,
        onFinish: () => this.player.play("idle", { priority: Priority.AMBIENT, force: true }),
      });
    }
  }

  private logPosition(delta: number): void {
    const snapshot = this.movement.getSnapshot();
    if (snapshot.mode === "idle") {
      this.positionLogClock = 0;
      return;
    }
    this.positionLogClock += delta;
    if (this.positionLogClock < POSITION_LOG_PERIOD) return;
    this.positionLogClock = 0;
    const { x, y } = snapshot.position;
    this.moveLog.debug(
      `${snapshot.mode} ${snapshot.direction} at (${Math.round(x)}, ${Math.round(y)})`,
    );
  }

  // --- the view --------------------------------------------------------------------------

  getDuoState(): DuoVisitState | null {
    return this.duo.getState();
  }
  getPartnerCharacter(): LoadedCharacter | null {
    return this.duo.partnerCharacter;
  }

  /**
   * "Invite partner now" from the settings page: wakes the character and asks for a visit,
   * which waits for the partner if it is still loading. Not while only reminders show.
   */
  invitePartner(): void {
    if (this.applied.roamMode === "reminders-only" || this.disposed) return;
    const { duo } = this.applied.settings;
    if (!duo.enabled || duo.partnerCharacterId === null) return;
    if (duo.partnerCharacterId === this.applied.chosenAvatarId) return;
    this.parts.idle.markActive();
    this.wakeUp();
    const stage = this.away.cycle.currentStage;
    if (stage === "away" || stage === "exit" || stage === "hide") this.away.returnNow();
    if (!this.duo.invite()) this.log.info("The partner cannot visit now");
  }

  /** The partner was loaded or let go. */
  partnerChanged(): void {
    this.publishView();
    this.deps.clock.wake();
  }

  /** Publishes a new view state only when something the view draws changed. */
  publishView(): void {
    this.views.publish();
  }

  private paintCharacters(): void {
    this.views.paint();
  }

  // --- settings --------------------------------------------------------------------------

  applySettings(settings: Settings): void {
    applySettings(this, this.parts, this.applied, settings);
    this.desktopQuiet.apply(settings);
  }

  /** Reminders and alarms wait: a fullscreen window in front, Do Not Disturb or a call. */
  holdsReminders(): boolean {
    return this.fullscreen.holdsReminders() || this.desktopQuiet.holdsReminders();
  }

  /** Walking and running speeds of the loaded avatar under the settings in force. */
  speeds() {
    return speedsFor(this.parts.character.manifest, this.applied);
  }
}
