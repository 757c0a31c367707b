// What the core's script host installs in the companion's JavaScriptCore context, and
// nothing more. The companion script compiles against this instead of the DOM, so a
// module that reaches for `window`, `document` or a browser API fails to build.
import type { PimbletHost } from "../../shared/bridge";

declare global {
  var pimbletHost: PimbletHost;

  /** A missing, NaN or negative delay is 0; ids are positive integers. */
  function setTimeout(
    callback: (...args: unknown[]) => void,
    ms?: number,
    ...args: unknown[]
  ): number;
  function clearTimeout(id: number | undefined): void;
  function setInterval(
    callback: (...args: unknown[]) => void,
    ms?: number,
    ...args: unknown[]
  ): number;
  function clearInterval(id: number | undefined): void;
  function queueMicrotask(callback: () => void): void;

  /** Fractional milliseconds on the monotonic clock. */
  var performance: { now(): number };

  /** Written to the core's log at the matching level. */
  var console: {
    log(...data: unknown[]): void;
    info(...data: unknown[]): void;
    warn(...data: unknown[]): void;
    error(...data: unknown[]): void;
    debug(...data: unknown[]): void;
    trace(...data: unknown[]): void;
  };

  interface HostResponse {
    readonly ok: boolean;
    readonly status: number;
    readonly url: string;
    text(): Promise<string>;
    json(): Promise<unknown>;
    arrayBuffer(): Promise<ArrayBuffer>;
  }
  /** Only `pimblet://localhost/…` and `asset://localhost/…`; anything else rejects. */
  function fetch(url: string): Promise<HostResponse>;
}

export {};
