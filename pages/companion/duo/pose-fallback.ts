// A skit asks for poses by name; a character drawn by its user may lack most of them.
// Each missing pose falls back to the nearest one the character has.

const FALLBACKS: ReadonlyMap<string, readonly string[]> = new Map(
  (
    [
      [
        ["laugh", "wink"],
        ["happy", "wave", "idle"],
      ],
      [
        ["shy", "listening", "wave", "jump", "drink", "wake"],
        ["happy", "idle"],
      ],
      [
        ["cry", "bored", "sit", "yawn"],
        ["sleep", "idle"],
      ],
      [
        ["angry", "dizzy"],
        ["surprised", "jump", "idle"],
      ],
      [["speaking"], ["wave", "happy", "idle"]],
      [["celebrate"], ["happy", "jump", "wave", "idle"]],
      [["peek"], ["wave", "walk", "idle"]],
      [
        ["fly", "exercise", "climb"],
        ["jump", "walk", "idle"],
      ],
      [["thinking"], ["idle", "happy"]],
      [["stretch"], ["wave", "idle"]],
      [["meditate"], ["sleep", "sit", "idle"]],
      [
        ["eat", "coffee"],
        ["drink", "happy", "idle"],
      ],
      [["reading"], ["thinking", "idle"]],
      [["facepalm"], ["surprised", "idle"]],
      [["panic"], ["surprised", "jump", "walk", "idle"]],
      [["happy"], ["wave", "idle"]],
      [["surprised"], ["jump", "happy", "idle"]],
      [["walk", "sleep"], ["idle"]],
      [["idle"], []],
    ] as const
  ).flatMap(([names, fallbacks]) => names.map((name) => [name, fallbacks] as const)),
);

/** For a name the table does not know. */
const DEFAULT_FALLBACKS = ["happy", "idle"];

/**
 * The pose itself when the character has it, else the first fallback it has, else
 * `idle`, else its first animation; `idle` for a character with no animations at all.
 */
export function fallbackPose(pose: string, available: readonly string[]): string {
  if (available.includes(pose)) return pose;
  const candidates = FALLBACKS.get(pose) ?? DEFAULT_FALLBACKS;
  const found = candidates.find((name) => available.includes(name));
  if (found) return found;
  if (available.includes("idle")) return "idle";
  return available[0] ?? "idle";
}
