// The SQL facility from the page: a select of 10,000 rows of five columns end
// to end, 1,000 single-row inserts issued without awaiting each other, and
// 1,000 inserts awaited one by one (per insert). Scratch tables are dropped after.
import { invoke } from "../data/bridge";
import { median, timed } from "./measure";

const db = "sqlite:vrno.db";

const execute = (query: string, values: unknown[] = []) => invoke("sql|execute", { db, query, values });
const select = (query: string, values: unknown[] = []) => invoke<unknown[]>("sql|select", { db, query, values });

async function prepare(): Promise<void> {
  await invoke("sql|load", { db });
  await execute("DROP TABLE IF EXISTS bench_rows");
  await execute("DROP TABLE IF EXISTS bench_insert");
  await execute("CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, title TEXT, score INTEGER, band REAL, created_at TEXT)");
  await execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
     INSERT INTO bench_rows (id, title, score, band, created_at)
     SELECT i, 'Practice set number ' || i, i % 30, (i % 11) / 2.0, datetime('now') FROM n`,
  );
  await execute("CREATE TABLE bench_insert (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL, n INTEGER)");
}

async function selectTenThousand(): Promise<number> {
  const times: number[] = [];
  for (let round = 0; round < 12; round++) {
    let rows: unknown[] = [];
    times.push(await timed(async () => (rows = await select("SELECT id, title, score, band, created_at FROM bench_rows"))));
    if (rows.length !== 10_000) throw new Error(`select gave ${rows.length} rows`);
  }
  return median(times.slice(2));
}

async function unawaitedInserts(): Promise<number> {
  const times: number[] = [];
  for (let round = 0; round < 6; round++) {
    times.push(
      await timed(() =>
        Promise.all(
          Array.from({ length: 1000 }, (_, i) => execute("INSERT INTO bench_insert (body, n) VALUES ($1, $2)", [`row ${i}`, i])),
        ),
      ),
    );
  }
  return median(times.slice(1));
}

async function awaitedInsertEach(): Promise<number> {
  const times: number[] = [];
  for (let round = 0; round < 3; round++) {
    times.push(
      await timed(async () => {
        for (let i = 0; i < 1000; i++) await execute("INSERT INTO bench_insert (body, n) VALUES ($1, $2)", [`row ${i}`, i]);
      }),
    );
  }
  return median(times) / 1000;
}

export async function run(): Promise<Record<string, number>> {
  await prepare();
  try {
    return {
      sql_select_10000x5_median_ms: await selectTenThousand(),
      sql_1000_unawaited_inserts_median_ms: await unawaitedInserts(),
      sql_awaited_insert_each_ms: await awaitedInsertEach(),
    };
  } finally {
    await execute("DROP TABLE IF EXISTS bench_rows");
    await execute("DROP TABLE IF EXISTS bench_insert");
  }
}
