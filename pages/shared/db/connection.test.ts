import { describe, expect, it, vi } from "vitest";
import type { Bridge } from "../bridge";
import { recordingLogger } from "../testing/recording-logger";
import { createDatabaseSource, DATABASE_URL } from "./connection";

/** A bridge whose `sql|load` answers are released by hand, one per attempt. */
function scriptedBridge() {
  const loads: { resolve: (url: string) => void; reject: (e: unknown) => void }[] = [];
  const invoke = vi.fn((command: string, _args?: Record<string, unknown>): Promise<unknown> => {
    if (command === "sql|load") {
      return new Promise((resolve, reject) => loads.push({ resolve, reject }));
    }
    if (command === "sql|select") return Promise.resolve([{ value: "x" }]);
    return Promise.resolve({ rowsAffected: 1, lastInsertId: 3 });
  });
  return { invoke: invoke as Bridge["invoke"], calls: invoke.mock.calls, loads };
}

describe("createDatabaseSource", () => {
  it("shares one load between concurrent callers and keeps the connection", async () => {
    const bridge = scriptedBridge();
    const logger = recordingLogger();
    const connect = createDatabaseSource(bridge, logger);

    const first = connect();
    const second = connect();
    expect(bridge.loads).toHaveLength(1);
    expect(bridge.calls[0]).toEqual(["sql|load", { db: DATABASE_URL }]);

    bridge.loads[0].resolve("sqlite:companion.db");
    expect(await first).toBe(await second);
    expect(await connect()).toBe(await first);
    expect(bridge.loads).toHaveLength(1);
    expect(logger.lines).toEqual([{ level: "info", message: "Local database ready" }]);
  });

  it("retries a failed load at the next call", async () => {
    const bridge = scriptedBridge();
    const logger = recordingLogger();
    const connect = createDatabaseSource(bridge, logger);

    const failed = connect();
    bridge.loads[0].reject("unable to open database file");
    await expect(failed).rejects.toBe("unable to open database file");
    expect(logger.lines).toEqual([]);

    const retried = connect();
    expect(bridge.loads).toHaveLength(2);
    bridge.loads[1].resolve("sqlite:companion.db");
    await expect(retried).resolves.toBeDefined();
    expect(logger.lines).toEqual([{ level: "info", message: "Local database ready" }]);
  });

  it("runs statements against the database the bridge loaded", async () => {
    const bridge = scriptedBridge();
    const connect = createDatabaseSource(bridge, recordingLogger());
    const url = "sqlite:/home/u/.config/pimblet/companion.db";
    const pending = connect();
    bridge.loads[0].resolve(url);
    const db = await pending;

    await expect(db.select("SELECT value FROM settings WHERE key = $1", ["a"])).resolves.toEqual([
      { value: "x" },
    ]);
    await expect(db.execute("DELETE FROM settings")).resolves.toEqual({
      rowsAffected: 1,
      lastInsertId: 3,
    });
    expect(bridge.calls.slice(1)).toEqual([
      [
        "sql|select",
        { db: url, query: "SELECT value FROM settings WHERE key = $1", values: ["a"] },
      ],
      ["sql|execute", { db: url, query: "DELETE FROM settings", values: [] }],
    ]);
  });
});
