// Databases the core could not use during this run, shown above the sections. A core
// without the command answers "unknown command": then there is nothing to show.
import type { PageLogger } from "../../shared/logger";
import type { PageBridge } from "./page-deps";

export interface DatabaseNotice {
  readonly db: string;
  readonly message: string;
}

export async function readNotices(
  invoke: PageBridge["invoke"],
  log: PageLogger,
): Promise<DatabaseNotice[]> {
  try {
    const reply = await invoke<unknown>("sql|notices", {});
    if (!Array.isArray(reply)) return [];
    return reply.filter((n: unknown): n is DatabaseNotice => {
      if (typeof n !== "object" || n === null) return false;
      const { db, message } = n as Record<string, unknown>;
      return typeof db === "string" && typeof message === "string";
    });
  } catch (error) {
    log.debug("No database notices", error);
    return [];
  }
}
