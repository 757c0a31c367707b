import { INTENSITIES, ROAM_MODES } from "../../shared/settings/settings-model";
import {
  Button,
  Choice,
  Row,
  SectionCard,
  Toggle,
  type ChoiceOption,
} from "../components/controls";
import { Slider } from "../components/slider";
import { usePage, useSave, useSettings } from "../shell/page-context";
import { DuoSection } from "./duo-section";

type RoamMode = (typeof ROAM_MODES)[number];
type Intensity = (typeof INTENSITIES)[number];

const ROAM_OPTIONS: readonly ChoiceOption<RoamMode>[] = [
  { value: "always", label: "Roam freely" },
  { value: "reminders-only", label: "Only when reminding me" },
  { value: "never", label: "Stay put" },
];
const ROAM_HINTS: Readonly<Record<RoamMode, string>> = {
  always: "Wanders around your screen on its own.",
  "reminders-only":
    "Stays hidden, peeks around a screen edge, steps into that corner with a reminder, then runs away.",
  never: "Never moves by itself. You can still drag it anywhere.",
};
const INTENSITY_OPTIONS: readonly ChoiceOption<Intensity>[] = [
  { value: "low", label: "Low" },
  { value: "normal", label: "Normal" },
  { value: "active", label: "Active" },
  { value: "adaptive", label: "Adaptive" },
];

export function BehaviorSection() {
  const { behavior } = useSettings();
  const save = useSave();
  const { deps } = usePage();
  const stepOutRows = behavior.roamMode !== "reminders-only";

  const stepOut = async () => {
    try {
      await deps.bridge.emit("companion://step-out");
    } catch (error) {
      deps.logger("APP").warn("Could not send the companion away", error);
    }
  };

  return (
    <>
      <SectionCard title="Behavior">
        <Row label="Moving about" hint={ROAM_HINTS[behavior.roamMode]} htmlFor="roam-mode">
          <Choice
            id="roam-mode"
            value={behavior.roamMode}
            options={ROAM_OPTIONS}
            onChange={(roamMode) => save({ behavior: { roamMode } })}
          />
        </Row>
        <Row label="Sleep when idle">
          <Toggle
            label="Sleep when idle"
            checked={behavior.sleepWhenIdle}
            onChange={(v) => save({ behavior: { sleepWhenIdle: v } })}
          />
        </Row>
        <Row label="React to the mouse">
          <Toggle
            label="React to the mouse"
            checked={behavior.mouseReactions}
            onChange={(v) => save({ behavior: { mouseReactions: v } })}
          />
        </Row>
        <Row label="Look at the cursor">
          <Toggle
            label="Look at the cursor"
            checked={behavior.cursorTracking}
            onChange={(v) => save({ behavior: { cursorTracking: v } })}
          />
        </Row>
        <Row
          label="Activity"
          hint="How often it acts on its own. Adaptive uses irregular pose chances."
          htmlFor="intensity"
        >
          <Choice
            id="intensity"
            value={behavior.intensity}
            options={INTENSITY_OPTIONS}
            onChange={(intensity) => save({ behavior: { intensity } })}
          />
        </Row>
        <Row
          label="Quiet during fullscreen"
          hint="Hold reminders until the fullscreen window closes"
        >
          <Toggle
            label="Quiet during fullscreen"
            checked={behavior.quietDuringFullscreen}
            onChange={(v) => save({ behavior: { quietDuringFullscreen: v } })}
          />
        </Row>
        <Row
          label="Follow Do Not Disturb"
          hint="Hold reminders while the desktop's Do Not Disturb is on"
        >
          <Toggle
            label="Follow Do Not Disturb"
            checked={behavior.followDoNotDisturb}
            onChange={(v) => save({ behavior: { followDoNotDisturb: v } })}
          />
        </Row>
        <Row label="Quiet during calls" hint="Hold reminders while a program uses the microphone">
          <Toggle
            label="Quiet during calls"
            checked={behavior.quietDuringCalls}
            onChange={(v) => save({ behavior: { quietDuringCalls: v } })}
          />
        </Row>
        {stepOutRows && (
          <>
            <Row
              label="Step off-screen periodically"
              hint="Walk off the screen edge between visits instead of staying visible all the time"
            >
              <Toggle
                label="Step off-screen periodically"
                checked={behavior.stepOutEnabled}
                onChange={(v) => save({ behavior: { stepOutEnabled: v } })}
              />
            </Row>
            {behavior.stepOutEnabled && (
              <Row label="Stay on screen" hint="How long each visit lasts before stepping away">
                <Slider
                  label="Stay on screen"
                  value={behavior.visitMinutes}
                  range={{ min: 1, max: 30, step: 1 }}
                  unit=" min"
                  onCommit={(visitMinutes) => save({ behavior: { visitMinutes } })}
                />
              </Row>
            )}
            <Row
              label="Time off-screen"
              hint={
                behavior.stepOutEnabled
                  ? "How long to stay hidden between visits"
                  : "Duration used when you send it off-screen manually"
              }
            >
              <Slider
                label="Time off-screen"
                value={behavior.awayMinutes}
                range={{ min: 1, max: 120, step: 1 }}
                unit=" min"
                onCommit={(awayMinutes) => save({ behavior: { awayMinutes } })}
              />
            </Row>
            <Row
              label="Quick break"
              hint={`Send Pimblet off-screen for ${behavior.awayMinutes} min (or bring it back)`}
            >
              <Button onClick={stepOut}>Step out / Come back</Button>
            </Row>
          </>
        )}
      </SectionCard>
      <DuoSection />
    </>
  );
}
