// A fullscreen window in front: the core's report sends the character out of sight through
// the away hold and brings it back when the window leaves fullscreen. Reminders still peek
// in, unless "Quiet during fullscreen" keeps them waiting until the hold ends.
import { afterEach, describe, expect, it } from "vitest";

import type { Settings } from "../../shared/settings/settings-model";
import { fakeHost, type FakeHost } from "../testing/fake-host";
import type { CompanionController } from "./companion-controller";
import { createController } from "./create-controller";
import { FULLSCREEN_EVENT } from "./fullscreen-control";

const SETTINGS_EVENT = "companion://settings-changed";

describe("CompanionController and fullscreen windows", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  afterEach(() => {
    controller?.dispose();
    controller = null;
    host?.db.close();
  });

  async function started(quiet: boolean): Promise<CompanionController> {
    host = fakeHost();
    const c = await createController(null, host.deps);
    controller = c;
    await host.settle();
    const settings: Settings = c.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, quietDuringFullscreen: quiet },
    });
    await host.settle();
    host.clock.tick(1 / 60);
    return c;
  }

  const visibility = () =>
    host.windowCalls.filter((c) => c.op === "show" || c.op === "hide").map((c) => c.op);
  const report = (fullscreen: boolean) => host.deliver(FULLSCREEN_EVENT, { fullscreen });

  function announce(c: CompanionController, expiresInMs = 3_600_000): void {
    c.reminders.enqueueAnnouncement({
      key: "reminder:test",
      title: "Test",
      message: "Hello there",
      animation: "wave",
      bubbleSeconds: 2,
      avatarId: null,
      entrance: "in-place",
      expiresAt: host.now + expiresInMs,
      priority: 30,
    });
  }

  function runUntil(done: () => boolean, seconds: number): void {
    for (let i = 0; i < seconds * 60; i++) {
      if (done()) return;
      host.clock.tick(1 / 60);
    }
    throw new Error(`not reached within ${seconds} s`);
  }

  it("asks the core at start, steps out for the fullscreen window and back after it; reminders peek in meanwhile", async () => {
    const c = await started(false);
    expect(host.fullscreenWatch).toBe(true);
    report(true);
    runUntil(() => c.currentMode === "away", 3);
    expect(visibility()).toEqual(["hide"]);

    announce(c);
    host.clock.tick(1 / 60);
    expect(visibility()).toEqual(["hide", "show"]);
    runUntil(() => c.getViewState().bubbleText === "Hello there", 5);
    runUntil(() => visibility().length === 3, 10);
    expect(c.currentMode).toBe("away");

    report(false);
    host.clock.tick(1 / 60);
    expect(visibility()).toEqual(["hide", "show", "hide", "show"]);
    runUntil(() => c.currentMode === "free", 3);
    c.dispose();
    expect(host.fullscreenWatch).toBe(false);
  });

  it("with quiet on, a reminder waits queued and asleep while the hold lasts, then performs", async () => {
    const c = await started(true);
    report(true);
    runUntil(() => c.currentMode === "away", 3);
    // Due now, and it would expire in 5 min; the film lasts 40.
    announce(c, 300_000);
    host.clock.run(5);
    expect(visibility()).toEqual(["hide"]);
    expect(c.reminders.isPerforming()).toBe(false);
    // Waiting costs no ticks: nothing is due until the hold ends.
    expect(c.nextDue()).toBe(Number.POSITIVE_INFINITY);
    host.now += 40 * 60_000;

    report(false);
    runUntil(() => c.getViewState().bubbleText === "Hello there", 10);
    expect(visibility()).toEqual(["hide", "show"]);
  });

  it("turning quiet off during the hold lets the waiting reminder peek in", async () => {
    const c = await started(true);
    report(true);
    runUntil(() => c.currentMode === "away", 3);
    announce(c);
    host.clock.run(1);
    expect(visibility()).toEqual(["hide"]);
    const settings = c.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, quietDuringFullscreen: false },
    });
    await host.settle();
    runUntil(() => c.getViewState().bubbleText === "Hello there", 5);
    expect(visibility()).toEqual(["hide", "show"]);
  });
});
