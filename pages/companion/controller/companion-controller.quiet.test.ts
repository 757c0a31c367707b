// The desktop asks for quiet: Do Not Disturb, or a call (a program recording from a
// microphone). Followed signals hold reminders and alarms queued, without expiring, until
// the quiet ends; a signal the settings do not follow holds nothing.
import { afterEach, describe, expect, it } from "vitest";

import type { Settings } from "../../shared/settings/settings-model";
import { fakeHost, type FakeHost } from "../testing/fake-host";
import type { CompanionController } from "./companion-controller";
import { createController } from "./create-controller";
import { DESKTOP_QUIET_EVENT, readDesktopQuiet } from "./desktop-quiet-control";

const SETTINGS_EVENT = "companion://settings-changed";

describe("CompanionController and the desktop's quiet", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  let followed: Array<Record<string, unknown>>;
  afterEach(() => {
    controller?.dispose();
    controller = null;
    host?.db.close();
  });

  async function started(
    behavior: Partial<Settings["behavior"]> = {},
  ): Promise<CompanionController> {
    host = fakeHost();
    followed = [];
    host.answer = (command, args) => {
      if (command !== "watch_desktop_quiet") return undefined;
      followed.push(args);
      return { doNotDisturb: false, inCall: false };
    };
    const c = await createController(null, host.deps);
    controller = c;
    await host.settle();
    const settings: Settings = c.currentSettings;
    host.deliver(SETTINGS_EVENT, { ...settings, behavior: { ...settings.behavior, ...behavior } });
    await host.settle();
    host.clock.tick(1 / 60);
    return c;
  }

  const quiet = (doNotDisturb: boolean, inCall: boolean) =>
    host.deliver(DESKTOP_QUIET_EVENT, { doNotDisturb, inCall });

  function announce(c: CompanionController, key: string, expiresInMs: number): void {
    c.reminders.enqueueAnnouncement({
      key,
      title: "Stand up",
      message: "Time to stand up",
      animation: "wave",
      bubbleSeconds: 2,
      avatarId: null,
      entrance: "in-place",
      expiresAt: host.now + expiresInMs,
      priority: key.startsWith("alarm") ? 40 : 30,
    });
  }

  function runUntil(done: () => boolean, seconds: number): void {
    for (let i = 0; i < seconds * 60; i++) {
      if (done()) return;
      host.clock.tick(1 / 60);
    }
    throw new Error(`not reached within ${seconds} s`);
  }

  it("follows both signals by default and asks the core to watch them", async () => {
    await started();
    expect(followed.at(-1)).toEqual({ doNotDisturb: true, calls: true });
  });

  it.each([
    ["Do Not Disturb for 40 min keeps an alarm", "alarm:standup", true, false],
    ["a 40 min call holds a reminder", "reminder:standup", false, true],
  ])("%s that comes when the quiet ends", async (_name, key, dnd, call) => {
    const c = await started();
    quiet(dnd, call);
    // Due now, and would expire in 5 min; the quiet lasts 40.
    announce(c, key, 300_000);
    host.clock.run(5);
    expect(c.reminders.isPerforming()).toBe(false);
    expect(c.getViewState().bubbleText).toBeNull();
    host.now += 40 * 60_000;
    host.clock.run(5);
    expect(c.reminders.isPerforming()).toBe(false);

    quiet(false, false);
    runUntil(() => c.getViewState().bubbleText === "Time to stand up", 10);
  });

  it("a signal the settings do not follow holds nothing, and is no longer watched", async () => {
    const c = await started({ followDoNotDisturb: false });
    expect(followed.at(-1)).toEqual({ doNotDisturb: false, calls: true });
    quiet(true, false);
    announce(c, "reminder:standup", 300_000);
    runUntil(() => c.getViewState().bubbleText === "Time to stand up", 10);
  });

  it("turning the setting off during a call lets the waiting reminder come", async () => {
    const c = await started();
    quiet(false, true);
    announce(c, "reminder:standup", 3_600_000);
    host.clock.run(2);
    expect(c.reminders.isPerforming()).toBe(false);
    const settings = c.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, quietDuringCalls: false },
    });
    await host.settle();
    runUntil(() => c.getViewState().bubbleText === "Time to stand up", 10);
  });

  it.each([
    [{ doNotDisturb: true, inCall: false }, true],
    [{ doNotDisturb: "yes", inCall: false }, false],
    [{ doNotDisturb: true }, false],
    [null, false],
    ["quiet", false],
  ])("reads the core's report %j: %s", (payload, valid) => {
    expect(readDesktopQuiet(payload) !== null).toBe(valid);
  });
});
