// The user's activity pose rules: which application is in front, since when, and which
// of its moments (opened, long focus, playing media, closed) a rule answers with a pose.
import type { PoseRule } from "../../shared/settings/settings-model";
import { ruleAppIdMatches } from "./categories";

export type PoseTrigger = "opened-now" | "long-focus" | "playing-media" | "closed";

/** A rule fires at most once in this many milliseconds. */
export const POSE_RULE_REPEAT_MS = 30_000;
/** "closed" fires only for an application that was in front at least this long. */
export const CLOSED_MIN_FOCUS_SECONDS = 15;

/** An application as the rules see it; the process name is unknown for one tracked earlier. */
export interface RuleSubject {
  readonly appName: string;
  readonly appId: string | null;
  readonly processName: string | null;
  readonly category: string;
}

export interface PoseRuleScene {
  readonly rules: readonly PoseRule[];
  /** The character's animation names. */
  readonly availablePoses: readonly string[];
  readonly now: number;
}

export interface PoseRulePorts {
  isPoseSnoozed(pose: string): boolean;
  onActivityPose(pose: string, trigger: PoseTrigger): void;
}

interface Tracked {
  readonly appName: string;
  readonly appId: string;
  readonly category: string;
  focusSeconds: number;
  mediaPlayingTriggered: boolean;
  longFocusTriggered: boolean;
}

export function ruleMatches(rule: PoseRule, subject: RuleSubject): boolean {
  if (rule.matchType === "category") {
    return subject.category.toLowerCase() === rule.match.trim().toLowerCase();
  }
  if (rule.appId) {
    return (
      subject.appId !== null &&
      ruleAppIdMatches(rule.appId, subject.appId, subject.processName ?? "")
    );
  }
  const keyword = rule.match.trim().toLowerCase();
  if (!keyword) return false;
  return (
    subject.appName.toLowerCase().includes(keyword) ||
    (subject.processName ?? "").toLowerCase().includes(keyword)
  );
}

export class PoseRuleTracker {
  private tracked: Tracked | null = null;
  private readonly lastFired = new Map<string, number>();

  constructor(private readonly ports: PoseRulePorts) {}

  /** The application whose moments are being followed, if any. */
  get trackedApp(): Readonly<Tracked> | null {
    return this.tracked;
  }

  reset(): void {
    this.tracked = null;
  }

  /** One poll saw `subject` in front for `credit` seconds. */
  observe(
    subject: RuleSubject & { readonly appId: string },
    credit: number,
    playingMedia: boolean,
    longFocusSeconds: number,
    scene: PoseRuleScene,
  ): void {
    const old = this.tracked;
    if (old && (old.appId !== subject.appId || old.category !== subject.category)) {
      if (old.focusSeconds >= CLOSED_MIN_FOCUS_SECONDS) {
        const closed = { ...old, processName: null };
        this.evaluate(closed, "closed", scene);
      }
      this.track(subject, credit, scene);
    } else if (!old) {
      this.track(subject, credit, scene);
    } else {
      old.focusSeconds += credit;
    }
    const tracked = this.tracked!;
    if (!tracked.longFocusTriggered && tracked.focusSeconds >= longFocusSeconds) {
      tracked.longFocusTriggered = true;
      this.evaluate(subject, "long-focus", scene);
    }
    if (playingMedia && !tracked.mediaPlayingTriggered) {
      tracked.mediaPlayingTriggered = true;
      this.evaluate(subject, "playing-media", scene);
    }
  }

  /** Runs every enabled rule for this trigger (or "any") that names the subject. */
  evaluate(subject: RuleSubject, trigger: PoseTrigger, scene: PoseRuleScene): void {
    for (const rule of scene.rules) {
      if (!rule.enabled || (rule.trigger !== "any" && rule.trigger !== trigger)) continue;
      if (!ruleMatches(rule, subject)) continue;
      if (rule.action === "hide" || !scene.availablePoses.includes(rule.pose)) continue;
      if (this.ports.isPoseSnoozed(rule.pose)) continue;
      const last = this.lastFired.get(rule.id);
      if (last !== undefined && scene.now - last < POSE_RULE_REPEAT_MS) continue;
      this.lastFired.set(rule.id, scene.now);
      this.ports.onActivityPose(rule.pose, trigger);
    }
  }

  private track(subject: RuleSubject & { appId: string }, credit: number, scene: PoseRuleScene) {
    this.tracked = {
      appName: subject.appName,
      appId: subject.appId,
      category: subject.category,
      focusSeconds: credit,
      mediaPlayingTriggered: false,
      longFocusTriggered: false,
    };
    this.evaluate(subject, "opened-now", scene);
  }
}
