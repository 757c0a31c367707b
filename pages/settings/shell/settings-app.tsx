// The page shell: "Loading…", then either the error page or the sidebar and the panel
// with the selected section. Every change saves at once; there is no Apply button.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { Toaster } from "sonner";
import type { Alarm } from "../../shared/alarms/alarm";
import type { Reminder } from "../../shared/reminders/reminder";
import { ALARM_DRAFTS } from "../editors/alarm-edits";
import type { SectionDrafts } from "../editors/editor-drafts";
import { REMINDER_DRAFTS } from "../editors/reminder-edits";
import { ScheduleList } from "../editors/schedule-list";
import { SECTIONS, type SectionId } from "../sections";
import { AdvancedSection } from "../sections/advanced-section";
import { AiSection } from "../sections/ai-section";
import { AlarmsSection } from "../sections/alarms-section";
import { BehaviorSection } from "../sections/behavior-section";
import { BreaksSection } from "../sections/breaks-section";
import { CharacterSection } from "../sections/character-section";
import { DisplaySection } from "../sections/display-section";
import { GeneralSection } from "../sections/general-section";
import { RemindersSection } from "../sections/reminders-section";
import { syncAutostartSetting } from "./autostart";
import { loadPage, type LoadedPage } from "./load-page";
import { readNotices, type DatabaseNotice } from "./notices";
import { PageContext } from "./page-context";
import type { SettingsPageDeps } from "./page-deps";
import { Sidebar } from "./sidebar";
import { UPDATE_EVENT, UpdateNotice } from "./update-notice";

type PageState =
  { kind: "loading" } | { kind: "failed"; message: string } | { kind: "ready"; page: LoadedPage };

interface Lists {
  reminders: ScheduleList<Reminder>;
  alarms: ScheduleList<Alarm>;
  reminderDrafts: SectionDrafts<Reminder>;
  alarmDrafts: SectionDrafts<Alarm>;
}

export function SettingsApp({
  deps,
  initialSection = "general",
}: {
  deps: SettingsPageDeps;
  initialSection?: SectionId;
}) {
  const [state, setState] = useState<PageState>({ kind: "loading" });

  useEffect(() => {
    let closed = false;
    let loaded: LoadedPage | null = null;
    const log = deps.logger("APP");
    void (async () => {
      try {
        const page = await loadPage(deps);
        if (closed) {
          await page.store.dispose();
          return;
        }
        loaded = page;
        await syncAutostartSetting(page.store, deps.bridge.invoke, log);
        setState({ kind: "ready", page });
      } catch (error) {
        log.error("Settings failed to load", error);
        setState({
          kind: "failed",
          message: error instanceof Error ? error.message : String(error),
        });
      }
    })();
    return () => {
      closed = true;
      void loaded?.store.dispose();
    };
  }, [deps]);

  if (state.kind === "loading") return <p className="loading">Loading…</p>;
  if (state.kind === "failed") {
    return (
      <main className="error-page" role="alert">
        <h1>Settings unavailable</h1>
        <p>{state.message}</p>
        <p>The companion keeps running with its current settings.</p>
      </main>
    );
  }
  return <LoadedSettings deps={deps} page={state.page} initialSection={initialSection} />;
}

function LoadedSettings({
  deps,
  page,
  initialSection,
}: {
  deps: SettingsPageDeps;
  page: LoadedPage;
  initialSection: SectionId;
}) {
  const [section, setSection] = useState<SectionId>(initialSection);
  const [notices, setNotices] = useState<DatabaseNotice[]>([]);
  const panel = useRef<HTMLElement>(null);
  const context = useMemo(() => ({ deps, store: page.store }), [deps, page.store]);
  const lists = useMemo<Lists>(
    () => ({
      reminders: new ScheduleList(
        page.reminders,
        page.reminderRepository,
        deps.bridge,
        deps.logger("DB"),
      ),
      alarms: new ScheduleList(page.alarms, page.alarmRepository, deps.bridge, deps.logger("DB")),
      reminderDrafts: page.drafts.section(
        "reminders",
        REMINDER_DRAFTS,
        page.reminders.map((r) => r.id),
      ),
      alarmDrafts: page.drafts.section(
        "alarms",
        ALARM_DRAFTS,
        page.alarms.map((a) => a.id),
      ),
    }),
    [deps, page],
  );
  const update = useMemo(() => new UpdateNotice(deps.bridge.invoke, deps.logger("APP")), [deps]);
  const updateAvailable = useSyncExternalStore(update.subscribe, () => update.isAvailable);

  useEffect(() => {
    const log = deps.logger("APP");
    const stops: Array<() => void> = [];
    try {
      stops.push(deps.bridge.listen(UPDATE_EVENT, (payload) => update.receive(payload)));
    } catch (error) {
      log.warn("Could not listen for update status", error);
    }
    try {
      stops.push(deps.bridge.window.onFocusChanged((focused) => focused && void update.check()));
    } catch (error) {
      log.warn("Could not watch settings focus", error);
    }
    void update.check();
    void readNotices(deps.bridge.invoke, log).then(setNotices);
    return () => stops.forEach((stop) => stop());
  }, [deps, update]);

  const openProject = async (forUpdate: boolean) => {
    try {
      await deps.bridge.invoke("open_project_page", { update: forUpdate });
    } catch (error) {
      deps.logger("APP").warn("Could not open the project page", error);
    }
  };

  const select = (id: SectionId) => {
    setSection(id);
    panel.current?.scrollTo?.({ top: 0 });
  };

  const current = SECTIONS.find((s) => s.id === section) ?? SECTIONS[0];
  return (
    <PageContext.Provider value={context}>
      <div className="layout">
        <Sidebar
          selected={section}
          onSelect={select}
          updateAvailable={updateAvailable}
          onOpenProject={openProject}
        />
        <main className="panel" ref={panel}>
          {notices.map((n) => (
            <p key={n.db} className="notice" role="status">
              <strong>{n.db}</strong>: {n.message}
            </p>
          ))}
          <header className="panel-head">
            <h1>{current.label}</h1>
            <p className="muted">{current.description}</p>
          </header>
          {section === "general" && <GeneralSection />}
          {section === "character" && <CharacterSection />}
          {section === "display" && <DisplaySection displays={page.displays} />}
          {/* Kept mounted, so unsaved editors survive a look at another section. */}
          <div hidden={section !== "reminders"}>
            <RemindersSection
              list={lists.reminders}
              drafts={lists.reminderDrafts}
              visible={section === "reminders"}
            />
          </div>
          <div hidden={section !== "alarms"}>
            <AlarmsSection
              list={lists.alarms}
              drafts={lists.alarmDrafts}
              visible={section === "alarms"}
            />
          </div>
          {section === "breaks" && <BreaksSection />}
          {section === "behavior" && <BehaviorSection />}
          {section === "ai" && <AiSection />}
          {section === "advanced" && <AdvancedSection />}
        </main>
      </div>
      <Toaster
        position="bottom-right"
        theme="system"
        richColors
        closeButton={false}
        duration={2000}
      />
    </PageContext.Provider>
  );
}
