import { describe, expect, it } from "vitest";

import {
  ACTIVITY_START,
  ActivityRig,
  CODE,
  frontApp,
  poseRule,
} from "../testing/activity-test-kit";

const SLACK = frontApp("Slack", "slack", "general");
const SPOTIFY = frontApp("Spotify", "spotify", "Song");
const GIMP = frontApp("GNU Image Manipulation Program", "gimp-2.10", null, "org.gimp.gimp.desktop");

/** A rig with commentary off, so only the rules make it poll. */
async function rulesRig(rules: Parameters<typeof poseRule>[0][], streakMinutes = 2) {
  const rig = new ActivityRig();
  rig.ai = { ...rig.ai, enabled: false, streakMinutes, poseRules: rules.map(poseRule) };
  rig.availablePoses = ["idle", "wave", "thinking", "sit", "happy", "cry", "shy"];
  await rig.start();
  return rig;
}

const fired = (rig: ActivityRig) =>
  rig.poses.map((p) => `${(p.at - ACTIVITY_START) / 1000} ${p.trigger} ${p.pose}`);

describe("activity pose rules", () => {
  it("answer an application's opening, long focus, media and closing", async () => {
    const rig = await rulesRig([
      { id: "open", pose: "wave", match: "slack", trigger: "opened-now" },
      { id: "long", pose: "thinking", match: "slack", trigger: "long-focus" },
      { id: "bye", pose: "cry", match: "slack", trigger: "closed" },
      { id: "music", pose: "happy", match: "spotify", trigger: "playing-media" },
      { id: "byemusic", pose: "sit", match: "spotify", trigger: "closed" },
    ]);
    rig.front = SLACK;
    await rig.polls(125); // long focus at 120 s in front
    rig.front = SPOTIFY;
    await rig.polls(10); // closes Slack after 125 s; media plays once
    rig.front = CODE;
    await rig.polls(5); // Spotify was in front only 10 s: no "closed"
    rig.front = SLACK;
    await rig.polls(40);
    expect(fired(rig)).toEqual([
      "5 opened-now wave",
      "120 long-focus thinking",
      "130 closed cry",
      "130 playing-media happy",
      "145 opened-now wave",
    ]);
  });

  it("fire a rule at most once in 30 s", async () => {
    const rig = await rulesRig([{ id: "any", pose: "shy", match: "slack", trigger: "any" }]);
    // Slack and the editor take turns every poll: Slack opens again and again.
    for (let i = 0; i < 16; i++) {
      rig.front = i % 2 === 0 ? SLACK : CODE;
      await rig.poll();
    }
    expect(fired(rig)).toEqual(["5 opened-now shy", "35 opened-now shy", "65 opened-now shy"]);
  });

  it("match by category, application id or keyword, and skip what cannot be played", async () => {
    const rig = await rulesRig([
      { id: "off", pose: "wave", match: "gimp", trigger: "opened-now", enabled: false },
      { id: "unknown-pose", pose: "moonwalk", match: "gimp", trigger: "opened-now" },
      { id: "snoozed", pose: "sit", match: "gimp", trigger: "opened-now" },
      {
        id: "design",
        pose: "thinking",
        matchType: "category",
        match: " Design ",
        trigger: "opened-now",
      },
      { id: "by-id", pose: "happy", appId: "org.gimp.gimp.desktop", trigger: "opened-now" },
      { id: "by-process", pose: "cry", appId: "gimp-2.10", trigger: "opened-now" },
      { id: "other-id", pose: "shy", appId: "gimp", trigger: "opened-now" },
      { id: "hide", pose: "wave", appId: "gimp-2.10", action: "hide", trigger: "opened-now" },
      { id: "keyword", pose: "idle", match: "manipulation", trigger: "opened-now" },
    ]);
    rig.snoozed.add("sit");
    rig.front = GIMP;
    await rig.poll();
    expect(rig.poses.map((p) => p.pose)).toEqual(["thinking", "happy", "cry", "idle"]);
  });

  it("start again after the watcher forgets the application", async () => {
    const rig = await rulesRig([
      { id: "open", pose: "wave", match: "slack", trigger: "opened-now" },
    ]);
    rig.front = SLACK;
    await rig.polls(40);
    rig.watcher.resetStreak();
    await rig.poll();
    expect(fired(rig)).toEqual(["5 opened-now wave", "45 opened-now wave"]);
  });
});

describe("activity hide rules", () => {
  it("are announced when the rules in force change, and end with the application", async () => {
    const rig = await rulesRig([
      { id: "h1", pose: "idle", appId: "gimp-2.10", action: "hide" },
      { id: "h2", pose: "idle", appId: "org.gimp.gimp.desktop", action: "hide" },
      { id: "h3", pose: "idle", appId: "/usr/bin/gimp", action: "hide" },
      { id: "off", pose: "idle", appId: "gimp-2.10", action: "hide", enabled: false },
    ]);
    const GIMP_RULES = { ids: ["h1", "h2"], appId: "org.gimp.gimp.desktop" };
    rig.front = GIMP;
    await rig.polls(20);
    expect(rig.hideRules).toEqual([GIMP_RULES]);
    rig.front = CODE;
    await rig.polls(10);
    expect(rig.hideRules.at(-1)).toEqual({ ids: [], appId: "code.desktop" });

    rig.front = GIMP;
    await rig.poll();
    rig.front = { status: "unavailable" };
    await rig.polls(10);
    // Nothing known in front ends the rules, once.
    expect(rig.hideRules.slice(2)).toEqual([GIMP_RULES, { ids: [], appId: "" }]);

    // Changed rules are announced again on the next poll, even for the same application.
    rig.front = GIMP;
    await rig.poll();
    expect(rig.hideRules).toHaveLength(5);
    rig.watcher.refreshHideRules();
    await rig.polls(10);
    expect(rig.hideRules.slice(4)).toEqual([GIMP_RULES, GIMP_RULES]);
    // A blocked window in front ends them too.
    rig.front = { status: "blocked", reason: "user-excluded" };
    await rig.poll();
    expect(rig.hideRules.slice(6)).toEqual([{ ids: [], appId: "" }]);
  });
});
