import { createRoot } from "react-dom/client";

import { bridge } from "../shared/bridge";
import { sharedDatabase } from "../shared/db/shared-database";
import { pageLogger } from "../shared/page-loggers";
import { listBuiltInAvatars } from "./avatar-options";
import type { SettingsPageDeps } from "./shell/page-deps";
import { SettingsApp } from "./shell/settings-app";

const log = pageLogger("APP");

const deps: SettingsPageDeps = {
  bridge,
  database: sharedDatabase,
  logger: pageLogger,
  now: () => Date.now(),
  random: Math.random,
  listAvatars: () => listBuiltInAvatars((url) => fetch(url)),
};

const root = document.getElementById("settings-root");
if (!root) log.error("Settings root element is missing from settings.html");
else createRoot(root).render(<SettingsApp deps={deps} />);
