import { describe, expect, it } from "vitest";
import { display, sideBySide } from "../testing/display-fixtures";
import { DisplayTopology, type DisplayLink } from "./display-topology";

const pick = (l: DisplayLink | null) =>
  l && { to: l.to, direction: l.direction, touching: l.touching };

describe("building links", () => {
  it.each([
    [0, true],
    [1, true],
    [2, true],
    [3, false],
  ])("side by side with a %i px gap: touching %s", (gap, touching) => {
    const topology = new DisplayTopology(sideBySide(gap));
    // A bridge spans the other display's whole height, a border the shared part: equal here.
    expect(topology.linksFrom("A")).toEqual([
      { from: "A", to: "B", direction: "right", overlapStart: 0, overlapEnd: 1080, touching },
    ]);
    expect(topology.linksFrom("B")).toEqual([
      { from: "B", to: "A", direction: "left", overlapStart: 0, overlapEnd: 1080, touching },
    ]);
  });

  it("links a display stacked on another over their shared horizontal range only", () => {
    const lower = display("lower", { x: 0, y: 1080, width: 1920, height: 1080 });
    const upper = display("upper", { x: 500, y: 0, width: 1920, height: 1080 });
    const topology = new DisplayTopology([lower, upper]);
    expect(topology.allLinks).toEqual([
      {
        from: "lower",
        to: "upper",
        direction: "up",
        overlapStart: 500,
        overlapEnd: 1920,
        touching: true,
      },
      {
        from: "upper",
        to: "lower",
        direction: "down",
        overlapStart: 500,
        overlapEnd: 1920,
        touching: true,
      },
    ]);
  });

  it("does not treat displays meeting only at a corner as neighbours", () => {
    const a = display("A", { x: 0, y: 0, width: 1000, height: 1000 });
    const b = display("B", { x: 1000, y: 1000, width: 1000, height: 1000 });
    const links = new DisplayTopology([a, b]).allLinks;
    expect(links.map(pick)).toEqual([
      // Equal distances in x and y: the bridge goes sideways.
      { to: "B", direction: "right", touching: false },
      { to: "A", direction: "left", touching: false },
    ]);
  });

  it("bridges only displays without a border, to the nearest centre, along the larger difference", () => {
    const a = display("A", { x: 0, y: 0, width: 1000, height: 1000 });
    const b = display("B", { x: 1000, y: 0, width: 1000, height: 1000 });
    // Far below and a little to the right of A: its nearest centre is A's, mostly vertical.
    const c = display("C", { x: 300, y: 3000, width: 800, height: 600 });
    const topology = new DisplayTopology([a, b, c]);
    expect(topology.linksFrom("A").map(pick)).toEqual([
      { to: "B", direction: "right", touching: true },
    ]);
    expect(topology.linksFrom("C")).toEqual([
      { from: "C", to: "A", direction: "up", overlapStart: 0, overlapEnd: 1000, touching: false },
    ]);
  });

  it("gives a single display no links", () => {
    expect(new DisplayTopology([sideBySide()[0]]).allLinks).toEqual([]);
  });
});

describe("choosing a link", () => {
  // One wide display below two narrower ones.
  const wide = display("wide", { x: 0, y: 1080, width: 3840, height: 1080 });
  const left = display("left", { x: 0, y: 0, width: 1600, height: 1080 });
  const right = display("right", { x: 2000, y: 0, width: 1840, height: 1080 });
  const topology = new DisplayTopology([wide, left, right]);

  it.each([
    ["inside the left interval", 800, "left"],
    ["at the left interval's end", 1600, "left"],
    ["at the right interval's start", 2000, "right"],
    ["in the gap, nearer the left", 1700, "left"],
    ["in the gap, nearer the right", 1950, "right"],
    ["in the gap, equally near: the first", 1800, "left"],
  ])("%s (x %i) takes %s", (_, x, to) => {
    expect(topology.linkIn("wide", "up", x)?.to).toBe(to);
  });

  it("finds nothing in a direction no link takes", () => {
    expect(topology.linkIn("wide", "down", 100)).toBeNull();
    expect(topology.linkIn("nowhere", "up", 100)).toBeNull();
  });

  it.each([
    [100, 2000],
    [2500.4, 2500],
    [2500.6, 2501],
    [5000, 3840],
  ])("crossing point of x %d into the right display is %i", (x, expected) => {
    expect(topology.crossingPoint(topology.linkBetween("wide", "right")!, x)).toBe(expected);
  });
});
