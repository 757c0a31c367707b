import { describe, expect, it } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { display } from "../testing/display-fixtures";
import { handleDisplayChange } from "./display-change";

const SIZE = { width: 100, height: 100 };
// The character stood on "HDMI-1", right of the laptop panel "eDP-1".
const laptop = display(
  "eDP-1",
  { x: 0, y: 0, width: 1920, height: 1080 },
  { primary: true, name: "Built-in" },
);
const external = display("HDMI-1", { x: 1920, y: 0, width: 2560, height: 1440 }, { name: "Dell" });
const ON_EXTERNAL = { x: 3000, y: 1340 };
// After unplugging, a remaining monitor moved into the space the external one had.
const moved = display("DP-1", { x: 1920, y: 0, width: 2560, height: 1440 }, { name: "LG" });
// A monitor far off to the left, nearer than the laptop from nowhere.
const leftOf = display("DP-2", { x: -1920, y: 0, width: 1920, height: 1080 }, { name: "Left" });

describe("after a layout change", () => {
  it.each([
    ["the display survived: stays", [laptop, external], "HDMI-1", null],
    [
      "unplugged, another now holds the character: that one",
      [laptop, moved],
      "DP-1",
      'Display "Dell" is gone; moving to "LG"',
    ],
    [
      "unplugged, none holds it: the nearest",
      [leftOf, laptop],
      "eDP-1",
      'Display "Dell" is gone; moving to "Built-in"',
    ],
  ] as const)("%s", (_, displays, expected, warning) => {
    const log = recordingLogger();
    const decision = handleDisplayChange({
      displays: displays,
      current: external,
      position: ON_EXTERNAL,
      size: SIZE,
      log,
    });
    expect(decision).toEqual({
      kind: "enter",
      display: displays.find((d) => d.id === expected),
      moved: warning !== null,
    });
    expect(log.messages("warn")).toEqual(warning ? [warning] : []);
  });

  it("takes the display holding most of a character that straddles a border", () => {
    const log = recordingLogger();
    // Box from x 1900 to 2000: its middle is on "DP-1".
    const decision = handleDisplayChange({
      displays: [laptop, moved],
      current: external,
      position: { x: 1900, y: 980 },
      size: SIZE,
      log,
    });
    expect(decision).toMatchObject({ kind: "enter", display: moved });
  });

  it("reports an error when no display is left", () => {
    const log = recordingLogger();
    expect(
      handleDisplayChange({
        displays: [],
        current: external,
        position: ON_EXTERNAL,
        size: SIZE,
        log,
      }),
    ).toEqual({ kind: "none" });
    expect(log.messages("error")).toEqual(["No display available after a layout change"]);
  });
});
