-- settings, reminders, characters and activity history
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY NOT NULL,
  value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS reminders (
  id TEXT PRIMARY KEY NOT NULL,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  message TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  interval_minutes REAL NOT NULL,
  animation TEXT NOT NULL,
  follow_up_animation TEXT,
  bubble_seconds REAL NOT NULL DEFAULT 8,
  sound TEXT,
  last_triggered INTEGER,
  next_trigger INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS characters (
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  source_path TEXT,
  installed_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS character_preferences (
  character_id TEXT PRIMARY KEY NOT NULL,
  scale REAL NOT NULL DEFAULT 1,
  walk_speed REAL,
  FOREIGN KEY (character_id) REFERENCES characters (id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS activity_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at INTEGER NOT NULL,
  kind TEXT NOT NULL,
  detail TEXT
);

CREATE INDEX IF NOT EXISTS idx_activity_at ON activity_history (at);
