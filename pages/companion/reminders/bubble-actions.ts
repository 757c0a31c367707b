// The buttons under a reminder's or an alarm's text, and what a press on one asks for.

export type BubbleActionId = "done" | "snooze" | "skip";

export interface BubbleAction {
  readonly id: BubbleActionId;
  readonly label: string;
}

/** Sent by the core when one of the bubble's buttons is pressed and let go over it. */
export const BUBBLE_ACTION_EVENT = "bubble:action";

const DONE: BubbleAction = { id: "done", label: "Done" };
const SNOOZE: BubbleAction = { id: "snooze", label: "Snooze" };
const SKIP: BubbleAction = { id: "skip", label: "Skip" };

/** Frozen, so a view can tell "unchanged" by identity. */
export const REMINDER_ACTIONS: readonly BubbleAction[] = Object.freeze([DONE, SNOOZE, SKIP]);
export const ALARM_ACTIONS: readonly BubbleAction[] = Object.freeze([DONE, SNOOZE]);
export const NO_ACTIONS: readonly BubbleAction[] = Object.freeze([]);

/**
 * The buttons for what performs, by its announcement key: a reminder's three, an alarm's
 * two; none for an alarm's early warning or a comment.
 */
export function actionsFor(key: string): readonly BubbleAction[] {
  if (key.startsWith("reminder:")) return REMINDER_ACTIONS;
  if (key.startsWith("alarm:") && !key.endsWith(":lead")) return ALARM_ACTIONS;
  return NO_ACTIONS;
}

/** The action a `bubble:action` payload names, or null for anything else. */
export function actionOf(payload: unknown): BubbleActionId | null {
  const action = (payload as { action?: unknown } | null)?.action;
  return action === "done" || action === "snooze" || action === "skip" ? action : null;
}
