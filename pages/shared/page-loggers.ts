// Page loggers over the real bridge, one per scope.
import { bridge } from "./bridge";
import { createPageLogger, type LogScope, type PageLogger } from "./logger";

const loggers = new Map<LogScope, PageLogger>();

export function pageLogger(scope: LogScope): PageLogger {
  let logger = loggers.get(scope);
  if (!logger) {
    logger = createPageLogger(scope, (level, message, location) =>
      bridge.log(level, message, location),
    );
    loggers.set(scope, logger);
  }
  return logger;
}
