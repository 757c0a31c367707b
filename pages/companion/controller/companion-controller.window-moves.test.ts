// Another program moves the companion window: the page re-reads where it really is and
// brings a character left on no work area back.
import { afterEach, describe, expect, it } from "vitest";

import type { Settings } from "../../shared/settings/settings-model";
import { fakeHost, monitor, type FakeHost } from "../testing/fake-host";
import { WINDOW_MOVED_EVENT, type CompanionController } from "./companion-controller";
import { createController } from "./create-controller";

const SETTINGS_EVENT = "companion://settings-changed";
// Left: 1920x1080 with a 40 px taskbar, primary; Right: 1280x1024 beside it.
const LEFT_FLOOR = 1040 - 128;
const RIGHT_FLOOR = 1024 - 128;

describe("a window moved by someone else", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  afterEach(() => {
    controller?.dispose();
    host?.db.close();
  });

  async function startStill(mode: Settings["display"]["mode"]): Promise<CompanionController> {
    host = fakeHost({
      monitors: [monitor("Left", 0, 0, 1920, 1080, 1, 40), monitor("Right", 1920, 0, 1280, 1024)],
      window: { x: 900, y: 500 },
    });
    host.primary = host.monitors[0];
    const c = await createController(null, host.deps);
    await host.settle();
    const settings = c.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, roamMode: "never" },
      display: { ...settings.display, mode },
    });
    host.clock.run(0.5);
    await host.settle();
    return c;
  }

  /** The core's event after another program put the window at `to` (physical pixels). */
  async function moveWindow(to: { x: number; y: number }): Promise<void> {
    host.windowPosition = to;
    host.deliver(WINDOW_MOVED_EVENT, to);
    await host.settle();
  }

  it("brings a character left on no work area back onto the nearest one at once", async () => {
    controller = await startStill("roam");
    const cases = [
      {
        name: "far right of Right",
        to: { x: 5000, y: 300 },
        display: "Right",
        at: { x: 3200 - 128, y: RIGHT_FLOOR },
      },
      {
        name: "far below Left",
        to: { x: 400, y: 9000 },
        display: "Left",
        at: { x: 400, y: LEFT_FLOOR },
      },
      {
        name: "above and left of Left",
        to: { x: -4000, y: -3000 },
        display: "Left",
        at: { x: 0, y: LEFT_FLOOR },
      },
      // Below Right's shorter screen, beside Left's: Right's work area is nearer.
      {
        name: "under Right",
        to: { x: 2500, y: 1050 },
        display: "Right",
        at: { x: 2500, y: RIGHT_FLOOR },
      },
    ];
    for (const c of cases) {
      await moveWindow(c.to);
      // No frame tick ran: an off-screen page may get none.
      expect(controller.currentDisplay.id, c.name).toBe(c.display);
      expect(controller.movement.getSnapshot().position, c.name).toEqual(c.at);
      expect(host.windowPosition, c.name).toEqual(c.at);
    }
    expect(
      host.logs
        .get("DISPLAY")
        ?.lines.filter((l) => l.level === "warn")
        .map((l) => l.message),
    ).toEqual([
      'The window was moved off-screen; back on "Right"',
      'The window was moved off-screen; back on "Left"',
      'The window was moved off-screen; back on "Left"',
      'The window was moved off-screen; back on "Right"',
    ]);
  });

  it("keeps to the display mode: brought back next to Right, it sets off for the primary", async () => {
    controller = await startStill("primary");
    await moveWindow({ x: 5000, y: 300 });
    expect(controller.currentDisplay.id).toBe("Right");
    host.clock.run(30);
    await host.settle();
    expect(controller.currentDisplay.id).toBe("Left");
  });

  it("puts a window moved elsewhere on a work area back where the character stands", async () => {
    controller = await startStill("roam");
    const before = controller.movement.getSnapshot().position;
    const window = { ...host.windowPosition };
    await moveWindow({ x: 300, y: 100 });
    expect(controller.movement.getSnapshot().position).toEqual(before);
    expect(controller.currentDisplay.id).toBe("Left");
    host.clock.tick(1 / 60);
    await host.settle();
    expect(host.windowPosition).toEqual(window);
  });
});
