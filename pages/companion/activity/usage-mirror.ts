// The page's copy of today's automatic comment count. The core's count is the truth;
// this copy only spares requests the core would refuse anyway.
import type { AiDailyUsage } from "../../shared/ai-commentary";

export class UsageMirror {
  private date: string | null = null;
  private calls = 0;

  get callsToday(): number {
    return this.calls;
  }

  /** Starts a new count when the date changed. */
  rollOver(today: string): void {
    if (this.date === today) return;
    this.date = today;
    this.calls = 0;
  }

  /** True when `maxCallsPerDay` (0: no limit) is used up for today. */
  limitReached(today: string, maxCallsPerDay: number): boolean {
    this.rollOver(today);
    return maxCallsPerDay > 0 && this.calls >= maxCallsPerDay;
  }

  countOne(today: string): void {
    this.rollOver(today);
    this.calls += 1;
  }

  /** Takes the core's count for today when it is higher than ours. */
  adopt(today: string, usage: AiDailyUsage): void {
    if (usage.date !== today) return;
    this.rollOver(today);
    if (Number.isFinite(usage.count)) this.calls = Math.max(this.calls, usage.count);
  }
}
