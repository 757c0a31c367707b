// Out of sight and back: stepping out from the tray or the settings page, the away timer
// standing still while a reminder visits, "reminders-only" visits from an edge, and
// handovers to another avatar (slow or failing loads, a drag, a second reminder).
import { afterEach, describe, expect, it, vi } from "vitest";

import type { Announcement } from "../../shared/announcement";
import type { Settings } from "../../shared/settings/settings-model";
import { fakeHost, type FakeHost } from "../testing/fake-host";
import type { CompanionController } from "./companion-controller";
import { createController } from "./create-controller";

const SETTINGS_EVENT = "companion://settings-changed";
const CAT_ID = "user:my-cat";
/** The floor's right end on the fake 1920-wide screen, for a 128-wide character. */
const RIGHT_EDGE = 1920 - 128;
/** How far inside the edge the character stands after walking in. */
const INSET = 18;

const cat = {
  id: "my-cat",
  directory: "/home/u/.local/share/com.pimblet.app/avatars/my-cat",
  manifest: JSON.stringify({
    schemaVersion: 2,
    id: "my-cat",
    name: "Cat",
    version: "1.0.0",
    frameSize: { width: 128, height: 128 },
    movement: {},
    stills: { idle: "idle.png" },
  }),
  modified: 1000,
};

describe("CompanionController out of sight", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  afterEach(() => {
    controller?.dispose();
    controller = null;
    host?.db.close();
  });

  /** Avatar files being read: the fake clock waits for them as real frames would not need to. */
  let reading = 0;

  async function started(patch?: (s: Settings) => Settings): Promise<CompanionController> {
    host = fakeHost();
    host.userAvatars = [cat];
    const read = host.deps.fetch;
    (host.deps as { fetch: typeof read }).fetch = async (url) => {
      reading += 1;
      try {
        return await read(url);
      } finally {
        reading -= 1;
      }
    };
    const c = await createController(null, host.deps);
    controller = c;
    await host.settle();
    if (patch) {
      host.deliver(SETTINGS_EVENT, patch(c.currentSettings));
      await host.settle();
    }
    host.clock.tick(1 / 60);
    return c;
  }

  const visibility = () =>
    host.windowCalls.filter((c) => c.op === "show" || c.op === "hide").map((c) => c.op);
  const lastDrawn = () => host.drawn.at(-1) ?? [];
  const warnings = (scope: "REMINDER" | "CHARACTER" | "APP") =>
    (host.logs.get(scope)?.lines ?? []).filter((l) => l.level === "warn").map((l) => l.message);

  function announce(c: CompanionController, fields: Partial<Announcement> = {}): void {
    c.reminders.enqueueAnnouncement({
      key: "reminder:test",
      title: "Test",
      message: "Hello there",
      animation: "wave",
      bubbleSeconds: 2,
      avatarId: null,
      entrance: "in-place",
      expiresAt: host.now + 3_600_000,
      priority: 30,
      ...fields,
    });
  }

  /**
   * Ticks at 60 Hz until `done` holds, at most `seconds`, letting promises settle six
   * times a second and never ticking while an avatar file is being read: a load takes
   * no fake time (only the "too long" test makes one that never ends).
   */
  async function runUntil(done: () => boolean, seconds = 30): Promise<void> {
    for (let i = 0; i < seconds * 60; i++) {
      if (done()) return;
      host.clock.tick(1 / 60);
      if (i % 10 === 9) {
        await host.settle();
        if (reading > 0) {
          await vi.waitFor(() => expect(reading).toBe(0));
          await host.settle();
        }
      }
    }
    throw new Error(`not reached within ${seconds} s`);
  }

  const avatarBecomes = (id: string) =>
    vi.waitFor(() => expect(controller!.loadedCharacter.manifest.id).toBe(id));

  /** A long wait as the real clock makes it: one tick for the time asked for. */
  function sleepFor(seconds: number): void {
    host.clock.tick(seconds);
  }

  describe.each([
    ["the tray", () => host.deliver("companion://tray", "step-out")],
    ["the settings page", () => host.deliver("companion://step-out", null)],
  ])("stepping out from %s", (_, stepOut) => {
    it("leaves for awayMinutes with the rhythm off, unmapped and asleep, and comes back", async () => {
      const c = await started((s) => ({ ...s, behavior: { ...s.behavior, awayMinutes: 5 } }));
      expect(c.currentSettings.behavior.stepOutEnabled).toBe(false);
      stepOut();
      host.clock.tick(1 / 60);
      expect(c.currentMode).toBe("away-transition");
      // Walking out it cannot be caught.
      expect(c.screenHitbox().width).toBe(0);
      await runUntil(() => c.currentMode === "away", 2);
      expect(visibility()).toEqual(["hide"]);
      expect(lastDrawn()).toEqual([]);
      // Away costs nothing: the next tick is the end of the away time.
      expect(c.nextDue()).toBeCloseTo(300, 0);
      sleepFor(c.nextDue() - 1);
      expect(c.currentMode).toBe("away");
      sleepFor(1.01);
      host.clock.tick(1 / 60);
      expect(c.currentMode).toBe("away-transition");
      expect(visibility()).toEqual(["hide", "show"]);
      // It peeks in tilted from the edge it left from (the left one: it stood left of the middle).
      expect(lastDrawn()[0]).toMatchObject({ clip: true, tilt: 10 });
      expect(lastDrawn()[0].offset).toBeLessThan(-0.5);
      expect(c.movement.getSnapshot().position.x).toBe(0);
      await runUntil(() => c.currentMode === "free", 3);
      expect(lastDrawn()[0]).toMatchObject({ clip: false, offset: 0, tilt: 0 });
      expect(c.movement.getSnapshot().position.x).toBeCloseTo(INSET, 1);
      // The user's "Show companion" was never touched.
      expect(c.currentSettings.general.companionVisible).toBe(true);
    });

    it("comes back at once when toggled again while away", async () => {
      const c = await started();
      stepOut();
      await runUntil(() => c.currentMode === "away", 2);
      stepOut();
      host.clock.tick(1 / 60);
      expect(c.currentMode).toBe("away-transition");
      expect(visibility()).toEqual(["hide", "show"]);
      await runUntil(() => c.currentMode === "free", 3);
    });

    it("does nothing in reminders-only", async () => {
      const c = await started((s) => ({
        ...s,
        behavior: { ...s.behavior, roamMode: "reminders-only" },
      }));
      stepOut();
      host.clock.run(2);
      expect(c.currentMode).toBe("reminders-only");
      expect(visibility()).toEqual(["hide"]);
    });
  });

  it("with the rhythm on, leaves after visitMinutes of free time", async () => {
    const c = await started((s) => ({
      ...s,
      behavior: { ...s.behavior, stepOutEnabled: true, visitMinutes: 3, awayMinutes: 10 },
      character: { ...s.character, autonomousBehavior: false },
    }));
    sleepFor(179);
    host.clock.tick(1 / 60);
    expect(c.currentMode).toBe("free");
    sleepFor(1);
    host.clock.tick(1 / 60);
    expect(c.currentMode).toBe("away-transition");
    await runUntil(() => c.currentMode === "away", 2);
    expect(c.nextDue()).toBeCloseTo(600, 0);
  });

  it("stops the away timer while a reminder visits, then sends the character out again", async () => {
    const c = await started((s) => ({ ...s, behavior: { ...s.behavior, awayMinutes: 10 } }));
    host.deliver("companion://tray", "step-out");
    await runUntil(() => c.currentMode === "away", 2);
    sleepFor(200);
    host.random = () => 0.2; // the visit comes in from the left
    announce(c);
    host.clock.tick(1 / 60);
    expect(visibility()).toEqual(["hide", "show"]);
    expect(lastDrawn()[0]).toMatchObject({ clip: true, tilt: 10 });
    expect(lastDrawn()[0].offset).toBeLessThan(-0.5);
    expect(c.movement.getSnapshot().position.x).toBe(0);
    await runUntil(() => c.getViewState().bubbleText === "Hello there", 5);
    expect(c.movement.getSnapshot().position.x).toBe(INSET);
    // Visiting from the edge, it is drawn but takes no pointer: no input shape.
    expect(host.drawCalls.at(-1)?.hitbox).toBeNull();
    await runUntil(() => !c.reminders.isPerforming(), 5);
    await runUntil(() => visibility().length === 3, 3);
    expect(visibility()).toEqual(["hide", "show", "hide"]);
    expect(c.currentMode).toBe("away");
    // 200 s of the 600 had passed before the visit; the visit's own time did not count.
    expect(c.nextDue()).toBeCloseTo(400, 0);
  });

  it("in reminders-only stays unmapped and visits for each reminder: peek, present, perform, leave", async () => {
    const c = await started((s) => ({
      ...s,
      behavior: { ...s.behavior, roamMode: "reminders-only" },
    }));
    expect(visibility()).toEqual(["hide"]);
    expect(c.nextDue()).toBe(Number.POSITIVE_INFINITY);
    host.clock.run(5);
    expect(visibility()).toEqual(["hide"]);

    // A reminder delivered by another avatar: it swaps in out of sight and back after.
    announce(c, { avatarId: CAT_ID });
    host.clock.tick(1 / 60);
    await host.settle();
    expect(visibility()).toEqual(["hide", "show"]);
    const stages: string[] = [];
    const seen = () => {
      const drawn = lastDrawn()[0];
      const stage = !drawn
        ? "gone"
        : drawn.tilt !== 0
          ? "peek"
          : drawn.offset !== 0
            ? "sliding"
            : c.getViewState().bubbleText
              ? "performing"
              : "standing";
      if (stages.at(-1) !== stage) stages.push(stage);
    };
    await runUntil(() => {
      seen();
      return visibility().length === 3;
    }, 20);
    seen();
    expect(stages).toEqual([
      "peek",
      "sliding",
      "standing",
      "performing",
      "standing",
      "sliding",
      "gone",
    ]);
    expect(host.drawn.some((list) => list[0]?.frame.includes("my-cat"))).toBe(true);
    await avatarBecomes("ombrin");
    expect(c.currentMode).toBe("reminders-only");
    expect(c.nextDue()).toBe(Number.POSITIVE_INFINITY);
  });

  describe("handing over to another avatar", () => {
    const namesCat = { avatarId: CAT_ID, key: "reminder:cat" };

    it("walks off, lets the visitor perform, and walks back to where it stood", async () => {
      const c = await started((s) => ({
        ...s,
        character: { ...s.character, autonomousBehavior: false },
      }));
      const anchor = c.movement.getSnapshot().position.x;
      announce(c, namesCat);
      host.clock.tick(1 / 60);
      expect(c.currentMode).toBe("handover");
      await runUntil(() => c.getViewState().bubbleText === "Hello there", 30);
      expect(c.loadedCharacter.manifest.name).toBe("Cat");
      // The right edge was the nearer: the cat came in there.
      expect(c.movement.getSnapshot().position.x).toBe(RIGHT_EDGE - INSET);
      await runUntil(() => c.currentMode === "free", 40);
      await avatarBecomes("ombrin");
      expect(c.movement.getSnapshot().position.x).toBe(anchor);
      expect(host.drawn.every((list) => list.length <= 1)).toBe(true);
    });

    it.each([
      ["always", "handover", RIGHT_EDGE - INSET],
      ["never", "reminder-performance", null],
    ] as const)(
      'an alarm entering "from-edge" with roaming %s: %s',
      async (roamMode, mode, performsAt) => {
        const c = await started((s) => ({
          ...s,
          behavior: { ...s.behavior, roamMode },
          character: { ...s.character, autonomousBehavior: false },
        }));
        const anchor = c.movement.getSnapshot().position.x;
        announce(c, { key: "alarm:a", entrance: "from-edge", priority: 40 });
        host.clock.tick(1 / 60);
        expect(c.currentMode).toBe(mode);
        await runUntil(() => c.getViewState().bubbleText === "Hello there", 30);
        expect(c.movement.getSnapshot().position.x).toBe(performsAt ?? anchor);
        await runUntil(() => c.currentMode === "free", 40);
        expect(c.movement.getSnapshot().position.x).toBe(anchor);
        expect(c.loadedCharacter.manifest.id).toBe("ombrin");
      },
    );

    it("with a visitor that takes too long, goes on after one warning and still comes home", async () => {
      const c = await started((s) => ({
        ...s,
        character: { ...s.character, autonomousBehavior: false },
      }));
      const anchor = c.movement.getSnapshot().position.x;
      // The visitor's load never ends; later loads answer.
      let lists = 0;
      host.answer = (command) =>
        command === "list_user_avatars" && lists++ === 0 ? new Promise(() => undefined) : undefined;
      announce(c, namesCat);
      await runUntil(() => c.getViewState().bubbleText === "Hello there", 30);
      expect(c.loadedCharacter.manifest.id).toBe("ombrin");
      await runUntil(() => c.currentMode === "free", 40);
      expect(warnings("REMINDER")).toEqual([
        "Visiting avatar is taking too long; going on without it",
      ]);
      await avatarBecomes("ombrin");
      expect(c.movement.getSnapshot().position.x).toBe(anchor);
    });

    it("with a visitor that cannot be loaded, the user's own avatar performs", async () => {
      const c = await started((s) => ({
        ...s,
        character: { ...s.character, autonomousBehavior: false, characterId: CAT_ID },
      }));
      await avatarBecomes("my-cat");
      announce(c, { avatarId: "user:gone" });
      await runUntil(() => c.getViewState().bubbleText === "Hello there", 30);
      expect(c.loadedCharacter.manifest.id).toBe("my-cat");
      await runUntil(() => c.currentMode === "free", 40);
      expect(warnings("CHARACTER").filter((w) => w.startsWith("Falling back"))).toEqual([
        'Falling back to "user:my-cat"',
      ]);
      expect(warnings("REMINDER")).toEqual([]);
      expect(c.loadedCharacter.manifest.id).toBe("my-cat");
    });

    it("is given up when the user takes hold of the character", async () => {
      const c = await started((s) => ({
        ...s,
        character: { ...s.character, autonomousBehavior: false },
      }));
      announce(c, namesCat);
      host.clock.run(1);
      expect(c.currentMode).toBe("handover");
      const box = c.screenHitbox();
      const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      host.moveCursor(centre);
      c.interaction.handlePointerDown(0, centre, c.characterPosition());
      host.clock.tick(1 / 60);
      expect(c.currentMode).toBe("drag");
      expect(c.reminders.isPerforming()).toBe(false);
      expect(lastDrawn()[0]).toMatchObject({ clip: false, offset: 0 });
      c.interaction.handlePointerUp(false);
      await runUntil(() => c.currentMode === "free", 5);
      await avatarBecomes("ombrin");
    });

    it("keeps a reminder arriving meanwhile waiting, then performs it in place with the own avatar", async () => {
      const c = await started((s) => ({
        ...s,
        character: { ...s.character, autonomousBehavior: false },
      }));
      announce(c, namesCat);
      host.clock.run(1);
      announce(c, { key: "reminder:second", message: "Second one" });
      const bubbles: string[] = [];
      await runUntil(() => {
        const text = c.getViewState().bubbleText;
        if (text && bubbles.at(-1) !== text) bubbles.push(text);
        return text === "Second one";
      }, 60);
      expect(bubbles).toEqual(["Hello there", "Second one"]);
      expect(c.currentMode).toBe("reminder-performance");
      expect(c.loadedCharacter.manifest.id).toBe("ombrin");
      expect(host.drawn.every((list) => list.length <= 1)).toBe(true);
    });
  });
});
