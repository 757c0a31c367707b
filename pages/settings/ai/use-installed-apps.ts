// The installed-app list, read when the section opens and on "Refresh installed apps". A
// failed read keeps the list it had and says so.
import { useEffect, useState } from "react";
import type { PageBridge } from "../shell/page-deps";
import { readInstalledApps } from "./ai-commands";
import type { InstalledApp } from "./installed-apps";

export interface InstalledApps {
  readonly apps: readonly InstalledApp[];
  readonly loading: boolean;
  readonly failed: boolean;
  refresh(this: void): void;
}

export function useInstalledApps(invoke: PageBridge["invoke"]): InstalledApps {
  const [apps, setApps] = useState<readonly InstalledApp[]>([]);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  // Each refresh is a new reading; an answer to an older one is ignored.
  const [reading, setReading] = useState(0);

  useEffect(() => {
    let live = true;
    readInstalledApps(invoke).then(
      (list) => {
        if (!live) return;
        setApps(Array.isArray(list) ? list : []);
        setFailed(false);
        setLoading(false);
      },
      () => {
        if (!live) return;
        setFailed(true);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [invoke, reading]);

  const refresh = () => {
    setLoading(true);
    setReading((n) => n + 1);
  };
  return { apps, loading, failed, refresh };
}
