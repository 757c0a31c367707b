import { describe, expect, it, vi } from "vitest";
import type { Announcement } from "./announcement";
import {
  announcementItem,
  PresentationPriority,
  PresentationQueue,
  type QueueItem,
} from "./presentation-queue";
import { recordingLogger } from "./testing/recording-logger";

const { AI_COMMENT, REMINDER, ALARM } = PresentationPriority;
const T0 = 1_700_000_000_000;
const SECOND = 1000;
const MINUTE = 60 * SECOND;

const item = (key: string, priority: number, expiresAt?: number): QueueItem => ({
  key,
  priority,
  expiresAt,
  run: () => undefined,
});

function setup(...items: QueueItem[]) {
  const log = recordingLogger();
  const queue = new PresentationQueue(log);
  for (const i of items) queue.push(i);
  return { queue, log };
}

/** Takes everything still live at `now`, in order. */
function drain(queue: PresentationQueue, now = T0): string[] {
  const keys: string[] = [];
  for (let next = queue.take(now); next; next = queue.take(now)) keys.push(next.key);
  return keys;
}

describe("PresentationQueue", () => {
  it("has the three presentation priorities", () => {
    expect(PresentationPriority).toEqual({ AI_COMMENT: 25, REMINDER: 30, ALARM: 40 });
  });

  it.each<[string, QueueItem[], string[]]>([
    [
      "an alarm pushed after a reminder first",
      [item("reminder:water", REMINDER), item("alarm:7", ALARM)],
      ["alarm:7", "reminder:water"],
    ],
    [
      "by priority, then in push order",
      [
        item("ai:comment", AI_COMMENT),
        item("reminder:water", REMINDER),
        item("alarm:7:lead", ALARM),
        item("reminder:stand", REMINDER),
        item("alarm:8", ALARM),
      ],
      ["alarm:7:lead", "alarm:8", "reminder:water", "reminder:stand", "ai:comment"],
    ],
  ])("takes %s", (_, items, order) => {
    const { queue } = setup(...items);
    expect(queue.size).toBe(items.length);
    expect(drain(queue)).toEqual(order);
    expect(queue.size).toBe(0);
  });

  it("keeps only the second of two items with one key, behind those pushed in between", () => {
    const fresh = item("reminder:water", REMINDER);
    const { queue, log } = setup(
      item("reminder:water", REMINDER),
      item("reminder:stand", REMINDER),
      item("alarm:7", ALARM),
      item("ai:comment", AI_COMMENT),
      fresh,
    );
    expect(queue.size).toBe(4);
    expect(queue.list()).toContain(fresh);
    expect(drain(queue)).toEqual(["alarm:7", "reminder:stand", "reminder:water", "ai:comment"]);
    expect(log.lines).toEqual([
      { level: "debug", message: 'Event "reminder:water" replaced while still queued' },
    ]);
  });

  it("moves a replacement with another priority into its new group", () => {
    const { queue } = setup(
      item("x", AI_COMMENT),
      item("reminder:water", REMINDER),
      item("x", ALARM),
    );
    expect(drain(queue)).toEqual(["x", "reminder:water"]);
  });

  it("drops an AI comment that waited 91 s behind a long reminder", () => {
    const { queue, log } = setup(
      item("reminder:water", REMINDER, T0 + 5 * MINUTE),
      item("ai:comment", AI_COMMENT, T0 + 90 * SECOND),
    );
    expect(queue.take(T0)?.key).toBe("reminder:water");
    expect(queue.take(T0 + 91 * SECOND)).toBeUndefined();
    expect(queue.size).toBe(0);
    expect(log.lines).toEqual([{ level: "debug", message: "1 queued event(s) expired" }]);
  });

  it("passes over expired items to the next live one", () => {
    const now = T0 + 10 * MINUTE;
    const { queue, log } = setup(
      // An alarm warning whose alarm time has passed is never shown.
      item("alarm:7:lead", ALARM, now - SECOND),
      item("reminder:water", REMINDER, now),
      item("reminder:stand", REMINDER, now + 1),
      item("ai:comment", AI_COMMENT),
    );
    expect(queue.peek(now)?.key).toBe("reminder:stand");
    expect(queue.size).toBe(2);
    expect(drain(queue, now)).toEqual(["reminder:stand", "ai:comment"]);
    expect(log.lines.map((l) => l.message)).toEqual(["2 queued event(s) expired"]);
  });

  it("postponed, every item with an expiry lives that much longer, in the same order", () => {
    const { queue } = setup(
      item("alarm:7", ALARM, T0 + MINUTE),
      item("reminder:water", REMINDER, T0 + 5 * MINUTE),
      item("ai:comment", AI_COMMENT),
    );
    queue.postpone(30 * MINUTE);
    queue.postpone(-MINUTE);
    expect(queue.list().map((i) => [i.key, i.expiresAt])).toEqual([
      ["alarm:7", T0 + 31 * MINUTE],
      ["reminder:water", T0 + 35 * MINUTE],
      ["ai:comment", undefined],
    ]);
    expect(drain(queue, T0 + 32 * MINUTE)).toEqual(["reminder:water", "ai:comment"]);
  });

  it("peeks without taking and logs nothing when nothing expired", () => {
    const { queue, log } = setup(item("alarm:7", ALARM, T0 + MINUTE));
    expect(queue.peek(T0)?.key).toBe("alarm:7");
    expect(queue.peek(T0)?.key).toBe("alarm:7");
    expect(queue.size).toBe(1);
    expect(new PresentationQueue(log).take(T0)).toBeUndefined();
    expect(log.lines).toEqual([]);
  });

  it.each<[string, ((i: QueueItem) => boolean) | undefined, string[], number]>([
    [
      "the reminders",
      (i) => i.key.startsWith("reminder:"),
      ["alarm:7", "alarm:7:lead", "ai:comment"],
      2,
    ],
    [
      "nothing when the predicate never holds",
      () => false,
      ["alarm:7", "alarm:7:lead", "reminder:water", "reminder:stand", "ai:comment"],
      0,
    ],
    ["everything without a predicate", undefined, [], 5],
  ])("clear removes %s", (_, predicate, left, removed) => {
    const { queue } = setup(
      item("reminder:water", REMINDER),
      item("alarm:7", ALARM),
      item("ai:comment", AI_COMMENT),
      item("reminder:stand", REMINDER),
      item("alarm:7:lead", ALARM),
    );
    expect(queue.clear(predicate)).toBe(removed);
    expect(drain(queue)).toEqual(left);
  });

  it("removes an item by key", () => {
    const { queue } = setup(item("reminder:water", REMINDER), item("alarm:7", ALARM));
    expect(queue.remove("alarm:7")).toBe(true);
    expect(queue.remove("alarm:7")).toBe(false);
    expect(drain(queue)).toEqual(["reminder:water"]);
  });

  it("makes a queue item of an announcement", () => {
    const announcement: Announcement = {
      key: "alarm:7",
      title: "Stand-up",
      message: "Stand-up in 5 minutes",
      animation: "wave",
      bubbleSeconds: 8,
      avatarId: null,
      entrance: "from-edge",
      expiresAt: T0 + MINUTE,
      priority: ALARM,
    };
    const run = vi.fn();
    const queued = announcementItem(announcement, run);
    expect(queued).toMatchObject({
      key: "alarm:7",
      priority: 40,
      expiresAt: T0 + MINUTE,
      announcement,
    });
    const queue = new PresentationQueue(recordingLogger());
    queue.push(queued);
    expect(queue.take(T0 + MINUTE)).toBeUndefined();
    queue.push(queued);
    queue.take(T0)?.run();
    expect(run).toHaveBeenCalledTimes(1);
  });
});
