-- Two-stage sets: the stage of each passage, and the frame of a Build a Sentence question.
ALTER TABLE passage ADD COLUMN module TEXT CHECK (module IN ('router','lower','upper'));
ALTER TABLE question ADD COLUMN frame TEXT;
