// How long the user has stayed with one kind of work. A short visit elsewhere neither
// grows nor breaks the streak; a longer one starts a new streak there.

/** Seconds another category may hold the front before the streak moves to it. */
export const CATEGORY_GRACE_SECONDS = 30;

export class CommentaryStreak {
  category: string | null = null;
  app: string | null = null;
  title: string | null = null;
  seconds = 0;
  graceUsedSeconds = 0;

  reset(): void {
    this.category = null;
    this.app = null;
    this.title = null;
    this.seconds = 0;
    this.graceUsedSeconds = 0;
  }

  /** Credits `credit` seconds of `category` in front. */
  advance(category: string, app: string, title: string | null, credit: number): void {
    if (this.category === null) {
      this.begin(category, app, title, credit);
    } else if (this.category === category) {
      this.app = app;
      this.title = title;
      this.graceUsedSeconds = 0;
      this.seconds += credit;
    } else {
      this.graceUsedSeconds += credit;
      if (this.graceUsedSeconds > CATEGORY_GRACE_SECONDS) this.begin(category, app, title, credit);
    }
  }

  private begin(category: string, app: string, title: string | null, credit: number): void {
    this.category = category;
    this.app = app;
    this.title = title;
    this.seconds = credit;
    this.graceUsedSeconds = 0;
  }
}
