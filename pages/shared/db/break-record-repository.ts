// Every statement the pages run against the `break_records` table.
import { DAY_MS, RECORD_KEEP_DAYS, recordFromRow, type BreakRecord } from "../breaks/break-record";
import type { PageLogger } from "../logger";
import type { DatabaseSource, SqlExecutor, SqlStatement } from "./connection";

const INSERT = `INSERT INTO break_records (at, kind, item_id, title, outcome)
VALUES ($1, $2, $3, $4, $5)`;
const DELETE_BEFORE = "DELETE FROM break_records WHERE at < $1";
const SELECT_FROM = "SELECT * FROM break_records WHERE at >= $1 ORDER BY at, id";
const SELECT_ALL = "SELECT * FROM break_records ORDER BY at, id";

/**
 * The statement that writes one entry. Schedule writes append these to their own batch,
 * so an entry and the schedule change it belongs to are stored together or not at all.
 */
export function recordInsert(record: BreakRecord): SqlStatement {
  return {
    query: INSERT,
    values: [record.at, record.kind, record.itemId, record.title, record.outcome],
  };
}

export class BreakRecordRepository {
  private constructor(
    private readonly db: SqlExecutor,
    private readonly logger: PageLogger,
  ) {}

  static async open(database: DatabaseSource, logger: PageLogger): Promise<BreakRecordRepository> {
    return new BreakRecordRepository(await database(), logger);
  }

  /** Entries that came with no schedule change, in one transaction. */
  async append(records: readonly BreakRecord[]): Promise<void> {
    if (records.length === 0) return;
    await this.db.batch(records.map(recordInsert));
  }

  /** Forgets entries older than the days kept; returns how many went. */
  async prune(now: number): Promise<number> {
    const result = await this.db.execute(DELETE_BEFORE, [now - RECORD_KEEP_DAYS * DAY_MS]);
    return result.rowsAffected;
  }

  /** Entries from `from` on (all of them without), oldest first; a corrupt row is skipped. */
  async load(from?: number): Promise<BreakRecord[]> {
    const rows =
      from === undefined
        ? await this.db.select<Record<string, unknown>>(SELECT_ALL)
        : await this.db.select<Record<string, unknown>>(SELECT_FROM, [from]);
    const records: BreakRecord[] = [];
    for (const row of rows) {
      const read = recordFromRow(row);
      if ("record" in read) records.push(read.record);
      else this.logger.warn(`Skipped break record ${String(row.id)}: ${read.problem}`);
    }
    return records;
  }
}
