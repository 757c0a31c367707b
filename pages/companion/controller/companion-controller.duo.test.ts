import { afterEach, describe, expect, it } from "vitest";

import type { Settings } from "../../shared/settings/settings-model";
import { fakeHost, monitor, type FakeHost } from "../testing/fake-host";
import type { CompanionController } from "./companion-controller";
import { DUO_INVITE_EVENT } from "./companion-controller";
import { createController } from "./create-controller";

const SETTINGS_EVENT = "companion://settings-changed";

/** A user avatar of 96 px frames with a few stills. */
const mochi = {
  id: "mochi",
  directory: "/home/u/.local/share/com.pimblet.app/avatars/mochi",
  manifest: JSON.stringify({
    schemaVersion: 2,
    id: "mochi",
    name: "Mochi",
    version: "1.0.0",
    frameSize: { width: 96, height: 96 },
    movement: {},
    stills: { idle: "idle.png", wave: "wave.png", happy: "happy.png" },
  }),
  modified: 1000,
};

async function started(host: FakeHost): Promise<CompanionController> {
  const controller = await createController(null, host.deps);
  await host.settle();
  host.clock.tick(1 / 60);
  return controller;
}

function withDuo(controller: CompanionController, duo: Partial<Settings["duo"]>): Settings {
  const settings = controller.currentSettings;
  return { ...settings, duo: { ...settings.duo, enabled: true, ...duo } };
}

const lastDraw = (host: FakeHost) => host.drawCalls.at(-1)!;
const characters = (host: FakeHost) => host.drawn.at(-1)!;

describe("CompanionController partner visits", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  afterEach(() => {
    controller?.dispose();
    controller = null;
    host?.db.close();
  });

  it("draws the partner first and the main character last, the bubble over the speaker; a drag ends the visit", async () => {
    host = fakeHost();
    host.userAvatars = [mochi];
    controller = await started(host);
    host.deliver(SETTINGS_EVENT, withDuo(controller, { partnerCharacterId: "user:mochi" }));
    await host.settle();
    expect(controller.getPartnerCharacter()?.manifest.name).toBe("Mochi");

    host.deliver(DUO_INVITE_EVENT, null);
    host.clock.run(1.5); // walked in, first beat
    const state = controller.getDuoState()!;
    expect(state.phase).toBe("interacting");
    const drawn = characters(host);
    expect(drawn).toHaveLength(2);
    expect(drawn[0].frame).toMatch(/avatars\/mochi\/.*\.png/);
    expect(drawn[1].frame).toMatch(/^pimblet:\/\/localhost\/characters\/ombrin\//);
    expect(drawn[0].width).toBe(96);
    // Whoever speaks, the tail points at the middle of their box.
    const bubble = lastDraw(host).bubble as { tailX: number; text: string };
    expect(bubble.text).toBe(state.bubbleText);
    const speaker = state.speaker === "main" ? drawn[1] : drawn[0];
    expect(bubble.tailX).toBeCloseTo(speaker.x + speaker.width / 2, 5);
    // The window holds both, with the 14 px gap between them.
    const width = lastDraw(host).windowWidth as number;
    expect(width).toBeGreaterThanOrEqual(128 + 14 + 96);

    const box = controller.screenHitbox();
    const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    controller.interaction.handlePointerDown(0, centre, controller.characterPosition());
    expect(controller.getDuoState()).toBeNull();
    host.clock.tick(1 / 60);
    expect(characters(host)).toHaveLength(1);
    controller.interaction.handlePointerUp(true);
    // The next visit comes a full interval (15 minutes by default) after the drag.
    host.now += 14 * 60_000;
    host.moveCursor({ x: 200, y: 200 });
    host.lastInput = host.now;
    host.clock.run(1);
    expect(controller.isSleeping).toBe(false);
    expect(controller.getDuoState()).toBeNull();
    host.now += 60_000;
    // The user is around, so the character stays awake for it.
    host.moveCursor({ x: 300, y: 300 });
    host.lastInput = host.now;
    host.clock.run(3);
    expect(controller.getDuoState()).not.toBeNull();
  });

  it("keeps an invitation made while the partner loads until it has loaded", async () => {
    host = fakeHost();
    host.userAvatars = [mochi];
    controller = await started(host);
    let release: () => void = () => {};
    const listed = new Promise<void>((resolve) => (release = resolve));
    host.answer = (command) =>
      command === "list_user_avatars" ? listed.then(() => [mochi]) : undefined;
    host.deliver(SETTINGS_EVENT, withDuo(controller, { partnerCharacterId: "user:mochi" }));
    await host.settle();
    expect(controller.duo.isLoading).toBe(true);

    host.deliver(DUO_INVITE_EVENT, null);
    host.clock.run(1);
    expect(controller.getDuoState()).toBeNull();
    release();
    await host.settle();
    host.clock.tick(1 / 60);
    expect(controller.getDuoState()?.phase).toBe("entering");
  });

  it("gives way to a reminder that falls due during a visit", async () => {
    host = fakeHost();
    host.userAvatars = [mochi];
    controller = await started(host);
    host.deliver(
      SETTINGS_EVENT,
      withDuo(controller, { partnerCharacterId: "user:mochi", intervalMinutes: 120 }),
    );
    await host.settle();
    host.now += 45 * 60_000; // "water" falls due at the next check
    host.lastInput = host.now; // the user is at the computer
    host.deliver(DUO_INVITE_EVENT, null);
    host.clock.run(1.5);
    expect(controller.getDuoState()?.phase).toBe("interacting");
    host.fireIntervals();
    await host.settle();
    host.clock.run(1);
    await host.settle();
    expect(controller.getDuoState()).toBeNull();
    expect(controller.getViewState().bubbleText).toBe("Time to drink some water!");
    expect(characters(host)).toHaveLength(1);
  });

  it("ends a visit when the character steps out, and ignores invitations in reminders-only", async () => {
    host = fakeHost();
    host.userAvatars = [mochi];
    controller = await started(host);
    host.deliver(SETTINGS_EVENT, withDuo(controller, { partnerCharacterId: "user:mochi" }));
    await host.settle();
    host.deliver(DUO_INVITE_EVENT, null);
    host.clock.run(1.5);
    expect(controller.getDuoState()).not.toBeNull();
    controller.toggleStepOut();
    host.clock.tick(1 / 60);
    expect(controller.currentMode).toBe("away-transition");
    expect(controller.getDuoState()).toBeNull();

    const settings = withDuo(controller, { partnerCharacterId: "user:mochi" });
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, roamMode: "reminders-only" },
    });
    await host.settle();
    host.deliver(DUO_INVITE_EVENT, null);
    host.clock.run(1);
    expect(controller.getDuoState()).toBeNull();
    expect(controller.duo.scheduler.hasPendingInvitation).toBe(false);
  });

  describe("while the partner is there", () => {
    async function visiting(
      display: Partial<Settings["display"]> = {},
    ): Promise<CompanionController> {
      host.userAvatars = [mochi];
      const c = await started(host);
      controller = c;
      const settings = withDuo(c, { partnerCharacterId: "user:mochi", durationSeconds: 90 });
      host.deliver(SETTINGS_EVENT, { ...settings, display: { ...settings.display, ...display } });
      await host.settle();
      host.deliver(DUO_INVITE_EVENT, null);
      host.clock.run(1.5);
      expect(c.getDuoState()?.phase).toBe("interacting");
      return c;
    }

    it("the character falls asleep once the user has been away 600 s, which ends the visit", async () => {
      host = fakeHost();
      const c = await visiting();
      host.now += 600_000;
      host.clock.tick(1 / 60);
      expect(c.isSleeping).toBe(true);
      expect(c.player.currentName).toBe("sleep");
      expect(c.getDuoState()).toBeNull();
      expect(characters(host)).toHaveLength(1);
    });

    it("the character follows the user to another display, which ends the visit", async () => {
      host = fakeHost({
        monitors: [
          monitor("Left", 0, 0, 1920, 1080, 1, 40),
          monitor("Right", 1920, 0, 1920, 1080, 1, 40),
        ],
      });
      const c = await visiting({ mode: "follow-me" });
      host.moveCursor({ x: 2500, y: 500 });
      host.clock.run(3.1);
      expect(c.currentMode).toBe("display-travel");
      expect(c.getDuoState()).toBeNull();
      for (let i = 0; i < 30 * 60 && c.currentMode === "display-travel"; i++) {
        host.clock.tick(1 / 60);
      }
      expect(c.currentDisplay.name).toBe("Right");
    });
  });

  it.each([
    ["an avatar no longer there", "user:gone"],
    ["the main avatar itself", "ombrin"],
  ])("makes no visit with %s as the partner", async (_, partnerId) => {
    host = fakeHost();
    host.userAvatars = [mochi];
    controller = await started(host);
    host.deliver(SETTINGS_EVENT, withDuo(controller, { partnerCharacterId: partnerId }));
    await host.settle();
    // Settings applied again: still one line about it.
    host.deliver(
      SETTINGS_EVENT,
      withDuo(controller, { partnerCharacterId: partnerId, intervalMinutes: 2 }),
    );
    await host.settle();
    host.deliver(DUO_INVITE_EVENT, null);
    host.now += 3 * 60_000;
    host.clock.run(2);
    expect(controller.getDuoState()).toBeNull();
    expect(controller.getPartnerCharacter()).toBeNull();
    expect(host.drawn.every((list) => list.length === 1)).toBe(true);
    const warnings = host.logs.get("APP")!.messages("warn");
    const expected =
      partnerId === "ombrin" ? [] : [`Could not load duo partner avatar "${partnerId}"`];
    expect(warnings.filter((m) => m.includes("duo partner"))).toEqual(expected);
  });
});
