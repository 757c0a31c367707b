-- per-reminder avatar
ALTER TABLE reminders ADD COLUMN avatar_id TEXT;
