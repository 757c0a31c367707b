// Activity pose rules inside the AI settings: each element is read on its own, and
// one without an id or a pose is dropped rather than guessed.
import { isPlainObject } from "./plain-object";

export const POSE_RULE_TRIGGERS = [
  "opened-now",
  "long-focus",
  "playing-media",
  "closed",
  "any",
] as const;

export interface PoseRule {
  readonly id: string;
  readonly match: string;
  readonly matchType: "category" | "app";
  /** Lower-cased application id, or null for a keyword or category rule. */
  readonly appId: string | null;
  /** "hide" only for a rule naming an application. */
  readonly action: "hide" | "pose";
  readonly trigger: (typeof POSE_RULE_TRIGGERS)[number];
  readonly pose: string;
  readonly enabled: boolean;
}

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

function readPoseRule(value: unknown): PoseRule | null {
  if (!isPlainObject(value)) return null;
  const raw = value;
  const id = trimmed(raw.id);
  const pose = trimmed(raw.pose);
  if (!id || !pose) return null;
  const matchType = raw.matchType === "category" ? "category" : "app";
  const appId = trimmed(raw.appId).toLowerCase() || null;
  const hide = raw.action === "hide" && matchType !== "category" && appId !== null;
  return Object.freeze({
    id,
    match: trimmed(raw.match),
    matchType,
    appId,
    action: hide ? "hide" : "pose",
    trigger: (POSE_RULE_TRIGGERS as readonly unknown[]).includes(raw.trigger)
      ? (raw.trigger as PoseRule["trigger"])
      : "any",
    pose,
    enabled: typeof raw.enabled === "boolean" ? raw.enabled : true,
  });
}

export function normalizePoseRules(values: readonly unknown[]): readonly PoseRule[] {
  return Object.freeze(values.flatMap((v) => readPoseRule(v) ?? []));
}
