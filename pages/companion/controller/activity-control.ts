// The controller's AI share: creates the activity watcher and answers it (comments go
// on stage through reminder delivery, poses through behaviour or reactions, hide rules
// are handed to the controller, which holds the character away while they last), pauses
// it from the tray and runs the settings page's AI test.
import {
  AI_TEST_EVENT,
  AI_TEST_RESULT_EVENT,
  type ActiveWindowResult,
  type ActivityComment,
  type AiDailyUsage,
  type AiTestResult,
} from "../../shared/ai-commentary";
import type { Announcement } from "../../shared/announcement";
import type { PageLogger } from "../../shared/logger";
import { isPoseId } from "../../shared/poses";
import { DEFAULT_SETTINGS, type Settings } from "../../shared/settings/settings-model";
import { ActivityWatcher } from "../activity/activity-watcher";
import { hasHideRule } from "../activity/hide-rules";
import type { ControllerDeps } from "./controller-deps";

/** The user counts as idle for commentary after this long without activity. */
export const COMMENTARY_IDLE_SECONDS = 60;

export const AI_TEST_HIDDEN_ERROR =
  'Companion is hidden. Enable "Show companion" first to see the speech bubble.';
export const AI_TEST_REMINDERS_ONLY_ERROR =
  'Switch "Moving about" away from "Only when reminding me" to preview AI comments.';

/** What the AI share needs from the controller. */
export interface ActivityHost {
  /** The settings in force, once saved state was read; null before. */
  settings(): Settings | null;
  isSleeping(): boolean;
  /** A reminder performs or waits, or the character is travelling or held. */
  isOccupied(): boolean;
  avatarName(): string;
  availableAnimations(): readonly string[];
  idleForSeconds(): number;
  isPoseSnoozed(pose: string): boolean;
  startPose(id: string): boolean;
  playReaction(animation: string): void;
  enqueueAnnouncement(announcement: Announcement): void;
}

export class ActivityControl {
  readonly watcher: ActivityWatcher;
  private readonly log: PageLogger;
  private unlisten: (() => void) | null = null;
  /** The hide rules in force for the application in front. */
  private hideRuleIds: readonly string[] = [];
  /** Which application and rules those are. */
  private hideKey = "";
  /** Shown again from the tray while those rules were in force: they stay ignored. */
  private hideDismissed = false;

  constructor(
    private readonly host: ActivityHost,
    private readonly deps: ControllerDeps,
  ) {
    this.log = deps.logger("APP");
    const { bridge } = deps;
    this.watcher = new ActivityWatcher({
      getActiveWindow: (shareTitles, userBlocklist) =>
        bridge.invoke<ActiveWindowResult>("get_active_window", {
          shareTitles,
          userBlocklist: [...userBlocklist],
        }),
      generateComment: (request) =>
        bridge.invoke<ActivityComment>("generate_activity_comment", { request }),
      getDailyUsage: (localDate) =>
        bridge.invoke<AiDailyUsage>("get_ai_daily_usage", { localDate }),
      onAnnouncement: (announcement) => host.enqueueAnnouncement(announcement),
      onActivityHideRules: (ids, appId) => this.adoptHideRules(ids, appId),
      onActivityPose: (pose) => this.strikePose(pose),
      isPoseSnoozed: (pose) => host.isPoseSnoozed(pose),
      isUserIdle: () => host.idleForSeconds() > COMMENTARY_IDLE_SECONDS,
      canPoll: () => this.canPoll(),
      getContext: () => ({
        avatarName: host.avatarName(),
        ai: (host.settings() ?? DEFAULT_SETTINGS).ai,
        availablePoses: host.availableAnimations(),
      }),
      now: deps.now,
      timer: deps.timer,
      log: deps.logger("AI"),
    });
  }

  start(): void {
    this.watcher.start();
    try {
      this.unlisten = this.deps.bridge.listen(AI_TEST_EVENT, () => void this.runTest());
    } catch (error) {
      this.log.warn("Could not subscribe to AI test event", error);
    }
  }

  stop(): void {
    this.watcher.stop();
    this.unlisten?.();
    this.unlisten = null;
  }

  /** The tray's "toggle-ai". */
  togglePaused(): void {
    this.watcher.setPaused(!this.watcher.isPaused());
  }

  applySettings(settings: Settings): void {
    this.watcher.refreshHideRules();
    const { ai, character, behavior } = settings;
    if (!hasHideRule(ai.poseRules) || behavior.roamMode === "reminders-only") {
      this.adoptHideRules([], "");
    }
    if (!ai.enabled || !character.autonomousBehavior || behavior.roamMode === "reminders-only") {
      this.watcher.resetCommentaryStreak();
    }
  }

  /**
   * The tray showed the companion again: hide rules in force give way until the next
   * application. True when there were any.
   */
  onShownFromTray(): boolean {
    if (this.hideRuleIds.length === 0 || this.hideDismissed) return false;
    this.hideDismissed = true;
    return true;
  }

  /** The hide rules that want the character away now (none once dismissed from the tray). */
  get activeHideRuleIds(): readonly string[] {
    return this.hideDismissed ? [] : this.hideRuleIds;
  }

  private adoptHideRules(ids: readonly string[], appId: string): void {
    // The same rules told again (after a settings change) keep a dismissal from the tray.
    const key = `${appId}:${ids.join(",")}`;
    if (key !== this.hideKey) this.hideDismissed = false;
    this.hideKey = key;
    this.hideRuleIds = ids;
    // The controller takes the new rules on its next tick.
    this.deps.clock.wake();
  }

  private canPoll(): boolean {
    const settings = this.host.settings();
    if (!settings) return false;
    const { general, character, behavior, ai } = settings;
    return (
      general.companionVisible &&
      !this.host.isSleeping() &&
      behavior.roamMode !== "reminders-only" &&
      ((ai.enabled && character.autonomousBehavior) || ai.poseRules.some((rule) => rule.enabled))
    );
  }

  private strikePose(pose: string): void {
    const { host } = this;
    const settings = host.settings();
    if (!settings || settings.behavior.roamMode === "reminders-only") return;
    if (host.isOccupied() || host.isSleeping()) return;
    if (isPoseId(pose)) host.startPose(pose);
    else host.playReaction(pose);
  }

  private async runTest(): Promise<void> {
    const result = await this.testResult();
    try {
      await this.deps.bridge.emit(AI_TEST_RESULT_EVENT, result);
    } catch (error) {
      this.log.warn("Could not answer the AI test", error);
    }
  }

  private async testResult(): Promise<AiTestResult> {
    const settings = this.host.settings() ?? DEFAULT_SETTINGS;
    if (!settings.general.companionVisible) return { ok: false, error: AI_TEST_HIDDEN_ERROR };
    if (settings.behavior.roamMode === "reminders-only") {
      return { ok: false, error: AI_TEST_REMINDERS_ONLY_ERROR };
    }
    try {
      const comment = await this.watcher.triggerManualTest();
      return {
        ok: true,
        mood: comment.mood,
        message: comment.message,
        model: comment.model ?? null,
      };
    } catch (error) {
      this.deps.logger("AI").warn("AI comment test failed", error);
      return { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
  }
}
