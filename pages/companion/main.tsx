import { createRoot } from "react-dom/client";

import { sharedDatabase } from "../shared/db/shared-database";
import { pageLogger } from "../shared/page-loggers";
import { CompanionApp } from "./companion-app";
import { companionDeps, runCompanion } from "./companion-deps";
import { decodeImageElement } from "./engine/image-element-decoder";
import { installErrorCapture } from "./error-capture";
import { browserSoundLoader } from "./reminders/web-audio";
import { startupMarks } from "./startup-marks";

const marks = startupMarks(() => performance.timeOrigin + performance.now());
marks.mark("module");

const log = pageLogger("APP");
installErrorCapture(window, log);

const rootElement = document.getElementById("companion-root");
if (!rootElement) {
  log.error("Companion root element is missing from index.html");
} else {
  log.info("Companion overlay starting");
  const deps = companionDeps({
    timers: window,
    decode: decodeImageElement,
    sound: browserSoundLoader(),
    fetch: (url) => fetch(url),
    database: sharedDatabase,
    logger: pageLogger,
    marks,
  });
  const root = createRoot(rootElement);
  void runCompanion(deps, marks).then((controller) => {
    if (controller) root.render(<CompanionApp controller={controller} />);
  });
}
