// Today's count of automatic AI calls: read when the section opens, every 10 s and when
// the window gains focus, and afresh when the switch or the limit changes.
import { useEffect, useState } from "react";
import type { AiDailyUsage } from "../../shared/ai-commentary";
import type { SettingsPageDeps } from "../shell/page-deps";
import { localDate, readDailyUsage } from "./ai-commands";

const USAGE_POLL_MS = 10_000;

export function useDailyUsage(
  deps: SettingsPageDeps,
  enabled: boolean,
  maxCallsPerDay: number,
): AiDailyUsage | null {
  const [usage, setUsage] = useState<AiDailyUsage | null>(null);

  useEffect(() => {
    let live = true;
    let reads = 0;
    const read = () => {
      const mine = ++reads;
      readDailyUsage(deps.bridge.invoke, localDate(deps.now())).then(
        (u) => live && mine === reads && setUsage(u),
        () => live && mine === reads && setUsage(null),
      );
    };
    read();
    const timer = setInterval(read, USAGE_POLL_MS);
    let unwatch: (() => void) | undefined;
    try {
      unwatch = deps.bridge.window.onFocusChanged((focused) => focused && read());
    } catch {
      // Without focus news the 10 s reading still keeps the count fresh.
    }
    return () => {
      live = false;
      clearInterval(timer);
      unwatch?.();
    };
  }, [deps, enabled, maxCallsPerDay]);

  return usage;
}
