import { describe, expect, it } from "vitest";

import { ActivityRig, CHAT, CODE, poseRule, settle } from "../testing/activity-test-kit";
import { commentAnnouncement, commentBubbleSeconds } from "./comment-announcement";

async function started(setup: (rig: ActivityRig) => void = () => undefined) {
  const rig = new ActivityRig();
  setup(rig);
  await rig.start();
  return rig;
}

describe("ActivityWatcher commentary", () => {
  it("asks for the first comment after 300 s in one category, the next after the cooldown", async () => {
    const rig = await started();
    await rig.polls(295);
    expect(rig.requests).toEqual([]);
    await rig.poll();
    expect(rig.requestTimes()).toEqual([300]);
    expect(rig.requests[0].request).toEqual({
      provider: "gemini",
      model: "gemini-2.5-flash",
      baseUrl: "",
      maxTokens: 1500,
      maxCallsPerDay: 25,
      localDate: "2026-12-14",
      enforceDailyLimit: true,
      avatarName: "Ombrin",
      persona: "mix",
      category: "coding",
      appName: "Visual Studio Code",
      sanitizedTitle: "main.ts — pimblet",
      streakMinutes: 5,
      timeOfDay: "morning",
      recentMessages: [],
      availablePoses: rig.availablePoses,
      lifecycleEvent: "long-focus",
    });
    // The streak starts again at once, but the 15 minute cooldown holds the next comment.
    await rig.polls(1200);
    expect(rig.requestTimes()).toEqual([300, 1200]);
    // The comment it showed is passed back so the model does not repeat itself.
    expect(rig.requests[1].request.recentMessages).toEqual(["Still at it?"]);
    expect(rig.windowAsks[0]).toEqual({ shareTitles: true, userBlocklist: [] });
  });

  it("keeps a streak through a 20 s excursion and starts a new one after 35 s", async () => {
    const rig = await started();
    await rig.polls(200);
    rig.front = CHAT;
    await rig.polls(20);
    rig.front = CODE;
    // The 20 s in Slack neither count nor break: 100 s more of coding make 300.
    await rig.polls(95);
    expect(rig.requests).toEqual([]);
    await rig.poll();
    expect(rig.requestTimes()).toEqual([320]);

    const other = await started();
    await other.polls(200);
    other.front = CHAT;
    // At 35 s the streak moves to chat, credited with that poll's 5 s only.
    await other.polls(35 + 290);
    expect(other.requests).toEqual([]);
    await other.poll();
    expect(other.requestTimes()).toEqual([530]);
    expect(other.requests[0].request).toMatchObject({ category: "chat", appName: "Slack" });
  });

  it("credits at most 15 s to the first poll after the computer slept", async () => {
    const rig = await started();
    await rig.polls(250);
    rig.time.suspend(45 * 60_000);
    await rig.poll();
    expect(rig.requests).toEqual([]);
    // 250 + 15 = 265: seven more polls reach 300.
    await rig.poll(6);
    expect(rig.requests).toEqual([]);
    await rig.poll();
    expect(rig.requests).toHaveLength(1);
  });

  it("stops asking at the local limit while long-focus rules and the cooldown go on", async () => {
    const thinking = poseRule({
      id: "r",
      pose: "thinking",
      trigger: "long-focus",
      matchType: "category",
      match: "coding",
    });
    const rig = await started((r) => {
      r.ai = {
        ...r.ai,
        maxCallsPerDay: 2,
        streakMinutes: 2,
        cooldownMinutes: 5,
        poseRules: [thinking],
      };
    });
    await rig.polls(720);
    // The third streak ends at 720 s: its long-focus rule runs, no request goes out.
    expect(rig.requestTimes()).toEqual([120, 420]);
    expect(rig.poses.map((p) => (p.at - rig.requests[0].at) / 1000)).toEqual([0, 300, 600]);
    // A new day starts a new count.
    rig.time.suspend(24 * 3600_000);
    await rig.polls(130);
    expect(rig.requests).toHaveLength(3);
    expect(rig.requests[2].request.localDate).toBe("2026-12-15");
  });

  it("takes today's count from the core at start and after a failed request", async () => {
    const full = await started((r) => {
      r.ai = { ...r.ai, maxCallsPerDay: 2 };
      r.usage = { date: "2026-12-14", count: 2 };
    });
    await full.polls(600);
    expect(full.requests).toEqual([]);

    const rig = await started((r) => {
      r.ai = { ...r.ai, maxCallsPerDay: 2 };
      r.answers = [new Error("rate_limited: Provider rate limit reached (HTTP 429)")];
    });
    // Meanwhile the core counted two calls (another run of the page today).
    rig.usage = { date: "2026-12-14", count: 2 };
    await rig.polls(300);
    expect(rig.requests).toHaveLength(1);
    expect(rig.log.lines).toContainEqual({
      level: "warn",
      message: "Could not generate AI activity comment",
      detail: "rate_limited: Provider rate limit reached (HTTP 429)",
    });
    await rig.polls(1800);
    expect(rig.requests).toHaveLength(1);
  });

  it("starts over after a blocked answer", async () => {
    const rig = await started((r) => {
      r.ai = {
        ...r.ai,
        poseRules: [poseRule({ id: "hi", pose: "wave", trigger: "opened-now", match: "code" })],
      };
    });
    await rig.polls(250);
    rig.front = { status: "blocked", reason: "built-in" };
    await rig.poll();
    rig.front = CODE;
    // The pose rules forgot the application too: it counts as opened again.
    await rig.poll();
    expect(rig.poses.map((p) => p.trigger)).toEqual(["opened-now", "opened-now"]);
    // 250 s were lost: a whole new 300 s streak is needed.
    await rig.polls(290);
    expect(rig.requests).toEqual([]);
    await rig.poll();
    expect(rig.requests).toHaveLength(1);
  });

  it("stops commenting while the user is idle but still runs pose rules", async () => {
    const rig = await started((r) => {
      r.idle = true;
      r.front = CHAT;
      r.ai = {
        ...r.ai,
        poseRules: [poseRule({ id: "p", pose: "wave", match: "slack", trigger: "opened-now" })],
      };
    });
    await rig.polls(600);
    expect(rig.requests).toEqual([]);
    expect(rig.poses.map(({ pose, trigger }) => [pose, trigger])).toEqual([["wave", "opened-now"]]);

    // Without any pose rule an idle user is not even polled.
    const quiet = await started((r) => (r.idle = true));
    await quiet.polls(60);
    expect(quiet.windowAsks).toEqual([]);
  });

  it("does nothing while paused or not allowed to poll, and starts a fresh streak after", async () => {
    const rig = await started();
    await rig.polls(250);
    rig.watcher.setPaused(true);
    expect(rig.log.messages("info")).toEqual(["AI commentary paused"]);
    await rig.polls(600);
    expect(rig.requests).toEqual([]);
    rig.watcher.setPaused(false);
    await rig.polls(295);
    expect(rig.requests).toEqual([]);
    await rig.poll();
    expect(rig.requests).toHaveLength(1);

    rig.canPoll = false;
    const asks = rig.windowAsks.length;
    await rig.polls(600);
    expect(rig.windowAsks.length).toBe(asks);
  });

  it("credits a slow comment request's time once", async () => {
    let answer: (comment: { mood: "funny"; message: string }) => void = () => undefined;
    const rig = await started((r) => {
      r.ai = { ...r.ai, cooldownMinutes: 5 };
      r.answers = [
        () => new Promise((resolve) => (answer = resolve)),
        { mood: "funny", message: "x" },
      ];
    });
    await rig.polls(300);
    const asks = rig.windowAsks.length;
    // The request hangs for two minutes: polls meanwhile ask nothing and credit nothing.
    await rig.polls(120);
    expect(rig.windowAsks.length).toBe(asks);
    answer({ mood: "funny", message: "Done waiting" });
    await settle();
    expect(rig.announcements.map((a) => a.message)).toEqual(["Done waiting"]);
    // The next streak counts from the answer on: 300 s more, not 180.
    await rig.polls(295);
    expect(rig.requests).toHaveLength(1);
    await rig.poll();
    expect(rig.requests).toHaveLength(2);
  });

  it("logs a failed poll and goes on", async () => {
    const rig = await started((r) => (r.front = new Error("core went away")));
    await rig.poll();
    expect(rig.log.messages("warn")).toEqual(["Activity poll failed"]);
    rig.front = CODE;
    await rig.polls(300);
    expect(rig.requests).toHaveLength(1);
  });
});

describe("comment announcements", () => {
  const poses = ["idle", "happy", "sleep", "surprised", "jump", "wave"];
  const NOW = 1_000_000;

  it.each([
    // A pose the character has wins over the mood.
    [{ mood: "sad", message: "Hello there", pose: "wave" }, "wave", undefined],
    [{ mood: "sad", message: "Hello there", pose: "moonwalk" }, "sleep", undefined],
    [{ mood: "funny", message: "Hello there" }, "happy", undefined],
    [{ mood: "extraordinary", message: "Hello there" }, "surprised", "jump"],
  ] as const)("%j plays %s then %s", (comment, animation, followUp) => {
    const announcement = commentAnnouncement(comment, poses, NOW)!;
    expect(announcement.animation).toBe(animation);
    expect(announcement.followUpAnimation).toBe(followUp);
    expect(announcement).toMatchObject({
      key: "ai:comment",
      title: "AI commentary",
      message: "Hello there",
      avatarId: null,
      entrance: "in-place",
      expiresAt: NOW + 90_000,
      priority: 25,
    });
  });

  it.each([
    [1, 6],
    [20, 6],
    [54, 7],
    [55, 8],
    [108, 10],
    [120, 10],
  ])("shows %i characters for %i s", (length, seconds) => {
    expect(commentBubbleSeconds("x".repeat(length))).toBe(seconds);
  });

  it("drops an empty message and keeps the last four messages for the next request", async () => {
    expect(commentAnnouncement({ mood: "funny", message: "  " }, poses, NOW)).toBeNull();
    const rig = await started((r) => {
      r.ai = { ...r.ai, cooldownMinutes: 5 };
      r.answers = ["one", " ", "two", "three", "four", "five", "six"].map((message) => ({
        mood: "funny" as const,
        message,
      }));
    });
    await rig.polls(300 * 7);
    expect(rig.announcements.map((a) => a.message)).toEqual([
      "one",
      "two",
      "three",
      "four",
      "five",
      "six",
    ]);
    expect(rig.requests[6].request.recentMessages).toEqual(["two", "three", "four", "five"]);
  });
});

describe("the manual test", () => {
  it("comments on itself when nothing is known in front, ignoring pause and limits", async () => {
    const rig = await started((r) => {
      r.front = { status: "unavailable" };
      r.canPoll = false;
      r.ai = { ...r.ai, enabled: false, maxCallsPerDay: 1 };
      r.usage = { date: "2026-12-14", count: 5 };
      r.answers = [{ mood: "sad", message: "Testing, testing", pose: "moonwalk", model: "tiny" }];
    });
    rig.watcher.setPaused(true);
    const comment = await rig.watcher.triggerManualTest();
    expect(comment.message).toBe("Testing, testing");
    const { request } = rig.requests[0];
    expect(request).toMatchObject({
      category: "coding",
      appName: "Pimblet",
      sanitizedTitle: "Testing companion commentary",
      enforceDailyLimit: false,
      localDate: "2026-12-14",
    });
    expect("lifecycleEvent" in request).toBe(false);
    expect(rig.announcements).toHaveLength(1);
    expect(rig.announcements[0]).toMatchObject({ animation: "sleep", bubbleSeconds: 6 });
  });

  it("comments on the window in front when there is one, and passes errors on", async () => {
    const rig = await started((r) => {
      r.front = CHAT;
      r.answers = [new Error("unauthorized: Authentication rejected (HTTP 401)")];
    });
    await expect(rig.watcher.triggerManualTest()).rejects.toBe(
      "unauthorized: Authentication rejected (HTTP 401)",
    );
    expect(rig.requests[0].request).toMatchObject({
      category: "chat",
      appName: "Slack",
      sanitizedTitle: "general",
    });
    expect(rig.announcements).toEqual([]);
  });
});
