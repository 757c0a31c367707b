// What an alarm and its warning hand to the presentation queue.
import type { Announcement } from "../announcement";
import { PresentationPriority } from "../presentation-queue";
import type { Alarm } from "./alarm";
import type { AlarmMoment } from "./alarm-scheduler";

/** Played for alarms and their warnings. */
export const ALARM_ALERT_URL = "/sounds/alert.wav";
/** An undelivered alarm is stale after this long. */
export const ALARM_EXPIRY_MS = 300_000;

/** The label trimmed; a blank label is spoken as "Alarm". */
export function alarmName(alarm: Alarm): string {
  return alarm.label.trim() || "Alarm";
}

/** The warning visit: "Standup in 5 minutes." It is dropped once the alarm itself is due. */
export function alarmWarningAnnouncement(alarm: Alarm): Announcement {
  const name = alarmName(alarm);
  const lead = Math.max(1, alarm.leadMinutes);
  return {
    key: `alarm:${alarm.id}:lead`,
    title: `${name} (in ${lead} min)`,
    message: `${name} in ${lead} minute${lead === 1 ? "" : "s"}.`,
    animation: "wave",
    bubbleSeconds: 8,
    sound: ALARM_ALERT_URL,
    avatarId: alarm.avatarId ?? null,
    entrance: "from-edge",
    expiresAt: alarm.nextTrigger,
    priority: PresentationPriority.ALARM,
  };
}

/** The alarm itself, built at the check time `now`. */
export function alarmRingAnnouncement(alarm: Alarm, now: number): Announcement {
  const name = alarmName(alarm);
  return {
    key: `alarm:${alarm.id}`,
    title: name,
    message: alarm.message.trim() || `${name} — it's time.`,
    animation: alarm.animation?.trim() || "surprised",
    bubbleSeconds: 10,
    sound: ALARM_ALERT_URL,
    avatarId: alarm.avatarId ?? null,
    entrance: "from-edge",
    expiresAt: now + ALARM_EXPIRY_MS,
    priority: PresentationPriority.ALARM,
  };
}

export function alarmMomentAnnouncement(moment: AlarmMoment, now: number): Announcement {
  return moment.kind === "lead"
    ? alarmWarningAnnouncement(moment.alarm)
    : alarmRingAnnouncement(moment.alarm, now);
}
