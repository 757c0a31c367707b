import { describe, expect, it } from "vitest";

import { DEFAULT_SETTINGS, type DuoSettings } from "../../shared/settings/settings-model";
import { DuoScheduler, type DuoConfig, type DuoTickContext } from "./duo-scheduler";
import { choosePartnerSide, partnerSpots } from "./partner-placement";
import { SKITS } from "./skits";

const FULL = ["idle", "walk", "happy", "wave", "speaking", "celebrate", "laugh", "wink", "fly"];
const WORK_AREA = { x: 0, y: 0, width: 1920, height: 1040 };
const SIZE = { width: 128, height: 128 };

function context(overrides: Partial<DuoTickContext> = {}): DuoTickContext {
  return {
    workArea: WORK_AREA,
    mainPosition: { x: 600, y: 1040 - 128 },
    mainSize: SIZE,
    partnerSize: SIZE,
    blocked: false,
    ...overrides,
  };
}

function config(duo: Partial<DuoSettings> = {}, overrides: Partial<DuoConfig> = {}): DuoConfig {
  return {
    settings: { ...DEFAULT_SETTINGS.duo, enabled: true, partnerCharacterId: "user:mochi", ...duo },
    mainAvatarId: "ombrin",
    mainAnimations: FULL,
    partnerAnimations: FULL,
    mainName: "Ombrin",
    partnerName: "Mochi",
    partnerReady: true,
    ...overrides,
  };
}

/** A scheduler on a hand-driven wall clock; `random` 0 always draws the first allowed skit. */
function scheduler(random = () => 0) {
  const clock = { now: 1_000_000 };
  const duo = new DuoScheduler({ now: () => clock.now, random });
  return { duo, clock };
}

/** Ticks in steps of `step` seconds, moving the wall clock along; returns the last state. */
function run(
  duo: DuoScheduler,
  clock: { now: number },
  seconds: number,
  step = 0.05,
  ctx = context(),
) {
  let state = duo.getState();
  for (let t = 0; t < seconds - 1e-9; t += step) {
    clock.now += step * 1000;
    state = duo.tick(step, ctx);
  }
  return state;
}

describe("DuoScheduler", () => {
  it("comes one full interval after Duo Mode is switched on, then again an interval after it left", () => {
    const { duo, clock } = scheduler();
    duo.configure(config({ intervalMinutes: 2 }));
    clock.now += 119_000;
    expect(duo.tick(0.1, context())).toBeNull();
    clock.now += 1_000;
    expect(duo.tick(0.1, context())?.phase).toBe("entering");
    // friendly-wave: 9 s of beats, within the 27.9 s budget, plus 2.1 s in and out.
    run(duo, clock, 11.2);
    expect(duo.isActive).toBe(false);
    run(duo, clock, 119);
    expect(duo.isActive).toBe(false);
    run(duo, clock, 1.1);
    expect(duo.isActive).toBe(true);
  });

  it.each([
    ["Duo Mode off", config({ enabled: false })],
    ["no partner", config({ partnerCharacterId: null })],
    ["the partner is the main avatar", config({ partnerCharacterId: "ombrin" })],
    ["the partner still loading", config({}, { partnerReady: false })],
    ["no skit allowed", config({ allowChat: false, allowTeasing: false, allowFlyTogether: false })],
    [
      "only flying allowed and nobody flies",
      config(
        { allowChat: false, allowTeasing: false },
        { mainAnimations: ["idle"], partnerAnimations: ["idle", "walk"] },
      ),
    ],
  ])("refuses an invitation with %s", (_, cfg) => {
    const { duo, clock } = scheduler();
    duo.configure(cfg);
    expect(duo.requestVisitNow()).toBe(false);
    clock.now += 3 * 60 * 60_000;
    expect(duo.tick(0.1, context())).toBeNull();
  });

  it("plays an invitation at once; a running visit refuses another", () => {
    const { duo } = scheduler();
    duo.configure(config());
    expect(duo.requestVisitNow()).toBe(true);
    const state = duo.tick(0.016, context())!;
    expect(state).toMatchObject({
      phase: "entering",
      skitId: "friendly-wave",
      bubbleText: null,
      speaker: "partner",
      mainPose: "idle",
      mainDirection: "right",
      partner: {
        position: { x: 600 + 128 + 14 + 130, y: 912 },
        direction: "left",
        pose: "walk",
        opacity: 0,
      },
    });
    expect(duo.requestVisitNow()).toBe(false);
  });

  it("walks in easing out, fading in over the first 0.35 s, then says the first line", () => {
    const { duo, clock } = scheduler();
    duo.configure(config());
    duo.requestVisitNow();
    duo.tick(0, context());
    const meetingX = 600 + 128 + 14;
    const half = run(duo, clock, 0.55)!;
    expect(half.partner.opacity).toBe(1);
    // f = 0.5: three quarters of the way in.
    expect(half.partner.position.x).toBeCloseTo(meetingX + 130 * 0.25, 5);
    const early = scheduler();
    early.duo.configure(config());
    early.duo.requestVisitNow();
    early.duo.tick(0, context());
    expect(early.duo.tick(0.175, context())!.partner.opacity).toBeCloseTo(0.5, 5);

    const talking = run(duo, clock, 0.6)!;
    expect(talking).toMatchObject({
      phase: "interacting",
      bubbleText: "Hey Ombrin! Just dropping by to say hi.",
      speaker: "partner",
      mainPose: "idle",
      partner: { position: { x: meetingX, y: 912 }, pose: "wave", opacity: 1 },
    });
    // The second beat is the main character's.
    expect(run(duo, clock, 3)).toMatchObject({
      speaker: "main",
      bubbleText: "Always great to see you, Mochi!",
      mainPose: "happy",
      partner: { pose: "speaking" },
    });
  });

  it("cuts a 10 s visit's dialogue at 7.9 s and waves goodbye", () => {
    // Teasing only, first drawn: screen-stare-tease, whose four beats last 12.4 s.
    const { duo, clock } = scheduler();
    duo.configure(config({ durationSeconds: 10, allowChat: false, allowFlyTogether: false }));
    duo.requestVisitNow();
    expect(duo.tick(0, context())!.skitId).toBe("screen-stare-tease");
    expect(
      SKITS.find((s) => s.id === "screen-stare-tease")!.beats.reduce(
        (t, b) => t + b.durationSeconds,
        0,
      ),
    ).toBeGreaterThan(7.9);
    duo.tick(1.1, context()); // walked in
    expect(duo.getState()!.phase).toBe("interacting");
    // 7.85 s in: the third beat (6 .. 9.4 s) is still being said.
    expect(duo.tick(7.85, context())).toMatchObject({
      phase: "interacting",
      bubbleText: "Sure you were, Ombrin. Totally.",
    });
    const leaving = duo.tick(0.06, context())!;
    expect(leaving).toMatchObject({
      phase: "exiting",
      bubbleText: null,
      mainPose: "wave",
      partner: { pose: "wave", direction: "left", opacity: 1 },
    });
    // After a quarter second it turns away and walks off, fading from h = 0.35.
    const off = run(duo, clock, 0.5, 0.1)!;
    expect(off.partner).toMatchObject({ pose: "walk", direction: "right" });
    expect(off.partner.opacity).toBeLessThan(1);
    expect(duo.tick(0.5, context())).toBeNull();
    expect(duo.isActive).toBe(false);
  });

  it("ends a visit while blocked and keeps an invitation waiting until free", () => {
    const { duo, clock } = scheduler();
    duo.configure(config({ intervalMinutes: 30 }));
    duo.requestVisitNow();
    duo.tick(0, context());
    run(duo, clock, 2);
    expect(duo.tick(0.1, context({ blocked: true }))).toBeNull();
    expect(duo.isActive).toBe(false);
    // The interval restarts: nothing until an invitation, which waits out the block.
    clock.now += 10 * 60_000;
    expect(duo.tick(0.1, context())).toBeNull();
    expect(duo.requestVisitNow()).toBe(true);
    expect(duo.tick(0.1, context({ blocked: true }))).toBeNull();
    expect(duo.tick(0.1, context())?.phase).toBe("entering");
  });

  it("ends a visit when the configuration no longer allows one, and on cancel", () => {
    const { duo } = scheduler();
    duo.configure(config());
    duo.requestVisitNow();
    duo.tick(0, context());
    duo.configure(config({ enabled: false }));
    expect(duo.isActive).toBe(false);
    duo.configure(config());
    duo.requestVisitNow();
    duo.tick(0, context());
    let notified = 0;
    duo.subscribe(() => notified++);
    duo.cancelVisit("drag");
    expect(duo.isActive).toBe(false);
    expect(notified).toBe(1);
  });

  it("remembers the last five skits it played", () => {
    const { duo, clock } = scheduler(() => 0);
    duo.configure(config({ allowTeasing: false, allowFlyTogether: false }));
    for (let i = 0; i < 7; i++) {
      duo.requestVisitNow();
      duo.tick(0, context());
      run(duo, clock, 0.1);
      duo.cancelVisit("test");
    }
    expect(duo.recentSkits).toHaveLength(5);
    // With r = 0 the first skit wins even at a tenth of its weight.
    expect(new Set(duo.recentSkits)).toEqual(new Set(["friendly-wave"]));
  });
});

describe("the partner's side", () => {
  it.each([
    ["in the middle", 600, "right", 742, 872],
    ["20 px from the right edge", 1920 - 128 - 20, "left", 1772 - 128 - 14, 1772 - 128 - 14 - 130],
    ["at the left edge", 0, "right", 142, 272],
    // Near the right edge but room on neither side of a tiny work area: the roomier one.
    ["with room nowhere", 40, "right", 182, 182],
  ])("%s", (_, x, side, meetingX, outerX) => {
    const workArea = x === 40 ? { x: 0, y: 0, width: 310, height: 1040 } : WORK_AREA;
    const pair = { workArea, mainPosition: { x, y: 912 }, mainSize: SIZE, partnerSize: SIZE };
    const chosen = choosePartnerSide(pair);
    expect(chosen).toBe(side);
    expect(partnerSpots(chosen, pair)).toEqual({ meetingX, outerX, y: 912 });
  });

  it("stands a smaller partner on the main character's floor", () => {
    const pair = {
      workArea: WORK_AREA,
      mainPosition: { x: 600, y: 912 },
      mainSize: SIZE,
      partnerSize: { width: 96, height: 96 },
    };
    expect(partnerSpots("right", pair).y).toBe(912 + 128 - 96);
  });

  it("comes from the left for a main character 20 px from the right edge, and faces it", () => {
    const { duo } = scheduler();
    duo.configure(config());
    duo.requestVisitNow();
    const state = duo.tick(0, context({ mainPosition: { x: 1920 - 148, y: 912 } }))!;
    expect(state.partner.direction).toBe("right");
    expect(state.mainDirection).toBe("left");
    expect(state.partner.position.x).toBe(1772 - 142 - 130);
  });
});
