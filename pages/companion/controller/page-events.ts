// The events the companion page answers between ticks, from the core, the tray and the
// settings page. Each one wakes the clock, since whatever it changed is seen by the next tick.
import type { Bridge } from "../../shared/bridge";
import type { PageLogger } from "../../shared/logger";
import { actionOf, BUBBLE_ACTION_EVENT } from "../reminders/bubble-actions";
import { CONTROL_EVENT, type ControlRequest } from "../reminders/reminder-steering";
import type { CompanionController } from "./companion-controller";
import type { TickSource } from "./controller-deps";
import { TRAY_EVENT } from "./tray-actions";

/** Sent by the core when the window turns up somewhere the page did not put it. */
export const WINDOW_MOVED_EVENT = "window:moved";
/** Sent by the settings page's "Step out now". */
export const STEP_OUT_EVENT = "companion://step-out";
/** Sent by the core when the machine has woken from suspend. */
export const SYSTEM_RESUMED_EVENT = "system:resumed";
/** Sent by the settings page's "Invite partner now". */
export const DUO_INVITE_EVENT = "duo:invite-now";

export interface EventDeps {
  readonly bridge: Pick<Bridge, "listen">;
  readonly clock: Pick<TickSource, "wake">;
  /** Tagged "APP". */
  readonly log: PageLogger;
}

/** Listens, waking the clock after each event; null (and a warning) when it cannot. */
export function wakingListen(
  deps: EventDeps,
  event: string,
  handler: (payload: unknown) => void,
  failure: string,
): (() => void) | null {
  const woken = (payload: unknown) => {
    try {
      handler(payload);
    } finally {
      deps.clock.wake();
    }
  };
  try {
    return deps.bridge.listen(event, woken);
  } catch (error) {
    deps.log.warn(failure, error);
    return null;
  }
}

/** The controller's answers to page events; gives the unsubscribers. */
export function listenToPage(c: CompanionController, deps: EventDeps): Array<() => void> {
  const listens: Array<[string, (payload: unknown) => void, string]> = [
    [TRAY_EVENT, (payload) => c.tray.handle(payload), "Could not subscribe to tray actions"],
    [STEP_OUT_EVENT, () => c.toggleStepOut(), "Could not subscribe to step-out event"],
    [
      WINDOW_MOVED_EVENT,
      () => void c.recheckWindowPosition(),
      "Could not subscribe to window moves",
    ],
    [
      SYSTEM_RESUMED_EVENT,
      () => c.reactions.catchUpAfterSleep(true),
      "Could not subscribe to resume notices",
    ],
    [
      CONTROL_EVENT,
      (request) => void c.steering.handleRequest(request as ControlRequest),
      "Could not subscribe to command-line requests",
    ],
    [DUO_INVITE_EVENT, () => c.invitePartner(), "Could not subscribe to duo invite event"],
    [
      BUBBLE_ACTION_EVENT,
      (payload) => {
        const action = actionOf(payload);
        if (action) c.steering.bubbleAction(action);
      },
      "Could not subscribe to the bubble's buttons",
    ],
  ];
  return listens.flatMap(([event, handler, failure]) => {
    const stop = wakingListen(deps, event, handler, failure);
    return stop ? [stop] : [];
  });
}

/** Tells the settings page whether a newer version is out. */
export async function announceUpdate(
  bridge: Pick<Bridge, "invoke" | "emit">,
  log: PageLogger,
): Promise<void> {
  let available = false;
  try {
    available = (await bridge.invoke<boolean>("check_for_update", {})) === true;
  } catch (error) {
    log.warn("Could not check for updates", error);
  }
  try {
    await bridge.emit("app:update-available", available);
  } catch (error) {
    log.warn("Could not announce the update check", error);
  }
}
