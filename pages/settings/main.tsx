import { createRoot } from "react-dom/client";

import { openPageData } from "../shared/page-data";
import { pageLogger } from "../shared/page-loggers";

function SettingsApp() {
  return <p className="loading">Loading…</p>;
}

const root = document.getElementById("root");
if (root) createRoot(root).render(<SettingsApp />);

openPageData(Date.now).catch((error) =>
  pageLogger("APP").error("Could not open the local database", error),
);
