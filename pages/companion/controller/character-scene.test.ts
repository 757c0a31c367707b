import { describe, expect, it } from "vitest";

import type { LoadedCharacter } from "../../shared/characters/load-character";
import type { Rect, Size } from "../../shared/geometry";
import type { EntranceEffect } from "../engine/away/edge-geometry";
import { BUBBLE_ACTIONS_HEIGHT, BUBBLE_BLOCK, layoutSingle } from "../engine/window-layout";
import { NO_ACTIONS, REMINDER_ACTIONS } from "../reminders/bubble-actions";
import { characterScene } from "./character-scene";
import type { ViewState } from "./view-state";

const workArea = { x: 0, y: 0, width: 1920, height: 1040 };
const character = {
  manifest: { hitbox: { x: 0.25, y: 0.125, width: 0.5, height: 0.75 }, facing: "right" },
} as unknown as LoadedCharacter;

function view(
  size: Size,
  options: {
    visible?: boolean;
    touchable?: boolean;
    bubble?: boolean;
    actions?: boolean;
    entrance?: EntranceEffect;
  },
): ViewState {
  const bubble = options.bubble ?? false;
  const actions = bubble && (options.actions ?? false);
  return {
    visible: options.visible ?? true,
    touchable: options.touchable ?? true,
    character,
    layout: layoutSingle(size, { x: 600, y: 900 }, workArea, bubble, actions),
    size,
    facing: "right",
    debug: false,
    bubbleText: bubble ? "Drink some water" : null,
    bubbleActions: actions ? REMINDER_ACTIONS : NO_ACTIONS,
    entrance: options.entrance ?? null,
  };
}

const sceneOf = (state: ViewState) =>
  characterScene({
    view: state,
    main: { clip: "idle", frameUrl: "/characters/ombrin/idle/001.png" },
    sourceFacing: () => "right",
    visit: null,
    partner: null,
  }).scene;
const hitboxOf = (state: ViewState) => sceneOf(state).hitbox;

const size128 = { width: 128, height: 128 };
const size256 = { width: 256, height: 256 };

describe("the hitbox sent with the draw list", () => {
  it.each<[string, ViewState, Rect | null]>([
    ["visible", view(size128, {}), { x: 32, y: 16, width: 64, height: 96 }],
    ["scaled twice", view(size256, {}), { x: 64, y: 32, width: 128, height: 192 }],
    // The bubble above puts the character (and its hitbox) lower in the taller window.
    ["below a bubble", view(size128, { bubble: true }), { x: 32, y: 132, width: 64, height: 96 }],
    ["hidden", view(size128, { visible: false }), null],
    ["taking no pointer input", view(size128, { touchable: false }), null],
    [
      "shifted half out at an edge, clipped at the box",
      view(size128, { entrance: { offset: 0.5, tilt: 0 } }),
      { x: 96, y: 16, width: 32, height: 96 },
    ],
  ])("%s", (_name, state, hitbox) => {
    expect(hitboxOf(state)).toEqual(hitbox);
  });
});

describe("a reminder's buttons", () => {
  it("go with its bubble, in a band taller by their row, with the character below it", () => {
    const plain = sceneOf(view(size128, { bubble: true }));
    const steered = sceneOf(view(size128, { bubble: true, actions: true }));
    expect(plain.bubble?.actions).toBeUndefined();
    expect(steered.bubble?.actions?.map((a) => a.label)).toEqual(["Done", "Snooze", "Skip"]);
    expect(steered.bubble?.height).toBe(BUBBLE_BLOCK + BUBBLE_ACTIONS_HEIGHT);
    expect(steered.windowSize?.height).toBe(BUBBLE_BLOCK + BUBBLE_ACTIONS_HEIGHT + 128);
    expect(steered.hitbox?.y).toBe((plain.hitbox?.y ?? 0) + BUBBLE_ACTIONS_HEIGHT);
  });
});
