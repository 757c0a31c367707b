import { Row, SectionCard, Toggle } from "../components/controls";
import { changeAutostart } from "../shell/autostart";
import { showSaved, usePage, useSave, useSettings } from "../shell/page-context";

export function GeneralSection() {
  const { general } = useSettings();
  const save = useSave();
  const { deps, store } = usePage();
  const log = deps.logger("APP");

  const setAutostart = async (on: boolean) => {
    if (await changeAutostart(store, deps.bridge.invoke, log, on)) showSaved();
  };

  return (
    <SectionCard title="General">
      <Row label="Start with computer" hint="Launch the companion after you log in">
        <Toggle
          label="Start with computer"
          checked={general.startWithComputer}
          onChange={setAutostart}
        />
      </Row>
      <Row label="Launch minimized" hint="Start in the tray without showing the companion">
        <Toggle
          label="Launch minimized"
          checked={general.launchMinimized}
          onChange={(v) => save({ general: { launchMinimized: v } })}
        />
      </Row>
      <Row label="Sound">
        <Toggle
          label="Sound"
          checked={general.soundEnabled}
          onChange={(v) => save({ general: { soundEnabled: v } })}
        />
      </Row>
      <Row label="Show companion" hint="Hide it without quitting">
        <Toggle
          label="Show companion"
          checked={general.companionVisible}
          onChange={(v) => save({ general: { companionVisible: v } })}
        />
      </Row>
    </SectionCard>
  );
}
