import { createRoot } from "react-dom/client";

import { bridge } from "../shared/bridge";
import { sharedDatabase } from "../shared/db/shared-database";
import { pageLogger } from "../shared/page-loggers";
import { CompanionApp } from "./companion-app";
import type { ControllerDeps } from "./controller/controller-deps";
import { FrameClock, windowWakeScheduler } from "./engine/frame-clock";
import { decodeImageElement } from "./engine/frame-cache";
import { windowIntervalTimer } from "./engine/layout-watcher";
import { installErrorCapture } from "./error-capture";
import { browserSoundLoader } from "./reminders/web-audio";
import { startCompanion } from "./start-companion";
import { startupMarks } from "./startup-marks";

const marks = startupMarks();
marks.mark("module");

const log = pageLogger("APP");
installErrorCapture(window, log);

const rootElement = document.getElementById("companion-root");
if (!rootElement) {
  log.error("Companion root element is missing from index.html");
} else {
  log.info("Companion overlay starting");
  const deps: ControllerDeps = {
    bridge,
    now: () => Date.now(),
    monotonic: () => performance.now(),
    random: Math.random,
    delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    mark: (name) => marks.mark(name),
    timer: windowIntervalTimer(window),
    clock: new FrameClock(windowWakeScheduler(window), pageLogger("ANIM")),
    decode: decodeImageElement,
    sound: browserSoundLoader(),
    fetch: (url) => fetch(url),
    database: sharedDatabase,
    logger: pageLogger,
  };
  const root = createRoot(rootElement);
  void startCompanion(deps).then((controller) => {
    if (controller) root.render(<CompanionApp controller={controller} />);
    void bridge.log("debug", `[APP] ${marks.text()}`).catch(() => undefined);
  });
}
