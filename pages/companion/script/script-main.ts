// The companion as one classic script in the core's JavaScriptCore context, without a web
// view: no DOM and no React. The core draws the characters and the bubble, takes the
// pointer inside the hitbox, decodes frames and plays the sounds; everything else the
// controller needs comes from the host's globals (see host-globals.d.ts).
import { appUrl } from "../../shared/app-url";
import { bridge } from "../../shared/bridge";
import type { FetchLike } from "../../shared/characters/load-character";
import { createDatabaseSource } from "../../shared/db/connection";
import { pageLoggers } from "../../shared/page-loggers";
import { companionDeps, runCompanion } from "../companion-deps";
import { startupMarks } from "../startup-marks";
import { coreSoundLoader } from "./core-sound";
import { frameProbeDecoder } from "./frame-probe";
import { listenToPointer } from "./pointer-events";

const marks = startupMarks(() => Date.now());
marks.mark("module");

// The host's console writes to the core's log, where every line is forwarded anyway.
const quiet = { log: () => undefined, warn: () => undefined, error: () => undefined };
const logger = pageLoggers(quiet);

const STATUS_TEXT: Readonly<Record<number, string>> = { 200: "OK", 404: "Not Found" };

/** The app's own files by path, as the page fetched them; the host's fetch wants full URLs. */
const appFetch: FetchLike = async (url) => {
  const response = await fetch(appUrl(url));
  return {
    ok: response.ok,
    status: response.status,
    statusText: STATUS_TEXT[response.status] ?? "",
    text: () => response.text(),
  };
};

const deps = companionDeps({
  timers: globalThis,
  decode: frameProbeDecoder((command, args) => bridge.invoke(command, args)),
  sound: coreSoundLoader((command, args) => bridge.invoke(command, args)),
  fetch: appFetch,
  database: createDatabaseSource(bridge, logger("DB")),
  logger,
  marks,
});
void runCompanion(deps, marks).then((controller) => {
  if (controller) listenToPointer(bridge, controller.interaction, controller.characterPosition);
});
