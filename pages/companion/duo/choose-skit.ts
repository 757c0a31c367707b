// Which skit the partner plays: a weighted draw over the allowed ones, where anything
// played lately counts for a tenth so the same scene rarely comes twice in a row.
import { fallbackPose } from "./pose-fallback";
import { SKITS, type Beat, type Skit } from "./skits";

export const RECENT_SKITS = 5;
export const RECENT_WEIGHT_FACTOR = 0.1;

export interface SkitPermissions {
  readonly allowChat: boolean;
  readonly allowTeasing: boolean;
  readonly allowFlyTogether: boolean;
}

export interface SkitCast {
  readonly mainAnimations: readonly string[];
  readonly partnerAnimations: readonly string[];
  readonly mainName: string;
  readonly partnerName: string;
}

export interface SkitDraw extends SkitPermissions, SkitCast {
  /** Ids of the skits played last, newest last. */
  readonly recent: readonly string[];
  /** Uniform in [0, 1). */
  readonly random: () => number;
}

/** Flying together needs someone who can fly: at least one of the two. */
export function isSkitAllowed(
  skit: Skit,
  allow: SkitPermissions,
  cast: Pick<SkitCast, "mainAnimations" | "partnerAnimations">,
): boolean {
  switch (skit.category) {
    case "chat":
      return allow.allowChat;
    case "tease":
      return allow.allowTeasing;
    case "fly-together":
      return (
        allow.allowFlyTogether &&
        (cast.mainAnimations.includes("fly") || cast.partnerAnimations.includes("fly"))
      );
  }
}

export function allowedSkits(
  allow: SkitPermissions,
  cast: Pick<SkitCast, "mainAnimations" | "partnerAnimations">,
  table: readonly Skit[] = SKITS,
): Skit[] {
  return table.filter((skit) => isSkitAllowed(skit, allow, cast));
}

/** The chance weight of each skit of a pool, in pool order. */
export function skitWeights(pool: readonly Skit[], recent: readonly string[]): number[] {
  const lately = new Set(recent.slice(-RECENT_SKITS));
  return pool.map((skit) => skit.ambientWeight * (lately.has(skit.id) ? RECENT_WEIGHT_FACTOR : 1));
}

/** Walks the pool in order; the last one when rounding leaves a remainder, the first for a total of 0. */
export function drawSkit(pool: readonly Skit[], recent: readonly string[], random: () => number) {
  if (pool.length === 0) throw new Error("There is no skit to choose from");
  const weights = skitWeights(pool, recent);
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  if (total <= 0) return pool[0];
  const r = Math.min(Math.max(random(), 0), 1 - Number.EPSILON);
  let remainder = r * total;
  for (let i = 0; i < pool.length; i++) {
    remainder -= weights[i];
    if (remainder <= 0) return pool[i];
  }
  return pool[pool.length - 1];
}

const nameOr = (name: string, fallback: string) => name.trim() || fallback;

/** The skit with its lines spoken by these two and its poses ones they have. */
export function resolveSkit(skit: Skit, cast: SkitCast): Skit {
  const main = nameOr(cast.mainName, "buddy");
  const partner = nameOr(cast.partnerName, "friend");
  const beats = skit.beats.map((beat): Beat => ({
    ...beat,
    line: beat.line.replaceAll("{main}", main).replaceAll("{partner}", partner),
    mainPose: fallbackPose(beat.mainPose, cast.mainAnimations),
    partnerPose: fallbackPose(beat.partnerPose, cast.partnerAnimations),
  }));
  return { ...skit, beats };
}

/** Draws among the allowed skits, or among the chats when nothing is allowed, and resolves it. */
export function chooseSkit(draw: SkitDraw, table: readonly Skit[] = SKITS): Skit {
  const allowed = allowedSkits(draw, draw, table);
  const pool = allowed.length > 0 ? allowed : table.filter((skit) => skit.category === "chat");
  return resolveSkit(drawSkit(pool, draw.recent, draw.random), draw);
}
