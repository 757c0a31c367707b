// What every section reads: the current settings, the way to change them, and the
// page's dependencies.
import { createContext, useContext, useMemo, useSyncExternalStore } from "react";
import { toast } from "sonner";
import type { Settings, SettingsPatch } from "../../shared/settings/settings-model";
import type { SettingsStore } from "../../shared/settings/settings-store";
import type { SettingsPageDeps } from "./page-deps";

export const SAVED_TOAST_ID = "settings-auto-save";

/** One toast, refreshed by every save in a burst rather than stacked. */
export function showSaved(): void {
  toast.success("Saved", { id: SAVED_TOAST_ID });
}

export interface PageContextValue {
  readonly deps: SettingsPageDeps;
  readonly store: SettingsStore;
}

export const PageContext = createContext<PageContextValue | null>(null);

export function usePage(): PageContextValue {
  const value = useContext(PageContext);
  if (!value) throw new Error("usePage outside the settings page");
  return value;
}

/** The current settings, re-read after every change, local or received. */
export function useSettings(): Settings {
  const { store } = usePage();
  const subscribe = useMemo(() => store.subscribe.bind(store), [store]);
  return useSyncExternalStore(subscribe, () => store.current);
}

/** Sends a patch at once; a written row shows the "Saved" toast, a failed one nothing. */
export function useSave(): (patch: SettingsPatch) => Promise<boolean> {
  const { store } = usePage();
  return async (patch) => {
    const written = await store.update(patch);
    if (written) showSaved();
    return written;
  };
}
