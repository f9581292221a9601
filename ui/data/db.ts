// The page's one handle on the study database, and the settings stored in it.
// Every data-access function starts from `getDatabase()` and runs its own SQL
// with numbered parameters ("$1", "$2", …) through the core's SQL facility.
import { invoke, selectTables, type RowTableConsumer } from "./bridge";

/** The connection string of the study database. */
export const databaseUrl = "sqlite:vrno.db";

/** A parameter value as the facility binds it. */
export type SqlValue = string | number | boolean | null | Uint8Array | number[];

export interface ExecuteResult {
  rowsAffected: number;
  /** null when the statement inserted nothing. */
  lastInsertId: number | null;
}

/**
 * A value of a batch statement that stands for the row id inserted by an
 * earlier statement of the same batch, named by its position from 0.
 */
export interface InsertIdOf {
  readonly lastInsertIdOf: number;
}

/** The row id inserted by statement `index` (from 0) of the same batch. */
export function insertIdOf(index: number): InsertIdOf {
  return { lastInsertIdOf: index };
}

export type BatchValue = SqlValue | InsertIdOf;

export interface BatchStatement {
  query: string;
  values?: readonly BatchValue[];
}

export interface Database {
  /** The connection string the facility loaded. */
  readonly path: string;
  select<T = Record<string, unknown>>(query: string, values?: readonly SqlValue[]): Promise<T[]>;
  /** A select whose rows are handed on as value arrays while they arrive, never held whole. */
  selectTables(query: string, values: readonly SqlValue[], consume: RowTableConsumer): Promise<void>;
  execute(query: string, values?: readonly SqlValue[]): Promise<ExecuteResult>;
  /**
   * Runs the statements in order as one transaction on the core's side: all
   * are stored or, when one fails, none (the promise rejects with its error).
   * One result per statement.
   */
  executeBatch(statements: readonly BatchStatement[]): Promise<ExecuteResult[]>;
  close(): Promise<boolean>;
}

/** A draft row that cannot be read; players discard the draft when they see this class. */
export class DraftReadError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DraftReadError";
  }
}

function plainValues(values: readonly BatchValue[] | undefined): unknown[] {
  return (values ?? []).map((v) => (v instanceof Uint8Array ? Array.from(v) : v));
}

/** Loads a database through the facility and wraps the connection string in a handle. */
export async function loadDatabase(url: string): Promise<Database> {
  const path = await invoke<string>("sql|load", { db: url });
  return {
    path,
    select: <T>(query: string, values?: readonly SqlValue[]) =>
      invoke<T[]>("sql|select", { db: path, query, values: plainValues(values) }),
    selectTables: (query, values, consume) => selectTables({ db: path, query, values: plainValues(values) }, consume),
    async execute(query, values) {
      const [rowsAffected, lastInsertId] = await invoke<[number, number | null]>("sql|execute", {
        db: path,
        query,
        values: plainValues(values),
      });
      return { rowsAffected, lastInsertId: lastInsertId ?? null };
    },
    async executeBatch(statements) {
      const answers = await invoke<[number, number | null][]>("sql|execute_batch", {
        db: path,
        statements: statements.map(({ query, values }) => ({ query, values: plainValues(values) })),
      });
      return answers.map(([rowsAffected, lastInsertId]) => ({ rowsAffected, lastInsertId: lastInsertId ?? null }));
    },
    close: () => invoke<boolean>("sql|close", { db: path }),
  };
}

let database: Promise<Database> | undefined;

/**
 * The shared handle. The first call starts the load; every later call gets the
 * same promise, also after a failed load (a failed load is not retried).
 */
export function getDatabase(): Promise<Database> {
  database ??= loadDatabase(databaseUrl);
  return database;
}

/** The id of the `source` row with this adapter, or null. */
export async function sourceIdForAdapter(adapter: string): Promise<number | null> {
  const db = await getDatabase();
  const rows = await db.select<{ id: number }>("SELECT id FROM source WHERE adapter = $1", [adapter]);
  return rows[0]?.id ?? null;
}

/** The stored value of a settings key, or null. */
export async function getSetting(key: string): Promise<string | null> {
  const db = await getDatabase();
  const rows = await db.select<{ value: string }>("SELECT value FROM app_setting WHERE key = $1", [key]);
  return rows[0]?.value ?? null;
}

/** Stores a settings value; null deletes the key. */
export async function setSetting(key: string, value: string | null): Promise<void> {
  const db = await getDatabase();
  if (value === null) {
    await db.execute("DELETE FROM app_setting WHERE key = $1", [key]);
    return;
  }
  await db.execute(
    "INSERT INTO app_setting (key, value) VALUES ($1, $2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    [key, value],
  );
}
