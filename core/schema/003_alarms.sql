-- alarms at a time of day
CREATE TABLE IF NOT EXISTS alarms (
  id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  message TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 1,
  at_minutes INTEGER NOT NULL,
  repeat_daily INTEGER NOT NULL DEFAULT 0,
  lead_minutes INTEGER NOT NULL DEFAULT 5,
  avatar_id TEXT,
  next_trigger INTEGER NOT NULL,
  lead_done INTEGER NOT NULL DEFAULT 0,
  last_triggered INTEGER,
  sort_order INTEGER NOT NULL DEFAULT 0
);
