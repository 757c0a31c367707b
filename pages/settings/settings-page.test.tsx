// @vitest-environment happy-dom
// The settings page in a DOM against real SQLite: the logic-heavy parts only.
import {
  cleanup,
  configure,
  fireEvent,
  render,
  screen,
  waitFor,
  within,
} from "@testing-library/react";
import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { toast } from "sonner";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ReminderRepository } from "../shared/db/reminder-repository";
import { AlarmRepository } from "../shared/db/alarm-repository";
import { newAlarm } from "../shared/alarms/alarm-scheduler";
import { newReminder } from "../shared/reminders/reminder";
import { SettingsRepository } from "../shared/db/settings-repository";
import { executorFor, openTestDatabase } from "../shared/testing/sqlite-database";
import { recordingLogger } from "../shared/testing/recording-logger";
import type { SectionId } from "./sections";
import { SettingsApp } from "./shell/settings-app";
import type { AvatarOption } from "./avatar-options";
import { OMBRIN, pageRig, type PageRig } from "./testing/page-rig";

const MIN = 60_000;

// A whole page renders per test on a machine shared with other work: allow it time.
vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  toast.dismiss();
});

async function openPage(rig: PageRig, section: SectionId) {
  render(<SettingsApp deps={rig.deps} initialSection={section} />);
  await screen.findByRole("navigation", { name: "Settings sections" });
  // The page's own effects run after its sections' (subscriptions included); its update
  // check, refused by this core, is the sign that they all have.
  await waitFor(() =>
    expect(rig.log("APP").messages("warn")).toContain("Could not check for updates"),
  );
}

const storedSettings = (rig: PageRig) =>
  JSON.parse(
    (
      rig.db.raw.prepare("SELECT value FROM settings WHERE key = 'settings'").get() as {
        value: string;
      }
    ).value,
  );

const editor = (name: string) => screen.getByRole("article", { name });

async function seedAlarm(rig: PageRig, at: number, label = "Standup") {
  const repo = await AlarmRepository.open(rig.db.source);
  const alarm = { ...newAlarm(rig.now, () => 0.1), id: `alarm-${label}`, label, atMinutes: at };
  await repo.saveEdits({ added: [alarm], order: [alarm.id] });
  return alarm;
}

describe("number fields", () => {
  it.each([
    { typed: "500", stored: 120, shown: "120", note: "Kept within 15 to 120 fps" },
    { typed: "10", stored: 15, shown: "15", note: "Kept within 15 to 120 fps" },
    { typed: "50", stored: 45, shown: "45", note: undefined },
  ])(
    "a typed $typed frames per second is stored as $stored",
    async ({ typed, stored, shown, note }) => {
      const rig = pageRig();
      await openPage(rig, "advanced");
      const field = screen.getByRole("textbox", { name: "Frame rate limit value" });
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.blur(field);
      await waitFor(() => expect(storedSettings(rig).advanced.maxFps).toBe(stored));
      expect((field as HTMLInputElement).value).toBe(shown);
      if (note)
        expect(within(field.closest(".slider") as HTMLElement).getByText(note)).toBeTruthy();
    },
  );

  it("text that is not a number shows a message and saves nothing", async () => {
    const rig = pageRig();
    await openPage(rig, "advanced");
    const field = screen.getByRole("textbox", { name: "Frame rate limit value" });
    for (const text of ["abc", "", "1e3", "0x20", "12 fps"]) {
      fireEvent.change(field, { target: { value: text } });
      fireEvent.blur(field);
      expect(within(field.closest(".slider") as HTMLElement).getByRole("alert").textContent).toBe(
        "Enter a number from 15 to 120 fps",
      );
    }
    expect(rig.db.raw.prepare("SELECT COUNT(*) AS n FROM settings").get()).toEqual({ n: 0 });
  });
});

describe("the alarm time", () => {
  it("takes a time that parses and ignores one that does not, with a message", async () => {
    const rig = pageRig();
    await seedAlarm(rig, 9 * 60 + 30);
    await openPage(rig, "alarms");
    const card = editor("Standup");
    const time = within(card).getByRole("textbox", { name: "Alarm time" });
    const save = within(card).getByRole<HTMLButtonElement>("button", { name: "Save alarm" });
    expect(within(card).getByText("09:30 · once")).toBeTruthy();

    fireEvent.change(time, { target: { value: "7:05" } });
    expect(within(card).getByText("07:05 · once")).toBeTruthy();
    expect(save.disabled).toBe(false);

    for (const bad of ["24:00", "12:60", "7.05", "07:5", "noon"]) {
      fireEvent.change(time, { target: { value: bad } });
      expect(within(card).getByRole("alert").textContent).toBe("Use hours and minutes, like 07:30");
      // The working copy keeps the last good time, and nothing half-typed can be saved.
      expect(within(card).getByText("07:05 · once")).toBeTruthy();
      expect(save.disabled).toBe(true);
    }

    fireEvent.change(time, { target: { value: " 18:45 " } });
    fireEvent.click(save);
    await waitFor(() => expect(rig.emitted.map((e) => e.event)).toContain("schedule-changed"));
    const row = rig.db.raw.prepare("SELECT at_minutes, next_trigger FROM alarms").get() as Record<
      string,
      number
    >;
    expect(row.at_minutes).toBe(18 * 60 + 45);
    expect(new Date(row.next_trigger).getHours()).toBe(18);
  });
});

describe("an editor's working copy", () => {
  it("is dirty after an edit, and Cancel puts back the saved reminder", async () => {
    const rig = pageRig();
    await openPage(rig, "reminders");
    const card = editor("Drink water");
    const save = within(card).getByRole<HTMLButtonElement>("button", { name: "Save reminder" });
    expect(save.disabled).toBe(true);
    expect(within(card).queryByRole("button", { name: "Cancel" })).toBeNull();

    fireEvent.click(within(card).getByRole("switch", { name: "Enable Drink water" }));
    expect(within(card).getByText("Paused")).toBeTruthy();
    expect(within(card).queryByRole("slider")).toBeNull();
    expect(card.className).toContain("editor-dirty");
    expect(save.disabled).toBe(false);

    // Switching back on by hand makes it equal to the saved item again: clean.
    fireEvent.click(within(card).getByRole("switch", { name: "Enable Drink water" }));
    expect(card.className).not.toContain("editor-dirty");

    fireEvent.change(within(card).getByRole("slider", { name: "Drink water interval" }), {
      target: { value: "30" },
    });
    expect(within(card).getByText("Every 30 minutes")).toBeTruthy();
    fireEvent.click(within(card).getByRole("button", { name: "Cancel" }));
    expect(within(card).getByText("Every 45 minutes")).toBeTruthy();
    expect(card.className).not.toContain("editor-dirty");
    expect(save.disabled).toBe(true);
    expect(rig.emitted.filter((e) => e.event === "schedule-changed")).toEqual([]);
  });

  it("minutes away that count as done: whole minutes 0 to 240 are saved, anything else is refused", async () => {
    const rig = pageRig();
    await openPage(rig, "reminders");
    const card = editor("Stand up");
    const field = within(card).getByRole<HTMLInputElement>("textbox", {
      name: "Stand up minutes away that count as done",
    });
    expect(field.value).toBe("5");
    const save = within(card).getByRole<HTMLButtonElement>("button", { name: "Save reminder" });
    const stored = () =>
      rig.db.raw
        .prepare("SELECT natural_break_minutes AS m FROM reminders WHERE id = 'stand'")
        .get();

    for (const typed of ["2.5", "241", "-1", "", "ten"]) {
      fireEvent.change(field, { target: { value: typed } });
      expect(within(card).getByRole("alert").textContent).toBe("Enter whole minutes from 0 to 240");
      expect(save.disabled).toBe(true);
    }
    fireEvent.change(field, { target: { value: " 0 " } });
    expect(within(card).queryByRole("alert")).toBeNull();
    fireEvent.click(save);
    await waitFor(() => expect(stored()).toEqual({ m: 0 }));
    fireEvent.change(field, { target: { value: "240" } });
    fireEvent.click(save);
    await waitFor(() => expect(stored()).toEqual({ m: 240 }));
  });

  it("a new reminder needs a name and a short enough message before it can be saved", async () => {
    const rig = pageRig();
    await openPage(rig, "reminders");
    fireEvent.click(screen.getByRole("button", { name: "New reminder" }));
    const card = editor("New reminder");
    const save = within(card).getByRole<HTMLButtonElement>("button", { name: "Save reminder" });
    expect(save.disabled).toBe(false);

    fireEvent.change(within(card).getByRole("textbox", { name: "Reminder name" }), {
      target: { value: "   " },
    });
    expect(within(card).getByText("Give the reminder a name")).toBeTruthy();
    expect(save.disabled).toBe(true);
    fireEvent.change(within(card).getByRole("textbox", { name: "Reminder name" }), {
      target: { value: "Tea" },
    });
    fireEvent.change(within(card).getByRole("textbox", { name: "Reminder message" }), {
      target: { value: "x".repeat(500) },
    });
    expect(within(card).getByText("Keep it to 280 characters (now 500)")).toBeTruthy();
    expect(save.disabled).toBe(true);
    fireEvent.change(within(card).getByRole("textbox", { name: "Reminder message" }), {
      target: { value: "Kettle on." },
    });
    fireEvent.click(save);

    await screen.findByRole("article", { name: "Tea" });
    await waitFor(() => expect(screen.queryByRole("article", { name: "New reminder" })).toBeNull());
    const rows = rig.db.raw
      .prepare("SELECT id, title, message, sort_order FROM reminders ORDER BY sort_order")
      .all();
    expect(rows.at(-1)).toMatchObject({ title: "Tea", message: "Kettle on.", sort_order: 4 });
  });
});

describe("saving against the companion's schedule writes", () => {
  it("keeps the schedule the companion moved on, and announces the change", async () => {
    const rig = pageRig();
    await openPage(rig, "reminders");
    // The companion delivers "water" after the page loaded and stores its next time.
    const companion = await ReminderRepository.open(rig.db.source, recordingLogger());
    const [water] = await companion.loadOrSeed(rig.now);
    const moved = { ...water, lastTriggered: rig.now + 45 * MIN, nextTrigger: rig.now + 90 * MIN };
    await companion.saveSchedules([moved]);

    const card = editor("Drink water");
    // The avatar's own poses join the choices once the avatar list is read.
    await within(card).findByRole("option", { name: "Sit (Custom)" });
    fireEvent.change(within(card).getByRole("combobox", { name: "Drink water pose" }), {
      target: { value: "sit" },
    });
    fireEvent.click(within(card).getByRole("button", { name: "Save reminder" }));
    await waitFor(() => expect(rig.emitted.map((e) => e.event)).toEqual(["schedule-changed"]));

    const row = rig.db.raw.prepare("SELECT * FROM reminders WHERE id = 'water'").get();
    expect(row).toMatchObject({
      animation: "sit",
      last_triggered: moved.lastTriggered,
      next_trigger: moved.nextTrigger,
      sort_order: 0,
    });
    expect(card.className).not.toContain("editor-dirty");
  });

  it("a deleted alarm is gone at once and stays gone when the companion stores what it held", async () => {
    const rig = pageRig();
    const standup = await seedAlarm(rig, 570, "Standup");
    await openPage(rig, "alarms");
    fireEvent.click(within(editor("Standup")).getByRole("button", { name: "Delete" }));
    expect(screen.queryByRole("article", { name: "Standup" })).toBeNull();
    await waitFor(() => expect(rig.emitted.map((e) => e.event)).toEqual(["schedule-changed"]));

    const companion = await AlarmRepository.open(rig.db.source);
    await companion.saveSchedules([{ ...standup, leadDone: true }]);
    expect(await companion.loadAll()).toEqual([]);
  });
});

describe("a database that refuses writes", () => {
  it("shows why, keeps the working copy and writes nothing", async () => {
    const dir = mkdtempSync(join(tmpdir(), "pimblet-settings-"));
    const file = join(dir, "companion.db");
    try {
      // A database that was set up normally, then opened read-only.
      const setup = openTestDatabase();
      await (
        await ReminderRepository.open(setup.source, recordingLogger())
      ).loadOrSeed(Date.UTC(2025, 0, 6, 13, 0));
      await setup.raw.backup(file);
      setup.close();
      const readOnly = new Database(file, { readonly: true });
      const rig = pageRig({ executor: executorFor(readOnly) });
      await openPage(rig, "reminders");

      fireEvent.click(screen.getByRole("button", { name: "New reminder" }));
      const card = editor("New reminder");
      fireEvent.change(within(card).getByRole("textbox", { name: "Reminder name" }), {
        target: { value: "Tea" },
      });
      fireEvent.click(within(card).getByRole("button", { name: "Save reminder" }));

      expect((await within(card).findByRole("alert")).textContent).toMatch(
        /^The reminder was not saved: .*readonly database.*Your changes are still here\.$/,
      );
      expect(
        within(card).getByRole<HTMLInputElement>("textbox", { name: "Reminder name" }).value,
      ).toBe("Tea");
      expect(card.className).toContain("editor-dirty");
      expect(rig.emitted).toEqual([]);
      expect(readOnly.prepare("SELECT COUNT(*) AS n FROM reminders").get()).toEqual({ n: 4 });

      // A settings change is applied on the page but, unwritten, shows no "Saved".
      fireEvent.click(screen.getByRole("button", { name: "General" }));
      const toastsBefore = toast.getHistory().length;
      fireEvent.click(screen.getByRole("switch", { name: "Sound" }));
      await waitFor(() =>
        expect(rig.log("DB").messages("error")).toContain("Failed to save settings"),
      );
      expect(screen.getByRole<HTMLInputElement>("switch", { name: "Sound" }).checked).toBe(false);
      expect(toast.getHistory().length).toBe(toastsBefore);
      readOnly.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("the page shell", () => {
  it("two quick changes show one Saved toast, refreshed", async () => {
    const rig = pageRig();
    await openPage(rig, "general");
    fireEvent.click(screen.getByRole("switch", { name: "Sound" }));
    fireEvent.click(screen.getByRole("switch", { name: "Launch minimized" }));
    await waitFor(() =>
      expect(storedSettings(rig).general).toMatchObject({
        soundEnabled: false,
        launchMinimized: true,
      }),
    );
    await waitFor(() => expect(screen.getAllByText("Saved")).toHaveLength(1));
  });

  it("shows the databases the core could not use above the section, and nothing without them", async () => {
    const rig = pageRig();
    rig.commands.set("sql|notices", () => [
      { db: "companion.db", message: "It was made by a newer Pimblet; left unchanged." },
    ]);
    await openPage(rig, "general");
    expect((await screen.findByRole("status")).textContent).toBe(
      "companion.db: It was made by a newer Pimblet; left unchanged.",
    );

    cleanup();
    const older = pageRig(); // a core without the command
    await openPage(older, "general");
    await waitFor(() =>
      expect(older.log("APP").messages("debug")).toEqual(["No database notices"]),
    );
    expect(screen.queryByRole("status")).toBeNull();
    await waitFor(() =>
      expect(older.log("APP").messages("warn")).toEqual(["Could not check for updates"]),
    );
  });

  it("puts the update link after the project link", async () => {
    const rig = pageRig();
    await openPage(rig, "general");
    rig.deliver("app:update-available", true);
    const links = await waitFor(() => {
      const found = [...document.querySelectorAll(".sidebar-links a")];
      expect(found).toHaveLength(2);
      return found;
    });
    expect(links.map((a) => a.textContent)).toEqual(["Pimblet project page", "Update available!"]);
  });

  it("arrow keys move between the sections", async () => {
    const rig = pageRig();
    await openPage(rig, "general");
    const nav = screen.getByRole("navigation", { name: "Settings sections" });
    fireEvent.keyDown(within(nav).getByRole("button", { name: "General" }), { key: "ArrowUp" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Advanced");
    expect(document.activeElement?.textContent).toBe("Advanced");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("General");
  });

  it("hides the step-out rows while the companion only comes out to remind", async () => {
    const rig = pageRig();
    await openPage(rig, "behavior");
    expect(screen.getByRole("button", { name: "Step out / Come back" })).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "Moving about" }), {
      target: { value: "reminders-only" },
    });
    expect(
      screen.getByText(
        "Stays hidden, peeks around a screen edge, steps into that corner with a reminder, then runs away.",
      ),
    ).toBeTruthy();
    for (const gone of ["Step off-screen periodically", "Time off-screen", "Quick break"]) {
      expect(screen.queryByText(gone)).toBeNull();
    }
    // Only one avatar is installed: no partner to invite.
    expect(screen.getByText("Install or import another avatar to use Duo Mode")).toBeTruthy();
    expect(
      screen.getByRole<HTMLButtonElement>("button", { name: "Invite partner now" }).disabled,
    ).toBe(true);
  });
});

describe("loading", () => {
  it("turns Start with computer off when the autostart entry was removed outside", async () => {
    const rig = pageRig();
    const repo = await SettingsRepository.open(rig.db.source, recordingLogger());
    await repo.writeValue("settings", JSON.stringify({ general: { startWithComputer: true } }));
    await openPage(rig, "general");
    const toggle = screen.getByRole<HTMLInputElement>("switch", { name: "Start with computer" });
    expect(toggle.checked).toBe(false);
    expect(storedSettings(rig).general.startWithComputer).toBe(false);
  });

  it("shows the error page when the database cannot be opened", async () => {
    const rig = pageRig();
    const deps = { ...rig.deps, database: () => Promise.reject("unable to open database file") };
    render(<SettingsApp deps={deps} />);
    expect(await screen.findByText("Settings unavailable")).toBeTruthy();
    expect(screen.getByText("unable to open database file")).toBeTruthy();
    expect(screen.getByText("The companion keeps running with its current settings.")).toBeTruthy();
    expect(rig.log("APP").messages("error")).toEqual(["Settings failed to load"]);
  });
});

describe("reminder timing", () => {
  it("keeps working hours that can be kept and refuses the rest with the reason", async () => {
    const rig = pageRig();
    await openPage(rig, "reminders");
    expect(screen.queryByRole("group", { name: "Working days" })).toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: "Only during working hours" }));
    await waitFor(() => expect(storedSettings(rig).reminders.workingHoursOnly).toBe(true));
    const days = screen.getByRole("group", { name: "Working days" });
    const pressed = () =>
      within(days)
        .getAllByRole("button")
        .filter((b) => b.getAttribute("aria-pressed") === "true")
        .map((b) => b.getAttribute("aria-label"));
    expect(pressed()).toEqual(["Monday", "Tuesday", "Wednesday", "Thursday", "Friday"]);

    const from = screen.getByRole("textbox", { name: "Working hours start" });
    const to = screen.getByRole("textbox", { name: "Working hours end" });
    fireEvent.change(from, { target: { value: "8:30" } });
    await waitFor(() => expect(storedSettings(rig).reminders.workStart).toBe(8 * 60 + 30));

    const refusals: Array<[HTMLElement, string, string]> = [
      [
        to,
        "07:00",
        "Working hours must end after they start: 08:30 to 07:00 does not. Overnight hours are not supported.",
      ],
      [to, "25:00", "Use hours and minutes, like 09:00"],
    ];
    for (const [field, value, message] of refusals) {
      fireEvent.change(field, { target: { value } });
      expect(screen.getByRole("alert").textContent).toBe(message);
    }
    fireEvent.change(to, { target: { value: "17:00" } });
    await waitFor(() => expect(storedSettings(rig).reminders.workEnd).toBe(17 * 60));
    expect(screen.queryByRole("alert")).toBeNull();

    // Taking away every day would silence reminders for good.
    fireEvent.click(within(days).getByRole("button", { name: "Saturday" }));
    for (const day of ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday"]) {
      fireEvent.click(within(days).getByRole("button", { name: day }));
    }
    await waitFor(() => expect(storedSettings(rig).reminders.workDays).toEqual([6]));
    fireEvent.click(within(days).getByRole("button", { name: "Saturday" }));
    expect(screen.getByRole("alert").textContent).toBe("Choose at least one working day.");
    expect(storedSettings(rig).reminders).toMatchObject({
      workDays: [6],
      workStart: 8 * 60 + 30,
      workEnd: 17 * 60,
    });

    fireEvent.change(screen.getByRole("combobox", { name: "Snooze for" }), {
      target: { value: "15" },
    });
    await waitFor(() => expect(storedSettings(rig).reminders.snoozeMinutes).toBe(15));
  });
});

describe("the avatar choices of reminders and alarms", () => {
  const CAT: AvatarOption = { id: "user:my-cat", name: "My Cat", slots: ["idle", "sit"] };
  const avatarNames = (label: string) =>
    within(screen.getByRole("combobox", { name: label }))
      .getAllByRole("option")
      .map((option) => option.textContent);

  it("are read again when the avatar revision moves on, while the section stays open", async () => {
    const rig = pageRig();
    let listed: AvatarOption[] = [OMBRIN];
    await openPage({ ...rig, deps: { ...rig.deps, listAvatars: async () => listed } }, "reminders");
    await waitFor(() =>
      expect(avatarNames("Drink water avatar")).toEqual(["Whoever is on screen", "Pimblet Ombrin"]),
    );
    listed = [OMBRIN, CAT];
    // Another window made an avatar and raised the revision.
    rig.deliver("companion://settings-changed", { character: { avatarRevision: 1 } });
    await waitFor(() =>
      expect(avatarNames("Drink water avatar")).toEqual([
        "Whoever is on screen",
        "Pimblet Ombrin",
        "My Cat",
      ]),
    );
  });

  it("log a failed reading under APP and leave the list empty", async () => {
    const rig = pageRig();
    const listAvatars = () => Promise.reject(new Error("catalogue gone"));
    await openPage({ ...rig, deps: { ...rig.deps, listAvatars } }, "reminders");
    await waitFor(() =>
      expect(rig.log("APP").messages("warn")).toContain(
        "Could not list avatars for the reminder picker",
      ),
    );
    expect(rig.log("CHARACTER").messages("warn")).toEqual([]);
    expect(avatarNames("Drink water avatar")).toEqual(["Whoever is on screen"]);
  });
});

describe("unsaved editor changes", () => {
  const draftsRow = (rig: PageRig) =>
    rig.db.raw.prepare("SELECT value FROM settings WHERE key = 'editorDrafts'").get() as
      { value: string } | undefined;

  it("are there again, still unsaved, when the window is opened after being closed", async () => {
    const rig = pageRig();
    await seedAlarm(rig, 9 * 60 + 30, "Standup");
    await openPage(rig, "reminders");
    fireEvent.change(
      within(editor("Drink water")).getByRole("slider", { name: "Drink water interval" }),
      { target: { value: "30" } },
    );
    fireEvent.click(screen.getByRole("button", { name: "New reminder" }));
    fireEvent.change(
      within(editor("New reminder")).getByRole("textbox", { name: "Reminder name" }),
      { target: { value: "Tea" } },
    );
    fireEvent.click(screen.getByRole("button", { name: "Alarms" }));
    const standup = editor("Standup");
    fireEvent.change(within(standup).getByRole("textbox", { name: "Alarm name" }), {
      target: { value: "Standup meeting" },
    });
    fireEvent.change(
      within(editor("Standup meeting")).getByRole("textbox", { name: "Alarm time" }),
      {
        target: { value: "18:45" },
      },
    );
    await waitFor(() => expect(draftsRow(rig)?.value).toContain("Standup meeting"));
    await waitFor(() => expect(draftsRow(rig)?.value).toContain("1125"));
    // The window closes (the page just ends) and opens again a day later, after the
    // companion has moved the water reminder on.
    cleanup();
    rig.now += 24 * 60 * MIN;
    const companion = await ReminderRepository.open(rig.db.source, recordingLogger());
    const water = (await companion.loadOrSeed(rig.now)).find((r) => r.id === "water")!;
    await companion.saveSchedules([{ ...water, nextTrigger: rig.now + 5 * MIN }]);
    expect(
      rig.db.raw.prepare("SELECT interval_minutes FROM reminders WHERE id = 'water'").get(),
    ).toEqual({ interval_minutes: 45 });
    await openPage(rig, "reminders");

    const card = editor("Drink water");
    expect(card.className).toContain("editor-dirty");
    expect(within(card).getByText("Every 30 minutes")).toBeTruthy();
    expect(
      within(editor("New reminder")).getByRole<HTMLInputElement>("textbox", {
        name: "Reminder name",
      }).value,
    ).toBe("Tea");
    fireEvent.click(screen.getByRole("button", { name: "Alarms" }));
    const meeting = editor("Standup meeting");
    expect(meeting.className).toContain("editor-dirty");
    expect(
      within(meeting).getByRole<HTMLInputElement>("textbox", { name: "Alarm time" }).value,
    ).toBe("18:45");

    // Saved, the time and the new interval count from now, not from when they were typed.
    fireEvent.click(within(meeting).getByRole("button", { name: "Save alarm" }));
    const alarm = await waitFor(() => {
      const row = rig.db.raw
        .prepare("SELECT label, at_minutes, next_trigger FROM alarms")
        .get() as {
        label: string;
        at_minutes: number;
        next_trigger: number;
      };
      expect(row.label).toBe("Standup meeting");
      return row;
    });
    expect(alarm.at_minutes).toBe(18 * 60 + 45);
    expect(alarm.next_trigger).toBeGreaterThan(rig.now);
    expect(alarm.next_trigger - rig.now).toBeLessThanOrEqual(24 * 60 * MIN);
    fireEvent.click(screen.getByRole("button", { name: "Reminders" }));
    fireEvent.click(within(card).getByRole("button", { name: "Save reminder" }));
    await waitFor(() => expect(card.className).not.toContain("editor-dirty"));
    expect(
      rig.db.raw
        .prepare("SELECT interval_minutes, next_trigger FROM reminders WHERE id = 'water'")
        .get(),
    ).toEqual({ interval_minutes: 30, next_trigger: rig.now + 30 * MIN });

    // Only the new reminder is still unsaved; cancelled, nothing is left to come back.
    fireEvent.click(within(editor("New reminder")).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(draftsRow(rig)).toBeUndefined());
    cleanup();
    await openPage(rig, "reminders");
    expect(screen.queryByRole("article", { name: "New reminder" })).toBeNull();
    expect(editor("Drink water").className).not.toContain("editor-dirty");
  });

  it("are put back as far as they can be read; the rest is left out", async () => {
    const rig = pageRig();
    const repo = await SettingsRepository.open(rig.db.source, recordingLogger());
    await repo.writeValue(
      "editorDrafts",
      JSON.stringify({
        reminders: {
          water: { changes: { intervalMinutes: "lots", title: 7, enabled: false } },
          eyes: "not a draft",
        },
        alarms: 5,
      }),
    );
    await openPage(rig, "reminders");
    const water = editor("Drink water");
    expect(within(water).getByText("Paused")).toBeTruthy();
    expect(water.className).toContain("editor-dirty");
    fireEvent.click(within(water).getByRole("switch", { name: "Enable Drink water" }));
    expect(within(water).getByText("Every 45 minutes")).toBeTruthy();
    expect(water.className).not.toContain("editor-dirty");
  });
});

describe("deleting", () => {
  const undo = async () => fireEvent.click(await screen.findByRole("button", { name: "Undo" }));

  it("a reminder or an alarm can be undone: it comes back in its place, as it was", async () => {
    const rig = pageRig();
    const reminders = await ReminderRepository.open(rig.db.source, recordingLogger());
    const seeded = await reminders.loadOrSeed(rig.now);
    const tea = { ...newReminder(rig.now, () => 0.3), title: "Tea", message: "Kettle on." };
    const walk = { ...newReminder(rig.now, () => 0.6), title: "Walk", message: "Outside." };
    await reminders.save(tea, seeded.length);
    await reminders.save(walk, seeded.length + 1);
    const alarms = ["Standup", "Lunch"].map((label, i) => ({
      ...newAlarm(rig.now, () => 0.1),
      id: `alarm-${label}`,
      label,
      atMinutes: 570 + 30 * i,
    }));
    await (
      await AlarmRepository.open(rig.db.source)
    ).saveEdits({
      added: alarms,
      order: alarms.map((a) => a.id),
    });
    const rows = (table: string) =>
      rig.db.raw.prepare(`SELECT * FROM ${table} ORDER BY sort_order`).all();
    const before = { reminders: rows("reminders"), alarms: rows("alarms") };
    await openPage(rig, "reminders");

    fireEvent.click(within(editor("Tea")).getByRole("button", { name: "Delete" }));
    expect(screen.queryByRole("article", { name: "Tea" })).toBeNull();
    expect(await screen.findByText('Deleted reminder "Tea"')).toBeTruthy();
    await waitFor(() => expect(rows("reminders")).toHaveLength(before.reminders.length - 1));
    await undo();
    await waitFor(() => expect(rows("reminders")).toEqual(before.reminders));
    const titles = screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"));
    expect(titles.slice(-2)).toEqual(["Tea", "Walk"]);

    fireEvent.click(screen.getByRole("button", { name: "Alarms" }));
    fireEvent.click(within(editor("Standup")).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText('Deleted alarm "Standup"')).toBeTruthy();
    await undo();
    await waitFor(() => expect(rows("alarms")).toEqual(before.alarms));
    expect(screen.getAllByRole("article").map((a) => a.getAttribute("aria-label"))).toEqual([
      "Standup",
      "Lunch",
    ]);
    // Each delete and each undo told the companion to reload.
    expect(rig.emitted.filter((e) => e.event === "schedule-changed")).toHaveLength(4);
  });

  it("a pose rule or an excluded app can be undone: it comes back in its place", async () => {
    const rig = pageRig();
    const rule = (id: string, match: string) => ({
      id,
      match,
      matchType: "category",
      appId: null,
      action: "pose",
      trigger: "opened-now",
      pose: "happy",
      enabled: true,
    });
    const ai = {
      poseRules: [rule("rule_a", "coding"), rule("rule_b", "music")],
      excludedApps: ["app:/usr/bin/firefox", "app:/usr/bin/gimp", "bank"],
    };
    const repo = await SettingsRepository.open(rig.db.source, recordingLogger());
    await repo.writeValue("settings", JSON.stringify({ ai }));
    await openPage(rig, "ai");

    fireEvent.click(screen.getAllByRole("button", { name: "Remove" })[0]);
    await waitFor(() => expect(storedSettings(rig).ai.poseRules).toEqual([ai.poseRules[1]]));
    expect(await screen.findByText("Deleted a pose rule")).toBeTruthy();
    await undo();
    await waitFor(() => expect(storedSettings(rig).ai.poseRules).toEqual(ai.poseRules));

    fireEvent.click(screen.getByRole("button", { name: "Remove firefox from exclusions" }));
    await waitFor(() =>
      expect(storedSettings(rig).ai.excludedApps).toEqual(["app:/usr/bin/gimp", "bank"]),
    );
    expect(await screen.findByText('Removed "firefox" from exclusions')).toBeTruthy();
    await undo();
    await waitFor(() => expect(storedSettings(rig).ai.excludedApps).toEqual(ai.excludedApps));
  });
});
