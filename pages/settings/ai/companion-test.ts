// "Test on companion": ask the companion page for a live AI comment and wait for its
// answer. Listening starts before the request goes out, so a quick answer is not missed.
import { AI_TEST_EVENT, AI_TEST_RESULT_EVENT, type AiTestResult } from "../../shared/ai-commentary";
import type { PageBridge } from "../shell/page-deps";
import { messageOf } from "./ai-commands";
import { companionLine, failed, type StatusLine } from "./status-line";

export const COMPANION_TIMEOUT_MS = 30_000;
export const NO_ANSWER = "Companion overlay did not respond within 30s.";

/** The companion's answer as sent; another page's payload is checked, not trusted. */
function readResult(payload: unknown): AiTestResult {
  const p = (payload ?? {}) as Record<string, unknown>;
  if (p.ok === true && typeof p.message === "string")
    return {
      ok: true,
      mood: p.mood as Extract<AiTestResult, { ok: true }>["mood"],
      message: p.message,
      model: typeof p.model === "string" ? p.model : null,
    };
  return {
    ok: false,
    error: typeof p.error === "string" ? p.error : "The companion's answer could not be read",
  };
}

export function askCompanion(
  bridge: Pick<PageBridge, "listen" | "emit">,
  timeoutMs = COMPANION_TIMEOUT_MS,
): Promise<StatusLine> {
  return new Promise((resolve) => {
    let done = false;
    let stop: (() => void) | undefined;
    let timer: ReturnType<typeof setTimeout> | undefined = undefined;
    const finish = (line: StatusLine) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      stop?.();
      resolve(line);
    };
    try {
      stop = bridge.listen(AI_TEST_RESULT_EVENT, (payload) =>
        finish(companionLine(readResult(payload))),
      );
    } catch (error) {
      finish(failed(messageOf(error)));
      return;
    }
    timer = setTimeout(() => finish(failed(NO_ANSWER)), timeoutMs);
    bridge.emit(AI_TEST_EVENT).catch((error: unknown) => finish(failed(messageOf(error))));
  });
}
