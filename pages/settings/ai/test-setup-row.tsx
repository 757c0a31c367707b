// "Test setup": ask the service directly, or have the companion show a live comment.
import type { AiSettings, BehaviorSettings } from "../../shared/settings/settings-model";
import { Button, Row } from "../components/controls";
import type { PageBridge } from "../shell/page-deps";
import { messageOf, testConnection } from "./ai-commands";
import { askCompanion } from "./companion-test";
import { connectionLine, failed, pending, type StatusLine } from "./status-line";

export const REMINDERS_ONLY_REFUSAL =
  'Switch "Moving about" away from "Only when reminding me" to preview AI comments.';

export function TestSetupRow({
  bridge,
  ai,
  roamMode,
  status,
  onStatus,
}: {
  bridge: PageBridge;
  ai: AiSettings;
  roamMode: BehaviorSettings["roamMode"];
  status: StatusLine;
  onStatus: (line: StatusLine) => void;
}) {
  const busy = status.tone === "pending";

  const checkConnection = async () => {
    onStatus(pending("Checking provider…"));
    try {
      onStatus(connectionLine(await testConnection(bridge.invoke, ai)));
    } catch (error) {
      onStatus(failed(messageOf(error)));
    }
  };

  const testOnCompanion = async () => {
    if (roamMode === "reminders-only") {
      onStatus(failed(REMINDERS_ONLY_REFUSAL));
      return;
    }
    onStatus(pending("Asking your companion for a live reaction…"));
    onStatus(await askCompanion(bridge));
  };

  return (
    <Row label="Test setup" hint="Verify your provider or preview a bubble on screen">
      <span className="button-group">
        <Button disabled={busy} onClick={checkConnection}>
          Test connection
        </Button>
        <Button tone="primary" disabled={busy} onClick={testOnCompanion}>
          Test on companion
        </Button>
      </span>
      {status.tone !== "idle" && (
        <span className={`ai-status ai-status-${status.tone}`} role="status">
          {status.text}
        </span>
      )}
    </Row>
  );
}
