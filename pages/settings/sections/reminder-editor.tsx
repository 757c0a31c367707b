import { useState } from "react";
import type { Reminder } from "../../shared/reminders/reminder";
import type { AvatarOption } from "../avatar-options";
import { Choice, Row, TextField, Toggle } from "../components/controls";
import { EditorFrame } from "../components/editor-frame";
import { Slider } from "../components/slider";
import { poseChoices } from "../editors/pose-choices";
import {
  INTERVAL_RANGE,
  readNaturalBreakMinutes,
  reminderProblems,
  setReminderAvatar,
  setReminderEnabled,
  setReminderInterval,
  setReminderPose,
} from "../editors/reminder-edits";
import { useWorkingCopy, type EditorDrafts } from "../editors/use-working-copy";

export interface ReminderEditorProps {
  /** Null for a new reminder, which starts from `fresh`. */
  saved: Reminder | null;
  fresh?: Reminder;
  avatars: readonly AvatarOption[];
  wornAvatarId: string;
  now: () => number;
  write: (saved: Reminder | null, working: Reminder) => Promise<void>;
  /** Where unsaved changes are kept while the page is closed. */
  drafts?: EditorDrafts<Reminder>;
  onDelete?: () => void;
  onDropped?: () => void;
  onMove?: (delta: -1 | 1) => void;
  canMoveUp?: boolean;
  canMoveDown?: boolean;
}

export const NOBODY = "";

export function avatarChoices(avatars: readonly AvatarOption[], current: string | null) {
  const options = [
    { value: NOBODY, label: "Whoever is on screen" },
    ...avatars.map((a) => ({ value: a.id, label: a.name })),
  ];
  if (current !== null && !options.some((o) => o.value === current))
    options.push({ value: current, label: current });
  return options;
}

export function ReminderEditor(props: ReminderEditorProps) {
  const { saved, avatars, wornAvatarId, now } = props;
  const [awayProblem, setAwayProblem] = useState<string | undefined>();
  const copy = useWorkingCopy(
    saved,
    (saved ?? props.fresh) as Reminder,
    reminderProblems,
    props.write,
    () => props.onDropped?.(),
    "reminder",
    awayProblem,
    props.drafts,
  );
  const r = copy.working;
  // From the working copy, which may start from a kept draft.
  const [awayText, setAwayText] = useState(() => String(r.naturalBreakMinutes));
  // A saved or cancelled copy shows its own minutes again.
  const [shownAway, setShownAway] = useState({ minutes: r.naturalBreakMinutes, saved });
  if (shownAway.minutes !== r.naturalBreakMinutes || shownAway.saved !== saved) {
    setShownAway({ minutes: r.naturalBreakMinutes, saved });
    setAwayText(String(r.naturalBreakMinutes));
    setAwayProblem(undefined);
  }
  const cancel = () => {
    setAwayText(String((saved ?? r).naturalBreakMinutes));
    setAwayProblem(undefined);
    copy.cancel();
  };
  const problems = reminderProblems(r);
  const custom = r.kind === "custom";
  const isNew = saved === null;

  return (
    <EditorFrame
      heading={isNew ? "New reminder" : r.title}
      status={r.enabled ? `Every ${r.intervalMinutes} minutes` : "Paused"}
      enableSwitch={
        <Toggle
          label={`Enable ${r.title}`}
          checked={r.enabled}
          onChange={(v) => {
            // Switched off, the field is hidden: half-typed minutes must not hold the save.
            if (!v) {
              setAwayText(String(r.naturalBreakMinutes));
              setAwayProblem(undefined);
            }
            copy.update((w) => setReminderEnabled(w, v));
          }}
        />
      }
      dirty={copy.dirty}
      isNew={isNew}
      saving={copy.saving}
      saveEnabled={copy.saveEnabled}
      saveLabel="Save reminder"
      failure={copy.failure}
      onSave={() => void copy.save()}
      onCancel={cancel}
      onDelete={custom ? (isNew ? cancel : props.onDelete) : undefined}
      onMove={props.onMove}
      canMoveUp={props.canMoveUp}
      canMoveDown={props.canMoveDown}
    >
      {custom ? (
        <>
          <Row label="Name" stacked>
            <TextField
              label="Reminder name"
              value={r.title}
              problem={problems.title}
              onChange={(title) => copy.update((w) => ({ ...w, title }))}
            />
          </Row>
          <Row label="Message" stacked>
            <TextField
              label="Reminder message"
              value={r.message}
              problem={problems.message}
              multiline
              onChange={(message) => copy.update((w) => ({ ...w, message }))}
            />
          </Row>
        </>
      ) : (
        <p className="quoted-message">{`\u201c${r.message}\u201d`}</p>
      )}
      {r.enabled && (
        <>
          <Row label="Every">
            <Slider
              label={`${r.title} interval`}
              value={r.intervalMinutes}
              range={INTERVAL_RANGE}
              unit=" min"
              onCommit={(minutes) => copy.update((w) => setReminderInterval(w, minutes, now()))}
            />
          </Row>
          <Row
            label="Counts as done after"
            hint="Time away from the computer this long counts as the break taken; 0 means never"
            problem={awayProblem}
          >
            <span className="slider-value">
              <input
                type="text"
                inputMode="numeric"
                className={awayProblem ? "number-field text-field-invalid" : "number-field"}
                aria-label={`${r.title} minutes away that count as done`}
                aria-invalid={awayProblem ? true : undefined}
                value={awayText}
                size={4}
                onChange={(e) => {
                  const text = e.currentTarget.value;
                  setAwayText(text);
                  const reading = readNaturalBreakMinutes(text);
                  if ("problem" in reading) {
                    setAwayProblem(reading.problem);
                    return;
                  }
                  setAwayProblem(undefined);
                  copy.update((w) => ({ ...w, naturalBreakMinutes: reading.minutes }));
                }}
              />
              <span className="slider-unit">minutes away</span>
            </span>
          </Row>
          <Row label="Avatar" hint="Who delivers this one">
            <Choice
              label={`${r.title} avatar`}
              value={r.avatarId ?? NOBODY}
              options={avatarChoices(avatars, r.avatarId)}
              onChange={(id) => copy.update((w) => setReminderAvatar(w, id === NOBODY ? null : id))}
            />
          </Row>
          <Row label="Pose" hint="What the companion does when this fires">
            <Choice
              label={`${r.title} pose`}
              value={r.animation}
              options={poseChoices(avatars, r.avatarId, wornAvatarId, r.animation)}
              onChange={(value) => copy.update((w) => setReminderPose(w, value))}
            />
          </Row>
        </>
      )}
    </EditorFrame>
  );
}
