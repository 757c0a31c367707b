// Plays an animation so that it is sure to end: a pose plays its sequence once, any
// other looping clip plays its frames once. Reactions rely on it to return to idle.
import { findPose } from "../../shared/poses";
import type { AnimationPlayer, PlayOptions } from "./animation-player";

export function playThrough(
  player: Pick<AnimationPlayer, "play" | "playSequence" | "clipInfo">,
  name: string,
  options: PlayOptions,
): boolean {
  const pose = findPose(name);
  if (pose) {
    const { frames, frameDurations } = pose.sequence;
    if (player.playSequence(name, { frames, loopFrom: null, frameDurations }, options)) return true;
  }
  const info = player.clipInfo(name);
  if (info?.loop) {
    const frames = Array.from({ length: info.frames }, (_, i) => i);
    if (player.playSequence(name, { frames, loopFrom: null }, options)) return true;
  }
  return player.play(name, options);
}
