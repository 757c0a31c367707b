// Notices the wall clock being set (forward or back) and the local offset from UTC
// changing, between two schedule checks. The wall clock should advance exactly as far as
// the monotonic clock does; whatever differs beyond a little slack was a jump.

/** Smaller differences are timer slack and clock slewing, not a jump. */
export const CLOCK_JUMP_THRESHOLD_MS = 2_000;

export interface ClockReading {
  /** Wall-clock milliseconds since the Unix epoch. */
  readonly now: number;
  /**
   * How far the wall clock jumped since the previous reading: positive ahead, negative
   * back, 0 when it kept pace with the monotonic clock.
   */
  readonly jumpMs: number;
  /** The local offset from UTC differs from the previous reading's. */
  readonly offsetChanged: boolean;
}

/** Minutes to add to local time to get UTC at `at`, as `Date.getTimezoneOffset` gives them. */
export const localZoneOffset = (at: number): number => new Date(at).getTimezoneOffset();

export class ClockWatch {
  private wall: number;
  private steady: number;
  private offset: number;

  /**
   * `now` is the wall clock; `monotonic` a clock in milliseconds that nobody sets (the
   * page's `performance.now`); `zoneOffset` the local offset at a moment.
   */
  constructor(
    private readonly now: () => number,
    private readonly monotonic: () => number,
    private readonly zoneOffset: (at: number) => number = localZoneOffset,
  ) {
    this.wall = now();
    this.steady = monotonic();
    this.offset = zoneOffset(this.wall);
  }

  read(): ClockReading {
    const now = this.now();
    const steady = this.monotonic();
    const offset = this.zoneOffset(now);
    const drift = now - this.wall - (steady - this.steady);
    const offsetChanged =
      offset !== this.offset && !(Number.isNaN(offset) && Number.isNaN(this.offset));
    this.wall = now;
    this.steady = steady;
    this.offset = offset;
    return { now, jumpMs: Math.abs(drift) >= CLOCK_JUMP_THRESHOLD_MS ? drift : 0, offsetChanged };
  }
}
