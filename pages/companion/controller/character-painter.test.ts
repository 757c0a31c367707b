import { describe, expect, it } from "vitest";

import { recordingLogger } from "../../shared/testing/recording-logger";
import { CharacterPainter, drawList, isMirrored, type DrawnCharacter } from "./character-painter";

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
