// The engine pieces `createController` builds and hands to the controller.
import type { LoadedCharacter } from "../../shared/characters/load-character";
import type { Display, DisplayManager } from "../../shared/displays/display-manager";
import type { AnimationPlayer } from "../engine/animation-player";
import type { BehaviourEngine } from "../engine/behaviour-engine";
import type { Boundaries } from "../engine/boundaries";
import type { IdleDetector, InputIdleSource } from "../engine/idle-detector";
import type { LayoutWatcher } from "../engine/layout-watcher";
import type { Movement } from "../engine/movement";
import type { WindowPositioner } from "../engine/window-positioner";
import type { PartnerAvatar } from "../duo/partner-loader";
import type { AvatarSwapper } from "./avatar-swapper";
import type { ControllerDeps } from "./controller-deps";

export interface ControllerParts {
  readonly deps: ControllerDeps;
  character: LoadedCharacter;
  readonly player: AnimationPlayer;
  readonly movement: Movement;
  readonly boundaries: Boundaries;
  readonly displays: DisplayManager;
  readonly layoutWatcher: LayoutWatcher;
  readonly positioner: WindowPositioner;
  readonly behaviour: BehaviourEngine;
  readonly idle: IdleDetector;
  /** The display server's input idle time, shared by sleep and natural breaks. */
  readonly inputIdle: InputIdleSource;
  readonly avatars: AvatarSwapper;
  /** Loads a visiting partner's avatar; rejects when it cannot be loaded. */
  readonly loadPartner: (avatarId: string) => Promise<PartnerAvatar>;
  readonly currentDisplay: Display;
  avatarId: string;
}
