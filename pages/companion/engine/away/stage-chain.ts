// Timed stages that follow each other: a stage with a duration hands over to the next
// one when its time is up, and a long tick can carry through several of them.

/** Absorbs rounding in summed tick deltas so a stage never ends one tick late. */
const EPSILON = 0.000001;

export interface StageChain<S extends string> {
  /** Seconds of each timed stage; stages without one wait for something else. */
  readonly seconds: Partial<Record<S, number>>;
  readonly next: Partial<Record<S, S>>;
}

export const reached = (elapsed: number, seconds: number): boolean => elapsed + EPSILON >= seconds;

/** A tick's length as the stages count it: never negative, nothing for a broken clock. */
export const tickSeconds = (delta: number): number =>
  Number.isFinite(delta) ? Math.max(0, delta) : 0;

/** Moves through every stage whose time is used up, keeping the time left over. */
export function runChain<S extends string>(
  chain: StageChain<S>,
  stage: S,
  elapsed: number,
): { stage: S; elapsed: number; changed: boolean } {
  let changed = false;
  for (;;) {
    const seconds = chain.seconds[stage];
    const next = chain.next[stage];
    if (seconds === undefined || next === undefined || !reached(elapsed, seconds)) break;
    elapsed = Math.max(0, elapsed - seconds);
    stage = next;
    changed = true;
  }
  return { stage, elapsed, changed };
}
