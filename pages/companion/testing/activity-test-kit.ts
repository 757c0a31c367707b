// Test support for the activity watcher: a scripted front window, a core that answers
// comments and daily usage, and a rig that polls on a fake clock and records what the
// watcher asks the controller to do.
import type {
  ActiveWindowResult,
  ActivityComment,
  ActivityCommentRequest,
} from "../../shared/ai-commentary";
import type { Announcement } from "../../shared/announcement";
import {
  DEFAULT_SETTINGS,
  type AiSettings,
  type PoseRule,
} from "../../shared/settings/settings-model";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { ActivityWatcher, ACTIVITY_POLL_MS } from "../activity/activity-watcher";
import type { PoseTrigger } from "../activity/pose-rule-tracker";
import { FakeTime } from "./reminder-test-kit";

/** Monday 14 December 2026, 10:00 in Berlin. */
export const ACTIVITY_START = Date.UTC(2026, 11, 14, 9, 0);

export function frontApp(
  appName: string,
  processName = appName.toLowerCase(),
  title: string | null = null,
  appId = `${processName}.desktop`,
): ActiveWindowResult {
  return { status: "ok", appId, appName, processName, title };
}

export const CODE = frontApp("Visual Studio Code", "code", "main.ts — pimblet");
export const CHAT = frontApp("Slack", "slack", "general");

export function poseRule(fields: Partial<PoseRule> & Pick<PoseRule, "id" | "pose">): PoseRule {
  return {
    match: "",
    matchType: "app",
    appId: null,
    action: "pose",
    trigger: "any",
    enabled: true,
    ...fields,
  };
}

export type CommentAnswer = ActivityComment | Error | (() => Promise<ActivityComment>);

export class ActivityRig {
  readonly time = new FakeTime(ACTIVITY_START);
  readonly log = recordingLogger();
  ai: AiSettings = { ...DEFAULT_SETTINGS.ai, enabled: true, streakMinutes: 5, cooldownMinutes: 15 };
  front: ActiveWindowResult | Error = CODE;
  idle = false;
  canPoll = true;
  snoozed = new Set<string>();
  availablePoses: string[] = ["idle", "happy", "sleep", "surprised", "jump", "thinking", "wave"];
  /** What the core's daily usage says, or an error. */
  usage: { date: string; count: number } | Error = new Error("no usage file");
  /** Answers to comment requests, in order; the last one repeats. */
  answers: CommentAnswer[] = [{ mood: "funny", message: "Still at it?", model: "m" }];
  readonly windowAsks: Array<{ shareTitles: boolean; userBlocklist: readonly string[] }> = [];
  readonly requests: Array<{ request: ActivityCommentRequest; at: number }> = [];
  readonly announcements: Announcement[] = [];
  readonly poses: Array<{ pose: string; trigger: PoseTrigger; at: number }> = [];
  readonly hideRules: Array<{ ids: readonly string[]; appId: string }> = [];
  readonly watcher: ActivityWatcher;

  constructor() {
    this.watcher = new ActivityWatcher({
      getActiveWindow: async (shareTitles, userBlocklist) => {
        this.windowAsks.push({ shareTitles, userBlocklist });
        if (this.front instanceof Error) throw this.front;
        return this.front;
      },
      generateComment: async (request) => {
        this.requests.push({ request, at: this.time.now });
        const answer = this.answers.length > 1 ? this.answers.shift()! : this.answers[0];
        if (answer instanceof Error) throw answer.message;
        return typeof answer === "function" ? answer() : answer;
      },
      getDailyUsage: async () => {
        if (this.usage instanceof Error) throw this.usage.message;
        return this.usage;
      },
      onAnnouncement: (announcement) => this.announcements.push(announcement),
      onActivityHideRules: (ids, appId) => this.hideRules.push({ ids, appId }),
      onActivityPose: (pose, trigger) => this.poses.push({ pose, trigger, at: this.time.now }),
      isPoseSnoozed: (pose) => this.snoozed.has(pose),
      isUserIdle: () => this.idle,
      canPoll: () => this.canPoll,
      getContext: () => ({
        avatarName: "Ombrin",
        ai: this.ai,
        availablePoses: this.availablePoses,
      }),
      now: () => this.time.now,
      timer: this.time,
      log: this.log,
    });
  }

  async start(): Promise<void> {
    this.watcher.start();
    await settle();
  }

  /** Lets `n` polls run, five seconds apart, each to its end. */
  async poll(n = 1): Promise<void> {
    for (let i = 0; i < n; i++) {
      this.time.advance(ACTIVITY_POLL_MS);
      await settle();
    }
  }

  /** Polls until `seconds` have passed. */
  polls(seconds: number): Promise<void> {
    return this.poll(Math.round((seconds * 1000) / ACTIVITY_POLL_MS));
  }

  /** Seconds since the start at which comments were requested. */
  requestTimes(): number[] {
    return this.requests.map((r) => (r.at - ACTIVITY_START) / 1000);
  }
}

export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
