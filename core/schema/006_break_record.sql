-- a record of how each reminder and alarm ended
CREATE TABLE IF NOT EXISTS break_records (
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL,
  kind TEXT NOT NULL,
  item_id TEXT NOT NULL,
  title TEXT NOT NULL,
  outcome TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_break_records_at ON break_records (at);
