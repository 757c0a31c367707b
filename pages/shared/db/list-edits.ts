// Writes of the settings page's reminder and alarm editors. The companion page moves the
// schedule columns on while it runs, so an edit sets only the columns the user changed;
// a row that has gone meanwhile is written whole, and everything lands in one transaction.
import type { SqlStatement } from "./connection";

/** One write of the settings page; every part lands in one transaction or none does. */
export interface ListEdits<T> {
  /** New items, inserted whole. */
  readonly added?: readonly T[];
  /** Edited items: `before` is what the page last saved, `after` the working copy. */
  readonly changed?: readonly { readonly before: T; readonly after: T }[];
  readonly removed?: readonly string[];
  /** The page's whole list order afterwards, by id; each row gets its index as sort order. */
  readonly order: readonly string[];
}

/** Columns (from a fixed table, never from input) whose fields differ between two records. */
export function changedColumns<T extends object>(
  columns: Readonly<Partial<Record<keyof T, string>>>,
  before: T,
  after: T,
): string[] {
  return (Object.keys(columns) as (keyof T)[])
    .filter(
      (field) => JSON.stringify(before[field] ?? null) !== JSON.stringify(after[field] ?? null),
    )
    .map((field) => columns[field] as string);
}

/**
 * The statements of one settings-page write for a table: deletes, whole inserts, edits
 * that set only the changed columns (inserting the row whole if it has gone), then the order.
 */
export function listEditStatements<T extends { id: string }>(
  table: {
    insert: string;
    delete: string;
    sortOrder: string;
    columns: Readonly<Partial<Record<keyof T, string>>>;
  },
  values: (item: T, sortOrder: number) => unknown[],
  edits: ListEdits<T>,
): SqlStatement[] {
  const position = (id: string) => {
    const index = edits.order.indexOf(id);
    return index < 0 ? edits.order.length : index;
  };
  const statements: SqlStatement[] = [];
  for (const id of edits.removed ?? []) statements.push({ query: table.delete, values: [id] });
  for (const item of edits.added ?? []) {
    statements.push({ query: table.insert, values: values(item, position(item.id)) });
  }
  for (const { before, after } of edits.changed ?? []) {
    const columns = changedColumns(table.columns, before, after);
    const update = columns.length
      ? `DO UPDATE SET ${columns.map((c) => `${c} = excluded.${c}`).join(", ")}`
      : "DO NOTHING";
    statements.push({
      query: `${table.insert}\nON CONFLICT (id) ${update}`,
      values: values(after, position(after.id)),
    });
  }
  edits.order.forEach((id, index) =>
    statements.push({ query: table.sortOrder, values: [index, id] }),
  );
  return statements;
}
