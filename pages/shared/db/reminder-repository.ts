// Every statement the pages run against the `reminders` table, and the row mapping.
import type { PageLogger } from "../logger";
import {
  builtInReminders,
  isReminderKind,
  NATURAL_BREAK_MAX_MINUTES,
  type Reminder,
} from "../reminders/reminder";
import { clamp } from "../clamp";
import type { BreakRecord } from "../breaks/break-record";
import { recordInsert } from "./break-record-repository";
import { bit, finiteOr, flag, nonEmptyText } from "./column-values";
import type { DatabaseSource, SqlExecutor, SqlStatement } from "./connection";
import { listEditStatements, type ListEdits } from "./list-edits";

const SELECT_ALL = "SELECT * FROM reminders ORDER BY sort_order, id";
const INSERT_WHOLE = `INSERT INTO reminders (id, kind, title, message, enabled, interval_minutes,
  animation, follow_up_animation, avatar_id, bubble_seconds, sound, last_triggered, next_trigger,
  natural_break_minutes, sort_order)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)`;
const UPSERT = `${INSERT_WHOLE}
ON CONFLICT (id) DO UPDATE SET
  kind = excluded.kind,
  title = excluded.title,
  message = excluded.message,
  enabled = excluded.enabled,
  interval_minutes = excluded.interval_minutes,
  animation = excluded.animation,
  follow_up_animation = excluded.follow_up_animation,
  avatar_id = excluded.avatar_id,
  bubble_seconds = excluded.bubble_seconds,
  sound = excluded.sound,
  last_triggered = excluded.last_triggered,
  next_trigger = excluded.next_trigger,
  natural_break_minutes = excluded.natural_break_minutes,
  sort_order = excluded.sort_order`;
const UPDATE_SCHEDULE = "UPDATE reminders SET last_triggered = $1, next_trigger = $2 WHERE id = $3";
const DELETE = "DELETE FROM reminders WHERE id = $1";

/** A row as the bridge returns it; any column may hold an unexpected value. */
export type ReminderRow = Record<string, unknown>;

export function reminderFromRow(row: ReminderRow): Reminder {
  const reminder: Reminder = {
    id: row.id as string,
    kind: isReminderKind(row.kind) ? row.kind : "custom",
    title: row.title as string,
    message: row.message as string,
    enabled: flag(row.enabled),
    intervalMinutes: clamp(finiteOr(row.interval_minutes, 0.1), 0.1, 1440),
    animation: nonEmptyText(row.animation) ?? "happy",
    avatarId: (row.avatar_id as string | null | undefined) ?? null,
    bubbleSeconds: clamp(finiteOr(row.bubble_seconds, 2), 2, 120),
    lastTriggered: finiteOr(row.last_triggered, null),
    nextTrigger: finiteOr(row.next_trigger, 0),
    naturalBreakMinutes: Math.round(
      clamp(finiteOr(row.natural_break_minutes, 0), 0, NATURAL_BREAK_MAX_MINUTES),
    ),
  };
  const followUp = nonEmptyText(row.follow_up_animation);
  if (followUp !== undefined) reminder.followUpAnimation = followUp;
  const sound = nonEmptyText(row.sound);
  if (sound !== undefined) reminder.sound = sound;
  return reminder;
}

function rowValues(r: Reminder, sortOrder: number): unknown[] {
  return [
    r.id,
    r.kind,
    r.title,
    r.message,
    bit(r.enabled),
    r.intervalMinutes,
    r.animation,
    r.followUpAnimation ?? null,
    r.avatarId ?? null,
    r.bubbleSeconds,
    r.sound ?? null,
    r.lastTriggered ?? null,
    r.nextTrigger,
    r.naturalBreakMinutes,
    sortOrder,
  ];
}

export class ReminderRepository {
  private constructor(
    private readonly db: SqlExecutor,
    private readonly logger: PageLogger,
  ) {}

  static async open(database: DatabaseSource, logger: PageLogger): Promise<ReminderRepository> {
    return new ReminderRepository(await database(), logger);
  }

  /**
   * The stored list; an empty table is first filled with the built-in set scheduled from
   * `now`. The set is written in one transaction, so a seeding cut short leaves the table
   * empty and the next start seeds it again.
   */
  async loadOrSeed(now: number): Promise<Reminder[]> {
    const rows = await this.db.select<ReminderRow>(SELECT_ALL);
    if (rows.length > 0) return rows.map(reminderFromRow);
    this.logger.info("No saved reminders; seeding the built-in set");
    const seeded = builtInReminders(now);
    // Both pages may seed at once; the upserts leave one copy of each id.
    await this.saveAll(seeded);
    return seeded;
  }

  /** Writes the list in order, each at its index as sort order, all or nothing. */
  async saveAll(reminders: readonly Reminder[]): Promise<void> {
    if (reminders.length === 0) return;
    await this.db.batch(
      reminders.map((r, index) => ({ query: UPSERT, values: rowValues(r, index) })),
    );
  }

  /**
   * Moves on only the two schedule columns of these reminders, in one transaction with the
   * record entries that go with the change; a row another page deleted stays deleted.
   */
  async saveSchedules(
    reminders: readonly Reminder[],
    records: readonly BreakRecord[] = [],
  ): Promise<void> {
    if (reminders.length === 0 && records.length === 0) return;
    await this.db.batch([
      ...reminders.map((r) => ({
        query: UPDATE_SCHEDULE,
        values: [r.lastTriggered ?? null, r.nextTrigger, r.id],
      })),
      ...records.map(recordInsert),
    ]);
  }

  async save(reminder: Reminder, sortOrder = 0): Promise<void> {
    await this.db.execute(UPSERT, rowValues(reminder, sortOrder));
  }

  async remove(id: string): Promise<void> {
    await this.db.execute(DELETE, [id]);
  }

  /** The settings page's adds, edits, deletes and order, all in one transaction. */
  async saveEdits(edits: ListEdits<Reminder>): Promise<void> {
    await this.db.batch(reminderEditStatements(edits));
  }
}

// --- edits from the settings page (see list-edits.ts) -------------------------------

/** The columns an edit may set, by record field; the keys are the fields compared. */
const EDITABLE_COLUMNS: Readonly<Partial<Record<keyof Reminder, string>>> = {
  kind: "kind",
  title: "title",
  message: "message",
  enabled: "enabled",
  intervalMinutes: "interval_minutes",
  animation: "animation",
  followUpAnimation: "follow_up_animation",
  avatarId: "avatar_id",
  bubbleSeconds: "bubble_seconds",
  sound: "sound",
  lastTriggered: "last_triggered",
  nextTrigger: "next_trigger",
  naturalBreakMinutes: "natural_break_minutes",
};
const UPDATE_SORT_ORDER = "UPDATE reminders SET sort_order = $1 WHERE id = $2";

/** The settings page's writes to the `reminders` table, in one transaction. */
function reminderEditStatements(edits: ListEdits<Reminder>): SqlStatement[] {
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
