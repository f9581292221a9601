-- An attempt left before submitting: one per set, gone once it is submitted.
CREATE TABLE practice_draft (
  test_id INTEGER PRIMARY KEY REFERENCES test(id) ON DELETE CASCADE,
  answers_json TEXT NOT NULL,
  flagged_json TEXT NOT NULL DEFAULT '[]',
  marked_json TEXT,
  passage_idx INTEGER NOT NULL DEFAULT 0,
  elapsed_sec INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
