// @vitest-environment happy-dom
// The Breaks section against real SQLite: the week's table behind the chart, today in
// words, and the export through the core's save_download.
import { cleanup, configure, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SettingsApp } from "../shell/settings-app";
import { pageRig, type PageRig } from "../testing/page-rig";

vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5000 });
afterEach(cleanup);

const HOUR = 3_600_000;

/** Monday 6 January 2025, 14:00 in Berlin; entries that morning and the Friday before. */
function seededRig(): PageRig {
  const rig = pageRig({ now: Date.UTC(2025, 0, 6, 13, 0) });
  const insert = rig.db.raw.prepare(
    "INSERT INTO break_records (at, kind, item_id, title, outcome) VALUES (?, ?, ?, ?, ?)",
  );
  const today = Date.UTC(2025, 0, 6, 8, 0);
  insert.run(today, "reminder", "water", "Drink water", "done");
  insert.run(today + HOUR, "reminder", "eyes", "Eye break", "natural");
  insert.run(today + 2 * HOUR, "reminder", "water", "Drink water", "snoozed");
  insert.run(today + 3 * HOUR, "alarm", "alarm-1", 'Standup, "daily"', "delivered");
  insert.run(today - 3 * 24 * HOUR, "reminder", "stand", "Stand up", "skipped");
  insert.run(today - 2 * HOUR, "reminder", "stand", "Stand up", "lost");
  return rig;
}

function openBreaks(rig: PageRig) {
  render(<SettingsApp deps={rig.deps} initialSection="breaks" />);
}

describe("the Breaks section", () => {
  it("shows the week per day and today in words, skipping a corrupt row", async () => {
    const rig = seededRig();
    openBreaks(rig);
    expect(
      await screen.findByText("Today: 1 done, 1 natural break, 1 snoozed, 0 skipped"),
    ).toBeTruthy();
    expect(screen.getByText("Also 1 shown without an answer.")).toBeTruthy();
    const rows = within(await screen.findByRole("table", { name: "Breaks per day" }))
      .getAllByRole("row")
      .map((row) => [...row.children].map((cell) => cell.textContent).join(" | "));
    expect(rows).toEqual([
      "Day | Done | Natural break | Snoozed | Skipped",
      "Tue 31 | 0 | 0 | 0 | 0",
      "Wed 1 | 0 | 0 | 0 | 0",
      "Thu 2 | 0 | 0 | 0 | 0",
      "Fri 3 | 0 | 0 | 0 | 1",
      "Sat 4 | 0 | 0 | 0 | 0",
      "Sun 5 | 0 | 0 | 0 | 0",
      "Mon 6 | 1 | 1 | 1 | 0",
    ]);
    expect(rig.log("DB").messages("warn")).toEqual([
      'Skipped break record 6: unknown outcome "lost"',
    ]);
  });

  it("exports the whole record as CSV into Downloads, and says where", async () => {
    const rig = seededRig();
    const saved: Array<Record<string, unknown>> = [];
    rig.commands.set("save_download", (args) => {
      saved.push(args);
      return "/home/me/Downloads/pimblet-breaks-2025-01-06.csv";
    });
    openBreaks(rig);
    fireEvent.click(await screen.findByRole("button", { name: "Export CSV" }));
    expect(
      await screen.findByText("Saved to /home/me/Downloads/pimblet-breaks-2025-01-06.csv"),
    ).toBeTruthy();
    expect(saved).toHaveLength(1);
    expect(saved[0].fileName).toBe("pimblet-breaks-2025-01-06.csv");
    const csv = new TextDecoder().decode(
      Uint8Array.from(atob(String(saved[0].dataBase64)), (c) => c.charCodeAt(0)),
    );
    expect(csv).toBe(
      "at,kind,id,title,outcome\r\n" +
        "2025-01-03T09:00:00+01:00,reminder,stand,Stand up,skipped\r\n" +
        "2025-01-06T09:00:00+01:00,reminder,water,Drink water,done\r\n" +
        "2025-01-06T10:00:00+01:00,reminder,eyes,Eye break,natural\r\n" +
        "2025-01-06T11:00:00+01:00,reminder,water,Drink water,snoozed\r\n" +
        '2025-01-06T12:00:00+01:00,alarm,alarm-1,"Standup, ""daily""",delivered\r\n',
    );
  });

  it("says so when the export fails, and the record stays whole", async () => {
    const rig = seededRig();
    rig.commands.set("save_download", () => {
      throw "Could not save the download: No space left on device";
    });
    openBreaks(rig);
    fireEvent.click(await screen.findByRole("button", { name: "Export CSV" }));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Nothing was exported: Could not save the download: No space left on device",
    );
    expect(rig.db.raw.prepare("SELECT count(*) AS n FROM break_records").get()).toEqual({ n: 6 });
  });
});
