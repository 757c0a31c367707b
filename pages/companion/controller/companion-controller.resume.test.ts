// The machine wakes from a 3 h suspend with the character asleep: the core's resume
// notice, or failing that the wall clock found ahead of the monotonic one, makes the
// companion check its schedules at once and wake the character.
import { afterEach, describe, expect, it } from "vitest";

import { fakeHost, type FakeHost } from "../testing/fake-host";
import { SYSTEM_RESUMED_EVENT, type CompanionController } from "./companion-controller";
import { createController } from "./create-controller";

const HOUR = 3_600_000;

describe("CompanionController after a suspend", () => {
  let controller: CompanionController | null = null;
  let host: FakeHost;
  afterEach(() => {
    controller?.dispose();
    host?.db.close();
  });

  /** Started, fallen asleep after 10 still minutes, then suspended for 3 h. */
  async function asleepThroughSuspend(): Promise<{ c: CompanionController; queued: string[] }> {
    host = fakeHost();
    const c = await createController(null, host.deps);
    controller = c;
    await host.settle();
    host.clock.tick(1 / 60);
    // Nothing due before the built-in reminders' first moments (eyes after 20 min).
    host.now += 600_000;
    host.clock.tick(1 / 60);
    expect(c.isSleeping).toBe(true);
    const queued: string[] = [];
    const enqueue = c.reminders.enqueueAnnouncement.bind(c.reminders);
    c.reminders.enqueueAnnouncement = (announcement) => {
      queued.push(announcement.key);
      enqueue(announcement);
    };
    host.now += 3 * HOUR;
    host.asleepMs += 3 * HOUR;
    return { c, queued };
  }

  const overdueOnce = ["reminder:water", "reminder:eyes", "reminder:stand"];

  it("on the core's resume notice checks at once, delivers each overdue reminder once and wakes the character", async () => {
    const { c, queued } = await asleepThroughSuspend();
    host.clock.wakes = 0;
    host.deliver(SYSTEM_RESUMED_EVENT, {});
    expect(host.clock.wakes).toBeGreaterThan(0);
    expect([...queued].sort()).toEqual([...overdueOnce].sort());
    expect(c.isSleeping).toBe(false);
    expect(c.player.currentName).toBe("wake");
    // The regular check that follows finds nothing more: one delivery each, not one per
    // missed interval.
    host.fireIntervals();
    host.deliver(SYSTEM_RESUMED_EVENT, {});
    await host.settle();
    expect(queued).toHaveLength(3);
  });

  it("without the notice, the next schedule check finds the clock gap and does the same", async () => {
    const { c, queued } = await asleepThroughSuspend();
    expect(queued).toEqual([]);
    host.fireIntervals(); // the check timer, which slept on the stopped monotonic clock
    expect([...queued].sort()).toEqual([...overdueOnce].sort());
    expect(c.isSleeping).toBe(false);
    host.fireIntervals();
    expect(queued).toHaveLength(3);
  });
});
