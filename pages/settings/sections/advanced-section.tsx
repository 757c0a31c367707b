import { useState } from "react";
import { Button, Row, SectionCard, Toggle } from "../components/controls";
import { Slider } from "../components/slider";
import { failureText } from "../editors/schedule-list";
import { showSaved, usePage, useSave, useSettings } from "../shell/page-context";

export function AdvancedSection() {
  const { advanced } = useSettings();
  const save = useSave();
  const { store, deps } = usePage();
  const [confirming, setConfirming] = useState(false);
  const [problem, setProblem] = useState<string | undefined>();

  const reset = async () => {
    setConfirming(false);
    try {
      await store.resetToDefaults();
      setProblem(undefined);
      showSaved();
    } catch (error) {
      deps.logger("APP").error("Could not reset the settings", error);
      setProblem(`Nothing was reset: ${failureText(error)}`);
    }
  };

  return (
    <SectionCard title="Advanced">
      <Row label="Debug mode" hint="Draw the hitbox and log verbosely">
        <Toggle
          label="Debug mode"
          checked={advanced.debugMode}
          onChange={(v) => save({ advanced: { debugMode: v } })}
        />
      </Row>
      <Row label="Frame rate limit" hint="Lower uses less battery">
        <Slider
          label="Frame rate limit"
          value={advanced.maxFps}
          range={{ min: 15, max: 120, step: 15 }}
          unit=" fps"
          onCommit={(maxFps) => save({ advanced: { maxFps } })}
        />
      </Row>
      <Row label="Reset settings" hint="Put everything back to its default" problem={problem}>
        {confirming ? (
          <span className="button-group">
            <Button tone="danger" onClick={reset}>
              Reset everything
            </Button>
            <Button onClick={() => setConfirming(false)}>Cancel</Button>
          </span>
        ) : (
          <Button onClick={() => setConfirming(true)}>Reset…</Button>
        )}
      </Row>
    </SectionCard>
  );
}
