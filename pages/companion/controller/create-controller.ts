// Builds the companion controller: loads the avatar, waits for displays, reads where
// the window starts and assembles the engine around it.
import type { Point } from "../../shared/geometry";
import { DisplayManager } from "../../shared/displays/display-manager";
import { waitForDisplays } from "../../shared/displays/wait-for-displays";
import { AvatarCatalogue } from "../../shared/avatars/avatar-catalogue";
import { DEFAULT_AVATAR_ID, type InvokeLike } from "../../shared/characters/load-character";
import { AnimationPlayer, Priority } from "../engine/animation-player";
import { BehaviourEngine } from "../engine/behaviour-engine";
import { Boundaries, companionSize } from "../engine/boundaries";
import { IdleDetector, sharedInputIdle } from "../engine/idle-detector";
import { LayoutWatcher } from "../engine/layout-watcher";
import { Movement } from "../engine/movement";
import { WindowPositioner } from "../engine/window-positioner";
import { loadPartnerAvatar } from "../duo/partner-loader";
import { AvatarSwapper, loadAvatarWithClips } from "./avatar-swapper";
import { CompanionController, SLEEP_IDLE_SECONDS } from "./companion-controller";
import type { ControllerDeps } from "./controller-deps";

export async function createController(
  avatarId: string | null,
  deps: ControllerDeps,
): Promise<CompanionController> {
  const { bridge, logger } = deps;
  const appLog = logger("APP");
  const invoke: InvokeLike = (command, args) => bridge.invoke(command, args);
  const swapperDeps = {
    fetch: deps.fetch,
    invoke,
    decode: deps.decode,
    catalogue: new AvatarCatalogue({ invoke, fetch: deps.fetch, log: logger("CHARACTER") }),
    characterLog: logger("CHARACTER"),
    animLog: logger("ANIM"),
    appLog,
  };
  const requestedId = avatarId || DEFAULT_AVATAR_ID;
  const avatar = await loadAvatarWithClips(requestedId, swapperDeps);
  deps.mark?.("character-loaded");

  const displays = new DisplayManager(bridge, logger("DISPLAY"));
  await waitForDisplays(displays, deps.delay, appLog);
  deps.mark?.("displays-read");

  const [outerSize, outerPosition, scale] = await Promise.all([
    bridge.window.outerSize(),
    bridge.window.outerPosition(),
    bridge.window.scaleFactor(),
  ]);
  const windowSize = {
    width: Math.round(outerSize.width / scale),
    height: Math.round(outerSize.height / scale),
  };
  const manifest = avatar.character.manifest;
  const size = companionSize(manifest.frameSize, manifest.defaultScale, 1);

  const start: Point = displays.physicalToLogical(outerPosition);
  const display =
    displays.displayContaining(start) ?? displays.nearestDisplay(start) ?? displays.primary;
  if (!display) throw new Error("No usable display was reported by the operating system");
  appLog.info(`Starting on "${display.name}"`, display.workArea);

  const boundaries = new Boundaries(display.workArea, size);
  const movement = new Movement(
    boundaries,
    { x: start.x, y: boundaries.groundY },
    { walkSpeed: manifest.movement.walkSpeed, runSpeed: manifest.movement.runSpeed },
    logger("MOVE"),
  );
  const player = new AnimationPlayer(avatar.clips, logger("ANIM"));
  player.play("idle", { priority: Priority.AMBIENT, force: true });

  const positioner = new WindowPositioner(
    (p) => displays.logicalToPhysical(p),
    bridge.window,
    appLog,
  );
  positioner.prime({ origin: start, size: windowSize });

  const behaviour = new BehaviourEngine({
    player,
    movement,
    floor: boundaries,
    now: deps.now,
    random: deps.random,
    log: logger("STATE"),
  });
  // Keys count as presence too: the core reports the display server's input idle time,
  // read once for sleep and natural breaks alike.
  const inputIdle = sharedInputIdle(
    () => bridge.invoke<number | null>("input_idle_seconds", {}),
    deps.now,
  );
  const idle = new IdleDetector(deps.now, logger("STATE"), SLEEP_IDLE_SECONDS, inputIdle);

  let controller: CompanionController | null = null;
  const layoutWatcher = new LayoutWatcher(
    displays,
    () => controller?.handleDisplayChange(),
    deps.timer,
    logger("DISPLAY"),
  );
  controller = new CompanionController({
    deps,
    character: avatar.character,
    player,
    movement,
    boundaries,
    displays,
    layoutWatcher,
    positioner,
    behaviour,
    idle,
    inputIdle,
    avatars: new AvatarSwapper(swapperDeps, avatar.avatarId, requestedId),
    loadPartner: (id) => loadPartnerAvatar(id, swapperDeps),
    currentDisplay: display,
    avatarId: avatar.avatarId,
  });
  controller.start();
  deps.mark?.("controller-started");
  return controller;
}
