// The database as the running program leaves it: created in the configuration folder,
// migrated, seeded by the companion page, and written by both pages at once.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import Database from "better-sqlite3";

import { logLines, makeHome, startDriver, storeSettings, waitFor } from "./harness.mjs";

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
    driver = await startDriver(home, [], { settings: true });
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("is created in the configuration folder, migrated and seeded at start", async () => {
    await waitFor(
      "the seeded reminders",
      () => existsSync(dbFile()) && query("SELECT id FROM reminders").length === 4,
    );
    assert.deepEqual(
      query("SELECT version FROM _schema_migrations ORDER BY version").map((r) => r.version),
      [1, 2, 3, 4, 5, 6],
    );
    const rows = query(
      "SELECT id, sort_order, next_trigger, last_triggered, natural_break_minutes FROM reminders " +
        "ORDER BY sort_order",
    );
    assert.deepEqual(
      rows.map((r) => [r.id, r.sort_order, r.natural_break_minutes]),
      [
        ["water", 0, 0],
        ["eyes", 1, 1],
        ["stand", 2, 5],
        ["stretch", 3, 5],
      ],
    );
    for (const row of rows) {
      assert.equal(row.last_triggered, null);
      assert.ok(row.next_trigger > Date.now() - 60_000, `${row.id} has a fresh schedule`);
    }
    assert.deepEqual(query("SELECT * FROM alarms"), []);
    assert.ok(
      !existsSync(join(home.appData, "companion.db")),
      "nothing is created in the data folder",
    );
  });

  test("both pages write settings at once without a lock error", async () => {
    const handles = await waitFor("the settings page", async () => {
      const h = await driver.request("GET", "/window/handles");
      return h.length >= 1 && h;
    });
    const settingsHandle = handles[handles.length - 1];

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
    driver.useSettings();
    await driver.request("POST", "/window", { handle: settingsHandle });
    await waitFor("the settings page", async () =>
      (await driver.request("GET", "/url")).endsWith("settings.html"),
    );
    await driver.evaluate(writes("settings"));
    driver.useCompanion();
    await driver.evaluate(writes("companion"));
    assert.deepEqual(await driver.evaluate("return await window.__writes;"), []);
    driver.useSettings();
    assert.deepEqual(await driver.evaluate("return await window.__writes;"), []);
    driver.useCompanion();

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
    const syntax = await driver.invoke("sql|select", {
      db: "sqlite:companion.db",
      query: "SELEKT 1",
      values: [],
    });
    assert.match(syntax.error, /syntax error/);
    assert.equal(query("SELECT COUNT(*) AS n FROM reminders")[0].n, before);
  });

  test("each page has its own connection: a failed batch leaves nothing, the other page's write stays", async () => {
    const handles = await driver.request("GET", "/window/handles");
    const onPage = async (page) => {
      if (page === "companion") {
        driver.useCompanion();
        return;
      }
      driver.useSettings();
      await driver.request("POST", "/window", { handle: handles[handles.length - 1] });
    };
    const db = "sqlite:companion.db";
    const upsert =
      "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

    await onPage("settings");
    assert.ok((await driver.request("GET", "/url")).endsWith("settings.html"));
    assert.deepEqual((await driver.invoke("sql|load", { db })).value, db);
    assert.ok(
      (await driver.invoke("sql|execute", { db, query: upsert, values: ["e2e-kept", "settings"] }))
        .value,
    );

    await onPage("companion");
    const failed = await driver.invoke("sql|batch", {
      db,
      statements: [
        { query: upsert, values: ["e2e-batch", "1"] },
        { query: upsert, values: ["e2e-kept", "companion"] },
        { query: "INSERT INTO settings (key, value) VALUES ($1, NULL)", values: ["e2e-null"] },
      ],
    });
    assert.equal(failed.error, "statement 3 of 3: NOT NULL constraint failed: settings.value");
    assert.deepEqual(query("SELECT key, value FROM settings WHERE key LIKE 'e2e-%' ORDER BY key"), [
      { key: "e2e-kept", value: "settings" },
    ]);

    // Transaction control and other databases are out of a page's reach.
    const begin = await driver.invoke("sql|execute", { db, query: "BEGIN", values: [] });
    assert.equal(
      begin.error,
      "BEGIN is not allowed: pages write several statements atomically with sql|batch",
    );
    const elsewhere = join(home.base, "elsewhere.db");
    const attach = await driver.invoke("sql|execute", {
      db,
      query: "ATTACH $1 AS x",
      values: [elsewhere],
    });
    assert.equal(attach.error, "ATTACH is not allowed: pages may only use their own database");
    assert.ok(!existsSync(elsewhere));

    // The companion page closing its connection leaves the settings page's open.
    assert.equal((await driver.invoke("sql|close", { db })).value, true);
    await onPage("settings");
    assert.deepEqual(
      (
        await driver.invoke("sql|select", {
          db,
          query: "SELECT value FROM settings WHERE key = $1",
          values: ["e2e-kept"],
        })
      ).value,
      [{ value: "settings" }],
    );
    await onPage("companion");
    assert.deepEqual((await driver.invoke("sql|load", { db })).value, db);
  });
});

describe("a database file that is not ours", () => {
  let home;
  let driver;
  const foreign = "CREATE TABLE reminders (id INTEGER PRIMARY KEY, due TEXT NOT NULL, note TEXT)";

  before(async () => {
    home = makeHome();
    mkdirSync(home.configDir, { recursive: true });
    const db = new Database(join(home.configDir, "companion.db"));
    db.exec(`${foreign}; INSERT INTO reminders (due, note) VALUES ('2026-12-24', 'presents');`);
    db.close();
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("is moved aside unchanged, a new database is started and the pages are told", async () => {
    const original = readFileSync(join(home.configDir, "companion.db"));
    driver = await startDriver(home);
    const aside = await waitFor("the file set aside", () =>
      readdirSync(home.configDir).find((name) =>
        /^companion\.db\.unusable-\d{8}T\d{6}Z$/.test(name),
      ),
    );
    assert.deepEqual(readFileSync(join(home.configDir, aside)), original);
    await waitFor("the new database seeded", () => {
      const db = new Database(join(home.configDir, "companion.db"), {
        readonly: true,
        fileMustExist: true,
      });
      try {
        return db.prepare("SELECT COUNT(*) AS n FROM reminders").get().n === 4;
      } finally {
        db.close();
      }
    });
    const errors = logLines(home).filter((line) => line.includes("[ERROR] [MIGRATE]"));
    assert.equal(errors.length, 1, errors.join("\n"));
    assert.match(
      errors[0],
      /companion\.db belongs to another program: table reminders has other columns; moved it aside/,
    );

    const notices = await driver.invoke("sql|notices", {});
    assert.deepEqual(notices.value, [
      {
        db: "sqlite:companion.db",
        message:
          `${join(home.configDir, "companion.db")} belongs to another program, so Pimblet did not change it. ` +
          `It was moved, unchanged, to ${join(home.configDir, aside)}, and Pimblet started a new, empty database.`,
      },
    ]);
  });
});

describe("the live database's side files named as databases", () => {
  let home;
  let driver;
  const db = "sqlite:companion.db";
  const dbFile = () => join(home.configDir, "companion.db");
  const readAll = () => {
    const file = new Database(dbFile(), { readonly: true, fileMustExist: true });
    try {
      return {
        settings: file.prepare("SELECT key, value FROM settings ORDER BY key").all(),
        reminders: file.prepare("SELECT id FROM reminders ORDER BY id").all(),
      };
    } finally {
      file.close();
    }
  };

  before(async () => {
    home = makeHome();
    await storeSettings(home, {
      general: { soundEnabled: false },
      behavior: { roamMode: "never" },
    });
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("are refused, and every setting is still there after a restart", async () => {
    driver = await startDriver(home);
    await waitFor(
      "the seeded database",
      () => existsSync(dbFile()) && readAll().reminders.length === 4,
    );
    // A write the page was told succeeded, still in the write-ahead log when the
    // side files are named.
    assert.deepEqual((await driver.invoke("sql|load", { db })).value, db);
    const upsert =
      "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    assert.ok(
      (await driver.invoke("sql|execute", { db, query: upsert, values: ["e2e-kept", "1"] })).value,
    );
    const before = readAll();
    assert.ok(before.settings.some((row) => row.key === "e2e-kept"));
    assert.ok(
      before.settings.some((row) => row.key === "settings"),
      "the seeded settings",
    );
    const files = readdirSync(home.configDir).sort();
    assert.ok(files.includes("companion.db-wal"), files.join(", "));

    for (const side of ["-wal", "-shm", "-journal"]) {
      const reply = await driver.invoke("sql|load", { db: `sqlite:companion.db${side}` });
      assert.equal(
        reply.error,
        `database URL "sqlite:companion.db${side}" names one of SQLite's ${side} files, not a database`,
      );
    }
    const other = await driver.invoke("sql|load", { db: "sqlite:other.db" });
    assert.equal(other.error, `database URL "sqlite:other.db" is not one of Pimblet's databases`);
    assert.deepEqual(readdirSync(home.configDir).sort(), files, "no file was moved or made");
    assert.deepEqual((await driver.invoke("sql|notices")).value, []);

    // The page still writes, and a restart (after an end without clean-up) finds it all.
    assert.ok(
      (await driver.invoke("sql|execute", { db, query: upsert, values: ["e2e-after", "2"] })).value,
    );
    const written = readAll();
    await driver.quit();
    driver = await startDriver(home);
    await waitFor(
      "the companion page running again",
      async () => (await driver.invoke("sql|load", { db })).value === db,
    );
    assert.deepEqual(readAll(), written);
    assert.deepEqual(
      logLines(home).filter((line) => line.includes("[MIGRATE]")),
      [],
    );
  });
});
