import { describe, expect, it } from "vitest";
import { DueQueue, MinHeap } from "./due-queue";
import { seededRandom } from "./testing/seeded-random";

describe("MinHeap", () => {
  it.each([1, 2, 7, 1000])(
    "gives %d random keys back in ascending order, ties included",
    (count) => {
      const random = seededRandom(count);
      const heap = new MinHeap<number>();
      const keys = Array.from({ length: count }, () => Math.floor(random() * 50));
      keys.forEach((key, i) => heap.push(i, key));
      const popped: number[] = [];
      while (heap.size > 0) popped.push(keys[heap.pop()!]);
      expect(popped).toEqual([...keys].sort((a, b) => a - b));
      expect(heap.pop()).toBeUndefined();
      expect(heap.peekKey()).toBe(Number.POSITIVE_INFINITY);
    },
  );
});

describe("DueQueue", () => {
  it("takes only what is due, and waits only for timed items", () => {
    const queue = new DueQueue<string>();
    queue.add("soon", 100, true);
    queue.add("later", 300, true);
    queue.add("off, sooner", 50, false);
    queue.add("corrupt", Number.NaN, true);
    expect(queue.earliest()).toBe(100);

    expect(queue.takeDue(99).sort()).toEqual(["corrupt", "off, sooner"]);
    expect(queue.takeDue(100)).toEqual(["soon"]);
    expect(queue.takeDue(100)).toEqual([]);
    expect(queue.earliest()).toBe(300);
    queue.clear();
    expect(queue.takeDue(Number.POSITIVE_INFINITY)).toEqual([]);
  });
});
