// A list of records in list order that remembers which ones changed since they were last
// written, so a schedule write carries only the rows that moved.

/** One record and its fixed place in the list. */
export interface Slot<T> {
  record: T;
  readonly position: number;
}

export class TrackedList<T extends { readonly id: string }> {
  private slots: Slot<T>[] = [];
  private byId = new Map<string, Slot<T>>();
  private readonly changed = new Set<Slot<T>>();
  /** Ids whose last write failed: they go along with the next write, which they do not cause. */
  private readonly unsaved = new Set<string>();

  /** Takes over a list as it is; nothing in it counts as changed. */
  adopt(records: readonly T[]): readonly Slot<T>[] {
    this.slots = records.map((record, position) => ({ record, position }));
    this.byId = new Map(this.slots.map((slot) => [slot.record.id, slot]));
    this.changed.clear();
    this.unsaved.clear();
    return this.slots;
  }

  get all(): readonly Slot<T>[] {
    return this.slots;
  }

  records(): T[] {
    return this.slots.map((slot) => slot.record);
  }

  /** Gives the slot a new record and marks it for the next write. */
  set(slot: Slot<T>, record: T): void {
    slot.record = record;
    this.changed.add(slot);
  }

  get hasChanges(): boolean {
    return this.changed.size > 0;
  }

  /**
   * The records changed since the last call, in list order, together with any whose last
   * write failed; empty when nothing changed.
   */
  takeChanged(): T[] {
    if (this.changed.size === 0) return [];
    const slots = new Set(this.changed);
    for (const id of this.unsaved) {
      const slot = this.byId.get(id);
      if (slot) slots.add(slot);
    }
    this.changed.clear();
    this.unsaved.clear();
    return [...slots].sort((a, b) => a.position - b.position).map((slot) => slot.record);
  }

  /** A write of these records failed: carry them with the next write instead of retrying now. */
  keepUnsaved(records: readonly T[]): void {
    for (const record of records) this.unsaved.add(record.id);
  }
}
