// The settings page emits this after writing a reminder or alarm; the companion page
// reloads both lists when it hears it. It carries no payload.
export const SCHEDULE_CHANGED_EVENT = "schedule-changed";
