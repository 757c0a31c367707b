// Page loggers over the real bridge, one per scope.
import { bridge } from "./bridge";
import { createPageLogger, type ConsoleLike, type LogScope, type PageLogger } from "./logger";

/**
 * Loggers that write to `out` and forward each line to the core's log. The companion
 * script passes a silent console: the script host's console writes to that log already.
 */
export function pageLoggers(out: ConsoleLike = console): (scope: LogScope) => PageLogger {
  const loggers = new Map<LogScope, PageLogger>();
  return (scope) => {
    let logger = loggers.get(scope);
    if (!logger) {
      logger = createPageLogger(
        scope,
        (level, message, location) => bridge.log(level, message, location),
        out,
      );
      loggers.set(scope, logger);
    }
    return logger;
  };
}

export const pageLogger = pageLoggers();
