import { afterEach, describe, expect, it } from "vitest";

import type { ActiveWindowResult } from "../../shared/ai-commentary";
import type { Settings } from "../../shared/settings/settings-model";
import { frontApp, poseRule } from "../testing/activity-test-kit";
import { fakeHost, type FakeHost } from "../testing/fake-host";
import { AI_TEST_HIDDEN_ERROR, AI_TEST_REMINDERS_ONLY_ERROR } from "./activity-control";
import type { CompanionController } from "./companion-controller";
import { createController } from "./create-controller";

const SETTINGS_EVENT = "companion://settings-changed";
const GIMP = frontApp("GNU Image Manipulation Program", "gimp-2.10", null, "org.gimp.gimp.desktop");
const SLACK = frontApp("Slack", "slack", "general");

interface Core {
  front: ActiveWindowResult;
  comment: unknown;
  requests: Array<Record<string, unknown>>;
}

describe("CompanionController and the activity watcher", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  let core: Core;
  afterEach(() => {
    controller?.dispose();
    host?.db.close();
  });

  async function started(): Promise<CompanionController> {
    host = fakeHost();
    core = { front: { status: "unavailable" }, comment: null, requests: [] };
    host.answer = (command, args) => {
      if (command === "get_active_window") return core.front;
      if (command === "get_ai_daily_usage") return { date: args.localDate, count: 0 };
      if (command === "generate_activity_comment") {
        core.requests.push(args.request as Record<string, unknown>);
        return typeof core.comment === "string"
          ? Promise.reject(core.comment)
          : Promise.resolve(core.comment);
      }
      return undefined;
    };
    controller = await createController(null, host.deps);
    await host.settle();
    return controller;
  }

  function change(patch: (s: Settings) => Settings): void {
    host.deliver(SETTINGS_EVENT, patch(controller!.currentSettings));
  }

  const testResults = () =>
    host.emitted.filter((e) => e.event === "companion://ai-test-result").map((e) => e.payload);

  it("shows the AI test's comment in the bubble and answers the settings page", async () => {
    await started();
    core.comment = { mood: "extraordinary", message: "Whoa, a test run!", model: "tiny-1" };
    host.deliver("companion://ai-test", null);
    await host.settle();
    expect(testResults()).toEqual([
      { ok: true, mood: "extraordinary", message: "Whoa, a test run!", model: "tiny-1" },
    ]);
    expect(core.requests[0]).toMatchObject({
      avatarName: "Pimblet Ombrin",
      category: "coding",
      appName: "Pimblet",
      enforceDailyLimit: false,
    });
    expect(core.requests[0].availablePoses).toContain("thinking");

    host.clock.tick(1 / 60);
    expect(controller!.player.currentName).toBe("surprised");
    host.clock.run(1);
    expect(controller!.getViewState().bubbleText).toBe("Whoa, a test run!");
    // 17 characters: the bubble stays 6 s; "jump" follows a third of the way through.
    host.clock.run(2.2);
    expect(controller!.player.currentName).toBe("jump");
    host.clock.run(4);
    expect(controller!.getViewState().bubbleText).toBeNull();
  });

  it("answers the AI test with the reason it cannot show a comment", async () => {
    await started();
    core.comment = "unauthorized: Authentication rejected (HTTP 401)";
    host.deliver("companion://ai-test", null);
    await host.settle();

    change((s) => ({ ...s, behavior: { ...s.behavior, roamMode: "reminders-only" } }));
    host.deliver("companion://ai-test", null);
    await host.settle();

    change((s) => ({
      ...s,
      general: { ...s.general, companionVisible: false },
      behavior: { ...s.behavior, roamMode: "always" },
    }));
    host.deliver("companion://ai-test", null);
    await host.settle();

    expect(testResults()).toEqual([
      { ok: false, error: "unauthorized: Authentication rejected (HTTP 401)" },
      { ok: false, error: AI_TEST_REMINDERS_ONLY_ERROR },
      { ok: false, error: AI_TEST_HIDDEN_ERROR },
    ]);
    // Only the first test reached the core.
    expect(core.requests).toHaveLength(1);
    expect(controller!.getViewState().bubbleText).toBeNull();
  });

  it("pauses and resumes commentary from the tray", async () => {
    await started();
    host.deliver("companion://tray", "toggle-ai");
    expect(controller!.activity.watcher.isPaused()).toBe(true);
    host.deliver("companion://tray", "toggle-ai");
    expect(controller!.activity.watcher.isPaused()).toBe(false);
    expect(host.logs.get("AI")!.messages("info")).toEqual([
      "AI commentary paused",
      "AI commentary resumed",
    ]);
    // Reminders are not touched.
    expect(controller!.areRemindersPaused).toBe(false);
  });

  it("holds the character away while a hide rule's application is in front", async () => {
    await started();
    const visibility = () =>
      host.windowCalls.filter((c) => c.op === "show" || c.op === "hide").map((c) => c.op);
    change((s) => ({
      ...s,
      ai: {
        ...s.ai,
        poseRules: [poseRule({ id: "gimp", appId: "gimp-2.10", action: "hide", pose: "idle" })],
      },
    }));
    core.front = GIMP;
    host.fireIntervals();
    await host.settle();
    host.clock.tick(1 / 60);
    // It walks off first; the window goes once it is out of sight.
    expect(controller!.currentMode).toBe("away-transition");
    expect(visibility()).toEqual([]);
    host.clock.run(1.5);
    expect(controller!.currentMode).toBe("away");
    expect(visibility()).toEqual(["hide"]);
    // No timer brings it back while the rule holds: the clock sleeps until woken.
    expect(controller!.nextDue()).toBe(Number.POSITIVE_INFINITY);
    host.clock.run(700);
    expect(controller!.currentMode).toBe("away");
    // A comment does not call it back from the application it hides from.
    core.comment = { mood: "extraordinary", message: "Whoa, a test run!", model: "tiny-1" };
    host.deliver("companion://ai-test", null);
    await host.settle();
    host.clock.run(2);
    expect(controller!.currentMode).toBe("away");
    expect(controller!.getViewState().bubbleText).toBeNull();
    expect(visibility()).toEqual(["hide"]);
    // The flag of "Show companion" is the user's, not the rule's.
    expect(controller!.currentSettings.general.companionVisible).toBe(true);

    host.now += 5000;
    core.front = SLACK;
    host.fireIntervals();
    await host.settle();
    host.clock.tick(1 / 60);
    expect(visibility()).toEqual(["hide", "show"]);
    host.clock.run(3);
    expect(controller!.currentMode).toBe("free");

    // Shown again from the tray while the rule holds: back at once, and it stays for this
    // application.
    host.now += 5000;
    core.front = GIMP;
    host.fireIntervals();
    await host.settle();
    host.clock.run(1.5);
    expect(visibility()).toEqual(["hide", "show", "hide"]);
    host.deliver("companion://tray", "shown");
    await host.settle();
    host.clock.tick(1 / 60);
    expect(visibility()).toEqual(["hide", "show", "hide", "show"]);
    host.now += 5000;
    host.fireIntervals();
    await host.settle();
    host.clock.run(5);
    expect(controller!.currentMode).toBe("free");
    expect(visibility()).toEqual(["hide", "show", "hide", "show"]);
  });

  it("strikes the poses that activity rules ask for", async () => {
    await started();
    change((s) => ({
      ...s,
      behavior: { ...s.behavior, roamMode: "never" },
      ai: {
        ...s.ai,
        poseRules: [
          poseRule({ id: "a", match: "slack", pose: "thinking", trigger: "opened-now" }),
          poseRule({ id: "b", match: "gimp", pose: "wave", trigger: "opened-now" }),
        ],
      },
    }));
    core.front = SLACK;
    host.fireIntervals();
    await host.settle();
    host.clock.tick(1 / 60);
    // A pose of the catalogue goes through behaviour.
    expect(controller!.player.currentName).toBe("thinking");

    host.clock.run(10);
    host.now += 5000;
    core.front = GIMP;
    host.fireIntervals();
    await host.settle();
    host.clock.tick(1 / 60);
    // Any other animation plays as a reaction.
    expect(controller!.player.currentName).toBe("wave");
  });
});
