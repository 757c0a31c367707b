import { afterEach, describe, expect, it, vi } from "vitest";

import { seededRandom } from "../../shared/testing/seeded-random";
import { fakeHost, monitor, type FakeHost } from "../testing/fake-host";
import type { CompanionController } from "./companion-controller";
import { createController } from "./create-controller";

const SETTINGS_EVENT = "companion://settings-changed";

async function started(host: FakeHost): Promise<CompanionController> {
  const controller = await createController(null, host.deps);
  await host.settle();
  return controller;
}

describe("CompanionController", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  afterEach(() => {
    controller?.dispose();
    host?.db.close();
  });

  it("starts as ombrin on the display under the window, standing on the floor", async () => {
    host = fakeHost({
      monitors: [monitor("Left", 0, 0, 1920, 1080, 1, 40), monitor("Right", 1920, 0, 1280, 1024)],
      window: { x: 2400, y: 300 },
    });
    host.primary = host.monitors[0];
    controller = await started(host);
    expect(controller.loadedCharacter.manifest.id).toBe("ombrin");
    expect(controller.isSettingsReady).toBe(true);
    expect(controller.currentDisplay.id).toBe("Right");
    const { position, grounded } = controller.movement.getSnapshot();
    expect(position).toEqual({ x: 2400, y: 1024 - 128 });
    expect(grounded).toBe(true);
    // The default display mode is "primary": it sets off at once for the left display.
    host.clock.run(30);
    await host.settle();
    expect(controller.currentDisplay.id).toBe("Left");
    expect(controller.movement.getSnapshot().position.y).toBe(1040 - 128);
    // The window follows the character and keeps its size.
    expect(host.windowSize).toEqual({ width: 128, height: 128 });
    expect(host.windowPosition.y).toBe(1040 - 128);
    // This fake core knows no update check: a failed check counts as "no update".
    expect(host.emitted).toContainEqual({ event: "app:update-available", payload: false });
  });

  it("wears a user avatar once chosen and reloads it when its revision changes", async () => {
    host = fakeHost();
    const cat = (name: string, modified: number) => ({
      id: "my-cat",
      directory: "/home/u/.local/share/com.pimblet.app/avatars/my-cat",
      manifest: JSON.stringify({
        schemaVersion: 2,
        id: "my-cat",
        name,
        version: "1.0.0",
        frameSize: { width: 96, height: 96 },
        movement: {},
        stills: { idle: "idle.png" },
      }),
      modified,
    });
    host.userAvatars = [cat("Cat", 1000)];
    controller = await started(host);
    const settings = controller.currentSettings;
    const frame = () => controller!.player.getState().frameUrl;
    expect(frame()).toMatch(/^\/characters\/ombrin\//);

    host.deliver(SETTINGS_EVENT, {
      ...settings,
      character: { ...settings.character, characterId: "user:my-cat" },
    });
    host.clock.tick(1 / 60);
    await host.settle();
    expect(controller.loadedCharacter.manifest.name).toBe("Cat");
    expect(frame()).toBe(
      "asset://localhost/home/u/.local/share/com.pimblet.app/avatars/my-cat/idle.png?v=1000",
    );
    // 96 px frames at the default scale 1; the window follows on the next tick.
    host.clock.tick(1 / 60);
    expect(controller.getViewState().size).toEqual({ width: 96, height: 96 });
    expect(host.windowSize).toEqual({ width: 96, height: 96 });

    // Saved again under the same id: only the revision tells the companion.
    host.userAvatars = [cat("Cat, redrawn", 2000)];
    const lists = () => host.commands.filter((c) => c === "list_user_avatars").length;
    const before = lists();
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      character: {
        ...settings.character,
        characterId: "user:my-cat",
        avatarRevision: settings.character.avatarRevision + 1,
      },
    });
    host.clock.tick(1 / 60);
    await host.settle();
    expect(lists()).toBe(before + 1);
    expect(controller.loadedCharacter.manifest.name).toBe("Cat, redrawn");
    expect(frame()).toMatch(/idle\.png\?v=2000$/);

    // Deleted from disk: the next load falls back to the default character.
    host.userAvatars = [];
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      character: {
        ...settings.character,
        characterId: "user:my-cat",
        avatarRevision: settings.character.avatarRevision + 2,
      },
    });
    host.clock.tick(1 / 60);
    // The default pack is read from disk: give it real time.
    await vi.waitFor(() => expect(controller!.loadedCharacter.manifest.id).toBe("ombrin"));
    expect(host.logs.get("CHARACTER")!.messages("warn")).toContain(
      'Imported avatar "my-cat" is no longer on disk',
    );
  });

  it("plays the installed pose packs of the built-in character from the pack folder", async () => {
    host = fakeHost();
    host.posePacks = [
      {
        avatarKey: "ombrin",
        packId: "moves",
        directory: "/data/avatar-poses/ombrin/moves",
        manifest: JSON.stringify({
          animations: {
            sit: { format: "png-sequence", frames: ["sit-01.png"] },
            moonwalk: {
              format: "png-sequence",
              fps: 4,
              frames: ["moonwalk-01.png", "moonwalk-02.png"],
            },
          },
        }),
        modified: 7,
      },
    ];
    controller = await started(host);
    const { animations } = controller.loadedCharacter.manifest;
    expect(animations.sit.frames[0]).toBe("sit/001.png");
    expect(controller.loadedCharacter.resolve("moonwalk-02.png")).toBe(
      "asset://localhost/data/avatar-poses/ombrin/moves/moonwalk-02.png?v=7",
    );
    expect(controller.player.getAvailableNames()).toContain("moonwalk");
  });

  it("does nothing on ticks before the saved state is read", async () => {
    host = fakeHost();
    const pending = createController(null, host.deps);
    controller = await pending;
    // Created but the settings load has not run yet: the window is not moved or resized.
    expect(controller.isSettingsReady).toBe(false);
    host.clock.tick(1 / 60);
    expect(host.windowCalls.filter((c) => c.op === "setSize" || c.op === "setPosition")).toEqual(
      [],
    );
  });

  it("applies settings changes on the next tick", async () => {
    host = fakeHost();
    controller = await started(host);
    host.clock.tick(1 / 60);
    const settings = controller.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      character: { ...settings.character, scale: 2 },
      behavior: { ...settings.behavior, roamMode: "never", intensity: "active" },
      advanced: { ...settings.advanced, maxFps: 30 },
    });
    host.clock.tick(1 / 60);
    await host.settle();
    const { position } = controller.movement.getSnapshot();
    // Roaming is applied before the scale: the character goes to the middle of the floor
    // at its old size, then grows to 256 px where it stands, on the floor.
    expect(controller.getViewState().size).toEqual({ width: 256, height: 256 });
    expect(position).toEqual({ x: (1920 - 128) / 2, y: 1040 - 256 });
    expect(host.windowSize).toEqual({ width: 256, height: 256 });
    expect(host.clock.maxFps).toBe(30);
  });

  it("stays put with roaming off and wanders with it on", async () => {
    host = fakeHost();
    host.random = seededRandom(7);
    controller = await started(host);
    const settings = controller.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, roamMode: "never" },
    });
    const still = controller.movement.getSnapshot().position;
    host.clock.run(60);
    expect(controller.movement.getSnapshot().position).toEqual(still);

    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, roamMode: "always" },
    });
    const xs = new Set<number>();
    for (let i = 0; i < 120 * 60; i++) {
      host.clock.tick(1 / 60);
      xs.add(Math.round(controller.movement.getSnapshot().position.x));
    }
    expect(xs.size).toBeGreaterThan(10);
  });

  it("pauses the clock, stops the cursor watch and stores the visibility when hidden from the tray", async () => {
    host = fakeHost();
    controller = await started(host);
    expect(host.cursorWatchMs).toBe(120);
    host.deliver("companion://tray", "hidden");
    await host.settle();
    expect(host.clock.paused).toBe(true);
    expect(host.cursorWatchMs).toBe(0);
    expect(controller.currentSettings.general.companionVisible).toBe(false);
    host.deliver("companion://tray", "shown");
    await host.settle();
    expect(host.clock.paused).toBe(false);
    expect(host.cursorWatchMs).toBeGreaterThan(0);
    expect(controller.currentSettings.general.companionVisible).toBe(true);

    host.deliver("companion://tray", "pause");
    expect(host.logs.get("APP")?.lines).toContainEqual({
      level: "warn",
      message: "Unknown tray action received",
      detail: "pause",
    });
  });

  it("shows and hides its window when the settings page changes Show companion", async () => {
    host = fakeHost();
    controller = await started(host);
    const visibilityCalls = () =>
      host.windowCalls.filter((c) => c.op === "show" || c.op === "hide").map((c) => c.op);
    const broadcast = (companionVisible: boolean) =>
      host.deliver(SETTINGS_EVENT, {
        ...controller!.currentSettings,
        general: { ...controller!.currentSettings.general, companionVisible },
      });

    broadcast(false);
    await host.settle();
    expect(visibilityCalls()).toEqual(["hide"]);
    expect(host.clock.paused).toBe(true);
    broadcast(true);
    await host.settle();
    expect(visibilityCalls()).toEqual(["hide", "show"]);
    expect(host.clock.paused).toBe(false);

    // The tray hid the window itself: the stored flag follows, with no second hide.
    host.deliver("companion://tray", "hidden");
    await host.settle();
    broadcast(false);
    await host.settle();
    expect(visibilityCalls()).toEqual(["hide", "show"]);
  });

  it("stores the visibility it starts with, whatever the last run left", async () => {
    host = fakeHost();
    const repo = host.db.raw;
    repo
      .prepare("INSERT INTO settings (key, value) VALUES ('settings', ?)")
      .run(JSON.stringify({ general: { companionVisible: false } }));
    controller = await started(host);
    await host.settle();
    expect(controller.currentSettings.general.companionVisible).toBe(true);
    expect(host.windowCalls.filter((c) => c.op === "hide")).toEqual([]);
  });

  it("falls asleep after 600 s of a still cursor and wakes on a 3 px move", async () => {
    host = fakeHost();
    controller = await started(host);
    host.now += 600_000;
    // The clock sleeps no longer than until the user counts as away.
    expect(host.clock.nextDue()).toBeLessThanOrEqual(600);
    host.clock.tick(1 / 60);
    expect(controller.isSleeping).toBe(true);
    expect(controller.player.currentName).toBe("sleep");
    // Asleep and no cursor reported: nothing is due until something happens.
    expect(host.clock.nextDue()).toBe(Number.POSITIVE_INFINITY);
    host.clock.wakes = 0;
    host.moveCursor({ x: host.cursor.x + 3, y: host.cursor.y });
    expect(host.clock.wakes).toBeGreaterThan(0);
    host.clock.tick(1 / 60);
    expect(controller.isSleeping).toBe(false);
    expect(controller.player.currentName).toBe("wake");
  });

  it("stays awake through 700 s of typing with a still cursor, and sleeps 600 s after the last key", async () => {
    host = fakeHost();
    controller = await started(host);
    // No reminder performs meanwhile (a performance holds the free behaviour).
    controller.setRemindersPaused(true);
    const run = async (seconds: number, typing: boolean) => {
      for (let t = 0; t < seconds; t++) {
        host.now += 1000;
        if (typing) host.lastInput = host.now;
        host.fireIntervals();
        host.clock.tick(1 / 60);
        await host.settle();
      }
    };
    await run(700, true);
    expect(controller.isSleeping).toBe(false);
    await run(595, false);
    expect(controller.isSleeping).toBe(false);
    await run(10, false);
    expect(controller.isSleeping).toBe(true);
    expect(host.commands.filter((c) => c === "input_idle_seconds").length).toBeLessThan(1305 / 4);
  });

  it("asks for a tick at the next frame at rest and at every step while walking", async () => {
    host = fakeHost();
    controller = await started(host);
    host.clock.tick(1 / 60);
    // At rest the idle clip (6 fps) is what comes next, or the behaviour's decision.
    const rest = host.clock.nextDue();
    expect(rest).toBeGreaterThan(0);
    expect(rest).toBeLessThanOrEqual(1 / 6);
    const x = controller.movement.getSnapshot().position.x;
    controller.movement.walkTo(x + 300, () => undefined);
    expect(host.clock.nextDue()).toBeCloseTo(1 / 30, 9);
    host.clock.run(10);
    expect(controller.movement.getSnapshot().mode).not.toBe("walking");
  });

  it("captures the pointer when the character walks under a cursor that stays put", async () => {
    host = fakeHost();
    controller = await started(host);
    host.clock.tick(1 / 60);
    const box = controller.screenHitbox();
    const resting = { x: box.x + box.width / 2 + 300, y: box.y + box.height / 2 };
    host.moveCursor(resting);
    host.clock.tick(1 / 60);
    const captured = () =>
      host.windowCalls.filter((c) => c.op === "setIgnoreCursorEvents").map((c) => c.args[0]);
    expect(captured().at(-1)).toBe(true);
    controller.movement.walkTo(controller.movement.getSnapshot().position.x + 300, () => undefined);
    host.clock.run(6);
    expect(captured().at(-1)).toBe(false);
  });

  it("answers a press and release on the character with dragged, land, then a click reaction", async () => {
    host = fakeHost();
    controller = await started(host);
    host.clock.tick(1 / 60);
    await host.settle();
    const box = controller.screenHitbox();
    const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    host.moveCursor(centre);
    const played: string[] = [];
    controller.player.subscribe(() => {
      const clip = controller!.player.getState().clip;
      if (played[played.length - 1] !== clip) played.push(clip);
    });
    controller.interaction.handlePointerDown(0, centre, controller.characterPosition());
    controller.interaction.handlePointerUp(false);
    host.clock.run(0.6); // land is one frame at 2 fps, then idle
    host.fireIntervals(); // the single-click timer runs out
    await host.settle();
    host.clock.tick(1 / 60);
    expect(played.slice(0, 3)).toEqual(["dragged", "land", "idle"]);
    expect(["happy", "laugh", "wink", "celebrate"]).toContain(played[3]);
  });

  it("acts out a due reminder with its bubble above the character", async () => {
    host = fakeHost();
    controller = await started(host);
    host.clock.tick(1 / 60);
    await host.settle();
    host.now += 45 * 60_000; // "water" falls due
    host.lastInput = host.now; // with the user at the computer: away, it would wait
    host.fireIntervals(); // the reminder check
    await host.settle();
    host.clock.tick(1 / 60);
    expect(controller.player.currentName).toBe("wave");
    host.clock.run(1);
    await host.settle();
    expect(host.sounds).toEqual(["/sounds/chime.wav"]);
    const view = controller.getViewState();
    expect(view.bubbleText).toBe("Time to drink some water!");
    // The band above the character holds the bubble and its row of buttons.
    expect(view.layout.windowSize).toEqual({ width: 240, height: 148 + 128 });
    expect(host.windowSize).toEqual({ width: 240, height: 276 });
    // The core draws the pose below the bubble, in the window that grew for it.
    expect(host.drawn.at(-1)).toEqual([
      expect.objectContaining({
        frame: expect.stringMatching(/^pimblet:\/\/localhost\/characters\/ombrin\/wave\//),
        x: 0,
        y: 148,
        width: 128,
        height: 128,
      }),
    ]);
    // And the bubble, its buttons and the hitbox in the same list, for the window size it
    // grew to.
    expect(host.drawCalls.at(-1)).toMatchObject({
      bubble: {
        x: 0,
        y: 0,
        width: 240,
        height: 148,
        tailX: view.layout.tailX,
        text: "Time to drink some water!",
        actions: [
          { id: "done", label: "Done" },
          { id: "snooze", label: "Snooze" },
          { id: "skip", label: "Skip" },
        ],
      },
      windowWidth: 240,
      windowHeight: 276,
      // The manifest's hitbox (0.218, 0.05, 0.524 × 0.942) on the 128 px box, whole pixels.
      hitbox: { x: 27, y: 154, width: 68, height: 121 },
    });

    // A press on a button comes back from the core as an event; only the three are heard.
    host.deliver("bubble:action", { action: "later" });
    expect(controller.reminders.getBubbleText()).toBe("Time to drink some water!");
    host.deliver("bubble:action", { action: "skip" });
    expect(controller.reminders.getBubbleText()).toBeNull();
  });

  it("has the core draw the character only when the picture changes", async () => {
    host = fakeHost();
    controller = await started(host);
    const settings = controller.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, roamMode: "never", sleepWhenIdle: false },
    });
    host.clock.tick(1 / 60);
    await host.settle();
    expect(host.drawn.at(-1)).toEqual([
      {
        frame: controller.player.getState().frameUrl.replace(/^\//, "pimblet://localhost/"),
        x: 0,
        y: 0,
        width: 128,
        height: 128,
        mirrored: false,
        opacity: 1,
        clip: false,
        offset: 0,
        tilt: 0,
      },
    ]);
    // Idle plays at 6 fps: ten ticks of 1/60 s change no frame and send nothing.
    const sent = host.drawn.length;
    const frame = controller.player.getState().frameIndex;
    let ticks = 0;
    while (controller.player.getState().frameIndex === frame && ticks++ < 60)
      host.clock.tick(1 / 60);
    expect(ticks).toBeGreaterThan(5);
    expect(host.drawn.length).toBe(sent + 1);
    expect(host.drawn.at(-1)![0].frame).toMatch(/\/idle\//);

    // A new scale: the window and the drawn box follow on the next tick.
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      character: { ...settings.character, scale: 1.5 },
      behavior: { ...settings.behavior, roamMode: "never", sleepWhenIdle: false },
    });
    host.clock.tick(1 / 60);
    await host.settle();
    expect(host.drawn.at(-1)![0]).toMatchObject({ width: 192, height: 192 });
    // Failing calls are logged once and sent again with the next change.
    const errors = () => host.logs.get("APP")!.messages("error").length;
    const invoke = host.deps.bridge.invoke;
    (host.deps.bridge as { invoke: typeof invoke }).invoke = () => Promise.reject("gone");
    controller.playReaction("happy");
    controller.playReaction("laugh");
    await host.settle();
    expect(errors()).toBe(1);
    (host.deps.bridge as { invoke: typeof invoke }).invoke = invoke;
    controller.playReaction("wink");
    await host.settle();
    expect(host.drawn.at(-1)![0].frame).toMatch(/\/wink\//);
  });

  it.each(["shy", "laugh", "wave", "happy"])(
    "comes back to idle after a %s reaction",
    async (name) => {
      host = fakeHost();
      controller = await started(host);
      const settings = controller.currentSettings;
      host.deliver(SETTINGS_EVENT, {
        ...settings,
        behavior: { ...settings.behavior, roamMode: "never" },
      });
      controller.playReaction(name);
      host.clock.tick(1 / 60);
      expect(controller.player.currentName).toBe(name);
      host.clock.run(5);
      expect(controller.player.currentName).toBe("idle");
    },
  );

  it("shows the edge shift of a peek once the character reaches the edge", async () => {
    host = fakeHost();
    controller = await started(host);
    const settings = controller.currentSettings;
    host.deliver(SETTINGS_EVENT, {
      ...settings,
      behavior: { ...settings.behavior, roamMode: "never" },
    });
    expect(controller.startPose("peek")).toBe(true);
    host.clock.tick(1 / 60);
    expect(controller.getViewState().entrance).toBeNull(); // still walking to the edge
    // From the middle it walks to the right end of the floor (1792) at 70 px/s.
    let ticks = 0;
    while (controller.movement.getSnapshot().position.x < 1920 - 128 && ticks++ < 60 * 30)
      host.clock.tick(1 / 60);
    host.clock.run(0.5);
    expect(controller.getViewState().entrance).toEqual({ offset: 0.12, tilt: 0 });
    expect(host.drawn.at(-1)![0]).toMatchObject({ clip: true, offset: 0.12, tilt: 0 });
    host.clock.run(5); // the peek is over
    expect(controller.getViewState().entrance).toBeNull();
    expect(host.drawn.at(-1)![0]).toMatchObject({ clip: false, offset: 0, tilt: 0 });
  });
});
