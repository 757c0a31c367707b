// The database as the running program leaves it: created in the configuration folder,
// migrated, seeded by the companion page, and written by both pages at once.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import Database from "better-sqlite3";

import { makeHome, startDriver, waitFor } from "./harness.mjs";

describe("the local database", () => {
  let home;
  let driver;
  const dbFile = () => join(home.configDir, "companion.db");
  const query = (sql) => {
    const db = new Database(dbFile(), { readonly: true, fileMustExist: true });
    try {
      return db.prepare(sql).all();
    } finally {
      db.close();
    }
  };

  before(async () => {
    home = makeHome();
    driver = await startDriver(home);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("is created in the configuration folder, migrated and seeded at start", async () => {
    await waitFor("the seeded reminders", () => existsSync(dbFile()) && query("SELECT id FROM reminders").length === 4);
    assert.deepEqual(
      query("SELECT version FROM _schema_migrations ORDER BY version").map((r) => r.version),
      [1, 2, 3, 4],
    );
    const rows = query("SELECT id, sort_order, next_trigger, last_triggered FROM reminders ORDER BY sort_order");
    assert.deepEqual(rows.map((r) => [r.id, r.sort_order]), [
      ["water", 0],
      ["eyes", 1],
      ["stand", 2],
      ["stretch", 3],
    ]);
    for (const row of rows) {
      assert.equal(row.last_triggered, null);
      assert.ok(row.next_trigger > Date.now() - 60_000, `${row.id} has a fresh schedule`);
    }
    assert.deepEqual(query("SELECT * FROM alarms"), []);
    assert.ok(!existsSync(join(home.appData, "companion.db")), "nothing is created in the data folder");
  });

  test("both pages write settings at once without a lock error", async () => {
    await driver.invoke("open_settings");
    const handles = await waitFor("two pages", async () => {
      const h = await driver.request("GET", "/window/handles");
      return h.length === 2 && h;
    });
    const companion = await driver.request("GET", "/window");
    const settingsHandle = handles.find((h) => h !== companion);

    // Each page runs 60 upserts through its own command channel; the settings page's run
    // is started first and left going while the companion page runs its own.
    const writes = (tag) => `
      const call = (cmd, a) => window.webkit.messageHandlers.pimblet.postMessage({ cmd, args: a });
      await call("sql|load", { db: "sqlite:companion.db" });
      window.__writes = (async () => {
        const errors = [];
        for (let i = 0; i < 60; i++) {
          try {
            await call("sql|execute", {
              db: "sqlite:companion.db",
              query: "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              values: ["load-test-${tag}", JSON.stringify({ i })],
            });
          } catch (e) { errors.push(e.message); }
        }
        return errors;
      })();
      return true;`;
    await driver.request("POST", "/window", { handle: settingsHandle });
    await waitFor("the settings page", async () => (await driver.request("GET", "/url")).endsWith("settings.html"));
    await driver.evaluate(writes("settings"));
    await driver.request("POST", "/window", { handle: companion });
    await driver.evaluate(writes("companion"));
    assert.deepEqual(await driver.evaluate("return await window.__writes;"), []);
    await driver.request("POST", "/window", { handle: settingsHandle });
    assert.deepEqual(await driver.evaluate("return await window.__writes;"), []);

    const rows = query("SELECT key, value FROM settings WHERE key LIKE 'load-test-%' ORDER BY key");
    assert.deepEqual(rows, [
      { key: "load-test-companion", value: '{"i":59}' },
      { key: "load-test-settings", value: '{"i":59}' },
    ]);
  });

  test("a bad statement rejects with SQLite's message and changes nothing", async () => {
    const before = query("SELECT COUNT(*) AS n FROM reminders")[0].n;
    const reply = await driver.invoke("sql|execute", {
      db: "sqlite:companion.db",
      query: "INSERT INTO reminders (id) VALUES ($1)",
      values: ["half"],
    });
    assert.match(reply.error, /NOT NULL constraint failed/);
    const syntax = await driver.invoke("sql|select", { db: "sqlite:companion.db", query: "SELEKT 1", values: [] });
    assert.match(syntax.error, /syntax error/);
    assert.equal(query("SELECT COUNT(*) AS n FROM reminders")[0].n, before);
  });
});
