// Whether the companion window is mapped. Two things decide: the user's "Show companion"
// (the tray, the settings page, "Launch minimized") and whether the character is out of
// sight (stepped out, or between reminders in "reminders-only"), which unmaps the window
// without touching the user's choice. A hidden companion costs nothing: its clock stops
// and the core stops watching the pointer for it.
import type { WindowHandle } from "../../shared/bridge";
import type { PageLogger } from "../../shared/logger";
import type { SettingsStore } from "../../shared/settings/settings-store";
import type { IdleDetector } from "../engine/idle-detector";
import type { TickSource } from "./controller-deps";
import type { PointerControl } from "./pointer-control";

export interface WindowVisibilityHost {
  readonly window: Pick<WindowHandle, "isVisible" | "show" | "hide">;
  readonly clock: Pick<TickSource, "setPaused">;
  readonly pointer: Pick<PointerControl, "start" | "stop">;
  readonly idle: Pick<IdleDetector, "markActive">;
  isDisposed(): boolean;
  /** Hidden at an edge with no reminder visit showing, once saved state is read. */
  belongsOutOfSight(): boolean;
  /** Tagged "APP". */
  readonly log: PageLogger;
  /** Tagged "STATE". */
  readonly stateLog: PageLogger;
}

export class WindowVisibility {
  /** Whether the window is shown; known once saved state loads, then kept by every show and hide. */
  private windowShown: boolean | null = null;
  /** Whether the window is unmapped because the character is out of sight (not the user's choice). */
  private outOfSight = false;

  constructor(private readonly host: WindowVisibilityHost) {}

  get isOutOfSight(): boolean {
    return this.outOfSight;
  }

  /**
   * At start the window is shown unless it started minimized; the stored flag is brought
   * in line with that, and from then on a change of the flag shows or hides the window.
   */
  async adopt(store: SettingsStore): Promise<void> {
    let shown = true;
    try {
      shown = (await this.host.window.isVisible()) !== false;
    } catch (error) {
      this.host.log.warn("Could not read whether the companion is shown", error);
    }
    this.windowShown = shown;
    this.setShown(shown);
    if (store.current.general.companionVisible !== shown) {
      void store.update({ general: { companionVisible: shown } });
    }
  }

  /**
   * "Show companion" in the settings page: the window follows the stored flag (while the
   * character is out of sight it stays unmapped until it comes back).
   */
  followCompanionVisible(visible: boolean): void {
    if (this.windowShown === null || this.windowShown === visible) return;
    this.windowShown = visible;
    this.setShown(visible);
    if (!this.outOfSight) this.mapWindow(visible);
  }

  /** The tray showed or hid the window (the core has already mapped or unmapped it). */
  shownByTray(shown: boolean): void {
    this.windowShown = shown;
    this.setShown(shown);
  }

  mapWindow(mapped: boolean): void {
    const window = this.host.window;
    (mapped ? window.show() : window.hide()).catch((error) =>
      this.host.log.warn(`Could not ${mapped ? "show" : "hide"} the companion`, error),
    );
  }

  /**
   * Out of sight (stepped out, or between reminders in "reminders-only") the window is
   * unmapped and the clock sleeps until the away time ends or a reminder falls due; the
   * user's "Show companion" is not touched. It comes back where the character left.
   */
  syncOutOfSight(): void {
    const out = this.host.belongsOutOfSight();
    if (out === this.outOfSight) return;
    this.outOfSight = out;
    this.host.stateLog.info(out ? "Companion is out of sight" : "Companion is back in sight");
    if (this.windowShown !== false) this.mapWindow(!out);
    this.syncPointer();
  }

  /**
   * A hidden companion costs nothing: its clock stops and the core stops watching the
   * pointer for it. Shown again, the user counts as present (the pointer was not watched).
   */
  private setShown(shown: boolean): void {
    this.host.clock.setPaused(!shown);
    if (this.host.isDisposed()) return;
    if (shown) this.host.idle.markActive();
    this.syncPointer();
  }

  /** The pointer is watched only while the character can be seen. */
  private syncPointer(): void {
    if (this.host.isDisposed()) return;
    if (this.windowShown !== false && !this.outOfSight) this.host.pointer.start();
    else this.host.pointer.stop();
  }
}
