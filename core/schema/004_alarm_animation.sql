-- per-alarm animation pose
ALTER TABLE alarms ADD COLUMN animation TEXT;
