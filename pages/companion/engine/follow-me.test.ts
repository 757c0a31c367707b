import { describe, expect, it } from "vitest";
import type { Point } from "../../shared/geometry";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { rectContains } from "../../shared/geometry";
import { sideBySide } from "../testing/display-fixtures";
import { FollowMeWatcher } from "./follow-me";

const [a, b] = sideBySide(200);
const ON_A = { x: 500, y: 500 };
const ON_B = { x: 3000, y: 500 };
const IN_GAP = { x: 2000, y: 500 };

function watcher() {
  const log = recordingLogger();
  const locate = (p: Point) => [a, b].find((d) => rectContains(d.bounds, p)) ?? null;
  return { log, follow: new FollowMeWatcher(locate, log) };
}

/** Feeds `seconds` of 0.1 s ticks with the cursor at `cursor`; the answers that were not null. */
function dwell(follow: FollowMeWatcher, seconds: number, cursor: Point | null) {
  const answers: string[] = [];
  for (let i = 0; i < Math.round(seconds * 10); i++) {
    const d = follow.update(0.1, cursor, a);
    if (d) answers.push(d.id);
  }
  return answers;
}

describe("following the pointer", () => {
  it.each([
    [2.9, []],
    [3.0, ["B"]],
  ])("after %d s on the other display answers %j", (seconds, expected) => {
    const { follow, log } = watcher();
    expect(dwell(follow, seconds, ON_B)).toEqual(expected);
    expect(log.messages("info")).toEqual(expected.length ? ['User has moved to "B"'] : []);
  });

  it("forgets its candidate once it answers", () => {
    const { follow } = watcher();
    dwell(follow, 3, ON_B);
    expect(follow.candidate).toBeNull();
    expect(dwell(follow, 2.9, ON_B)).toEqual([]);
  });

  it.each([
    ["back on its own display", ON_A],
    ["on no display", IN_GAP],
  ])("starts over when the pointer is %s in between", (_, interruption) => {
    const { follow } = watcher();
    dwell(follow, 2.5, ON_B);
    dwell(follow, 0.1, interruption);
    expect(dwell(follow, 2.9, ON_B)).toEqual([]);
    expect(dwell(follow, 0.1, ON_B)).toEqual(["B"]);
  });

  it("neither counts nor forgets on ticks without a pointer position", () => {
    const { follow } = watcher();
    dwell(follow, 2.5, ON_B);
    expect(dwell(follow, 10, null)).toEqual([]);
    expect(dwell(follow, 0.5, ON_B)).toEqual(["B"]);
  });

  it("reset forgets the time counted", () => {
    const { follow } = watcher();
    dwell(follow, 2.9, ON_B);
    follow.reset();
    expect(dwell(follow, 2.9, ON_B)).toEqual([]);
  });
});
