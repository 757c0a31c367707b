// The page's one database connection. Repositories ask for it on every call, so a
// page never opens the database twice and a failed open is simply tried again.
import type { Bridge } from "../bridge";
import type { PageLogger } from "../logger";

export const DATABASE_URL = "sqlite:companion.db";

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** One statement of a batch; parameters are positional, `$1`, `$2`, ... */
export interface SqlStatement {
  query: string;
  values?: readonly unknown[];
}

/** The statement kinds the repositories need; parameters are positional, `$1`, `$2`, ... */
export interface SqlExecutor {
  select<T = Record<string, unknown>>(query: string, values?: readonly unknown[]): Promise<T[]>;
  execute(query: string, values?: readonly unknown[]): Promise<ExecuteResult>;
  /**
   * Runs the statements in order inside one transaction: all of them take effect or none
   * does. Pages write several rows only this way.
   */
  batch(statements: readonly SqlStatement[]): Promise<ExecuteResult[]>;
}

/** Resolves with the page's open connection, opening it first when needed. */
export type DatabaseSource = () => Promise<SqlExecutor>;

/** Runs statements through the shell's SQL bridge against the database it loaded as `db`. */
export function bridgeExecutor(bridge: Pick<Bridge, "invoke">, db: string): SqlExecutor {
  return {
    select: <T>(query: string, values: readonly unknown[] = []) =>
      bridge.invoke<T[]>("sql|select", { db, query, values }),
    execute: (query, values = []) =>
      bridge.invoke<ExecuteResult>("sql|execute", { db, query, values }),
    batch: (statements) =>
      bridge.invoke<ExecuteResult[]>("sql|batch", {
        db,
        statements: statements.map(({ query, values }) => ({ query, values: values ?? [] })),
      }),
  };
}

export function createDatabaseSource(
  bridge: Pick<Bridge, "invoke">,
  logger: PageLogger,
): DatabaseSource {
  let open: SqlExecutor | null = null;
  let opening: Promise<SqlExecutor> | null = null;

  const load = async (): Promise<SqlExecutor> => {
    const db = await bridge.invoke<string>("sql|load", { db: DATABASE_URL });
    open = bridgeExecutor(bridge, db);
    logger.info("Local database ready");
    return open;
  };

  return () => {
    if (open) return Promise.resolve(open);
    // Concurrent callers share the attempt in progress; once it ends, failed or not,
    // the next call starts afresh.
    opening ??= load().finally(() => {
      opening = null;
    });
    return opening;
  };
}
