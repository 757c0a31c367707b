// Page start-up: read which avatar to show, then create the controller, retrying twice
// (1 s, then 2 s later) before giving up and leaving the overlay empty.
import type { PageLogger } from "../shared/logger";
import { SettingsRepository } from "../shared/db/settings-repository";
import type { CompanionController } from "./controller/companion-controller";
import type { ControllerDeps } from "./controller/controller-deps";
import { createController } from "./controller/create-controller";

export const STARTUP_ATTEMPTS = 3;

export async function chosenAvatarId(
  deps: ControllerDeps,
  log: PageLogger,
): Promise<string | null> {
  try {
    const repository = await SettingsRepository.open(deps.database, deps.logger("DB"));
    const settings = await repository.loadSettings();
    if (settings.general.launchMinimized) await startInTray(deps, log);
    return settings.character.characterId;
  } catch (error) {
    log.warn("Could not read the chosen avatar; starting with the default", error);
    return null;
  }
}

// "Launch minimized": the core shows the window at start, before any setting is read, so
// the page hides it as soon as it knows; the tray's "Show Pimblet" brings it back.
async function startInTray(deps: ControllerDeps, log: PageLogger): Promise<void> {
  try {
    await deps.bridge.window.hide();
  } catch (error) {
    log.warn("Could not start minimized", error);
  }
}

export async function startCompanion(
  deps: ControllerDeps,
  create: typeof createController = createController,
): Promise<CompanionController | null> {
  const log = deps.logger("APP");
  const avatarId = await chosenAvatarId(deps, log);
  deps.mark?.("settings-read");
  for (let attempt = 1; ; attempt++) {
    try {
      return await create(avatarId, deps);
    } catch (error) {
      if (attempt >= STARTUP_ATTEMPTS) {
        log.error("Companion failed to start; overlay will stay empty", error);
        return null;
      }
      log.warn(`Startup attempt ${attempt} failed; retrying`, error);
      await deps.delay(attempt * 1000);
    }
  }
}
