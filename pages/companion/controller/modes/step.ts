/**
 * Seconds between two ticks while anything moves (walking, falling, carried, travelling,
 * a pose on its way, walking in or out of sight): 30 steps a second look as smooth as 60
 * for a character this slow (about 2 px a step at walking speed) and cost half the
 * wake-ups and window moves.
 */
export const MOVEMENT_STEP_SECONDS = 1 / 30;
