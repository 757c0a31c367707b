import type { Display } from "../../shared/displays/display-manager";
import { DISPLAY_MODES } from "../../shared/settings/settings-model";
import { Choice, Row, SectionCard, Toggle, type ChoiceOption } from "../components/controls";
import { useSave, useSettings } from "../shell/page-context";

type Mode = (typeof DISPLAY_MODES)[number];

const MODE_OPTIONS: readonly ChoiceOption<Mode>[] = [
  { value: "follow-me", label: "Follow me" },
  { value: "roam", label: "Roam across all displays" },
  { value: "primary", label: "Primary display" },
  { value: "specific", label: "A specific display" },
];

/** The stored display when it is connected, else the first one; a stored one that is gone stays listed. */
export function displayOptions(displays: readonly Display[], stored: string | null) {
  const options: ChoiceOption<string>[] = displays.map((d) => ({
    value: d.id,
    label: d.isPrimary ? `${d.name} (primary)` : d.name,
  }));
  if (stored !== null && !options.some((o) => o.value === stored)) {
    options.push({ value: stored, label: `${stored} (not connected)` });
  }
  return { options, shown: stored ?? options[0]?.value ?? "" };
}

export function DisplaySection({ displays }: { displays: readonly Display[] }) {
  const { display } = useSettings();
  const save = useSave();
  const { options, shown } = displayOptions(displays, display.specificDisplayId);
  return (
    <SectionCard title="Companion location">
      <Row label="Where it lives" htmlFor="display-mode">
        <Choice
          id="display-mode"
          value={display.mode}
          options={MODE_OPTIONS}
          onChange={(mode) => save({ display: { mode } })}
        />
      </Row>
      {display.mode === "specific" && (
        <Row label="Display" htmlFor="display-specific">
          <Choice
            id="display-specific"
            value={shown}
            options={options}
            onChange={(specificDisplayId) => save({ display: { specificDisplayId } })}
          />
        </Row>
      )}
      <Row label="Allow display switching">
        <Toggle
          label="Allow display switching"
          checked={display.allowMonitorTransitions}
          onChange={(v) => save({ display: { allowMonitorTransitions: v } })}
        />
      </Row>
      <Row label="Show reminders on the active display">
        <Toggle
          label="Show reminders on the active display"
          checked={display.remindersOnActiveMonitor}
          onChange={(v) => save({ display: { remindersOnActiveMonitor: v } })}
        />
      </Row>
      <Row label="Remember last position">
        <Toggle
          label="Remember last position"
          checked={display.rememberPosition}
          onChange={(v) => save({ display: { rememberPosition: v } })}
        />
      </Row>
    </SectionCard>
  );
}
