// One per page. Changes apply here at once, are written in call order and then
// broadcast, so the other page's store converges on the same object.
import type { Bridge, Unlisten } from "../bridge";
import type { DatabaseSource } from "../db/connection";
import { SettingsRepository } from "../db/settings-repository";
import type { PageLogger } from "../logger";
import {
  DEFAULT_SETTINGS,
  mergePatch,
  normalizeSettings,
  type Settings,
  type SettingsPatch,
} from "./settings-model";

export const SETTINGS_CHANGED_EVENT = "companion://settings-changed";

export type SettingsListener = (settings: Settings) => void;
export type SettingsEvents = Pick<Bridge, "emit" | "listen">;

export interface SettingsStoreDeps {
  database: DatabaseSource;
  events: SettingsEvents;
  logger: PageLogger;
}

export class SettingsStore {
  private settings: Settings;
  private readonly listeners = new Set<SettingsListener>();
  private unlisten: Unlisten | null = null;
  // The core sends a broadcast to every page, the sender too. Our own write's broadcast
  // coming back while a newer update is queued would take that update back (and the next
  // patch would be merged onto the stale copy), so each is recognised and dropped once.
  private readonly ownBroadcasts: string[] = [];
  /** The tail of the write chain; it never rejects, so one failure cannot stall later writes. */
  private chain: Promise<unknown> = Promise.resolve();

  private constructor(
    private readonly repository: SettingsRepository,
    private readonly events: SettingsEvents,
    private readonly logger: PageLogger,
    initial: Settings,
  ) {
    this.settings = initial;
  }

  static async open({ database, events, logger }: SettingsStoreDeps): Promise<SettingsStore> {
    const repository = await SettingsRepository.open(database, logger);
    const store = new SettingsStore(repository, events, logger, await repository.loadSettings());
    store.unlisten = events.listen<unknown>(SETTINGS_CHANGED_EVENT, (payload) =>
      store.receive(normalizeSettings(payload)),
    );
    return store;
  }

  get current(): Settings {
    return this.settings;
  }

  subscribe(listener: SettingsListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Resolves true when the row was written; never rejects. */
  update(patch: SettingsPatch): Promise<boolean> {
    const next = normalizeSettings(mergePatch(this.settings, patch));
    this.apply(next);
    const written = this.chain.then(() => this.write(next));
    this.chain = written;
    return written;
  }

  /**
   * Forgets every stored row (the saved position too) and goes back to the defaults.
   * It waits its turn in the write chain: otherwise a write still pending from an
   * earlier update would land after the delete and bring the old settings back.
   */
  resetToDefaults(): Promise<void> {
    // Applied at once, like an update, so a change made right after the reset
    // builds on the defaults rather than on what was just discarded.
    this.apply(DEFAULT_SETTINGS);
    const reset = this.chain.then(async () => {
      await this.repository.clearAll();
      await this.broadcast(DEFAULT_SETTINGS);
    });
    this.chain = reset.catch(() => undefined);
    return reset;
  }

  /** Stops listening, forgets the listeners and waits for the writes still queued. */
  async dispose(): Promise<void> {
    this.unlisten?.();
    this.unlisten = null;
    this.listeners.clear();
    await this.chain;
  }

  private async write(next: Settings): Promise<boolean> {
    try {
      await this.repository.saveSettings(next);
    } catch (error) {
      this.logger.error("Failed to save settings", error);
      return false;
    }
    try {
      await this.broadcast(next);
    } catch (error) {
      this.logger.error("Failed to save settings", error);
    }
    return true;
  }

  private async broadcast(settings: Settings): Promise<void> {
    const key = JSON.stringify(settings);
    this.ownBroadcasts.push(key);
    try {
      await this.events.emit(SETTINGS_CHANGED_EVENT, settings);
    } catch (error) {
      this.forgetBroadcast(key);
      throw error;
    }
  }

  private forgetBroadcast(key: string): boolean {
    const index = this.ownBroadcasts.indexOf(key);
    if (index < 0) return false;
    this.ownBroadcasts.splice(index, 1);
    return true;
  }

  private receive(settings: Settings): void {
    if (this.forgetBroadcast(JSON.stringify(settings))) return;
    this.apply(settings);
  }

  private apply(next: Settings): void {
    this.settings = next;
    for (const listener of [...this.listeners]) {
      try {
        listener(next);
      } catch (error) {
        // One broken view must not stop the others or turn an update into a rejection.
        this.logger.error("A settings listener failed", error);
      }
    }
  }
}
