// What reminders, alarms and AI comments hand to the presentation queue: everything
// the character needs to perform one request.

export type Entrance = "in-place" | "from-edge";

export interface Announcement {
  /** Identity in the queue: "reminder:<id>", "alarm:<id>", "alarm:<id>:lead" or "ai:comment". */
  readonly key: string;
  /** Name used in log lines. */
  readonly title: string;
  /** Text of the speech bubble. */
  readonly message: string;
  /** Animation started when the performance begins. */
  readonly animation: string;
  /** Animation started a third of the way through the bubble time. */
  readonly followUpAnimation?: string;
  /** How long the bubble stays, in seconds. */
  readonly bubbleSeconds: number;
  /** URL of the sound played when the performance begins; absent means silence. */
  readonly sound?: string;
  /** Avatar that should deliver it; null means whoever is on screen. */
  readonly avatarId: string | null;
  /** "in-place" for reminders and AI comments, "from-edge" for alarms and warnings. */
  readonly entrance: Entrance;
  /** Milliseconds since the epoch after which an undelivered announcement is dropped. */
  readonly expiresAt: number;
  /** A presentation priority: AI_COMMENT 25, REMINDER 30 or ALARM 40. */
  readonly priority: number;
}
