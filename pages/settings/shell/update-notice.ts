// Whether an update is available: from the page's own checks and from the companion's
// broadcast. Each check and each broadcast takes a number; a check's answer counts only
// if nothing newer happened while it ran.
import type { PageLogger } from "../../shared/logger";
import type { PageBridge } from "./page-deps";

export const UPDATE_EVENT = "app:update-available";

export class UpdateNotice {
  private available = false;
  private sequence = 0;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly invoke: PageBridge["invoke"],
    private readonly log: PageLogger,
  ) {}

  get isAvailable(): boolean {
    return this.available;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  async check(): Promise<void> {
    const mine = ++this.sequence;
    let answer = false;
    try {
      answer = (await this.invoke<boolean>("check_for_update", {})) === true;
    } catch (error) {
      this.log.warn("Could not check for updates", error);
    }
    if (mine === this.sequence) this.set(answer);
  }

  /** The companion page's broadcast. */
  receive(payload: unknown): void {
    this.sequence++;
    this.set(payload === true);
  }

  private set(available: boolean): void {
    if (available === this.available) return;
    this.available = available;
    for (const listener of [...this.listeners]) listener();
  }
}
