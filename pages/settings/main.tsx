import { createRoot } from "react-dom/client";

import { bridge } from "../shared/bridge";
import { sharedDatabase } from "../shared/db/shared-database";
import { pageLogger } from "../shared/page-loggers";
import { AvatarCatalogue } from "../shared/avatars/avatar-catalogue";
import type { SettingsPageDeps } from "./shell/page-deps";
import { sliceSheet } from "./slicer/slicer-client";
import { SettingsApp } from "./shell/settings-app";

const log = pageLogger("APP");
const catalogue = new AvatarCatalogue({
  invoke: (command, args) => bridge.invoke(command, args),
  fetch: (url) => fetch(url),
  log: pageLogger("CHARACTER"),
});

const deps: SettingsPageDeps = {
  bridge,
  database: sharedDatabase,
  logger: pageLogger,
  now: () => Date.now(),
  random: Math.random,
  // Read afresh each time a section opens: avatars may have been made meanwhile.
  listAvatars: async () => [...(await catalogue.list({ refresh: true }))],
  avatars: catalogue,
  fetch: (url) => fetch(url),
  sliceSheet,
};

const root = document.getElementById("settings-root");
if (!root) log.error("Settings root element is missing from settings.html");
else createRoot(root).render(<SettingsApp deps={deps} />);
