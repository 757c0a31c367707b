// Every statement the pages run against the `alarms` table, and the row mapping.
import { normalizeMinuteOfDay, type Alarm } from "../alarms/alarm";
import { clamp } from "../clamp";
import type { BreakRecord } from "../breaks/break-record";
import { recordInsert } from "./break-record-repository";
import { bit, finiteOr, flag, nonEmptyText } from "./column-values";
import type { DatabaseSource, SqlExecutor, SqlStatement } from "./connection";
import { listEditStatements, type ListEdits } from "./list-edits";

const SELECT_ALL = "SELECT * FROM alarms ORDER BY sort_order, at_minutes, id";
const INSERT_WHOLE = `INSERT INTO alarms (id, label, message, enabled, at_minutes, repeat_daily,
  lead_minutes, avatar_id, next_trigger, lead_done, last_triggered, animation, sort_order)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)`;
const UPSERT = `${INSERT_WHOLE}
ON CONFLICT (id) DO UPDATE SET
  label = excluded.label,
  message = excluded.message,
  enabled = excluded.enabled,
  at_minutes = excluded.at_minutes,
  repeat_daily = excluded.repeat_daily,
  lead_minutes = excluded.lead_minutes,
  avatar_id = excluded.avatar_id,
  next_trigger = excluded.next_trigger,
  lead_done = excluded.lead_done,
  last_triggered = excluded.last_triggered,
  animation = excluded.animation,
  sort_order = excluded.sort_order`;
// A one-shot alarm switches itself off, so `enabled` is part of its schedule.
const UPDATE_SCHEDULE = `UPDATE alarms SET next_trigger = $1, lead_done = $2, last_triggered = $3, enabled = $4
WHERE id = $5`;
const DELETE = "DELETE FROM alarms WHERE id = $1";

/** A row as the bridge returns it; any column may hold an unexpected value. */
export type AlarmRow = Record<string, unknown>;

export function alarmFromRow(row: AlarmRow): Alarm {
  return {
    id: row.id as string,
    label: nonEmptyText(row.label) ?? "Alarm",
    message: (row.message as string | null | undefined) ?? "",
    enabled: flag(row.enabled),
    atMinutes: normalizeMinuteOfDay(finiteOr(row.at_minutes, Number.NaN)),
    repeatDaily: flag(row.repeat_daily),
    leadMinutes: clamp(Math.round(finiteOr(row.lead_minutes, 0)), 0, 720),
    avatarId: (row.avatar_id as string | null | undefined) ?? null,
    nextTrigger: finiteOr(row.next_trigger, 0),
    leadDone: flag(row.lead_done),
    lastTriggered: (row.last_triggered as number | null | undefined) ?? null,
    animation: (row.animation as string | null | undefined) ?? null,
  };
}

function rowValues(a: Alarm, sortOrder: number): unknown[] {
  return [
    a.id,
    a.label,
    a.message,
    bit(a.enabled),
    normalizeMinuteOfDay(a.atMinutes),
    bit(a.repeatDaily),
    a.leadMinutes,
    a.avatarId ?? null,
    a.nextTrigger,
    bit(a.leadDone),
    a.lastTriggered ?? null,
    a.animation ?? null,
    sortOrder,
  ];
}

export class AlarmRepository {
  private constructor(private readonly db: SqlExecutor) {}

  static async open(database: DatabaseSource): Promise<AlarmRepository> {
    return new AlarmRepository(await database());
  }

  /** Alarms are never seeded: an empty table gives an empty list. */
  async loadAll(): Promise<Alarm[]> {
    const rows = await this.db.select<AlarmRow>(SELECT_ALL);
    return rows.map(alarmFromRow);
  }

  /** Writes the list in order, each at its index as sort order, all or nothing. */
  async saveAll(alarms: readonly Alarm[]): Promise<void> {
    if (alarms.length === 0) return;
    await this.db.batch(alarms.map((a, index) => ({ query: UPSERT, values: rowValues(a, index) })));
  }

  /**
   * Moves on only the schedule columns of these alarms, in one transaction with the record
   * entries that go with the change. Rows that do not exist are not created: an alarm
   * deleted on the settings page stays deleted.
   */
  async saveSchedules(
    alarms: readonly Alarm[],
    records: readonly BreakRecord[] = [],
  ): Promise<void> {
    if (alarms.length === 0 && records.length === 0) return;
    await this.db.batch([
      ...alarms.map((a) => ({
        query: UPDATE_SCHEDULE,
        values: [a.nextTrigger, bit(a.leadDone), a.lastTriggered ?? null, bit(a.enabled), a.id],
      })),
      ...records.map(recordInsert),
    ]);
  }

  async save(alarm: Alarm, sortOrder = 0): Promise<void> {
    await this.db.execute(UPSERT, rowValues(alarm, sortOrder));
  }

  async remove(id: string): Promise<void> {
    await this.db.execute(DELETE, [id]);
  }

  /** The settings page's adds, edits, deletes and order, all in one transaction. */
  async saveEdits(edits: ListEdits<Alarm>): Promise<void> {
    await this.db.batch(alarmEditStatements(edits));
  }
}

// --- edits from the settings page (see list-edits.ts) -------------------------------

/** The columns an edit may set, by record field; the keys are the fields compared. */
const EDITABLE_COLUMNS: Readonly<Partial<Record<keyof Alarm, string>>> = {
  label: "label",
  message: "message",
  enabled: "enabled",
  atMinutes: "at_minutes",
  repeatDaily: "repeat_daily",
  leadMinutes: "lead_minutes",
  avatarId: "avatar_id",
  nextTrigger: "next_trigger",
  leadDone: "lead_done",
  lastTriggered: "last_triggered",
  animation: "animation",
};
const UPDATE_SORT_ORDER = "UPDATE alarms SET sort_order = $1 WHERE id = $2";

function alarmEditStatements(edits: ListEdits<Alarm>): SqlStatement[] {
  return listEditStatements(
    {
      insert: INSERT_WHOLE,
      delete: DELETE,
      sortOrder: UPDATE_SORT_ORDER,
      columns: EDITABLE_COLUMNS,
    },
    rowValues,
    edits,
  );
}
