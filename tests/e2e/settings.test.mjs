// The settings window on the real executable: every section, Show companion with the
// tray's mark, a reminder and an alarm made on the page and delivered by the companion,
// and Reset everything. With PIMBLET_SCREENSHOTS=<folder> it also saves a picture of each
// section, light and (in a second run of the app under a dark GTK theme) dark.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  changeDatabase,
  findWindow,
  makeHome,
  sleep,
  startDriver,
  startVersionServer,
  storeSettings,
  userStaysAtComputer,
  waitFor,
  watchBubbles,
  watchDrawing,
  windowGeometry,
} from "./harness.mjs";
import { clickShowEntry, database, pages, showEntry } from "./settings-driver.mjs";

const SECTIONS = [
  ["general", "General", "Choose how Pimblet starts, sounds, and stays visible."],
  ["character", "Character", "Pick who lives on your desktop and how they move."],
  ["display", "Display", "Decide which screen your companion calls home."],
  ["reminders", "Reminders", "Set the gentle nudges your companion brings throughout the day."],
  ["alarms", "Alarms", "Choose exact moments when your companion should come find you."],
  // Its pictures come from breaks.test.mjs, which has a week of breaks to show.
  ["breaks", "Breaks", "See the breaks of the past week, and take the record with you.", false],
  ["behavior", "Behavior", "Shape how often your companion wanders and reacts."],
  ["ai", "AI", "Connect a free, paid, or local AI model for activity-based commentary."],
  ["advanced", "Advanced", "Tune performance, diagnostics, and reset options."],
];
const SHOTS = process.env.PIMBLET_SCREENSHOTS;

/** Settings for the next start, and one daily alarm so the Alarms section shows an editor. */
function prepare(home, settings) {
  return changeDatabase(home, (db) => {
    db.prepare("INSERT INTO settings (key, value) VALUES ('settings', ?)").run(
      JSON.stringify(settings),
    );
    db.prepare(
      `INSERT INTO alarms (id, label, message, enabled, at_minutes, repeat_daily, lead_minutes, avatar_id,
         next_trigger, lead_done, last_triggered, animation, sort_order)
       VALUES ('alarm-standup', 'Standup', '', 1, 570, 1, 5, NULL, ?, 0, NULL, NULL, 0)`,
    ).run(Date.now() + 86_400_000);
  });
}

async function walkSections(ui, theme) {
  for (const [id, label, description, pictured = true] of SECTIONS) {
    await ui.clickButton(label, "Settings sections");
    await waitFor(`the ${label} section`, async () => (await ui.text(".panel-head h1")) === label);
    assert.equal(await ui.text(".panel-head p"), description);
    if (SHOTS && pictured) {
      mkdirSync(SHOTS, { recursive: true });
      await sleep(300); // let the switch and any toast settle
      await ui.screenshot(join(SHOTS, `settings-${id}-${theme}.png`));
    }
  }
}

describe("the settings window", () => {
  let home;
  let driver;
  let ui;
  let db;
  let versions;
  let bubbles;
  let drawn;
  before(async () => {
    home = makeHome();
    versions = await startVersionServer();
    // A larger companion than the default, so the reset shows on it.
    await prepare(home, { character: { scale: 2 } });
    driver = await startDriver(home, [versions.flag], { settings: true });
    bubbles = await watchBubbles(driver);
    drawn = await watchDrawing(driver);
    ui = pages(driver);
    db = database(home);
    await waitFor(
      "the companion at its stored scale",
      async () => {
        const size = (await driver.invoke("window|outer_size")).value;
        return size.width === 256 && size;
      },
      { timeout: 20000 },
    );
    await ui.open();
  });
  after(async () => {
    await driver?.quit();
    await versions.close();
    home.remove();
  });

  test("shows every section in order with its heading and description", async () => {
    const labels = await driver.evaluate(
      "return [...document.querySelectorAll('.section-nav button')].map((b) => b.textContent);",
    );
    assert.deepEqual(
      labels,
      SECTIONS.map(([, label]) => label),
    );
    assert.equal(await driver.evaluate("return document.title;"), "Pimblet Settings");
    assert.equal(
      await driver.evaluate("return matchMedia('(prefers-color-scheme: dark)').matches;"),
      false,
    );
    await walkSections(ui, "light");
  });

  test("Show companion hides and shows the window, and the tray's mark follows both ways", async () => {
    const windowId = await waitFor("the companion window", () => findWindow("Pimblet"));
    const mapped = async () => (await windowGeometry(windowId)).mapped;
    await ui.clickButton("General", "Settings sections");
    assert.equal(await ui.checked("Show companion"), true);
    assert.equal((await showEntry(home.env)).checked, true);

    await ui.click('input[aria-label="Show companion"]');
    await waitFor("the companion unmapped", async () => !(await mapped()));
    // The "Saved" toast, styled: the toast library's styles pass the page's policy.
    const toast = await waitFor("the Saved toast", () =>
      driver.evaluate(`const t = document.querySelector("[data-sonner-toast]");
        return t && { text: t.textContent, position: getComputedStyle(t.closest("[data-sonner-toaster]")).position };`),
    );
    assert.deepEqual(toast, { text: "Saved", position: "fixed" });
    await waitFor("the tray mark cleared", async () => !(await showEntry(home.env)).checked);
    await waitFor(
      "the stored flag",
      () =>
        JSON.parse(db.query("SELECT value FROM settings WHERE key = 'settings'")[0].value).general
          .companionVisible === false,
    );

    await ui.click('input[aria-label="Show companion"]');
    await waitFor("the companion mapped", mapped);
    await waitFor("the tray mark set", async () => (await showEntry(home.env)).checked);

    // The other way round: the tray hides it, and the page's switch follows.
    await clickShowEntry(home.env);
    await waitFor("the companion unmapped by the tray", async () => !(await mapped()));
    await waitFor("the switch off", async () => (await ui.checked("Show companion")) === false);
    await clickShowEntry(home.env);
    await waitFor("the companion mapped by the tray", mapped);
    await waitFor("the switch on", async () => (await ui.checked("Show companion")) === true);
  });

  test("a reminder and an alarm made on the page reach the database and the companion", async () => {
    // The alarm: the next whole minute that is at least 40 s away, without a warning visit.
    const at = new Date(Date.now() + 100_000);
    const hhmm = `${String(at.getHours()).padStart(2, "0")}:${String(at.getMinutes()).padStart(2, "0")}`;
    await ui.clickButton("Alarms", "Settings sections");
    await ui.clickButton("New alarm");
    await ui.type('article[aria-label="New alarm"] input[aria-label="Alarm name"]', "Tea break");
    await ui.type('article[aria-label="New alarm"] input[aria-label="Alarm time"]', hhmm);
    await ui.choose("Tea break warning", "0");
    await ui.clickButton("Save alarm", "New alarm");
    await waitFor(
      "the saved alarm's own editor",
      async () => !(await ui.exists('article[aria-label="New alarm"]')),
    );
    const [alarm] = await waitFor("the stored alarm", () => {
      const rows = db.query("SELECT * FROM alarms WHERE id != 'alarm-standup'");
      return rows.length === 1 && rows;
    });
    assert.equal(alarm.sort_order, 1);
    assert.equal(alarm.label, "Tea break");
    assert.equal(alarm.at_minutes, at.getHours() * 60 + at.getMinutes());
    assert.equal(alarm.lead_minutes, 0);

    // The reminder: made on the page, then set due in a minute in the database (the page's
    // shortest interval is five minutes) and given a new pose, which the companion reloads.
    await ui.clickButton("Reminders", "Settings sections");
    await ui.clickButton("New reminder");
    await ui.type('input[aria-label="Reminder name"]', "Stretch your fingers");
    await ui.type('[aria-label="Reminder message"]', "Wiggle those fingers!");
    await ui.clickButton("Save reminder", "New reminder");
    await waitFor(
      "the saved reminder's own editor",
      async () => !(await ui.exists('article[aria-label="New reminder"]')),
    );
    const [reminder] = await waitFor("the stored reminder", () => {
      const rows = db.query("SELECT * FROM reminders WHERE kind = 'custom'");
      return rows.length === 1 && rows;
    });
    assert.equal(reminder.title, "Stretch your fingers");
    assert.equal(reminder.sort_order, 4);
    const dueAt = Date.now() + 60_000;
    db.change("UPDATE reminders SET next_trigger = ? WHERE id = ?", dueAt, reminder.id);
    await ui.choose("Stretch your fingers pose", "happy");
    await ui.clickButton("Save reminder", "Stretch your fingers");
    await waitFor(
      "the pose stored",
      () =>
        db.query("SELECT animation FROM reminders WHERE id = ?", reminder.id)[0].animation ===
        "happy",
    );
    // The save wrote the pose only: the time set meanwhile stands.
    assert.equal(
      db.query("SELECT next_trigger FROM reminders WHERE id = ?", reminder.id)[0].next_trigger,
      dueAt,
    );

    await ui.companion();
    // Typing through WebDriver is no input to the X server: the user is kept present, or
    // the companion would hold the reminder for their return.
    const present = userStaysAtComputer();
    await waitFor(
      "both bubbles on the companion",
      async () => {
        present();
        const seen = await bubbles.all();
        return (
          seen.some((t) => t.includes("Wiggle those fingers!")) &&
          seen.some((t) => t.includes("Tea break — it's time."))
        );
      },
      { timeout: 200_000, interval: 250 },
    );
    const delivered = db.query("SELECT last_triggered FROM reminders WHERE id = ?", reminder.id)[0]
      .last_triggered;
    assert.ok(
      delivered >= dueAt && delivered < dueAt + 35_000,
      `delivered ${delivered - dueAt} ms after its time`,
    );
    await ui.settings();
  });

  test("Reset everything puts back the defaults in the database and on the companion", async () => {
    await ui.clickButton("Advanced", "Settings sections");
    await ui.click('input[aria-label="Debug mode"]');
    await waitFor("a stored change", () =>
      db
        .query("SELECT value FROM settings WHERE key = 'settings'")[0]
        ?.value.includes('"debugMode":true'),
    );
    // The character as the companion last asked the core to draw it.
    const drawnWidth = async () => (await drawn()).characters?.[0]?.width ?? null;
    await ui.companion();
    await waitFor(
      "the character drawn at its stored scale",
      async () => (await drawnWidth()) === 256,
    );

    await ui.settings();
    await ui.clickButton("Reset…");
    await ui.clickButton("Reset everything");
    await waitFor(
      "no stored settings",
      () => db.query("SELECT COUNT(*) AS n FROM settings")[0].n === 0,
    );
    assert.equal(await ui.checked("Debug mode"), false);
    // The companion follows at once: the character at the default scale.
    await ui.companion();
    await waitFor("the default scale", async () => (await drawnWidth()) === 128);
    await ui.settings();
  });
});

describe("Launch minimized, with a newer release out", () => {
  let home;
  let driver;
  let versions;
  before(async () => {
    home = makeHome();
    versions = await startVersionServer("9.9.9");
    await storeSettings(home, { general: { launchMinimized: true } });
    driver = await startDriver(home, [versions.flag], { settings: true });
  });
  after(async () => {
    await driver?.quit();
    await versions.close();
    home.remove();
  });

  test("starts in the tray, and the tray's entry brings the companion out", async () => {
    const db = database(home);
    const stored = () =>
      JSON.parse(db.query("SELECT value FROM settings WHERE key = 'settings'")[0].value).general;
    await waitFor(
      "the companion hidden",
      async () => (await driver.invoke("window|is_visible")).value === false,
    );
    await waitFor("the tray mark cleared", async () => !(await showEntry(home.env)).checked);
    await waitFor("the stored flag", () => stored().companionVisible === false);
    assert.equal(await findWindow("Pimblet"), null);

    await clickShowEntry(home.env);
    await waitFor("the companion shown", () => findWindow("Pimblet"));
    await waitFor("the stored flag", () => stored().companionVisible === true);
    assert.equal(stored().launchMinimized, true);
  });

  test("the settings page shows the update link", async () => {
    const ui = pages(driver);
    await ui.open();
    await waitFor(
      "the update link",
      async () => (await ui.text(".update-link")) === "Update available!",
    );
  });
});

describe("the settings window under a dark theme", () => {
  let home;
  let driver;
  let versions;
  before(async () => {
    home = makeHome();
    home.env.GTK_THEME = "Adwaita:dark";
    versions = await startVersionServer();
    await prepare(home, {});
    driver = await startDriver(home, [versions.flag], { settings: true });
  });
  after(async () => {
    await driver?.quit();
    await versions.close();
    home.remove();
  });

  test("follows the dark preference", async () => {
    const ui = pages(driver);
    await ui.open();
    assert.equal(
      await driver.evaluate("return matchMedia('(prefers-color-scheme: dark)').matches;"),
      true,
    );
    const background = await driver.evaluate(
      "return getComputedStyle(document.body).backgroundColor;",
    );
    assert.equal(background, "rgb(20, 25, 24)");
    await walkSections(ui, "dark");
  });
});
