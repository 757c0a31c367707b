// Test support: a fresh in-memory SQLite database migrated with the core's own
// schema files, behind the same SqlExecutor the pages use over the bridge.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import Database from "better-sqlite3";
import type { DatabaseSource, SqlExecutor } from "../db/connection";

// From a path string, not `new URL`: DOM test environments replace the global URL.
const SCHEMA_DIR = join(dirname(fileURLToPath(import.meta.url)), "../../../core/schema");

export interface TestDatabase {
  readonly raw: Database.Database;
  readonly executor: SqlExecutor;
  readonly source: DatabaseSource;
  close(): void;
}

// The bridge binds JSON values; SQLite has no booleans, so the core stores 1 and 0.
function bindable(value: unknown): unknown {
  if (typeof value === "boolean") return value ? 1 : 0;
  return value === undefined ? null : value;
}

// better-sqlite3 cannot bind `?NNN` from an array, so `$1` becomes the named `@p1`.
function prepare(db: Database.Database, query: string, values: readonly unknown[]) {
  const statement = db.prepare(query.replace(/\$(\d+)/g, "@p$1"));
  const named: Record<string, unknown> = {};
  values.forEach((value, index) => (named[`p${index + 1}`] = bindable(value)));
  return { statement, args: values.length > 0 ? [named] : [] };
}

export function executorFor(db: Database.Database): SqlExecutor {
  const run = (query: string, values: readonly unknown[] = []) => {
    const { statement, args } = prepare(db, query, values);
    const result = statement.run(...args);
    return { rowsAffected: result.changes, lastInsertId: Number(result.lastInsertRowid) };
  };
  return {
    async select<T>(query: string, values: readonly unknown[] = []) {
      const { statement, args } = prepare(db, query, values);
      return statement.all(...args) as T[];
    },
    async execute(query: string, values: readonly unknown[] = []) {
      return run(query, values);
    },
    async batch(statements) {
      return db.transaction(() => statements.map((s) => run(s.query, s.values)))();
    },
  };
}

/** Applies core/schema/*.sql in file-name order, each in its own transaction. */
export function openTestDatabase(): TestDatabase {
  const raw = new Database(":memory:");
  const files = readdirSync(SCHEMA_DIR)
    .filter((name) => name.endsWith(".sql"))
    .sort();
  for (const file of files) {
    const sql = readFileSync(join(SCHEMA_DIR, file), "utf8");
    raw.transaction(() => raw.exec(sql))();
  }
  const executor = executorFor(raw);
  return { raw, executor, source: async () => executor, close: () => raw.close() };
}
