// The photo flow on the real executable: a sheet chosen in the settings window is sliced
// in the page's worker, named and saved, and the companion puts the new avatar on. Bad
// files show their message and leave nothing behind. With PIMBLET_SCREENSHOTS=<folder> it
// saves the flow in light and dark.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { makeHome, sleep, startDriver, waitFor, watchDrawing } from "./harness.mjs";
import { pages } from "./settings-driver.mjs";
import { sheetPng } from "./sheet-png.mjs";

const SHOTS = process.env.PIMBLET_SCREENSHOTS;
const RESULT =
  "32 of 32 poses found, 512×512 each, background removed. Check the walk row lines up before saving.";

/** Puts a file into the flow's chooser as a user's choice does. */
async function chooseFile(driver, ui, path) {
  const input = await ui.find('input[type="file"]');
  await driver.request("POST", `/element/${input}/value`, { text: path });
}

const flowText = (driver, selector) =>
  driver.evaluate("return document.querySelector(args[0])?.textContent ?? null;", selector);

async function openFlow(driver, ui) {
  await ui.open();
  await ui.clickButton("Character", "Settings sections");
  // The picker's buttons move down once the avatar list arrives: click after that.
  await waitFor("the avatar grid", () => ui.exists('ul[aria-label="Avatars"] button'));
  await ui.clickButton("Make one from a photo…");
  await waitFor("the photo flow", () => ui.exists(".flow"));
}

async function sliceSheet(driver, ui, path) {
  await chooseFile(driver, ui, path);
  await waitFor(
    "the sliced sheet",
    async () => (await flowText(driver, ".flow-result")) === RESULT,
    {
      timeout: 30000,
    },
  );
}

describe("making an avatar from a photo", () => {
  let home;
  let driver;
  let ui;
  let drawn;
  let files;
  before(async () => {
    home = makeHome();
    files = join(home.base, "sheets");
    mkdirSync(files, { recursive: true });
    writeFileSync(join(files, "sheet.png"), sheetPng());
    writeFileSync(join(files, "small.png"), sheetPng(60, 20, 1, 1));
    writeFileSync(join(files, "notes.txt"), "not a picture");
    writeFileSync(join(files, "empty.png"), "");
    writeFileSync(join(files, "broken.png"), "\x89PNG\r\n\x1a\nthis is no image");
    const whole = sheetPng();
    writeFileSync(join(files, "cut.png"), whole.subarray(0, whole.length >> 1));
    writeFileSync(join(files, "huge.png"), Buffer.alloc(8 * 1024 * 1024 + 1));
    driver = await startDriver(home, [], { settings: true });
    ui = pages(driver);
    drawn = await watchDrawing(driver);
    await openFlow(driver, ui);
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("bad files each show their message and the window stays usable", async () => {
    const cases = [
      ["notes.txt", '"notes.txt" is not a PNG, GIF, WebP or JPEG.'],
      ["empty.png", '"empty.png" is empty.'],
      ["huge.png", '"huge.png" is larger than 8 MB.'],
      ["small.png", "That image is only 60×20, which is too small to cut into 8×4 poses."],
      ["broken.png", "That file could not be read as an image. "],
      [
        "cut.png",
        '"cut.png" could not be read: the file stops part-way through the picture, so it is damaged or was not fully downloaded.',
      ],
    ];
    for (const [name, message] of cases) {
      await chooseFile(driver, ui, join(files, name));
      const shown = await waitFor(`the message for ${name}`, async () => {
        const text = await flowText(driver, ".flow-error");
        return text?.startsWith(message) && text;
      });
      assert.ok(shown.startsWith(message), shown);
    }
    await ui.clickButton("Save avatar");
    await waitFor(
      "the name message",
      async () => (await flowText(driver, ".flow-error")) === "Give your avatar a name.",
    );
    const avatars = join(home.appData, "avatars");
    assert.ok(!existsSync(avatars) || readdirSync(avatars).length === 0, "nothing saved");
  });

  test("each flow's file chooser shows where the keyboard focus is", async () => {
    // Shift+Tab from the button after a flow's last chooser puts the keyboard focus on
    // that chooser's input, which is hidden: its button must show the focus ring.
    const focusRing = () =>
      driver.evaluate(`
        const flow = document.querySelector(".avatar-picker section");
        const inputs = flow.querySelectorAll('input[type="file"]');
        const input = inputs[inputs.length - 1];
        const after = [...flow.querySelectorAll("button")].find(
          (b) => input.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING,
        );
        after.id = "after-chooser";
        // Keys sent to a button that a click has just focused do not move the focus.
        document.activeElement.blur();
        const button = document.querySelector('label[for="' + input.id + '"]');
        return { before: getComputedStyle(button).outlineStyle };
      `);
    const focusedRing = () =>
      driver.evaluate(`
        const input = document.activeElement;
        const button = document.querySelector('label[for="' + input.id + '"]');
        return { type: input.type, ring: button && getComputedStyle(button).outlineStyle };
      `);
    const flows = [
      ["Make one from a photo…", null],
      ["Add still pictures…", "Add your own avatar"],
      ["Add custom poses…", "Custom Poses for Pimblet Ombrin"],
    ];
    for (const [opener, name] of flows) {
      if (name) {
        await ui.clickButton(opener);
        await waitFor(`the flow "${name}"`, () => ui.exists(`section[aria-label="${name}"]`));
      }
      assert.deepEqual(await focusRing(), { before: "none" }, opener);
      const after = await ui.find("#after-chooser");
      await driver.request("POST", `/element/${after}/value`, { text: "\uE008\uE004\uE000" });
      const focused = await waitFor(`the focus on the chooser of ${opener}`, async () => {
        const seen = await focusedRing();
        return seen.type === "file" && seen;
      });
      assert.deepEqual(focused, { type: "file", ring: "solid" }, opener);
      await ui.clickButton("Cancel");
    }
    await ui.clickButton("Make one from a photo…");
    await waitFor("the photo flow", () => ui.exists(".flow"));
  });

  test("a sheet is sliced in the page, saved, and worn by the companion", async () => {
    await sliceSheet(driver, ui, join(files, "sheet.png"));
    const previews = await driver.evaluate(
      "return [...document.querySelectorAll('.cell-preview img')].map((img) => img.naturalWidth);",
    );
    assert.deepEqual(previews, Array(32).fill(512));
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      await driver.evaluate(
        "document.querySelector('.flow-result').scrollIntoView(); return true;",
      );
      await sleep(300);
      await ui.screenshot(join(SHOTS, "settings-photo-flow-light.png"));
    }
    await ui.type('input[placeholder="Ma"]', "Sheet Person");
    await ui.clickButton("Save avatar");
    await waitFor("the flow to close", async () => !(await ui.exists(".flow")), { timeout: 30000 });
    const folder = join(home.appData, "avatars", "sheet-person");
    assert.ok(existsSync(join(folder, "character.json")));
    assert.equal(readdirSync(folder).filter((f) => f.endsWith(".png")).length, 32);

    await ui.companion();
    const frame = await waitFor(
      "the companion in the new avatar",
      async () => {
        const src = (await drawn()).characters?.at(-1)?.frame;
        return typeof src === "string" && src.includes("/avatars/sheet-person/") && src;
      },
      { timeout: 30000 },
    );
    assert.match(
      frame,
      /^asset:\/\/localhost\/.+\/avatars\/sheet-person\/[a-z]+(-\d\d)?\.png\?v=\d+$/,
    );
  });
});

describe("the photo flow under a dark theme", () => {
  let home;
  let driver;
  before(async () => {
    home = makeHome();
    home.env.GTK_THEME = "Adwaita:dark";
    driver = await startDriver(home, [], { settings: true });
  });
  after(async () => {
    await driver?.quit();
    home.remove();
  });

  test("slices a sheet and shows it in dark colours", async () => {
    const ui = pages(driver);
    const dir = join(home.base, "sheets");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, "sheet.png"), sheetPng());
    await openFlow(driver, ui);
    await sliceSheet(driver, ui, join(dir, "sheet.png"));
    assert.equal(
      await driver.evaluate("return matchMedia('(prefers-color-scheme: dark)').matches;"),
      true,
    );
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      await driver.evaluate(
        "document.querySelector('.flow-result').scrollIntoView(); return true;",
      );
      await sleep(300);
      await ui.screenshot(join(SHOTS, "settings-photo-flow-dark.png"));
    }
  });
});
