// What the settings do to the companion, applied in a fixed order whenever they change
// (and once when saved state is read). The controller keeps what it needs of them in
// one plain record.
import type { LoadedCharacter } from "../../shared/characters/load-character";
import type { CharacterManifest } from "../../shared/characters/manifest";
import type { Settings } from "../../shared/settings/settings-model";
import { DEFAULT_SETTINGS } from "../../shared/settings/settings-model";
import type { AnimationPlayer } from "../engine/animation-player";
import { companionSize } from "../engine/boundaries";
import type { AvatarSwapper } from "./avatar-swapper";
import type { CompanionController } from "./companion-controller";
import type { ControllerParts } from "./controller-parts";

/** What the controller keeps of the settings in force. */
export interface AppliedSettings {
  settings: Settings;
  /** The first settings have been applied. */
  applied: boolean;
  roamMode: Settings["behavior"]["roamMode"];
  /** Wandering, poses on their own and display roaming are allowed. */
  autonomous: boolean;
  sleepEnabled: boolean;
  debug: boolean;
  scale: number;
  speedMultiplier: number;
  /** The avatar the user chose (a visitor may be loaded in its place). */
  chosenAvatarId: string;
  avatarRevision: number;
  /** A swap asked for while a reminder performed; done when it finishes. */
  swapAfterReminder: boolean;
}

export function initialSettings(avatarId: string): AppliedSettings {
  return {
    settings: DEFAULT_SETTINGS,
    applied: false,
    roamMode: "always",
    autonomous: true,
    sleepEnabled: true,
    debug: false,
    scale: 1,
    speedMultiplier: 1,
    chosenAvatarId: avatarId,
    avatarRevision: 0,
    swapAfterReminder: false,
  };
}

/** Walking and running speeds of an avatar under the settings in force. */
export function speedsFor(manifest: CharacterManifest, state: AppliedSettings) {
  const m = manifest.movement;
  return {
    walkSpeed: m.walkSpeed * state.speedMultiplier,
    runSpeed: m.runSpeed * state.speedMultiplier * state.settings.character.animationSpeed,
  };
}

export function applySettings(
  c: CompanionController,
  parts: ControllerParts,
  state: AppliedSettings,
  settings: Settings,
): void {
  const first = !state.applied;
  state.settings = settings;
  const { character, behavior, advanced } = settings;
  const manifest = c.loadedCharacter.manifest;
  const { movement, behaviour } = parts;

  // 1. Speeds.
  state.speedMultiplier = character.speedMultiplier;
  movement.setConfig(speedsFor(manifest, state));

  // 2. Pointer: reactions, clicks and cursor tracking.
  c.pointer.applySettings(settings);

  // 3. Roaming.
  const roamChanged = behavior.roamMode !== state.roamMode;
  state.roamMode = behavior.roamMode;
  state.autonomous = character.autonomousBehavior && state.roamMode === "always";
  if (roamChanged) {
    behaviour.interrupt();
    c.displayControl.cancelTravel();
    c.away.resetForRoamChange();
    c.handover.abort();
    movement.stop();
    movement.setPosition(parts.boundaries.safePosition(), "idle");
    // A reminder under way goes on, on stage at an edge.
    if (state.roamMode === "reminders-only" && c.reminders.isPerforming()) {
      c.away.presentAtOnce(c.randomSide());
    }
  }

  // 4. Stepping out.
  c.away.applySettings(settings);

  // 5. Intensity, sleeping, speed of the animation, frame rate.
  behaviour.setIntensity(behavior.intensity);
  state.sleepEnabled = behavior.sleepWhenIdle;
  parts.player.setSpeed(character.animationSpeed);
  c.sound.setEnabled(settings.general.soundEnabled);
  parts.deps.clock.setMaxFps(advanced.maxFps);
  if (!state.sleepEnabled && c.isSleeping) c.wakeUp();

  // 6. Displays: transitions, mode and pinned display.
  c.displayControl.applySettings(settings, roamChanged);

  // 7. Visibility, debug outline and scale.
  c.visibility.followCompanionVisible(settings.general.companionVisible);
  state.debug = advanced.debugMode;
  if (character.scale !== state.scale) {
    state.scale = character.scale;
    parts.boundaries.setSize(companionSize(manifest.frameSize, manifest.defaultScale, state.scale));
    movement.revalidate();
  }

  // 8. Activity hide rules and the commentary streak; pause and working hours of reminders.
  c.activity.applySettings(settings);
  c.steering.applySettings(settings);

  // 9. Avatar.
  const avatarChanged = character.characterId !== state.chosenAvatarId;
  const revisionChanged = character.avatarRevision !== state.avatarRevision;
  state.chosenAvatarId = character.characterId;
  state.avatarRevision = character.avatarRevision;
  state.applied = true;
  if (!(first && !avatarChanged) && (avatarChanged || revisionChanged)) {
    // An avatar never changes in the middle of a reminder; it follows when it ends.
    if (c.reminders.isPerforming()) state.swapAfterReminder = true;
    else void parts.avatars.swap(character.characterId, revisionChanged && !avatarChanged);
  }
  c.duo.sync(character.avatarRevision);
  c.publishView();
  c.syncOutOfSight();
  parts.deps.clock.wake();
}

/** After a visit or a performance, the avatar the user chose comes back. */
export function restoreChosenAvatar(
  state: AppliedSettings,
  avatars: Pick<AvatarSwapper, "loadedAvatarId" | "swap">,
): void {
  if (state.swapAfterReminder || avatars.loadedAvatarId !== state.chosenAvatarId) {
    const force = state.swapAfterReminder;
    state.swapAfterReminder = false;
    void avatars.swap(state.chosenAvatarId, force);
  }
}

/** A new avatar is loaded (chosen, visiting or reloaded): the engine takes its clips and size. */
export function adoptAvatar(
  c: CompanionController,
  parts: ControllerParts,
  state: AppliedSettings,
  character: LoadedCharacter,
  clips: Parameters<AnimationPlayer["setClips"]>[0],
): void {
  const { behaviour, movement } = parts;
  behaviour.interrupt();
  c.partnerVisit.cancel("avatar-changed");
  parts.character = character;
  parts.player.setClips(clips);
  behaviour.setAvailableSlots(parts.player.getAvailableNames());
  const manifest = character.manifest;
  parts.boundaries.setSize(companionSize(manifest.frameSize, manifest.defaultScale, state.scale));
  movement.setConfig(speedsFor(manifest, state));
  movement.revalidate();
  parts.deps.logger("APP").info(`Avatar is now "${manifest.name}"`);
  // The partner may have been this avatar, or may no longer be.
  c.duo.sync(state.settings.character.avatarRevision);
  c.publishView();
  parts.deps.clock.wake();
}
