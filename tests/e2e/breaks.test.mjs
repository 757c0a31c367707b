// The Breaks section of the settings window on the real executable: a week of seeded
// entries drawn as stacked bars on the page's canvas (under its Content-Security-Policy),
// today in words, and the CSV export read back from the Downloads folder. Light, then
// dark. With PIMBLET_SCREENSHOTS=<folder> it saves a picture of the section in each.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  changeDatabase,
  makeHome,
  sleep,
  startDriver,
  startVersionServer,
  waitFor,
} from "./harness.mjs";
import { database, pages } from "./settings-driver.mjs";

const SHOTS = process.env.PIMBLET_SCREENSHOTS;
const OUTCOMES = ["done", "natural", "snoozed", "skipped"];

/** Per day, oldest first: how many of each charted outcome, then one shown without an answer. */
const WEEK = [
  [2, 1, 1, 0],
  [3, 0, 1, 1],
  [1, 2, 0, 0],
  [4, 1, 2, 1],
  [0, 0, 1, 2],
  [2, 2, 0, 0],
  [3, 1, 1, 0],
];

/** Entries on each of the last seven local days, from 09:00 on, a few minutes apart. */
function seed(db) {
  const insert = db.prepare(
    "INSERT INTO break_records (at, kind, item_id, title, outcome) VALUES (?, ?, ?, ?, ?)",
  );
  const today = new Date();
  WEEK.forEach((counts, i) => {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - (6 - i), 9);
    let at = day.getTime();
    counts.forEach((n, o) => {
      for (let k = 0; k < n; k++, at += 7 * 60_000) {
        insert.run(at, "reminder", "water", "Drink water", OUTCOMES[o]);
      }
    });
    insert.run(at, "alarm", "alarm-standup", 'Standup, "daily"', "delivered");
  });
  // Past the 90 days kept: the companion forgets it when it starts.
  insert.run(Date.now() - 100 * 86_400_000, "reminder", "water", "Drink water", "done");
}

/** RFC 4180 fields, quotes and line breaks inside quotes included. */
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') ((field += '"'), i++);
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") (row.push(field), (field = ""));
    else if (c === "\r" && text[i + 1] === "\n") {
      (row.push(field), rows.push(row), (row = []), (field = ""), i++);
    } else field += c;
  }
  assert.equal(field + row.join(""), "", "the file ends with CRLF");
  return rows;
}

/**
 * Pixels of the chart's canvas in each outcome's colour, as the page's style sheet names
 * it: read back from the canvas the chart drew on.
 */
const CHART_PIXELS = `
  const canvas = document.querySelector(".break-chart canvas");
  const style = getComputedStyle(document.documentElement);
  const rgb = (css) => {
    const probe = document.createElement("canvas").getContext("2d");
    probe.fillStyle = css;
    probe.fillRect(0, 0, 1, 1);
    return [...probe.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  };
  const colours = args[0].map((o) => rgb(style.getPropertyValue("--break-" + o).trim()));
  const { width, height } = canvas;
  const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
  const counts = colours.map(() => 0);
  for (let p = 0; p < data.length; p += 4) {
    const at = colours.findIndex((c) => c[0] === data[p] && c[1] === data[p + 1] && c[2] === data[p + 2]);
    if (at >= 0 && data[p + 3] === 255) counts[at]++;
  }
  return { width, height, counts, colours };
`;

function breaksSection(theme) {
  let home;
  let versions;
  let driver;
  let ui;
  before(async () => {
    home = makeHome();
    if (theme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    // The Downloads folder the core saves into, as the desktop's user-dirs file names it.
    mkdirSync(join(home.base, "config"), { recursive: true });
    writeFileSync(
      join(home.base, "config", "user-dirs.dirs"),
      `XDG_DOWNLOAD_DIR="${join(home.base, "Downloads")}"\n`,
    );
    await changeDatabase(home, seed);
    versions = await startVersionServer();
    driver = await startDriver(home, [versions.flag], { settings: true });
    ui = pages(driver);
    await ui.open();
    await ui.clickButton("Breaks", "Settings sections");
  });
  after(async () => {
    await driver?.quit();
    await versions?.close();
    home.remove();
  });

  test(`draws the week as stacked bars and says today in words (${theme})`, async () => {
    assert.equal(
      await waitFor("today's words", () => ui.text(".break-today")),
      "Today: 3 done, 1 natural break, 1 snoozed, 0 skipped",
    );
    assert.equal(await ui.text(".break-unanswered"), "Also 1 shown without an answer.");
    const drawn = await waitFor("the chart's bars", async () => {
      const pixels = await driver.evaluate(CHART_PIXELS, OUTCOMES);
      return pixels.counts.every((n) => n > 0) && pixels;
    });
    // Bars are as tall as their counts: the outcome with the most entries has the most paint.
    const totals = OUTCOMES.map((_, o) => WEEK.reduce((sum, day) => sum + day[o], 0));
    const most = (list) => list.indexOf(Math.max(...list));
    assert.equal(most(drawn.counts), most(totals), JSON.stringify({ drawn, totals }));
    assert.equal(
      await driver.evaluate("return matchMedia('(prefers-color-scheme: dark)').matches;"),
      theme === "dark",
    );
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      await waitFor("the toasts to go", async () => !(await ui.exists("[data-sonner-toast]")));
      await sleep(300); // let the switch settle
      await ui.screenshot(join(SHOTS, `settings-breaks-${theme}.png`));
    }
  });

  if (theme === "light") {
    test("exports the whole record as CSV that reads back with the stored rows", async () => {
      const db = database(home);
      // The companion forgets the entry past the days kept when it starts.
      const kept = WEEK.flat().reduce((a, b) => a + b, 0) + WEEK.length;
      const stored = await waitFor("the record pruned", () => {
        const rows = db.query(
          "SELECT at, kind, item_id, title, outcome FROM break_records ORDER BY at, id",
        );
        return rows.length === kept && rows;
      });

      await ui.clickButton("Export CSV");
      const downloads = join(home.base, "Downloads");
      const note = await waitFor("the export's outcome", async () => {
        const text = (await ui.text(".field-note")) ?? (await ui.text(".field-problem"));
        return text?.length > 0 && text;
      });
      const [file] = readdirSync(downloads);
      assert.equal(note, `Saved to ${join(downloads, file)}`);
      assert.match(file, /^pimblet-breaks-\d{4}-\d{2}-\d{2}\.csv$/);

      const [header, ...rows] = parseCsv(readFileSync(join(downloads, file), "utf8"));
      assert.deepEqual(header, ["at", "kind", "id", "title", "outcome"]);
      for (const [at] of rows) assert.match(at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
      assert.deepEqual(
        rows.map(([at, kind, id, title, outcome]) => ({
          at: Date.parse(at),
          kind,
          item_id: id,
          title,
          outcome,
        })),
        stored,
      );
    });
  }
}

describe("the Breaks section", () => breaksSection("light"));
describe("the Breaks section under a dark theme", () => breaksSection("dark"));
