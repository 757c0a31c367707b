// Hide rules: while an application they name is in front, the character keeps out of
// sight. The controller is told only when the set of rules in force changes.
import type { PoseRule } from "../../shared/settings/settings-model";
import { ruleAppIdMatches } from "./categories";

/** The ids of the enabled hide rules naming this application, in rule order. */
export function hideRulesFor(
  rules: readonly PoseRule[],
  appId: string,
  processName: string,
): string[] {
  return rules
    .filter(
      (rule) =>
        rule.enabled &&
        rule.action === "hide" &&
        rule.matchType === "app" &&
        rule.appId !== null &&
        ruleAppIdMatches(rule.appId, appId, processName),
    )
    .map((rule) => rule.id);
}

/** Whether any rule could hide the character at all. */
export function hasHideRule(rules: readonly PoseRule[]): boolean {
  return rules.some((rule) => rule.enabled && rule.action === "hide" && rule.appId !== null);
}

export type HideRulesListener = (ruleIds: readonly string[], appId: string) => void;

export class HideRuleTracker {
  private key: string | null = null;
  private ids: readonly string[] = [];

  constructor(private readonly onChange: HideRulesListener) {}

  get activeIds(): readonly string[] {
    return this.ids;
  }

  /** The rules for the application now in front. */
  show(appId: string, ids: readonly string[]): void {
    const key = `${appId}:${ids.join(",")}`;
    if (key === this.key) return;
    this.key = key;
    this.ids = ids;
    this.onChange(ids, appId);
  }

  /** Nothing is known in front: any rule in force ends. */
  clear(): void {
    this.key = null;
    if (this.ids.length === 0) return;
    this.ids = [];
    this.onChange([], "");
  }

  /** The rules changed: the next poll announces its rules again. */
  refresh(): void {
    this.key = null;
  }
}
