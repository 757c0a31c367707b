// Turns an AI comment into a performance: the pose it asked for when the character has
// it, else an animation for its mood, and a bubble that stays longer for longer text.
import type { ActivityComment, CommentMood } from "../../shared/ai-commentary";
import type { Announcement } from "../../shared/announcement";
import { clamp } from "../../shared/clamp";
import { PresentationPriority } from "../../shared/presentation-queue";

export const COMMENT_KEY = "ai:comment";
export const COMMENT_LIFETIME_MS = 90_000;

const MOOD_ANIMATIONS: Record<CommentMood, { animation: string; followUp?: string }> = {
  funny: { animation: "happy" },
  sad: { animation: "sleep" },
  extraordinary: { animation: "surprised", followUp: "jump" },
};

/** About 18 characters a second, plus time to notice the bubble; 6 to 10 s. */
export function commentBubbleSeconds(message: string): number {
  return clamp(Math.ceil([...message].length / 18) + 4, 6, 10);
}

/** The announcement for a comment, or null when its message is empty. */
export function commentAnnouncement(
  comment: ActivityComment,
  availablePoses: readonly string[],
  now: number,
): Announcement | null {
  const message = comment.message.trim();
  if (!message) return null;
  const byMood = MOOD_ANIMATIONS[comment.mood] ?? MOOD_ANIMATIONS.funny;
  const pose = comment.pose && availablePoses.includes(comment.pose) ? comment.pose : null;
  return {
    key: COMMENT_KEY,
    title: "AI commentary",
    message,
    animation: pose ?? byMood.animation,
    ...(pose === null && byMood.followUp ? { followUpAnimation: byMood.followUp } : {}),
    bubbleSeconds: commentBubbleSeconds(message),
    avatarId: null,
    entrance: "in-place",
    expiresAt: now + COMMENT_LIFETIME_MS,
    priority: PresentationPriority.AI_COMMENT,
  };
}
