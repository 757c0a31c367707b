// Decodes frames ahead of time so clip preparation knows which ones are usable.
// Only preparation uses it; the core later draws frames by URL from its own cache.
import type { PageLogger } from "../../shared/logger";

/** Fetches and decodes one image; rejects when it cannot. */
export type ImageDecoder<TImage> = (url: string) => Promise<TImage>;

const FAILED_URLS_SHOWN = 5;

export class FrameCache<TImage = unknown> {
  private readonly images = new Map<string, TImage>();
  private readonly pending = new Map<string, Promise<TImage | undefined>>();

  /** `log` is tagged "ANIM". */
  constructor(
    private readonly decode: ImageDecoder<TImage>,
    private readonly log: PageLogger,
  ) {}

  /** The decoded image, or undefined (with a warning) when it fails. */
  load(url: string): Promise<TImage | undefined> {
    const stored = this.images.get(url);
    if (stored !== undefined) return Promise.resolve(stored);
    const inFlight = this.pending.get(url);
    if (inFlight) return inFlight;

    const loading = this.decode(url).then(
      (image) => {
        this.images.set(url, image);
        return image;
      },
      () => {
        this.log.warn(`Frame failed to load: ${url}`);
        return undefined;
      },
    );
    const settled = loading.finally(() => this.pending.delete(url));
    this.pending.set(url, settled);
    return settled;
  }

  /** Loads each distinct URL once, concurrently; gives the URLs that failed. */
  async preload(urls: readonly string[]): Promise<string[]> {
    const distinct = [...new Set(urls)];
    const results = await Promise.all(distinct.map((url) => this.load(url)));
    const failed = distinct.filter((_, i) => results[i] === undefined);
    if (failed.length > 0) {
      this.log.warn(
        `${failed.length} of ${distinct.length} frames failed to load`,
        failed.slice(0, FAILED_URLS_SHOWN),
      );
    } else {
      this.log.debug(`Preloaded ${distinct.length} frames`);
    }
    return failed;
  }

  has(url: string): boolean {
    return this.images.has(url);
  }

  get(url: string): TImage | undefined {
    return this.images.get(url);
  }

  clear(): void {
    this.images.clear();
    this.pending.clear();
  }
}
