// The nine sections of the settings page, in sidebar order, with the line shown under
// each heading.

export const SECTIONS = [
  {
    id: "general",
    label: "General",
    description: "Choose how Pimblet starts, sounds, and stays visible.",
  },
  {
    id: "character",
    label: "Character",
    description: "Pick who lives on your desktop and how they move.",
  },
  {
    id: "display",
    label: "Display",
    description: "Decide which screen your companion calls home.",
  },
  {
    id: "reminders",
    label: "Reminders",
    description: "Set the gentle nudges your companion brings throughout the day.",
  },
  {
    id: "alarms",
    label: "Alarms",
    description: "Choose exact moments when your companion should come find you.",
  },
  {
    id: "breaks",
    label: "Breaks",
    description: "See the breaks of the past week, and take the record with you.",
  },
  {
    id: "behavior",
    label: "Behavior",
    description: "Shape how often your companion wanders and reacts.",
  },
  {
    id: "ai",
    label: "AI",
    description: "Connect a free, paid, or local AI model for activity-based commentary.",
  },
  {
    id: "advanced",
    label: "Advanced",
    description: "Tune performance, diagnostics, and reset options.",
  },
] as const;

export type SectionId = (typeof SECTIONS)[number]["id"];
