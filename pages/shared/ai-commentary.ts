// The shapes the core's activity and AI commands answer, and the AI test the settings
// page asks the companion for. Both pages read these.
import type { AiSettings } from "./settings/settings-model";

/** `get_active_window`: what is in front, after the core's privacy filter. */
export type ActiveWindowResult =
  | {
      readonly status: "ok";
      readonly appId: string;
      readonly appName: string;
      readonly processName: string;
      /** Cleaned by the core; null when titles are not shared. */
      readonly title: string | null;
    }
  | { readonly status: "blocked"; readonly reason: "built-in" | "private-title" | "user-excluded" }
  | { readonly status: "unavailable" };

export type CommentMood = "funny" | "sad" | "extraordinary";

/** The `request` argument of `generate_activity_comment`. */
export interface ActivityCommentRequest {
  readonly provider: AiSettings["provider"];
  readonly model: string;
  readonly baseUrl: string;
  readonly maxTokens: number;
  readonly maxCallsPerDay: number;
  readonly localDate: string;
  readonly enforceDailyLimit: boolean;
  readonly avatarName: string;
  readonly persona: AiSettings["persona"];
  readonly category: string;
  readonly appName: string;
  readonly sanitizedTitle: string | null;
  readonly streakMinutes: number;
  readonly timeOfDay: string;
  readonly recentMessages: readonly string[];
  readonly availablePoses: readonly string[];
  readonly lifecycleEvent?: string;
}

/** What `generate_activity_comment` resolves with. */
export interface ActivityComment {
  readonly mood: CommentMood;
  readonly message: string;
  readonly model?: string;
  readonly pose?: string;
}

/** `get_ai_daily_usage`: automatic comments counted by the core for a local date. */
export interface AiDailyUsage {
  readonly date: string;
  readonly count: number;
}

/** Sent by the settings page: show an AI comment on the companion now. */
export const AI_TEST_EVENT = "companion://ai-test";
/** The companion's answer to the test. */
export const AI_TEST_RESULT_EVENT = "companion://ai-test-result";

export type AiTestResult =
  | {
      readonly ok: true;
      readonly mood: CommentMood;
      readonly message: string;
      readonly model: string | null;
    }
  | { readonly ok: false; readonly error: string };
