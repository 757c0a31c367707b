import { useState, useSyncExternalStore } from "react";
import { newReminder, type Reminder } from "../../shared/reminders/reminder";
import { Button, SectionCard } from "../components/controls";
import type { ScheduleList } from "../editors/schedule-list";
import { failureText } from "../editors/schedule-list";
import { usePage, useSettings } from "../shell/page-context";
import { useAvatars } from "../shell/use-avatars";
import { ReminderEditor } from "./reminder-editor";

export function RemindersSection({ list }: { list: ScheduleList<Reminder> }) {
  const { deps } = usePage();
  const { character } = useSettings();
  const reminders = useSyncExternalStore(list.subscribe, () => list.all);
  const avatars = useAvatars();
  const [draft, setDraft] = useState<Reminder | null>(null);
  const [problem, setProblem] = useState<string | undefined>();

  const act = (what: string, run: () => Promise<void>) => {
    setProblem(undefined);
    run().catch((error) => setProblem(`${what}: ${failureText(error)}`));
  };

  return (
    <SectionCard title="Reminders">
      {problem && (
        <p className="section-problem" role="alert">
          {problem}
        </p>
      )}
      {reminders.length === 0 && <p className="muted">No reminders yet.</p>}
      <div className="editor-list">
        {reminders.map((reminder, index) => (
          <ReminderEditor
            key={reminder.id}
            saved={reminder}
            avatars={avatars}
            wornAvatarId={character.characterId}
            now={deps.now}
            write={(saved, working) => list.save(saved, working)}
            onDelete={() =>
              act("The reminder could not be deleted", () => list.remove(reminder.id))
            }
            onMove={
              reminder.kind === "custom"
                ? (delta) =>
                    act("The reminder could not be moved", () => list.move(reminder.id, delta))
                : undefined
            }
            canMoveUp={index > 0}
            canMoveDown={index < reminders.length - 1}
          />
        ))}
        {draft ? (
          <ReminderEditor
            key={draft.id}
            saved={null}
            fresh={draft}
            avatars={avatars}
            wornAvatarId={character.characterId}
            now={deps.now}
            write={(saved, working) => list.save(saved, working)}
            onDropped={() => setDraft(null)}
          />
        ) : (
          <div className="add-block">
            <div>
              <strong>Add a reminder</strong>
              <div className="muted">Your own message, on your own schedule</div>
            </div>
            <Button tone="primary" onClick={() => setDraft(newReminder(deps.now(), deps.random))}>
              New reminder
            </Button>
          </div>
        )}
      </div>
    </SectionCard>
  );
}
