import { describe, expect, it } from "vitest";

import { recordingLogger } from "../../shared/testing/recording-logger";
import { layoutSingle } from "../engine/window-layout";
import {
  bubbleDrawing,
  CharacterPainter,
  drawList,
  isMirrored,
  type DrawnCharacter,
} from "./character-painter";

const main: DrawnCharacter = {
  frameUrl: "/characters/ombrin/idle/001.png",
  at: { x: 112, y: 116 },
  size: { width: 128, height: 128 },
  mirrored: true,
};

describe("drawList", () => {
  it("puts a partner first and the main character last, with full URLs", () => {
    const partner: DrawnCharacter = {
      frameUrl: "asset://localhost/home/u/avatars/cat/idle.png?v=2",
      at: { x: 0, y: 116 },
      size: { width: 96, height: 96 },
      mirrored: false,
      opacity: 0.5,
      entrance: { offset: -0.12, tilt: 8 },
    };
    expect(drawList(main, partner)).toEqual([
      {
        frame: "asset://localhost/home/u/avatars/cat/idle.png?v=2",
        x: 0,
        y: 116,
        width: 96,
        height: 96,
        mirrored: false,
        opacity: 0.5,
        clip: true,
        offset: -0.12,
        tilt: 8,
      },
      {
        frame: "pimblet://localhost/characters/ombrin/idle/001.png",
        x: 112,
        y: 116,
        width: 128,
        height: 128,
        mirrored: true,
        opacity: 1,
        clip: false,
        offset: 0,
        tilt: 0,
      },
    ]);
  });

  it("leaves out a character without a frame, and draws nothing for none", () => {
    expect(drawList({ ...main, frameUrl: "" })).toEqual([]);
    expect(drawList(null)).toEqual([]);
  });

  it.each([
    ["right", "right", false],
    ["left", "right", true],
    ["right", "left", true],
    ["left", "left", false],
  ] as const)("facing %s with artwork facing %s mirrors: %s", (facing, source, mirrored) => {
    expect(isMirrored(facing, source)).toBe(mirrored);
  });
});

describe("CharacterPainter", () => {
  it("sends a list only when it differs from the one sent last", async () => {
    const sent: unknown[] = [];
    const painter = new CharacterPainter(
      {
        invoke: async (command, args) => {
          sent.push([command, args]);
          return undefined as never;
        },
      },
      recordingLogger(),
    );
    painter.paint(drawList(main));
    painter.paint(drawList({ ...main }));
    painter.paint(drawList({ ...main, at: { x: 112, y: 0 } }));
    painter.paint([]);
    painter.paint([]);
    await Promise.resolve();
    expect(
      sent.map((s) => (s as [string, { characters: unknown[] }])[1].characters.length),
    ).toEqual([1, 1, 0]);
    expect((sent[0] as [string])[0]).toBe("window|draw_characters");
  });
});

describe("bubbleDrawing", () => {
  const workArea = { x: 0, y: 0, width: 1920, height: 1040 };
  const size = { width: 128, height: 128 };

  it("places the bubble over the character with the tail inside the window", () => {
    const layout = layoutSingle(size, { x: 1750, y: 900 }, workArea, true);
    expect(bubbleDrawing(layout, "Time to   drink\nwater")).toEqual({
      x: 0,
      y: 0,
      width: 240,
      height: 116,
      tailX: layout.tailX,
      text: "Time to drink water",
    });
  });

  it("has no bubble without text or without room for one in the layout", () => {
    const layout = layoutSingle(size, { x: 100, y: 900 }, workArea, true);
    expect(bubbleDrawing(layout, "  \n ")).toBeNull();
    expect(bubbleDrawing(layout, null)).toBeNull();
    expect(bubbleDrawing(layoutSingle(size, { x: 100, y: 900 }, workArea, false), "Hi")).toBeNull();
  });
});

describe("CharacterPainter with the bubble and the hitbox", () => {
  it("sends the bubble, the window size and the hitbox with the list, again when one changes", async () => {
    const sent: Array<Record<string, unknown>> = [];
    const painter = new CharacterPainter(
      {
        invoke: async (_command, args) => {
          sent.push(args as Record<string, unknown>);
          return undefined as never;
        },
      },
      recordingLogger(),
    );
    const bubble = { x: 0, y: 0, width: 240, height: 116, tailX: 176, text: "Drink!" };
    const tall = { width: 240, height: 244 };
    const hitbox = { x: 40, y: 130, width: 48, height: 100 };
    painter.paint(drawList(main), { bubble, windowSize: tall });
    painter.paint(drawList(main), { bubble: { ...bubble }, windowSize: { ...tall } });
    painter.paint(drawList(main), { bubble: { ...bubble, text: "Stretch!" }, windowSize: tall });
    painter.paint(drawList(main), { bubble: null, windowSize: { width: 128, height: 128 } });
    painter.paint(drawList(main), {
      bubble: null,
      windowSize: { width: 128, height: 128 },
      hitbox,
    });
    painter.paint(drawList(main), {
      bubble: null,
      windowSize: { width: 128, height: 128 },
      hitbox: { ...hitbox },
    });
    painter.paint(drawList(main), {
      bubble: null,
      windowSize: { width: 128, height: 128 },
      hitbox: null,
    });
    await Promise.resolve();
    const small = { bubble: null, windowWidth: 128, windowHeight: 128 };
    expect(sent).toEqual([
      { characters: drawList(main), bubble, windowWidth: 240, windowHeight: 244, hitbox: null },
      {
        characters: drawList(main),
        bubble: { ...bubble, text: "Stretch!" },
        windowWidth: 240,
        windowHeight: 244,
        hitbox: null,
      },
      { characters: drawList(main), ...small, hitbox: null },
      { characters: drawList(main), ...small, hitbox },
      { characters: drawList(main), ...small, hitbox: null },
    ]);
  });
});
