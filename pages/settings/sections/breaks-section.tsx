// The record of breaks: the last seven days as a chart, today in words, and the whole
// record as a CSV file in Downloads.
import { lazy, Suspense, useEffect, useMemo, useState } from "react";
import { DAY_MS } from "../../shared/breaks/break-record";
import { BreakRecordRepository } from "../../shared/db/break-record-repository";
import type { PageLogger } from "../../shared/logger";
import { bytesToBase64 } from "../avatar-flows/picture-file";
import { countByDay, dayInWords, type DayCounts } from "../breaks/break-days";
import { csvFileName, recordsCsv } from "../breaks/break-csv";
import { Button, Row, SectionCard } from "../components/controls";
import { failureText } from "../editors/schedule-list";
import { usePage } from "../shell/page-context";

const DAYS_SHOWN = 7;

// Chart.js is loaded when the section first opens, not with the whole page.
const BreakChart = lazy(async () => ({
  default: (await import("../breaks/break-chart")).BreakChart,
}));

type Loaded =
  { kind: "loading" } | { kind: "failed"; message: string } | { kind: "ready"; days: DayCounts[] };
type Export =
  | { kind: "idle" }
  | { kind: "busy" }
  | { kind: "saved"; path: string }
  | { kind: "failed"; message: string };

export function BreaksSection() {
  const { deps } = usePage();
  const log = useMemo(() => deps.logger("DB"), [deps]);
  const [loaded, setLoaded] = useState<Loaded>({ kind: "loading" });
  const [exported, setExported] = useState<Export>({ kind: "idle" });

  useEffect(() => {
    let closed = false;
    void (async () => {
      try {
        const now = deps.now();
        const repository = await BreakRecordRepository.open(deps.database, log);
        // A day before the first day shown is early enough whatever the clock changes.
        const records = await repository.load(now - (DAYS_SHOWN + 1) * DAY_MS);
        if (!closed) setLoaded({ kind: "ready", days: countByDay(records, now, DAYS_SHOWN) });
      } catch (error) {
        log.error("Could not read the record of breaks", error);
        if (!closed) setLoaded({ kind: "failed", message: failureText(error) });
      }
    })();
    return () => {
      closed = true;
    };
  }, [deps, log]);

  const exportCsv = async () => {
    setExported({ kind: "busy" });
    try {
      const repository = await BreakRecordRepository.open(deps.database, log);
      const csv = recordsCsv(await repository.load());
      const path = await deps.bridge.invoke<string>("save_download", {
        fileName: csvFileName(deps.now()),
        dataBase64: bytesToBase64(new TextEncoder().encode(csv)),
      });
      setExported({ kind: "saved", path });
    } catch (error) {
      log.error("Could not export the record of breaks", error);
      setExported({ kind: "failed", message: `Nothing was exported: ${failureText(error)}` });
    }
  };

  return (
    <SectionCard title="Breaks">
      {loaded.kind === "loading" && <p className="muted">Reading the record…</p>}
      {loaded.kind === "failed" && (
        <p className="field-problem" role="alert">
          The record of breaks could not be read: {loaded.message}
        </p>
      )}
      {loaded.kind === "ready" && <BreakDays days={loaded.days} log={log} />}
      <Row
        label="Export CSV"
        hint="Every break of the last 90 days, into your Downloads folder"
        problem={exported.kind === "failed" ? exported.message : undefined}
        note={exported.kind === "saved" ? `Saved to ${exported.path}` : undefined}
      >
        <Button onClick={() => void exportCsv()} disabled={exported.kind === "busy"}>
          Export CSV
        </Button>
      </Row>
    </SectionCard>
  );
}

function BreakDays({ days, log }: { days: DayCounts[]; log: PageLogger }) {
  const today = dayInWords(days[days.length - 1].counts);
  return (
    <div className="break-days">
      <Suspense fallback={<div className="break-chart" />}>
        <BreakChart days={days} log={log} />
      </Suspense>
      <p className="break-today" role="status">
        {today.taken}
      </p>
      {today.unanswered && <p className="muted break-unanswered">{today.unanswered}</p>}
    </div>
  );
}
