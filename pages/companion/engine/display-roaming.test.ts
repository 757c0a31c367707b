import { describe, expect, it } from "vitest";
import { scriptedRandom } from "../testing/behaviour-test-kit";
import { display } from "../testing/display-fixtures";
import { DisplayTopology } from "./display-topology";
import { DisplayRoaming, type RoamState } from "./display-roaming";
import type { MovementMode } from "./movement";

// "mid" has a neighbour on each side.
const topology = new DisplayTopology([
  display("west", { x: 0, y: 0, width: 1000, height: 800 }),
  display("mid", { x: 1000, y: 0, width: 1000, height: 800 }),
  display("east", { x: 2000, y: 0, width: 1000, height: 800 }),
]);
const links = topology.linksFrom("mid");
const state = (movementMode: MovementMode = "idle", enabled = true): RoamState => ({
  enabled,
  movementMode,
  links,
});

/** Feeds `seconds` of 0.5 s ticks; the ids of the displays the roaming chose. */
function run(roaming: DisplayRoaming, seconds: number, s: RoamState = state()) {
  const chosen: string[] = [];
  for (let i = 0; i < seconds * 2; i++) {
    const l = roaming.update(0.5, s);
    if (l) chosen.push(l.to);
  }
  return chosen;
}

describe("roaming between displays", () => {
  it("draws nothing before 25 s and checks at 25 s", () => {
    const random = scriptedRandom(0.9);
    random.queue(0, 0);
    const roaming = new DisplayRoaming(random);
    expect(run(roaming, 24.5)).toEqual([]);
    expect(random.pending).toBe(2);
    expect(run(roaming, 0.5)).toEqual(["west"]);
    expect(random.pending).toBe(0);
    expect(roaming.sinceCheck).toBe(0);
  });

  it.each([
    [0.34, 0, ["west"]],
    [0.34, 0.99, ["east"]],
    [0.35, 0, []],
  ])("a chance draw of %d and a pick draw of %d set off for %j", (chance, pick, expected) => {
    const random = scriptedRandom(0.9);
    random.queue(chance, pick);
    expect(run(new DisplayRoaming(random), 25)).toEqual(expected);
  });

  it("skips a check while the character is busy, and the next one comes 25 s later", () => {
    const random = scriptedRandom(0.9);
    random.queue(0, 0);
    const roaming = new DisplayRoaming(random);
    expect(run(roaming, 25, state("walking"))).toEqual([]);
    expect(random.pending).toBe(2);
    expect(roaming.sinceCheck).toBe(0);
    expect(run(roaming, 24.5)).toEqual([]);
    expect(run(roaming, 0.5)).toEqual(["west"]);
  });

  it("does not count while disabled", () => {
    const roaming = new DisplayRoaming(scriptedRandom(0));
    run(roaming, 60, state("idle", false));
    expect(roaming.sinceCheck).toBe(0);
  });
});
