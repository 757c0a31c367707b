// An editor's working copy in React: replaced whenever the saved item changes, dirty by
// field-by-field comparison, and saved through the page's list.
import { useState } from "react";
import { failureText } from "./schedule-list";
import { canSave, isDirty, type Problems } from "./working-copy";

export interface WorkingCopy<T extends object> {
  readonly working: T;
  readonly dirty: boolean;
  readonly saving: boolean;
  readonly failure?: string;
  readonly saveEnabled: boolean;
  // Properties rather than methods: editors hand them on as event handlers.
  readonly update: (change: (item: T) => T) => void;
  /** Back to the saved item (an edited one) or dropped (a new one). */
  readonly cancel: () => void;
  readonly save: () => Promise<void>;
}

export function useWorkingCopy<T extends object>(
  saved: T | null,
  fresh: T,
  problems: (item: T) => Problems,
  write: (saved: T | null, working: T) => Promise<void>,
  onDropped: () => void,
  what: string,
  extraProblem?: string,
): WorkingCopy<T> {
  const [working, setWorking] = useState<T>(saved ?? fresh);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<string | undefined>();

  // A new saved record (after a save, or from the database) becomes the working copy.
  const [adopted, setAdopted] = useState(saved);
  if (saved !== adopted) {
    setAdopted(saved);
    if (saved) setWorking(saved);
  }

  const dirty = isDirty(saved, working);
  const blocked: Problems = extraProblem ? { extra: extraProblem } : {};
  return {
    working,
    dirty,
    saving,
    failure,
    saveEnabled: canSave(saved, working, saving, { ...problems(working), ...blocked }),
    update: (change) => {
      setWorking((w) => change(w));
    },
    cancel: () => {
      setFailure(undefined);
      if (saved) setWorking(saved);
      else onDropped();
    },
    save: async () => {
      setSaving(true);
      try {
        await write(saved, working);
        setFailure(undefined);
        if (!saved) onDropped();
      } catch (error) {
        setFailure(
          `The ${what} was not saved: ${failureText(error)}. Your changes are still here.`,
        );
      } finally {
        setSaving(false);
      }
    },
  };
}
