// Decides when the character comments on what the user is doing. Every five seconds it
// asks the core what is in front, keeps a focus streak per kind of work, and once a
// streak is long enough and no cooldown runs it asks the core for a comment. The same
// polls drive the user's activity pose rules and hide rules.
import type {
  ActiveWindowResult,
  ActivityComment,
  ActivityCommentRequest,
  AiDailyUsage,
} from "../../shared/ai-commentary";
import type { Announcement } from "../../shared/announcement";
import { clamp } from "../../shared/clamp";
import type { PageLogger } from "../../shared/logger";
import type { AiSettings } from "../../shared/settings/settings-model";
import type { IntervalTimer } from "../engine/layout-watcher";
import {
  classifyActivity,
  isPlayingMedia,
  localDateText,
  pageAppId,
  timeOfDay,
} from "./categories";
import { commentAnnouncement } from "./comment-announcement";
import { CommentaryStreak } from "./commentary-streak";
import { HideRuleTracker, hideRulesFor } from "./hide-rules";
import { PoseRuleTracker, type PoseTrigger, type RuleSubject } from "./pose-rule-tracker";
import { UsageMirror } from "./usage-mirror";

export const ACTIVITY_POLL_MS = 5000;
/** A poll credits at most this much, so a machine waking from sleep does not jump a streak. */
export const MAX_CREDIT_SECONDS = 15;
export const RECENT_MESSAGES_KEPT = 4;

/** What the manual test comments on when nothing is known in front. */
const TEST_ACTIVITY: Activity = {
  category: "coding",
  appName: "Pimblet",
  title: "Testing companion commentary",
};

export interface ActivityContext {
  readonly avatarName: string;
  readonly ai: AiSettings;
  /** The character's animation names. */
  readonly availablePoses: readonly string[];
}

export interface ActivityWatcherDeps {
  getActiveWindow(
    shareTitles: boolean,
    userBlocklist: readonly string[],
  ): Promise<ActiveWindowResult>;
  generateComment(request: ActivityCommentRequest): Promise<ActivityComment>;
  getDailyUsage(localDate: string): Promise<AiDailyUsage>;
  onAnnouncement(announcement: Announcement): void;
  /** The hide rules in force changed; an empty list ends hiding. */
  onActivityHideRules(ruleIds: readonly string[], appId: string): void;
  onActivityPose(pose: string, trigger: PoseTrigger): void;
  isPoseSnoozed(pose: string): boolean;
  isUserIdle(): boolean;
  canPoll(): boolean;
  getContext(): ActivityContext;
  /** Wall-clock milliseconds. */
  now(): number;
  readonly timer: IntervalTimer;
  /** Tagged "AI". */
  readonly log: PageLogger;
}

interface Activity {
  readonly category: string;
  readonly appName: string;
  readonly title: string | null;
}

export class ActivityWatcher {
  private timerId: number | null = null;
  /** Bumped by stop(), so a poll still in flight stays quiet afterwards. */
  private generation = 0;
  private inFlight = false;
  private paused = false;
  private lastTickAt: number | null = null;
  private cooldownUntil = 0;
  private recentMessages: string[] = [];
  private readonly streak = new CommentaryStreak();
  private readonly usage = new UsageMirror();
  private readonly poses: PoseRuleTracker;
  private readonly hiding: HideRuleTracker;

  constructor(private readonly deps: ActivityWatcherDeps) {
    this.poses = new PoseRuleTracker({
      isPoseSnoozed: (pose) => deps.isPoseSnoozed(pose),
      onActivityPose: (pose, trigger) => deps.onActivityPose(pose, trigger),
    });
    this.hiding = new HideRuleTracker((ids, appId) => deps.onActivityHideRules(ids, appId));
  }

  get isRunning(): boolean {
    return this.timerId !== null;
  }

  start(): void {
    if (this.timerId !== null) return;
    const now = this.deps.now();
    this.lastTickAt = now;
    void this.syncUsage(localDateText(now));
    this.timerId = this.deps.timer.setInterval(() => void this.pollOnce(), ACTIVITY_POLL_MS);
  }

  stop(): void {
    if (this.timerId === null) return;
    this.deps.timer.clearInterval(this.timerId);
    this.timerId = null;
    this.generation++;
  }

  isPaused(): boolean {
    return this.paused;
  }

  setPaused(paused: boolean): void {
    if (paused === this.paused) return;
    this.paused = paused;
    if (paused) this.streak.reset();
    this.lastTickAt = this.deps.now();
    this.deps.log.info(paused ? "AI commentary paused" : "AI commentary resumed");
  }

  /** Forgets the commentary streak and the application the pose rules follow. */
  resetStreak(): void {
    this.streak.reset();
    this.poses.reset();
  }

  resetCommentaryStreak(): void {
    this.streak.reset();
    this.lastTickAt = this.deps.now();
  }

  /** The rules changed: the next poll tells the controller its hide rules again. */
  refreshHideRules(): void {
    this.hiding.refresh();
  }

  /** The hide rules in force, as last reported. */
  get activeHideRuleIds(): readonly string[] {
    return this.hiding.activeIds;
  }

  /**
   * Shows a comment now, whatever the streaks, cooldown, pause or local limit say; it
   * is not counted against the daily limit. Rejects with the core's error.
   */
  async triggerManualTest(): Promise<ActivityComment> {
    const context = this.deps.getContext();
    const { ai } = context;
    let activity = TEST_ACTIVITY;
    try {
      const answer = await this.deps.getActiveWindow(ai.shareWindowTitles, ai.excludedApps);
      if (answer.status === "ok") activity = this.describe(answer);
    } catch {
      // The test comments on itself instead.
    }
    const now = this.deps.now();
    const request = this.commentRequest(context, activity, now, false);
    const comment = await this.deps.generateComment(request);
    this.deliver(comment, context.availablePoses);
    return comment;
  }

  /** One poll; the timer calls it every five seconds. */
  async pollOnce(): Promise<void> {
    const { deps } = this;
    if (this.inFlight || !deps.canPoll()) {
      this.lastTickAt = deps.now();
      return;
    }
    const now = deps.now();
    const elapsed = this.lastTickAt === null ? 5 : (now - this.lastTickAt) / 1000;
    const credit = clamp(elapsed, 0, MAX_CREDIT_SECONDS);
    this.lastTickAt = now;
    const context = deps.getContext();
    const { ai } = context;
    const anyRule = ai.poseRules.some((rule) => rule.enabled);
    const commentary = ai.enabled && !this.paused && !deps.isUserIdle();
    if (!commentary && !anyRule) return;

    const today = localDateText(now);
    const limitReached = this.usage.limitReached(today, ai.maxCallsPerDay);
    const generation = this.generation;
    this.inFlight = true;
    try {
      const answer = await deps.getActiveWindow(ai.shareWindowTitles, ai.excludedApps);
      if (generation !== this.generation) return;
      if (answer.status === "blocked") {
        this.hiding.clear();
        this.resetStreak();
        return;
      }
      if (answer.status !== "ok") {
        this.hiding.clear();
        return;
      }

      const activity = this.describe(answer);
      const appId = pageAppId(answer.appId, answer.processName);
      this.hiding.show(appId, hideRulesFor(ai.poseRules, appId, answer.processName));

      const scene = { rules: ai.poseRules, availablePoses: context.availablePoses, now };
      const subject = {
        appName: answer.appName,
        appId,
        processName: answer.processName,
        category: activity.category,
      };
      const media = isPlayingMedia(activity.category, answer.appName, answer.title);
      this.poses.observe(subject, credit, media, ai.streakMinutes * 60, scene);

      if (!commentary) return;
      this.streak.advance(activity.category, answer.appName, answer.title, credit);
      if (this.streak.seconds < ai.streakMinutes * 60 || now < this.cooldownUntil) return;

      const active: Activity = {
        category: this.streak.category ?? activity.category,
        appName: this.streak.app ?? activity.appName,
        title: this.streak.app !== null ? this.streak.title : activity.title,
      };
      const current = active.appName === answer.appName;
      const focused: RuleSubject = {
        appName: active.appName,
        appId: current ? appId : (this.poses.trackedApp?.appId ?? null),
        processName: current ? answer.processName : null,
        category: active.category,
      };
      this.poses.evaluate(focused, "long-focus", scene);
      this.cooldownUntil = now + ai.cooldownMinutes * 60_000;
      this.streak.reset();
      if (limitReached) return;
      await this.requestAndAnnounce(this.commentRequest(context, active, now, true), context);
    } catch (error) {
      deps.log.warn("Activity poll failed", error);
    } finally {
      this.inFlight = false;
    }
  }

  private describe(answer: Extract<ActiveWindowResult, { status: "ok" }>): Activity {
    return {
      category: classifyActivity(answer.appName, answer.processName, answer.title),
      appName: answer.appName,
      title: answer.title,
    };
  }

  private commentRequest(
    context: ActivityContext,
    activity: Activity,
    now: number,
    automatic: boolean,
  ): ActivityCommentRequest {
    const { ai } = context;
    return {
      provider: ai.provider,
      model: ai.model,
      baseUrl: ai.baseUrl,
      // The core takes whole numbers here; the settings allow fractions.
      maxTokens: Math.round(ai.maxTokens),
      maxCallsPerDay: ai.maxCallsPerDay,
      localDate: localDateText(now),
      enforceDailyLimit: automatic,
      avatarName: context.avatarName,
      persona: ai.persona,
      category: activity.category,
      appName: activity.appName,
      sanitizedTitle: activity.title,
      streakMinutes: Math.round(ai.streakMinutes),
      timeOfDay: timeOfDay(now),
      recentMessages: [...this.recentMessages],
      availablePoses: [...context.availablePoses],
      ...(automatic ? { lifecycleEvent: "long-focus" } : {}),
    };
  }

  private async requestAndAnnounce(
    request: ActivityCommentRequest,
    context: ActivityContext,
  ): Promise<void> {
    const generation = this.generation;
    try {
      const comment = await this.deps.generateComment(request);
      if (generation !== this.generation) return;
      this.usage.countOne(request.localDate);
      this.deliver(comment, context.availablePoses);
    } catch (error) {
      // The core may have counted calls we did not see (another day's start, a restart).
      await this.syncUsage(request.localDate);
      this.deps.log.warn("Could not generate AI activity comment", error);
    }
  }

  private deliver(comment: ActivityComment, availablePoses: readonly string[]): void {
    const announcement = commentAnnouncement(comment, availablePoses, this.deps.now());
    if (!announcement) return;
    this.recentMessages = [...this.recentMessages, announcement.message].slice(
      -RECENT_MESSAGES_KEPT,
    );
    this.deps.onAnnouncement(announcement);
  }

  private async syncUsage(today: string): Promise<void> {
    try {
      this.usage.adopt(today, await this.deps.getDailyUsage(today));
    } catch {
      // The mirror only spares requests; the core's own check still holds.
    }
  }
}
