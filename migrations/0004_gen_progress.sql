-- A set-writer generation that stopped before its sets were saved; at most one.
CREATE TABLE gen_progress (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  request_json TEXT NOT NULL,
  progress_json TEXT NOT NULL,
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
