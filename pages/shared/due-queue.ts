// Items ordered by the moment they next need attention, so that a check touches only
// what is due and the check timer reads the earliest moment without looking at the rest.
// A moment is fixed when the item goes in; whoever changes an item's moment takes it out
// (by taking it due) or builds the queue afresh.

/** A binary min-heap of items, each under the number it was pushed with. */
export class MinHeap<T> {
  private readonly keys: number[] = [];
  private readonly items: T[] = [];

  get size(): number {
    return this.items.length;
  }

  /** The smallest key, or +Infinity when the heap is empty. */
  peekKey(): number {
    return this.keys.length > 0 ? this.keys[0] : Number.POSITIVE_INFINITY;
  }

  push(item: T, key: number): void {
    this.keys.push(key);
    this.items.push(item);
    this.siftUp(this.keys.length - 1);
  }

  pop(): T | undefined {
    const count = this.items.length;
    if (count === 0) return undefined;
    const top = this.items[0];
    const lastKey = this.keys.pop()!;
    const lastItem = this.items.pop()!;
    if (count > 1) {
      this.keys[0] = lastKey;
      this.items[0] = lastItem;
      this.siftDown(0);
    }
    return top;
  }

  clear(): void {
    this.keys.length = 0;
    this.items.length = 0;
  }

  private siftUp(index: number): void {
    const key = this.keys[index];
    const item = this.items[index];
    while (index > 0) {
      const parent = (index - 1) >> 1;
      if (this.keys[parent] <= key) break;
      this.keys[index] = this.keys[parent]!;
      this.items[index] = this.items[parent]!;
      index = parent;
    }
    this.keys[index] = key;
    this.items[index] = item;
  }

  private siftDown(index: number): void {
    const count = this.keys.length;
    const key = this.keys[index];
    const item = this.items[index];
    for (;;) {
      let child = 2 * index + 1;
      if (child >= count) break;
      if (child + 1 < count && this.keys[child + 1] < this.keys[child]) child += 1;
      if (this.keys[child] >= key) break;
      this.keys[index] = this.keys[child]!;
      this.items[index] = this.items[child]!;
      index = child;
    }
    this.keys[index] = key;
    this.items[index] = item;
  }
}

/**
 * Items waiting for their moment. Only "timed" items count for `earliest` (what the check
 * timer waits for); the others are still taken when due at a check that runs anyway.
 */
export class DueQueue<T> {
  private readonly timed = new MinHeap<T>();
  private readonly untimed = new MinHeap<T>();

  /** A moment that is not a finite number (a corrupt row) is due at once but never waited for. */
  add(item: T, moment: number, timed: boolean): void {
    if (!Number.isFinite(moment)) this.untimed.push(item, Number.NEGATIVE_INFINITY);
    else if (timed) this.timed.push(item, moment);
    else this.untimed.push(item, moment);
  }

  /** Removes and returns every item whose moment is at or before `now`, earliest first per kind. */
  takeDue(now: number): T[] {
    const due: T[] = [];
    for (const heap of [this.timed, this.untimed]) {
      while (heap.size > 0 && heap.peekKey() <= now) due.push(heap.pop()!);
    }
    return due;
  }

  /** The earliest moment of a timed item, or +Infinity. */
  earliest(): number {
    return this.timed.peekKey();
  }

  clear(): void {
    this.timed.clear();
    this.untimed.clear();
  }
}
