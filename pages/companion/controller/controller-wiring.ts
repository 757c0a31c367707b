// Builds the controller's shares around it: displays, pointer, sound, reminder delivery and
// its steering, the activity watcher, the ways out of sight, the handover, the fullscreen
// watch, partner visits, the mode ladder, the window's visibility and the tray. Each share
// answers to the controller through its host (`hosts/`), read lazily, so the order here
// only matters for what a share is handed when it is made.
import { AnimationPlayer } from "../engine/animation-player";
import { PartnerVisits } from "../duo/partner-visits";
import { AwayPoll } from "../reminders/natural-breaks";
import { ReminderController } from "../reminders/reminder-controller";
import { ReminderSteering } from "../reminders/reminder-steering";
import { SoundPlayer } from "../reminders/sound-player";
import { ActivityControl } from "./activity-control";
import { AwayStages } from "./away-stages";
import { CharacterPainter } from "./character-painter";
import { CharacterReactions } from "./character-reactions";
import type { CompanionController } from "./companion-controller";
import type { ControllerParts } from "./controller-parts";
import type { ControllerDeps } from "./controller-deps";
import { DisplayControl } from "./display-control";
import { DesktopQuietControl } from "./desktop-quiet-control";
import { FullscreenControl } from "./fullscreen-control";
import { HandoverControl } from "./handover-control";
import { activityHost } from "./hosts/activity-host";
import { awayHost } from "./hosts/away-host";
import { handoverHost } from "./hosts/handover-host";
import { pointerHost } from "./hosts/pointer-host";
import { reminderHost } from "./hosts/reminder-host";
import type { ModeContext } from "./modes/controller-mode";
import { buildModeLadder, type ModeLadder } from "./modes/mode-ladder";
import { PartnerVisitMode } from "./modes/partner-visit-mode";
import { PointerControl } from "./pointer-control";
import { SavedState } from "./saved-state";
import { TrayActions } from "./tray-actions";
import { WindowVisibility } from "./window-visibility";

export interface ControllerPieces {
  readonly displayControl: DisplayControl;
  readonly pointer: PointerControl;
  readonly sound: SoundPlayer;
  readonly reminders: ReminderController;
  /** Tells reminder delivery when the user leaves the computer and comes back. */
  readonly awayPoll: AwayPoll;
  /** Pause, working hours, snooze and the command line's requests. */
  readonly steering: ReminderSteering;
  /** Reactions to the pointer and activity poses, and sleep. */
  readonly reactions: CharacterReactions;
  /** The settings store and the stored schedules. */
  readonly saved: SavedState;
  /** Sends the core what to draw; the controller's view publisher drives it. */
  readonly painter: CharacterPainter;
  readonly activity: ActivityControl;
  /** Stepping out, holds and reminder visits from an edge. */
  readonly away: AwayStages;
  readonly handover: HandoverControl;
  /** Steps the character aside while a fullscreen window covers its display. */
  readonly fullscreen: FullscreenControl;
  /** Holds reminders while the desktop's Do Not Disturb is on or a call is under way. */
  readonly desktopQuiet: DesktopQuietControl;
  readonly duo: PartnerVisits;
  readonly partnerVisit: PartnerVisitMode;
  readonly ladder: ModeLadder;
  readonly window: WindowVisibility;
  readonly tray: TrayActions;
}

/**
 * `deps` are the controller's: their timer wakes the clock after each callback. The
 * activity watcher keeps the plain timer of `parts.deps`.
 */
export function wireController(
  c: CompanionController,
  parts: ControllerParts,
  deps: ControllerDeps,
): ControllerPieces {
  const log = deps.logger("APP");
  const displayControl = new DisplayControl(
    {
      displays: parts.displays,
      boundaries: parts.boundaries,
      movement: parts.movement,
      player: parts.player,
      random: deps.random,
      timer: deps.timer,
      interruptBehaviour: () => parts.behaviour.interrupt(),
      moveLog: deps.logger("MOVE"),
      displayLog: deps.logger("DISPLAY"),
      dbLog: deps.logger("DB"),
    },
    parts.currentDisplay,
  );
  const pointer = new PointerControl(pointerHost(c, parts), deps, log);
  const sound = new SoundPlayer(deps.sound, log);
  const reminders = new ReminderController(reminderHost(c, parts), sound, {
    now: deps.now,
    monotonic: deps.monotonic,
    timer: deps.timer,
    log: deps.logger("REMINDER"),
    // Without a resume notice from the core, a wall-clock jump ahead is the sign.
    onJumpAhead: () => c.reactions.catchUpAfterSleep(false),
  });
  reminders.subscribeBubble(() => c.publishView());
  const awayPoll = new AwayPoll({
    read: parts.inputIdle,
    timer: deps.timer,
    now: deps.now,
    log: deps.logger("REMINDER"),
    onChange: (change) =>
      change.kind === "left"
        ? reminders.userLeft(change.since)
        : reminders.userReturned(change.at, change.awayMs),
  });
  const painter = new CharacterPainter(parts.deps.bridge, log);
  const reactions = new CharacterReactions({
    player: parts.player,
    behaviour: parts.behaviour,
    idle: parts.idle,
    reminders,
    clock: deps.clock,
    roamMode: () => c.roamMode,
    isTravelling: () => displayControl.isTravelling,
    isDisposed: () => c.isDisposed,
    log: deps.logger("STATE"),
  });
  const steering = new ReminderSteering({
    reminders,
    bridge: parts.deps.bridge,
    now: deps.now,
    log: deps.logger("REMINDER"),
    save: (patch) => c.updateSettings(patch),
  });
  const activity = new ActivityControl(activityHost(c, parts), parts.deps);
  const away = new AwayStages(awayHost(c, parts));
  const handover = new HandoverControl(handoverHost(c, parts), deps.logger("REMINDER"));
  const fullscreen = new FullscreenControl(
    {
      holdAway: (reason) => c.holdAway(reason),
      releaseAway: (reason) => c.releaseAway(reason),
      settings: () => (c.isSettingsReady ? c.currentSettings : null),
    },
    { bridge: parts.deps.bridge, log: deps.logger("DISPLAY") },
  );
  const desktopQuiet = new DesktopQuietControl({
    bridge: parts.deps.bridge,
    log: deps.logger("REMINDER"),
    onChange: () => deps.clock.wake(),
  });
  const duo = new PartnerVisits({
    now: deps.now,
    random: deps.random,
    log,
    settings: () => c.currentSettings,
    main: () => ({
      chosenAvatarId: c.chosenAvatar,
      loadedAvatarId: parts.avatars.loadedAvatarId,
      name: c.loadedCharacter.manifest.name,
      animations: parts.player.getAvailableNames(),
    }),
    loadPartner: parts.loadPartner,
    makePlayer: (clips) => new AnimationPlayer(clips, deps.logger("ANIM")),
    onPartnerChanged: () => c.partnerChanged(),
  });
  const modeContext: ModeContext = {
    movement: parts.movement,
    player: parts.player,
    behaviour: parts.behaviour,
    idle: parts.idle,
    displays: displayControl,
    pointer,
    reminders,
    away,
    handover,
    roamMode: () => c.roamMode,
    isAutonomous: () => c.isAutonomous,
    isSleeping: () => c.isSleeping,
    isSleepEnabled: () => c.isSleepEnabled,
    fallAsleep: () => c.reactions.fallAsleep(),
    wakeUp: () => c.wakeUp(),
  };
  const partnerVisit = new PartnerVisitMode(modeContext, {
    visits: duo,
    workArea: () => parts.boundaries.currentBounds,
    mainSize: () => parts.boundaries.companionSize,
  });
  const ladder = buildModeLadder(modeContext, { "partner-visit": partnerVisit });
  const window = new WindowVisibility({
    window: parts.deps.bridge.window,
    clock: deps.clock,
    pointer,
    idle: parts.idle,
    isDisposed: () => c.isDisposed,
    // Hidden at an edge with no reminder visit showing.
    belongsOutOfSight: () =>
      c.isSettingsReady && !c.isDisposed && c.isHiddenAtEdge() && !away.isVisitShowing,
    log,
    stateLog: deps.logger("STATE"),
  });
  const tray = new TrayActions({
    window,
    activity,
    away,
    reminders,
    steering,
    roamMode: () => c.roamMode,
    setRemindersPaused: (paused) => c.setRemindersPaused(paused),
    toggleStepOut: () => c.toggleStepOut(),
    storeCompanionVisible: (visible) =>
      c.updateSettings({ general: { companionVisible: visible } }),
    log,
  });
  const saved = new SavedState(
    {
      deps,
      reminders,
      displayControl,
      visibility: window,
      isDisposed: () => c.isDisposed,
      applySettings: (settings) => c.applySettings(settings),
      keep: (unsubscribe) => c.keep(unsubscribe),
    },
    log,
  );
  return {
    displayControl,
    pointer,
    sound,
    reminders,
    awayPoll,
    steering,
    activity,
    away,
    handover,
    fullscreen,
    desktopQuiet,
    duo,
    partnerVisit,
    ladder,
    window,
    tray,
    reactions,
    saved,
    painter,
  };
}
