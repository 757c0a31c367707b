// One animation of a character pack: the piece of the manifest that base animations,
// clips and the player share.
export interface AnimationEntry {
  readonly format: "png-sequence";
  /** Frames per second, 1 .. 60, may be fractional. */
  readonly fps: number;
  readonly loop: boolean;
  /** Pack paths in playing order; never empty. */
  readonly frames: readonly string[];
}

export type AnimationMap = Readonly<Record<string, AnimationEntry>>;
