// Requests for the character's attention (reminders, alarms, AI comments), ordered by
// importance. A fresher request replaces a queued one of the same key, and requests
// that waited too long to make sense are dropped unread.
import type { Announcement } from "./announcement";
import type { PageLogger } from "./logger";

/** Higher goes first. */
export const PresentationPriority = {
  AI_COMMENT: 25,
  REMINDER: 30,
  ALARM: 40,
} as const;

export interface QueueItem {
  /** At most one item per key is queued. */
  readonly key: string;
  readonly priority: number;
  /** Milliseconds since the epoch; an item is dropped once this is not later than now. */
  readonly expiresAt?: number;
  /** Starts the performance. */
  readonly run: () => void;
}

export interface AnnouncementItem extends QueueItem {
  readonly announcement: Announcement;
}

/** The queue item for an announcement; `run` starts its performance. */
export function announcementItem(announcement: Announcement, run: () => void): AnnouncementItem {
  const { key, priority, expiresAt } = announcement;
  return Object.freeze({ key, priority, expiresAt, run, announcement });
}

export class PresentationQueue<T extends QueueItem = QueueItem> {
  /** Highest priority first; equal priorities in the order they were pushed. */
  private items: T[] = [];

  /** `onExpired` hears of each item dropped unread, in queue order. */
  constructor(
    private readonly log: PageLogger,
    private readonly onExpired?: (item: T) => void,
  ) {}

  get size(): number {
    return this.items.length;
  }

  /** Never refuses an item. */
  push(item: T): void {
    if (this.removeKey(item.key)) {
      this.log.debug(`Event "${item.key}" replaced while still queued`);
    }
    // Behind every item of the same or higher priority: a replacement goes to the back
    // of its group.
    const at = this.items.findIndex((queued) => queued.priority < item.priority);
    if (at < 0) this.items.push(item);
    else this.items.splice(at, 0, item);
  }

  /** The first live item, after dropping expired ones. */
  peek(now: number): T | undefined {
    this.dropExpired(now);
    return this.items[0];
  }

  /** Removes and returns the first live item, after dropping expired ones. */
  take(now: number): T | undefined {
    this.dropExpired(now);
    return this.items.shift();
  }

  /** True when an item with the key was queued. */
  remove(key: string): boolean {
    return this.removeKey(key);
  }

  /** Removes the items the predicate holds for, or every item without one; returns how many. */
  clear(predicate?: (item: T) => boolean): number {
    const before = this.items.length;
    this.items = predicate ? this.items.filter((item) => !predicate(item)) : [];
    return before - this.items.length;
  }

  /** Every queued item lives `ms` longer: time spent held back does not count against it. */
  postpone(ms: number): void {
    if (!(ms > 0)) return;
    this.items = this.items.map((item) =>
      item.expiresAt === undefined
        ? item
        : (Object.freeze({ ...item, expiresAt: item.expiresAt + ms }) as T),
    );
  }

  /** The queued items in the order they will be taken. */
  list(): readonly T[] {
    return [...this.items];
  }

  private removeKey(key: string): boolean {
    const at = this.items.findIndex((item) => item.key === key);
    if (at < 0) return false;
    this.items.splice(at, 1);
    return true;
  }

  private dropExpired(now: number): void {
    const live = this.items.filter((item) => item.expiresAt === undefined || item.expiresAt > now);
    const dropped = this.items.length - live.length;
    if (dropped === 0) return;
    const expired = this.items.filter((item) => !live.includes(item));
    this.items = live;
    this.log.debug(`${dropped} queued event(s) expired`);
    if (this.onExpired) for (const item of expired) this.onExpired(item);
  }
}
