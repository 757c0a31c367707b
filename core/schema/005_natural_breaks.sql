-- minutes away that count as a reminder done
ALTER TABLE reminders ADD COLUMN natural_break_minutes INTEGER NOT NULL DEFAULT 0;
-- The built-in kinds start with their own length; water and custom ones never count.
UPDATE reminders SET natural_break_minutes = CASE kind
  WHEN 'eyes' THEN 1
  WHEN 'stand' THEN 5
  WHEN 'stretch' THEN 5
  ELSE 0
END;
