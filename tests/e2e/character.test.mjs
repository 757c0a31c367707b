// The Character section on the real executable: an avatar made from still pictures is
// stored by the core and worn by the companion at once; a pose-pack sheet is cut by the
// slicer in the page and installed. With PIMBLET_SCREENSHOTS=<folder> it also saves the
// still-picture and pose-pack flows, light and (in a second run under a dark theme) dark.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  makeHome,
  sleep,
  startDriver,
  startVersionServer,
  waitFor,
  watchDrawing,
} from "./harness.mjs";
import { database, pages } from "./settings-driver.mjs";

const SHOTS = process.env.PIMBLET_SCREENSHOTS;

/** A PNG of `width` × `height` with a disc of `rgb` in each of `columns` × `rows` cells. */
function discs(width, height, columns, rows, rgb, ground = [0, 0, 0, 0]) {
  const png = new PNG({ width, height });
  const cw = width / columns;
  const ch = height / rows;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const cx = (Math.floor(x / cw) + 0.5) * cw;
      const cy = (Math.floor(y / ch) + 0.55) * ch;
      const inside = ((x - cx) / (0.3 * cw)) ** 2 + ((y - cy) / (0.35 * ch)) ** 2 < 1;
      png.data.set(inside ? [...rgb, 255] : ground, (y * width + x) * 4);
    }
  }
  return PNG.sync.write(png);
}

async function openCharacter(ui) {
  await ui.open();
  await ui.clickButton("Character", "Settings sections");
  await waitFor("the avatar grid", () => ui.exists('ul[aria-label="Avatars"] button'));
}

/** Hands a file to the file input with this accessible name, as the chooser would. */
async function chooseFile(ui, driver, label, path) {
  const id = await ui.find(`input[type="file"][aria-label="${label}"]`);
  await driver.request("POST", `/element/${id}/value`, { text: path });
}

async function shoot(ui, driver, selector, name) {
  if (!SHOTS) return;
  mkdirSync(SHOTS, { recursive: true });
  await driver.evaluate(
    "document.querySelector(args[0]).scrollIntoView({ block: 'start' }); return true;",
    selector,
  );
  // A "Saved" toast would cover part of the flow.
  await waitFor("the toasts to go", async () => !(await ui.exists("[data-sonner-toast]")), {
    timeout: 10000,
  });
  await sleep(400);
  await ui.screenshot(join(SHOTS, name));
}

function flows(theme) {
  let home;
  let versions;
  let driver;
  let ui;
  let files;
  before(async () => {
    home = makeHome();
    if (theme === "dark") home.env.GTK_THEME = "Adwaita:dark";
    // The Downloads folder the core saves into, as the desktop's user-dirs file names it.
    mkdirSync(join(home.base, "config"), { recursive: true });
    writeFileSync(
      join(home.base, "config", "user-dirs.dirs"),
      `XDG_DOWNLOAD_DIR="${join(home.base, "Downloads")}"\n`,
    );
    files = join(home.base, "pictures");
    mkdirSync(files, { recursive: true });
    writeFileSync(join(files, "me.png"), discs(96, 96, 1, 1, [230, 30, 200]));
    writeFileSync(join(files, "asleep.png"), discs(96, 96, 1, 1, [40, 60, 200]));
    writeFileSync(join(files, "notes.txt"), "not a picture");
    writeFileSync(join(files, "empty.png"), "");
    // A pose-pack sheet: 8 × 4 figures on flat chroma green, as an image model returns it.
    writeFileSync(
      join(files, "sheet.png"),
      discs(1024, 512, 8, 4, [240, 170, 60], [0x00, 0xb1, 0x40, 255]),
    );
    versions = await startVersionServer();
    driver = await startDriver(home, [versions.flag], { settings: true });
    ui = pages(driver);
  });
  after(async () => {
    await driver?.quit();
    await versions.close();
    home.remove();
  });
  return {
    get: () => ({ home, driver, ui, files }),
  };
}

describe("the Character section", () => {
  const run = flows("light");

  test("an avatar made from still pictures is stored and worn by the companion at once", async () => {
    const { home, driver, ui, files } = run.get();
    const drawn = await watchDrawing(driver);
    const frame = async () => (await drawn()).characters?.at(-1)?.frame ?? null;
    await waitFor("ombrin on screen", async () =>
      (await frame())?.startsWith("pimblet://localhost/characters/ombrin/"),
    );
    await openCharacter(ui);
    await ui.clickButton("Add still pictures…");
    await ui.type('input[aria-label="Name"]', "My Cat!");

    // Bad files are refused with their messages and nothing is stored.
    await chooseFile(ui, driver, "Normal picture", join(files, "notes.txt"));
    await waitFor(
      "the type message",
      async () =>
        (await ui.text(".avatar-flow .flow-error")) ===
        '"notes.txt" is not a PNG, GIF, WebP or JPEG.',
    );
    await chooseFile(ui, driver, "Normal picture", join(files, "empty.png"));
    await waitFor(
      "the empty message",
      async () => (await ui.text(".avatar-flow .flow-error")) === '"empty.png" is empty.',
    );
    await ui.clickButton("Save avatar");
    await waitFor(
      "the Normal message",
      async () =>
        (await ui.text(".avatar-flow .flow-error")) ===
        'A "Normal" image is required — it is what stands on the desktop.',
    );
    const avatars = join(home.appData, "avatars");
    assert.deepEqual(existsSync(avatars) ? readdirSync(avatars) : [], []);

    await chooseFile(ui, driver, "Normal picture", join(files, "me.png"));
    await chooseFile(ui, driver, "Asleep picture", join(files, "asleep.png"));
    await waitFor(
      "both pictures chosen",
      async () =>
        (await driver.evaluate("return document.querySelectorAll('.still-file').length;")) === 2,
    );
    await shoot(ui, driver, ".avatar-flow", "settings-stills-flow-light.png");
    await ui.clickButton("Save avatar");

    const folder = join(home.appData, "avatars", "my-cat");
    await waitFor("the avatar on disk", () => existsSync(join(folder, "character.json")));
    assert.deepEqual(readFileSync(join(folder, "idle.png")), readFileSync(join(files, "me.png")));
    assert.deepEqual(
      readFileSync(join(folder, "sleep.png")),
      readFileSync(join(files, "asleep.png")),
    );
    const db = database(home);
    const stored = await waitFor("the new avatar chosen", () => {
      const row = db.query("SELECT value FROM settings WHERE key = 'settings'")[0];
      const character = row && JSON.parse(row.value).character;
      return character?.characterId === "user:my-cat" && character;
    });
    assert.equal(stored.avatarRevision, 1);
    await waitFor("the new avatar in the grid, chosen", async () =>
      driver.evaluate(
        `return [...document.querySelectorAll('ul[aria-label="Avatars"] button[aria-pressed="true"]')]
           .some((b) => b.textContent.includes("Yours · 12 poses") && b.textContent.includes("My Cat!"));`,
      ),
    );

    // The companion puts it on without a restart.
    await ui.companion();
    await waitFor(
      "the companion wearing my-cat",
      async () =>
        /^asset:\/\/localhost\/.*\/avatars\/my-cat\/idle\.png\?v=\d+$/.test(await frame()),
      { timeout: 20000 },
    );
    await ui.settings();
  });

  test("a pose-pack sheet is cut in the page and installed for the chosen avatar", async (t) => {
    const { home, driver, ui, files } = run.get();
    await ui.clickButton("Add custom poses…");
    await waitFor(
      "the pose-pack flow",
      async () => (await ui.text(".avatar-flow .flow-title")) === "Custom Poses for My Cat!",
    );

    // The prompt goes to the clipboard, or, where the page cannot reach it, is shown.
    await ui.clickButton("Copy prompt");
    const copy = await waitFor("the copy's outcome", async () => {
      const copied = await driver.evaluate(
        "return [...document.querySelectorAll('.avatar-flow button')].some((b) => b.textContent === 'Copied prompt');",
      );
      return copied ? "copied" : await ui.text(".avatar-flow .flow-error");
    });
    t.diagnostic(`clipboard: ${copy}`);
    if (copy !== "copied") {
      assert.equal(copy, "Could not reach clipboard — the prompt is shown below to copy manually.");
      assert.match(
        await ui.text('textarea[aria-label="Prompt"]'),
        /attached reference image \("My Cat!"\)/,
      );
    }
    // The reference picture is the avatar's thumbnail, saved twice without replacing.
    const downloads = join(home.base, "Downloads");
    const outcome = async () =>
      (await ui.text(".avatar-flow .flow-status")) ?? (await ui.text(".avatar-flow .flow-error"));
    await ui.clickButton("Download reference image");
    assert.equal(
      await waitFor("the download's outcome", outcome, { timeout: 40000 }),
      `Saved to ${join(downloads, "my-cat!-reference.png")}`,
    );
    await ui.clickButton("Download reference image");
    await waitFor("the second copy", async () =>
      (await ui.text(".avatar-flow .flow-status"))?.endsWith("my-cat!-reference (2).png"),
    );
    assert.deepEqual(readdirSync(downloads).sort(), [
      "my-cat!-reference (2).png",
      "my-cat!-reference.png",
    ]);
    assert.deepEqual(
      readFileSync(join(downloads, "my-cat!-reference.png")),
      readFileSync(join(files, "me.png")),
    );
    await chooseFile(ui, driver, "Sprite sheet image", join(files, "sheet.png"));
    await waitFor(
      "eight previews",
      async () =>
        (await driver.evaluate("return document.querySelectorAll('.pose-card img').length;")) === 8,
      { timeout: 30000 },
    );
    await shoot(ui, driver, ".pose-preview", "settings-pose-pack-flow-light.png");
    await ui.clickButton("Install 8 poses");
    const pack = join(home.appData, "avatars", "my-cat", "poses", "everyday");
    await waitFor("the pack on disk", () => existsSync(join(pack, "sit-01.png")));
    const manifest = JSON.parse(
      readFileSync(join(home.appData, "avatars", "my-cat", "character.json"), "utf8"),
    );
    assert.deepEqual(manifest.animations.sit.frames, [
      "poses/everyday/sit-01.png",
      "poses/everyday/sit-02.png",
      "poses/everyday/sit-03.png",
      "poses/everyday/sit-04.png",
    ]);
    await waitFor("the revision bumped again", () => {
      const row = database(home).query("SELECT value FROM settings WHERE key = 'settings'")[0];
      return JSON.parse(row.value).character.avatarRevision === 2;
    });
    await waitFor("20 poses in the grid", async () =>
      driver.evaluate(
        `return [...document.querySelectorAll('ul[aria-label="Avatars"] button')]
           .some((b) => b.textContent.includes("Yours · 20 poses"));`,
      ),
    );
  });
});

// Only for the gallery: the two flows under a dark theme.
describe("the Character flows under a dark theme", { skip: !SHOTS }, () => {
  const run = flows("dark");

  test("are drawn in the dark palette", async () => {
    const { driver, ui, files } = run.get();
    await openCharacter(ui);
    assert.equal(
      await driver.evaluate("return matchMedia('(prefers-color-scheme: dark)').matches;"),
      true,
    );
    await ui.clickButton("Add still pictures…");
    await ui.type('input[aria-label="Name"]', "My Cat!");
    await chooseFile(ui, driver, "Normal picture", join(files, "me.png"));
    await chooseFile(ui, driver, "Asleep picture", join(files, "asleep.png"));
    await waitFor(
      "both pictures chosen",
      async () =>
        (await driver.evaluate("return document.querySelectorAll('.still-file').length;")) === 2,
    );
    await shoot(ui, driver, ".avatar-flow", "settings-stills-flow-dark.png");
    await ui.clickButton("Cancel");
    await ui.clickButton("Add custom poses…");
    await chooseFile(ui, driver, "Sprite sheet image", join(files, "sheet.png"));
    await waitFor(
      "eight previews",
      async () =>
        (await driver.evaluate("return document.querySelectorAll('.pose-card img').length;")) === 8,
      { timeout: 30000 },
    );
    await shoot(ui, driver, ".pose-preview", "settings-pose-pack-flow-dark.png");
  });
});
