// Holds reminders while the desktop asks for quiet: its Do Not Disturb is on, or a program
// records from a microphone (a call). The core watches only what the settings follow and
// reports changes as `desktop:quiet`; held reminders wait in the queue, as during a
// fullscreen window, and come when the quiet ends.
import type { Bridge } from "../../shared/bridge";
import type { PageLogger } from "../../shared/logger";
import type { Settings } from "../../shared/settings/settings-model";

/** Sent by the core whenever either signal changes. */
export const DESKTOP_QUIET_EVENT = "desktop:quiet";

export interface DesktopQuiet {
  doNotDisturb: boolean;
  inCall: boolean;
}

/** `{doNotDisturb, inCall}` (both booleans), or null for anything else. */
export function readDesktopQuiet(payload: unknown): DesktopQuiet | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { doNotDisturb, inCall } = payload as Record<string, unknown>;
  if (typeof doNotDisturb !== "boolean" || typeof inCall !== "boolean") return null;
  return { doNotDisturb, inCall };
}

export interface DesktopQuietDeps {
  readonly bridge: Pick<Bridge, "invoke" | "listen">;
  /** Tagged "REMIND". */
  readonly log: PageLogger;
  /** Called when holdsReminders() may have changed. */
  readonly onChange: () => void;
}

export class DesktopQuietControl {
  private state: DesktopQuiet = { doNotDisturb: false, inCall: false };
  private followed = { doNotDisturb: false, calls: false };
  private unlisten: (() => void) | null = null;

  constructor(private readonly deps: DesktopQuietDeps) {}

  /** Follows what `settings` asks for; call again whenever they change. */
  apply(settings: Settings): void {
    const want = {
      doNotDisturb: settings.behavior.followDoNotDisturb,
      calls: settings.behavior.quietDuringCalls,
    };
    if (
      this.unlisten &&
      want.doNotDisturb === this.followed.doNotDisturb &&
      want.calls === this.followed.calls
    ) {
      return;
    }
    const before = this.holdsReminders();
    this.followed = want;
    if (this.holdsReminders() !== before) this.deps.onChange();
    if (!this.unlisten) {
      try {
        this.unlisten = this.deps.bridge.listen(DESKTOP_QUIET_EVENT, (payload) =>
          this.onReport(payload),
        );
      } catch (error) {
        this.deps.log.warn("Could not subscribe to the desktop's quiet reports", error);
        return;
      }
    }
    this.deps.bridge
      .invoke<unknown>("watch_desktop_quiet", want)
      .then((payload) => this.onReport(payload))
      .catch((error: unknown) => this.deps.log.warn("Could not follow the desktop's quiet", error));
  }

  stop(): void {
    this.unlisten?.();
    this.unlisten = null;
    this.deps.bridge
      .invoke("watch_desktop_quiet", { doNotDisturb: false, calls: false })
      .catch(() => undefined);
    this.adopt({ doNotDisturb: false, inCall: false });
  }

  /** Reminders and alarms wait while this is true. */
  holdsReminders(): boolean {
    return (
      (this.followed.doNotDisturb && this.state.doNotDisturb) ||
      (this.followed.calls && this.state.inCall)
    );
  }

  private onReport(payload: unknown): void {
    const quiet = readDesktopQuiet(payload);
    if (!quiet) {
      this.deps.log.warn("Ignored a malformed quiet report", payload);
      return;
    }
    this.adopt(quiet);
  }

  private adopt(quiet: DesktopQuiet): void {
    const before = this.holdsReminders();
    const changed =
      quiet.doNotDisturb !== this.state.doNotDisturb || quiet.inCall !== this.state.inCall;
    this.state = quiet;
    if (!changed) return;
    const now = this.holdsReminders();
    if (now !== before) {
      this.deps.log.info(
        now
          ? `Reminders wait: ${quiet.inCall && this.followed.calls ? "a call" : "Do Not Disturb"}`
          : "The desktop's quiet ended; reminders go on",
      );
    }
    this.deps.onChange();
  }
}
