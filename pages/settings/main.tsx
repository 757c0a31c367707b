import { createRoot } from "react-dom/client";

function SettingsApp() {
  return <p className="loading">Loading…</p>;
}

const root = document.getElementById("root");
if (root) createRoot(root).render(<SettingsApp />);
