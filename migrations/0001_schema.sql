-- Study database, first version: sources with their seed rows, sets and their
-- contents, attempts, notes, entries, vocabulary and settings.
PRAGMA foreign_keys = ON;

CREATE TABLE source (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  adapter TEXT NOT NULL UNIQUE
);

INSERT INTO source (name, adapter) VALUES
  ('샘플', 'sample'),
  ('AI 생성', 'ai'),
  ('내 자료', 'mine'),
  ('공유 파일', 'shared');

CREATE TABLE test (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_id INTEGER REFERENCES source(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('reading','listening','writing','speaking')),
  content_hash TEXT UNIQUE,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE passage (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_id INTEGER NOT NULL REFERENCES test(id) ON DELETE CASCADE,
  ord INTEGER NOT NULL,
  title TEXT,
  body_html TEXT NOT NULL,
  audio TEXT,
  sample_html TEXT
);

CREATE TABLE question_group (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  passage_id INTEGER NOT NULL REFERENCES passage(id) ON DELETE CASCADE,
  ord INTEGER NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('mcq','cword','build')),
  instructions TEXT
);

CREATE TABLE question (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER NOT NULL REFERENCES question_group(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  prompt TEXT,
  options_json TEXT,
  answer_json TEXT
);

CREATE TABLE attempt (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_id INTEGER NOT NULL REFERENCES test(id) ON DELETE CASCADE,
  started_at TEXT NOT NULL DEFAULT (datetime('now')),
  duration_sec INTEGER,
  score INTEGER,
  band REAL
);

CREATE TABLE response (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  attempt_id INTEGER NOT NULL REFERENCES attempt(id) ON DELETE CASCADE,
  question_id INTEGER NOT NULL REFERENCES question(id) ON DELETE CASCADE,
  user_answer TEXT,
  is_correct INTEGER,
  time_spent INTEGER
);

CREATE TABLE note (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  question_id INTEGER REFERENCES question(id) ON DELETE CASCADE,
  memo TEXT,
  tags TEXT,
  review_due TEXT,
  interval_days INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE practice_entry (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  passage_id INTEGER NOT NULL REFERENCES passage(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  word_count INTEGER NOT NULL DEFAULT 0,
  duration_sec INTEGER,
  audio TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE ai_feedback (
  entry_id INTEGER PRIMARY KEY REFERENCES practice_entry(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  model TEXT NOT NULL,
  feedback_json TEXT NOT NULL,
  band REAL,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE vocab_word (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  word TEXT NOT NULL UNIQUE,
  meaning TEXT NOT NULL DEFAULT '',
  context TEXT,
  test_id INTEGER REFERENCES test(id) ON DELETE SET NULL,
  ai_json TEXT,
  interval_days INTEGER,
  review_due TEXT NOT NULL DEFAULT (datetime('now')),
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE ai_explanation (
  question_id INTEGER NOT NULL REFERENCES question(id) ON DELETE CASCADE,
  user_answer TEXT NOT NULL,
  provider TEXT NOT NULL,
  model TEXT NOT NULL,
  json TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  PRIMARY KEY (question_id, user_answer)
);

CREATE TABLE reference_doc (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  body TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE question_flag (
  question_id INTEGER PRIMARY KEY REFERENCES question(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE test_source (
  test_id INTEGER PRIMARY KEY REFERENCES test(id) ON DELETE CASCADE,
  json TEXT NOT NULL
);

CREATE TABLE test_gen (
  test_id INTEGER PRIMARY KEY REFERENCES test(id) ON DELETE CASCADE,
  topic TEXT NOT NULL,
  band REAL NOT NULL,
  provider TEXT NOT NULL,
  model TEXT NOT NULL,
  options_json TEXT NOT NULL
);

CREATE TABLE exam (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  band REAL,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE exam_test (
  exam_id INTEGER NOT NULL REFERENCES exam(id) ON DELETE CASCADE,
  test_id INTEGER NOT NULL REFERENCES test(id) ON DELETE CASCADE,
  ord INTEGER NOT NULL,
  skill TEXT NOT NULL,
  PRIMARY KEY (exam_id, test_id)
);

CREATE TABLE app_setting (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE INDEX idx_response_attempt ON response(attempt_id);
CREATE INDEX idx_question_group ON question(group_id);
