// Test support: the settings page's dependencies with an in-memory event bus standing in
// for the core, and a real SQLite database migrated with the core's schema.
import type { Monitor } from "../../shared/bridge";
import type { SqlExecutor } from "../../shared/db/connection";
import type { LogScope } from "../../shared/logger";
import { openTestDatabase, type TestDatabase } from "../../shared/testing/sqlite-database";
import { recordingLogger, type RecordingLogger } from "../../shared/testing/recording-logger";
import type { AvatarOption } from "../avatar-options";
import type { PageBridge, SettingsPageDeps } from "../shell/page-deps";

const SCREEN: Monitor = {
  name: "Virtual-1",
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
  scaleFactor: 1,
};

export const OMBRIN: AvatarOption = {
  id: "ombrin",
  name: "Pimblet Ombrin",
  slots: ["idle", "walk", "wave", "happy", "sit", "yawn", "juggle"],
};

export interface PageRig {
  readonly deps: SettingsPageDeps;
  readonly db: TestDatabase;
  readonly emitted: Array<{ event: string; payload: unknown }>;
  readonly logs: Map<LogScope, RecordingLogger>;
  /** Answers for core commands; a missing one rejects as the core does. */
  readonly commands: Map<string, (args: Record<string, unknown>) => unknown>;
  now: number;
  deliver(event: string, payload?: unknown): void;
  log(scope: LogScope): RecordingLogger;
}

export function pageRig(
  options: { db?: TestDatabase; executor?: SqlExecutor; now?: number } = {},
): PageRig {
  const db = options.db ?? openTestDatabase();
  const executor = options.executor ?? db.executor;
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const emitted: PageRig["emitted"] = [];
  const logs = new Map<LogScope, RecordingLogger>();
  const commands = new Map<string, (args: Record<string, unknown>) => unknown>([
    ["autostart|is_enabled", () => false],
  ]);

  const deliver = (event: string, payload: unknown = null) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  const listen = <T>(event: string, handler: (payload: T) => void) => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const h = handler as (payload: unknown) => void;
    set.add(h);
    return () => void set.delete(h);
  };

  const bridge: PageBridge = {
    invoke: async <T>(cmd: string, args: Record<string, unknown> = {}) => {
      const answer = commands.get(cmd);
      if (!answer) throw `unknown command \`${cmd}\``;
      return answer(args) as T;
    },
    listen,
    emit: async (event, payload) => {
      emitted.push({ event, payload });
      deliver(event, payload ?? null);
    },
    monitors: async () => [SCREEN],
    primaryMonitor: async () => SCREEN,
    window: { onFocusChanged: (handler) => listen("window:focus-changed", handler) },
  };

  const rig: PageRig = {
    db,
    emitted,
    logs,
    commands,
    now: options.now ?? Date.UTC(2025, 0, 6, 13, 0),
    deliver,
    log: (scope) => {
      let logger = logs.get(scope);
      if (!logger) logs.set(scope, (logger = recordingLogger()));
      return logger;
    },
    deps: undefined as unknown as SettingsPageDeps,
  };
  (rig as { deps: SettingsPageDeps }).deps = {
    bridge,
    database: async () => executor,
    logger: (scope) => rig.log(scope),
    now: () => rig.now,
    random: () => 0.5,
    listAvatars: async () => [OMBRIN],
  };
  return rig;
}
