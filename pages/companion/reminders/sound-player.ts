// Plays the short performance sounds. A sound that cannot be loaded or played is
// silenced for the rest of the page's life, so one broken URL costs one log line.
import type { PageLogger } from "../../shared/logger";

/** One half of full volume: the sounds accompany the character, they do not alarm. */
export const SOUND_VOLUME = 0.5;

/** A decoded sound, ready to be started any number of times. */
export interface PlayableSound {
  /** Starts the sound from its beginning, cutting off a playback still running; rejects (or throws) when it cannot. */
  play(volume: number): void | Promise<void>;
  /** Stops every playback of this sound still running. */
  stop(): void;
}

/** Fetches and decodes the sound at a URL; rejects when it cannot. */
export type SoundLoader = (url: string) => Promise<PlayableSound>;

export class SoundPlayer {
  private readonly cache = new Map<string, Promise<PlayableSound>>();
  private readonly loaded = new Set<PlayableSound>();
  private readonly failed = new Set<string>();
  private enabled = true;
  private disposed = false;

  /** `log` is tagged "APP". */
  constructor(
    private readonly load: SoundLoader,
    private readonly log: PageLogger,
  ) {}

  /** Follows the `general.soundEnabled` setting. */
  setEnabled(enabled: boolean): void {
    this.enabled = enabled;
  }

  get isEnabled(): boolean {
    return this.enabled;
  }

  /** Plays the sound once; never rejects. Nothing happens when off, without a URL or for a failed URL. */
  async play(url: string | undefined): Promise<void> {
    if (!this.audible(url)) return;
    try {
      const sound = await this.soundFor(url);
      // Loading takes a moment; the user may have switched sounds off meanwhile.
      if (!this.audible(url)) return;
      await sound.play(SOUND_VOLUME);
    } catch (error) {
      this.silence(url, error);
    }
  }

  /** Page teardown: stops every sound and forgets them. */
  dispose(): void {
    this.disposed = true;
    for (const sound of this.loaded) sound.stop();
    this.loaded.clear();
    this.cache.clear();
  }

  private audible(url: string | undefined): url is string {
    return this.enabled && !this.disposed && !!url && !this.failed.has(url);
  }

  private soundFor(url: string): Promise<PlayableSound> {
    let sound = this.cache.get(url);
    if (!sound) {
      sound = this.load(url).then((loaded) => {
        this.loaded.add(loaded);
        return loaded;
      });
      this.cache.set(url, sound);
    }
    return sound;
  }

  private silence(url: string, error: unknown): void {
    this.cache.delete(url);
    // Plays started while the load was under way fail together; one line is enough.
    if (this.failed.has(url)) return;
    this.failed.add(url);
    this.log.warn(`Could not play "${url}"; sounds for it are disabled`, error);
  }
}
