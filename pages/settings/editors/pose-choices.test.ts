import { describe, expect, it } from "vitest";
import { poseChoices } from "./pose-choices";

const FIXED = ["", "wave", "happy", "surprised", "drink", "sleep", "jump"];
const avatars = [
  { id: "ombrin", name: "Ombrin", slots: ["idle", "walk", "wave", "yawn", "juggle", "sit"] },
  { id: "user:moss", name: "Moss", slots: ["idle", "fly"] },
];

describe("pose choices", () => {
  it.each([
    {
      name: "the worn avatar's poses in catalogue order, then its other slots",
      item: null,
      current: "wave",
      extra: [
        ["sit", "Sit (Custom)"],
        ["yawn", "Yawn (Custom)"],
        ["juggle", "juggle (Custom)"],
      ],
    },
    {
      name: "the item's own avatar",
      item: "user:moss",
      current: "wave",
      extra: [["fly", "Fly (Custom)"]],
    },
    {
      name: "the first avatar when the item's is not listed",
      item: "user:gone",
      current: "wave",
      extra: [
        ["sit", "Sit (Custom)"],
        ["yawn", "Yawn (Custom)"],
        ["juggle", "juggle (Custom)"],
      ],
    },
    {
      name: "a current animation no avatar offers",
      item: "user:moss",
      current: "panic",
      extra: [
        ["fly", "Fly (Custom)"],
        ["panic", "Panic Dash (Custom)"],
      ],
    },
  ])("$name", ({ item, current, extra }) => {
    const choices = poseChoices(avatars, item, "ombrin", current);
    expect(choices.map((c) => c.value)).toEqual([...FIXED, ...extra.map(([v]) => v)]);
    expect(choices.slice(FIXED.length).map((c) => c.label)).toEqual(extra.map(([, l]) => l));
  });
});
