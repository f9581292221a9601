// The learner's reference material for the set writer: named texts, each one
// switched on or off for generation.
import { getDatabase } from "./db";

export interface ReferenceDoc {
  id: number;
  name: string;
  /** Length of the text in characters. */
  length: number;
  enabled: boolean;
  createdAt: string;
}

export async function listReferenceDocs(): Promise<ReferenceDoc[]> {
  const db = await getDatabase();
  const rows = await db.select<{ id: number; name: string; length: number; enabled: number; created_at: string }>(
    "SELECT id, name, length(body) AS length, enabled, created_at FROM reference_doc ORDER BY id",
  );
  return rows.map((r) => ({ id: r.id, name: r.name, length: r.length, enabled: r.enabled !== 0, createdAt: r.created_at }));
}

/** How many documents the writer would read. */
export async function countEnabledReferenceDocs(): Promise<number> {
  const db = await getDatabase();
  const rows = await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM reference_doc WHERE enabled = 1");
  return rows[0]?.n ?? 0;
}

export async function addReferenceDoc(name: string, body: string): Promise<number> {
  const db = await getDatabase();
  const { lastInsertId } = await db.execute("INSERT INTO reference_doc (name, body, enabled) VALUES ($1, $2, 1)", [name, body]);
  return lastInsertId ?? 0;
}

export async function setReferenceDocEnabled(id: number, enabled: boolean): Promise<void> {
  const db = await getDatabase();
  await db.execute("UPDATE reference_doc SET enabled = $1 WHERE id = $2", [enabled, id]);
}

export async function deleteReferenceDoc(id: number): Promise<void> {
  const db = await getDatabase();
  await db.execute("DELETE FROM reference_doc WHERE id = $1", [id]);
}
