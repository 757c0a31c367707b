// "Start with computer" always shows what the autostart facility reports, never just
// what was asked for.
import type { PageLogger } from "../../shared/logger";
import type { SettingsStore } from "../../shared/settings/settings-store";
import type { PageBridge } from "./page-deps";

type Invoke = PageBridge["invoke"];

export async function readAutostart(invoke: Invoke, log: PageLogger): Promise<boolean> {
  try {
    return (await invoke<boolean>("autostart|is_enabled")) === true;
  } catch (error) {
    log.warn("Could not read the autostart state", error);
    return false;
  }
}

/** Brings the stored flag in line with the real state; true when it had to change. */
export async function syncAutostartSetting(
  store: SettingsStore,
  invoke: Invoke,
  log: PageLogger,
): Promise<boolean> {
  const state = await readAutostart(invoke, log);
  if (state === store.current.general.startWithComputer) return false;
  await store.update({ general: { startWithComputer: state } });
  return true;
}

/**
 * Asks for the entry to be made or removed, reads the state back and stores that.
 * Resolves with the store's answer (true when the setting was written).
 */
export async function changeAutostart(
  store: SettingsStore,
  invoke: Invoke,
  log: PageLogger,
  wanted: boolean,
): Promise<boolean> {
  const word = wanted ? "on" : "off";
  let state: boolean;
  try {
    await invoke(wanted ? "autostart|enable" : "autostart|disable");
    state = (await invoke<boolean>("autostart|is_enabled")) === true;
    if (state !== wanted) log.warn(`Autostart could not be turned ${word}`);
    else log.info(`Autostart turned ${word}`);
  } catch (error) {
    log.error("Could not change the autostart setting", error);
    state = await readAutostart(invoke, log);
  }
  return store.update({ general: { startWithComputer: state } });
}
