// Helpers for driving the settings page through WebDriver, and for reading the tray
// menu the way an indicator host does (over the session bus).
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";

import Database from "better-sqlite3";

import { findWindow, waitFor } from "./harness.mjs";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/**
 * The settings page of a driver started with `{ settings: true }`: WebDriver's browsing
 * context is the settings window, which the app opens when the session starts.
 */
export function pages(driver) {
  let settings = null;
  const api = {
    async open() {
      await driver.invoke("open_settings");
      const handles = await waitFor("the settings page", async () => {
        const h = await driver.request("GET", "/window/handles");
        return h.length >= 1 && h;
      });
      settings = handles[handles.length - 1];
      await api.settings();
      await waitFor("the settings page", async () =>
        (await driver.request("GET", "/url")).endsWith("settings.html"),
      );
      await waitFor(
        "the loaded sections",
        () => api.exists('nav[aria-label="Settings sections"]'),
        { timeout: 20000 },
      );
    },
    async settings() {
      driver.useSettings();
      await driver.request("POST", "/window", { handle: settings });
    },
    /** Later `evaluate` and `invoke` calls reach the companion's script. */
    async companion() {
      driver.useCompanion();
    },
    async find(selector, using = "css selector") {
      const found = await driver.request("POST", "/element", { using, value: selector });
      return found[ELEMENT];
    },
    exists: (selector) =>
      driver.evaluate("return document.querySelector(args[0]) !== null;", selector),
    /** A "Saved" toast may cover a button at the bottom right for a moment: wait it out. */
    async click(selector, using) {
      const id = await api.find(selector, using);
      await waitFor(
        `a click on ${selector}`,
        async () => {
          try {
            await driver.request("POST", `/element/${id}/click`, {});
            return true;
          } catch (error) {
            if (!String(error.message).startsWith("element click intercepted")) throw error;
            return false;
          }
        },
        { timeout: 8000, interval: 250 },
      );
    },
    /** Clicks the button whose text is exactly `text`, inside `scope` (a CSS selector) if given. */
    clickButton: (text, scope = "") =>
      api.click(
        `${scope ? `//*[@aria-label=${JSON.stringify(scope)}]` : ""}//button[normalize-space()=${JSON.stringify(text)}]`,
        "xpath",
      ),
    async type(selector, text) {
      const id = await api.find(selector);
      await driver.request("POST", `/element/${id}/clear`, {});
      await driver.request("POST", `/element/${id}/value`, { text });
    },
    /** Picks an option of the drop-down with this accessible label, as a change by the user does. */
    async choose(label, value) {
      const picked = await driver.evaluate(
        `const select = document.querySelector('select[aria-label="' + args[0] + '"]');
         if (!select || ![...select.options].some((o) => o.value === args[1])) return false;
         select.value = args[1];
         select.dispatchEvent(new Event("change", { bubbles: true }));
         return true;`,
        label,
        value,
      );
      if (!picked) throw new Error(`no option ${value} in the drop-down ${label}`);
    },
    checked: (label) =>
      driver.evaluate(
        'return document.querySelector(`input[aria-label="${args[0]}"]`)?.checked ?? null;',
        label,
      ),
    text: (selector) =>
      driver.evaluate("return document.querySelector(args[0])?.textContent ?? null;", selector),
    /** The settings window as the X server shows it, saved as a PNG. */
    async screenshot(file, env) {
      const id = await waitFor("the settings window", () => findWindow("Pimblet Settings", env));
      await run("import", ["-window", id, file], { env });
    },
  };
  return api;
}

export function database(home) {
  const file = join(home.configDir, "companion.db");
  return {
    query(sql, ...params) {
      const db = new Database(file, { readonly: true });
      try {
        return db.prepare(sql).all(...params);
      } finally {
        db.close();
      }
    },
    change(sql, ...params) {
      const db = new Database(file);
      try {
        return db.prepare(sql).run(...params);
      } finally {
        db.close();
      }
    },
  };
}

// --- the tray menu, as exported for indicator hosts ------------------------------------

const MENU_PATH = "/org/ayatana/NotificationItem/companion_tray/Menu";

async function gdbus(env, ...args) {
  const { stdout } = await run("gdbus", ["call", "--session", ...args], { env });
  return stdout;
}

async function appOnBus(env) {
  const out = await gdbus(
    env,
    "--dest",
    "org.freedesktop.DBus",
    "--object-path",
    "/org/freedesktop/DBus",
    "--method",
    "org.freedesktop.DBus.GetNameOwner",
    "com.pimblet.app",
  );
  return /'(:[\d.]+)'/.exec(out)[1];
}

/** A tray entry by its label: its id in the exported menu and whether it is checked. */
export async function trayEntry(env, label) {
  const owner = await appOnBus(env);
  const layout = await gdbus(
    env,
    "--dest",
    owner,
    "--object-path",
    MENU_PATH,
    "--method",
    "com.canonical.dbusmenu.GetLayout",
    "0",
    "1",
    "[]",
  );
  const entry = new RegExp(`<\\((\\d+), \\{([^}]*'label': <'${label}'>[^}]*)\\}`).exec(layout);
  if (!entry) throw new Error(`no ${label} entry in ${layout}`);
  const state = /'toggle-state': <(\d)>/.exec(entry[2]);
  return { owner, id: Number(entry[1]), checked: state?.[1] === "1" };
}

/** Chooses a tray entry as a host would when the user clicks it. */
export async function clickTrayEntry(env, label) {
  const { owner, id } = await trayEntry(env, label);
  await gdbus(
    env,
    "--dest",
    owner,
    "--object-path",
    MENU_PATH,
    "--method",
    "com.canonical.dbusmenu.Event",
    String(id),
    "clicked",
    "<int32 0>",
    "0",
  );
}

/** The "Show Pimblet" entry. */
export const showEntry = (env) => trayEntry(env, "Show Pimblet");

/** Chooses "Show Pimblet". */
export const clickShowEntry = (env) => clickTrayEntry(env, "Show Pimblet");
